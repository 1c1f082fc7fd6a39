#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>

#include "symbols/lazyrecordmap.h"
#include "symbols/symboldef.h"

using SymbolRecordTable = LazyRecordTable<SymbolDef>;

// The symbols read from one library file as the content of a start snapshot (startsnapshot.h),
// and back, whole or a chunk at a time (lazyrecordmap.h). Lists the records share (the reader
// shares equal pin and shape lists) come back shared.

// Empty when the records cannot be kept exactly (a text that is not valid UTF-16).
QByteArray encodeSymbolRecords(const std::map<QString, SymbolDef>& records);
// The records of `content` as they are asked for; null when its index is not whole.
std::shared_ptr<const SymbolRecordTable> openSymbolRecords(const QByteArray& content);
// Every record at once; false, leaving `records` empty, when `content` is not whole.
bool decodeSymbolRecords(const QByteArray& content, std::map<QString, SymbolDef>& records);
