#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

class Project;

// Reader of SPICE netlists as LTspice writes them (.net, .cir, .sp). Every element card becomes
// a component whose class, lib id and pins follow from the first letter of its name; every node
// becomes a net. A netlist has no geometry: components are laid out ten to a row on KiCad's
// 1.27 mm connection grid, each one's pins side by side, and each net is drawn in every row it
// reaches as a rail of its own above the row with a drop to each of its pins there, so that no
// two nets touch.

// What a card's first letter means. Pin numbers follow the pins of the KiCad symbol named by
// the lib id, in node order (a diode's anode is pin 2 of Device:D).
struct SpiceCardInfo
{
    QString className;
    QString libId;        // may be empty
    int nodeCount = -1;   // -1: as many as the card lists
    QStringList pinNames; // by node position
    QStringList pinNumbers;
};

// The constant row for a card name's first character (upper-cased); letters outside the table
// read like a subcircuit instance.
const SpiceCardInfo& spiceCardInfo(QChar letter);

// The name of the kind of part a card is, as the netlist calls it, from the card's name and the
// value the reader gave it: the subcircuit's name for an X card, the model's for a card that
// names one (a diode, transistor, JFET, MESFET, switch or lossy line), else LTspice's name of the
// element ("voltage" for a V source, "res", "e"). Never a value: a model place holding a number or
// a parameter names the element. Empty for an empty card name.
QString spiceKindName(const QString& cardName, const QString& value);

// Clears `project` and fills its working set from the file; marks it dirty. False with the
// reason in `error` (may be null); a file that does not open leaves the project untouched, a
// file without cards leaves it cleared.
bool importLtspiceNet(const QString& path, Project* project, QString* error);
