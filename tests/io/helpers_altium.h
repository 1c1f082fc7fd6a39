#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "helpers_formats.h"
#include "helpers_kicad.h"

class Project;

// ---- A written ".SchDoc" as Altium connects it, read without the writer's code ----

// The "FileHeader" records of a schematic document; empty with `error` set when the compound
// file or its records do not read.
QList<AltiumRecord> readSchDocRecords(const QString& path, QString* error);

struct AltiumSheetNets
{
    // Pins by "designator/pin" (a power port by the keys given for it), grouped two ways:
    // strictly (pins, ports and wire ends join on one point, a net label joins the wire it
    // sits on, labels and ports join when their texts are equal) and loosely (whatever lies on
    // a point or on a wire joins it, texts join in any letter case). A file Altium reads one
    // way must not depend on which: both must equal the model.
    Partition strict;
    Partition loose;
    // Pin key -> the texts (net labels and power ports) of its loose net, sorted.
    QMap<QString, QStringList> names;
    // Records the reader could not place, such as a pin whose owner is no component.
    QStringList problems;
};

// `portKeys[k]` are the keys the k-th power port stands for (the pins of its component). With
// `byComponent`, a pin is keyed "#<n>/<pin>" by the place of its component among the component
// records instead of by designator, for sheets whose designators repeat.
AltiumSheetNets readAltiumSheetNets(const QList<AltiumRecord>& records, const QList<QStringList>& portKeys = {},
                                    bool byComponent = false);

// Success when both readings of the records join the model's pins exactly as the model does
// (the k-th power port standing for the pins of the model's k-th power component; the pins of
// power flags, which are no parts in Altium, left out), and every net with a name of its own
// (not "N$...", shared with no other net in any letter case) carries that name as Altium shows
// it ("|" as a broken bar, line breaks as pilcrows).
::testing::AssertionResult altiumSheetJoinsAs(const QList<AltiumRecord>& records, const Project& model);
