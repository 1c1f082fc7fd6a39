/*
 * Deletes, moves and renames library symbols on request of the palette while keeping the project's
 * parts drawable. Each command checks through symbolWithFile() that the symbol's file may be
 * changed, writes what has to survive, and only then removes the old symbol from its file. After
 * that the canvas lets go of the symbol, the library in memory is updated, and parts and stored
 * parts are pointed at the new lib id. Pointers into the library do not outlast these changes, so
 * the commands copy what they need beforehand.
 */
#include "mainwindow/librarycontroller.h"

#include "canvas/placetool.h"
#include "canvas/schematicscene.h"
#include "mainwindow/viewcontroller.h"
#include "model/classtosymbol.h"
#include "model/filenames.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "panels/bomdock.h"
#include "panels/symbolpalettedock.h"
#include "session/projectsession.h"
#include "symbols/configfolder.h"
#include "symbols/generatedsymbol.h"
#include "symbols/libraryworkspace.h"
#include "symbols/partbinding.h"
#include "symbols/symbollibrary.h"
#include "symbols/symbolrelocation.h"
#include "symbols/symbolwriter.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>

namespace {

// Every component of every sheet, the active one first, with the BOM entries of its sheet.
template <typename Visit> void forEachComponent(Project& project, Visit visit)
{
    for (Component& c : project.components)
        visit(c, project.bomMeta);
    for (int s = 0; s < project.sheets.size(); ++s) {
        // The active sheet was visited through the project's own fields above. Visiting its entry
        // as well would count its parts twice, so that entry is skipped and stays unchanged.
        if (s != project.currentSheet) {
            for (Component& c : project.sheets[s].components)
                visit(c, project.sheets[s].bomMeta);
        }
    }
}

// The lib id a component is drawn from: its own, else its class's.
QString drawnFrom(const Component& c)
{
    return c.symbolRef.isEmpty() ? ClassToSymbol::symbolForClass(c.cls) : c.symbolRef;
}

} // namespace

// Collects distinct references rather than parts: two components that share a reference count
// once, and all parts without one share a single "(no reference)" entry. The size of the list can
// therefore be smaller than the number of components drawn from the symbol.
QStringList LibraryController::partsUsingSymbol(Project& project, const QString& libId)
{
    QStringList references;
    forEachComponent(project, [&](const Component& c, const QMap<QString, BomMeta>&) {
        const QString reference = c.refdes.isEmpty() ? tr("(no reference)") : c.refdes;
        if (drawnFrom(c) == libId && !references.contains(reference))
            references.append(reference);
    });
    return references;
}

// Points each part drawn from `libId` at the new id and returns how many were changed, including
// those whose BOM entry needed no change. Parts without a symbol of their own that got `libId`
// through their class are included, and from then on they carry an explicit symbol.
int LibraryController::repointPartsUsingSymbol(Project& project, const QString& libId, const QString& newLibId,
                                               const CustomPartStore* store)
{
    int count = 0;
    forEachComponent(project, [&](Component& c, QMap<QString, BomMeta>& bomMeta) {
        if (drawnFrom(c) != libId)
            return;
        // Number and key are read before the symbol changes, because both are read again
        // afterwards and may then differ. If a part read ABC123 through the old symbol and reads
        // nothing through the new one, ABC123 is written to its entry below.
        const QString number = partNumberOf(c, bomMeta, store);
        const QString keyBefore = componentBomKey(c);
        c.symbolRef = newLibId;
        ++count;
        // The copy's library names kinds of parts, whose names are no part numbers: the number the
        // part read from its symbol's stored part, which goes with the symbol, moves to its entry.
        if (number.isEmpty() || partNumberOf(c, bomMeta, store) == number)
            return;
        BomMeta entry = bomMeta.value(keyBefore);
        // The stored fields go in before the number is set, so the number the part had before
        // always has the last word.
        if (store && store->contains(number))
            copyStoredFieldsToMeta(store->get(number), entry);
        entry.mpn = number;
        // The entry goes under the key the part has now, which need not be the one it was read
        // from.
        bomMeta.insert(componentBomKey(c), entry);
    });
    return count;
}

