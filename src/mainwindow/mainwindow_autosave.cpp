// Automatic saving and the active sheet's BOM sidecar file.
#include "mainwindow.h"

#include "model/filenames.h"
#include "model/project.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStatusBar>
#include <QTimer>

namespace {

// Used both for writing and for finding older files to move, so changing a suffix also changes
// which existing sidecars are recognised.
const QLatin1String kSheetBomSuffix(".sheet_bom.csv");
const QLatin1String kImportBomSuffix(".import_bom.csv");

} // namespace

// Does nothing while paused or without a project. Success and failure both go to the status bar,
// with the failure shown twice as long.
void MainWindow::onAutoSaveTimerFired()
{
    if (autoSavePaused || !project)
        return;
    // Comes before the path test because a project that has not been saved yet can still have a
    // sidecar folder, taken from its netlist.
    writeSheetBomSidecar();
    if (projectPath.isEmpty())
        return;
    QString error;
    if (saveProject(projectPath, &error, true))
        statusBar()->showMessage(tr("Auto-saved"), 2000);
    else
        statusBar()->showMessage(tr("Auto-save failed: %1").arg(error), 4000);
}

void MainWindow::onTogglePauseAutoSave(bool paused)
{
    // The flag is tested again when the timer fires, so a timer started elsewhere during a pause
    // still saves nothing.
    autoSavePaused = paused;
    if (paused && autoSaveTimer)
        autoSaveTimer->stop();
    statusBar()->showMessage(paused ? tr("Auto-save paused") : tr("Auto-save resumed"), 3000);
}

QString MainWindow::sidecarDirectory() const
{
    if (!projectPath.trimmed().isEmpty()) {
        // For /work/amp.rev2.proj the result is /work/amp.rev2_files/bom: completeBaseName drops
        // just the last extension.
        const QFileInfo file(projectPath);
        return file.absolutePath() + QLatin1Char('/') + file.completeBaseName() + QStringLiteral("_files/bom");
    }
    if (project && !project->netlistPath.trimmed().isEmpty())
        return QFileInfo(project->netlistPath).absolutePath();
    // An empty result means there is no place for sidecars, and the callers then stop without
    // writing.
    return {};
}

void MainWindow::writeSheetBomSidecar()
{
    if (!project)
        return;
    const QString folder = sidecarDirectory();
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    ensureCustomParts();

    // The name is taken from the current sheet, then from the netlist file, then falls back to
    // Sheet1. The index is checked against the list first, as it may not point at a sheet.
    QString name;
    if (!project->sheets.isEmpty() && project->currentSheet >= 0 && project->currentSheet < project->sheets.size())
        name = project->sheets.at(project->currentSheet).name;
    if (name.trimmed().isEmpty() && !project->netlistPath.trimmed().isEmpty()) {
        name = QFileInfo(project->netlistPath).completeBaseName();
        // Removes the inner extension's 8 characters: board.netlist.json gives board.netlist above
        // and board here.
        if (name.endsWith(QLatin1String(".netlist"), Qt::CaseInsensitive))
            name.chop(8);
    }
    if (name.trimmed().isEmpty())
        name = QStringLiteral("Sheet1");

    const QString file = folder + QLatin1Char('/') + sanitizeFileStem(name) + kSheetBomSuffix;
    QString error;
    // A failed export is logged and goes no further, so an auto-save carries on with the project
    // file.
    if (!project->exportSheetBomCsv(file, &error))
        qWarning().noquote() << "[sheet-bom]" << error;
}

void MainWindow::migrateSheetSidecars()
{
    if (projectPath.trimmed().isEmpty())
        return;
    const QString target = sidecarDirectory();
    if (target.isEmpty())
        return;

    // Only the sidecars named after this project's file are its own: the folder may hold other
    // projects and netlist documents, whose files must stay where they are.
    const QFileInfo projectFile(projectPath);
    const QString stem = projectFile.completeBaseName();
    const QDir folder = projectFile.absoluteDir();
    QStringList legacy;
    const QStringList names = folder.entryList(
        {QStringLiteral("*") + kSheetBomSuffix, QStringLiteral("*") + kImportBomSuffix}, QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        for (const QLatin1String& suffix : {kSheetBomSuffix, kImportBomSuffix}) {
            // The exact length rules out longer names. With the stem amp, amp.sheet_bom.csv has 3
            // + 14 characters and matches, while amp2.sheet_bom.csv has one too many. The suffixes
            // differ in length, so a name is not listed twice.
            if (name.size() == stem.size() + suffix.size() && name.endsWith(suffix, Qt::CaseInsensitive) &&
                name.startsWith(stem))
                legacy << name;
        }
    }
    if (legacy.isEmpty())
        return;

    // The folder is created after the search, so a project with nothing to move does not gain an
    // empty one.
    QDir().mkpath(target);
    for (const QString& name : std::as_const(legacy)) {
        const QString from = folder.filePath(name);
        const QString to = target + QLatin1Char('/') + name;
        // A file already at the target wins. The old sheet BOM is then deleted, whereas an old
        // import BOM stays where it is.
        if (QFileInfo::exists(to)) {
            if (name.endsWith(kSheetBomSuffix, Qt::CaseInsensitive))
                QFile::remove(from);
            continue;
        }
        QFile::rename(from, to);
    }
}
