#include <QUndoStack>

#include <gtest/gtest.h>

#include "canvas/movecmd.h"
#include "canvas/wiredrag.h"
#include "canvas/wireitem.h"
#include "helpers_commands.h"
#include "helpers_tools.h"

// Wires dragged by a moved part stay square: in the document and on the canvas at once.

namespace {

bool isSquare(const QList<QPointF>& polyline)
{
    for (int i = 1; i < polyline.size(); ++i) {
        if (polyline.at(i - 1).x() != polyline.at(i).x() && polyline.at(i - 1).y() != polyline.at(i).y())
            return false;
    }
    return true;
}

} // namespace

TEST(SquareDraggedWire, BendsOrSlidesTheNeighbouringCorner)
{
    const QPointF sharedCorner(100, 0);
    const struct
    {
        const char* what;
        QList<QPointF> before;
        QList<QPointF> after; // `before` with the dragged points moved
        bool cornerShared;
        QList<QPointF> expected;
    } cases[] = {
        {"straight wire dragged sideways bends at its far end",
         {{0, 0}, {100, 0}},
         {{0, 20}, {100, 0}},
         false,
         {{0, 20}, {100, 20}, {100, 0}}},
        {"own corner slides along its other leg",
         {{0, 0}, {100, 0}, {100, 100}},
         {{0, 20}, {100, 0}, {100, 100}},
         false,
         {{0, 20}, {100, 20}, {100, 100}}},
        {"a corner another wire meets stays; a bend is added",
         {{0, 0}, {100, 0}, {100, 100}},
         {{0, 20}, {100, 0}, {100, 100}},
         true,
         {{0, 20}, {100, 20}, {100, 0}, {100, 100}}},
        {"drag along the leg keeps it straight", {{0, 0}, {100, 0}}, {{20, 0}, {100, 0}}, false, {{20, 0}, {100, 0}}},
        {"both ends moved together", {{0, 0}, {0, 100}}, {{30, 10}, {30, 110}}, false, {{30, 10}, {30, 110}}},
        {"a slanted leg stays slanted", {{0, 0}, {50, 50}}, {{10, 0}, {50, 50}}, false, {{10, 0}, {50, 50}}},
        {"a slide that folds the corner onto its neighbour drops the repeat",
         {{0, 0}, {100, 0}, {100, 100}},
         {{0, 100}, {100, 0}, {100, 100}},
         false,
         {{0, 100}, {100, 100}}},
        {"lists of unequal length are returned as given",
         {{0, 0}, {100, 0}},
         {{0, 5}, {100, 0}, {200, 0}},
         false,
         {{0, 5}, {100, 0}, {200, 0}}},
    };
    for (const auto& c : cases) {
        const auto shared = [&](const QPointF& p) { return c.cornerShared && p == sharedCorner; };
        EXPECT_EQ(squareDraggedWire(c.before, c.after, shared), c.expected) << c.what;
    }
}

TEST(SquareDraggedWire, MovedPartLeavesOnlySquareWiresInDocumentAndOnCanvas)
{
    tooltest::CanvasRig rig;
    rig.load(cmdtest::wiredSheet());
    const Project original = rig.project;

    // R1 off the grid lines of its wires in both directions.
    rig.stack.push(new MoveCmd(&rig.project, {0}, {{100, 100}}, {{125.4, 87.3}}));
    const auto checkCanvas = [&](const char* when) {
        int wires = 0;
        for (QGraphicsItem* item : rig.scene.items()) {
            if (item->type() != WireItem::Type)
                continue;
            ++wires;
            const auto* wire = static_cast<WireItem*>(item);
            const int n = rig.project.indexOfNet(wire->netName);
            ASSERT_GE(n, 0) << when;
            const QList<QPointF>& polyline = rig.project.nets.at(n).segments.at(wire->segmentIndex);
            EXPECT_TRUE(isSquare(polyline)) << when << " " << wire->netName.toStdString();
            // The item shows the document's polyline, not the one before the move.
            EXPECT_EQ(wire->polyline(), polyline) << when << " " << wire->netName.toStdString();
        }
        EXPECT_GT(wires, 0) << when;
    };
    checkCanvas("after the move");
    const int rebuildsAfterMove = rig.rebuilds;
    const QList<QList<QPointF>> topAfterMove = rig.project.nets.at(0).segments;
    // The wire from R1's pin 1 now turns instead of running at a slant.
    EXPECT_EQ(rig.project.nets.at(0).segments.at(0).first(), QPointF(125.4, 47.3));

    rig.stack.undo();
    cmdtest::expectSameDocument(rig.project, original);
    rig.stack.redo();
    checkCanvas("after redo");
    EXPECT_EQ(rig.project.nets.at(0).segments, topAfterMove);
    // Redo re-synced the items rather than leaving them for a later rebuild.
    EXPECT_EQ(rig.rebuilds, rebuildsAfterMove + 1); // the undo to an empty stack rebuilt once
}
