#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <future>
#include <memory>
#include <utility>

#include "model/component.h"
#include "symbols/custompartstore.h"
#include "symbols/symbollibrary.h"

class Project;

// The main window's symbol libraries and part store with the upkeep that keeps them, the open
// project and the library folders on disk in step: start-up loading, reloads, the JSON/symbol
// pair sync, binding components to stored parts, write-back into the store and the store's
// invariants. It owns the SymbolLibrary (created by loadSymbolLibraries) and the
// CustomPartStore, borrows the open Project, and reaches the views only through Hooks.
// GUI thread only.
class LibraryWorkspace
{
public:
    // View refreshes the window provides; each may be left empty.
    struct Hooks
    {
        std::function<void()> refreshScene;      // rebuild keeping the selection
        std::function<void()> syncSceneGeometry; // update items without rebuilding
        std::function<void()> applyPaletteSymbolFilter;
        std::function<void()> refreshPalette;
        std::function<void()> refreshBomDock;
        std::function<void()> refreshPropertyDock;
        std::function<void()> writeSheetBomSidecar;
        std::function<void(const QString& text, int timeoutMs)> showStatusMessage;
        std::function<bool()> isClosingDown;
    };

    // `applicationFolder` is where the configuration folder is looked for; empty means the
    // executable's folder.
    explicit LibraryWorkspace(const QString& applicationFolder = QString());
    ~LibraryWorkspace();
    LibraryWorkspace(const LibraryWorkspace&) = delete;
    LibraryWorkspace& operator=(const LibraryWorkspace&) = delete;

    QString applicationFolder() const { return m_applicationFolder; }
    // The KiCad installations (read-only): tried when no local library loads, and behind the
    // local libraries for lib ids they lack.
    void setSystemSymbolFolders(const QStringList& folders) { m_systemFolders = folders; }
    QStringList systemSymbolFolderList() const { return m_systemFolders; }

    Project* project() const { return m_project; }
    // Borrowed; the next ensureCustomParts points its partStore at this workspace's store.
    void setProject(Project* project) { m_project = project; }

    // Null until loadSymbolLibraries (or createLibrary) made it; then stable until destruction.
    SymbolLibrary* library() const { return m_library.get(); }
    SymbolLibrary& createLibrary();
    CustomPartStore& partStore() { return m_store; }
    const CustomPartStore& partStore() const { return m_store; }
    bool customPartsReady() const { return m_customPartsReady; }
    bool jsonPairSyncRunning() const { return m_jsonPairSyncRunning; }

    Hooks hooks;

    // ---- Configuration folder ----
    // The per-user configuration folder, where every run-time write goes (userConfigFolder()).
    QString configFolder() const;
    // Where a change to a symbol read from `sourceFile` is written (writableLibraryFile()).
    QString writableFileFor(const QString& sourceFile) const;
    // The shipped symbols folder (read only): the first existing "config/symbols",
    // "../config/symbols" beside the executable; else empty.
    static QString resolveSymbolsDir(const QString& applicationFolder = QString());
    // Library nicknames of the files in the shipped and the user's symbols folders, sorted
    // ignoring case.
    static QStringList onDiskLibraryNames(const QString& applicationFolder = QString());

    // ---- Part store set-up, fields and pair sync (workspacepairsync.cpp) ----
    // Attaches the store to the user's "custom_parts" once and points the project at it.
    void ensureCustomParts();
    // Gives every symbol of the program's own libraries a stored part and fills blank fields
    // of stored parts from their symbols; saves when something changed.
    void backfillCustomParts();
    // Rewrites the .kicad_sym file of each library so its symbols carry the stored parts' fields;
    // a symbol that says what its part says is left as it is. Never re-enters itself.
    void syncJsonSymbolPairs(const QStringList& libraries);
    // The same after a store save, for the parts changed since they were last brought in step:
    // a symbol whose part nobody changed keeps what the user gave it, also where they differ.
    void syncChangedJsonSymbolPairs(const QStringList& libraries);
    // Fills a stored part's blank value: the passive value in its description, else its MPN.
    static void seedPartValue(CustomPart& part, const QString& classHint);
    void applySymbolLabelLayout(QList<Component>& components) const;

    // ---- Binding components to stored parts (workspacebinding.cpp) ----
    void relinkComponentsToCustomParts();
    void reloadCustomParts();
    CustomPart customPartFor(const QString& mpn);
    QString findSymbolLibIdForMpn(const QString& mpn) const;

