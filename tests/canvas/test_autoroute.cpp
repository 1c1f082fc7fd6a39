/*
 * Checks the maze router on bare points and obstacles, then the undoable command that applies it
 * to a project's nets. The router tests build the grid first, since routing and cell lookups work
 * on it, and then examine the wires returned. The command tests push onto an undo stack, which
 * runs the routing, and compare whole documents after undo. Connectivity is judged by exact
 * coordinates, so a wire ending slightly off a pin fails.
 */
#include <QSettings>
#include <QTemporaryDir>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <functional>

#include "canvas/autoroutenetscmd.h"
#include "canvas/mazerouter.h"
#include "helpers_commands.h"
#include "testsettings.h"

// The maze router and the auto-route command.

using namespace cmdtest;

namespace {

using Wires = QList<QList<QPointF>>;

// Takes a horizontal or vertical wire and looks at its first two points only. Both ends count as
// on it, and the comparison has no tolerance.
bool onSegment(const QPointF& p, const QList<QPointF>& w)
{
    const QPointF a = w.at(0);
    const QPointF b = w.at(1);
    if (a.x() == b.x())
        return p.x() == a.x() && p.y() >= std::min(a.y(), b.y()) && p.y() <= std::max(a.y(), b.y());
    return p.y() == a.y() && p.x() >= std::min(a.x(), b.x()) && p.x() <= std::max(a.x(), b.x());
}

// True when the wires join every point: a wire touches another where one's end lies exactly
// on the other, and a point where a wire end is exactly on it.
bool connectsAll(const QList<QPointF>& points, const Wires& wires)
{
    const int n = int(wires.size());
    // Union-find over one index range: wires take 0 to n - 1 and points follow from n. With 3
    // wires, point 1 is entry 4. Each entry starts as its own group.
    QList<int> group(n + points.size());
    for (int i = 0; i < group.size(); ++i)
        group[i] = i;
    // Follows parents to the root and stores the root on the way back, which shortens later
    // lookups.
    std::function<int(int)> find = [&](int i) { return group[i] == i ? i : group[i] = find(group[i]); };
    auto join = [&](int a, int b) { group[find(a)] = find(b); };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // Every ordered pair is tried, so a T joint is found whichever wire owns the touching
            // end. Two wires that merely cross, with no end on the other, stay apart.
            if (i != j && (onSegment(wires[i][0], wires[j]) || onSegment(wires[i][1], wires[j])))
                join(i, j);
        }
        for (int k = 0; k < points.size(); ++k) {
            if (wires[i][0] == points[k] || wires[i][1] == points[k])
                join(i, n + k);
        }
    }
    // Comparing each point's group with the first point's is enough. Zero or one point passes, and
    // wires that reach no point are ignored.
    for (int k = 1; k < points.size(); ++k) {
        if (find(n + k) != find(n))
            return false;
    }
    return true;
}

// An obstacle without pins; the box is all that sets it apart from an empty component.
Component body(const QRectF& box)
{
    Component c;
    c.xy = box.center();
    c.rawBbox = box;
    return c;
}

} // namespace

TEST(MazeRouter, GridCoarsensToFit)
{
    struct Case
    {
        QList<QPointF> points;
        int step;
        int cell;
        int width;
        int height;
    };
    // The margin is 20 of the original steps on each side, and the cell doubles until the grid
    // fits. For 10000 units at step 13, cell 52 gives 10520 / 52 = 202.3, up to 203, plus 1 = 204;
    // the height is 520 / 52 + 1 = 11. Step 0 acts as 1, so a single spot gets 40 + 1 = 41 cells
    // each way.
    const Case cases[] = {
        {{{0, 0}, {1000, 0}}, 13, 13, 118, 41}, // (1000 + 2 x 20 x 13) / 13, up, plus 1
        {{{0, 0}, {1000, 0}}, 25, 25, 81, 41},
        {{{0, 0}, {10000, 0}}, 13, 52, 204, 11}, // 10520 / 13 and / 26 need more than 400 cells
        {{{0, 0}, {0, 0}}, 0, 1, 41, 41},
    };
    Project none;
    for (const Case& tc : cases) {
        MazeRouter router(tc.points);
        router.buildObstacleGrid(none, QString(), tc.step);
        EXPECT_EQ(router.cellSize(), tc.cell);
        EXPECT_EQ(router.width(), tc.width);
        EXPECT_EQ(router.height(), tc.height);
    }

    // Coordinates no grid can cover give none, and every point past the first fails.
    MazeRouter huge({{0, 0}, {1e12, 0}, {5, 5}});
    huge.buildObstacleGrid(none, QString(), 13);
    EXPECT_EQ(huge.width(), 0);
    QList<int> failed;
    EXPECT_TRUE(huge.routeNet(&failed).isEmpty());
    // Point 0 is the start of the route and is not reported; even the nearby (5, 5) fails, because
    // there is no grid at all.
    EXPECT_EQ(failed, QList<int>({1, 2}));
}

