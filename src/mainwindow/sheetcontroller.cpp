/*
 * Turns signals from the sheet tabs and choices in their menu into changes of the session's sheet
 * list. A user action may first ask for a name or a confirmation, then calls the session; a save
 * and a status message follow a change that went through. In the other direction, the session's
 * sheetsChanged signal refills the tabs, with a flag raised so that the bar's own change signal
 * does not switch sheets.
 */
#include "mainwindow/sheetcontroller.h"

#include "mainwindow/sheettabbar.h"
#include "mainwindow/viewcontroller.h"
#include "model/project.h"
#include "session/projectsession.h"

#include <QInputDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>

SheetController::SheetController(QMainWindow* window, ProjectSession& session, SheetTabBar* tabs, ViewController& views)
    : m_window(window)
    , m_session(session)
    , m_tabs(tabs)
    , m_views(views)
{
    connect(tabs, &SheetTabBar::currentChanged, this, &SheetController::showSheet);
    // The bar emits customContextMenuRequested only under this policy.
    tabs->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tabs, &SheetTabBar::customContextMenuRequested, this, &SheetController::showContextMenu);
    connect(tabs, &SheetTabBar::tabBarDoubleClicked, this, &SheetController::renameSheet);
    connect(&session, &ProjectSession::sheetsChanged, this, &SheetController::rebuildTabs);
}

void SheetController::showStatus(const QString& text)
{
    m_window->statusBar()->showMessage(text, 3000);
}

void SheetController::rebuildTabs()
{
    // replaceTabs emits currentChanged before it returns, which runs showSheet at once. The flag
    // makes showSheet drop that call, since the change came from the session and not from the
    // user.
    m_rebuilding = true;
    QStringList names;
    int current = 0;
    if (const Project* project = m_session.project()) {
        names.reserve(project->sheets.size());
        for (const SheetEntry& sheet : project->sheets)
            names.append(sheet.name);
        // An index out of range falls back to the first tab: currentSheet 5 with 3 sheets gives 0.
        current = project->currentSheet >= 0 && project->currentSheet < names.size() ? project->currentSheet : 0;
    }
    m_tabs->replaceTabs(names, current);
    m_rebuilding = false;
    m_tabs->setVisible(m_tabs->count() > 0);
}

void SheetController::saveIfTitled()
{
    // A project without a path is left unsaved here.
    if (!m_session.projectPath().isEmpty())
        m_session.save(nullptr);
}

void SheetController::showSheet(int index)
{
    // The flag is tested first, so that a rebuild never reaches switchToSheet. When the switch is
    // refused, the view keeps its zoom and position.
    if (m_rebuilding || !m_session.switchToSheet(index))
        return;
    m_views.fitViewToScene();
    showStatus(tr("Sheet: %1").arg(m_session.project()->sheets.at(index).name));
}

void SheetController::showContextMenu(QPoint pos)
{
    if (!m_session.project())
        return;
    const int tab = m_tabs->tabAt(pos);
    QMenu menu(m_window);
    QAction* add = menu.addAction(tr("New Sheet..."));
    // These stay null when the click fell beside the tabs. The null check on `chosen` must
    // therefore come before the comparisons, or a dismissed menu would match `rename` and ask for
    // tab -1.
    QAction* rename = nullptr;
    QAction* remove = nullptr;
    if (tab >= 0) {
        rename = menu.addAction(tr("Rename Sheet..."));
        remove = menu.addAction(tr("Delete Sheet"));
    }
    QAction* chosen = menu.exec(m_tabs->mapToGlobal(pos));
    if (!chosen)
        return;
    if (chosen == add)
        newSheet();
    else if (chosen == rename)
        renameSheet(tab);
    else if (chosen == remove)
        deleteSheet(tab);
}

void SheetController::newSheet()
{
    if (!m_session.project())
        return;
    m_session.ensureSheets();

    bool ok = false;
    const QString entered = QInputDialog::getText(m_window, tr("New Sheet"), tr("Sheet name:"), QLineEdit::Normal,
                                                  m_session.uniqueSheetName(QStringLiteral("Sheet")), &ok);
    // The dialog runs its own event loop, so the project is looked up again before it is used.
    if (!ok || !m_session.project())
        return;
    // A blank name counts as "Sheet", and "  Plan " becomes "Plan". The status below shows the
    // name addSheet returns, not the typed one.
    const QString base = entered.trimmed().isEmpty() ? QStringLiteral("Sheet") : entered.trimmed();
    const QString name = m_session.addSheet(base);
    saveIfTitled();
    showStatus(tr("Created sheet: %1").arg(name));
}

void SheetController::renameSheet(int index)
{
    const Project* project = m_session.project();
    if (!project)
        return;
    m_session.ensureSheets();
    // A double click beside the tabs reports -1: it renames the sheet being shown.
    if (index < 0)
        index = project->currentSheet;
    // Checked after ensureSheets, so that the index is held against the list as that call leaves
    // it.
    if (index < 0 || index >= project->sheets.size())
        return;

    bool ok = false;
    const QString entered = QInputDialog::getText(m_window, tr("Rename Sheet"), tr("Sheet name:"), QLineEdit::Normal,
                                                  project->sheets.at(index).name, &ok);
    if (!ok)
        return;
    const QString name = m_session.renameSheet(index, entered);
    // An empty result means that nothing was renamed, so there is nothing to save or report.
    if (name.isEmpty())
        return;
    saveIfTitled();
    showStatus(tr("Renamed sheet to %1").arg(name));
}

void SheetController::deleteSheet(int index)
{
    const Project* project = m_session.project();
    if (!project)
        return;
    m_session.ensureSheets();
    if (index < 0 || index >= project->sheets.size())
        return;
    if (project->sheets.size() == 1) {
        QMessageBox::information(m_window, tr("Delete Sheet"), tr("Cannot delete the only sheet."), QMessageBox::Ok);
        return;
    }
    // Copied now, because the entry is gone from the list when the status message needs its name.
    const QString name = project->sheets.at(index).name;
    // No is the default button, so pressing Enter at once keeps the sheet.
    const QMessageBox::StandardButton answer =
        QMessageBox::question(m_window, tr("Delete Sheet"), tr("Delete sheet \"%1\"? This cannot be undone.").arg(name),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes || !m_session.removeSheet(index))
        return;
    saveIfTitled();
    showStatus(tr("Deleted sheet: %1").arg(name));
}
