#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

#include "io/kicadlibsymbols.h"
#include "io/kicadstandins.h"
#include "model/pointunionfind.h"

class Project;
class SymbolLibrary;

// Where everything of an exported sheet lands in the KiCad file, worked out so that the file
// connects exactly what the model connects. Symbols are snapped to the 1.27 mm grid, so their
// pins may move a little; the wire points and labels that touched a pin move with it, wires
// are split where a pin of their own net lies on them, a junction marks every T, and a net
// whose drawing falls apart into several pieces (or has no wire at all) gets a label with its
// name on each piece, which KiCad joins by name.
//
// Coordinates are file units of 0.0001 mm, the resolution the file is written in, so that
// "touches" means exactly equal in the file too: the connectivity grid kFileGrid, on which one
// scene unit is 1000 file units.

using FilePoint = PointKey;

inline constexpr qint64 kFileUnitsPerMm = 10000;
inline constexpr qint64 kGridFileUnits = 12700; // 1.27 mm

// How a component is written: snapped position, the file's counter-clockwise angle and mirror
// keyword, chosen so that KiCad's transform (rotation first, then the mirror) equals the
// model's (mirror first, then the clockwise rotation).
struct KicadSymbolPlacement
{
    FilePoint at;
    int angle = 0;
    char mirror = 0; // 0, 'x' or 'y'
    QString libId;   // as written; empty: the stand-in's, the component's own, or the placeholder's
    // The Value of a power port, which KiCad joins ports by; empty: powerPortValue's. Set to
    // the port's net name when its default would join it to a port of another net.
    QString powerValue;
    // Numbers of every pin of the written unit, as KiCad lists them in the placed symbol.
    QStringList pinNumbers;
};

// File angle and mirror keyword for a model rotation (any degrees; rounded to a quarter turn,
// the only ones KiCad accepts) and mirror flag.
std::pair<int, char> kicadOrientation(int rotation, bool mirrored);

struct KicadLabel
{
    FilePoint at;
    bool global = false;
    bool added = false; // the file's own: the sheet shows no label there
    QString text;       // as written: the net's (kicadLabelText of labelName) or a further label's own
};

struct KicadNetDrawing
{
    QString labelName;                 // the net name its labels carry
    QList<QList<FilePoint>> polylines; // each becomes one wire per consecutive pair
    QList<KicadLabel> labels;
};

// A model pin as it is in the file.
struct KicadFilePinPlace
{
    int component = -1;
    int pin = -1;
    FilePoint at;
    QString globalName; // the name KiCad joins it by across the sheet (a power pin), or empty
    int net = -1;       // index of its net in the project, -1 when it is on none
};

// A part whose pins the file puts elsewhere than the sheet does (its place or its symbol's pins
// snapped onto KiCad's grid).
struct KicadMovedPart
{
    int component = -1;
    QStringList pins; // the numbers of the pins that moved
    qint64 shift = 0; // the longest move, file units
    FilePoint at;     // where the first of them is in the file
};

struct KicadExportLayout
{
    QList<KicadSymbolPlacement> placements; // one per component, in order
    QList<KicadNetDrawing> nets;            // one per net, in order
    QList<FilePoint> junctions;
    // No-connect markers: on the file pins of the model's marked pins, and on the ends of wires
    // where a net's marker still stands on one.
    QList<FilePoint> noConnects;
    int unplacedPins = 0;             // net members that have no pin in the file
    int crossNetContacts = 0;         // points where items of different nets touch
    int repairLabels = 0;             // labels added to hold a net together
    int wiresDropped = 0;             // nets drawn by labels on their pins instead of touching wires
    QStringList labelledNets;         // their names, as their labels read
    QList<KicadMovedPart> movedParts; // in component order
    KicadStandIns standIns;           // the symbols generated for components no library symbol fits
    QList<KicadFilePinPlace> pins;    // every model pin that has a pin in the file
    // Library power symbols written with their power pins named after the rail they are placed
    // for, by the lib id written: the component's own for the first rail placed on it, a variant
    // ("<lib id>_<rail>", which the placement names) for each further one.
    QHash<QString, KicadPowerRail> powerRails;
};

// `library` may be null: then every component with pins is placed on a generated stand-in.
KicadExportLayout layoutKicadExport(const Project& project, const SymbolLibrary* library);

// A point of the file as the status bar shows the cursor (scene units), then in millimetres:
// "X: 368.3, Y: 723.9 (36.83, 72.39 mm)".
QString kicadPointText(const FilePoint& point);

// Every place where the file a layout describes draws otherwise than the sheet, one line each for
// the user: the labels it adds (each where it stands, with the pin it stands on), the nets it
// draws by labels instead of wires and the parts it moves onto the grid.
QStringList kicadDrawingChanges(const Project& project, const KicadExportLayout& layout);
