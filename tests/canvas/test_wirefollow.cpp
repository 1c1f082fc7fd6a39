#include <QSettings>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "canvas/mirrorcmd.h"
#include "canvas/movecmd.h"
#include "canvas/rotatecmd.h"
#include "canvas/wirefollow.h"
#include "helpers_commands.h"
#include "testsettings.h"

// Wires follow the pins of turned, flipped and moved parts: they stay on their pins, square,
// and out of other parts' bodies.

using namespace cmdtest;

namespace {

// On the 1.27 mm grid (12.7 scene units). R1 and R2 stand upright, each pin 3 grid steps from
// its part's position; a blocker X1 (four pins around it) stands where a careless wire would
// cut through it.
Project followSheet()
{
    Project p;
    const double g = 12.7;
    p.components = {
        part("R1", "resistor", {20 * g, 20 * g}, {pin("1", "A", {20 * g, 17 * g}), pin("2", "B", {20 * g, 23 * g})}),
        part("R2", "resistor", {40 * g, 20 * g}, {pin("1", "A", {40 * g, 17 * g}), pin("2", "B", {40 * g, 23 * g})}),
        part("X1", "ic", {30 * g, 20 * g},
             {pin("1", "", {27 * g, 17 * g}), pin("2", "", {33 * g, 17 * g}), pin("3", "", {27 * g, 23 * g}),
              pin("4", "", {33 * g, 23 * g})}),
    };
    p.nets = {
        net("A", {{{20 * g, 17 * g}, {20 * g, 12 * g}, {40 * g, 12 * g}, {40 * g, 17 * g}}},
            {{"R1", "1"}, {"R2", "1"}}),
        net("B", {{{20 * g, 23 * g}, {20 * g, 28 * g}, {40 * g, 28 * g}, {40 * g, 23 * g}}},
            {{"R1", "2"}, {"R2", "2"}}),
    };
    return p;
}

bool samePoint(const QPointF& a, const QPointF& b)
{
    return std::abs(a.x() - b.x()) < 1e-6 && std::abs(a.y() - b.y()) < 1e-6;
}

// Every leg horizontal or vertical; every pin that had a wire end on it still has one; no leg
// runs through a part's body.
void expectWiresFollow(const Project& before, const Project& after)
{
    for (const Net& n : after.nets) {
        for (const QList<QPointF>& polyline : n.segments) {
            ASSERT_GE(polyline.size(), 2) << n.name.toStdString();
            for (qsizetype i = 0; i + 1 < polyline.size(); ++i) {
                const QPointF a = polyline.at(i), b = polyline.at(i + 1);
                EXPECT_TRUE(std::abs(a.x() - b.x()) < 1e-6 || std::abs(a.y() - b.y()) < 1e-6)
                    << n.name.toStdString() << " leg " << i << " slanted";
                for (const Component& c : after.components) {
                    EXPECT_FALSE(legCrossesBody(a, b, componentBody(c, nullptr)))
                        << n.name.toStdString() << " leg " << i << " through " << c.refdes.toStdString();
                }
            }
        }
    }
    for (int c = 0; c < before.components.size(); ++c) {
        for (int k = 0; k < before.components.at(c).pins.size(); ++k) {
            const ComponentPin& was = before.components.at(c).pins.at(k);
            const int n = before.indexOfNet(was.net);
            if (n < 0)
                continue;
            bool attached = false;
            for (const QList<QPointF>& polyline : before.nets.at(n).segments)
                attached =
                    attached || samePoint(polyline.first(), was.wireXy) || samePoint(polyline.last(), was.wireXy);
            if (!attached)
                continue;
            const QPointF now = after.components.at(c).pins.at(k).wireXy;
            bool still = false;
            for (const QList<QPointF>& polyline : after.nets.at(n).segments)
                still = still || samePoint(polyline.first(), now) || samePoint(polyline.last(), now);
            EXPECT_TRUE(still) << before.components.at(c).refdes.toStdString() << " pin " << was.number.toStdString()
                               << " lost its wire";
        }
    }
}

} // namespace

