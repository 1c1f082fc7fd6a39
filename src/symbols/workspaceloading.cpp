#include "model/libid.h"
#include "symbols/libraryworkspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include "model/classtosymbol.h"
#include "model/project.h"
#include "symbols/configfolder.h"
#include "symbols/libraryupkeep.h"
#include "symbols/startsnapshot.h"

#include <algorithm>

void LibraryWorkspace::loadSymbolLibraries()
{
    SymbolLibrary& library = createLibrary();
    m_skippedLibraries.clear();
    // A large part store is read on a thread of its own while the libraries are: with a large
    // user library both are megabytes to parse, and the store is needed only once they are loaded.
    // A small one is read when first needed: a thread would cost the start more than the read.
    if (!m_customPartsReady && !m_storeReading.valid()) {
        adoptEarlierPartStore(m_applicationFolder);
        const QString folder = userPartsFolder();
        const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.json")}, QDir::Files);
        if (std::any_of(files.cbegin(), files.cend(),
                        [](const QFileInfo& file) { return file.size() >= kSnapshotMinBytes; }))
            m_storeReading = std::async(std::launch::async, [folder] { return CustomPartStore::readFolder(folder); });
    }

    const QStringList mapCandidates = configCandidates(m_applicationFolder, QStringLiteral("class_to_symbol.json"));
    QString mapPath;
    for (const QString& candidate : mapCandidates) {
        if (QFileInfo::exists(candidate)) {
            mapPath = candidate;
            break;
        }
    }
    if (mapPath.isEmpty()) {
        qWarning("class-to-symbol mapping file not found in any of: %s",
                 qPrintable(mapCandidates.join(QStringLiteral(", "))));
    } else {
        QString error;
        if (ClassToSymbol::loadFile(mapPath, &error))
            qInfo("class-to-symbol config: %s", qPrintable(mapPath));
        else
            qWarning("class-to-symbol load failed: %s", qPrintable(error));
    }
    qInfo("class-to-symbol mappings: %d", int(ClassToSymbol::mappings().size()));

    const QString folder = resolveSymbolsDir(m_applicationFolder);
    qDebug("[custompart-path] symbols dir (load source) = %s",
           qPrintable(folder.isEmpty() ? QStringLiteral("(none found)") : QFileInfo(folder).absoluteFilePath()));

    // The upkeep passes rewrite files, so they run on the user's own folder only; the shipped
    // folder is read as it is.
    if (const QString userFolder = userSymbolsFolder(); QFileInfo(userFolder).isDir()) {
        migrateLegacySymbolFiles(userFolder);
        reconcileLibraryFolders(userFolder);
    }
    bool localLoaded = false;
    if (!folder.isEmpty()) {
        const qsizetype before = library.size();
        QString error;
        const bool ok = library.loadDirectory(folder, &error);
        noteSkipped(folder, error);
        localLoaded = ok && library.size() > before;
        if (localLoaded) {
            qInfo("symbol library source: %s (per-library files, stem=libName)",
                  qPrintable(QFileInfo(folder).absoluteFilePath()));
            if (!error.isEmpty())
                qInfo("  (soft warnings) %s", qPrintable(error));
        } else if (!error.isEmpty()) {
            qWarning("local symbol library load failed: %s", qPrintable(error));
        }
    }

    if (!localLoaded) {
        QString detail;
        const QString used = library.loadFirstUsableDirectory(m_systemFolders, &detail);
        if (!used.isEmpty()) {
            m_systemFallback = true;
            qInfo("symbol library source: %s (fallback - system KiCad)", qPrintable(used));
        } else {
            qWarning(
                "no symbol library available. tried local: %s and stock: %s",
                qPrintable(configCandidates(m_applicationFolder, QStringLiteral("symbols")).join(QStringLiteral(", "))),
                qPrintable(m_systemFolders.join(QStringLiteral(", "))));
            if (!detail.isEmpty())
                qWarning("  detail: %s", qPrintable(detail));
        }
    }
    loadUserLibraries(library);
    qInfo("symbols loaded: %d", int(library.size()));

    backfillCustomParts();
}

