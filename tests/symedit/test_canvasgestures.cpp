// Gestures on the editor canvas, driven by real mouse and key events: every finished drag or
// drawing is exactly one undo step, and drags snap to their grids.
#include "helpers_symedit.h"

#include "symedit/bodyitem.h"
#include "symedit/editorpinitem.h"
#include "symedit/primitiveitem.h"
#include "symedit/symboleditor.h"
#include "symedit/symeditcommands.h"

#include <QComboBox>
#include <QGraphicsView>
#include <QLineF>
#include <QSettings>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace {

// Drives a shown symbol editor through simulated mouse and key input and then reads the result
// back from the scene and the undo stack. Gestures are given in scene units with y down, while
// pins and shapes store millimetres with y up, so scene (125.4, 12.7) is (12.54, -1.27) mm. Tests
// take the stack index after their set-up and compare it after the gesture: one higher for a
// change, equal for a gesture that comes to nothing. Grid sizes come from QSettings, which the
// fixture isolates. The set-up helpers push undo commands too, so the index must be read after
// them.
class CanvasGestures : public ::testing::Test
{
protected:
    // The window must be exposed before the rig sends events to its view, so a window that does
    // not come up stops the test here instead of failing later in a gesture.
    void SetUp() override
    {
        editor = std::make_unique<SymbolEditor>();
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        rig = std::make_unique<ViewRig>(editor->canvasScene(), editor->canvasView());
    }
    void TearDown() override
    {
        // Nothing of a test is worth a question on close.
        editor->undoHistory()->setClean();
        // The rig works on the editor's own view, so it goes before the editor that owns that
        // view.
        rig.reset();
        editor.reset();
    }

    SymbolEditorScene* scene() const { return editor->canvasScene(); }
    QUndoStack* stack() const { return editor->undoHistory(); }
    // The command applied last sits just below the stack's index. After an undo that is the one
    // before the undone command, and with everything undone the text is null.
    QString lastCommand() const
    {
        return stack()->index() > 0 ? stack()->command(stack()->index() - 1)->text() : QString();
    }

    // Pushing runs the command at once, so the new pin is already the last in the scene's list
    // when it is returned. The position is the connection point in millimetres, y up. The add is
    // an undo step of its own.
    EditorPinItem* addPin(const QPointF& mm, const QString& number = "1")
    {
        symedit::EditablePin pin;
        pin.number = number;
        pin.position = mm;
        stack()->push(new AddPinCmd(scene(), pin));
        return scene()->pinItemList().last();
    }
    // Like addPin, this goes through the undo stack and counts as a step. The points are
    // millimetres, y up: (10, 5) appears at scene (100, -50).
    PrimitiveItem* addShape(const QList<QPointF>& mm, int kind = SymbolPrimitive::Polyline)
    {
        SymbolPrimitive p;
        p.kind = kind;
        p.points = mm;
        stack()->push(new AddPrimitiveCmd(scene(), p));
        return scene()->primitiveItemList().last();
    }

    // Declared before the editor, so the isolated settings are in place when the editor is built
    // and outlive it.
    IsolatedSettings settings;
    std::unique_ptr<SymbolEditor> editor;
    std::unique_ptr<ViewRig> rig;
};

TEST_F(CanvasGestures, BodyHandleDragsSnapToWholeMillimetresAsOneStep)
{
    BodyItem* body = scene()->bodyItem();
    const QRectF start = body->rect();
    // Scene units: the starting body is 4 by 6 mm around the origin. The numbers below depend on
    // it.
    ASSERT_EQ(start, QRectF(-20, -30, 40, 60));
    body->setSelected(true);
    const int before = stack()->index();

    // Bottom-right handle, 23 right and 4 down: whole millimetres only.
    rig->drag(start.bottomRight(), start.bottomRight() + QPointF(23, 4));
    // The right edge goes to 20 + 23 = 43 and snaps to 40, the bottom to 30 + 4 = 34 and snaps
    // back to 30. Only the width changes, from 40 to 60.
    EXPECT_EQ(stack()->index(), before + 1);
    EXPECT_EQ(lastCommand(), "Move / resize body");
    EXPECT_EQ(body->rect(), QRectF(-20, -30, 60, 60));

    // The left edge dragged past the right edge flips the rectangle.
    const QPointF left(body->rect().left(), body->rect().center().y());
    rig->drag(left, left + QPointF(90, 0));
    // The left edge ends at -20 + 90 = 70, beyond the right edge at 40. The rectangle is stored
    // normalised, from 40 to 70, and not with a negative width.
    EXPECT_EQ(body->rect(), QRectF(40, -30, 30, 60));

    // Pressing the top edge and letting go where it was records nothing.
    const QPointF top(body->rect().center().x(), body->rect().top());
    const int unchanged = stack()->index();
    // Three units are less than half a millimetre step, so the edge rounds back to where it was.
    rig->drag(top, top + QPointF(0, 3));
    EXPECT_EQ(stack()->index(), unchanged);

    // Two undos reach the starting body only if the drag of the top edge left no step behind.
    stack()->undo();
    stack()->undo();
    EXPECT_EQ(body->rect(), start);
}

