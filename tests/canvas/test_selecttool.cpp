// The select tool driven by real mouse events on an offscreen view.
#include "helpers_canvas.h"
#include "helpers_tools.h"

#include "canvas/componentitem.h"
#include "canvas/movecmd.h"
#include "canvas/netlabelitem.h"
#include "canvas/selecttool.h"
#include "canvas/toolgrid.h"

#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>

#include <gtest/gtest.h>

using namespace tooltest;

namespace {

// Three parts on the 12.7 grid; N1 runs from R1 pin 2 downwards, N2 is a free horizontal wire
// and N3 a free vertical one.
Project sheet()
{
    Project p;
    p.components = {
        makeComponent("R1", "resistor", {127, 127}, {{127, 101.6}, {127, 152.4}}),
        makeComponent("R2", "resistor", {254, 127}, {{254, 101.6}, {254, 152.4}}),
        makeComponent("C1", "capacitor", {381, 127}, {{381, 101.6}, {381, 152.4}}),
    };
    for (Component& c : p.components) {
        c.value = QStringLiteral("10k");
        c.pins[1].net = QStringLiteral("N1");
    }
    p.components[1].pins[1].net.clear();
    p.components[2].pins[1].net.clear();
    p.nets = {
        makeNet("N1", {{{127, 152.4}, {127, 254}, {254, 254}}}, {{"R1", "2"}}),
        makeNet("N2", {{{508, 254}, {635, 254}}}),
        makeNet("N3", {{{700, 304.8}, {700, 406.4}}}),
    };
    for (Net& n : p.nets)
        n.userNamed = true;
    return p;
}

ComponentItem* itemOf(SchematicScene& scene, int index)
{
    for (QGraphicsItem* it : scene.items()) {
        if (it->type() == ComponentItem::Type && static_cast<ComponentItem*>(it)->componentIndex() == index)
            return static_cast<ComponentItem*>(it);
    }
    return nullptr;
}

QPointF labelCentre(SchematicScene& scene, int index, ComponentLabel kind)
{
    QPointF c;
    EXPECT_TRUE(itemOf(scene, index)->labelCenter(kind, &c));
    return c;
}

class SelectToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rig.load(sheet());
        rig.use(&tool);
    }

    // The tool outlives the canvas, which deactivates it when it goes.
    SelectTool tool;
    CanvasRig rig;
};

} // namespace

TEST(ToolGrid, SnapsHalvesAwayFromZeroAndKeepsValuesWithoutAGrid)
{
    struct Case
    {
        QPointF in;
        double step;
        QPointF out;
    } cases[] = {
        {{20.0, 7.0}, 12.7, {25.4, 12.7}}, {{6.35, -6.35}, 12.7, {12.7, -12.7}}, {{6.34, -6.34}, 12.7, {0, 0}},
        {{3.3, 4.4}, 0.0, {3.3, 4.4}},     {{3.3, 4.4}, -1.0, {3.3, 4.4}},
    };
    for (const Case& c : cases) {
        const QPointF got = snapToStep(c.in, c.step);
        EXPECT_DOUBLE_EQ(got.x(), c.out.x()) << c.in.x() << " step " << c.step;
        EXPECT_DOUBLE_EQ(got.y(), c.out.y()) << c.in.y() << " step " << c.step;
    }
}

TEST_F(SelectToolTest, ActivationSetsTheRubberBandAndDeactivationClearsIt)
{
    EXPECT_EQ(rig.view->dragMode(), QGraphicsView::RubberBandDrag);
    rig.use(nullptr);
    EXPECT_EQ(rig.view->dragMode(), QGraphicsView::NoDrag);
}

