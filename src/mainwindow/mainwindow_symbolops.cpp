// Deleting, moving and renaming library symbols on the user's request, keeping the library
// files, the loaded library, the placed components, the part store and the views in step.
#include "mainwindow.h"

#include "canvas/placetool.h"
#include "canvas/schematicscene.h"
#include "model/classtosymbol.h"
#include "model/filenames.h"
#include "model/project.h"
#include "panels/bomdock.h"
#include "panels/symbolpalettedock.h"
#include "symbols/configfolder.h"
#include "symbols/libraryworkspace.h"
#include "symbols/symbollibrary.h"
#include "symbols/symbolwriter.h"

#include <QDebug>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStatusBar>

namespace {

// "nick:name" split at the first colon; a colon in first place (or none) gives no nickname.
struct SplitLibId
{
    QString nickname;
    QString name;
};

SplitLibId splitLibId(const QString& libId)
{
    const qsizetype colon = libId.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return {QString(), libId};
    return {libId.left(colon), libId.mid(colon + 1)};
}

// A copy of `symbol` under a new name; a "Value" that was the old name follows it.
SymbolDef renamedCopy(const SymbolDef& symbol, const QString& newName)
{
    SymbolDef copy = symbol;
    copy.name = newName;
    auto value = copy.properties.find(QStringLiteral("Value"));
    if (value != copy.properties.end() && value->value == symbol.name)
        value->value = newName;
    return copy;
}

// Points every placed component of every sheet that uses `oldLibId` at `newLibId`.
int repointComponents(Project* project, const QString& oldLibId, const QString& newLibId)
{
    if (!project)
        return 0;
    int count = 0;
    const auto repoint = [&](QList<Component>& components) {
        for (Component& c : components) {
            if (c.symbolRef == oldLibId) {
                c.symbolRef = newLibId;
                ++count;
            }
        }
    };
    repoint(project->components);
    for (int s = 0; s < project->sheets.size(); ++s) {
        // The active sheet's entry is refreshed from the working set on the next store.
        if (s != project->currentSheet)
            repoint(project->sheets[s].components);
    }
    return count;
}

} // namespace

void MainWindow::connectPaletteLibraryRequests()
{
    if (!paletteDock)
        return;
    connect(paletteDock, &SymbolPaletteDock::symbolDeleteRequested, this,
            [this](const QString& libId) { deleteSymbolFromLibrary(libId); });
    connect(paletteDock, &SymbolPaletteDock::symbolMoveRequested, this,
            [this](const QString& libId, const QString& targetLibName, const QString& newName) {
                moveSymbolToLibrary(libId, targetLibName, newName);
            });
    connect(paletteDock, &SymbolPaletteDock::symbolRenameRequested, this,
            [this](const QString& libId, const QString& newName) { renameSymbolInLibrary(libId, newName); });
}

void MainWindow::repointStoredParts(const QString& oldLibId, const QString& newLibId, const QString& newSymbolFile)
{
    ensureCustomParts();
    if (!libraries)
        return;
    CustomPartStore& store = libraries->partStore();
    bool changed = false;
    for (const QString& mpn : store.mpns()) {
        CustomPart part = store.get(mpn);
        if (part.symbolLibId != oldLibId)
            continue;
        part.symbolLibId = newLibId;
        if (!newSymbolFile.isEmpty() && !part.symbolFile.isEmpty())
            part.symbolFile = newSymbolFile;
        store.put(part);
        changed = true;
    }
    if (changed)
        store.save();
}