TEST(WireFollow, TurnedFlippedAndMovedPartsKeepTheirWiresSquareAndAttached)
{
    TemporarySettings settings;
    QSettings().setValue("ui/grid_mm", 1.27);
    const double g = 12.7;
    const struct
    {
        const char* what;
        std::function<QUndoCommand*(Project*)> make;
    } cases[] = {
        {"rotate R1 cw", [](Project* p) { return new RotateCmd(p, {0}, 90); }},
        {"rotate R1 ccw", [](Project* p) { return new RotateCmd(p, {0}, -90); }},
        {"rotate R1 half", [](Project* p) { return new RotateCmd(p, {0}, 180); }},
        {"rotate both",
         [](Project* p) {
             return new RotateCmd(p, {0, 1}, 90);
         }},
        {"mirror R2 vertically", [](Project* p) { return new MirrorCmd(p, {1}, 1); }},
        {"mirror R1 horizontally", [](Project* p) { return new MirrorCmd(p, {0}, 0); }},
        {"move R1 off the grid line",
         [g](Project* p) {
             return new MoveCmd(p, {0}, {{20 * g, 20 * g}}, {{15 * g, 26 * g}});
         }},
        // Straight across, R1's wires would cut through X1.
        {"move R1 past X1",
         [g](Project* p) {
             return new MoveCmd(p, {0}, {{20 * g, 20 * g}}, {{50 * g, 20 * g}});
         }},
        {"move R1 and R2 together",
         [g](Project* p) {
             return new MoveCmd(p, {0, 1}, {{20 * g, 20 * g}, {40 * g, 20 * g}}, {{22 * g, 30 * g}, {42 * g, 30 * g}});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Project p = followSheet();
        const Project before = p;
        QUndoStack stack;
        stack.push(c.make(&p));
        expectWiresFollow(before, p);
        stack.undo();
        expectSameDocument(p, before);
        stack.redo();
        expectWiresFollow(before, p);
    }
}

TEST(WireFollow, WireAroundABodyAndBendsOnTheGrid)
{
    TemporarySettings settings;
    QSettings().setValue("ui/grid_mm", 1.27);
    const double g = 12.7;
    Project p = followSheet();
    // R1 moves to the right of X1: its wire to R2 would run straight through X1's body.
    MoveCmd move(&p, {0}, {{20 * g, 20 * g}}, {{50 * g, 20 * g}});
    move.redo();
    for (const QList<QPointF>& polyline : p.nets.at(0).segments) {
        for (const QPointF& point : polyline) {
            EXPECT_NEAR(std::remainder(point.x(), g), 0.0, 1e-6) << point.x();
            EXPECT_NEAR(std::remainder(point.y(), g), 0.0, 1e-6) << point.y();
        }
    }
    // Without a free path the wire still follows, square, rather than being lost.
    Project walled = followSheet();
    for (int i = 0; i < 40; ++i)
        walled.components.append(part("W", "ic", {(-10 + i) * g, 5 * g}, {}));
    MoveCmd blocked(&walled, {0}, {{20 * g, 20 * g}}, {{20 * g, 21 * g}});
    blocked.redo();
    EXPECT_TRUE(samePoint(walled.nets.at(0).segments.at(0).first(), walled.components.at(0).pins.at(0).wireXy));
}

namespace {

// Drawn fresh: no point repeated, and no point inside a straight run unless another wire ends
// or a pin sits there (`kept`).
void expectDrawnFresh(const Project& p, const QList<QPointF>& kept)
{
    for (const Net& n : p.nets) {
        for (const QList<QPointF>& polyline : n.segments) {
            for (qsizetype i = 0; i + 1 < polyline.size(); ++i)
                EXPECT_FALSE(samePoint(polyline.at(i), polyline.at(i + 1))) << n.name.toStdString() << " point " << i;
            for (qsizetype i = 1; i + 1 < polyline.size(); ++i) {
                const QPointF a = polyline.at(i - 1), m = polyline.at(i), b = polyline.at(i + 1);
                const bool straight = (std::abs(a.x() - m.x()) < 1e-6 && std::abs(m.x() - b.x()) < 1e-6) ||
                    (std::abs(a.y() - m.y()) < 1e-6 && std::abs(m.y() - b.y()) < 1e-6);
                const bool onward = (m.x() - a.x()) * (b.x() - m.x()) >= 0 && (m.y() - a.y()) * (b.y() - m.y()) >= 0;
                const bool isKept =
                    std::any_of(kept.begin(), kept.end(), [&](const QPointF& k) { return samePoint(k, m); });
                EXPECT_FALSE(straight && onward && !isKept)
                    << n.name.toStdString() << " keeps a needless point at " << m.x() << "," << m.y();
            }
        }
    }
}

int pointCount(const Project& p)
{
    int count = 0;
    for (const Net& n : p.nets) {
        for (const QList<QPointF>& polyline : n.segments)
            count += int(polyline.size());
    }
    return count;
}

} // namespace

// Dragging the same part again and again leaves its wires as they would be drawn: no points
// pile up on the legs, however many drags there were, and a corner where another wire of the
// net ends (a T) stays. Each sequence of steps is repeated; a drag either merges with the one
// before (as consecutive drags of the same parts do) or stands alone.
TEST(WireFollow, RepeatedDragsLeaveTheWiresAsDrawnFresh)
{
    TemporarySettings settings;
    QSettings().setValue("ui/grid_mm", 1.27);
    const double g = 12.7;
    const struct
    {
        const char* what;
        QList<QPointF> steps; // grid steps, repeated in order
        bool merged;
    } cases[] = {
        {"sideways and back", {{1, 0}, {-1, 0}}, true},
        {"round a square", {{1, 0}, {0, 1}, {-1, 0}, {0, -1}}, true},
        {"round a square, separate steps", {{1, 0}, {0, 1}, {-1, 0}, {0, -1}}, false},
        {"up and down across the wire's run", {{0, -3}, {0, 3}}, false},
        {"drifting away", {{-1, 0}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Project p = followSheet();
        // A branch of net A ends on its top run: that corner is shared and must stay.
        const QPointF tee(30 * g, 12 * g);
        p.nets[0].segments[0].insert(2, tee);
        p.nets[0].segments.append({tee, QPointF(30 * g, 8 * g)});
        const Project start = p;
        QUndoStack stack;
        int afterFirstRound = -1;
        for (int round = 0; round < 12; ++round) {
            for (const QPointF& step : c.steps) {
                const QPointF from = p.components.at(0).xy;
                if (!c.merged)
                    stack.clear();
                stack.push(new MoveCmd(&p, {0}, {from}, {from + step * g}));
                expectDrawnFresh(p, {tee});
                ASSERT_FALSE(HasFailure()) << "round " << round;
            }
            if (round == 0)
                afterFirstRound = pointCount(p);
        }
        // Cycles bring R1 back: as many points as after the first cycle. A drift grows no
        // more than its bends.
        EXPECT_LE(pointCount(p), afterFirstRound + 2);
        bool teeKept = false;
        for (const QPointF& point : p.nets.at(0).segments.at(0))
            teeKept = teeKept || samePoint(point, tee);
        EXPECT_TRUE(teeKept);
        expectWiresFollow(start, p);
    }
}

std::string drawn(const Net& n)
{
    std::string out = n.name.toStdString() + ":";
    for (const QList<QPointF>& polyline : n.segments) {
        for (const QPointF& p : polyline)
            out += " (" + std::to_string(p.x() / 12.7) + "," + std::to_string(p.y() / 12.7) + ")";
        out += " |";
    }
    return out;
}

// Neighbouring nets whose wires meet or overlap at a corner, as chained parts give: R1's net A
// turns at a point where net B's wire turns too, and net C runs over A's first leg and along its
// bottom run, turning at the same corner. Another net's wire is no connection, so dragging R1 about must leave A, B and C as
// drawn fresh: after every round R1 is back and the sheet is as it was, and no drag leaves a
// wire with more points than it started with, nor a point where a run turns back on itself.
TEST(WireFollow, OtherNetsWiresMeetingACornerDoNotPileUpPoints)
{
    TemporarySettings settings;
    QSettings().setValue("ui/grid_mm", 1.27);
    const double g = 12.7;
    const struct
    {
        const char* what;
        QList<QPointF> steps; // grid steps, repeated in order; each cycle brings R1 back
    } cases[] = {
        {"sideways and back", {{1, 0}, {-1, 0}}},
        {"round a square", {{1, 0}, {0, 1}, {-1, 0}, {0, -1}}},
        {"round a square the other way", {{0, 1}, {1, 0}, {0, -1}, {-1, 0}}},
        {"two steps out and back", {{-2, 0}, {0, -2}, {2, 0}, {0, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Project p;
        p.components = {
            part("R1", "resistor", {20 * g, 20 * g}, {pin("1", "", {20 * g, 17 * g}), pin("2", "A", {20 * g, 23 * g})}),
            part("R2", "resistor", {40 * g, 20 * g}, {pin("1", "", {40 * g, 17 * g}), pin("2", "A", {40 * g, 23 * g})}),
            part("R3", "resistor", {5 * g, 36 * g}, {pin("1", "B", {5 * g, 33 * g}), pin("2", "", {5 * g, 39 * g})}),
            part("R4", "resistor", {30 * g, 45 * g}, {pin("1", "B", {30 * g, 42 * g}), pin("2", "", {30 * g, 48 * g})}),
            part("R5", "resistor", {60 * g, 34 * g}, {pin("1", "C", {60 * g, 31 * g}), pin("2", "", {60 * g, 37 * g})}),
        };
        p.nets = {
            net("A", {{{20 * g, 23 * g}, {20 * g, 28 * g}, {40 * g, 28 * g}, {40 * g, 23 * g}}},
                {{"R1", "2"}, {"R2", "2"}}),
            // B turns where A turns, below R1.
            net("B", {{{5 * g, 33 * g}, {5 * g, 28 * g}, {20 * g, 28 * g}, {20 * g, 42 * g}, {30 * g, 42 * g}}},
                {{"R3", "1"}, {"R4", "1"}}),
            // C runs over A's first leg and along A's bottom run, turning where A turns.
            net("C", {{{20 * g, 25 * g}, {20 * g, 28 * g}, {30 * g, 28 * g}, {30 * g, 31 * g}, {60 * g, 31 * g}}},
                {{"R5", "1"}}),
        };
        const Project start = p;
        QUndoStack stack;
        for (int round = 0; round < 8; ++round) {
            for (const QPointF& step : c.steps) {
                const QPointF from = p.components.at(0).xy;
                stack.push(new MoveCmd(&p, {0}, {from}, {from + step * g}));
                for (int n = 0; n < p.nets.size(); ++n) {
                    const QList<QPointF>& polyline = p.nets.at(n).segments.at(0);
                    EXPECT_LE(polyline.size(), start.nets.at(n).segments.at(0).size() + 1)
                        << p.nets.at(n).name.toStdString() << " round " << round;
                    for (qsizetype i = 1; i + 1 < polyline.size(); ++i) {
                        const QPointF a = polyline.at(i - 1), m = polyline.at(i), b = polyline.at(i + 1);
                        const bool straight = (std::abs(a.x() - m.x()) < 1e-6 && std::abs(m.x() - b.x()) < 1e-6) ||
                            (std::abs(a.y() - m.y()) < 1e-6 && std::abs(m.y() - b.y()) < 1e-6);
                        const bool back =
                            straight && (m.x() - a.x()) * (b.x() - m.x()) + (m.y() - a.y()) * (b.y() - m.y()) < 0;
                        EXPECT_FALSE(back) << p.nets.at(n).name.toStdString() << " turns back at " << m.x() << ","
                                           << m.y() << " in round " << round;
                    }
                }
                expectDrawnFresh(p, {});
                ASSERT_FALSE(HasFailure()) << "round " << round;
            }
            for (int n = 0; n < p.nets.size(); ++n)
                EXPECT_EQ(drawn(p.nets.at(n)), drawn(start.nets.at(n))) << "round " << round;
        }
        expectWiresFollow(start, p);
    }
}
