#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

#include "model/bommeta.h"
#include "symbols/custompart.h"

// The stored parts keyed by MPN, kept on disk as one JSON file per storage library in one folder.
// Changes stay in memory until save().
class CustomPartStore
{
public:
    // Called after save() with the libraries whose files were written, in the order written.
    using SavedCallback = std::function<void(const QStringList& libraries)>;

    QString directory() const { return m_directory; }
    // Points the store at `folder` and loads it; unsaved parts in memory are discarded.
    bool setDirectory(const QString& folder);

    void setOnSaved(SavedCallback callback) { m_onSaved = std::move(callback); }

    // Replaces the parts by the folder's content. False only when no folder is set.
    bool load();
    // Writes every part to its library's file. On failure `error` (when given) says why; files
    // that could not be written keep their previous content.
    bool save(QString* error = nullptr);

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
    const QMap<QString, CustomPart>& parts() const { return m_parts; }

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
    QString m_directory;
    QMap<QString, CustomPart> m_parts;
    SavedCallback m_onSaved;
    // Store files this store has read or written, so that a file whose last part was removed is
    // emptied on save instead of bringing the part back on the next load.
    struct KnownFile
    {
        QString library;
        bool holdsParts = false;
    };
    QMap<QString, KnownFile> m_knownFiles; // by file name
    // "*.json" files of the folder that load could not read as a store file (not JSON, not an
    // object, "parts" not an object): kept aside before a save writes over them.
    QStringList m_unreadableFiles;
};
