// Every road that replaces what the symbol editor shows, taken as a user takes it in the window,
// with KiCad's installed multi-unit symbols: after each the canvases are painted and the editor's
// canvas must hold exactly the items of the symbol it now shows. And the properties panel's pins
// of a placed unit of such a symbol.
#include "helpers_dialogs.h"
#include "helpers_lifecycle.h"

#include "canvas/componentitem.h"
#include "canvas/placetool.h"
#include "canvas/schematicscene.h"
#include "canvas/schematicview.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/symboleditorcontroller.h"
#include "model/project.h"
#include "panels/changecomponentdialog.h"
#include "panels/propertydock.h"
#include "session/projectsession.h"
#include "symbols/symbollibrary.h"
#include "symedit/bodyitem.h"
#include "symedit/editorpinitem.h"
#include "symedit/primitiveitem.h"
#include "symedit/symboleditor.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsView>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString kInstalled = QStringLiteral("/usr/share/kicad/symbols/");
const QString kTl074 = QStringLiteral("Amplifier_Operational:TL074");
const QString kLm358 = QStringLiteral("Amplifier_Operational:LM358");

// A library picker (ChangeComponentDialog): the entry of `libId` chosen, then OK.
DialogAnswerer::Answer pickSymbol(const QString& libId)
{
    return [libId](QWidget* w) {
        auto* tree = w->findChild<QTreeWidget*>();
        if (!tree)
            return;
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            if ((*it)->data(0, ChangeComponentDialog::LibIdRole).toString() == libId) {
                tree->setCurrentItem(*it);
                w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
                return;
            }
        }
        ADD_FAILURE() << "the picker does not offer " << libId.toStdString();
        static_cast<QDialog*>(w)->reject();
    };
}

class SymbolEditorRoadsTest : public ProjectWindowTest
{
protected:
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        for (const char* library : {"Amplifier_Operational", "74xx"}) {
            const QString file = kInstalled + library + ".kicad_sym";
            if (!QFileInfo::exists(file))
                GTEST_SKIP() << "KiCad's libraries are not installed";
            // KiCad's installation as this machine has it, read-only to the program.
            ASSERT_TRUE(QFile::copy(file, isolated->systemSymbolFolder() + "/" + library + ".kicad_sym"));
        }
        createWindow();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    Project& project() { return *window->session().project(); }
    SymbolLibrary& library() { return *window->session().library(); }
    SymbolEditor* editor() { return window->symbolEditors().editor(); }
    QString installedCopy(const char* library) const
    {
        return isolated->systemSymbolFolder() + "/" + library + ".kicad_sym";
    }

    void clickSheet(const QPointF& scenePoint)
    {
        SchematicView* view = window->view();
        view->centerOn(scenePoint);
        QTest::mouseMove(view->viewport(), view->mapFromScene(scenePoint));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(scenePoint));
    }
    // The place tool with the symbol, as a pick in the symbol palette starts it.
    void place(const QString& libId, const QPointF& at)
    {
        const SymbolDef* symbol = library().resolve(libId);
        ASSERT_NE(symbol, nullptr) << libId.toStdString();
        window->placeTool()->setSymbol(symbol, libId, 0);
        window->actions().action(ActionId::PlaceTool)->trigger();
        clickSheet(at);
        window->actions().action(ActionId::SelectTool)->trigger();
    }
    static QString statusOf(SymbolEditor* e)
    {
        auto* bar = e->findChild<QStatusBar*>("symedit_statusBar");
        return bar ? bar->currentMessage() : QStringLiteral("(no status bar)");
    }
    static void clickButton(QWidget* parent, const QString& text)
    {
        for (QPushButton* b : parent->findChildren<QPushButton*>()) {
            if (b->text() == text) {
                b->click();
                return;
            }
        }
        ADD_FAILURE() << "no button " << text.toStdString();
    }
    // The editor's canvas and the sheet painted as the event loop paints them, then the
    // editor's canvas must hold its body, its pins and its shapes, and nothing else.
    void paintAndCheck(const std::string& road)
    {
        SCOPED_TRACE(road);
        for (int i = 0; i < 2; ++i) {
            if (SymbolEditor* e = editor())
                e->canvasView()->viewport()->repaint();
            window->view()->viewport()->repaint();
            QTest::qWait(10);
        }
        SymbolEditor* e = editor();
        ASSERT_NE(e, nullptr);
        SymbolEditorScene* scene = e->canvasScene();
        QSet<QGraphicsItem*> listed{scene->bodyItem()};
        for (EditorPinItem* pin : scene->pinItemList())
            listed.insert(pin);
        for (PrimitiveItem* shape : scene->primitiveItemList())
            listed.insert(shape);
        const QList<QGraphicsItem*> all = scene->items();
        EXPECT_EQ(QSet<QGraphicsItem*>(all.cbegin(), all.cend()), listed);
        const QList<QGraphicsItem*> shown = scene->items(e->canvasView()->mapToScene(e->canvasView()->rect()));
        for (QGraphicsItem* item : shown)
            EXPECT_TRUE(listed.contains(item));
    }
};