TEST_F(CanvasGestures, BodyIsAtLeastOneMillimetre)
{
    BodyItem* body = scene()->bodyItem();
    body->setSelected(true);
    const QPointF right(body->rect().right(), body->rect().center().y());
    // The right edge is put exactly on the left one, at -20. The width would be 0, but it stops at
    // 10 units, which is 1 mm.
    rig->drag(right, right - QPointF(40, 0));
    EXPECT_EQ(body->rect().width(), 10.0);
}

TEST_F(CanvasGestures, PinDragsSnapToTheSchematicGrid)
{
    const struct
    {
        double gridMm;
        double toX;
        double landsX;
    } cases[] = {{2.54, 37.0, 25.4}, {1.27, 37.0, 38.1}, {0.05, 37.4, 37.0}};
    for (const auto& c : cases) {
        // Written while the editor is already open: the next drag must use the new grid without
        // the editor being built again.
        QSettings().setValue("ui/grid_mm", c.gridMm);
        EditorPinItem* pin = addPin(QPointF(0, 0), QString::number(c.gridMm));
        const int before = stack()->index();
        rig->drag(QPointF(0, 0), QPointF(c.toX, 0));
        EXPECT_EQ(stack()->index(), before + 1) << c.gridMm;
        EXPECT_EQ(lastCommand(), "Modify pin");
        EXPECT_NEAR(pin->pos().x(), c.landsX, 1e-9) << c.gridMm;
        // The item's place on the scene and the pin's stored data must agree, at ten units to the
        // millimetre.
        EXPECT_NEAR(pin->pin().position.x(), c.landsX / 10.0, 1e-9);
        stack()->undo();
        EXPECT_EQ(pin->pos(), QPointF(0, 0));
        stack()->redo();
        // Removed directly, not by a command, to clear the origin for the next row's pin. The
        // index is read afresh in each row, so the steps left on the stack do not matter.
        scene()->removePin(pin);
    }
}