bool MainWindow::deleteSymbolFromLibrary(const QString& libId)
{
    if (libId.isEmpty() || !library)
        return false;
    const SymbolDef* symbol = library->find(libId);
    if (!symbol) {
        QMessageBox::warning(this, tr("Delete symbol"), tr("Symbol '%1' is not in the library.").arg(libId));
        return false;
    }
    const QString sourceFile = symbol->sourceFile;
    if (sourceFile.isEmpty()) {
        QMessageBox::warning(
            this, tr("Delete symbol"),
            tr("Symbol '%1' has no backing .kicad_sym file on disk and cannot be deleted.").arg(libId));
        return false;
    }

    int inUse = 0;
    if (project) {
        for (const Component& c : std::as_const(project->components)) {
            const QString used = c.symbolRef.isEmpty() ? ClassToSymbol::symbolForClass(c.cls) : c.symbolRef;
            if (used == libId)
                ++inUse;
        }
    }
    QString question = tr("Are you sure you want to delete '%1'?").arg(libId);
    if (inUse > 0)
        question += QStringLiteral("\n\n") +
            tr("%n component(s) use this symbol. Deleting it will leave them unbound.", nullptr, inUse);
    if (QMessageBox::question(this, tr("Delete symbol"), question, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) != QMessageBox::Yes)
        return false;

    QString error;
    if (!SymbolWriter::removeSymbol(libId, sourceFile, &error)) {
        QMessageBox::warning(this, tr("Delete failed"), tr("Could not delete '%1': %2").arg(libId, error));
        return false;
    }

    if (placeTool)
        placeTool->setSymbol(nullptr, QString(), 1);
    onActivateSelectTool();
    if (scene)
        scene->dropSymbolForLibId(libId);
    library->remove(libId);
    symbol = nullptr;

    ensureCustomParts();
    if (libraries) {
        CustomPartStore& store = libraries->partStore();
        const qsizetype colon = libId.indexOf(QLatin1Char(':'));
        const QString mpn = colon < 0 ? QString() : libId.mid(colon + 1);
        bool removed = false;
        if (!mpn.isEmpty()) {
            removed = store.remove(mpn);
            if (!removed) {
                QString shorter = mpn;
                shorter.remove(QRegularExpression(QStringLiteral("_\\d+$")));
                if (shorter != mpn)
                    removed = store.remove(shorter);
            }
        }
        if (removed) {
            store.save();
            if (bomDock)
                bomDock->refresh();
        }
    }

    qInfo().noquote() << "[delete-symbol] libId =" << libId << " file =" << sourceFile << " inUse =" << inUse;
    if (scene)
        scene->refreshKeepingSelection();
    if (paletteDock)
        paletteDock->setSymbolLibrary(library);
    qInfo().noquote() << "[delete-symbol] tool reset to Select";
    statusBar()->showMessage(tr("Deleted symbol '%1'.").arg(libId), 4000);
    return true;
}

bool MainWindow::moveSymbolToLibrary(const QString& libId, const QString& targetLibName, const QString& newName)
{
    if (libId.isEmpty() || targetLibName.isEmpty() || newName.isEmpty() || !library)
        return false;
    const SymbolDef* symbol = library->find(libId);
    if (!symbol) {
        QMessageBox::warning(this, tr("Move symbol"), tr("Symbol '%1' is not in the library.").arg(libId));
        return false;
    }
    const QString sourceFile = symbol->sourceFile;
    if (sourceFile.isEmpty()) {
        QMessageBox::warning(this, tr("Move symbol"),
                             tr("Symbol '%1' has no backing .kicad_sym file and cannot be moved.").arg(libId));
        return false;
    }

    const QString stem = sanitizeFileStem(targetLibName);
    const QString config = libraries ? libraries->configFolder() : configFolderPath(QString());
    const QString targetFile =
        QFileInfo(config + QStringLiteral("/symbols/") + stem + QStringLiteral(".kicad_sym")).absoluteFilePath();
    const QString newLibId = stem + QLatin1Char(':') + newName;
    if (library->find(newLibId)) {
        QMessageBox::warning(this, tr("Move symbol"),
                             tr("'%1' already exists. Choose a different name.").arg(newLibId));
        return false;
    }

    const SymbolDef copy = renamedCopy(*symbol, newName);
    QString error;
    if (!SymbolWriter::mergeSymbol(copy, stem, targetFile, error)) {
        QMessageBox::warning(this, tr("Move symbol"), tr("Could not write to '%1': %2").arg(targetFile, error));
        return false;
    }
    QString removeError;
    if (!SymbolWriter::removeSymbol(libId, sourceFile, &removeError)) {
        QMessageBox::warning(this, tr("Move symbol"),
                             tr("Wrote '%1' to %2, but could not remove the original from %3: %4\nYou may now have "
                                "the symbol in BOTH libraries.")
                                 .arg(newLibId, stem, sourceFile, removeError));
    }

    if (placeTool)
        placeTool->setSymbol(nullptr, QString(), 1);
    if (scene) {
        onActivateSelectTool();
        scene->dropSymbolForLibId(libId);
    }
    library->remove(libId);
    symbol = nullptr;
    QString ignored;
    library->reloadFile(targetFile, ignored);
    if (QFileInfo::exists(sourceFile))
        library->reloadFile(sourceFile, ignored);

    // Placed parts and stored parts follow the symbol to its new lib id.
    const int repointed = repointComponents(project, libId, newLibId);
    if (repointed > 0)
        markDirectEdit();
    repointStoredParts(libId, newLibId, targetFile);

    if (paletteDock)
        paletteDock->setSymbolLibrary(library);
    if (scene)
        scene->refreshKeepingSelection();
    updateWindowTitle();
    statusBar()->showMessage(tr("Moved '%1' to '%2'.").arg(libId, newLibId), 4000);
    qInfo().noquote() << "[move-symbol]" << libId << "->" << newLibId << " src=" << sourceFile << " tgt=" << targetFile;
    return true;
}

