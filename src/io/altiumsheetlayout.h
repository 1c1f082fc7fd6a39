#pragma once

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QStringList>

#include "io/altiumschlib.h"

class Project;
class SymbolLibrary;
struct Component;

// Scene points (tenths of a millimetre, Y down) to sheet points (Altium's 10-mil units, Y up):
// divided by 2.54, moved by the origin, snapped to multiples of 10 (100 mil) and flipped.
struct AltiumSheetFrame
{
    double ox = 775.0;
    double oy = 555.0;
    // The snap in sheet units: 10 (100 mil) unless the drawing has pins of different nets
    // closer than that, which a finer grid keeps apart.
    int grid = 10;

    QPoint toSheet(const QPointF& scene) const;
    // The frame that centres every component position and wire point of the working set on
    // the 1550 by 1110 sheet.
    static AltiumSheetFrame centred(const Project& project, int grid = 10);
};

// How a placed component lies: Altium turns it counter-clockwise by quarter turns and then
// mirrors it about the vertical axis, as KiCad does; the model mirrors first and then turns
// clockwise. The file's orientation is the KiCad writer's angle for the same placement.
struct AltiumPlacement
{
    QPoint origin;
    int orientation = 0; // Altium's counter-clockwise quarter turns
    int clockwise = 0;   // the model's clockwise quarter turns
    bool mirrored = false;

    AltiumPlacement() = default;
    AltiumPlacement(const QPoint& at, int rotation, bool mirror);
    // A point of the symbol's own frame (sheet units, Y up) on the sheet.
    QPoint apply(QPoint v) const;
    // A direction of the symbol's own frame (quarter turns, 0 right, 1 up) on the sheet.
    int quarter(int q) const;
};

struct AltiumWire
{
    QPoint a, b;
    int owner = 0;
};

struct AltiumNetLabel
{
    QPoint at;
    QString text;
    int owner = 0;
};

// Everything of an exported sheet that connects, placed so that Altium joins exactly what the
// model joins. Owners: net i of the project is owner i (nets of one name are one net, owned by
// the first); each pin on no net is an owner of its own after them. A power port with no pins
// connects no pin of the model: it belongs to kPortWithoutPins and must touch nothing else.
//
// A pin connects at its point in the model, snapped to 100 mil; a wire point within 0.4 mm of
// a pin of its net moves onto it. A wire that would touch another net once snapped is left out.
// Wires are split wherever a point of their own net lies on them, so everything of a net meets
// end to end. Then each connected piece of a net carries the net's name, on a power port or a
// net label (a piece of bare pins gets a short wire for the label), and Altium joins the pieces
// by that name; a net in one piece is labelled when it has a name of its own (not "N$..."). Names
// are unique among the nets regardless of letter case.
struct AltiumSheetLayout
{
    static constexpr int kNotAPort = -1;
    static constexpr int kPortWithoutPins = -2;

    AltiumSheetFrame frame;
    QList<AltiumPlacement> placements; // per component
    QList<QList<AltiumPin>> pins;      // per component not a power port, in the order of its pins
    QList<QList<int>> pinOwners;       // per component, per pin
    QList<QString> portTexts;          // per component: its power port's text; empty for others
    QList<int> portOwners;             // per component: its power port's owner, or one of the two above
    QList<AltiumWire> wires;
    QList<AltiumNetLabel> labels;
    QStringList ownerNames; // per owner, for messages: "net X" or "R1 pin 2"

    QString ownerName(int owner) const;
    // Where two nets still touch (pins or ports on one point); empty when nowhere.
    QString unresolved;
    int wiresLeftOut = 0; // model wires left out because they touched another net
    int stubs = 0;        // short wires added to carry labels
};

// A power port drawn as a ground: class "gnd" in any letter case, or a lib id ending in ":GND".
bool isAltiumGroundPort(const Component& component);

// `library` gives the direction and length of each pin's line; it may be null. `grid` is the
// frame's snap (10, 5 or 1 sheet units).
AltiumSheetLayout layoutAltiumSheet(const Project& project, const SymbolLibrary* library, int grid = 10);