// A pin taken anywhere along its line stays under the cursor, and moves only along the axes the
// drag went: a drag straight up or down, a little unsteady, never moves it sideways.
TEST_F(CanvasGestures, APinMovesOnlyAlongTheAxesItWasDragged)
{
    // The default 1.27 mm grid: 12.7 scene units.
    const struct
    {
        const char* what;
        // The connection point, in millimetres with y up; the path below is in scene units with y
        // down, so a positive y step lowers the pin's y.
        QPointF pinMm;
        // Degrees, counter-clockwise as seen on screen: the direction in which the line runs from
        // the connection point. It decides where the pin is grabbed.
        int orientation;
        QList<QPointF> path; // scene units from the press, the last one where it is let go
        // In the off-grid row the pin starts at scene (-73, -10). Its y goes to 2.7 and snaps to
        // 0, but its x must stay at -73: snapping -73 + 4 = -69 as well would pull the pin
        // sideways to -63.5.
        QPointF landsMm;
    } cases[] = {
        {"down 2.54 mm, taken mid-line",
         QPointF(-7.62, -2.54),
         0,
         {{2, 9}, {-3, 18}, {1, 25.4}},
         QPointF(-7.62, -5.08)},
        {"up 2.54 mm, taken mid-line", QPointF(7.62, 0), 180, {{-2, -12}, {3, -25.4}}, QPointF(7.62, 2.54)},
        {"right 5.08 mm", QPointF(-7.62, 0), 0, {{20, 4}, {50.8, -5}}, QPointF(-2.54, 0)},
        {"off the grid, down onto it", QPointF(-7.3, 1.0), 0, {{4, 12.7}}, QPointF(-7.3, 0)},
        {"both ways", QPointF(0, 0), 270, {{30, 30}, {38.1, 25.4}}, QPointF(3.81, -2.54)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        symedit::EditablePin pin;
        pin.number = "2";
        pin.position = c.pinMm;
        pin.orientation = c.orientation;
        stack()->push(new AddPinCmd(scene(), pin));
        EditorPinItem* item = scene()->pinItemList().last();
        // Half way along the line, 1.27 mm from the connection point.
        const QPointF grab = item->pos() + QLineF::fromPolar(12.7, c.orientation).p2();
        // The sideways wobble comes in the moves between press and release, so an axis wrongly
        // taken up on the way would show in the landing point.
        rig->press(grab);
        for (const QPointF& step : c.path)
            rig->move(grab + step);
        rig->release(grab + c.path.last());
        EXPECT_EQ(lastCommand(), "Modify pin");
        EXPECT_NEAR(item->pin().position.x(), c.landsMm.x(), 1e-6);
        EXPECT_NEAR(item->pin().position.y(), c.landsMm.y(), 1e-6);
        scene()->removePin(item);
    }
}

TEST_F(CanvasGestures, APinDragEndingWhereItBeganRecordsNothing)
{
    QSettings().setValue("ui/grid_mm", 2.54);
    addPin(QPointF(0, 0));
    const int before = stack()->index();
    // The step is 25.4 units, and both 8 and 3 are less than half of it, so the pin snaps back to
    // its start.
    rig->drag(QPointF(0, 0), QPointF(8, 3));
    EXPECT_EQ(stack()->index(), before);
}

// A group moves by one snapped offset, here (25.4, 12.7) units or (2.54, -1.27) mm, added to every
// selected item. The items are not snapped one by one: the pin goes from 10 to 12.54 mm, which is
// off the 1.27 mm grid, and so keeps its distance to the line.
TEST_F(CanvasGestures, GroupDragsAreOneStep)
{
    QSettings().setValue("ui/symedit_grid_mm", 1.27);
    EditorPinItem* pin = addPin(QPointF(10, 0));
    PrimitiveItem* line = addShape({QPointF(10, 5), QPointF(15, 5)});
    pin->setSelected(true);
    line->setSelected(true);
    const int before = stack()->index();

    rig->drag(QPointF(100, 0), QPointF(125.4, 12.7));
    EXPECT_EQ(stack()->index(), before + 1);
    EXPECT_EQ(lastCommand(), "Move selection");
    EXPECT_NEAR(pin->pin().position.x(), 12.54, 1e-9);
    EXPECT_NEAR(pin->pin().position.y(), -1.27, 1e-9);
    EXPECT_NEAR(line->primitive().points[0].x(), 12.54, 1e-9);
    EXPECT_NEAR(line->primitive().points[0].y(), 3.73, 1e-9);

    stack()->undo();
    EXPECT_EQ(pin->pin().position, QPointF(10, 0));
    EXPECT_EQ(line->primitive().points[0], QPointF(10, 5));

    // The body and a pin move together too.
    scene()->clearSelection();
    scene()->bodyItem()->setSelected(true);
    pin->setSelected(true);
    const QRectF body = scene()->bodyItem()->rect();
    rig->drag(QPointF(0, 0), QPointF(25.4, 0));
    EXPECT_EQ(lastCommand(), "Move selection");
    // In a group the body takes the shared offset as it is. Its left edge goes from -20 to 5.4,
    // without the whole-millimetre rounding that its handles apply.
    EXPECT_EQ(scene()->bodyItem()->rect(), body.translated(25.4, 0));

    // A group drag that comes back to its start records nothing.
    const int settled = stack()->index();
    // The body's centre after the move above. The drag passes through (60, 30) first, so it really
    // leaves its start before it comes back.
    rig->press(QPointF(25.4, 0));
    rig->move(QPointF(60, 30));
    rig->move(QPointF(25.4, 0));
    rig->release(QPointF(25.4, 0));
    EXPECT_EQ(stack()->index(), settled);
}

TEST_F(CanvasGestures, LabelDragsAreOneStepAndShowTheNewAnchor)
{
    scene()->setLabelTexts("U?", "LM358");
    const QRectF label = scene()->labelRect(SymbolEditorScene::ValueLabel);
    ASSERT_FALSE(label.isNull());
    const int before = stack()->index();
    rig->drag(label.center(), label.center() + QPointF(0, 120));
    EXPECT_EQ(stack()->index(), before + 1);
    EXPECT_EQ(lastCommand(), "Move label");
    EXPECT_EQ(scene()->valueAnchor(), TextAnchor::Free);
    // Only the dragged label becomes free; the reference label keeps its anchor.
    EXPECT_EQ(scene()->refdesAnchor(), TextAnchor::Top);
    auto* combo = editor->findChild<QComboBox*>("symedit_valueAnchorCombo");
    EXPECT_EQ(combo->currentData().toInt(), int(TextAnchor::Free));
    // Snapped to the editor grid and under the cursor.
    const double step = 12.7;
    // The remainder is the distance to the nearest multiple of 12.7 units, so 0 means that the
    // stored offset is on the grid. Snapping shifts the label a little, so its centre is only
    // required to be within one step of the cursor.
    EXPECT_NEAR(std::remainder(scene()->valueOffset().y(), step), 0.0, 1e-9);
    EXPECT_NEAR(scene()->labelRect(SymbolEditorScene::ValueLabel).center().y(), label.center().y() + 120, step);

    stack()->undo();
    EXPECT_EQ(scene()->valueAnchor(), TextAnchor::Top);
    EXPECT_FALSE(scene()->valueOffsetSet());

    // A press and release on a label without moving records nothing.
    rig->click(label.center());
    EXPECT_EQ(stack()->index(), before);
    EXPECT_EQ(scene()->selectedLabel(), SymbolEditorScene::ValueLabel);
}

// One drawing tool: the text on its button, the primitive kind it must produce and a gesture that
// both starts and finishes the drawing, in scene units.
struct DrawCase
{
    const char* button;
    int kind;
    std::function<void(ViewRig&)> gesture;
};

TEST_F(CanvasGestures, EveryDrawModeAddsOneShapeAndEnds)
{
    QSettings().setValue("ui/symedit_grid_mm", 1.0);
    const DrawCase cases[] = {
        {"Rect", SymbolPrimitive::Rectangle, [](ViewRig& r) { r.drag(QPointF(-100, -100), QPointF(-50, -70)); }},
        {"Circle", SymbolPrimitive::Circle, [](ViewRig& r) { r.drag(QPointF(100, 100), QPointF(130, 100)); }},
        {"Arc", SymbolPrimitive::Arc,
         [](ViewRig& r) {
             r.click(QPointF(-100, 100));
             r.click(QPointF(-80, 80));
             r.click(QPointF(-60, 100));
         }},
        {"Polyline", SymbolPrimitive::Polyline,
         [](ViewRig& r) {
             r.click(QPointF(100, -100));
             r.move(QPointF(150, -100));
             r.click(QPointF(150, -100));
             r.move(QPointF(150, -50));
             // The press and release fix the third point, as the first half of a double click does
             // on a desktop. The double click at the same spot must then end the line without
             // adding the point again, which the three points compared after the loop show.
             r.press(QPointF(150, -50));
             r.release(QPointF(150, -50));
             r.doubleClick(QPointF(150, -50));
         }},
    };
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.button);
        QToolButton* button = nullptr;
        // The buttons are found by their visible text, so changing a label in the editor means
        // changing it in the table too.
        for (QToolButton* b : editor->findChildren<QToolButton*>()) {
            if (b->text() == QLatin1String(c.button))
                button = b;
        }
        ASSERT_NE(button, nullptr);
        button->click();
        ASSERT_TRUE(button->isChecked());
        const int before = stack()->index();
        const qsizetype shapes = scene()->primitiveItemList().size();
        c.gesture(*rig);
        EXPECT_EQ(stack()->index(), before + 1);
        EXPECT_EQ(lastCommand(), "Add primitive");
        ASSERT_EQ(scene()->primitiveItemList().size(), shapes + 1);
        EXPECT_EQ(scene()->primitiveItemList().last()->primitive().kind, c.kind);
        EXPECT_EQ(scene()->drawMode(), 0) << "a finished drawing leaves the draw mode";
        EXPECT_FALSE(button->isChecked());
    }
    const SymbolPrimitive polyline = scene()->primitiveItemList().last()->primitive();
    // Scene (100, -100), (150, -100) and (150, -50) in millimetres with y up.
    EXPECT_EQ(polyline.points, QList<QPointF>({QPointF(10, 10), QPointF(15, 10), QPointF(15, 5)}));
    // Shapes are appended in the order of the table, so the circle of the second row is at index
    // 1. Its drag of 30 units gives a radius of 3 mm.
    const SymbolPrimitive circle = scene()->primitiveItemList()[1]->primitive();
    EXPECT_DOUBLE_EQ(circle.radius, 3.0);
}

