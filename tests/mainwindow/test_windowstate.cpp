// Construction defaults, menus and shortcuts, the window title and the selection status.
#include "helpers_window.h"

#include "canvas/busyspinner.h"
#include "canvas/componentitem.h"
#include "canvas/displayflags.h"
#include "canvas/schematicscene.h"
#include "canvas/schematicview.h"
#include "canvas/tool.h"
#include "canvas/wireitem.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/appicon.h"
#include "mainwindow/elidingstatusbar.h"
#include "mainwindow/mainwindow.h"
#include "model/project.h"
#include "panels/propertydock.h"
#include "symedit/symboleditor.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QUndoStack>

using WindowStateTest = WindowTest;

TEST_F(WindowStateTest, FreshStartShowsTheDefaults)
{
    createWindow();
    EXPECT_EQ(window->windowTitle(), "Kelvora");
    EXPECT_EQ(window->size(), QSize(1280, 800));
    EXPECT_EQ(window->statusField(MainWindow::StatusField::Tool)->text(), "Tool: Select");
    EXPECT_EQ(window->statusField(MainWindow::StatusField::Selection)->text(), "Selected: 0");
    EXPECT_EQ(window->statusField(MainWindow::StatusField::Zoom)->text(), "Zoom: 100%");
    EXPECT_EQ(window->statusField(MainWindow::StatusField::Project)->text(), "Project: Untitled");
    EXPECT_EQ(window->statusField(MainWindow::StatusField::Cursor)->text(), "X: 0.0, Y: 0.0");
    EXPECT_DOUBLE_EQ(window->scene()->gridMm(), 1.27);
    ASSERT_NE(window->scene()->tool(), nullptr);
    EXPECT_EQ(window->scene()->tool()->name(), "Select");
    EXPECT_TRUE(window->actions().action(ActionId::SelectTool)->isChecked());
    for (QAction* a : {window->actions().action(ActionId::RotateCw), window->actions().action(ActionId::RotateCcw),
                       window->actions().action(ActionId::MirrorH), window->actions().action(ActionId::MirrorV),
                       window->actions().action(ActionId::Delete), window->actions().action(ActionId::DeselectAll),
                       window->actions().action(ActionId::AutoplaceFields)})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    EXPECT_TRUE(window->session().undoStack()->isClean());
    EXPECT_FALSE(window->statusField(MainWindow::StatusField::FetchStatus)->isVisibleTo(window.get()));
    EXPECT_FALSE(window->fetchSpinner()->isVisibleTo(window.get()));
    // No action selects the text tool, and the window has no docks besides its four.
    for (const QAction* a : window->findChildren<QAction*>())
        EXPECT_NE(a->data().toString(), "Text") << a->text().toStdString();
    EXPECT_EQ(window->findChildren<QDockWidget*>().size(), 4);
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_NE(window->session().library(), nullptr);
}

TEST_F(WindowStateTest, FirstStartMaximisedLaterStartsWhereTheUserLeftIt)
{
    createWindow();
    window->showWithSavedGeometry();
    EXPECT_TRUE(window->isMaximized());
    window->showNormal();
    // Inside the test screen, which any window larger than it is fitted to.
    window->setGeometry(20, 30, 760, 650);
    ASSERT_TRUE(window->close());
    EXPECT_FALSE(QSettings().value("ui/windowGeometry").toByteArray().isEmpty());

    createWindow();
    window->showWithSavedGeometry();
    EXPECT_FALSE(window->isMaximized());
    EXPECT_EQ(window->size(), QSize(760, 650));
    ASSERT_TRUE(window->close());

    // Geometry that cannot be restored counts as none.
    QSettings().setValue("ui/windowGeometry", QByteArray("not a geometry"));
    createWindow();
    window->showWithSavedGeometry();
    EXPECT_TRUE(window->isMaximized());
}