// Create a project, place a TL074, open the editor, name a new symbol, copy TL074 onto it, then
// load a file, discarding the copy: the editor shows the loaded symbol, and keeps painting.
TEST_F(SymbolEditorRoadsTest, CopyThenDiscardAndLoadShowsTheLoadedSymbolAlone)
{
    openDocument();
    place(kTl074, QPointF(800, 800));
    window->actions().action(ActionId::SymbolEditor)->trigger();
    SymbolEditor* e = editor();
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(e));
    QTest::keyClicks(e->findChild<QLineEdit*>("symedit_mpnEdit"), "TL074COPY");

    DialogAnswerer answers;
    answers.then(pickSymbol(kTl074));
    clickButton(e, "Copy component from...");
    EXPECT_EQ(answers.pending(), 0) << answers.seen().join('\n').toStdString();
    paintAndCheck("copied");
    ASSERT_EQ(e->canvasScene()->pinItemList().size(), 3);
    // TL074 is four amplifiers and their supply: the copy took the first alone, and says so.
    EXPECT_EQ(statusOf(e), "Copied unit A of 5 of TL074: 3 of 14 pins");

    answers.then(DialogAnswerer::clickButton(QMessageBox::Discard))
        .then(DialogAnswerer::chooseFile(installedCopy("Amplifier_Operational")));
    e->findChild<QAction*>("symedit_load_action")->trigger();
    EXPECT_EQ(answers.pending(), 0) << answers.seen().join('\n').toStdString();
    paintAndCheck("loaded");
    EXPECT_TRUE(e->currentLibId().startsWith("Amplifier_Operational:")) << e->currentLibId().toStdString();
    EXPECT_FALSE(e->isModified());
    EXPECT_EQ(e->undoHistory()->count(), 0) << "nothing of the copy is left to undo";
}

