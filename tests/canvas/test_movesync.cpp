// After a move, the scene re-syncs only what the move touched and keeps its wire, label and
// junction items. What it then shows must be what a rebuild from the same sheet shows.
#include "canvas/junctionitem.h"
#include "canvas/movecmd.h"
#include "canvas/netlabelitem.h"
#include "canvas/schematicscene.h"
#include "canvas/wireitem.h"

#include "helpers_canvas.h"

#include <QUndoStack>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace {

// Rows of three-pin parts: pin 3 chained to the next part's pin 1, pin 2 of every other part
// dropped to a ground bus under the row (T junctions on the bus), some chain nets labelled and
// given a stub.
Project rowsOfParts(int rows, int perRow)
{
    Project p;
    Net gnd = makeNet(QStringLiteral("GND"), {});
    gnd.showLabel = true;
    for (int r = 0; r < rows; ++r) {
        const double y = 400.0 * r;
        for (int k = 0; k < perRow; ++k) {
            const double x = 250.0 * k;
            const QString ref = QStringLiteral("U%1").arg(r * perRow + k + 1);
            Component c = makeComponent(ref, QStringLiteral("ic"), QPointF(x, y),
                                        {QPointF(x - 50, y), QPointF(x, y + 50), QPointF(x + 50, y)});
            if (k > 0) {
                const Component& prev = p.components.last();
                const QPointF a = prev.pins[2].wireXy;
                const QPointF b = c.pins[0].wireXy;
                Net n =
                    makeNet(QStringLiteral("N%1_%2").arg(r).arg(k), {{a, {a.x(), a.y() - 60}, {b.x(), a.y() - 60}, b}},
                            {{prev.refdes, QStringLiteral("3")}, {ref, QStringLiteral("1")}});
                // A stub off the chain's far end: two wire ends and a pin, a dot that moves
                // with the part.
                if (k % 3 == 0)
                    n.segments.append({b, {b.x(), b.y() + 30}});
                n.showLabel = k % 3 == 0;
                n.labelGlobal = k % 2 == 0;
                p.components.last().pins[2].net = n.name;
                c.pins[0].net = n.name;
                p.nets.append(n);
            }
            if (k % 2 == 0) {
                gnd.segments.append({c.pins[1].wireXy, {x, y + 160}});
                gnd.pins.append({ref, QStringLiteral("2")});
                c.pins[1].net = gnd.name;
            }
            p.components.append(c);
        }
        gnd.segments.append({{-100, y + 160}, {250.0 * perRow, y + 160}});
    }
    p.nets.append(gnd);
    return p;
}

struct Shown
{
    QList<QString> junctions;
    QList<QString> wires;
    QList<QString> labels;
    bool operator==(const Shown&) const = default;
};

void PrintTo(const Shown& s, std::ostream* os)
{
    *os << "junctions " << s.junctions.join(' ').toStdString() << "\nwires " << s.wires.join(' ').toStdString()
        << "\nlabels " << s.labels.join(' ').toStdString();
}

QString at(const QPointF& p)
{
    return QStringLiteral("(%1,%2)").arg(p.x()).arg(p.y());
}

Shown shown(const QGraphicsScene& scene)
{
    Shown s;
    for (QGraphicsItem* it : scene.items()) {
        if (auto* dot = dynamic_cast<JunctionItem*>(it)) {
            s.junctions.append(dot->netName + at(dot->pos()));
        } else if (auto* wire = dynamic_cast<WireItem*>(it)) {
            QString text = wire->netName + QString::number(wire->segmentIndex);
            for (const QPointF& p : wire->polyline())
                text += at(p);
            // And the other nets' pins it runs over, which it is drawn apart for.
            text += QStringLiteral(" over ") + wire->crossedPins().join(QLatin1Char(','));
            s.wires.append(text);
        } else if (auto* label = dynamic_cast<NetLabelItem*>(it)) {
            s.labels.append(label->netName + at(label->pos()) + at(label->anchorOffset) +
                            QString::number(label->global) + label->toolTip());
        }
    }
    for (QList<QString>* list : {&s.junctions, &s.wires, &s.labels})
        std::sort(list->begin(), list->end());
    return s;
}

Shown rebuilt(const Project& project)
{
    Project copy = project;
    SchematicScene scene;
    scene.rebuildFromProject(&copy);
    return shown(scene);
}

// Synced by the moved components alone, or as the window does: the move looks for wires
// through the scene's grid and the sync is told the polylines it rewrote, so that labels and dots
// are placed again only near what moved.
class MoveSync : public ::testing::TestWithParam<bool>
{ };

