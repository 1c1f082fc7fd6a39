/*
 * Carries out symbol edits requested in the properties panel. The panel's signals lead to three
 * entry points: changing the symbol, renaming a library pin and setting pin labels. They share the
 * session's project, library and undo stack, and check the component index before touching any of
 * them. The component's lib id is then resolved to a library symbol. Symbol changes and pin
 * renames go through undo commands, while a pin-label edit writes the library file first and then
 * reloads it, so that the library in memory matches the disk before any rebinding.
 */
#include "mainwindow/symbolpaneledits.h"

#include "canvas/changesymbolcmd.h"
#include "canvas/editlibrarypinnamecmd.h"
#include "canvas/schematicscene.h"
#include "model/classtosymbol.h"
#include "model/filenumbers.h"
#include "model/libid.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "panels/changecomponentdialog.h"
#include "panels/propertydock.h"
#include "session/projectsession.h"
#include "symbols/configfolder.h"
#include "symbols/libraryworkspace.h"
#include "symbols/partbinding.h"
#include "symbols/symbolfields.h"
#include "symbols/symbollibrary.h"
#include "symbols/symbolwriter.h"
#include "symedit/symbolnaming.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QUndoStack>

#include <cmath>

namespace {

// The component's own reference wins, and only a blank one falls back to the symbol of its class.
// The result can still be empty, which the callers treat as "not bound to a symbol".
QString effectiveLibId(const Component& component)
{
    const QString own = component.symbolRef.trimmed();
    return own.isEmpty() ? ClassToSymbol::symbolForClass(component.cls) : own;
}

// Tells the two kinds of text changeSymbol accepts apart. "Device:R" is a lib id; "lib/parts" and
// a bare "parts.KICAD_SYM" are files, the latter by its ending in either case.
bool looksLikeFilePath(const QString& text)
{
    return text.contains(QLatin1Char('/')) || text.contains(QLatin1Char('\\')) ||
        text.endsWith(QStringLiteral(".kicad_sym"), Qt::CaseInsensitive);
}

} // namespace

SymbolPanelEdits::SymbolPanelEdits(QWidget* window, ProjectSession& session, SchematicScene* scene,
                                   PropertyDock* propertyDock)
    : m_window(window)
    , m_session(session)
    , m_scene(scene)
{
    if (!propertyDock)
        return;
    connect(propertyDock, &PropertyDock::changeComponentRequested, this, &SymbolPanelEdits::changeSymbol);
    connect(propertyDock, &PropertyDock::libraryPinNameCommit, this, &SymbolPanelEdits::renameLibraryPin);
    // Both hide signals and the offset signal end in applyPinLabelEdit. Each fills the argument
    // its kind does not read with a dummy, 0.0 or false.
    connect(propertyDock, &PropertyDock::symbolHidePinNumbersCommit, this,
            [this](int index, bool hide) { applyPinLabelEdit(index, HidePinNumbers, hide, 0.0); });
    connect(propertyDock, &PropertyDock::symbolHidePinNamesCommit, this,
            [this](int index, bool hide) { applyPinLabelEdit(index, HidePinNames, hide, 0.0); });
    connect(propertyDock, &PropertyDock::symbolPinNameOffsetCommit, this,
            [this](int index, double mm) { applyPinLabelEdit(index, PinNameOffset, false, mm); });
}

// Must pass before components.at(index) is called, which requires an index in range.
bool SymbolPanelEdits::validIndex(int index) const
{
    const Project* project = m_session.project();
    return project && index >= 0 && index < project->components.size();
}

void SymbolPanelEdits::showStatus(const QString& text, int timeoutMs)
{
    emit m_session.statusMessage(text, timeoutMs);
}

void SymbolPanelEdits::changeSymbol(int index, const QString& libIdOrPath)
{
    SymbolLibrary* library = m_session.library();
    QUndoStack* stack = m_session.undoStack();
    if (!validIndex(index) || !library || !stack || libIdOrPath.isEmpty())
        return;
    QString target = libIdOrPath;
    if (looksLikeFilePath(libIdOrPath)) {
        QString error;
        // The file is read before any lookup, so that chooseSymbolOfFile and find() below see the
        // symbols it holds now.
        if (!library->reloadFile(libIdOrPath, &error)) {
            QMessageBox::warning(m_window, tr("Load symbol failed"),
                                 tr("Could not load %1: %2").arg(libIdOrPath, error));
            return;
        }
        // Sent even if the user then cancels the choice, because the library has been reloaded by
        // this point.
        emit m_session.refreshRequested(ProjectSession::Refresh::Palette);
        target = chooseSymbolOfFile(index, libIdOrPath);
    }
    // An empty target means that nothing was found or the user cancelled. An id the library does
    // not know is dropped here without a message, before a command is made for it.
    if (!target.isEmpty() && library->find(target))
        stack->push(new ChangeSymbolCmd(m_session.project(), library, index, target, QString()));
}