TEST_F(CanvasGestures, DrawingsThatEndEmptyAddNothing)
{
    QSettings().setValue("ui/symedit_grid_mm", 1.0);
    scene()->setDrawMode(SymbolEditorScene::DrawCircle);
    // A drag without length would make a circle of radius 0.
    rig->drag(QPointF(100, 100), QPointF(100, 100));
    scene()->setDrawMode(SymbolEditorScene::DrawPolyline);
    // All clicks fall on one spot, so the line has no second distinct point when the double click
    // ends it.
    rig->click(QPointF(50, 50));
    rig->press(QPointF(50, 50));
    rig->release(QPointF(50, 50));
    rig->doubleClick(QPointF(50, 50));
    // Escape with the anchor and its floating end cancels.
    rig->click(QPointF(60, 60));
    rig->key(Qt::Key_Escape);
    EXPECT_EQ(stack()->index(), 0);
    EXPECT_TRUE(scene()->primitiveItemList().isEmpty());

    // With a fixed point besides, Escape keeps the two fixed points.
    rig->click(QPointF(60, 60));
    rig->move(QPointF(90, 60));
    rig->click(QPointF(90, 60));
    rig->move(QPointF(90, 90));
    rig->key(Qt::Key_Escape);
    ASSERT_EQ(scene()->primitiveItemList().size(), 1);
    // The points at (60, 60) and (90, 60) were clicked. The end floating at (90, 90) was only
    // moved to, so it is dropped.
    EXPECT_EQ(scene()->primitiveItemList().first()->primitive().points.size(), 2);
}

