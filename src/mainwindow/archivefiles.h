#pragma once

#include <QByteArray>
#include <QString>

// File helpers of the project archive.

// Writes bytes to path (binary) through a save file that replaces path only after a complete
// write; creates the folder that holds path first. On failure error (when not null) says why and
// path is left as it was.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error);

// Moves the file `from` onto `to` in one step, replacing a file already at `to`; at no moment is
// `to` missing. False (with the system's reason in error) when the move is impossible, for
// example because `to` is a folder; both paths are then as they were.
bool replaceFileWith(const QString& from, const QString& to, QString* error);

// True when an entry name read from a project manifest is a plain relative path inside
// "schematics/": "/"-separated segments, none empty, "." or "..", and no backslash, colon or
// control character. Only such names are read out of an archive.
bool isSafeSheetEntryName(const QString& name);
