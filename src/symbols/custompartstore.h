#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

#include "model/bommeta.h"
#include "symbols/custompart.h"
#include "symbols/partfacts.h"

// The stored parts keyed by MPN, kept on disk as one JSON file per storage library in one folder.
// Changes stay in memory until save(). The parts of a file taken from its start snapshot are made
// as they are asked for (lazyrecordmap.h): walks that need only MPNs and facts (records()) make
// none. GUI thread only: a lookup may make records.
class CustomPartStore
{
public:
    // Called after save() with the libraries whose files were written, in the order written.
    using SavedCallback = std::function<void(const QStringList& libraries)>;

    // A store file load has read, by file name: the library it holds and whether it held parts,
    // so that a file whose last part was removed is emptied on save instead of bringing the part
    // back on the next load.
    struct KnownFile
    {
        QString library;
        bool holdsParts = false;
    };
    // What a folder of store files holds, read without a store: load() reads it and takes it.
    struct FolderContents
    {
        PartRecords parts;
        QMap<QString, KnownFile> knownFiles;
        // Files that could not be taken whole (not readable, not JSON, not an object, "parts"
        // not an object, a part or member of the wrong type), by file name, with why.
        QMap<QString, QString> unreadableFiles;
    };
    // Reads `folder` touching nothing else, so that it may run on another thread while the
    // libraries load.
    static FolderContents readFolder(const QString& folder);

    QString directory() const { return m_directory; }
    // Points the store at `folder` and loads it; unsaved parts in memory are discarded.
    bool setDirectory(const QString& folder);
    // The same with the folder's contents already read (readFolder).
    bool setDirectory(const QString& folder, FolderContents read);

    void setOnSaved(SavedCallback callback) { m_onSaved = std::move(callback); }

    // Replaces the parts by the folder's content. False only when no folder is set.
    bool load();
    // Writes every part to its library's file. On failure `error` (when given) says why; files
    // that could not be written keep their previous content. A file load could not take whole is
    // never written: the parts of its library stay in memory and the save fails, naming it.
    bool save(QString* error = nullptr);
    // The files load left out, each as "<path>: <reason>"; empty when every file was read.
    QStringList unreadableFiles() const;

    bool contains(const QString& mpn) const;
    // A copy of the stored part, or a default part when none is stored under `mpn`.
    CustomPart get(const QString& mpn) const;
    // Stores the part under its (untrimmed) MPN; a blank MPN is ignored.
    void put(const CustomPart& part);
    // Removes the part stored under the trimmed MPN; false when there was none.
    bool remove(const QString& mpn);
    // Overwrites the fields whose given value is not empty; false when the MPN is not stored.
    bool updateFields(const QString& mpn, const QString& footprint, const QString& datasheet,
                      const QString& description, const QString& value, const QString& manufacturerId,
                      const QString& website, const QString& priceSource, const QList<PriceSnapshot>& priceSnapshots,
                      const QString& voltage);
    // Every stored MPN in ascending order.
    QStringList mpns() const;
    // Every part, each made now if it was not yet: a walk over MPNs and facts alone is records().
    const QMap<QString, CustomPart>& parts() const { return m_parts.all(); }
    const PartRecords& records() const { return m_parts; }
    qsizetype size() const { return m_parts.size(); }
    // Empties the store in memory (its files stay), handing the parts over.
    PartRecords takeParts()
    {
        touch();
        return std::exchange(m_parts, {});
    }
    // A new value whenever the parts may have changed; never one another store had.
    quint64 revision() const { return m_revision; }

    // The MPNs whose parts put() or updateFields() changed since load and that the library
    // symbols have not yet been brought in step with (forgetChanged()): a part nobody changed
    // says nothing new about its symbol, which the user may have edited since.
    const QSet<QString>& changedParts() const { return m_changed; }
    void forgetChanged(const QString& mpn) { m_changed.remove(mpn); }

    // The library a part is stored in: its storage library, else the nickname of its lib id,
    // else the default library.
    static QString storageLibraryFor(const CustomPart& part);
    // File stem of a library: letters, digits, "-" and "." stay, all else becomes "_".
    static QString libraryFileStem(const QString& library);
    // Creates an empty store file for `library` in `folder` unless one exists.
    static bool ensureLibraryFile(const QString& folder, const QString& library, QString* error = nullptr);
    // False (with a reason) for a library name that must not become a file name: one with path
    // separators, an absolute path, "." or "..", or one whose file would be hidden.
    static bool isSafeLibraryName(const QString& library, QString* error = nullptr);

private:
    void touch();

    QString m_directory;
    PartRecords m_parts;
    quint64 m_revision = 0;
    QSet<QString> m_changed;
    SavedCallback m_onSaved;
    // Store files this store has read or written.
    QMap<QString, KnownFile> m_knownFiles; // by file name
    // Files load could not take whole (FolderContents), by file name, with why. Never written:
    // save refuses the parts of their libraries instead.
    QMap<QString, QString> m_unreadableFiles;
};