TEST_F(CanvasGestures, PinToolPutsTheNewPinOnTheNearestBodyEdge)
{
    scene()->setPinToolActive(true);
    rig->click(QPointF(5, -28));
    ASSERT_EQ(scene()->pinItemList().size(), 1);
    // The click is 2 units below the top edge at -30 and at least 15 from the others. The pin
    // moves onto that edge and keeps its x of 5 units, 0.5 mm.
    EXPECT_EQ(scene()->pinItemList().first()->pin().position, QPointF(0.5, 3.0));
    EXPECT_EQ(lastCommand(), "Add pin");
    rig->click(QPointF(-20, -30));
    EXPECT_EQ(scene()->pinItemList().last()->pin().position, QPointF(-2.0, 3.0)) << "a corner goes to the side edge";
    // The next pin gets the next number by itself, and the tool stays on for more pins, unlike the
    // draw modes.
    EXPECT_EQ(scene()->pinItemList().last()->pin().number, "2");
    EXPECT_TRUE(scene()->pinToolActive());
}

TEST_F(CanvasGestures, ShapeGripAndMoveDragsAreOneStepAndRightClickEditsVertices)
{
    QSettings().setValue("ui/symedit_grid_mm", 1.0);
    PrimitiveItem* rect = addShape({QPointF(-5, 5), QPointF(5, -5)}, SymbolPrimitive::Rectangle);
    rect->setSelected(true);
    const int before = stack()->index();
    // The top-left grip changes only the left and top edges.
    rig->drag(QPointF(-50, -50), QPointF(-70, -60));
    EXPECT_EQ(stack()->index(), before + 1);
    EXPECT_EQ(lastCommand(), "Modify primitive");
    // The left edge goes to scene -70 and the top to -60, which is -7 and 6 mm. The corners come
    // back as lower left and upper right, although the shape was added as upper left and lower
    // right.
    EXPECT_EQ(rect->primitive().points, QList<QPointF>({QPointF(-7, -5), QPointF(5, 6)}));
    // A click without moving records nothing.
    rig->click(QPointF(0, 50));
    EXPECT_EQ(stack()->index(), before + 1);

    scene()->clearSelection();
    PrimitiveItem* poly = addShape({QPointF(10, 0), QPointF(20, 0), QPointF(20, 10)});
    poly->setSelected(true);
    // Scene (200, 0) is the middle vertex, (20, 0) mm. Without it the line runs straight from
    // (100, 0) to (200, -100), and (150, -50) in the next step is the middle of that segment.
    rig->contextMenu(QPointF(200, 0));
    EXPECT_TRUE(poly->isSelected()) << "a right press keeps the selection for the context menu";
    EXPECT_EQ(poly->primitive().points.size(), 2) << "right-clicking a vertex removes it";
    rig->contextMenu(QPointF(150, -50));
    EXPECT_EQ(poly->primitive().points.size(), 3) << "right-clicking a segment's middle inserts one";
    // The first undo takes out the inserted vertex, leaving two, and the second brings back the
    // removed one. Each menu click is thus a step of its own.
    stack()->undo();
    stack()->undo();
    EXPECT_EQ(poly->primitive().points.size(), 3);
}

} // namespace