LibraryController::LibraryController(QMainWindow* window, ProjectSession& session, SchematicScene* scene,
                                     ViewController& views, SymbolPaletteDock* palette, BomDock* bomDock)
    : m_window(window)
    , m_session(session)
    , m_scene(scene)
    , m_views(views)
    , m_palette(palette)
    , m_bomDock(bomDock)
{
    connect(palette, &SymbolPaletteDock::symbolDeleteRequested, this,
            [this](const QString& libId) { deleteSymbol(libId); });
    connect(palette, &SymbolPaletteDock::symbolMoveRequested, this,
            [this](const QString& libId, const QString& targetLibName, const QString& newName) {
                moveSymbol(libId, targetLibName, newName);
            });
    connect(palette, &SymbolPaletteDock::symbolRenameRequested, this,
            [this](const QString& libId, const QString& newName) { renameSymbol(libId, newName); });
    // Other parts of the program ask for a new palette through the session; requests for other
    // kinds of refresh are ignored here.
    connect(&session, &ProjectSession::refreshRequested, this, [this](ProjectSession::Refresh what) {
        if (what == ProjectSession::Refresh::Palette)
            m_palette->setSymbolLibrary(m_session.library());
    });
}

void LibraryController::showStatus(const QString& text)
{
    m_window->statusBar()->showMessage(text, 4000);
}

void LibraryController::reloadSymbols()
{
    m_session.libraries().onReloadSymbols();
}

// Returns the symbol only if its file may be changed; otherwise it tells the user why and returns
// null. The caller must have checked that the session has a library, and `missingFileText` must
// contain %1 for the lib id. The pointer leads into the library, so it must not be used once that
// symbol has been removed or its file reloaded.
const SymbolDef* LibraryController::symbolWithFile(const QString& libId, const QString& title,
                                                   const QString& missingFileText)
{
    const SymbolDef* symbol = m_session.library()->find(libId);
    if (!symbol) {
        QMessageBox::warning(m_window, title, tr("Symbol '%1' is not in the library.").arg(libId));
        return nullptr;
    }
    if (symbol->sourceFile.isEmpty()) {
        QMessageBox::warning(m_window, title, missingFileText.arg(libId));
        return nullptr;
    }
    if (isSystemSymbolFile(symbol->sourceFile)) {
        QMessageBox::warning(m_window, title, systemLibraryWriteRefusal(symbol->sourceFile));
        return nullptr;
    }
    // The shipped libraries are read only: their symbols cannot leave them.
    if (isShippedSymbolFile(m_session.libraries().applicationFolder(), symbol->sourceFile)) {
        QMessageBox::warning(m_window, title,
                             tr("'%1' belongs to a library shipped with the program (%2), which is read-only; "
                                "edit the symbol to keep a copy of it in your own library.")
                                 .arg(libId, QDir::toNativeSeparators(symbol->sourceFile)));
        return nullptr;
    }
    return symbol;
}

void LibraryController::dropSymbolFromCanvas(const QString& libId)
{
    // The place tool lets go of its symbol first, since it could otherwise go on using one that is
    // about to leave the library. The commands therefore call this before library->remove().
    m_views.placeTool()->setSymbol(nullptr, QString(), 1);
    m_views.activateTool(ActionId::SelectTool);
    m_scene->dropSymbolForLibId(libId);
}

