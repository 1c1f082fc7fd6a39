#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QStringList>

// What a schematic document's records were written to connect: owners as AltiumSheetLayout
// numbers them.
struct AltiumIntendedConnections
{
    QList<QList<int>> pinOwners; // per component record, in order: the owner of each pin record, in order
    QList<int> portOwners;       // per power-port record, in order; negative: it stands for no pin
    QStringList ownerNames;      // per owner, for messages
};

// Reads the document's "FileHeader" record stream as Altium connects it and compares with what
// was intended. It reads twice: strictly (pins, ports and wire ends join only on one point, a
// net label joins the wire it sits on, names join when equal) and loosely (anything on a point
// or on a wire joins it, names join in any letter case). Every owner must be connected in the
// strict reading and touch no other owner in the loose one. Empty when so; else which nets
// would join or fall apart.
QString altiumConnectionDifference(const QByteArray& fileHeader, const AltiumIntendedConnections& intended);
// The same for the stream in pieces, each cut between records.
QString altiumConnectionDifference(const QByteArrayList& fileHeader, const AltiumIntendedConnections& intended);