// Collects the library's symbols whose source file is this one, then asks only if there are
// several. It relies on changeSymbol having loaded the file and checked the index.
QString SymbolPanelEdits::chooseSymbolOfFile(int index, const QString& path)
{
    const SymbolLibrary* library = m_session.library();
    const QString file = QFileInfo(path).canonicalFilePath();
    QStringList ofFile;
    for (auto it = library->symbols().constBegin(); it != library->symbols().constEnd(); ++it) {
        // Paths are compared in canonical form, so a relative path or a link still matches. A
        // missing file has an empty canonical path; without the isEmpty test it would match each
        // symbol that has no source file.
        if (!file.isEmpty() && QFileInfo(it->sourceFile).canonicalFilePath() == file)
            ofFile.append(it.key());
    }
    if (ofFile.isEmpty()) {
        QMessageBox::warning(m_window, tr("Load symbol failed"), tr("%1 holds no symbol.").arg(path));
        return QString();
    }
    if (ofFile.size() == 1)
        return ofFile.first();
    // Several: the user picks, starting from the one named like the file.
    const QString base = QFileInfo(path).completeBaseName();
    QString preselected = ofFile.first();
    for (const QString& libId : std::as_const(ofFile)) {
        if (libIdSymbolName(libId) == base)
            preselected = libId;
    }
    // The symbol the component uses now beats the one named like the file. With x:A and x:B in
    // B.kicad_sym and the component on x:A, the loop picks x:B and this step changes it to x:A.
    const QString current = effectiveLibId(m_session.project()->components.at(index));
    if (ofFile.contains(current))
        preselected = current;
    ChangeComponentDialog dialog(library, preselected, m_window, ofFile);
    dialog.setWindowTitle(tr("Choose a symbol of %1").arg(QFileInfo(path).fileName()));
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedLibId();
}

// Pushes the rename as an undo command, then brings the pins of the component's stored part, if it
// has one, in line with the renamed symbol.
void SymbolPanelEdits::renameLibraryPin(int index, int pinIndex, const QString& newName)
{
    SymbolLibrary* library = m_session.library();
    QUndoStack* stack = m_session.undoStack();
    if (!validIndex(index) || !library || !stack)
        return;
    const Component component = m_session.project()->components.at(index);
    const QString libId = effectiveLibId(component);
    if (libId.isEmpty()) {
        showStatus(tr("Cannot edit pin name: component is not bound to a symbol."), 4000);
        return;
    }
    const SymbolDef* symbol = library->find(libId);
    // An unchanged name stops here, so that it leaves no empty step on the undo stack.
    if (!symbol || pinIndex < 0 || pinIndex >= symbol->pins.size() || symbol->pins.at(pinIndex).name == newName)
        return;
    if (symbol->sourceFile.isEmpty()) {
        showStatus(tr("Pin edit not persisted: symbol %1 has no source file.").arg(libId), 5000);
        return;
    }
    stack->push(
        new EditLibraryPinNameCmd(library, libId, pinIndex, newName, m_session.libraries().applicationFolder()));

    // push() runs the command at once, which changes the library, so the earlier pointer may no
    // longer be valid and the symbol is looked up again.
    symbol = library->find(libId);
    const QString mpn = resolveComponentMpn(m_session.project(), component).trimmed();
    if (!symbol || mpn.isEmpty())
        return;
    LibraryWorkspace& libraries = m_session.libraries();
    libraries.ensureCustomParts();
    CustomPartStore& store = libraries.partStore();
    // Only a part already in the store is updated; a rename never adds one.
    if (!store.contains(mpn))
        return;
    CustomPart part = store.get(mpn);
    // The whole pin list is rebuilt from the symbol rather than one entry patched, so the part
    // does not need to have its pins in the same order.
    part.pins.clear();
    for (const SymbolPin& pin : symbol->pins)
        part.pins.append({pin.name, pin.number});
    store.put(part);
    store.save();
}