// Deletes a symbol without leaving parts undrawable: if any part uses it, a copy is stored first
// and the parts are moved to that copy. Returns false when the user declines or a step fails
// before the symbol has left its file.
bool LibraryController::deleteSymbol(const QString& libId)
{
    SymbolLibrary* library = m_session.library();
    if (libId.isEmpty() || !library)
        return false;
    const SymbolDef* symbol = symbolWithFile(
        libId, tr("Delete symbol"), tr("Symbol '%1' has no backing .kicad_sym file on disk and cannot be deleted."));
    if (!symbol)
        return false;
    // Copied because `symbol` is given up before the file name is needed for the last time, in the
    // log line at the end.
    const QString sourceFile = symbol->sourceFile;

    Project* project = m_session.project();
    const QStringList users = project ? partsUsingSymbol(*project, libId) : QStringList();
    QString question = tr("Are you sure you want to delete '%1'?").arg(libId);
    if (!users.isEmpty()) {
        // With 25 users the question names the first 20 and adds "and 5 more".
        constexpr qsizetype kNamed = 20;
        QString named = users.mid(0, kNamed).join(QStringLiteral(", "));
        if (users.size() > kNamed)
            named += tr(" and %n more", nullptr, int(users.size() - kNamed));
        question += QStringLiteral("\n\n") +
            tr("Used by %n part(s): %1. They keep their symbol: a copy goes to your library %2 and they use it "
               "from there.",
               nullptr, int(users.size()))
                .arg(named, importedSymbolLibrary);
    }
    if (QMessageBox::question(m_window, tr("Delete symbol"), question, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) != QMessageBox::Yes)
        return false;

    // The parts' copy is written first: a symbol that cannot be kept for them is not deleted.
    QString keptLibId;
    if (!users.isEmpty()) {
        // A copy by value, because storing a symbol may change the library the pointer leads into.
        // The pointer is cleared right after so that nothing below can use it.
        const SymbolDef kept = *symbol;
        QString keepError;
        keptLibId = storeGeneratedSymbol(m_session.libraries(), kept, &keepError, importedSymbolLibrary);
        symbol = nullptr;
        // Getting the same lib id back means the symbol is itself the copy that parts rely on;
        // removing it would take away what was just kept for them. An empty id means that no copy
        // could be stored.
        if (keptLibId.isEmpty() || keptLibId == libId) {
            QMessageBox::warning(
                m_window, tr("Delete failed"),
                keptLibId == libId
                    ? tr("'%1' is the copy that parts on the sheets are drawn from; it is kept.").arg(libId)
                    : tr("Could not keep a copy of '%1' for the parts that use it: %2").arg(libId, keepError));
            return false;
        }
    }

    QString error;
    // The file comes first: if it cannot be changed, the parts still point at the old lib id and
    // the library in memory still holds the symbol.
    if (!SymbolWriter::removeSymbol(libId, sourceFile, &error)) {
        QMessageBox::warning(m_window, tr("Delete failed"), tr("Could not delete '%1': %2").arg(libId, error));
        return false;
    }

    m_session.libraries().ensureCustomParts();
    CustomPartStore& store = m_session.partStore();
    // The document is marked as edited only if at least one part really changed its symbol.
    if (!keptLibId.isEmpty() && project && repointPartsUsingSymbol(*project, libId, keptLibId, &store) > 0)
        m_session.markDirectEdit();
    dropSymbolFromCanvas(libId);
    library->remove(libId);
    symbol = nullptr;

    // The stored part of a deleted symbol goes with it. This runs after the parts were repointed,
    // because repointing still reads numbers and fields from that stored part.
    if (removeStoredPartOfSymbol(store, libId)) {
        store.save();
        m_bomDock->refresh();
    }

    qInfo().noquote() << "[delete-symbol] libId =" << libId << " file =" << sourceFile << " inUse =" << users.size()
                      << " kept as" << keptLibId;
    m_session.symbolsChanged();
    m_palette->setSymbolLibrary(library);
    qInfo().noquote() << "[delete-symbol] tool reset to Select";
    showStatus(keptLibId.isEmpty()
                   ? tr("Deleted symbol '%1'.").arg(libId)
                   : tr("Deleted symbol '%1'; the parts that used it are drawn from '%2'.").arg(libId, keptLibId));
    return true;
}

// Writes the symbol under its new lib id before removing the old one, so a failure in between
// leaves two copies and never none. Afterwards the placed and stored parts follow.
bool LibraryController::moveSymbol(const QString& libId, const QString& targetLibName, const QString& newName)
{
    SymbolLibrary* library = m_session.library();
    if (libId.isEmpty() || targetLibName.isEmpty() || newName.isEmpty() || !library)
        return false;
    const SymbolDef* symbol =
        symbolWithFile(libId, tr("Move symbol"), tr("Symbol '%1' has no backing .kicad_sym file and cannot be moved."));
    if (!symbol)
        return false;
    const QString sourceFile = symbol->sourceFile;

    // The cleaned stem names both the file and the library part of the lib id, so the two agree.
    // Moving to MyLib under the name R2 gives MyLib:R2, provided cleaning leaves MyLib as it is.
    const QString stem = sanitizeFileStem(targetLibName);
    const QString targetFile = QFileInfo(userLibraryPath(stem)).absoluteFilePath();
    const QString newLibId = stem + QLatin1Char(':') + newName;
    // Tested before anything is written. It also stops a move onto itself, because the symbol's
    // own lib id is then found.
    if (library->find(newLibId)) {
        QMessageBox::warning(m_window, tr("Move symbol"),
                             tr("'%1' already exists. Choose a different name.").arg(newLibId));
        return false;
    }

    const SymbolDef copy = renamedSymbolCopy(*symbol, newName);
    QString error;
    if (!SymbolWriter::mergeSymbol(copy, stem, targetFile, &error)) {
        QMessageBox::warning(m_window, tr("Move symbol"), tr("Could not write to '%1': %2").arg(targetFile, error));
        return false;
    }
    QString removeError;
    // A failure here only warns and the move goes on, since the new copy is already written and
    // the parts can use it.
    if (!SymbolWriter::removeSymbol(libId, sourceFile, &removeError)) {
        QMessageBox::warning(m_window, tr("Move symbol"),
                             tr("Wrote '%1' to %2, but could not remove the original from %3: %4\nYou may now have "
                                "the symbol in BOTH libraries.")
                                 .arg(newLibId, stem, sourceFile, removeError));
    }

    dropSymbolFromCanvas(libId);
    library->remove(libId);
    symbol = nullptr;
    QString ignored;
    // Memory is brought in line by reading the files again, so the library shows what was really
    // written. If the old symbol could not be removed from its file, reloading the source brings
    // it back into view.
    library->reloadFile(targetFile, &ignored);
    // The source file may no longer exist after the removal, so it is reloaded only if it is still
    // there.
    if (QFileInfo::exists(sourceFile))
        library->reloadFile(sourceFile, &ignored);

    // Placed parts and stored parts follow the symbol to its new lib id.
    if (Project* project = m_session.project()) {
        if (repointComponents(*project, libId, newLibId) > 0)
            m_session.markDirectEdit();
    }
    m_session.libraries().ensureCustomParts();
    // The stored parts are given the new file too, because a move changes the file as well as the
    // lib id; a rename passes an empty path instead.
    repointStoredParts(m_session.partStore(), libId, newLibId, targetFile);

    m_palette->setSymbolLibrary(library);
    m_session.symbolsChanged();
    showStatus(tr("Moved '%1' to '%2'.").arg(libId, newLibId));
    qInfo().noquote() << "[move-symbol]" << libId << "->" << newLibId << " src=" << sourceFile << " tgt=" << targetFile;
    return true;
}