TEST_P(MoveSync, MovedSheetShowsWhatARebuildShows)
{
    const bool named = GetParam();
    Project project = rowsOfParts(3, 8);
    SchematicScene scene;
    scene.rebuildFromProject(&project);
    QUndoStack stack;
    const auto sync = [&](const QList<int>& indices) {
        const auto* top = static_cast<const MoveCmd*>(stack.command(stack.index() - 1));
        if (named)
            scene.syncItemGeometry(indices, top->rewrittenPolylines());
        else
            scene.syncItemGeometry(indices);
    };
    const auto move = [&](const QList<int>& indices, const QPointF& by) {
        QList<QPointF> from, to;
        for (int i : indices) {
            from.append(project.components[i].xy);
            to.append(project.components[i].xy + by);
        }
        // Through the grid the move must rewrite exactly what it rewrites walking the sheet.
        Project walked = project;
        MoveCmd(&walked, indices, from, to).redo();
        stack.push(new MoveCmd(&project, nullptr, named ? scene.sheetGrid() : nullptr, indices, from, to));
        EXPECT_EQ(project.nets, walked.nets);
        EXPECT_EQ(project.components, walked.components);
        sync(indices);
    };
    const struct
    {
        const char* what;
        QList<int> indices;
        QPointF by;
    } steps[] = {
        {"a part on the ground bus, sideways", {2}, {25.4, 0}},
        {"the same part again (merged)", {2}, {0, -12.7}},
        {"two neighbours onto each other's chain", {4, 5}, {-127, 0}},
        {"a part off the bus, its T junction gone", {8}, {0, -300}},
        {"a part whose drop lands on another bus's T", {10}, {-500, 0}},
        {"a whole row", {16, 17, 18, 19, 20, 21, 22, 23}, {12.7, 25.4}},
        {"a part far off the sheet", {3}, {5000, 3000}},
        {"and back onto its row", {3}, {-5000, -3000}},
    };
    const auto selectedLabels = [&scene] {
        QStringList names;
        for (QGraphicsItem* it : scene.selectedItems()) {
            if (auto* label = dynamic_cast<NetLabelItem*>(it))
                names.append(label->netName);
        }
        return names;
    };
    // Painting asks for wire points near pins: the kept index must follow the moves.
    const auto wirePointsNearPins = [](SchematicScene& s, const Project& p) {
        QList<bool> near;
        for (const Component& c : p.components) {
            for (const ComponentPin& pin : c.pins) {
                near.append(s.hasWirePointNear(pin.wireXy, 1.0));
                near.append(s.hasWirePointNear(pin.wireXy + QPointF(25.4, 0), 1.0));
            }
        }
        return near;
    };
    wirePointsNearPins(scene, project);
    for (const auto& step : steps) {
        move(step.indices, step.by);
        ASSERT_EQ(shown(scene), rebuilt(project)) << step.what;
        Project copy = project;
        SchematicScene fresh;
        fresh.rebuildFromProject(&copy);
        ASSERT_EQ(wirePointsNearPins(scene, project), wirePointsNearPins(fresh, copy)) << step.what;
        // A selected label stays selected through the moves that redraw it.
        if (selectedLabels().isEmpty()) {
            for (QGraphicsItem* it : scene.items()) {
                if (auto* label = dynamic_cast<NetLabelItem*>(it); label && label->netName == QStringLiteral("GND"))
                    label->setSelected(true);
            }
        }
    }
    EXPECT_EQ(selectedLabels(), QStringList{QStringLiteral("GND")});
    // A move whose named polylines do not fit the sheet is synced by comparing every wire.
    {
        QList<QPointF> from{project.components[6].xy}, to{project.components[6].xy + QPointF(0, 25.4)};
        stack.push(new MoveCmd(&project, nullptr, named ? scene.sheetGrid() : nullptr, {6}, from, to));
        scene.syncItemGeometry({6}, {{int(project.nets.size()), 0}});
        ASSERT_EQ(shown(scene), rebuilt(project)) << "a polyline the sheet does not have";
    }
    EXPECT_GT(scene.junctionCount(), 0);
    while (stack.canUndo()) {
        stack.undo();
        const auto* undone = static_cast<const MoveCmd*>(stack.command(stack.index()));
        if (named)
            scene.syncItemGeometry(undone->componentIndices(), undone->rewrittenPolylines());
        else
            scene.syncItemGeometry(undone->componentIndices());
        ASSERT_EQ(shown(scene), rebuilt(project)) << "undone down to " << stack.index();
    }
    EXPECT_EQ(scene.junctionCount(), int(rebuilt(project).junctions.size()));
}

INSTANTIATE_TEST_SUITE_P(Sync, MoveSync, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PolylinesNamed" : "ComponentsOnly"; });

} // namespace
