// The canvas tools inside the real editor window: their own keys reach them, not the window's
// actions bound to the same keys, and their edits go through the window's undo stack.
#include "helpers_editscript.h"

#include "canvas/componentitem.h"
#include "canvas/placetool.h"
#include "canvas/schematicscene.h"
#include "canvas/schematicview.h"
#include "canvas/tool.h"
#include "canvas/wiretool.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/mainwindow.h"
#include "session/projectsession.h"
#include "symbols/symbollibrary.h"

#include <QAction>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <memory>

using namespace edittest;

namespace {

// Sends real key and mouse events to the canvas of a full editor window and checks who acted on
// them. Each test picks a tool through its window action, then watches that action set with signal
// spies while keys are pressed. A spy that stays at zero shows that the tool kept the key, and the
// undo stack and project show what the tool did. For that to mean anything, the window must be
// active and the competing actions enabled, which the setup makes sure of.
class ToolKeysTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<MainWindow>();
        QString error;
        ASSERT_TRUE(window->loadNetlistFile(app.writeSample(), &error)) << error.toStdString();
        window->show();
        window->activateWindow();
        // Qt fires window shortcuts only in an active window. Without this wait a spy count of
        // zero would prove nothing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        window->view()->setFocus();
        // The selection enables the window's rotate, mirror and deselect actions.
        for (QGraphicsItem* item : window->scene()->items()) {
            if (item->type() == ComponentItem::Type)
                item->setSelected(true);
        }
        // A disabled action ignores its key, so the later zero counts are only worth something if
        // these are enabled first.
        ASSERT_TRUE(window->actions().action(ActionId::RotateCw)->isEnabled());
        ASSERT_TRUE(window->actions().action(ActionId::DeselectAll)->isEnabled());
    }

    void TearDown() override { window.reset(); }

    QString activeTool() const { return window->scene()->tool()->name(); }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(window->view(), k, mods); }
    // Gives whole viewport pixels, so a click may land slightly off the scene position asked for.
    QPoint at(const QPointF& scenePos) const { return window->view()->mapFromScene(scenePos); }
    void click(const QPointF& scenePos, Qt::MouseButton button = Qt::LeftButton)
    {
        // Mouse events go to the viewport, which is the widget that receives them in a Qt scroll
        // area, while keys go to the view itself.
        QTest::mouseClick(window->view()->viewport(), button, Qt::NoModifier, at(scenePos));
    }

    IsolatedApp app;
    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(ToolKeysTest, PlaceToolKeysTurnTheGhostNotTheSelection)
{
    const SymbolDef* r = window->session().library()->find("Device:R");
    ASSERT_NE(r, nullptr);
    // The symbol is set before the tool is switched on, so the tool has something to place from
    // the start.
    window->placeTool()->setSymbol(r, "Device:R", 1);
    window->actions().action(ActionId::PlaceTool)->trigger();
    ASSERT_EQ(activeTool(), "Place");
    QSignalSpy rotated(window->actions().action(ActionId::RotateCw), &QAction::triggered);
    QSignalSpy rotatedBack(window->actions().action(ActionId::RotateCcw), &QAction::triggered);
    QSignalSpy mirrored(window->actions().action(ActionId::MirrorH), &QAction::triggered);
    QSignalSpy deselected(window->actions().action(ActionId::DeselectAll), &QAction::triggered);
    const int commands = window->session().undoStack()->count();
    const QList<Component> before = window->session().project()->components;

    key(Qt::Key_R);
    EXPECT_EQ(window->placeTool()->rotation(), 90);
    key(Qt::Key_R, Qt::ShiftModifier);
    key(Qt::Key_R, Qt::ShiftModifier);
    // The first key gave 90; two turns back lead to 0 and then 270, not -90.
    EXPECT_EQ(window->placeTool()->rotation(), 270);
    key(Qt::Key_M);
    EXPECT_TRUE(window->placeTool()->isMirrored());
    EXPECT_EQ(rotated.count() + rotatedBack.count() + mirrored.count(), 0);
    EXPECT_EQ(window->session().undoStack()->count(), commands);
    // All three parts are still selected, so a key that reached the window would have turned or
    // mirrored them.
    EXPECT_TRUE(window->session().project()->components == before);

    // A click places a part through the window's undo stack; the tool stays for the next one.
    const QPointF spot = window->view()->mapToScene(window->view()->viewport()->rect().center());
    QTest::mouseMove(window->view()->viewport(), at(spot));
    click(spot);
    ASSERT_EQ(window->session().project()->components.size(), 4);
    EXPECT_EQ(window->session().project()->components.last().refdes, "R3");
    // The placed part takes the rotation the keys gave the ghost.
    EXPECT_EQ(window->session().project()->components.last().rotation, 270);
    EXPECT_EQ(window->session().undoStack()->count(), commands + 1);
    EXPECT_EQ(activeTool(), "Place");
    ASSERT_NE(window->placeTool()->ghost(), nullptr);
    EXPECT_EQ(window->placeTool()->ghost()->scene(), window->scene());

    key(Qt::Key_Escape);
    EXPECT_EQ(activeTool(), "Select");
    // Escape had to end the tool without also clearing the selection, which is what the window's
    // own action would do.
    EXPECT_EQ(deselected.count(), 0);
    EXPECT_EQ(window->placeTool()->ghost(), nullptr);
}

