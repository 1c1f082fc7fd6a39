// The place tool driven by real mouse and key events on an offscreen view.
#include "helpers_tools.h"

#include "canvas/placecomponentcmd.h"
#include "canvas/placetool.h"
#include "canvas/toolhost.h"
#include "symbols/custompartstore.h"

#include <QGraphicsItemGroup>
#include <QGraphicsLineItem>
#include <QGraphicsPathItem>
#include <QGraphicsSceneMouseEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tooltest;

namespace {

// Stands in for the window: the tool asks it to return to the select tool.
class WindowStub : public ToolHost
{
public:
    int selectRequests = 0;
    void activateSelectTool() override { ++selectRequests; }
};

// Drives one PlaceTool through a CanvasRig with a dual op amp chosen and the sheet empty. Members
// are destroyed in reverse order, so the rig goes first, then the tool, while the window and
// symbol it was given by pointer are still alive.
class PlaceToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The host and symbol are set before the tool is activated, so a ghost exists before any
        // mouse event. Unit 0 leaves the choice of unit to each placement.
        rig.load(Project());
        tool.setHost(&window);
        tool.setSymbol(&amp, amp.libId, 0);
        rig.use(&tool);
    }

    const Component& placed(int i) const { return rig.project.components[i]; }

    // Scene point of a symbol pin as the ghost draws it.
    QPointF ghostPin(const SymbolPin& pin) const
    {
        // Symbol coordinates have y up and the scene has y down, hence the factor 10 with y
        // negated. mapToScene then adds the ghost's own position, rotation and mirroring.
        return tool.ghost()->mapToScene(QPointF(pin.x * 10.0, -pin.y * 10.0));
    }

    // Lines come back in child order, which the tests match index by index against the symbol's
    // pin list. The cast keeps only plain line items, so path items of the body drop out.
    QList<QGraphicsLineItem*> ghostPinLines() const
    {
        QList<QGraphicsLineItem*> out;
        for (QGraphicsItem* child : tool.ghost()->childItems()) {
            if (auto* line = qgraphicsitem_cast<QGraphicsLineItem*>(child))
                out.append(line);
        }
        return out;
    }

    SymbolDef amp = dualOpAmpSymbol();
    WindowStub window;
    PlaceTool tool; // outlives the canvas, which deactivates it when it goes
    CanvasRig rig;
};

} // namespace

TEST_F(PlaceToolTest, ThreePlacementsOfADualOpAmpGiveU1AU1BAndU2)
{
    ASSERT_NE(tool.ghost(), nullptr);
    EXPECT_EQ(tool.ghost()->pos(), QPointF(0, 0)); // until the first move
    rig.move({200, 200});
    EXPECT_EQ(tool.ghost()->pos(), QPointF(203.2, 203.2));

    rig.click({200, 200});
    rig.click({400, 200});
    rig.click({600, 200});
    // Fatal on a mismatch, because the loop below indexes three components.
    ASSERT_EQ(rig.project.components.size(), 3);
    EXPECT_EQ(rig.stack.count(), 3);
    // Positions are multiples of 12.7: 200 / 12.7 is about 15.7, giving 16 steps or 203.2; 400
    // gives 31.5 less a little, so 31 steps or 393.7; 600 gives 47 steps or 596.9.
    const struct
    {
        const char* refdes;
        int unit;
        QPointF at;
    } expected[] = {{"U1", 1, {203.2, 203.2}}, {"U1", 2, {393.7, 203.2}}, {"U2", 1, {596.9, 203.2}}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(placed(i).refdes, expected[i].refdes) << i;
        EXPECT_EQ(placed(i).unit, expected[i].unit) << i;
        EXPECT_EQ(placed(i).xy, expected[i].at) << i;
        EXPECT_EQ(placed(i).symbolRef, amp.libId);
    }
    // Command 1 is the second click: unit 2 of U1 is shown as letter B.
    EXPECT_EQ(rig.stack.command(1)->text(), "Place U1 (Amplifier_Operational:LM358 unit B)");
    // The tool stays, its ghost under the last click.
    EXPECT_EQ(rig.scene.tool(), &tool);
    ASSERT_NE(tool.ghost(), nullptr);
    EXPECT_EQ(tool.ghost()->pos(), QPointF(596.9, 203.2));
    EXPECT_EQ(tool.ghost()->scene(), &rig.scene);
}

TEST_F(PlaceToolTest, SnapsToTheNearestGridPointHalvesAwayFromZero)
{
    // On the 12.7 grid, 20.0 is 1.57 steps and rounds to 2, or 25.4. Exactly half a step, 6.35,
    // goes to 12.7 and -6.35 to -12.7, so both signs round outward.
    const struct
    {
        QPointF in;
        QPointF out;
    } cases[] = {
        {{20.0, 7.0}, {25.4, 12.7}},
        {{6.35, -6.35}, {12.7, -12.7}},
        {{-19.1, 0.0}, {-25.4, 0.0}},
    };
    for (const auto& c : cases) {
        const QPointF got = tool.snap(c.in);
        EXPECT_DOUBLE_EQ(got.x(), c.out.x());
        EXPECT_DOUBLE_EQ(got.y(), c.out.y());
    }
    // A tool that was never activated returns the point unchanged.
    PlaceTool inactive;
    EXPECT_EQ(inactive.snap({20.0, 7.0}), QPointF(20.0, 7.0));
}