void LibraryWorkspace::loadUserLibraries(SymbolLibrary& library)
{
    const QString folder = userSymbolsFolder();
    if (!QFileInfo(folder).isDir())
        return;
    QString error;
    // The user's libraries may be large and are read at every start: they keep start snapshots.
    if (library.loadDirectory(folder, &error, true))
        qInfo("user symbol libraries: %s", qPrintable(QFileInfo(folder).absoluteFilePath()));
    if (!error.isEmpty())
        qWarning("user symbol libraries: %s", qPrintable(error));
    noteSkipped(folder, error);
}

QString LibraryWorkspace::skippedLibrariesWarning() const
{
    QStringList lines;
    for (const QString& skipped : m_skippedLibraries)
        lines.append(QCoreApplication::translate("LibraryWorkspace", "Symbol library left out: %1").arg(skipped));
    return lines.join(QLatin1Char('\n'));
}

QString LibraryWorkspace::startWarning()
{
    ensureCustomParts();
    QStringList lines;
    if (const QString skipped = skippedLibrariesWarning(); !skipped.isEmpty())
        lines.append(skipped);
    for (const QString& file : m_store.unreadableFiles()) {
        lines.append(QCoreApplication::translate("LibraryWorkspace",
                                                 "Part store file left out: %1 (kept as it is; the parts of its "
                                                 "library are not saved until it is mended)")
                         .arg(file));
    }
    return lines.join(QLatin1Char('\n'));
}

void LibraryWorkspace::noteSkipped(const QString& folder, const QString& messages)
{
    // A folder's load joins the message of each file it could not read, which begins with the
    // file's path, by line feeds; a folder without files is no library skipped.
    const QString files = QDir(folder).absolutePath() + QLatin1Char('/');
    for (const QString& line : messages.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(files))
            m_skippedLibraries.append(line);
    }
}

int LibraryWorkspace::reloadSymbolsFromDisk(bool quiet)
{
    Q_UNUSED(quiet);
    if (!m_library)
        return 0;
    int count = 0;
    for (const QString& folder : {resolveSymbolsDir(m_applicationFolder), userSymbolsFolder()}) {
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            continue;
        const QDir dir(folder);
        const QStringList names = dir.entryList({QStringLiteral("*.kicad_sym")}, QDir::Files);
        for (const QString& name : names) {
            QString error;
            if (m_library->reloadFile(dir.filePath(name), &error))
                ++count;
            else if (!error.isEmpty())
                qWarning("[reload-symbols] %s: %s", qPrintable(name), qPrintable(error));
        }
    }

    ensureCustomParts();
    m_store.load();
    backfillCustomParts();
    relinkComponentsToCustomParts();
    call(hooks.refreshScene);
    call(hooks.refreshPalette);
    call(hooks.refreshBomDock);
    call(hooks.refreshPropertyDock);
    return count;
}

void LibraryWorkspace::onReloadSymbols()
{
    if (!m_library)
        return;
    const int count = reloadSymbolsFromDisk(false);
    const QString folder = resolveSymbolsDir(m_applicationFolder);
    const QString where =
        folder.isEmpty() ? QCoreApplication::translate("MainWindow", "(no symbols dir found)") : folder;
    if (hooks.showStatusMessage) {
        hooks.showStatusMessage(
            QCoreApplication::translate("MainWindow", "Reloaded %1 symbol file(s) from %2").arg(count).arg(where),
            5000);
    }
}

