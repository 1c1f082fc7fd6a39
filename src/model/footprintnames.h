#pragma once

#include <QList>
#include <QString>

#include <utility>

// KiCad finds a part's footprint by a footprint id, "library:footprint"
// ("Resistor_SMD:R_0805_2012Metric"). BOMs often give a package instead ("0805", "SOT-23"):
// such a text is kept as it was given (never swapped for a guessed footprint), and the user is
// told that KiCad will not find it.

// True for a footprint text that is a KiCad footprint id: a library nickname and a name.
bool isKicadFootprintId(const QString& footprint);

// One line naming the footprint texts of `uses` (footprint, reference) that are no KiCad
// footprint ids, each with its references (a few named, the rest counted); empty when every
// footprint given is one. Blank footprints are not named.
QString nonKicadFootprintsNote(const QList<std::pair<QString, QString>>& uses);
