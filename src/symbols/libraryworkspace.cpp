#include "symbols/libraryworkspace.h"

#include <QDir>
#include <QFileInfo>

#include <system_error>
#include <thread>

#include "model/componentclasses.h"
#include "model/valueparsers.h"
#include "symbols/configfolder.h"
#include "symbols/symbolfields.h"

LibraryWorkspace::LibraryWorkspace(const QString& applicationFolder)
    : m_applicationFolder(applicationFolder)
    , m_systemFolders(systemSymbolFolders())
{ }

LibraryWorkspace::~LibraryWorkspace()
{
    // A large library and part store take tens of milliseconds to free item by item, and nothing
    // waits for that memory: it is freed on a thread of its own, or by the system when the
    // process ends first.
    constexpr qsizetype kLarge = 5000;
    // Records still in their start snapshots are freed with it at once.
    const qsizetype items = (m_library ? m_library->size() - m_library->records().unmade() : 0) + m_store.size() -
        m_store.records().unmade();
    if (items < kLarge)
        return;
    try {
        std::thread([library = std::move(m_library), parts = m_store.takeParts()]() mutable {
            library.reset();
            parts.clear();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: freed here, as any other member.
    }
}

SymbolLibrary& LibraryWorkspace::createLibrary()
{
    if (!m_library) {
        m_library = std::make_unique<SymbolLibrary>();
        // A lookup of a lib id not loaded yet reads KiCad's installed library of its nickname.
        m_library->setResolver([this](const QString& libId) { return resolveSymbol(libId); });
    }
    return *m_library;
}

QString LibraryWorkspace::configFolder() const
{
    return userConfigFolder();
}

QString LibraryWorkspace::writableFileFor(const QString& sourceFile) const
{
    return writableLibraryFile(m_applicationFolder, sourceFile);
}

QString LibraryWorkspace::resolveSymbolsDir(const QString& applicationFolder)
{
    for (const QString& candidate : configCandidates(applicationFolder, QStringLiteral("symbols"))) {
        if (QFileInfo(candidate).isDir())
            return candidate;
    }
    return {};
}

QStringList LibraryWorkspace::onDiskLibraryNames(const QString& applicationFolder)
{
    QStringList names;
    for (const QString& folder : {resolveSymbolsDir(applicationFolder), userSymbolsFolder()}) {
        if (folder.isEmpty())
            continue;
        const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.kicad_sym")}, QDir::Files);
        for (const QFileInfo& info : files) {
            const QString name = info.completeBaseName();
            if (!name.isEmpty() && !names.contains(name))
                names.append(name);
        }
    }
    names.sort(Qt::CaseInsensitive);
    return names;
}

void LibraryWorkspace::seedPartValue(CustomPart& part, const QString& classHint)
{
    if (!part.value.trimmed().isEmpty())
        return;
    QString cls = part.cls.trimmed().toLower();
    if (cls.isEmpty())
        cls = classHint.trimmed().toLower();
    if (isPowerClass(cls))
        return;
    QString value;
    if (isPassiveClass(cls))
        value = normalizePassiveValue(cls, part.description);
    if (value.isEmpty())
        value = part.mpn.trimmed();
    if (!value.isEmpty())
        part.value = value;
}

void LibraryWorkspace::applySymbolLabelLayout(QList<Component>& components) const
{
    ::applySymbolLabelLayout(components, m_library.get());
}

void LibraryWorkspace::call(const std::function<void()>& hook)
{
    if (hook)
        hook();
}

bool LibraryWorkspace::isOwnSymbol(const SymbolDef& symbol, const QString& folder)
{
    return isOwnSourceFile(symbol.sourceFile, folder);
}

bool LibraryWorkspace::isOwnSourceFile(const QString& sourceFile, const QString& folder)
{
    if (sourceFile.trimmed().isEmpty())
        return true;
    return isFileInFolder(sourceFile, folder) || isFileInFolder(sourceFile, userSymbolsFolder());
}

bool LibraryWorkspace::saveStore(const char* tag)
{
    QString error;
    if (m_store.save(&error))
        return true;
    qWarning("%s part store save failed: %s", tag, qPrintable(error));
    return false;
}
