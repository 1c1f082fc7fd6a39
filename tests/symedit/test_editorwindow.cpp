// The editor window: its docks and their saved layout, the window-wide keys, the title and the
// modified state, and closing with unsaved changes.
#include "helpers_symedit.h"

#include "symedit/editorpinitem.h"
#include "symedit/primitiveitem.h"
#include "symedit/symboleditor.h"
#include "symedit/symeditcommands.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QGraphicsView>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QScrollBar>
#include <QSettings>
#include <QTabBar>
#include <QTest>
#include <QToolBar>
#include <QUndoStack>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// Drives one shown editor window per test through keys, wheel events, docks, toolbar entries and
// the undo history. SetUp builds the window and waits until it is exposed, so that events sent
// afterwards reach it. Tests then add shapes and pins as undo commands, act on the canvas viewport
// and read back the scene, the title or the stored settings. The settings object is declared
// before the editor, so it is constructed first and destroyed last. A test that meets a message
// box queues the answer before the action that opens it, because the box blocks until it is
// answered.
class EditorWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        editor = std::make_unique<SymbolEditor>();
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    }
    void TearDown() override
    {
        if (editor) {
            // The commands were built on the editor's scene, so they are dropped while that scene
            // still exists.
            editor->undoHistory()->clear();
            editor.reset();
        }
    }

    QDockWidget* dock(const char* key) const
    {
        // The docks share one object name prefix: "pins" finds symedit_dock_pins. A key without a
        // dock gives null.
        return editor->findChild<QDockWidget*>(QStringLiteral("symedit_dock_") + key);
    }
    // The docks sit in a QMainWindow inside the editor, so questions about areas and tabs go to
    // that window and not to the editor itself.
    QMainWindow* host() const { return qobject_cast<QMainWindow*>(dock("canvas")->parentWidget()); }
    QAction* toolbarAction(const QString& text) const
    {
        for (QAction* a : editor->findChild<QToolBar*>("symedit_panels_toolbar")->actions()) {
            if (a->text() == text)
                return a;
        }
        return nullptr;
    }
    // QUndoStack takes ownership of the command and runs its redo at once. The new item is
    // therefore in the scene when this returns, which is what lets shapeAt and pinNumbered take
    // the last one of the list.
    void push(QUndoCommand* command) { editor->undoHistory()->push(command); }
    PrimitiveItem* shapeAt(double y)
    {
        SymbolPrimitive p;
        p.kind = SymbolPrimitive::Polyline;
        p.points = {QPointF(0, y), QPointF(5, y)};
        push(new AddPrimitiveCmd(editor->canvasScene(), p));
        return editor->canvasScene()->primitiveItemList().last();
    }
    EditorPinItem* pinNumbered(const QString& number)
    {
        symedit::EditablePin pin;
        pin.number = number;
        push(new AddPinCmd(editor->canvasScene(), pin));
        return editor->canvasScene()->pinItemList().last();
    }

    IsolatedSettings settings;
    std::unique_ptr<SymbolEditor> editor;
};

