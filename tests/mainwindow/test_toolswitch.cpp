// Tool switching, and which keys the wire and place tools get before the window's shortcuts.
#include "helpers_window.h"

#include "canvas/componentitem.h"
#include "canvas/placetool.h"
#include "canvas/schematicscene.h"
#include "canvas/schematicview.h"
#include "canvas/selecttool.h"
#include "canvas/tool.h"
#include "canvas/wiretool.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/viewcontroller.h"
#include "symbols/symboldef.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

#include <optional>

namespace {

// Stands in for `like`: claims the keys it claims, and records the keys it is given; keys it
// does not claim go on to the scene.
class KeyRecorder : public Tool
{
public:
    // Keeps a reference, not a copy, so the imitated tool must outlive the recorder.
    explicit KeyRecorder(const Tool& like)
        : like(like)
    { }
    QString name() const override { return like.name(); }
    // Asks the real tool, so the test follows that tool's own rule about keys and not a second
    // list kept here.
    bool claimsKey(int key, Qt::KeyboardModifiers modifiers) const override { return like.claimsKey(key, modifiers); }
    void keyPressEvent(QKeyEvent* event) override
    {
        // QTest::keyClick() with a modifier also sends a press of the modifier key itself. Without
        // this exit Shift+R would be recorded as two keys, and the test expects exactly one.
        const int k = event->key();
        if (k == Qt::Key_Shift || k == Qt::Key_Control || k == Qt::Key_Alt || k == Qt::Key_Meta) {
            event->ignore();
            return;
        }
        // The keypad flag is dropped, so a key from the number pad is recorded like its twin on
        // the main keyboard.
        keys.append(QKeyCombination(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key())));
        event->accept();
    }
    QList<QKeyCombination> keys;

private:
    const Tool& like;
};

class ToolSwitchTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        createWindow();
        openDocument();
    }

    // Gives an empty string when the scene has no tool, so a comparison fails cleanly instead of
    // dereferencing null.
    QString activeTool() const { return window->scene()->tool() ? window->scene()->tool()->name() : QString(); }

    // Checks all three ticks together, so a tick left on the previous tool is noticed. All false
    // is a valid state: the text tool has none of these actions.
    void expectChecked(bool select, bool wire, bool place)
    {
        EXPECT_EQ(window->actions().action(ActionId::SelectTool)->isChecked(), select);
        EXPECT_EQ(window->actions().action(ActionId::WireTool)->isChecked(), wire);
        EXPECT_EQ(window->actions().action(ActionId::PlaceTool)->isChecked(), place);
    }
};

} // namespace

TEST_F(ToolSwitchTest, ActionsSwitchToolsAndLabels)
{
    window->actions().action(ActionId::WireTool)->trigger();
    EXPECT_EQ(activeTool(), "Wire");
    EXPECT_EQ(window->statusField(MainWindow::StatusField::Tool)->text(), "Tool: Wire");
    expectChecked(false, true, false);

    // Triggering the active tool again keeps it.
    window->actions().action(ActionId::WireTool)->trigger();
    EXPECT_EQ(activeTool(), "Wire");
    EXPECT_EQ(window->statusField(MainWindow::StatusField::Tool)->text(), "Tool: Wire");
    // A checkable action normally flips when triggered, so the second trigger is where the tick
    // could be lost although the tool stays.
    expectChecked(false, true, false);

    window->actions().action(ActionId::SelectTool)->trigger();
    EXPECT_EQ(activeTool(), "Select");
    EXPECT_EQ(window->statusField(MainWindow::StatusField::Tool)->text(), "Tool: Select");
    expectChecked(true, false, false);

    // Entered through the view controller and not through one of the three actions, so the Select
    // tick from the step before has to be cleared on the way.
    window->views().activateTextTool();
    EXPECT_EQ(activeTool(), "Text");
    EXPECT_EQ(window->statusField(MainWindow::StatusField::Tool)->text(), "Tool: Text");
    expectChecked(false, false, false);
}

TEST_F(ToolSwitchTest, WireToolReturnsToSelectAfterCommitAndEscape)
{
    // Both passes start by activating the wire tool again, because the pass before ended in
    // Select.
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "escape" : "commit");
        window->actions().action(ActionId::WireTool)->trigger();
        ASSERT_EQ(activeTool(), "Wire");
        if (escape) {
            // Sent straight to the scene, past the view and the window's shortcuts, so the return
            // to Select is the work of the scene and its tool and not of the window's Escape
            // action.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(window->scene(), &press);
        } else {
            // The first pair of parentheses fetches the callback and the second calls it, which
            // stands in for a finished wire without drawing one.
            window->wireTool()->afterCommitCallback()();
        }
        EXPECT_EQ(activeTool(), "Select");
        EXPECT_EQ(window->statusField(MainWindow::StatusField::Tool)->text(), "Tool: Select");
        expectChecked(true, false, false);
    }
}

