#pragma once

#include <QByteArray>
#include <QString>

#include <map>

#include "symbols/symboldef.h"

// The symbols read from one library file as the content of a start snapshot (startsnapshot.h),
// and back. Lists the records share (the reader shares equal pin and shape lists) are kept once
// and come back shared.

// Empty when the records cannot be kept exactly (a text that is not valid UTF-16).
QByteArray encodeSymbolRecords(const std::map<QString, SymbolDef>& records);
// False, leaving `records` empty, when `content` is not whole.
bool decodeSymbolRecords(const QByteArray& content, std::map<QString, SymbolDef>& records);
