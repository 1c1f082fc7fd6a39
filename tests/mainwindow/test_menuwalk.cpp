#include "helpers_window.h"

#include "canvas/componentitem.h"
#include "canvas/schematicscene.h"
#include "canvas/schematicview.h"
#include "mainwindow/mainwindow.h"
#include "model/project.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

// Every enabled entry of every menu does something: with a project loaded and a component
// selected, it changes the document, the selection or the view, or opens a dialog.

namespace {

struct Snapshot
{
    const Project* document = nullptr;
    QList<Component> components;
    int undoIndex = 0;
    bool dirty = false;
    QList<int> selection;
    QTransform transform;
    QPointF centre;
    QString status;
    QStringList chrome; // docks shown, checked actions, window title, labels

    bool operator==(const Snapshot&) const = default;
};

void collectActions(QMenu* menu, QList<QAction*>& out)
{
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        if (action->menu())
            collectActions(action->menu(), out);
        else
            out.append(action);
    }
}

class MenuWalkTest : public WindowTest
{
protected:
    Snapshot snapshot() const
    {
        Snapshot s;
        s.document = window->session().project();
        if (s.document) {
            s.components = s.document->components;
            s.dirty = s.document->dirty;
        }
        s.undoIndex = window->session().undoStack()->index();
        s.selection = window->scene()->selectedComponentIndices();
        s.transform = window->view()->transform();
        s.centre = window->view()->mapToScene(window->view()->viewport()->rect().center());
        s.status = window->statusBar()->currentMessage();
        for (QDockWidget* dock : window->findChildren<QDockWidget*>())
            s.chrome.append(dock->objectName() + (dock->isVisible() ? "+" : "-"));
        for (QAction* a : window->findChildren<QAction*>()) {
            if (a->isCheckable())
                s.chrome.append(a->text() + (a->isChecked() ? "+" : "-"));
        }
        s.chrome.append(window->windowTitle());
        s.chrome.append(QString::number(window->scene()->gridMm()));
        s.chrome.append(QString::number(int(window->scene()->pageSize())));
        for (auto field : {MainWindow::StatusField::Tool, MainWindow::StatusField::Zoom})
            s.chrome.append(window->statusField(field)->text());
        s.chrome.append(window->isVisible() ? "shown" : "hidden");
        // Other windows the action opened or changed (the symbol editor and its title).
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top != window.get() && top->isVisible() && top->isWindow())
                s.chrome.append(top->metaObject()->className() + QStringLiteral(":") + top->windowTitle());
        }
        return s;
    }

    void prepare()
    {
        if (!window->session().project())
            openDocument();
        window->statusBar()->clearMessage();
        window->debugSelectComponent(QStringLiteral("R1"));
    }
};

} // namespace

TEST_F(MenuWalkTest, EveryEnabledMenuActionDoesSomething)
{
    createWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    openDocument();

    QList<QAction*> actions;
    for (QAction* top : window->menuBar()->actions()) {
        if (top->menu())
            collectActions(top->menu(), actions);
        else
            actions.append(top); // a bare entry on the menu bar
    }
    ASSERT_GT(actions.size(), 10);

    int walked = 0;
    for (QAction* action : std::as_const(actions)) {
        prepare();
        if (!action->isEnabled() || !action->isVisible())
            continue;
        // Choosing the option already in force (the current grid, page or tool) changes nothing.
        if (action->isChecked() && action->actionGroup() && action->actionGroup()->isExclusive())
            continue;
        SCOPED_TRACE(action->text().toStdString());
        const Snapshot before = snapshot();

        // Any dialog the action opens is noted and answered with a cancel.
        bool dialogOpened = false;
        QTimer answer;
        answer.setInterval(20);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                dialogOpened = true;
                modal->close();
            }
        });
        answer.start();
        action->trigger();
        QApplication::processEvents();
        answer.stop();

        const Snapshot after = snapshot();
        EXPECT_TRUE(dialogOpened || !(after == before)) << "nothing happened";
        ++walked;

        if (!window->isVisible())
            window->show();
    }
    EXPECT_GT(walked, 10);
}