TEST_F(ToolSwitchTest, PlaceNeedsAChosenSymbol)
{
    // Starting from the wire tool shows that a refused switch keeps the tool in use; from Select,
    // a fall back to the default would look the same.
    window->actions().action(ActionId::WireTool)->trigger();
    window->actions().action(ActionId::PlaceTool)->trigger();
    EXPECT_EQ(window->statusBar()->currentMessage(), "Pick a symbol from the palette to start placing.");
    EXPECT_EQ(activeTool(), "Wire");
    expectChecked(false, true, false);

    SymbolDef symbol;
    window->placeTool()->setSymbol(&symbol, "Device:R", 1);
    window->actions().action(ActionId::PlaceTool)->trigger();
    EXPECT_EQ(activeTool(), "Place");
    EXPECT_EQ(window->statusField(MainWindow::StatusField::Tool)->text(), "Tool: Place - Device:R");
    expectChecked(false, false, true);
    // Leaves the place tool while the local symbol, handed over by address, still exists.
    window->actions().action(ActionId::SelectTool)->trigger();
}

TEST_F(ToolSwitchTest, ToolKeysBypassWindowShortcuts)
{
    window->show();
    window->activateWindow();
    // Window shortcuts fire only in an active window. Without this wait, the rows that expect the
    // window's action could fail for want of focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->view()->setFocus();
    // A selection enables the window actions that share these keys.
    for (QGraphicsItem* item : window->scene()->items()) {
        if (item->type() == ComponentItem::Type)
            item->setSelected(true);
    }
    ASSERT_TRUE(window->actions().action(ActionId::RotateCw)->isEnabled());

    // One key press and its expected receiver. An empty action means there is no window action to
    // watch, so only the recorder is checked.
    struct Case
    {
        const char* tool;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::optional<ActionId> action; // the window action of the same key
        bool toolGetsIt;
    };
    // Rows differ in one respect to mark the boundary: R goes to the place tool but not to wire or
    // select, and M goes to the place tool but Shift+M does not. The one row in which DeselectAll
    // should run is last, since earlier rows need the selection.
    const Case cases[] = {
        {"Place", Qt::Key_R, Qt::NoModifier, ActionId::RotateCw, true},
        {"Place", Qt::Key_R, Qt::ShiftModifier, ActionId::RotateCcw, true},
        {"Place", Qt::Key_M, Qt::NoModifier, ActionId::MirrorH, true},
        {"Place", Qt::Key_Escape, Qt::NoModifier, ActionId::DeselectAll, true},
        {"Wire", Qt::Key_Escape, Qt::NoModifier, ActionId::DeselectAll, true},
        {"Wire", Qt::Key_Return, Qt::NoModifier, std::nullopt, true},
        // Keys the tools do not own still reach the window.
        {"Wire", Qt::Key_R, Qt::NoModifier, ActionId::RotateCw, false},
        {"Place", Qt::Key_M, Qt::ShiftModifier, ActionId::MirrorV, false},
        {"Select", Qt::Key_R, Qt::NoModifier, ActionId::RotateCw, false},
        {"Select", Qt::Key_Escape, Qt::NoModifier, ActionId::DeselectAll, false},
    };
    const SelectTool selectTool;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + QKeySequence(c.key | c.modifiers).toString().toStdString());
        const QString kind = QString::fromUtf8(c.tool);
        // The casts give the branches one common type, without which the conditional wouldn't
        // compile.
        const Tool& like = kind == "Place" ? static_cast<const Tool&>(*window->placeTool())
            : kind == "Wire"               ? static_cast<const Tool&>(*window->wireTool())
                                           : static_cast<const Tool&>(selectTool);
        KeyRecorder recorder(like);
        // The scene now points to a local object, so the switch to Select at the end of the pass
        // must come before the recorder is destroyed.
        window->scene()->setTool(&recorder);
        QAction* action = c.action ? window->actions().action(*c.action) : nullptr;
        std::unique_ptr<QSignalSpy> triggered;
        if (action) {
            // A disabled action wouldn't fire in any case, and a row that expects the tool to win
            // would then pass without proving anything.
            ASSERT_TRUE(action->isEnabled());
            triggered = std::make_unique<QSignalSpy>(action, &QAction::triggered);
        }
        QTest::keyClick(window->view(), c.key, c.modifiers);
        // Together with the spy below, this shows that the key arrives exactly once: at the tool
        // or at the window's action, not at both and not at neither.
        EXPECT_EQ(recorder.keys.size(), c.toolGetsIt ? 1 : 0);
        if (triggered) {
            EXPECT_EQ(triggered->count(), c.toolGetsIt ? 0 : 1);
        }
        window->actions().action(ActionId::SelectTool)->trigger();
    }
}