TEST_F(PlaceToolTest, RotateAndMirrorKeysTurnTheGhostAsThePartWillBePlaced)
{
    // Four quarter turns must wrap to 0 rather than reach 360; Shift+R then steps back from 0 to
    // 270 rather than to -90.
    for (int i = 0; i < 4; ++i)
        rig.key(Qt::Key_R);
    EXPECT_EQ(tool.rotation(), 0);
    rig.key(Qt::Key_R, Qt::ShiftModifier);
    EXPECT_EQ(tool.rotation(), 270);
    rig.key(Qt::Key_M);
    rig.key(Qt::Key_M);
    EXPECT_FALSE(tool.isMirrored());

    // Mirroring together with an odd number of turns exposes a wrong order of the two: swapping
    // them puts the pins half a turn apart, whereas at 0 or 180 degrees the result is the same.
    // The last case leaves the tool at 180 for the check after the loop.
    const struct
    {
        int turns; // R presses from 0
        bool mirror;
    } cases[] = {{1, false}, {1, true}, {3, true}, {2, false}};
    const SymbolUnit& unitA = amp.units[0];
    for (const auto& c : cases) {
        // Setting the symbol again clears rotation and mirroring, so each case counts its turns
        // from 0.
        tool.setSymbol(&amp, amp.libId, 1);
        for (int i = 0; i < c.turns; ++i)
            rig.key(Qt::Key_R);
        if (c.mirror)
            rig.key(Qt::Key_M);
        // 254 is 20 grid steps, so snapping leaves the point where it is.
        rig.move({254, 254});
        rig.click({254, 254});
        const Component& comp = rig.project.components.last();
        EXPECT_EQ(comp.rotation, 90 * c.turns);
        EXPECT_EQ(comp.mirrored, c.mirror);
        // Compares each pin of the ghost with the wire point stored in the placed part; the
        // tolerance absorbs rounding in the rotation.
        for (int k = 0; k < unitA.pins.size(); ++k) {
            const QPointF ghost = ghostPin(unitA.pins[k]);
            EXPECT_NEAR(ghost.x(), comp.pins[k].wireXy.x(), 1e-9) << c.turns << c.mirror << k;
            EXPECT_NEAR(ghost.y(), comp.pins[k].wireXy.y(), 1e-9) << c.turns << c.mirror << k;
        }
    }
    // Rotation and mirror survive placements and reset with a new symbol.
    EXPECT_EQ(tool.rotation(), 180);
    tool.setSymbol(&amp, amp.libId, 1);
    EXPECT_EQ(tool.rotation(), 0);
    EXPECT_FALSE(tool.isMirrored());
}

TEST_F(PlaceToolTest, GhostShowsOnlyTheToolsUnit)
{
    // Unit 0 shows unit 1's pins here because the sheet is still empty.
    const struct
    {
        int unit;
        QStringList numbers;
    } cases[] = {{2, {"7", "6", "5"}}, {0, {"1", "2", "3"}}, {1, {"1", "2", "3"}}};
    for (const auto& c : cases) {
        tool.setSymbol(&amp, amp.libId, c.unit);
        const QList<QGraphicsLineItem*> lines = ghostPinLines();
        ASSERT_EQ(lines.size(), 3) << c.unit;
        const QList<SymbolPin> pins = amp.pinsForUnit(c.unit < 1 ? 1 : c.unit, 1);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(pins[k].number, c.numbers[k]);
            EXPECT_EQ(lines[k]->line().p1(), QPointF(pins[k].x * 10, -pins[k].y * 10));
        }
        EXPECT_DOUBLE_EQ(tool.ghost()->opacity(), 0.4);
    }
}

// With the unit left to the placement, the ghost is the unit the click then places: the one the
// sheet's part still misses, then a new part's first.
TEST_F(PlaceToolTest, GhostOfAFreeUnitIsTheUnitTheClickPlaces)
{
    tool.setSymbol(&amp, amp.libId, 0);
    const struct
    {
        const char* refdes;
        int unit;
    } clicks[] = {{"U1", 1}, {"U1", 2}, {"U2", 1}};
    double x = 200;
    for (const auto& c : clicks) {
        SCOPED_TRACE(std::string(c.refdes) + " unit " + std::to_string(c.unit));
        // Asked before the click, and the ghost is read before the mouse moves, so the previous
        // click alone must have switched it. After U1 unit 1 the next is unit 2; once U1 is
        // complete, it is unit 1 of U2.
        EXPECT_EQ(tool.unitPlacedNext(), c.unit);
        const QList<SymbolPin> pins = amp.pinsForUnit(c.unit, 1);
        const QList<QGraphicsLineItem*> lines = ghostPinLines();
        ASSERT_EQ(lines.size(), pins.size());
        for (qsizetype k = 0; k < pins.size(); ++k)
            EXPECT_EQ(lines[k]->line().p1(), QPointF(pins[k].x * 10, -pins[k].y * 10));
        rig.move({x, 200});
        rig.click({x, 200});
        ASSERT_FALSE(rig.project.components.isEmpty());
        EXPECT_EQ(rig.project.components.last().refdes, c.refdes);
        EXPECT_EQ(rig.project.components.last().unit, c.unit);
        x += 200;
    }
}

