// Sheets: the tab bar above the canvas and the commands that switch, add, rename and delete
// sheets of the open project.
#include "mainwindow.h"

#include "canvas/schematicscene.h"
#include "canvas/schematicview.h"
#include "model/filenames.h"
#include "model/project.h"
#include "panels/bomdock.h"
#include "panels/propertydock.h"

#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>
#include <QTabBar>

#include <utility>

// Keeps the tab bar in step with the project's sheets and carries out the tab commands. A switch
// stores the active sheet, loads the other one, clears the undo history and hands the project to
// the views again. Adding and deleting follow the same path and then rebuild the tabs, while
// renaming touches just the name. These three edits bypass the undo stack, so they mark the
// project dirty directly and save the archive at once if there is one. The rebuildingTabs flag
// keeps tab signals from being taken for switches by the user.
void MainWindow::rebuildSheetTabs()
{
    if (!sheetTabs)
        return;
    // Removing and adding tabs changes the current index, and QTabBar signals that. Without the
    // flag, onSheetTabChanged could store and load sheets halfway through the rebuild.
    rebuildingTabs = true;
    while (sheetTabs->count() > 0)
        sheetTabs->removeTab(sheetTabs->count() - 1);
    if (project) {
        project->ensureFirstSheet(QStringLiteral("Sheet1"));
        for (const SheetEntry& sheet : std::as_const(project->sheets))
            sheetTabs->addTab(sheet.name);
        const int current = project->currentSheet;
        // A currentSheet outside the tabs selects the first one: with three tabs, 2 is kept, but 3
        // and -1 become 0.
        sheetTabs->setCurrentIndex(current >= 0 && current < sheetTabs->count() ? current : 0);
    }
    rebuildingTabs = false;
    sheetTabs->setVisible(sheetTabs->count() > 0);
}

// Returns the cleaned name, or the first free numbered variant. With "Sheet" and "Sheet_2" taken,
// "Sheet" gives "Sheet_3". The loop ends because the list of sheets is finite, and names differing
// in case count as different.
QString MainWindow::uniqueSheetName(const QString& base) const
{
    const QString clean = sanitizeFileStem(base);
    if (!project)
        return clean;
    const auto taken = [this](const QString& name) {
        for (const SheetEntry& sheet : std::as_const(project->sheets)) {
            if (sheet.name == name)
                return true;
        }
        return false;
    };
    if (!taken(clean))
        return clean;
    for (int n = 2;; ++n) {
        const QString candidate = clean + QStringLiteral("_%1").arg(n);
        if (!taken(candidate))
            return candidate;
    }
}

void MainWindow::onSheetTabChanged(int index)
{
    // The last test also ignores a tab selected after its sheet has been loaded, as onNewSheet
    // does, so the sheet is not loaded twice.
    if (rebuildingTabs || !project || index < 0 || index >= project->sheets.size() || index == project->currentSheet)
        return;

    // Storing must come before loading, which makes another sheet the active one; edits to the old
    // sheet would otherwise be lost.
    project->storeActiveSheet();
    project->loadSheet(index);
    // The undo history belongs to the sheet it was made on.
    clearUndoHistory();

    handProjectToViews(project);
    fitViewToScene();
    statusBar()->showMessage(tr("Sheet: %1").arg(project->sheets.at(index).name), 3000);
}

void MainWindow::onSheetTabContextMenu(QPoint pos)
{
    if (!sheetTabs || !project)
        return;
    const int tab = sheetTabs->tabAt(pos);
    QMenu menu(this);
    QAction* add = menu.addAction(tr("New Sheet..."));
    QAction* rename = nullptr;
    QAction* remove = nullptr;
    if (tab >= 0) {
        rename = menu.addAction(tr("Rename Sheet..."));
        remove = menu.addAction(tr("Delete Sheet"));
    }
    // exec() returns null when the menu is dismissed. That must be caught before the comparisons,
    // since rename and remove are null too when the click was beside the tabs.
    QAction* chosen = menu.exec(sheetTabs->mapToGlobal(pos));
    if (!chosen)
        return;
    if (chosen == add)
        onNewSheet();
    else if (chosen == rename)
        onRenameSheet(tab);
    else if (chosen == remove)
        onDeleteSheet(tab);
}