// Works on a copy of the symbol: change one setting, pick the file to write, merge, reload, then
// rebind the component if the edit went into a new copy.
void SymbolPanelEdits::applyPinLabelEdit(int index, int kind, bool flag, double offsetMm)
{
    SymbolLibrary* library = m_session.library();
    if (!validIndex(index) || !library)
        return;
    const Component component = m_session.project()->components.at(index);
    const QString libId = effectiveLibId(component);
    if (libId.isEmpty()) {
        showStatus(tr("Cannot edit pin labels: component is not bound to a symbol."), 4000);
        return;
    }
    const SymbolDef* symbol = library->find(libId);
    if (!symbol)
        return;
    if (symbol->sourceFile.isEmpty()) {
        showStatus(tr("Pin-label edit not persisted: symbol %1 has no source file.").arg(libId), 5000);
        return;
    }

    // The library keeps the file's record until the file is read again below.
    SymbolDef edited = *symbol;
    switch (kind) {
    case HidePinNumbers:
        if (edited.pinNumbersHidden == flag)
            return;
        edited.pinNumbersHidden = flag;
        break;
    case HidePinNames:
        if (edited.pinNamesHidden == flag)
            return;
        edited.pinNamesHidden = flag;
        break;
    // Both sides are shifted by one because qFuzzyCompare is of no use near zero. A stored 0
    // against a new 0 compares 1 with 1 and returns; against 0.5 it compares 1 with 1.5 and goes
    // on to write.
    case PinNameOffset:
        // An offset the library reader would refuse is not written.
        if (!std::isfinite(offsetMm) || std::abs(offsetMm) > kMaxFileMillimetres ||
            qFuzzyCompare(edited.pinNameOffset + 1.0, offsetMm + 1.0))
            return;
        edited.pinNameOffset = offsetMm;
        break;
    // The kind arrives as a plain int, so an unknown value has to end here, before any file is
    // written.
    default:
        return;
    }

    const LibId id = LibId::parse(libId);
    // "Device:R" gives "Device". A lib id without a nickname takes the base name of its file, so
    // "R" from parts.kicad_sym gives "parts".
    QString libraryName = id.hasNickname() ? id.nickname() : QFileInfo(symbol->sourceFile).completeBaseName();
    QString file = m_session.libraries().writableFileFor(symbol->sourceFile);
    // Stays equal to libId unless a copy is made below; that difference is what later decides
    // whether the component is rebound.
    QString boundLibId = libId;
    if (isSystemSymbolFile(file)) {
        // KiCad's installed libraries are never written: the edit becomes this part's own copy in
        // the user's library, under a name that library does not use yet.
        file = userLibraryFile();
        libraryName = userLibraryNickname;
        // The free name has to be settled first, as the new lib id is built from it.
        edited.name = symedit::unusedSymbolName(edited.name, symedit::symbolNamesInFile(file));
        edited.libId = LibId(libraryName, edited.name).format();
        markAsCopyOf(edited, libId);
        boundLibId = edited.libId;
        // The user's library folder may not exist yet, and the file cannot be created without it.
        QDir().mkpath(QFileInfo(file).absolutePath());
    }
    QString error;
    // A failure is reported but does not end the method: the reload and the refreshes still
    // follow.
    if (!SymbolWriter::mergeSymbol(edited, libraryName, file, &error))
        showStatus(tr("Failed to write symbol %1: %2").arg(libId, error), 5000);
    QString reloadError;
    // The symbol pointer must not be used after this call, which replaces the file's records. The
    // code below needs only lib ids and the component copy.
    library->reloadFile(file, &reloadError);

    QUndoStack* stack = m_session.undoStack();
    // The lookup follows the reload on purpose: a copy that did not reach the file is not found,
    // and the component then stays on its old symbol.
    const bool rebound = boundLibId != libId && stack && library->find(boundLibId);
    if (rebound) {
        // Passes the component's present class, since the copy stands for the same part.
        stack->push(new ChangeSymbolCmd(m_session.project(), library, index, boundLibId, component.cls));
        // The palette lists the user's library only as far as its filter knows the symbols.
        if (const auto& filter = m_session.libraries().hooks.applyPaletteSymbolFilter)
            filter();
    }
    emit m_session.refreshRequested(ProjectSession::Refresh::Scene);
    emit m_session.refreshRequested(ProjectSession::Refresh::Palette);
    emit m_session.refreshRequested(ProjectSession::Refresh::Properties);
    if (rebound)
        showStatus(tr("%1 now uses %2, its own copy of %3 (KiCad's library is never changed). Undo goes back.")
                       .arg(component.refdes, boundLibId, libId),
                   8000);
}
