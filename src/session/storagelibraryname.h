#pragma once

#include <QString>

// The storage libraries a part's data and the copies of its symbol may go to: a name that stays
// a file of the user's symbols folder (CustomPartStore::isSafeLibraryName) and is not the
// nickname of a library KiCad installs ("Device", "Connector" ...). A library of the user's under
// such a nickname would stand in for KiCad's, and a project naming its symbols would open in
// KiCad with symbols its library does not hold. A blank name (the default library) is allowed.
bool isStorageLibraryName(const QString& name);
// As isStorageLibraryName, with the reason in `why` (may be null) when it is not.
bool storageLibraryNameAllowed(const QString& name, QString* why);
// The library a write aimed at `name` goes to: the user's library (userLibraryNickname) for a
// blank name or one of KiCad's, else `name` trimmed (a name that is no safe file name is refused
// by the write itself, saying why).
QString allowedStorageLibrary(const QString& name);
