#pragma once

#include <QString>
#include <QStringList>

class Project;

// The image pipeline's netlist on its way to a sheet (File > Import > Image), without a widget.
// The pipeline works in picture pixels, which the sheet takes as scene units; its nets list only
// the pins of parts with a reference, and its traced wires run along the middle of the drawn
// strokes, a few pixels beside the pins it found.

// What stays unconnected once the netlist is prepared.
struct ImageNetlistGaps
{
    int partCount = 0;        // parts and power ports read from the picture
    int wireCount = 0;        // traced wire polylines
    int pinCount = 0;         // pins found on them
    QStringList unjoinedPins; // "R1.2", "GND port": pins on no net, or alone on theirs
    QStringList pinlessParts; // parts on which no pin was found

    bool complete() const { return wireCount > 0 && unjoinedPins.isEmpty() && pinlessParts.isEmpty(); }
};

// Prepares the pipeline's netlist in place:
// - a power port without text is named after the net the pipeline gave it (a ground's reference
//   upper-cased, else "GND"; a supply's reference), and gets a "#PWR" reference of its own;
// - a power port whose pin reached a wire joins the net named after it (the nearest one when two
//   wires carry the name);
// - every traced wire end within `reach` pixels of a pin of its own net is brought onto that pin,
//   moving the straight run it ends with sideways when that keeps the drawing square.
// Returns what no wire joins.
ImageNetlistGaps prepareImageNetlist(Project& imported, double reach = 25.0);

// The user's explanation of `gaps` (counts, the pins concerned, what to check and the folder of
// the pipeline's debug images); empty when the netlist is complete.
QString describeImageNetlistGaps(const ImageNetlistGaps& gaps, const QString& debugFolder);
