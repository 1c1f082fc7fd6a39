#pragma once

#include "session/idestate.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class CustomPartStore;
class LibraryWorkspace;
class Project;
class QUndoStack;
class SymbolLibrary;
struct SheetEntry;

// The open document and everything that edits, keeps and writes it, without a widget: the
// Project with its sheets, the undo stack, the symbol libraries and the part store (through the
// LibraryWorkspace), the ".scprj" path and the dirty state, and the operations that open, save
// and export. The editor window presents one session; the headless modes drive one directly.
//
// Views follow the session through its signals: they let go of the document on
// projectAboutToBeReplaced, show the document on projectReplaced and activeSheetChanged, and
// refresh on edited and historyCleared. Every operation tolerates the absence of a document.
// GUI thread only.
class ProjectSession : public QObject
{
    Q_OBJECT
public:
    // Parts of the views the library upkeep asks to refresh.
    enum class Refresh {
        Scene,         // rebuild the canvas keeping its selection
        SceneGeometry, // move the canvas items without rebuilding them
        Palette,       // the symbol palette's list
        Bom,           // the BOM panel
        Properties,    // the properties panel
    };
    Q_ENUM(Refresh)

    // Loads the symbol libraries of the configuration folder (see setApplicationFolder).
    explicit ProjectSession(QObject* parent = nullptr);
    ~ProjectSession() override;

    // Where the configuration folder and the programs shipped with the application are looked
    // for; empty (the default) is the executable's folder, which start-up sets. Takes effect for
    // sessions constructed afterwards.
    static void setApplicationFolder(const QString& folder);
    // The folder set, or the executable's folder; never empty.
    static QString applicationFolder();
    // The grid a load puts a drawing on when it is given none: the setting "ui/grid_mm" when
    // it is one the program offers (isOfferedGridMm), else 1.27 mm.
    static double loadingGridMm();
    // Snaps every coordinate of `project` to the grid: gridMm when offered, else loadingGridMm().
    // Returns the number of values moved (0 without a project).
    static int snapToGrid(Project* project, double gridMm);

    // ---- The document ----
    // Null while no document is open.
    Project* project() const { return m_project.get(); }
    // Absolute path of the open ".scprj"; empty while the document has no project file.
    QString projectPath() const { return m_projectPath; }
    bool isDirty() const;
    // The components the command behind the last edited() moved, when it was a move; else empty.
    const QList<int>& movedComponents() const { return m_movedComponents; }
    // The polylines that move rewrote, as (net index, polyline index).
    const QList<QPair<int, int>>& movedPolylines() const { return m_movedPolylines; }
    // The one undo stack of the document; a write that bypasses it calls markDirectEdit.
    QUndoStack* undoStack() const { return m_undoStack.get(); }
    LibraryWorkspace& libraries() const { return *m_libraries; }
    // The loaded symbol library; stable for the session's lifetime.
    SymbolLibrary* library() const;
    // The part store, attached to its folder when the libraries load.
    CustomPartStore& partStore() const;

    // The view state written into a saved project (zoom, centre, tool, theme, layout, grid); the
    // session adds the recent projects itself. Without a source a save stores the defaults.
    void setViewStateSource(std::function<IdeState()> source) { m_viewState = std::move(source); }

    // ---- Opening and saving ----
    // Opens the archive at `path`; on success the document is clean, titled by `path`, and
    // `viewState` (when given) holds the window state stored with it. On failure the open
    // document is left as it was. `warning` (may be null) says what the open left out or changed.
    bool open(const QString& path, IdeState* viewState, QString* error, QString* warning = nullptr);
    // Opens a netlist document (one sheet as a netlist JSON file); it has no project file.
    // `warning` says why a backdrop named beside it was left out.
    bool loadNetlist(const QString& path, QString* error, QString* warning = nullptr);
    // A new document of one empty sheet, untitled and clean.
    void newProject();
    // No document and no project file.
    void close();
    // No document; the project file's path and the sheet list shown are left as they were
    // (the netlist document's New command).
    void dropDocument();
    // Makes `project` the document as it is (no load fix-ups), titled by `path` (empty:
    // untitled), clean and with no undo history.
    void adopt(std::unique_ptr<Project> project, const QString& path = QString());

    // Writes the whole project (every sheet) to `path`, which becomes the project file.
    bool saveAs(const QString& path, QString* error);
    // saveAs to the project file.
    bool save(QString* error);
    // The automatic save: saveAs to the project file, leaving the library files as they are.
    bool autoSave(QString* error);
    // The Save command's full write: symbol folder check, part store, then the project file
    // when there is one. Every failure is collected; `errors` gets them one per line.
    bool flush(QString* errors);
    // Writes the active sheet as a netlist JSON file with its BOM CSV (none for an empty
    // bomPath); the document is then that netlist document and clean.
    bool saveNetlist(const QString& netlistPath, const QString& bomPath, QString* error);
    // Writes the active sheet with the schematic writer of `formatId` into `folder` as files named
    // `baseName`, from the document and the library alone (not the part store). `notes` (may be
    // null) receives what the files hold differently from the sheet (SchematicWriter::writeNotes).
    bool exportSchematic(const QString& formatId, const QString& folder, const QString& baseName, QString* error,
                         QString* notes = nullptr) const;
    // The KiCad writer's "<baseName>.kicad_sch" and "<baseName>.kicad_pro".
    bool exportKicad(const QString& folder, const QString& baseName, QString* error, QString* notes = nullptr) const;
    // The Altium writer's "<baseName>.SchDoc", ".SchLib" and ".PrjPcb".
    bool exportAltium(const QString& folder, const QString& baseName, QString* error, QString* notes = nullptr) const;