// Works like moveSymbol() but within one file: the new name is added beside the old one, and then
// the old one is removed. Returns false without a message when the name does not change.
bool LibraryController::renameSymbol(const QString& libId, const QString& newName)
{
    SymbolLibrary* library = m_session.library();
    if (libId.isEmpty() || newName.isEmpty() || !library)
        return false;
    const SymbolDef* symbol = symbolWithFile(libId, tr("Rename symbol"),
                                             tr("Symbol '%1' has no backing .kicad_sym file and cannot be renamed."));
    if (!symbol)
        return false;
    const QString sourceFile = symbol->sourceFile;
    const QString oldName = nameOfLibId(libId);
    if (newName == oldName)
        return false;
    const QString newLibId = libIdWithName(libId, newName);

    // The library name is taken from the file and not from the lib id. completeBaseName() cuts
    // only the last suffix, so my.lib.kicad_sym gives my.lib.
    const QString libraryName = QFileInfo(sourceFile).completeBaseName();
    if (library->find(newLibId)) {
        QMessageBox::warning(m_window, tr("Rename symbol"),
                             tr("'%1' already exists. Choose a different name.").arg(newLibId));
        return false;
    }

    const SymbolDef copy = renamedSymbolCopy(*symbol, newName);
    QString error;
    // If this write fails, nothing has been changed in the library, the canvas or the project, so
    // returning here needs no undoing.
    if (!SymbolWriter::mergeSymbol(copy, libraryName, sourceFile, &error)) {
        QMessageBox::warning(m_window, tr("Rename symbol"), tr("Could not write '%1': %2").arg(sourceFile, error));
        return false;
    }
    QString removeError;
    // As in a move, a failed removal only warns: both names are then in the file, and the parts
    // still go over to the new one.
    if (!SymbolWriter::removeSymbol(libId, sourceFile, &removeError)) {
        QMessageBox::warning(m_window, tr("Rename symbol"),
                             tr("Wrote the new name but could not remove the old '%1': %2").arg(oldName, removeError));
    }

    dropSymbolFromCanvas(libId);

    // Components on every sheet follow the new name; none may be left on a lib id that is gone.
    int repointed = 0;
    if (Project* project = m_session.project()) {
        // The parts are repointed before symbolsChanged() is sent, so whoever reacts to it finds
        // them on the new lib id already.
        repointed = repointComponents(*project, libId, newLibId);
        if (repointed > 0)
            m_session.markDirectEdit();
    }
    m_session.libraries().ensureCustomParts();
    repointStoredParts(m_session.partStore(), libId, newLibId, QString());

    // The old id is removed by hand, and reloading the file then brings in the new name. The
    // palette is set only after that, so it lists the symbol as renamed.
    library->remove(libId);
    symbol = nullptr;
    QString ignored;
    library->reloadFile(sourceFile, &ignored);
    m_palette->setSymbolLibrary(library);
    m_session.symbolsChanged();

    // The suffix stays empty when no placed part used the symbol, so the message does not report
    // an update of 0 parts.
    const QString updated = repointed > 0 ? tr(" (%1 placed part(s) updated)").arg(repointed) : QString();
    showStatus(tr("Renamed '%1' to '%2'%3.").arg(libId, newLibId, updated));
    qInfo().noquote() << "[rename-symbol]" << libId << "->" << newLibId << " file=" << sourceFile
                      << " repointed=" << repointed;
    return true;
}