void LibraryWorkspace::reloadLibraryFilesAfterSave(bool refresh)
{
    if (!m_project || !m_library || (hooks.isClosingDown && hooks.isClosingDown()))
        return;
    QStringList files;
    QSet<QString> seen;
    for (const Component& c : std::as_const(m_project->components)) {
        const QString libId = c.symbolRef.trimmed();
        if (libId.isEmpty())
            continue;
        const SymbolDef* symbol = m_library->find(libId);
        if (!symbol)
            continue;
        const QString file = symbol->sourceFile.trimmed();
        if (file.isEmpty() || seen.contains(file) || !QFileInfo::exists(file))
            continue;
        seen.insert(file);
        files.append(file);
    }
    // Only files written since they were read (by the symbol editor or another program): reading
    // every library again and rebuilding the scene on each save cost seconds on large sheets.
    bool anyReloaded = false;
    for (const QString& file : std::as_const(files)) {
        QString error;
        bool reloaded = false;
        if (!m_library->reloadFileIfChanged(file, &error, &reloaded) && !error.isEmpty())
            qWarning("[save-reload] reloadFile %s: %s", qPrintable(file), qPrintable(error));
        anyReloaded = anyReloaded || reloaded;
    }
    if (refresh && anyReloaded) {
        call(hooks.refreshScene);
        call(hooks.refreshPalette);
    }
}

int LibraryWorkspace::loadSystemLibrariesForProject()
{
    if (!m_library || !m_project)
        return 0;
    // Each list as it stands: a copy of every component of every sheet would double a large
    // project.
    QList<const QList<Component>*> lists = {&m_project->components};
    for (const SheetEntry& sheet : std::as_const(m_project->sheets))
        lists.append(&sheet.components);
    return resolveSymbolsOf(lists);
}

int LibraryWorkspace::resolveSymbolsOf(const QList<Component>& components)
{
    return resolveSymbolsOf(QList<const QList<Component>*>{&components});
}

int LibraryWorkspace::resolveSymbolsOf(const QList<const QList<Component>*>& lists)
{
    if (!m_library)
        return 0;
    QSet<QString> missing;
    QSet<QString> seen;
    for (const QList<Component>* components : lists) {
        for (const Component& c : *components) {
            const QString used =
                c.symbolRef.trimmed().isEmpty() ? ClassToSymbol::symbolForClass(c.cls) : c.symbolRef.trimmed();
            if (seen.contains(used))
                continue;
            seen.insert(used);
            if (LibId::parse(used).hasNickname() && !m_library->find(used))
                missing.insert(used);
        }
    }
    // In name order, so that what is read and logged does not depend on hashing.
    QStringList ordered(missing.cbegin(), missing.cend());
    ordered.sort();
    const qsizetype before = m_library->sources().size();
    for (const QString& libId : std::as_const(ordered))
        resolveSymbol(libId);
    return int(m_library->sources().size() - before);
}

const SymbolDef* LibraryWorkspace::resolveSymbol(const QString& libId)
{
    if (!m_library)
        return nullptr;
    if (const SymbolDef* own = m_library->find(libId))
        return own;
    // A nickname names one file of a folder, never a path; each is tried once per run.
    const QString nickname = LibId::parse(libId).nickname();
    if (nickname.isEmpty() || nickname.contains(QLatin1Char('/')) || nickname.contains(QLatin1Char('\\')) ||
        nickname.startsWith(QLatin1Char('.')) || m_systemLibrariesTried.contains(nickname))
        return nullptr;
    m_systemLibrariesTried.insert(nickname);
    const QString fileName = nickname + QStringLiteral(".kicad_sym");
    for (const QString& folder : std::as_const(m_systemFolders)) {
        const QString path = QDir(folder).filePath(fileName);
        if (!QFileInfo(path).isFile())
            continue;
        // Behind the program's own files: a shipped or user library of the same nickname
        // keeps its symbols and gains KiCad's others.
        QString error;
        if (m_library->loadFileBehind(path, &error))
            qInfo("symbol library %s read from the KiCad installation: %s", qPrintable(nickname), qPrintable(path));
        else
            qWarning("symbol library %s could not be read: %s", qPrintable(path), qPrintable(error));
        break;
    }
    return m_library->find(libId);
}