TEST_F(EditorWindow, AFreshWindowIsANonModalEditorOfTheRightSize)
{
    EXPECT_EQ(editor->windowTitle(), "Symbol Editor");
    EXPECT_EQ(editor->size(), QSize(1500, 860));
    EXPECT_EQ(editor->minimumSize(), QSize(900, 560));
    EXPECT_TRUE(editor->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(editor->isModal());
    EXPECT_FALSE(editor->isModified());
}

TEST_F(EditorWindow, DocksStartInTheirDefaultPlacesAndResetBringsThemBack)
{
    EXPECT_EQ(host()->dockWidgetArea(dock("canvas")), Qt::LeftDockWidgetArea);
    for (const char* key : {"properties", "pins", "shapes"}) {
        EXPECT_EQ(host()->dockWidgetArea(dock(key)), Qt::RightDockWidgetArea) << key;
        EXPECT_TRUE(dock(key)->features() & QDockWidget::DockWidgetClosable) << key;
    }
    EXPECT_FALSE(dock("canvas")->features() & QDockWidget::DockWidgetClosable);
    // The list leaves out the dock asked about, so 2 means that all three panels share one tab
    // group.
    EXPECT_EQ(host()->tabifiedDockWidgets(dock("properties")).size(), 2);
    // A dock behind another tab can still count as visible, so the test looks at the region really
    // shown.
    EXPECT_FALSE(dock("properties")->visibleRegion().isEmpty()) << "Properties is the tab in front";
    EXPECT_GE(dock("properties")->width(), 400) << "the panels get a usable width";

    dock("pins")->close();
    dock("shapes")->setFloating(true);
    // A stored layout is planted first; without one, the check that the key is gone could pass
    // even if the reset never removed it.
    QSettings().setValue("symedit/dockState_v3", QByteArray("junk"));
    toolbarAction("Reset Layout")->trigger();
    EXPECT_TRUE(dock("pins")->isVisible());
    EXPECT_FALSE(dock("shapes")->isFloating());
    EXPECT_FALSE(QSettings().contains("symedit/dockState_v3"));

    // Closing saves the arrangement; the next window restores it.
    dock("pins")->close();
    // Nothing was edited, so the window closes without a question and the layout with the pins
    // panel closed is written before the next window is built.
    editor->close();
    EXPECT_TRUE(QSettings().contains("symedit/dockState_v3"));
    SymbolEditor next;
    next.show();
    EXPECT_FALSE(next.findChild<QDockWidget*>("symedit_dock_pins")->isVisible());
}

TEST_F(EditorWindow, DeleteKeysRemoveEverySelectedShapeAndPinAsSeparateSteps)
{
    PrimitiveItem* a = shapeAt(1);
    PrimitiveItem* b = shapeAt(2);
    shapeAt(3);
    EditorPinItem* pin = pinNumbered("1");
    // The list type is spelled out because shapes and pins have different pointer types, from
    // which no common one can be deduced.
    for (QGraphicsItem* item : std::initializer_list<QGraphicsItem*>{a, b, pin})
        item->setSelected(true);
    editor->canvasScene()->bodyItem()->setSelected(true);
    const int before = editor->undoHistory()->index();
    QTest::keyClick(editor->canvasView()->viewport(), Qt::Key_Backspace);
    // Two shapes and one pin make three steps; the body, asked to be selected as well, adds none.
    // The third shape was not selected and stays.
    EXPECT_EQ(editor->undoHistory()->index(), before + 3);
    EXPECT_EQ(editor->canvasScene()->primitiveItemList().size(), 1);
    EXPECT_TRUE(editor->canvasScene()->pinItemList().isEmpty());
    for (int i = 0; i < 3; ++i)
        editor->undoHistory()->undo();
    EXPECT_EQ(editor->canvasScene()->primitiveItemList().size(), 3);
    EXPECT_EQ(editor->canvasScene()->pinItemList().size(), 1);
}

TEST_F(EditorWindow, CopyAndPasteShapesStepAlongTheGrid)
{
    PrimitiveItem* shape = shapeAt(1);
    // With only a pin selected the copy holds no shape, so the paste must leave the count at 1.
    pinNumbered("1")->setSelected(true);
    QTest::keySequence(editor->canvasView()->viewport(), QKeySequence::Copy);
    QTest::keySequence(editor->canvasView()->viewport(), QKeySequence::Paste);
    EXPECT_EQ(editor->canvasScene()->primitiveItemList().size(), 1) << "pins are not copied";

    shape->setSelected(true);
    QTest::keySequence(editor->canvasView()->viewport(), QKeySequence::Copy);
    QTest::keySequence(editor->canvasView()->viewport(), QKeySequence::Paste);
    QTest::keySequence(editor->canvasView()->viewport(), QKeySequence::Paste);
    const auto& items = editor->canvasScene()->primitiveItemList();
    ASSERT_EQ(items.size(), 3);
    // Each paste moves one more 1.27 step right and towards smaller y: the start point (0, 1)
    // gives (1.27, -0.27) and then (2.54, -1.54).
    EXPECT_EQ(items[1]->primitive().points[0], QPointF(1.27, 1 - 1.27));
    EXPECT_EQ(items[2]->primitive().points[0], QPointF(2.54, 1 - 2.54));
    // The index is where the next command would go, so the last one done is at index - 1.
    EXPECT_EQ(editor->undoHistory()->text(editor->undoHistory()->index() - 1), "Paste 1 shape(s)");
}

// The editor opens as the user left it, maximised or not.
TEST_F(EditorWindow, OpensMaximisedWhenLeftMaximised)
{
    // Each round opens in the state the one before left, so the three values cover both changes:
    // maximised to normal and normal to maximised.
    for (const bool maximised : {true, false, true}) {
        SCOPED_TRACE(maximised ? "left maximised" : "left normal");
        maximised ? editor->showMaximized() : editor->showNormal();
        ASSERT_TRUE(editor->close());
        editor.reset();
        editor = std::make_unique<SymbolEditor>();
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        EXPECT_EQ(editor->isMaximized(), maximised);
    }
}

TEST_F(EditorWindow, RedoAnswersBothUsualKeysOnce)
{
    QAction* redo = nullptr;
    // Only the start of the text is compared, because a redo entry may go on with the name of the
    // command.
    for (QAction* a : editor->actions()) {
        if (a->text().startsWith("&Redo"))
            redo = a;
    }
    ASSERT_NE(redo, nullptr);
    for (const char* keys : {"Ctrl+Y", "Ctrl+Shift+Z"})
        EXPECT_EQ(redo->shortcuts().count(QKeySequence(QString::fromLatin1(keys))), 1) << keys;

    shapeAt(1);
    editor->undoHistory()->undo();
    QTest::keyClick(editor->canvasView()->viewport(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(editor->canvasScene()->primitiveItemList().size(), 1);
}

// Save is on the toolbar as well as on its key.
TEST_F(EditorWindow, SaveIsAToolbarEntryWithItsKey)
{
    QAction* save = toolbarAction("Save");
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(save->shortcuts().contains(QKeySequence(QKeySequence::Save)));
    EXPECT_TRUE(save->toolTip().contains(QKeySequence(QKeySequence::Save).toString(QKeySequence::NativeText)));
    int withKey = 0;
    // The search covers the whole window, since two active actions with the same key make it
    // ambiguous and Qt then triggers neither.
    for (QAction* a : editor->findChildren<QAction*>())
        withKey += int(a->shortcuts().contains(QKeySequence(QKeySequence::Save)));
    EXPECT_EQ(withKey, 1) << "one action answers the key";

    // An unnamed symbol cannot be saved yet: the key and the entry say so alike.
    for (const bool byKey : {true, false}) {
        ModalAnswerer answers;
        answers.then(ModalAnswerer::button(QMessageBox::Ok));
        if (byKey)
            QTest::keyClick(editor->canvasView()->viewport(), Qt::Key_S, Qt::ControlModifier);
        else
            save->trigger();
        // Nothing pending means the message box really opened and took its answer. Reading the
        // text with value(0) gives an empty string, and so a plain failure, if no box was seen.
        EXPECT_EQ(answers.pending(), 0) << byKey;
        EXPECT_TRUE(answers.seen().value(0).startsWith("Cannot save: An MPN is required")) << byKey;
    }
}

TEST_F(EditorWindow, TitleShowsTheNameAndTheUnsavedMark)
{
    auto* mpn = editor->findChild<QLineEdit*>("symedit_mpnEdit");
    QTest::keyClicks(mpn, "OPA2134");
    EXPECT_EQ(editor->windowTitle(), "Symbol Editor - OPA2134 *");
    EXPECT_TRUE(editor->isModified());
    editor->markSaved();
    EXPECT_EQ(editor->windowTitle(), "Symbol Editor - OPA2134");
    shapeAt(1);
    EXPECT_EQ(editor->windowTitle(), "Symbol Editor - OPA2134 *");
    // Undoing back to the point where markSaved was called makes the symbol unmodified again, so
    // the mark goes without a save.
    editor->undoHistory()->undo();
    EXPECT_EQ(editor->windowTitle(), "Symbol Editor - OPA2134");
}

TEST_F(EditorWindow, ClosingWithUnsavedChangesAsksFirst)
{
    shapeAt(1);
    {
        ModalAnswerer answers;
        answers.then(ModalAnswerer::button(QMessageBox::Cancel));
        // A refused close returns false and leaves the window open.
        EXPECT_FALSE(editor->close());
        EXPECT_EQ(answers.seen(), QStringList({"Unsaved changes: This symbol has unsaved changes. Save first?"}));
    }
    EXPECT_TRUE(editor->isVisible());
    {
        // Escape closes through the same question.
        ModalAnswerer answers;
        answers.then(ModalAnswerer::button(QMessageBox::Discard));
        QTest::keyClick(editor.get(), Qt::Key_Escape);
        EXPECT_EQ(answers.pending(), 0);
    }
    EXPECT_FALSE(editor->isVisible());
}

// Quitting the application closes every window; the editor's unsaved symbol is asked about then
// too, and a Cancel keeps it open.
TEST_F(EditorWindow, QuittingTheApplicationAsksAboutUnsavedChanges)
{
    shapeAt(1);
    ModalAnswerer answers;
    answers.then(ModalAnswerer::button(QMessageBox::Cancel));
    QApplication::closeAllWindows();
    // Exactly one question: a quit must not ask twice about the same symbol.
    EXPECT_EQ(answers.seen().size(), 1);
    EXPECT_TRUE(editor->isVisible());
}

TEST_F(EditorWindow, WheelZoomsWithinItsRangeAndScrollsInWholeSteps)
{
    QGraphicsView* view = editor->canvasView();
    auto wheel = [view](int dy, Qt::KeyboardModifiers mods) {
        const QPointF at(view->viewport()->rect().center());
        QWheelEvent e(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &e);
    };
    // scale multiplies the current transform, so it is reset first to start at exactly 50.
    view->resetTransform();
    view->scale(50, 50);
    // A wheel notch is 120. One notch in would give 50 * 1.2 = 60, which is held at 50; one notch
    // out gives 50 / 1.2, about 41.67.
    wheel(120, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view->transform().m11(), 50.0) << "no closer than 50";
    wheel(-120, Qt::ControlModifier);
    EXPECT_NEAR(view->transform().m11(), 50.0 / 1.2, 1e-9);

    // Zooming can move the scroll bars, so their start values are read only after it.
    const int v = view->verticalScrollBar()->value();
    const int h = view->horizontalScrollBar()->value();
    wheel(60, {});
    EXPECT_EQ(view->verticalScrollBar()->value(), v) << "half a notch scrolls nothing";
    wheel(-120, Qt::ShiftModifier);
    // One whole notch down with Shift moves the horizontal bar by the full 60; the half notch up
    // sent before takes nothing off it.
    EXPECT_EQ(view->horizontalScrollBar()->value(), h + 60);
    EXPECT_EQ(view->verticalScrollBar()->value(), v);
}

TEST_F(EditorWindow, PlaceOnCanvasWaitsForAMainWindow)
{
    QAction* place = toolbarAction("Place on Canvas");
    ASSERT_NE(place, nullptr);
    EXPECT_FALSE(place->isEnabled());
    QWidget host;
    editor->setMainWindow(&host);
    EXPECT_TRUE(place->isEnabled());
    // The local host is destroyed before the fixture's editor, so it is detached here while it
    // still exists.
    editor->setMainWindow(nullptr);
    EXPECT_FALSE(place->isEnabled());
}

} // namespace