TEST_F(WindowStateTest, GridEntryFollowsTheStoredGrid)
{
    struct Case
    {
        QVariant stored;
        const char* checked; // null: no entry checked
    };
    const Case cases[] = {
        {QVariant(), "1.27 mm (50 mil)"},
        {2.54, "2.54 mm (100 mil)"},
        {0.635, "0.635 mm (25 mil)"},
        {5.0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        QSettings settings;
        if (c.stored.isValid())
            settings.setValue("ui/grid_mm", c.stored);
        else
            settings.remove("ui/grid_mm");
        settings.sync();
        createWindow();
        QMenu* view = menuNamed(window.get(), "&View");
        ASSERT_NE(view, nullptr);
        for (const char* text : {"1.27 mm (50 mil)", "2.54 mm (100 mil)", "0.635 mm (25 mil)"}) {
            QAction* entry = actionNamed(view, text);
            ASSERT_NE(entry, nullptr) << text;
            EXPECT_EQ(entry->isChecked(), c.checked && QString(text) == c.checked) << text;
        }
        window.reset();
    }
}

TEST_F(WindowStateTest, ViewSwitchesStartFromTheirOwnKeys)
{
    QSettings().setValue("view/showPinLabels", false);
    createWindow();
    QMenu* view = menuNamed(window.get(), "&View");
    EXPECT_FALSE(actionNamed(view, "Show Pin Names")->isChecked());
    EXPECT_TRUE(actionNamed(view, "Show Pin Numbers")->isChecked());
    EXPECT_TRUE(actionNamed(view, "Show Refdes Labels")->isChecked());
    EXPECT_TRUE(actionNamed(view, "Show Value Labels")->isChecked());
    EXPECT_FALSE(canvasDisplayFlags().showPinNames);
    EXPECT_TRUE(canvasDisplayFlags().showPinNumbers);

    actionNamed(view, "Show Value Labels")->trigger();
    EXPECT_FALSE(canvasDisplayFlags().showValueLabels);
    EXPECT_FALSE(QSettings().value("ui/show_value_labels").toBool());
    actionNamed(view, "Show Pin Names")->trigger();
    EXPECT_TRUE(canvasDisplayFlags().showPinNames);
    EXPECT_TRUE(QSettings().value("view/showPinLabels").toBool());
}

TEST_F(WindowStateTest, MenusAndShortcuts)
{
    createWindow();
    QStringList titles;
    for (QAction* a : window->menuBar()->actions())
        titles << a->text();
    EXPECT_EQ(titles, QStringList({"&File", "&Edit", "&View", "&Tools", "&Reload Symbols", "&Help"}));

    QAction* reload = window->menuBar()->actions().at(4);
    EXPECT_EQ(reload->menu(), nullptr);
    EXPECT_EQ(reload->shortcut(), QKeySequence(Qt::Key_F5));

    const QList<QKeySequence> redo = window->actions().action(ActionId::Redo)->shortcuts();
    EXPECT_EQ(redo.count(QKeySequence("Ctrl+Y")), 1);
    EXPECT_EQ(redo.count(QKeySequence("Ctrl+Shift+Z")), 1);
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Redo))
        EXPECT_TRUE(redo.contains(key));
    EXPECT_EQ(window->actions().action(ActionId::Delete)->shortcuts(),
              QList<QKeySequence>({QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)}));
    EXPECT_EQ(window->actions().action(ActionId::DeselectAll)->shortcut(), QKeySequence(Qt::Key_Escape));

    QMenu* file = menuNamed(window.get(), "&File");
    ASSERT_NE(window->recentMenu(), nullptr);
    EXPECT_EQ(window->recentProjectActions().size(), 10);
    for (QAction* recent : window->recentProjectActions())
        EXPECT_FALSE(recent->isVisible());
    EXPECT_TRUE(actionNamed(file, "&Image...")->isEnabled());
    EXPECT_EQ(actionNamed(file, "&Image..."), window->actions().action(ActionId::ImportImage));
    EXPECT_TRUE(actionNamed(file, "KiCad &Schematic (.kicad_sch)...")->isEnabled());
    EXPECT_TRUE(actionNamed(file, "&Export Schematic...")->isEnabled());

    QMenu* view = menuNamed(window.get(), "&View");
    EXPECT_TRUE(actionNamed(view, "Toggle &Dark Mode")->isEnabled());
    // No sheet, so no picture to show behind it.
    EXPECT_FALSE(actionNamed(view, "Toggle Source PNG Bac&kdrop")->isEnabled());
    EXPECT_FALSE(window->scene()->backgroundVisible());
    EXPECT_EQ(actionNamed(view, "Show &BOM"), window->actions().action(ActionId::ToggleBom));
    EXPECT_EQ(actionNamed(view, "Show &Properties"), window->actions().action(ActionId::ToggleProperties));
    EXPECT_EQ(actionNamed(view, "Show Symbol Pa&lette"), window->actions().action(ActionId::TogglePalette));
    EXPECT_TRUE(window->actions().action(ActionId::PageA4)->isChecked());
    EXPECT_FALSE(window->actions().action(ActionId::PageA3)->isChecked());

    QMenu* edit = menuNamed(window.get(), "&Edit");
    EXPECT_EQ(actionNamed(edit, "&Pause Auto-save"), window->actions().action(ActionId::PauseAutoSave));
    EXPECT_TRUE(window->actions().action(ActionId::PauseAutoSave)->isCheckable());
    window->actions().action(ActionId::PauseAutoSave)->trigger();
    EXPECT_TRUE(window->autoSavePaused());
}