TEST_F(PlaceToolTest, ArcsPassThroughTheirMiddlePointAndCollinearOnesAreStraight)
{
    SymbolDef s;
    s.libId = QStringLiteral("Test:ARC");
    SymbolPrimitive arc;
    arc.kind = SymbolPrimitive::Arc;
    arc.points = {{-1, 0}, {0, 1}, {1, 0}}; // the upper half circle (y up)
    SymbolPrimitive flat = arc;
    // These points lie on one line, so no circle passes through them.
    flat.points = {{-1, -1}, {0, 0}, {2, 2}};
    s.primitives = {arc, flat};
    tool.setSymbol(&s, s.libId, 1);
    QList<QGraphicsPathItem*> paths;
    for (QGraphicsItem* child : tool.ghost()->childItems()) {
        if (auto* p = qgraphicsitem_cast<QGraphicsPathItem*>(child))
            paths.append(p);
    }
    ASSERT_EQ(paths.size(), 2);
    // A half circle of radius 10 around the origin. The middle point (0, 1) lands at y = -10, so
    // bending the wrong way would give a box from 0 to 10 instead.
    const QRectF bow = paths[0]->path().boundingRect();
    EXPECT_NEAR(bow.top(), -10.0, 1e-6);
    EXPECT_NEAR(bow.bottom(), 0.0, 1e-6);
    EXPECT_NEAR(bow.left(), -10.0, 1e-6);
    EXPECT_NEAR(bow.right(), 10.0, 1e-6);
    const QPainterPath line = paths[1]->path();
    // A move and one line make two elements; a curve would add more.
    ASSERT_EQ(line.elementCount(), 2);
    EXPECT_EQ(QPointF(line.elementAt(1)), QPointF(20, -20));
}

TEST_F(PlaceToolTest, EscapeAndTheRightButtonReturnToSelect)
{
    rig.key(Qt::Key_Escape);
    EXPECT_EQ(window.selectRequests, 1);
    rig.click({300, 300}, Qt::RightButton);
    EXPECT_EQ(window.selectRequests, 2);
    // The right button must not place anything, even with a symbol chosen.
    EXPECT_TRUE(rig.project.components.isEmpty());
}

TEST_F(PlaceToolTest, LeftClickWithoutASymbolIsLeftToTheScene)
{
    tool.setSymbol(nullptr, QString(), 1);
    EXPECT_EQ(tool.ghost(), nullptr);
    // Built by hand so that its accepted flag can be read afterwards. It starts accepted, so a
    // false result shows that the tool itself ignored the press.
    QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
    press.setButton(Qt::LeftButton);
    press.setScenePos({100, 100});
    press.setAccepted(true);
    tool.mousePressEvent(&press);
    EXPECT_FALSE(press.isAccepted());
    rig.click({100, 100});
    EXPECT_EQ(rig.stack.count(), 0);

    // Deactivation removes the ghost; activation with a symbol brings it back.
    tool.setSymbol(&amp, amp.libId, 1);
    // The tool is still active, so the new symbol gets its ghost at once.
    ASSERT_NE(tool.ghost(), nullptr);
    rig.use(nullptr);
    EXPECT_EQ(tool.ghost(), nullptr);
}

TEST_F(PlaceToolTest, PlacementUsesTheStoreInMemoryWithoutRereadingIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The directory is empty, so reading it again could not yield the part; finding it after the
    // click shows the copy in memory was kept.
    CustomPartStore store;
    ASSERT_TRUE(store.setDirectory(dir.path()));
    CustomPart part;
    part.mpn = QStringLiteral("LM358");
    part.footprint = QStringLiteral("Package_SO:SOIC-8");
    part.storageLibrary = QStringLiteral("Custom");
    store.put(part); // not saved: only in memory
    rig.project.partStore = &store;

    rig.click({254, 254});
    ASSERT_EQ(rig.project.components.size(), 1);
    EXPECT_TRUE(store.contains(QStringLiteral("LM358")));
    EXPECT_EQ(placed(0).ownMpn, "LM358");
    // BOM entries are keyed by class and value joined with a bar; the footprint must have come
    // over from the stored part.
    const QString key = placed(0).cls + QLatin1Char('|') + placed(0).value;
    EXPECT_EQ(rig.project.bomMeta.value(key).footprint, "Package_SO:SOIC-8");
    // The store is local to this test and is destroyed before the rig, so the project must let go
    // of the pointer first.
    rig.project.partStore = nullptr;
}