// Routes stay orthogonal, end exactly on the points and keep out of bodies and foreign wires.
TEST(MazeRouter, RoutesAroundBodiesAndEndsExactlyOnPins)
{
    struct Case
    {
        const char* name;
        QList<QPointF> points;
        QList<QRectF> bodies;
        QList<QList<QPointF>> foreignWires;
        bool routable;
        int expectSegments; // -1: any
    };
    // In the last case the pin (500, 0) is the centre of a box reaching 150 units each way, so no
    // path can get to it.
    const Case cases[] = {
        {"free row", {{0, 0}, {507, 0}}, {}, {}, true, 1},
        {"off-grid pins need a bend", {{3.3, 7.1}, {403.9, 250.2}}, {}, {}, true, -1},
        {"body in the way", {{0, 0}, {500, 0}}, {{200, -60, 100, 120}}, {}, true, -1},
        {"foreign wire across", {{0, 0}, {500, 0}}, {}, {{{250, -150}, {250, 150}}}, true, -1},
        {"three pins, one joins mid-wire", {{0, 0}, {520, 0}, {261.3, 144.4}}, {}, {}, true, -1},
        {"two pins in one cell", {{0, 0}, {301, 0}, {303.4, 2.2}}, {}, {}, true, -1},
        {"walled in", {{0, 0}, {500, 0}}, {{350, -150, 300, 300}}, {}, false, -1},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        Project p;
        for (const QRectF& r : tc.bodies)
            p.components.append(body(r));
        for (const auto& w : tc.foreignWires)
            p.nets.append(net("OTHER", {w}, {}));
        MazeRouter router(tc.points);
        // The name is that of the net being routed; wires of OTHER therefore count as foreign and
        // block the way.
        router.buildObstacleGrid(p, QStringLiteral("THIS"), 13);
        QList<int> failed;
        const Wires wires = router.routeNet(&failed);
        EXPECT_EQ(failed.isEmpty(), tc.routable);
        if (!tc.routable)
            continue;
        if (tc.expectSegments >= 0) {
            EXPECT_EQ(wires.size(), tc.expectSegments);
        }
        for (const auto& w : wires) {
            ASSERT_EQ(w.size(), 2);
            EXPECT_TRUE(w[0].x() == w[1].x() || w[0].y() == w[1].y()) << w[0].x() << "," << w[0].y();
            // Samples 101 points with both ends included, so a 500-unit wire is tested every 5
            // units. A point on a body's edge also counts as inside.
            for (int k = 0; k <= 100; ++k) {
                const QPointF s = w[0] + (w[1] - w[0]) * (k / 100.0);
                for (const QRectF& r : tc.bodies)
                    EXPECT_FALSE(r.contains(s)) << s.x() << "," << s.y();
                for (const auto& f : tc.foreignWires)
                    EXPECT_FALSE(onSegment(s, f)) << s.x() << "," << s.y();
            }
        }
        EXPECT_TRUE(connectsAll(tc.points, wires));
    }
}

TEST(MazeRouter, PathToWiresKeepsEndsExact)
{
    Project none;
    MazeRouter router({{0, 0}, {130, 0}});
    router.buildObstacleGrid(none, QString(), 13);
    const QPoint a = router.cellOf({0, 0});
    // An L-shaped cell path from (0, 0) to the cell of (130, 65), ending off the grid points.
    QList<QPoint> path;
    // Ten cells of 13 right and five down cover the 130 by 65 offset; the corner cell is appended
    // once.
    for (int x = 0; x <= 10; ++x)
        path.append(a + QPoint(x, 0));
    for (int y = 1; y <= 5; ++y)
        path.append(a + QPoint(10, y));
    QList<QList<QPointF>> out;
    // The ends are 1 to 2 units off the grid points. The corner must take its x from the end and
    // its y from the start, giving (131, -2), so both wires stay straight and neither end is
    // snapped.
    router.pathToWires(path, {1.5, -2}, {131, 66}, out);
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0][0], QPointF(1.5, -2));
    EXPECT_EQ(out[0][1], QPointF(131, -2));
    EXPECT_EQ(out[1][1], QPointF(131, 66));
}

class AutoRouteNetsCmdTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(settingsDir.isValid());
        isolateUserSettings(settingsDir.path());
        // Each test starts with no stored grid size; one of them sets its own.
        QSettings().remove(QStringLiteral("ui/grid_mm"));
    }
    QTemporaryDir settingsDir;
};

TEST_F(AutoRouteNetsCmdTest, ReplacesWiringAndUndoRestoresIt)
{
    Project p = wiredSheet();
    const Project before = p;
    QUndoStack stack;
    auto* cmd = new AutoRouteNetsCmd(&p, {QStringLiteral("N_TOP"), QStringLiteral("N_BOT")});
    EXPECT_EQ(cmd->text(), "Auto-route 2 nets");
    EXPECT_EQ(cmd->id(), 23);
    // Pushing runs redo, so messages and the segment count have content only from here on. The
    // stack also takes ownership of the command.
    stack.push(cmd);
    EXPECT_TRUE(cmd->messages().isEmpty()) << cmd->messages().join('\n').toStdString();
    EXPECT_GT(cmd->segmentsAdded(), 0);
    EXPECT_TRUE(p.dirty);
    for (const char* name : {"N_TOP", "N_BOT"}) {
        const Net& n = p.nets.at(p.indexOfNet(name));
        QList<QPointF> pins;
        // Pin references are resolved to the wire points of the components, the places where the
        // new wires must end.
        for (const auto& [ref, num] : n.pins) {
            for (const Component& c : p.components) {
                for (const ComponentPin& pin : c.pins) {
                    if (c.refdes == ref && pin.number == num)
                        pins.append(pin.wireXy);
                }
            }
        }
        EXPECT_TRUE(connectsAll(pins, n.segments)) << name;
    }
    // Kept to show that redo after undo gives the same wiring byte for byte.
    const QByteArray routed = netlistBytes(p);
    stack.undo();
    expectSameDocument(p, before);
    stack.redo();
    EXPECT_EQ(netlistBytes(p), routed);

    // Routing the same net twice in one command starts over each time.
    AutoRouteNetsCmd twice(&p, {QStringLiteral("N_MID"), QStringLiteral("N_MID")});
    twice.redo();
    // The counter adds up both passes while the net keeps only the last: if one pass makes 3
    // wires, the net holds 3 and the counter reads 6.
    EXPECT_EQ(p.nets.at(p.indexOfNet("N_MID")).segments.size() * 2, twice.segmentsAdded());
}

TEST_F(AutoRouteNetsCmdTest, ReportsWhatItCannotDo)
{
    Project p = wiredSheet();
    p.nets.append(net("LONELY", {{{0, 0}, {10, 0}}}, {{"R1", "1"}}));
    // R1-1 exists, but the sheet has no R9 and R2 has only pins 1 and 2, so two references are
    // reported.
    p.nets.append(net("HALF", {}, {{"R1", "1"}, {"R9", "1"}, {"R2", "7"}}));
    QSettings().setValue(QStringLiteral("ui/grid_mm"), 2.54);
    // Taken after both nets are added, so undo is expected to bring back LONELY's old wire as
    // well.
    const Project before = p;
    QUndoStack stack;
    auto* cmd = new AutoRouteNetsCmd(&p, {QStringLiteral("NOPE"), QStringLiteral("LONELY"), QStringLiteral("HALF")});
    EXPECT_EQ(AutoRouteNetsCmd(&p, {QStringLiteral("X")}).text(), "Auto-route 1 net");
    stack.push(cmd);
    EXPECT_EQ(cmd->messages(),
              QStringList(
                  {"Net NOPE: not found", "Net LONELY: needs at least 2 pins", "Net HALF: missing pin(s) R9-1, R2-7"}));
    // The old wire is removed even though a one-pin net cannot be routed.
    EXPECT_TRUE(p.nets.at(p.indexOfNet("LONELY")).segments.isEmpty());
    stack.undo();
    expectSameDocument(p, before);
}