// Each road that puts something else on the editor's canvas, one after the other.
TEST_F(SymbolEditorRoadsTest, EveryRoadThatReplacesTheOpenSymbolLeavesOnlyItsItems)
{
    openDocument();
    place(kTl074, QPointF(800, 800));
    place(kLm358, QPointF(1400, 800));
    ASSERT_NE(library().resolve("74xx:74LS125"), nullptr);
    const int tl074 = int(project().components.size()) - 2;
    window->actions().action(ActionId::SymbolEditor)->trigger();
    ASSERT_NE(editor(), nullptr);
    QTest::keyClicks(editor()->findChild<QLineEdit*>("symedit_mpnEdit"), "MINE");

    DialogAnswerer answers;
    const struct
    {
        const char* road;
        std::function<void()> take;
    } roads[] = {
        {"copy component from TL074",
         [&] {
             answers.then(pickSymbol(kTl074));
             clickButton(editor(), "Copy component from...");
         }},
        {"replace component from LM358",
         [&] {
             answers.then(pickSymbol(kLm358));
             clickButton(editor(), "Replace component from...");
             EXPECT_EQ(statusOf(editor()), "Replaced with unit A of 3 of LM358: 3 of 8 pins");
         }},
        {"copy shape from 74LS125",
         [&] {
             answers.then(pickSymbol("74xx:74LS125"));
             clickButton(editor(), "Copy shape from...");
         }},
        {"undo everything", [&] { editor()->undoHistory()->setIndex(0); }},
        {"redo everything", [&] { editor()->undoHistory()->setIndex(editor()->undoHistory()->count()); }},
        {"load a file, discarding",
         [&] {
             answers.then(DialogAnswerer::clickButton(QMessageBox::Discard))
                 .then(DialogAnswerer::chooseFile(installedCopy("74xx")));
             editor()->findChild<QAction*>("symedit_load_action")->trigger();
         }},
        {"open TL074 from the picker", [&] { editor()->openSymbol(kTl074); }},
        {"show its unit B",
         [&] {
             auto* table = editor()->findChild<QTableWidget*>("symedit_pinTable");
             const QList<symedit::EditablePin>& pins = editor()->editorPins();
             for (int row = 0; row < pins.size(); ++row) {
                 if (pins.at(row).unit == 2) {
                     table->selectRow(row);
                     break;
                 }
             }
             EXPECT_EQ(editor()->editedUnit(), 2);
         }},
        {"a pin removed, then open LM358 discarding",
         [&] {
             editor()->canvasScene()->pinItemList().first()->setSelected(true);
             // Keys go to the window the user works in.
             QApplication::setActiveWindow(editor());
             QTest::keyClick(editor()->canvasView()->viewport(), Qt::Key_Delete);
             EXPECT_TRUE(editor()->isModified());
             answers.then(DialogAnswerer::clickButton(QMessageBox::Discard));
             editor()->openSymbol(kLm358);
         }},
        {"create a new symbol", [&] { editor()->openSymbol(QString()); }},
        {"open the placed TL074's own symbol", [&] { window->symbolEditors().openComponentSymbolEditor(tl074); }},
        {"a new symbol for a part without one", [&] { window->symbolEditors().defineSymbolForComponent(0); }},
    };
    for (const auto& r : roads) {
        r.take();
        EXPECT_EQ(answers.pending(), 0) << r.road << "\n" << answers.seen().join('\n').toStdString();
        paintAndCheck(r.road);
    }
    // The discarded changes went nowhere: KiCad's files are as they were.
    for (const char* name : {"Amplifier_Operational", "74xx"}) {
        QFile installed(kInstalled + name + ".kicad_sym");
        QFile copy(installedCopy(name));
        ASSERT_TRUE(installed.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
        EXPECT_TRUE(installed.readAll() == copy.readAll()) << name;
    }
}

// Unit B of an LM358 on the sheet: its Pins tab lists pins 5, 6 and 7 with their nets, and a
// double-click on its pin 7 goes to that row.
TEST_F(SymbolEditorRoadsTest, ThePinsTabOfAPlacedUnitListsItsOwnPins)
{
    openDocument();
    place(kLm358, QPointF(800, 800));
    place(kLm358, QPointF(1400, 800));
    const int unitB = int(project().components.size()) - 1;
    ASSERT_EQ(project().components.at(unitB).unit, 2);
    const QMap<QString, QString> nets{{"5", "INP_B"}, {"6", "INN_B"}, {"7", "OUT_B"}};
    for (ComponentPin& pin : project().components[unitB].pins)
        pin.net = nets.value(pin.number);

    ComponentItem* item = nullptr;
    for (QGraphicsItem* it : window->scene()->items()) {
        if (it->type() == ComponentItem::Type && static_cast<ComponentItem*>(it)->componentIndex() == unitB)
            item = static_cast<ComponentItem*>(it);
    }
    ASSERT_NE(item, nullptr);
    window->scene()->clearSelection();
    item->setSelected(true);
    auto* tabs = window->propertyDock()->findChild<QTabWidget*>();
    tabs->setCurrentIndex(1);
    auto* table = window->propertyDock()->findChild<QTableWidget*>("pinTable");
    ASSERT_NE(table, nullptr);
    QStringList rows;
    for (int r = 0; r < table->rowCount(); ++r)
        rows << table->item(r, 0)->text() + " " + table->item(r, 5)->text() + " " + table->item(r, 6)->text();
    rows.sort();
    EXPECT_EQ(rows, QStringList({"5 B INP_B", "6 B INN_B", "7 B OUT_B"}));

    tabs->setCurrentIndex(0);
    QPointF pin7;
    ASSERT_TRUE(item->pinScenePos("7", &pin7));
    SchematicView* view = window->view();
    view->centerOn(pin7);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(pin7));
    EXPECT_EQ(tabs->currentIndex(), 1);
    ASSERT_GE(table->currentRow(), 0);
    EXPECT_EQ(table->item(table->currentRow(), 0)->text(), "7");
}

} // namespace