TEST_F(ToolKeysTest, RightClickLeavesThePlaceTool)
{
    window->placeTool()->setSymbol(window->session().library()->find("Device:C"), "Device:C", 1);
    window->actions().action(ActionId::PlaceTool)->trigger();
    ASSERT_EQ(activeTool(), "Place");
    click(window->view()->mapToScene(QPoint(20, 20)), Qt::RightButton);
    EXPECT_EQ(activeTool(), "Select");
    // Still the three sample parts: the right click ends the tool without placing anything.
    EXPECT_EQ(window->session().project()->components.size(), 3);
}

TEST_F(ToolKeysTest, WireToolKeysDrawAndReturnToSelect)
{
    QSignalSpy deselected(window->actions().action(ActionId::DeselectAll), &QAction::triggered);
    // Escape comes first and Return second, so the last command on the stack after the loop is the
    // committed wire.
    for (bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "Return" : "Escape");
        window->actions().action(ActionId::WireTool)->trigger();
        ASSERT_EQ(activeTool(), "Wire");
        const int commands = window->session().undoStack()->count();
        // Empty canvas, well away from the parts.
        window->view()->centerOn(QPointF(1500, 900));
        const QPointF start = window->view()->mapToScene(QPoint(100, 100));
        click(start);
        // The second point is off in both directions, so the run needs a corner and Space has a
        // choice to change.
        click(start + QPointF(127, 63.5));
        ASSERT_TRUE(window->wireTool()->isDrawing());
        key(Qt::Key_Space);
        EXPECT_TRUE(window->wireTool()->isForcedVertical());
        key(commit ? Qt::Key_Return : Qt::Key_Escape);
        EXPECT_EQ(activeTool(), "Select");
        EXPECT_FALSE(window->wireTool()->isDrawing());
        // Return adds one command for the whole run, and Escape leaves the stack as it was.
        EXPECT_EQ(window->session().undoStack()->count(), commands + (commit ? 1 : 0));
    }
    EXPECT_EQ(deselected.count(), 0);
    // The committed run is on the canvas as a wire of a new net.
    EXPECT_EQ(window->session().undoStack()->command(window->session().undoStack()->count() - 1)->id(), 5);
    // The sample has three nets. The fourth shows that the run touched none of their wires, since
    // it would have joined that net otherwise.
    EXPECT_EQ(window->session().project()->nets.size(), 4);

    // Keys the wire tool does not use still reach the window.
    window->actions().action(ActionId::WireTool)->trigger();
    QSignalSpy rotated(window->actions().action(ActionId::RotateCw), &QAction::triggered);
    key(Qt::Key_R);
    // This also relies on the parts still being selected, because the selection is what enables
    // the rotate action.
    EXPECT_EQ(rotated.count(), 1);
}
