/*
 * Holds the one open document and carries it through opening, editing, saving and closing. A
 * loader fills a fresh project, replaceProject swaps it in and passes it to the library workspace,
 * and signals tell the views what to show again. Unsaved state comes from two sources, the undo
 * stack's clean index and a flag for edits that bypass the stack, and both meet in the project's
 * dirty flag. The active sheet is edited in a working set, which has to be stored back into the
 * sheet list before another sheet is loaded or the archive is written. A replaced document must
 * stay alive until the undo history is cleared, because the commands there edit it.
 */
#include "session/projectsession.h"

#include "canvas/movecmd.h"

#include "io/schematicformat.h"
#include "model/filenames.h"
#include "model/gridsnap.h"
#include "model/netlistload.h"
#include "model/project.h"
#include "session/projectarchive.h"
#include "session/recentprojects.h"
#include "symbols/classfromsymbols.h"
#include "symbols/configfolder.h"
#include "symbols/libraryworkspace.h"
#include "symbols/sheetbomcsv.h"
#include "symbols/symbolfit.h"
#include "symbols/symbollibrary.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QSet>
#include <QSettings>
#include <QUndoCommand>
#include <QUndoStack>

#include <utility>

namespace {

// Passed to ensureFirstSheet wherever a document needs a sheet, and the last fallback for a
// sidecar's file name.
const QString kFirstSheet = QStringLiteral("Sheet1");
const QLatin1String kSheetBomSuffix(".sheet_bom.csv");
// Files with this suffix are only moved by migrateSheetSidecars; nothing in this class writes
// them.
const QLatin1String kImportBomSuffix(".import_bom.csv");

// Shared by all sessions of the process. The constructor reads it, so setApplicationFolder has to
// run before a session is created for the folder to reach that session's library workspace.
QString& applicationFolderSetting()
{
    static QString folder;
    return folder;
}

// Move, rotate, mirror, label move and net-label move change only where items stand.
bool isGeometryOnlyCommand(int id)
{
    // The numbers must match the id() values of the undo commands. An id that is not listed,
    // including the -1 of a command without one, counts as a change of content, which costs a full
    // refresh and a new BOM sidecar but misses nothing.
    static const QSet<int> ids{1, 3, 4, 26, 28};
    return ids.contains(id);
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

// The hooks are set before the libraries are loaded, so a callback during loading already finds
// its target. No project exists at that point; the functions behind the hooks cope with a null
// m_project.
ProjectSession::ProjectSession(QObject* parent)
    : QObject(parent)
    , m_libraries(std::make_unique<LibraryWorkspace>(applicationFolderSetting()))
    , m_undoStack(std::make_unique<QUndoStack>())
{
    m_libraries->setSystemSymbolFolders(systemSymbolFolders());
    LibraryWorkspace::Hooks& hooks = m_libraries->hooks;
    hooks.refreshScene = [this] { symbolsChanged(); };
    hooks.syncSceneGeometry = [this] { emit refreshRequested(Refresh::SceneGeometry); };
    hooks.refreshPalette = [this] { emit refreshRequested(Refresh::Palette); };
    hooks.refreshBomDock = [this] { emit refreshRequested(Refresh::Bom); };
    hooks.refreshPropertyDock = [this] { emit refreshRequested(Refresh::Properties); };
    hooks.writeSheetBomSidecar = [this] { writeSheetBomSidecar(); };
    hooks.showStatusMessage = [this](const QString& text, int timeoutMs) { emit statusMessage(text, timeoutMs); };
    hooks.isClosingDown = [] { return QCoreApplication::closingDown(); };
    m_libraries->loadSymbolLibraries();

    connect(m_undoStack.get(), &QUndoStack::cleanChanged, this, &ProjectSession::onCleanChanged);
    connect(m_undoStack.get(), &QUndoStack::indexChanged, this, &ProjectSession::onIndexChanged);
}

ProjectSession::~ProjectSession()
{
    // No command may outlive the document it edits, and nobody listens any more.
    m_undoStack->blockSignals(true);
    // Clearing would otherwise emit indexChanged and run onIndexChanged, which can write a BOM
    // sidecar, in a session that is being taken apart.
    m_undoStack->clear();
}

void ProjectSession::setApplicationFolder(const QString& folder)
{
    applicationFolderSetting() = folder;
}

QString ProjectSession::applicationFolder()
{
    return resolvedApplicationFolder(applicationFolderSetting());
}

// The stored value is checked as well as read: a setting that is missing, not a number or not
// among the offered pitches gives kConnectionGridMm.
double ProjectSession::loadingGridMm()
{
    const double gridMm = QSettings().value(QStringLiteral("ui/grid_mm"), kConnectionGridMm).toDouble();
    return isOfferedGridMm(gridMm) ? gridMm : kConnectionGridMm;
}

// A pitch that isOfferedGridMm rejects is replaced by the stored one, so the result never depends
// on an unchecked number. snapAll takes the pitch twice, first multiplied by ten: 2.5 becomes the
// pair 25 and 2.5. Without a project nothing is snapped and 0 is returned.
int ProjectSession::snapToGrid(Project* project, double gridMm)
{
    if (!isOfferedGridMm(gridMm))
        gridMm = loadingGridMm();
    if (!project)
        return 0;
    return project->snapAll(gridMm * 10.0, gridMm);
}

bool ProjectSession::isDirty() const
{
    return m_project && m_project->dirty;
}

SymbolLibrary* ProjectSession::library() const
{
    return m_libraries->library();
}

CustomPartStore& ProjectSession::partStore() const
{
    return m_libraries->partStore();
}

// ---- Replacing the document -------------------------------------------------------------------

std::unique_ptr<Project> ProjectSession::replaceProject(std::unique_ptr<Project> project)
{
    // Emitted while m_project is still the old document, so listeners can let go of it in time.
    // The caller must hold the returned pointer until clearUndoHistory has run, since commands on
    // the stack may still refer to the old project. The new project may be null.
    emit projectAboutToBeReplaced();
    std::unique_ptr<Project> previous = std::exchange(m_project, std::move(project));
    m_libraries->setProject(m_project.get());
    return previous;
}

// Brings a freshly loaded project and the custom parts into line. The steps build on each other:
// the system libraries come before the classes that are derived from symbols, and parts are filled
// in and components linked to them before orphans are pruned, so that pruning sees the links as
// they end up.
void ProjectSession::runLoadFixups()
{
    m_libraries->ensureCustomParts();
    // Lib ids of KiCad's standard libraries that the configuration folder lacks.
    m_libraries->loadSystemLibrariesForProject();
    if (m_project && library())
        normalizeClassesFromSymbols(*m_project, *library());
    m_libraries->backfillCustomParts();
    m_libraries->relinkComponentsToCustomParts();
    // The part store is written only when pruning removed something, so a load with no orphans
    // does not write it at this step.
    if (m_libraries->pruneOrphanCustomParts() > 0)
        m_libraries->partStore().save();
    m_libraries->pruneCrossKeyedCustomParts();
}

bool ProjectSession::open(const QString& path, IdeState* viewState, QString* error, QString* warning)
{
    // The archive is read into a separate project and view state. If reading fails, the current
    // document, its path and its undo history are untouched and viewState is not written.
    auto fresh = std::make_unique<Project>();
    IdeState state;
    QString openError;
    if (!ProjectArchive::open(path, fresh.get(), &state, &openError, warning)) {
        setError(error, openError);
        return false;
    }
    // The project holds the drawing as it was saved; its grid is for the edits to come. Snapping
    // it here moved parts off their wires and folded wire corners away on every open.

    // The old document goes once its undo history is gone: no command outlives what it edits.
    const std::unique_ptr<Project> previous = replaceProject(std::move(fresh));
    runLoadFixups();
    m_projectPath = QFileInfo(path).absoluteFilePath();
    // Needs the new m_projectPath, from which both the old and the new place of the sidecars are
    // worked out.
    migrateSheetSidecars();
    m_project->ensureFirstSheet(kFirstSheet);
    fitSymbols();
    emit sheetsChanged();
    emit projectReplaced(m_project.get());

    clearUndoHistory();
    // Until this call the pending-edit flag may still describe the previous document, and the load
    // steps may have marked the new one as changed. A document that was just opened starts out
    // clean.
    markClean();
    RecentProjects::push(m_projectPath);
    emit recentProjectsChanged();
    emit locationChanged();
    if (viewState)
        *viewState = state;
    return true;
}

bool ProjectSession::loadNetlist(const QString& path, QString* error, QString* warning)
{
    auto fresh = std::make_unique<Project>();
    QString loadError;
    if (!loadNetlistJson(path, *fresh, &loadError, warning)) {
        setError(error, loadError);
        return false;
    }
    // Snapping happens before the project is swapped in, so no view sees the unsnapped positions.
    // The 0.0 asks for the stored pitch, provided isOfferedGridMm does not count it as a pitch.
    snapToGrid(fresh.get(), 0.0);

    const std::unique_ptr<Project> previous = replaceProject(std::move(fresh));
    // A netlist document is not the archive that was open before: a later save of the project
    // file must not write this document into it.
    m_projectPath.clear();
    runLoadFixups();
    m_project->ensureFirstSheet(kFirstSheet);
    fitSymbols();
    emit sheetsChanged();
    emit projectReplaced(m_project.get());

    clearUndoHistory();
    markClean();
    emit locationChanged();
    return true;
}

// Works in two steps: the old document goes first, together with its path and history, and only
// then is the empty one put in place. For a moment there is no project, so listeners to
// dirtyChanged must cope with that. The load fixups are not needed, as an empty project has
// nothing to repair.
void ProjectSession::newProject()
{
    const std::unique_ptr<Project> previous = replaceProject(nullptr);
    m_projectPath.clear();
    clearUndoHistory();
    markClean();

    replaceProject(std::make_unique<Project>());
    m_libraries->ensureCustomParts();
    m_project->ensureFirstSheet(kFirstSheet);
    emit sheetsChanged();
    emit projectReplaced(m_project.get());
    // Set last because adding the first sheet, or a listener of the signals above, may have marked
    // the new project as changed.
    m_project->dirty = false;
    emit locationChanged();
}

// The views hear of the null project before the undo history is cleared. That works because the
// old document is held in a local until the function returns.
void ProjectSession::close()
{
    const std::unique_ptr<Project> previous = replaceProject(nullptr);
    m_projectPath.clear();
    emit sheetsChanged();
    emit projectReplaced(nullptr);
    clearUndoHistory();
    markClean();
    emit locationChanged();
}

// Unlike close, this emits neither sheetsChanged nor projectReplaced and leaves m_projectPath as
// it is. Listeners hear projectAboutToBeReplaced before the project goes.
void ProjectSession::dropDocument()
{
    const std::unique_ptr<Project> previous = replaceProject(nullptr);
    clearUndoHistory();
    markClean();
    emit locationChanged();
}

// Takes over a project that is already prepared: no load fixups run, no first sheet is added and
// sheetsChanged is not emitted. An empty path makes the document untitled, so save refuses until
// saveAs has given it a file.
void ProjectSession::adopt(std::unique_ptr<Project> project, const QString& path)
{
    const std::unique_ptr<Project> previous = replaceProject(std::move(project));
    m_projectPath = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    fitSymbols();
    emit projectReplaced(m_project.get());
    clearUndoHistory();
    markClean();
    emit locationChanged();
}

// ---- Saving -----------------------------------------------------------------------------------

bool ProjectSession::saveArchive(const QString& path, bool automatic, QString* error)
{
    if (!m_project) {
        setError(error, QStringLiteral("No project loaded."));
        return false;
    }
    m_project->ensureFirstSheet(kFirstSheet);
    // The latest edits are in the working set. Without this the archive would hold the active
    // sheet as it was when last stored.
    m_project->storeActiveSheet();

    ProjectArchive archive;
    archive.project = m_project.get();
    archive.path = path;
    archive.library = library();
    archive.autoSave = automatic;
    if (m_viewState)
        archive.ide = m_viewState();
    // Replaces whatever list the view state callback supplied; the recent projects come from
    // RecentProjects alone.
    archive.ide.recents = RecentProjects::list();

    // Component edits are carried over to the custom parts before the archive is written. The
    // store is saved only if the sync or the pruning changed it, and it stays saved even if the
    // archive then fails.
    const bool synced = m_libraries->syncCustomPartsFromComponents();
    const int pruned = m_libraries->pruneOrphanCustomParts();
    if (synced || pruned > 0)
        m_libraries->partStore().save();

    QString saveError;
    // On failure the function leaves here with the project path, the dirty flag and the undo
    // stack's clean index unchanged, so the document still counts as unsaved if it did before.
    if (!archive.save(&saveError)) {
        setError(error, saveError);
        return false;
    }

    // Callers such as save pass m_projectPath itself as path. The absolute form is computed in
    // full before it is assigned, and from here on path then reads as the new value.
    m_projectPath = QFileInfo(path).absoluteFilePath();
    migrateSheetSidecars();
    markClean();
    RecentProjects::push(m_projectPath);
    emit recentProjectsChanged();
    emit locationChanged();
    m_libraries->reloadLibraryFilesAfterSave(!automatic);
    emit saved(path);
    return true;
}

bool ProjectSession::saveAs(const QString& path, QString* error)
{
    return saveArchive(path, false, error);
}

// With no project at all the check lets the call through, and saveArchive answers with its own "No
// project loaded." message.
bool ProjectSession::save(QString* error)
{
    if (m_projectPath.isEmpty() && m_project) {
        setError(error, QStringLiteral("The project has no project file yet."));
        return false;
    }
    return saveArchive(m_projectPath, false, error);
}

// Differs from save in the flag alone. The flag lets the archive reuse unchanged backdrop pictures
// and is handed on, inverted, to the reload of the library files.
bool ProjectSession::autoSave(QString* error)
{
    if (m_projectPath.isEmpty() && m_project) {
        setError(error, QStringLiteral("The project has no project file yet."));
        return false;
    }
    return saveArchive(m_projectPath, true, error);
}

// Runs three independent steps: the symbol folder, the custom-parts index and the project archive.
// A failed step does not stop the next; the messages are collected and returned one per line. A
// part store that is not ready, or a project without a file, is skipped and does not count as a
// failure.
bool ProjectSession::flush(QString* errors)
{
    QStringList failures;

    const QString symbolsFolder =
        QFileInfo(m_libraries->configFolder() + QStringLiteral("/symbols")).absoluteFilePath();
    if (QDir().mkpath(symbolsFolder) && QFileInfo(symbolsFolder).isWritable()) {
        qInfo("[flush] symbol library dir verified (symbols merged eagerly on fetch): %s",
              qUtf8Printable(symbolsFolder));
    } else {
        failures << tr("Symbol library directory is not writable: %1").arg(symbolsFolder);
    }

    if (!m_libraries->customPartsReady()) {
        qInfo("[flush] custom-parts index skipped (library not initialised)");
    } else if (m_libraries->partStore().save()) {
        qInfo("[flush] custom-parts index written");
    } else {
        failures << tr("Failed to write custom-parts index.");
    }

    if (m_project && !m_projectPath.isEmpty()) {
        // A copy, because saveArchive assigns m_projectPath while its path parameter is still in
        // use.
        const QString target = m_projectPath;
        QString error;
        if (saveArchive(target, false, &error))
            qInfo("[flush] project archive written: %s", qUtf8Printable(target));
        else
            failures << tr("Failed to write project archive: %1").arg(error);
    } else {
        qInfo("[flush] project archive skipped (no project / untitled)");
    }

    if (failures.isEmpty())
        return true;
    setError(errors, failures.join(QLatin1Char('\n')));
    return false;
}

bool ProjectSession::saveNetlist(const QString& netlistPath, const QString& bomPath, QString* error)
{
    if (!m_project) {
        setError(error, QStringLiteral("No project loaded."));
        return false;
    }
    QString saveError;
    if (!m_project->saveNetlistJson(netlistPath, bomPath, &saveError)) {
        setError(error, saveError);
        return false;
    }
    // Set before the sidecar is written below: without a project file, sidecarDirectory takes the
    // folder from this path.
    m_project->netlistPath = QFileInfo(netlistPath).absoluteFilePath();
    if (!bomPath.isEmpty())
        m_project->bomCsvPath = QFileInfo(bomPath).absoluteFilePath();
    markClean();
    emit locationChanged();
    writeSheetBomSidecar();
    return true;
}

bool ProjectSession::exportSchematic(const QString& formatId, const QString& folder, const QString& baseName,
                                     QString* error, QString* notes) const
{
    if (!m_project) {
        setError(error, QStringLiteral("No project loaded."));
        return false;
    }
    const SchematicWriter* writer = schematicWriterFor(formatId);
    if (!writer) {
        setError(error, QStringLiteral("no schematic writer for %1").arg(formatId));
        return false;
    }
    // The differences are worked out only for a caller that hears of them.
    QString changes;
    // A null last argument tells the writer that nobody wants the list of changes. On failure
    // notes keeps what it held.
    if (!writer->write(*m_project, library(), nullptr, folder, baseName, error, notes ? &changes : nullptr))
        return false;
    if (notes) {
        // What the file draws otherwise than the sheet is said here as the window's box says it.
        QStringList lines;
        for (const QString& text : {writer->writeNotes(*m_project, library()), changes}) {
            if (!text.isEmpty())
                lines.append(text);
        }
        *notes = lines.join(QLatin1Char('\n'));
    }
    return true;
}

// Looks through the working set as well as the stored sheets, since the active sheet's entry may
// lag behind its latest edits. Each reference is resolved once: a symbol used by ten parts on
// three sheets gives one entry in the sorted list. Parts without a reference are passed over, and
// an empty result means there is nothing to report.
QString ProjectSession::missingSymbolsNote() const
{
    SymbolLibrary* symbols = library();
    if (!m_project || !symbols)
        return QString();
    QStringList missing;
    QSet<QString> seen;
    const auto look = [&](const QList<Component>& components) {
        for (const Component& c : components) {
            if (c.symbolRef.isEmpty() || seen.contains(c.symbolRef))
                continue;
            seen.insert(c.symbolRef);
            if (!symbols->resolve(c.symbolRef))
                missing.append(c.symbolRef);
        }
    };
    look(m_project->components);
    for (const SheetEntry& sheet : std::as_const(m_project->sheets))
        look(sheet.components);
    if (missing.isEmpty())
        return QString();
    missing.sort();
    return tr("%n symbol(s) the parts are drawn with are in no library here, so those parts show as boxes of "
              "their pins: %1",
              nullptr, int(missing.size()))
        .arg(missing.join(QStringLiteral(", ")));
}

bool ProjectSession::exportKicad(const QString& folder, const QString& baseName, QString* error, QString* notes) const
{
    return exportSchematic(QStringLiteral("kicad"), folder, baseName, error, notes);
}

bool ProjectSession::exportAltium(const QString& folder, const QString& baseName, QString* error, QString* notes) const
{
    return exportSchematic(QStringLiteral("altium"), folder, baseName, error, notes);
}

// ---- Sheets -----------------------------------------------------------------------------------

void ProjectSession::ensureSheets()
{
    if (m_project)
        m_project->ensureFirstSheet(kFirstSheet);
}

// Needs a project and a valid index; the callers check both. The working set is stored first
// because loading the other sheet replaces it. Unsaved edits stay marked, as clearUndoHistory
// keeps the dirty state.
void ProjectSession::showSheet(int index)
{
    m_project->storeActiveSheet();
    m_project->loadSheet(index);
    // The undo history belongs to the sheet it was made on.
    clearUndoHistory();
    fitSymbols();
}

// Returns whether the drawing changed. The loading functions ignore the result because they mark
// the document clean afterwards, while symbolsChanged turns it into an unsaved edit.
bool ProjectSession::fitSymbols()
{
    if (!m_project || !library())
        return false;
    return applySymbolFit(*m_project, library(), kSymbolFitTolerance).drawingChanged;
}

void ProjectSession::symbolsChanged()
{
    if (fitSymbols())
        markDirectEdit();
    emit refreshRequested(Refresh::Scene);
}

bool ProjectSession::switchToSheet(int index)
{
    if (!m_project || index < 0 || index >= m_project->sheets.size() || index == m_project->currentSheet)
        return false;
    showSheet(index);
    emit activeSheetChanged(index);
    return true;
}

QString ProjectSession::addSheet(const QString& name)
{
    if (!m_project)
        return {};
    // Worked out before the new entry is in the list, so the sheet cannot collide with itself.
    const QString unique = uniqueSheetName(name);
    m_project->storeActiveSheet();
    SheetEntry sheet;
    sheet.name = unique;
    m_project->sheets.append(sheet);
    markDirectEdit();
    showSheet(int(m_project->sheets.size()) - 1);
    emit activeSheetChanged(m_project->currentSheet);
    emit sheetsChanged();
    return unique;
}

// Adds a sheet that already has content, under the name it carries. Once it is the working set,
// its nets are named and its components are linked to custom parts, which addSheet can skip for an
// empty sheet.
void ProjectSession::appendSheet(const SheetEntry& sheet)
{
    if (!m_project)
        return;
    m_project->storeActiveSheet();
    m_project->sheets.append(sheet);
    markDirectEdit();
    showSheet(int(m_project->sheets.size()) - 1);
    m_project->assignNetNames();
    m_libraries->ensureCustomParts();
    m_libraries->relinkComponentsToCustomParts();
    emit activeSheetChanged(m_project->currentSheet);
    emit sheetsChanged();
}

QString ProjectSession::renameSheet(int index, const QString& name)
{
    if (!m_project || index < 0 || index >= m_project->sheets.size())
        return {};
    const QString wanted = name.trimmed();
    if (wanted.isEmpty() || wanted == m_project->sheets.at(index).name)
        return {};
    // The sheet must not count as taking its own new name.
    m_project->sheets[index].name.clear();
    // With sheets "Power" and "Power_2", renaming the second to "Power" finds that name taken and
    // tries "Power_2". Its own entry is blank by now, so it gets "Power_2" again rather than
    // "Power_3". The caller should show the returned name, which can differ from the one asked
    // for.
    const QString unique = uniqueSheetName(wanted);
    m_project->sheets[index].name = unique;
    markDirectEdit();
    emit sheetsChanged();
    return unique;
}

bool ProjectSession::removeSheet(int index)
{
    // The last remaining sheet cannot be removed, so a project keeps at least one.
    if (!m_project || index < 0 || index >= m_project->sheets.size() || m_project->sheets.size() == 1)
        return false;
    // Has to come before the removal, while currentSheet still matches the position of the active
    // sheet in the list.
    m_project->storeActiveSheet();
    m_project->sheets.removeAt(index);
    const int last = int(m_project->sheets.size()) - 1;
    // The limit matters when the active sheet was at the end: with three sheets and index 2
    // removed, last is 1 and sheet 1 is loaded.
    m_project->loadSheet(qMin(m_project->currentSheet, last));
    fitSymbols();
    markDirectEdit();
    clearUndoHistory();
    emit activeSheetChanged(m_project->currentSheet);
    emit sheetsChanged();
    return true;
}

// Compares sanitized names, with case counting. If "Main" is taken the next tries are "Main_2",
// "Main_3" and so on; the loop ends because the list of sheets is finite.
QString ProjectSession::uniqueSheetName(const QString& base) const
{
    const QString clean = sanitizeFileStem(base);
    if (!m_project)
        return clean;
    const auto taken = [this](const QString& name) {
        for (const SheetEntry& sheet : std::as_const(m_project->sheets)) {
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

// ---- Dirty state and undo history ---------------------------------------------------------------

void ProjectSession::markDirectEdit()
{
    if (!m_project)
        return;
    m_project->dirty = true;
    m_directEditsPending = true;
    emit dirtyChanged(true);
}

void ProjectSession::markClean()
{
    // Reset before setClean, which may call onCleanChanged at once: that handler would otherwise
    // see the pending edits and set the dirty flag again.
    m_directEditsPending = false;
    m_undoStack->setClean();
    if (m_project)
        m_project->dirty = false;
    emit dirtyChanged(false);
}

void ProjectSession::clearUndoHistory()
{
    // Clearing returns the stack to its clean index, which would clear the dirty flag: edits
    // made before are no longer undoable, but they are still unsaved.
    const bool unsaved = isDirty();
    {
        // Tells onIndexChanged, which runs inside clear, to emit historyCleared instead of edited.
        // The rollback restores the flag at the end of the block.
        const QScopedValueRollback<bool> clearing(m_clearingHistory, true);
        m_undoStack->clear();
    }
    // Restores the state through the pending flag, because the emptied stack counts as clean and
    // can no longer stand for the lost commands.
    if (unsaved)
        markDirectEdit();
}

void ProjectSession::onCleanChanged(bool clean)
{
    // Writes that bypassed the undo stack are not undone by returning to the clean index.
    if (m_project)
        m_project->dirty = !clean || m_directEditsPending;
    emit dirtyChanged(isDirty());
}

void ProjectSession::onIndexChanged()
{
    // The command just applied (push or redo) or just taken back (undo): what it touched is
    // what the views must show again.
    int id = -1;
    bool joinedNets = false;
    const int index = m_undoStack->index();
    // The index is the number of applied commands. Going from 2 to 3 applied command 2, which is
    // index - 1; going from 3 back to 2 took back command 2, which is index itself. After a clear
    // the count is 0, so no command is looked up.
    const int changed = index < m_lastIndex ? index : index - 1;
    // Updated before any signal goes out, as are the moved lists below, so a slot that reads them
    // sees the state of this change.
    m_lastIndex = index;
    m_movedComponents.clear();
    m_movedPolylines.clear();
    if (changed >= 0 && changed < m_undoStack->count()) {
        if (const QUndoCommand* command = m_undoStack->command(changed)) {
            id = command->id();
            if (const auto* move = dynamic_cast<const MoveCmd*>(command)) {
                m_movedComponents = move->componentIndices();
                m_movedPolylines = move->rewrittenPolylines();
                // Pins that met other pins joined their nets: the sheet is shown afresh.
                joinedNets = move->joinsNets();
            }
        }
    }
    const bool geometryOnly = isGeometryOnlyCommand(id) && !joinedNets;
    if (m_clearingHistory)
        emit historyCleared();
    else
        emit edited(geometryOnly);
    // Moves do not alter the BOM, so the file is not rewritten for each one. Clearing the history
    // does write it, since no command id is known then.
    if (!geometryOnly)
        writeSheetBomSidecar();
}

// ---- BOM sidecars -----------------------------------------------------------------------------

QString ProjectSession::sidecarDirectory() const
{
    if (!m_projectPath.trimmed().isEmpty()) {
        const QFileInfo file(m_projectPath);
        return file.absolutePath() + QLatin1Char('/') + file.completeBaseName() + QStringLiteral("_files/bom");
    }
    if (m_project && !m_project->netlistPath.trimmed().isEmpty())
        return QFileInfo(m_project->netlistPath).absolutePath();
    return {};
}

void ProjectSession::writeSheetBomSidecar()
{
    if (!m_project)
        return;
    const QString folder = sidecarDirectory();
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    m_libraries->ensureCustomParts();

    QString name;
    if (!m_project->sheets.isEmpty() && m_project->currentSheet >= 0 &&
        m_project->currentSheet < m_project->sheets.size())
        name = m_project->sheets.at(m_project->currentSheet).name;
    // A netlist document may have an unnamed sheet; its file name then serves instead. From
    // amp.netlist.json the base name is "amp.netlist", and cutting the 8 characters of ".netlist"
    // leaves "amp".
    if (name.trimmed().isEmpty() && !m_project->netlistPath.trimmed().isEmpty()) {
        name = QFileInfo(m_project->netlistPath).completeBaseName();
        if (name.endsWith(QLatin1String(".netlist"), Qt::CaseInsensitive))
            name.chop(8);
    }
    if (name.trimmed().isEmpty())
        name = kFirstSheet;

    const QString file = folder + QLatin1Char('/') + sanitizeFileStem(name) + kSheetBomSuffix;
    QString error;
    // A failed write is only logged: the sidecar accompanies an edit or a save, which should not
    // fail because of it.
    if (!exportSheetBomCsv(*m_project, file, &error))
        qWarning().noquote() << "[sheet-bom]" << error;
}

void ProjectSession::migrateSheetSidecars()
{
    if (m_projectPath.trimmed().isEmpty())
        return;
    const QString target = sidecarDirectory();
    if (target.isEmpty())
        return;

    // Only the sidecars named after this project's file are its own: the folder may hold other
    // projects and netlist documents, whose files must stay where they are.
    const QFileInfo projectFile(m_projectPath);
    const QString stem = projectFile.completeBaseName();
    const QDir folder = projectFile.absoluteDir();
    QStringList legacy;
    const QStringList names = folder.entryList(
        {QStringLiteral("*") + kSheetBomSuffix, QStringLiteral("*") + kImportBomSuffix}, QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        for (const QLatin1String& suffix : {kSheetBomSuffix, kImportBomSuffix}) {
            // The three tests together accept exactly the stem followed by the suffix. For the
            // stem "amp", amp.sheet_bom.csv fits with 3 + 14 characters, while amp2.sheet_bom.csv
            // is one too long and stays where it is. Only the suffix ignores case.
            if (name.size() == stem.size() + suffix.size() && name.endsWith(suffix, Qt::CaseInsensitive) &&
                name.startsWith(stem))
                legacy << name;
        }
    }
    if (legacy.isEmpty())
        return;

    QDir().mkpath(target);
    for (const QString& name : std::as_const(legacy)) {
        const QString from = folder.filePath(name);
        const QString to = target + QLatin1Char('/') + name;
        // A file already at the target wins. The old sheet BOM is deleted, since
        // writeSheetBomSidecar produces that kind of file from the project; an import BOM cannot
        // be produced again here, so the old one is left in place.
        if (QFileInfo::exists(to)) {
            if (name.endsWith(kSheetBomSuffix, Qt::CaseInsensitive))
                QFile::remove(from);
            continue;
        }
        QFile::rename(from, to);
    }
}