TEST_F(WindowStateTest, CheckMarkComesFromTheResources)
{
    createWindow();
    const QString path = checkmarkIconPath();
    EXPECT_TRUE(path.startsWith(":/")) << path.toStdString();
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(checkmarkIconPath(), path);
    EXPECT_EQ(QImage(path).size(), QSize(14, 14));
    const QString sheet = window->menuBar()->styleSheet();
    EXPECT_EQ(sheet.count(QStringLiteral("image: url(\"%1\")").arg(path)), 2);
    EXPECT_TRUE(sheet.endsWith("\"); }"));
    EXPECT_FALSE(QIcon(":/icons/app_icon.png").isNull());
    // The application's icon reads that picture when first asked for its sizes or a pixmap.
    QIcon icon = applicationIcon();
    EXPECT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(256, 256)});
    EXPECT_EQ(icon.pixmap(32).size(), QSize(32, 32));
    icon.addPixmap(QPixmap(16, 16));
    EXPECT_EQ(icon.availableSizes().size(), 2);
    EXPECT_EQ(applicationIcon().availableSizes().size(), 1);
}

TEST_F(WindowStateTest, TitleAndProjectLabel)
{
    createWindow();
    struct Case
    {
        const char* name;
        bool project;
        const char* projectPath;
        const char* netlistPath;
        bool dirty;
        const char* title;
        const char* label;
    };
    const Case cases[] = {
        {"no project", false, "", "", false, "Kelvora", "Project: Untitled"},
        {"untitled clean", true, "", "", false, "Kelvora", "Project: Untitled"},
        {"untitled dirty", true, "", "", true, "Kelvora*", "Project: Untitled"},
        {"titled dirty", true, "/work/board.scprj", "", true, "Kelvora - board*", "Project: board"},
        {"titled clean", true, "/work/board.scprj", "", false, "Kelvora - board", "Project: board"},
        {"two dots", true, "/work/board.final.scprj", "/x/y.netlist.json", false, "Kelvora - board.final",
         "Project: board.final"},
        {"netlist only", true, "", "/data/x.netlist.json", false, "Kelvora - x.netlist.json",
         "Project: x.netlist.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.project) {
            auto doc = std::make_unique<Project>();
            doc->netlistPath = c.netlistPath;
            window->session().adopt(std::move(doc), c.projectPath);
            window->session().project()->dirty = c.dirty;
        } else {
            window->session().close();
        }
        window->updateWindowTitle();
        EXPECT_EQ(window->windowTitle(), c.title);
        EXPECT_EQ(window->statusField(MainWindow::StatusField::Project)->text(), c.label);
    }
}

TEST_F(WindowStateTest, SelectionStatusFollowsTheScene)
{
    createWindow();
    openDocument();
    const QList<QAction*> actions = {
        window->actions().action(ActionId::RotateCw),       window->actions().action(ActionId::RotateCcw),
        window->actions().action(ActionId::MirrorH),        window->actions().action(ActionId::MirrorV),
        window->actions().action(ActionId::Delete),         window->actions().action(ActionId::DeselectAll),
        window->actions().action(ActionId::AutoplaceFields)};
    for (QGraphicsItem* item : window->scene()->items()) {
        if (item->type() == ComponentItem::Type)
            item->setSelected(true);
    }
    EXPECT_EQ(window->statusField(MainWindow::StatusField::Selection)->text(), "Selected: 2");
    for (QAction* a : actions)
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();

    window->scene()->clearSelection();
    EXPECT_EQ(window->statusField(MainWindow::StatusField::Selection)->text(), "Selected: 0");
    for (QAction* a : actions)
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
}

