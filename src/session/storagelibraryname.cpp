/*
 * Decides whether a storage library name is acceptable and, separately, where a write aimed at a
 * name goes. The check rejects and can say why; the redirect never rejects and leaves unsafe names
 * as they are.
 */
#include "session/storagelibraryname.h"

#include <QCoreApplication>

#include "io/kicadprojectlibraries.h"
#include "model/partkeys.h"
#include "symbols/custompartstore.h"

bool isStorageLibraryName(const QString& name)
{
    return storageLibraryNameAllowed(name, nullptr);
}

bool storageLibraryNameAllowed(const QString& name, QString* why)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return true;
    // Judges the name as given, blanks included, whereas the stock comparison below uses the
    // trimmed text.
    if (!CustomPartStore::isSafeLibraryName(name, why))
        return false;
    if (isKicadStockLibrary(trimmed)) {
        if (why) {
            *why = QCoreApplication::translate("StorageLibrary",
                                               "Storage library name \"%1\" is not allowed: it is the name of a "
                                               "library KiCad installs, and a library of yours under that name "
                                               "would stand in for KiCad's.")
                       .arg(trimmed);
        }
        return false;
    }
    return true;
}

QString allowedStorageLibrary(const QString& name)
{
    const QString trimmed = name.trimmed();
    // "Device" gives the user's library, " MyParts " gives "MyParts".
    return trimmed.isEmpty() || isKicadStockLibrary(trimmed) ? userLibraryNickname : trimmed;
}