void MainWindow::onNewSheet()
{
    if (!project)
        return;
    project->ensureFirstSheet(QStringLiteral("Sheet1"));

    bool ok = false;
    const QString entered = QInputDialog::getText(this, tr("New Sheet"), tr("Sheet name:"), QLineEdit::Normal,
                                                  uniqueSheetName(QStringLiteral("Sheet")), &ok);
    // The dialog runs its own event loop, so the project is checked again afterwards.
    if (!ok || !project)
        return;
    const QString base = entered.trimmed().isEmpty() ? QStringLiteral("Sheet") : entered.trimmed();
    // The suggested name may have been edited into one already taken, so the entered text goes
    // through uniqueSheetName as well.
    const QString name = uniqueSheetName(base);

    project->storeActiveSheet();
    SheetEntry sheet;
    sheet.name = name;
    project->sheets.append(sheet);
    // Set before clearUndoHistory, which then keeps the dirty state although the stack becomes
    // clean.
    markDirectEdit();

    project->storeActiveSheet();
    // The new sheet was appended, so its index is the size minus one: with three sheets now, index
    // 2 is loaded.
    project->loadSheet(int(project->sheets.size()) - 1);

    clearUndoHistory();
    handProjectToViews(project);
    rebuildSheetTabs();
    if (sheetTabs)
        sheetTabs->setCurrentIndex(project->currentSheet);

    // No error text is requested. If the save fails, the dirty flag stays set and the title keeps
    // its asterisk.
    if (!projectPath.isEmpty())
        saveProject(projectPath, nullptr, false);
    updateWindowTitle();
    statusBar()->showMessage(tr("Created sheet: %1").arg(name), 3000);
}

void MainWindow::onRenameSheet(int index)
{
    if (!project)
        return;
    project->ensureFirstSheet(QStringLiteral("Sheet1"));
    // A double click beside the tabs reports -1: it renames the sheet being shown.
    if (index < 0)
        index = project->currentSheet;
    if (index < 0 || index >= project->sheets.size())
        return;

    bool ok = false;
    const QString entered = QInputDialog::getText(this, tr("Rename Sheet"), tr("Sheet name:"), QLineEdit::Normal,
                                                  project->sheets.at(index).name, &ok);
    // The index is checked again as well, because the sheets may have changed while the dialog was
    // open.
    if (!ok || !project || index >= project->sheets.size())
        return;
    const QString wanted = entered.trimmed();
    if (wanted.isEmpty() || wanted == project->sheets.at(index).name)
        return;

    // The sheet must not count as taking its own new name.
    project->sheets[index].name.clear();
    // The result can differ from what was typed: if another sheet is called "Power", entering
    // "Power" gives "Power_2".
    const QString name = uniqueSheetName(wanted);
    project->sheets[index].name = name;

    markDirectEdit();
    rebuildSheetTabs();
    if (!projectPath.isEmpty())
        saveProject(projectPath, nullptr, false);
    updateWindowTitle();
    statusBar()->showMessage(tr("Renamed sheet to %1").arg(name), 3000);
}

void MainWindow::onDeleteSheet(int index)
{
    if (!project)
        return;
    project->ensureFirstSheet(QStringLiteral("Sheet1"));
    if (index < 0 || index >= project->sheets.size())
        return;
    // A project keeps at least one sheet, so that there is one to load after the removal.
    if (project->sheets.size() == 1) {
        QMessageBox::information(this, tr("Delete Sheet"), tr("Cannot delete the only sheet."), QMessageBox::Ok);
        return;
    }
    const QString name = project->sheets.at(index).name;
    const QMessageBox::StandardButton answer =
        QMessageBox::question(this, tr("Delete Sheet"), tr("Delete sheet \"%1\"? This cannot be undone.").arg(name),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes || !project || index >= project->sheets.size())
        return;

    project->storeActiveSheet();
    project->sheets.removeAt(index);
    const int last = int(project->sheets.size()) - 1;
    // Clamping covers the removal of the last sheet while it is shown: of three sheets with index
    // 2 active, two remain and index 1 is loaded.
    project->loadSheet(qMin(project->currentSheet, last));

    markDirectEdit();
    clearUndoHistory();
    handProjectToViews(project);
    rebuildSheetTabs();
    if (!projectPath.isEmpty())
        saveProject(projectPath, nullptr, false);
    updateWindowTitle();
    statusBar()->showMessage(tr("Deleted sheet: %1").arg(name), 3000);
}
