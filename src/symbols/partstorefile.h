#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

#include "symbols/custompart.h"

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
