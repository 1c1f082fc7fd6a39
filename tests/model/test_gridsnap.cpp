/*
 * Checks how a project's points are measured against a grid, moved onto it and cleaned up
 * afterwards. Two grids are in play: scene points follow the pixel grid, and a pin's own x and y
 * follow the millimetre grid. The tests build small projects with the helpers, call snapAll, and
 * often ask auditGridAlignment whether anything is still off. That audit compares exactly, so a
 * zero total means the stored values are the very products the grid yields. The last test covers
 * removeRedundantVertices by itself, without a project.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/filenumbers.h"
#include "model/gridsnap.h"
#include "model/netlistload.h"
#include "model/project.h"

namespace {

constexpr double kGridPx = 12.7;
constexpr double kGridMm = 1.27;

// Each component made here is called R1, even two in one project, so the checks find parts by
// index and not by reference.
Component componentAt(double x, double y)
{
    Component c;
    c.refdes = QStringLiteral("R1");
    c.xy = QPointF(x, y);
    return c;
}

// The first two arguments are millimetres, the wire point is in scene units. No detected wire
// point is recorded; a test that needs one sets both the point and its flag.
ComponentPin pinAt(double xMm, double yMm, QPointF wire)
{
    ComponentPin p;
    p.number = QStringLiteral("1");
    p.x = xMm;
    p.y = yMm;
    p.wireXy = wire;
    return p;
}

Net netWith(QList<QList<QPointF>> segments)
{
    Net n;
    n.name = QStringLiteral("N1");
    n.segments = std::move(segments);
    return n;
}

TextAnnotation textAt(double x, double y)
{
    TextAnnotation t;
    t.x = x;
    t.y = y;
    t.text = QStringLiteral("VCC");
    return t;
}

// Used only in failure messages, to show the polyline as it came out.
std::string describe(const QList<QPointF>& polyline)
{
    std::string s;
    for (const QPointF& p : polyline)
        s += QStringLiteral("(%1,%2)").arg(p.x()).arg(p.y()).toStdString();
    return s;
}

} // namespace

TEST(GridAudit, CountsOffGridPointsPerCategory)
{
    Project p;
    Component c = componentAt(100.0, 50.8);           // x is 1.6 off 101.6
    c.pins = {pinAt(2.54, 0.0, QPointF(101.6, 63.5)), // mm position on grid despite 12.7 scene grid
              pinAt(2.5, 1.0, QPointF(100.0, 60.0))}; // both off
    p.components = {c, componentAt(38.1, 0.0)};       // 38.1 is 3 x 12.7 only up to ~7e-15
    p.nets = {netWith({{QPointF(0, 0), QPointF(12.7, 0), QPointF(13.0, 2.0)}, {QPointF(25.4, 1.0)}})};
    p.textAnnotations = {textAt(0, 0), textAt(5.0, 0)};

    const GridAudit a = auditGridAlignment(p, kGridPx, kGridMm);
    // The second component counts as well: there is no tolerance, and 38.1 is not the double that
    // 3 * 12.7 gives. The largest delta still comes from the first one, 101.6 - 100.0.
    EXPECT_EQ(a.componentPosOffGrid, 2);
    EXPECT_NEAR(a.componentPosMaxDelta, 1.6, 1e-9);
    EXPECT_EQ(a.pinPosOffGrid, 1);
    EXPECT_NEAR(a.pinPosMaxDelta, 0.27, 1e-9); // max(|2.5-2.54|, |1.0-1.27|)
    EXPECT_EQ(a.pinWireOffGrid, 1);
    EXPECT_NEAR(a.pinWireMaxDelta, 3.5, 1e-9); // the larger of 1.6 (x) and 3.5 (y)
    EXPECT_EQ(a.wireVertexOffGrid, 2);         // a point counts once even when both coordinates are off
    // The vertex (13.0, 2.0) is off by 0.3 and 2.0, and (25.4, 1.0) by 1.0, so the larger
    // coordinate of the first one decides.
    EXPECT_NEAR(a.wireVertexMaxDelta, 2.0, 1e-9);
    EXPECT_EQ(a.textAnnotationOffGrid, 1);
    EXPECT_NEAR(a.textAnnotationMaxDelta, 5.0, 1e-9);
    // Components 2, pins 1, pin wire ends 1, wire vertices 2 and texts 1.
    EXPECT_EQ(a.totalOffGrid(), 7);

    // A grid not above 0 switches its categories off.
    const GridAudit noPx = auditGridAlignment(p, 0.0, kGridMm);
    EXPECT_EQ(noPx.componentPosOffGrid + noPx.pinWireOffGrid + noPx.wireVertexOffGrid + noPx.textAnnotationOffGrid, 0);
    EXPECT_EQ(noPx.pinPosOffGrid, 1);
    const GridAudit noMm = auditGridAlignment(p, kGridPx, -1.0);
    EXPECT_EQ(noMm.pinPosOffGrid, 0);
    EXPECT_DOUBLE_EQ(noMm.pinPosMaxDelta, 0.0);
    EXPECT_EQ(noMm.componentPosOffGrid, 2);
}

TEST(GridSnap, MovesEverythingOntoItsGridAndCountsChanges)
{
    Project p;
    Component c = componentAt(100.0, 50.8);
    ComponentPin onGrid = pinAt(2.54, 0.0, QPointF(101.6, 63.5));
    ComponentPin offGrid = pinAt(2.5, 1.0, QPointF(100.0, 60.0));
    offGrid.detectedWireXy = QPointF(1.0, 1.0);
    offGrid.hasDetectedWireXy = true;
    ComponentPin noDetected = pinAt(0.0, 0.0, QPointF(0.0, 0.0));
    noDetected.detectedWireXy = QPointF(3.0, 3.0); // ignored: no detected point recorded
    c.pins = {onGrid, offGrid, noDetected};
    p.components = {c, componentAt(38.1, 0.0)};
    p.textAnnotations = {textAt(5.0, 0), textAt(0, 0)};

    // component 1, pin 2 mm + wire + detected (3), component 2 (1), text (1)
    EXPECT_EQ(p.snapAll(kGridPx, kGridMm), 6);
    // Snapping does not mark the project as changed; a caller has only the returned count to go
    // by.
    EXPECT_FALSE(p.dirty);
    const Component& s = p.components[0];
    EXPECT_DOUBLE_EQ(s.xy.x(), 101.6);
    EXPECT_DOUBLE_EQ(s.xy.y(), 50.8);
    // Compares the whole pin, so no other field of a pin already on its grids may change either.
    EXPECT_EQ(s.pins[0], onGrid);
    EXPECT_DOUBLE_EQ(s.pins[1].x, 2.54);
    EXPECT_DOUBLE_EQ(s.pins[1].y, 1.27);
    EXPECT_EQ(s.pins[1].wireXy, QPointF(101.6, 63.5));
    EXPECT_EQ(s.pins[1].detectedWireXy, QPointF(0.0, 0.0));
    EXPECT_EQ(s.pins[2].detectedWireXy, QPointF(3.0, 3.0));
    // EXPECT_EQ on purpose: EXPECT_DOUBLE_EQ allows 4 units in the last place and would accept
    // 38.1 too, which the exact audit below would then report.
    EXPECT_EQ(p.components[1].xy.x(), 3 * 12.7); // exactly the product, not 38.1
    EXPECT_EQ(p.textAnnotations[0].x, 0.0);

    // Snapping is idempotent and leaves nothing for the audit.
    EXPECT_EQ(auditGridAlignment(p, kGridPx, kGridMm).totalOffGrid(), 0);
    EXPECT_EQ(p.snapAll(kGridPx, kGridMm), 0);
}

// A label on a wire end moves with it: left behind, the wire's end would hang loose and the
// label sit off the grid.
TEST(GridSnap, LabelsMoveWithTheirWireEnds)
{
    Project p;
    Net net = netWith({{QPointF(1016, 977.9), QPointF(1016, 931)}, {QPointF(1016, 1103), QPointF(1041, 1103)}});
    net.showLabel = true;
    // The label sits on the last point of the second polyline, so both must round the same way.
    net.labelPos = QPointF(1041, 1103);
    p.nets = {net};
    EXPECT_EQ(auditGridAlignment(p, kGridPx, kGridMm).labelOffGrid, 1);
    EXPECT_GT(p.snapAll(kGridPx, kGridMm), 0);
    const Net& snapped = p.nets.at(0);
    EXPECT_EQ(snapped.labelPos, snapped.segments.at(1).last());
    // 1041 / 12.7 is about 81.97 and 1103 / 12.7 about 86.85, so the nearest steps are 82 and 87,
    // at (1041.4, 1104.9).
    EXPECT_EQ(snapped.labelPos, QPointF(82 * 12.7, 87 * 12.7));
    EXPECT_EQ(auditGridAlignment(p, kGridPx, kGridMm).totalOffGrid(), 0);
}

TEST(GridSnap, GridsNotAboveZero)
{
    Project p;
    Component c = componentAt(100.0, 5.0);
    c.pins = {pinAt(2.5, 1.0, QPointF(1.0, 1.0))};
    p.components = {c};
    // Two equal points would be cleaned away and the polyline dropped if snapping ran at all, so
    // the comparison with the copy below also covers the cleaning.
    p.nets = {netWith({{QPointF(1, 1), QPointF(1, 1)}})};

    const Project before = p;
    // Unlike the audit, which still measures pins in millimetres without a pixel grid, snapping
    // does nothing at all then, even with a valid millimetre grid. NaN counts as not above 0.
    EXPECT_EQ(p.snapAll(0.0, kGridMm), 0);
    EXPECT_EQ(p.snapAll(-12.7, kGridMm), 0);
    EXPECT_EQ(p.snapAll(std::nan(""), kGridMm), 0);
    EXPECT_EQ(p, before);

    // Without a millimetre grid everything but the pins' own x, y snaps.
    EXPECT_GT(p.snapAll(kGridPx, 0.0), 0);
    EXPECT_DOUBLE_EQ(p.components[0].pins[0].x, 2.5);
    EXPECT_DOUBLE_EQ(p.components[0].pins[0].y, 1.0);
    EXPECT_EQ(p.components[0].pins[0].wireXy, QPointF(0.0, 0.0));
    // 100 goes to 8 steps, 101.6; 5 is less than half a step and goes to 0.
    EXPECT_EQ(p.components[0].xy, QPointF(101.6, 0.0));
}

TEST(GridSnap, WirePolylinesAreCleanedAndDegenerateOnesDropped)
{
    const struct
    {
        const char* what;
        QList<QList<QPointF>> segments;
        QList<QList<QPointF>> expected;
        // Moved points, cleaning and dropping all add to the count. In the third row (1, 1) and
        // (2, -2) both move to the origin, which gives 2; taking out the duplicate and dropping
        // the one-point polyline give 2 more.
        int changes;
    } cases[] = {
        {"on grid, collinear run",
         {{{0, 0}, {12.7, 0}, {25.4, 0}, {25.4, 12.7}}},
         {{{0, 0}, {25.4, 0}, {25.4, 12.7}}},
         1},
        {"collapses to a point", {{{0, 0}, {0, 0}}}, {}, 2},
        {"both points snap together", {{{1, 1}, {2, -2}}}, {}, 2 + 2},
        {"one of two dropped", {{{0, 0}, {0, 25.4}}, {{50.8, 50.8}, {51, 51}}}, {{{0, 0}, {0, 25.4}}}, 1 + 1 + 1},
        {"clean already", {{{0, 0}, {0, 25.4}, {12.7, 25.4}}}, {{{0, 0}, {0, 25.4}, {12.7, 25.4}}}, 0},
    };
    for (const auto& c : cases) {
        Project p;
        p.nets = {netWith(c.segments)};
        EXPECT_EQ(p.snapAll(kGridPx, kGridMm), c.changes) << c.what;
        // The net itself stays in the project even when its last polyline is dropped.
        EXPECT_EQ(p.nets[0].segments, c.expected) << c.what;
    }
}

TEST(GridSnap, NanCoordinatesCountAsChanged)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Project p;
    p.components = {componentAt(nan, 0.0)};
    p.textAnnotations = {textAt(0.0, nan)};
    EXPECT_EQ(p.snapAll(kGridPx, kGridMm), 2);
    // NaN is unequal to itself, so a second pass counts the same two again; a loop that snaps
    // until nothing changes would not end.
    EXPECT_EQ(p.snapAll(kGridPx, kGridMm), 2);

    // A grid too fine for the step count keeps values finite.
    Project tiny;
    // 1e300 / 1e-300 overflows to infinity, and multiplying back by the grid would leave the
    // coordinate infinite.
    tiny.components = {componentAt(1e300, 1.0)};
    tiny.snapAll(1e-300, 0.0);
    EXPECT_TRUE(std::isfinite(tiny.components[0].xy.x()));
    EXPECT_TRUE(std::isfinite(tiny.components[0].xy.y()));
}

// A point the readers take (up to kMaxFileSceneUnits either way) is never snapped past that limit,
// or the document would load and then refuse every save; inside it, the nearest grid value stays.
TEST(GridSnap, PointsAtTheReadersLimitStayWithinIt)
{
    // The limit lies between 787401 steps of 12.7, 9999992.7, and 787402 steps, 10000005.4, but
    // nearer the latter. Plain rounding would therefore leave the range, and the step inside it is
    // taken instead.
    const double limit = kMaxFileSceneUnits;
    const struct
    {
        double value;
        double grid;
        double snapped;
    } cases[] = {
        {-limit, kGridPx, -787401 * kGridPx}, // nearest, -787402 steps, lies past the limit
        {limit, kGridPx, 787401 * kGridPx},
        {limit - 1.0, 100.0, limit}, // a grid value at the limit itself is taken
        {-limit + 6.0, kGridPx, -787401 * kGridPx},
        {1000.3, kGridPx, 79 * kGridPx},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Project p;
        Component comp = componentAt(c.value, 0.0);
        comp.pins = {pinAt(c.value, 0.0, QPointF(0.0, c.value))};
        p.components = {comp};
        // The second point stays apart from the first on either grid, 254 being 20 steps of 12.7
        // and going to 300 on a grid of 100. Otherwise the polyline would be dropped and the
        // lookup below would fail.
        Net net = netWith({{QPointF(c.value, 0.0), QPointF(c.value, 254.0)}});
        net.labelPos = QPointF(0.0, c.value);
        p.nets = {net};
        p.textAnnotations = {textAt(c.value, 0.0)};
        // The same grid serves as pixel and millimetre grid, so the pin's x must land on the same
        // value as the scene points.
        p.snapAll(c.grid, c.grid);
        const Component& s = p.components.at(0);
        EXPECT_DOUBLE_EQ(s.xy.x(), c.snapped);
        EXPECT_DOUBLE_EQ(s.pins.at(0).x, c.snapped);
        EXPECT_DOUBLE_EQ(s.pins.at(0).wireXy.y(), c.snapped);
        EXPECT_DOUBLE_EQ(p.nets.at(0).segments.at(0).at(0).x(), c.snapped);
        EXPECT_DOUBLE_EQ(p.nets.at(0).labelPos.y(), c.snapped);
        EXPECT_DOUBLE_EQ(p.textAnnotations.at(0).x, c.snapped);
        EXPECT_TRUE(documentNumberProblem(p).isEmpty()) << documentNumberProblem(p).toStdString();
    }
}

TEST(RemoveRedundantVertices, Cases)
{
    // Of points equal within the tolerance the first stays. Only horizontal and vertical runs lose
    // their middle points; a diagonal run keeps them. A middle point goes even where the line
    // doubles back, so 0, 25.4, 12.7 becomes 0, 12.7.
    const struct
    {
        const char* what;
        QList<QPointF> in;
        QList<QPointF> out;
    } cases[] = {
        {"empty", {}, {}},
        {"single", {{1, 1}}, {{1, 1}}},
        {"two equal", {{0, 0}, {0, 0}}, {{0, 0}}},
        {"equal within relative 1e-12", {{1000, 5}, {1000 + 1e-10, 5}}, {{1000, 5}}},
        {"not equal beyond it", {{1000, 5}, {1000 + 1e-8, 5}}, {{1000, 5}, {1000 + 1e-8, 5}}},
        {"near zero uses absolute tolerance", {{0, 0}, {1e-13, 0}, {1e-11, 0}}, {{0, 0}, {1e-11, 0}}},
        {"horizontal run", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {{0, 0}, {3, 0}}},
        {"vertical run then turn", {{0, 0}, {0, 1}, {0, 2}, {5, 2}}, {{0, 0}, {0, 2}, {5, 2}}},
        {"overshoot not kept", {{0, 0}, {25.4, 0}, {12.7, 0}}, {{0, 0}, {12.7, 0}}},
        {"corner kept", {{0, 0}, {10, 0}, {10, 10}}, {{0, 0}, {10, 0}, {10, 10}}},
        {"diagonal kept", {{0, 0}, {1, 1}, {2, 2}}, {{0, 0}, {1, 1}, {2, 2}}},
        {"duplicates inside a run", {{0, 0}, {5, 0}, {5, 0}, {10, 0}, {10, 3}}, {{0, 0}, {10, 0}, {10, 3}}},
    };
    for (const auto& c : cases) {
        // The function edits the list in place, so it works on a copy of the constant row.
        QList<QPointF> polyline = c.in;
        removeRedundantVertices(polyline);
        // Must stop the test on a mismatch, since the loop below indexes both lists by the size of
        // one.
        ASSERT_EQ(polyline.size(), c.out.size()) << c.what << ": " << describe(polyline);
        for (qsizetype i = 0; i < polyline.size(); ++i) {
            // Exact: the function keeps points, it never moves them.
            EXPECT_EQ(polyline[i].x(), c.out[i].x()) << c.what << ": " << describe(polyline);
            EXPECT_EQ(polyline[i].y(), c.out[i].y()) << c.what << ": " << describe(polyline);
        }
    }
}