TEST_F(SelectToolTest, MultiSelectionDragIsOneMoveCommand)
{
    rig.click({127, 127});
    rig.click({254, 127}, Qt::LeftButton, Qt::ControlModifier);
    ASSERT_EQ(rig.scene.selectedComponentIndices(), (QList<int>{0, 1}));
    ASSERT_EQ(rig.stack.count(), 0); // clicks without a move push nothing

    rig.drag({127, 127}, {157, 147});
    // The pressed part's target (157, 147) snaps to (152.4, 152.4): both move by (25.4, 25.4).
    ASSERT_EQ(rig.stack.count(), 1);
    ASSERT_EQ(rig.lastCommandId(), MoveCmd::Id);
    const auto* move = static_cast<const MoveCmd*>(rig.stack.command(0));
    EXPECT_EQ(move->componentIndices(), (QList<int>{0, 1}));
    EXPECT_EQ(rig.project.components[0].xy, QPointF(152.4, 152.4));
    EXPECT_EQ(rig.project.components[1].xy, QPointF(279.4, 152.4));
    EXPECT_EQ(rig.project.components[2].xy, QPointF(381, 127));
    EXPECT_EQ(rig.project.components[0].pins[1].wireXy, QPointF(152.4, 177.8));
    // The items follow the model, the unselected part stays.
    EXPECT_EQ(itemOf(rig.scene, 0)->pos(), QPointF(152.4, 152.4));
    EXPECT_EQ(itemOf(rig.scene, 2)->pos(), QPointF(381, 127));

    rig.stack.undo();
    EXPECT_EQ(rig.project.components[0].xy, QPointF(127, 127));
    EXPECT_EQ(rig.project.components[1].xy, QPointF(254, 127));
    EXPECT_EQ(itemOf(rig.scene, 1)->pos(), QPointF(254, 127));
}

TEST_F(SelectToolTest, CtrlClickOnASelectedPartOnlyUnselectsIt)
{
    rig.click({127, 127});
    rig.drag({127, 127}, {200, 200}, Qt::ControlModifier);
    EXPECT_TRUE(rig.scene.selectedComponentIndices().isEmpty());
    EXPECT_EQ(rig.stack.count(), 0);
    EXPECT_EQ(rig.project.components[0].xy, QPointF(127, 127));
}

TEST_F(SelectToolTest, LabelDragBecomesAFreeAnchorSnappedToTheGrid)
{
    const QPointF centre = labelCentre(rig.scene, 0, ComponentLabel::Reference);
    const QPointF pressed = QPointF(rig.at(centre));
    rig.drag(centre, centre + QPointF(40, 30));

    EXPECT_TRUE(rig.scene.selectedComponentIndices() == QList<int>{0});
    ASSERT_EQ(rig.stack.count(), 1);
    EXPECT_EQ(rig.lastCommandId(), 26);
    const Component& c = rig.project.components[0];
    const QPointF released = QPointF(rig.at(centre + QPointF(40, 30)));
    const QPointF expected = snapToStep(released - pressed + (centre - c.xy), 12.7);
    EXPECT_EQ(c.refdesAnchor, TextAnchor::Free);
    EXPECT_EQ(c.refdesOffset, expected);
    EXPECT_EQ(c.valueAnchor, TextAnchor::Top);
    EXPECT_EQ(itemOf(rig.scene, 0)->refdesAnchor(), int(TextAnchor::Free));
    EXPECT_EQ(itemOf(rig.scene, 0)->refdesOffset(), expected);

    // Dragged again, the label stays Free; undo brings back the anchor before the first drag.
    rig.stack.undo();
    EXPECT_EQ(rig.project.components[0].refdesAnchor, TextAnchor::Top);
    EXPECT_EQ(itemOf(rig.scene, 0)->refdesAnchor(), int(TextAnchor::Top));
}

TEST_F(SelectToolTest, LabelMovedByOneUnitSnapsBackUnchanged)
{
    const QPointF centre = labelCentre(rig.scene, 1, ComponentLabel::Value);
    rig.press(centre);
    rig.move(centre + QPointF(30, 0)); // the model follows the drag ...
    EXPECT_EQ(rig.project.components[1].valueAnchor, TextAnchor::Free);
    rig.move(centre + QPointF(1, 0));
    rig.release(centre + QPointF(1, 0)); // ... and a release 1 unit away puts it back
    EXPECT_EQ(rig.stack.count(), 0);
    EXPECT_EQ(rig.project.components[1].valueAnchor, TextAnchor::Top);
    EXPECT_EQ(rig.project.components[1].valueOffset, QPointF());
    EXPECT_EQ(itemOf(rig.scene, 1)->valueAnchor(), int(TextAnchor::Top));
    EXPECT_FALSE(rig.project.components[1].userEdited);
}

