#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>

#include "symbols/custompart.h"
#include "symbols/lazyrecordmap.h"

using PartRecordTable = LazyRecordTable<CustomPart>;

// The text of one part store file: {"version": 1, "library": "<name>", "parts": {"<MPN>": {...}}}.
// Read in one pass as the text streams by, each part straight into its record: a library of
// 20,000 parts reads in a fraction of a second, where building a JSON tree first took seconds.
// A file is taken whole or not at all: a part that is not an object, a text member that is no
// text, a "pins" or "priceSnapshot" that is not a list of objects fails it, with why in `problem`
// ("part \"LM358\": \"footprint\" is not a text"), as such a member would otherwise read as a
// blank and be written back blank. Each part is handed to `take` as it is read, in file order
// (so a caller must drop what it took when the file fails later); parts whose MPN is blank are
// skipped. `parts` gets how many were taken.
bool readPartStoreText(const QByteArray& text, QString* library, qsizetype* parts,
                       const std::function<void(CustomPart&&)>& take, QString* problem);

// The parts read from one store file as the content of a start snapshot (startsnapshot.h), and
// back, whole or a chunk at a time (lazyrecordmap.h): `library` and `count` as readPartStoreText
// gives them, the parts by MPN. Empty when the parts cannot be kept exactly.
QByteArray encodePartStoreSnapshot(const QString& library, qsizetype count, const QMap<QString, CustomPart>& parts);
// The parts of `content` as they are asked for; null when its index or head is not whole.
std::shared_ptr<const PartRecordTable> openPartStoreSnapshot(const QByteArray& content, QString* library,
                                                             qsizetype* count);
// Every part at once; false, leaving `parts` empty, when `content` is not whole.
bool decodePartStoreSnapshot(const QByteArray& content, QString* library, qsizetype* count,
                             QMap<QString, CustomPart>* parts);