bool MainWindow::renameSymbolInLibrary(const QString& libId, const QString& newName)
{
    if (libId.isEmpty() || newName.isEmpty() || !library)
        return false;
    const SymbolDef* symbol = library->find(libId);
    if (!symbol) {
        QMessageBox::warning(this, tr("Rename symbol"), tr("Symbol '%1' is not in the library.").arg(libId));
        return false;
    }
    const QString sourceFile = symbol->sourceFile;
    if (sourceFile.isEmpty()) {
        QMessageBox::warning(this, tr("Rename symbol"),
                             tr("Symbol '%1' has no backing .kicad_sym file and cannot be renamed.").arg(libId));
        return false;
    }
    const SplitLibId old = splitLibId(libId);
    if (newName == old.name)
        return false;

    const QString libraryName = QFileInfo(sourceFile).completeBaseName();
    const QString newLibId = old.nickname.isEmpty() ? newName : old.nickname + QLatin1Char(':') + newName;
    if (library->find(newLibId)) {
        QMessageBox::warning(this, tr("Rename symbol"),
                             tr("'%1' already exists. Choose a different name.").arg(newLibId));
        return false;
    }

    const SymbolDef copy = renamedCopy(*symbol, newName);
    QString error;
    if (!SymbolWriter::mergeSymbol(copy, libraryName, sourceFile, error)) {
        QMessageBox::warning(this, tr("Rename symbol"), tr("Could not write '%1': %2").arg(sourceFile, error));
        return false;
    }
    QString removeError;
    if (!SymbolWriter::removeSymbol(libId, sourceFile, &removeError)) {
        QMessageBox::warning(this, tr("Rename symbol"),
                             tr("Wrote the new name but could not remove the old '%1': %2").arg(old.name, removeError));
    }

    if (placeTool)
        placeTool->setSymbol(nullptr, QString(), 1);
    if (scene) {
        onActivateSelectTool();
        scene->dropSymbolForLibId(libId);
    }

    // Components on every sheet follow the new name; none may be left on a lib id that is gone.
    const int repointed = repointComponents(project, libId, newLibId);
    if (repointed > 0)
        markDirectEdit();
    repointStoredParts(libId, newLibId, QString());

    library->remove(libId);
    symbol = nullptr;
    QString ignored;
    library->reloadFile(sourceFile, ignored);
    if (paletteDock)
        paletteDock->setSymbolLibrary(library);
    if (scene)
        scene->refreshKeepingSelection();
    updateWindowTitle();

    const QString updated = repointed > 0 ? tr(" (%1 placed part(s) updated)").arg(repointed) : QString();
    statusBar()->showMessage(tr("Renamed '%1' to '%2'%3.").arg(libId, newLibId, updated), 4000);
    qInfo().noquote() << "[rename-symbol]" << libId << "->" << newLibId << " file=" << sourceFile
                      << " repointed=" << repointed;
    return true;
}