TEST_F(SelectToolTest, CtrlClickedLabelsFormASelectionThatAPlainPressKeeps)
{
    const QPointF ref = labelCentre(rig.scene, 0, ComponentLabel::Reference);
    const QPointF val = labelCentre(rig.scene, 1, ComponentLabel::Value);
    rig.click(ref, Qt::LeftButton, Qt::ControlModifier);
    rig.click(val, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(tool.labelSelection(),
              (QList<SelectTool::LabelRef>{{0, ComponentLabel::Reference}, {1, ComponentLabel::Value}}));
    EXPECT_TRUE(itemOf(rig.scene, 0)->isRefdesHighlighted());
    EXPECT_FALSE(itemOf(rig.scene, 0)->isValueHighlighted());
    EXPECT_TRUE(itemOf(rig.scene, 1)->isValueHighlighted());
    EXPECT_EQ(rig.scene.selectedComponentIndices(), (QList<int>{0, 1}));

    // A plain press on a selected label starts no drag.
    rig.drag(ref, ref + QPointF(50, 50));
    EXPECT_EQ(rig.stack.count(), 0);
    EXPECT_EQ(tool.labelSelection().size(), 2);
    EXPECT_EQ(rig.project.components[0].refdesAnchor, TextAnchor::Top);

    // Ctrl on a selected label takes it out again.
    rig.click(ref, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(tool.labelSelection(), (QList<SelectTool::LabelRef>{{1, ComponentLabel::Value}}));
    EXPECT_FALSE(itemOf(rig.scene, 0)->isRefdesHighlighted());

    // A press elsewhere clears the label selection.
    rig.click(ref);
    EXPECT_TRUE(tool.labelSelection().isEmpty());
    EXPECT_FALSE(itemOf(rig.scene, 1)->isValueHighlighted());
}

TEST_F(SelectToolTest, WireEndOnAPinIsNotDragged)
{
    const Project before = rig.project;
    // Near the end on R1's pin, and in the middle of a segment whose end is on that pin.
    for (const QPointF& from : {QPointF(127, 158), QPointF(127, 210)}) {
        rig.drag(from, from + QPointF(60, 40));
        EXPECT_EQ(rig.stack.count(), 0) << from.y();
        EXPECT_FALSE(tool.isDragging());
        EXPECT_TRUE(rig.project.nets == before.nets) << from.y();
    }
    // The press still selected the wire.
    EXPECT_EQ(rig.scene.selectedWireSegments(), (QList<QPair<QString, int>>{{"N1", 0}}));
}

TEST_F(SelectToolTest, FreeWireEndDragMakesAStraightSegmentFromTheOtherEnd)
{
    struct Case
    {
        QPointF press;
        QPointF to;
        QList<QPointF> expected;
    } cases[] = {
        // Last end: mostly horizontal, so it keeps the other end's y.
        {{633, 254}, {660, 300}, {{508, 254}, {660.4, 254}}},
        // First end pulled mostly vertically: it keeps the other end's x.
        {{510, 254}, {540, 150}, {{635, 152.4}, {635, 254}}},
    };
    for (const Case& c : cases) {
        rig.load(sheet());
        rig.stack.clear();
        rig.drag(c.press, c.to);
        ASSERT_EQ(rig.stack.count(), 1) << c.press.x();
        EXPECT_EQ(rig.lastCommandId(), 13);
        EXPECT_EQ(rig.project.nets[1].segments[0], c.expected);
        rig.stack.undo();
        EXPECT_EQ(rig.project.nets[1].segments[0], (QList<QPointF>{{508, 254}, {635, 254}}));
    }
}

TEST_F(SelectToolTest, SegmentDragMovesOnlyAcrossItsDirectionInGridSteps)
{
    struct Case
    {
        QPointF press;
        QPointF delta;
        int net;
        QList<QPointF> expected;
    } cases[] = {
        {{570, 254}, {40, 30}, 1, {{508, 279.4}, {635, 279.4}}},
        {{570, 254}, {90, 5}, 1, {{508, 254}, {635, 254}}}, // sideways: nothing moves
        {{700, 350}, {20, 70}, 2, {{725.4, 304.8}, {725.4, 406.4}}},
    };
    for (const Case& c : cases) {
        rig.load(sheet());
        rig.stack.clear();
        rig.drag(c.press, c.press + c.delta);
        EXPECT_EQ(rig.project.nets[c.net].segments[0], c.expected) << c.delta.x();
        const bool moved = c.expected != sheet().nets[c.net].segments[0];
        EXPECT_EQ(rig.stack.count(), moved ? 1 : 0) << c.delta.x();
        // The wire stays selected across the rebuilds of the drag.
        EXPECT_EQ(rig.scene.selectedWireSegments().size(), 1);
    }
}

TEST_F(SelectToolTest, NetLabelDragPushesOneLabelMove)
{
    Project p = sheet();
    p.nets[1].showLabel = true;
    p.nets[1].labelPos = QPointF(600, 200);
    p.nets[0].showLabel = true;
    p.nets[0].labelPos = QPointF(127, 127); // lies over R1
    rig.load(p);

    rig.drag({605, 195}, {645, 225});
    ASSERT_EQ(rig.stack.count(), 1);
    EXPECT_EQ(rig.lastCommandId(), 28);
    EXPECT_EQ(rig.project.nets[1].labelPos, QPointF(635, 228.6));
    NetLabelItem* label = nullptr;
    for (QGraphicsItem* it : rig.scene.items()) {
        if (it->type() == NetLabelItem::Type && static_cast<NetLabelItem*>(it)->netName == "N2")
            label = static_cast<NetLabelItem*>(it);
    }
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->pos(), QPointF(635, 228.6));
    // The leader line still ends on the wire's first point.
    EXPECT_EQ(label->anchorOffset, QPointF(508, 254) - QPointF(635, 228.6));

    // Over a component the component wins: the press drags R1, not N1's label.
    rig.drag({127, 127}, {152.4, 127});
    EXPECT_EQ(rig.lastCommandId(), MoveCmd::Id);
    EXPECT_EQ(rig.project.nets[0].labelPos, QPointF(127, 127));
}

TEST_F(SelectToolTest, PressOnEmptyCanvasIsLeftToTheRubberBand)
{
    rig.click({127, 127});
    rig.drag({40, 400}, {420, 600}); // the band covers nothing
    EXPECT_TRUE(rig.scene.selectedItems().isEmpty());
    rig.drag({40, 60}, {420, 200}); // the band covers all three parts
    EXPECT_EQ(rig.scene.selectedComponentIndices(), (QList<int>{0, 1, 2}));
    EXPECT_EQ(rig.stack.count(), 0);
}

TEST_F(SelectToolTest, OtherButtonsAreNotClaimed)
{
    QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
    press.setButton(Qt::MiddleButton);
    press.setScenePos({127, 127});
    press.setAccepted(false);
    tool.mousePressEvent(&press);
    EXPECT_FALSE(press.isAccepted());
    EXPECT_FALSE(tool.isDragging());
}

// Dragging a part takes the ground port standing on its pin along on the canvas as well as in
// the model, in the same undo step; a port that stands elsewhere stays.
TEST_F(SelectToolTest, ADraggedPartTakesThePortOnItsPinAlong)
{
    Project p = sheet();
    Component gnd = makeComponent("#PWR1", "gnd", {254, 101.6}, {{254, 101.6}}); // on R2 pin 1
    gnd.value = QStringLiteral("GND");
    Component far = makeComponent("#PWR2", "gnd", {508, 101.6}, {{508, 101.6}});
    far.value = QStringLiteral("GND");
    for (Component* port : {&gnd, &far})
        port->pins[0].net = QStringLiteral("GND");
    p.components[1].pins[0].net = QStringLiteral("GND");
    p.components.append(gnd);
    p.components.append(far);
    p.nets.append(makeNet("GND", {}, {{"R2", "1"}, {"#PWR1", "1"}, {"#PWR2", "1"}}));
    rig.load(p);

    rig.click({254, 127});
    rig.drag({254, 127}, {254, 177.8});
    ASSERT_EQ(rig.stack.count(), 1);
    EXPECT_EQ(static_cast<const MoveCmd*>(rig.stack.command(0))->componentIndices(), (QList<int>{1, 3}));
    EXPECT_EQ(rig.project.components[3].xy, QPointF(254, 152.4));
    EXPECT_EQ(rig.project.components[3].pins[0].wireXy, rig.project.components[1].pins[0].wireXy);
    EXPECT_EQ(itemOf(rig.scene, 3)->pos(), QPointF(254, 152.4));
    EXPECT_EQ(rig.project.components[4].xy, QPointF(508, 101.6));

    rig.stack.undo();
    EXPECT_EQ(rig.project.components[3].xy, QPointF(254, 101.6));
    EXPECT_EQ(itemOf(rig.scene, 3)->pos(), QPointF(254, 101.6));
}
