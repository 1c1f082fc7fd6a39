#pragma once

#include <QList>
#include <QPointF>
#include <QString>

struct SNode;

// What the footprint chooser needs of one KiCad footprint file (.kicad_mod): the pads and
// outlines for the preview and the texts for the details. Lengths are millimetres and angles
// degrees exactly as written (Y grows downwards); a missing or malformed number reads as 0.

struct FootprintPad
{
    QString number; // "1", "A3"; may be empty (mounting holes)
    QString pinFunction;
    QString type;  // as written: smd, thru_hole, np_thru_hole, connect
    QString shape; // as written: circle, oval, roundrect, rect, trapezoid, custom
    double x = 0.0;
    double y = 0.0;
    double rotation = 0.0;
    double width = 0.0;
    double height = 0.0;
    double drill = 0.0; // diameter; an oval hole counts with its larger size; 0 without a hole
    double roundrectRatio = 0.25;
};

struct FootprintGraphic
{
    enum Kind { Line = 0, Rectangle = 1, Circle = 2, Arc = 3, Polygon = 4 };

    int kind = Line;
    QString layer; // "F.SilkS"; empty when the file names none
    double width = 0.1;
    bool filled = false;
    QPointF start;         // circle: the centre
    QPointF end;           // circle: a point on the circle
    QPointF mid;           // arc only
    QList<QPointF> points; // polygon only
};

struct KicadFootprint
{
    QString name;
    QString description;
    QString tags; // keywords, blank-separated as written
    QList<FootprintPad> pads;
    QList<FootprintGraphic> graphics;
};

// Reads a whole file. The record is emptied first whatever the outcome. Fails with the
// S-expression reader's message or "no (footprint ...) node".
bool readKicadMod(const QString& path, KicadFootprint& footprint, QString* error);
// The same on an already parsed file (the root list of its top-level expressions).
bool readKicadModTree(const SNode& root, KicadFootprint& footprint, QString* error);

// How much of a footprint file the summary scan reads: its head, where KiCad writes both fields.
inline constexpr qint64 kFootprintSummaryWindow = qint64(1) << 20;

// The description and keywords by a raw text scan of the file's first kFootprintSummaryWindow
// bytes, without parsing: filling a library's list must not parse hundreds of files, nor read a
// huge one whole. False, outputs untouched, when the file cannot be opened.
bool readFootprintSummary(const QString& path, QString* description, QString* tags);
// The quoted value of the first "(<name> \"...\"" in raw text, backslash escapes resolved;
// empty when there is none. A longer key that begins with `name` does not count.
QString quotedFieldValue(const QString& text, const QString& name);
// The first http or https address in the text without trailing ".", "," or ";"; empty if none.
QString footprintDocumentationUrl(const QString& text);

// Width of (stroke (width w)), else the older (width w), else 0.1.
double readStrokeWidth(const SNode& node);
// The first two values of the child list `name`; 0 for whatever is missing.
QPointF readXY(const SNode& node, const QString& name);