    // A sentence naming the symbols the document's parts are drawn with that no library here
    // holds (a project made where other libraries were): those parts are drawn as boxes of their
    // pins. Empty when every symbol is found.
    QString missingSymbolsNote() const;

    // ---- Sheets ----
    // Gives a document without sheets its first one, "Sheet1", from the working set.
    void ensureSheets();
    // Stores the working set and shows sheet `index`; the undo history belongs to the sheet it
    // was made on, so it is cleared. False for a bad index or the sheet already shown.
    bool switchToSheet(int index);
    // Adds an empty sheet named uniqueSheetName(name) and shows it; returns that name.
    QString addSheet(const QString& name);
    // Appends `sheet` (its name already unique) and shows it with its nets named and its
    // components bound to their stored parts; the history is cleared.
    void appendSheet(const SheetEntry& sheet);
    // Renames sheet `index` to uniqueSheetName(name), not counting its own name; returns the
    // new name, or an empty text when nothing changed.
    QString renameSheet(int index, const QString& name);
    // Removes sheet `index` (never the last one) and shows its neighbour.
    bool removeSheet(int index);
    // `base` made a file stem, with "_2", "_3" ... appended until no sheet has that name.
    QString uniqueSheetName(const QString& base) const;

    // ---- Dirty state and undo history ----
    // For a write to the document that bypassed the undo stack: dirty until saved, also when
    // undo or redo returns to the clean index.
    void markDirectEdit();
    // After a save or when the document is replaced: undo stack clean, nothing dirty.
    void markClean();
    // Empties the undo history; unsaved edits stay dirty.
    void clearUndoHistory();

    // ---- Symbols ----
    // The library's symbols (or the symbols the classes map to) changed: fits the active sheet to
    // them, an unsaved change when its drawing moves, and asks the views to show it.
    void symbolsChanged();

    // ---- BOM sidecars ----
    // "<project>_files/bom" beside the project file, else the netlist document's folder, else
    // empty.
    QString sidecarDirectory() const;
    // Writes the active sheet's "<sheet>.sheet_bom.csv" into the sidecar folder.
    void writeSheetBomSidecar();

signals:
    // The document is about to be deleted or replaced: views must drop every pointer into it.
    void projectAboutToBeReplaced();
    // `project` (null when none) is now the document.
    void projectReplaced(Project* project);
    // The working set now holds sheet `index`.
    void activeSheetChanged(int index);
    // The list of sheets or their names changed.
    void sheetsChanged();
    // After every push, undo and redo. geometryOnly: the command now on top only moved items.
    void edited(bool geometryOnly);
    // The undo history was emptied.
    void historyCleared();
    // The dirty state was set or re-evaluated (it may be unchanged).
    void dirtyChanged(bool dirty);
    // The project file or the netlist document's path changed.
    void locationChanged();
    // The project was written to `path` (as passed to the save).
    void saved(const QString& path);
    void recentProjectsChanged();
    // The library upkeep asks a view to refresh.
    void refreshRequested(ProjectSession::Refresh what);
    // Progress worth showing in a status bar for timeoutMs.
    void statusMessage(const QString& text, int timeoutMs);

private:
    bool saveArchive(const QString& path, bool automatic, QString* error);
    // Makes `project` the document, telling the views first. Returns the previous document,
    // which the caller keeps until the undo history that edits it is cleared.
    std::unique_ptr<Project> replaceProject(std::unique_ptr<Project> project);
    // Part-store and class fix-ups of a freshly loaded document.
    void runLoadFixups();
    // Moves legacy sidecars named after the project file into its sidecar folder.
    void migrateSheetSidecars();
    // Stores the working set, loads sheet `index`, fits it to the library and clears the history.
    void showSheet(int index);
    // Puts every pin of the working set where its library symbol has it, dragging the wires
    // along; true when the drawing moved. The views never do this: they only show the document.
    // Loading a document or a sheet fits it as part of reading it, which is no edit; a change of
    // the library that moves the drawing is.
    bool fitSymbols();
    void onCleanChanged(bool clean);
    void onIndexChanged();

    // Declared first so that it is destroyed last: the document borrows its part store.
    std::unique_ptr<LibraryWorkspace> m_libraries;
    std::unique_ptr<Project> m_project;
    // Destroyed before the document: its commands point into it.
    std::unique_ptr<QUndoStack> m_undoStack;
    QString m_projectPath;
    bool m_directEditsPending = false;
    bool m_clearingHistory = false;
    QList<int> m_movedComponents;
    QList<QPair<int, int>> m_movedPolylines;
    int m_lastIndex = 0; // the undo stack's index at the last indexChanged
    std::function<IdeState()> m_viewState;
};
