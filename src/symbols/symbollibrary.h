#pragma once

#include "symboldef.h"
#include "symbolfacts.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

// Every loaded library symbol, keyed by lib id, plus the folders and files that added any.
// Lookups copy nothing; copies of a library share their map until one of them is changed. The
// records of a library taken from its start snapshot are made as they are asked for
// (lazyrecordmap.h): walks that need only lib ids and facts (forEachSymbol, records()) make none.
// GUI thread only: a lookup may make records.
class SymbolLibrary
{
public:
    // Null when no record has that key. Valid until the library is next changed.
    const SymbolDef* find(const QString& libId) const;
    // Unshares the map first, so copies of this library keep their records.
    SymbolDef* findForEdit(const QString& libId);
    // find(), and for a lib id the library lacks, the resolver's answer: a library of that
    // nickname read from elsewhere on this machine (KiCad's installation) on first use.
    const SymbolDef* resolve(const QString& libId);
    // Where resolve() looks past what is loaded; its answer must be a record of this library (or
    // null). Copies of the library do not take it: they hold only what they hold.
    void setResolver(std::function<const SymbolDef*(const QString& libId)> resolver);
    // Stores a copy whose libId is set to `libId`; an empty lib id is ignored.
    void insert(const QString& libId, const SymbolDef& symbol);
    bool remove(const QString& libId);

    // The loads only ever assign to `error` (may be null), never clear it: a successful load
    // may still report files that failed.
    // With `snapshots`, large libraries are taken from their start snapshots (startsnapshot.h).
    bool loadDirectory(const QString& folder, QString* error, bool snapshots = false);
    bool loadFile(const QString& path, QString* error);
    // Reads a library as a second source behind what is loaded: only its lib ids the library
    // lacks are added, so a symbol of the program's own library of that nickname stays.
    bool loadFileBehind(const QString& path, QString* error);
    // Re-reads a file: its symbols replace or add records; records no longer in the file stay.
    bool reloadFile(const QString& path, QString* error);
    // Re-reads a file only when its size or modification time differs from when this library
    // last read it; `reloaded` (when given) says whether it did.
    bool reloadFileIfChanged(const QString& path, QString* error, bool* reloaded = nullptr);
    // Loads the first existing folder that adds symbols and returns it; empty when none does.
    QString loadFirstUsableDirectory(const QStringList& candidates, QString* error);

    // Every record, each made now if it was not yet: a walk over lib ids alone is forEachSymbol.
    const SymbolMap& symbols() const { return m_symbols.all(); }
    qsizetype size() const { return m_symbols.size(); }
    bool isEmpty() const { return m_symbols.isEmpty(); }
    bool contains(QStringView libId) const { return m_symbols.contains(libId); }
    // Calls f(libId, facts) for every symbol in lib id order, making no record; f may look
    // symbols up but not change the library.
    template <typename F> void forEachSymbol(F&& f) const { m_symbols.forEach(std::forward<F>(f)); }
    const SymbolRecords& records() const { return m_symbols; }
    const QStringList& sources() const { return m_sources; }
    // A new value whenever the records may have changed (findForEdit counts as a change), never
    // one another library had unless it is a copy holding the same records: work done against
    // one state of the records need not be done again while it stands.
    quint64 revision() const { return m_revision; }

private:
    struct FileStamp
    {
        qint64 size = -1;
        qint64 modifiedMs = -1;
        bool operator==(const FileStamp&) const = default;
    };
    static FileStamp stampOf(const QString& path);
    // Parses a file and puts its records in place of those of equal lib ids.
    bool readFileInto(const QString& path, QString* error);
    void rememberFolderStamps(const QString& folder);
    void touch();

    // Empty in a copy: a resolver fills the library it was set on.
    struct Resolver
    {
        std::function<const SymbolDef*(const QString&)> look;
        Resolver() = default;
        Resolver(const Resolver&) { }
        Resolver& operator=(const Resolver&) { return *this; }
    };

    SymbolRecords m_symbols;
    quint64 m_revision = 0;
    QStringList m_sources;
    Resolver m_resolver;
    // What each library file looked like when it was last read, by path.
    QHash<QString, FileStamp> m_stamps;
};