    // ---- Write-back and invariants (workspaceinvariants.cpp) ----
    bool syncCustomPartsFromComponents();
    void writeBomMetaToCustomPart(const QString& groupKey);
    void writePowerCustomPart(const QString& name, const QString& libId, const QString& library);
    // The three invariants remove only parts that hold nothing of their own
    // (CustomPart::holdsOwnData): what a user entered or a fetch brought goes by an explicit
    // delete alone, never because another document was opened, loaded or saved.
    int pruneStockLeafCustomParts();
    // Keeps a part its symbol names as its own part number (symbolPartNumber).
    int pruneCrossKeyedCustomParts();
    // Leaves saving to the caller. Prunes nothing while a library file was left out: its parts
    // only look orphaned until it is read again; keeps a part whose symbol is loaded.
    int pruneOrphanCustomParts();

    // Symbols the program made that could not be written into their library file (a read-only
    // configuration folder): they are used from memory, so a project saved now names symbols no
    // file holds. The road that made them takes the notes to tell the user.
    void noteUnsavedSymbols(const QString& note) { m_unsavedSymbols.append(note); }
    QStringList takeUnsavedSymbolNotes() { return std::exchange(m_unsavedSymbols, {}); }

    // ---- Loading and reload (workspaceloading.cpp) ----
    void loadSymbolLibraries();
    // The library files loadSymbolLibraries could not use and left out, each as "<file>:
    // <reason>" (a file that does not parse, a symbol with a number out of range); the program
    // runs without their symbols.
    QStringList skippedLibraries() const { return m_skippedLibraries; }
    // The same worded for the user, one line each ("Symbol library left out: ..."); empty when
    // every file was read.
    QString skippedLibrariesWarning() const;
    // What the start left out, one line each for the user: the skipped libraries, then the part
    // store files that could not be read ("Part store file left out: ..."), which are kept as
    // they are. Empty when everything was read.
    QString startWarning();
    // Resolves every lib id the project's components use (resolveSymbol). Returns how many
    // installed library files were read.
    int loadSystemLibrariesForProject();
    // The same for the lib ids (or class defaults) of `components`.
    int resolveSymbolsOf(const QList<Component>& components);
    // The same for the components of several lists (a project's sheets), none of them copied.
    int resolveSymbolsOf(const QList<const QList<Component>*>& lists);
    // The symbol of a lib id: the program's own libraries first (the user's and the shipped
    // files), then KiCad's installed library of the same nickname, read once, read-only and
    // behind them (SymbolLibrary::loadFileBehind). Null when neither has it.
    const SymbolDef* resolveSymbol(const QString& libId);
    void onReloadSymbols();
    int reloadSymbolsFromDisk(bool quiet);
    void reloadLibraryFilesAfterSave(bool refresh);

private:
    // Adds the libraries of userSymbolsFolder(), when it exists.
    void loadUserLibraries(SymbolLibrary& library);
    // Keeps the files that a load of `folder` could not read among the skipped libraries.
    void noteSkipped(const QString& folder, const QString& messages);
    static void call(const std::function<void()>& hook);
    // The symbols the program may copy from and write back: loaded from `folder` or the user's
    // own folder, or made in memory; never one read from a system KiCad installation.
    static bool isOwnSymbol(const SymbolDef& symbol, const QString& folder);
    static bool isOwnSourceFile(const QString& sourceFile, const QString& folder);
    bool saveStore(const char* tag);
    void syncPairs(const QStringList& libraries, bool changedOnly);

    QString m_applicationFolder;
    QStringList m_systemFolders;
    Project* m_project = nullptr;
    std::unique_ptr<SymbolLibrary> m_library;
    CustomPartStore m_store;
    bool m_customPartsReady = false;
    // The library and store revisions the last backfill left behind: with both unchanged it
    // has nothing to do, and it is asked again at every load.
    quint64 m_backfilledLibrary = 0;
    quint64 m_backfilledStore = 0;
    // The part store's folder read on another thread while the libraries load; taken by the
    // first ensureCustomParts.
    std::future<CustomPartStore::FolderContents> m_storeReading;
    bool m_jsonPairSyncRunning = false;
    // True when the library was filled from a system KiCad folder instead of the local one.
    bool m_systemFallback = false;
    QSet<QString> m_systemLibrariesTried;
    QStringList m_skippedLibraries;
    QStringList m_unsavedSymbols;
};