// The Properties panel beside the canvas shows texts of any length (a long library id or
// reference); the panel keeps its width whatever it shows, so the canvas never moves.
TEST_F(WindowStateTest, TheCanvasStaysPutWhenTheSelectionChanges)
{
    createWindow();
    openDocument();
    Component& wide = window->session().project()->components[0];
    wide.refdes = QStringLiteral("R_WITH_A_REFERENCE_FAR_LONGER_THAN_ANY_PANEL_1");
    wide.symbolRef = QStringLiteral("A_Library_With_A_Rather_Long_Name:A_Symbol_Name_Longer_Than_Any_Panel_Is_Wide");
    window->resize(1000, 700);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QApplication::processEvents();
    const auto canvas = [this] {
        SchematicView* view = window->view();
        return QRect(view->mapTo(window.get(), QPoint(0, 0)), view->size());
    };
    const QRect before = canvas();

    // Every page of the panel, the ones built when first shown included.
    window->debugSelectComponent(wide.refdes);
    auto* tabs = window->propertyDock()->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    for (int page = tabs->count() - 1; page >= 0; --page) {
        SCOPED_TRACE(tabs->tabText(page).toStdString());
        tabs->setCurrentIndex(page);
        QApplication::processEvents();
        EXPECT_EQ(canvas(), before);
    }

    const struct
    {
        const char* name;
        QStringList selected;
    } rows[] = {{"long texts", {wide.refdes}}, {"short texts", {"C1"}}, {"both", {wide.refdes, "C1"}}, {"none", {}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        window->scene()->clearSelection();
        for (const QString& refdes : row.selected)
            window->debugSelectComponent(refdes);
        QApplication::processEvents();
        EXPECT_EQ(canvas(), before);
    }
    // A wire's panel is half as wide as a part's: the dock keeps its width all the same, and the
    // canvas its left and right edges.
    Net wired;
    wired.name = QStringLiteral("SIG");
    wired.segments = {{QPointF(100, 400), QPointF(600, 400)}};
    window->session().project()->nets.append(wired);
    window->scene()->rebuildFromProject(window->session().project());
    QGraphicsItem* wire = nullptr;
    for (QGraphicsItem* item : window->scene()->items()) {
        if (item->type() == WireItem::Type)
            wire = item;
    }
    ASSERT_NE(wire, nullptr);
    const int dockWidth = window->propertyDock()->width();
    for (const bool wireSelected : {true, false}) {
        SCOPED_TRACE(wireSelected ? "a wire" : "nothing after a wire");
        window->scene()->clearSelection();
        wire->setSelected(wireSelected);
        QApplication::processEvents();
        ASSERT_EQ(window->propertyDock()->findChild<QLineEdit*>(QStringLiteral("netNameEdit"))->isVisible(),
                  wireSelected);
        EXPECT_EQ(window->propertyDock()->width(), dockWidth);
        EXPECT_EQ(canvas().left(), before.left());
        EXPECT_EQ(canvas().right(), before.right());
    }

    // Cut short on screen, the label still holds the whole id.
    window->debugSelectComponent(wide.refdes);
    auto* symbol = window->propertyDock()->findChild<QLabel*>(QStringLiteral("symbolLabel"));
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(symbol->text(), wide.symbolRef);
}

// The default docks are sized for the screen, not for what their panels would like, and leave
// the canvas a usable part of a window that fills it (this screen is smaller than a laptop's).
TEST_F(WindowStateTest, TheDefaultDocksLeaveTheCanvasAUsablePartOfTheScreen)
{
    createWindow();
    window->resize(window->screen()->availableGeometry().size());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QApplication::processEvents();
    const QSize canvas = window->view()->size();
    EXPECT_GE(canvas.width(), window->width() * 30 / 100) << canvas.width() << "x" << canvas.height();
    EXPECT_GE(canvas.height(), window->height() * 55 / 100) << canvas.width() << "x" << canvas.height();
}

// A status message longer than the room left of the "Project:" label ends in an ellipsis before
// it, with the whole text in the bar's tooltip; a short one is shown as it is.
TEST_F(WindowStateTest, ALongStatusMessageEndsBeforeTheProjectLabel)
{
    createWindow();
    window->resize(1000, 700);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* bar = qobject_cast<ElidingStatusBar*>(window->statusBar());
    ASSERT_NE(bar, nullptr);
    const QString longText =
        QStringLiteral("Exported schematic to ") + QString(QStringLiteral("/a-rather-long-folder-name")).repeated(12);
    const struct
    {
        const char* name;
        QString message;
        bool elided;
    } cases[] = {{"long", longText, true}, {"short", QStringLiteral("Auto-saved"), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bar->showMessage(c.message, 5000);
        QApplication::processEvents();
        const QLabel* project = window->statusField(MainWindow::StatusField::Project);
        ASSERT_TRUE(project->isVisible());
        const QRect area = bar->messageArea();
        EXPECT_LE(area.right(), project->geometry().left());
        const QString shown = bar->shownMessage();
        EXPECT_LE(bar->fontMetrics().horizontalAdvance(shown), area.width());
        EXPECT_EQ(shown == c.message, !c.elided);
        EXPECT_EQ(shown.endsWith(QChar(0x2026)), c.elided);
        EXPECT_EQ(bar->toolTip(), c.elided ? c.message : QString());
    }
}

TEST_F(WindowStateTest, ClosingDetachesAndDeletesTheSymbolEditor)
{
    createWindow();
    auto* editor = new SymbolEditor;
    editor->setMainWindow(window.get());
    window->setSymbolEditor(editor);
    QPointer<SymbolEditor> watch(editor);
    window.reset();
    EXPECT_TRUE(watch.isNull());
}

TEST_F(WindowStateTest, F5ReloadsTheSymbolLibraries)
{
    createWindow();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->statusBar()->clearMessage();
    QTest::keyClick(window.get(), Qt::Key_F5);
    const QString message = window->statusBar()->currentMessage();
    EXPECT_TRUE(message.startsWith("Reloaded ")) << message.toStdString();
    EXPECT_TRUE(message.contains(" symbol file(s) from ")) << message.toStdString();
    EXPECT_TRUE(message.endsWith("/config/symbols")) << message.toStdString();
}
