#pragma once

#include <QString>

// File helpers of the project archive.

// True when an entry name read from a project manifest is a plain relative path inside
// "schematics/": "/"-separated segments, none empty, "." or "..", and no backslash, colon or
// control character. Only such names are read out of an archive.
bool isSafeSheetEntryName(const QString& name);
