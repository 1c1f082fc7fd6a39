#pragma once

#include <QColor>
#include <QString>

// The colours of the sheet and of what is drawn on it, for the light or the dark theme. One set
// for the whole process, like the display flags: the main window switches it with the
// application's theme and repaints the scene; the painters of the schematic canvas read it at
// each paint. The light set is KiCad's paper with dark strokes; the dark set keeps every stroke,
// text and net colour readable on a dark paper.
struct CanvasColours
{
    bool dark = false;
    QColor paper;
    QColor gridDots;
    QColor pageFrame;
    QColor stroke; // symbol outlines and pins that have no colour of their own
    QColor pinNumbers;
    QColor pinNames;
    QColor netNamesAtPins;
    QColor text;           // free text on the sheet
    QColor reference;      // reference and value labels
    QColor powerReference; // the same for power symbols ("#PWR...")
    QColor groundNet;      // wires and pin dots of the ground nets
    QColor noConnect;      // no-connect markers: blue, as KiCad draws them
};

// The set in force (GUI thread only); the light one until the theme is switched.
const CanvasColours& canvasColours();
void setCanvasDarkTheme(bool dark);

// On the sheet, in the theme in force: a net's colour (netColor, with ground readable on a dark
// paper), a net label's colour and the colour of a part's reference and value labels.
QColor sheetNetColor(const QString& netName);
QColor sheetNetLabelColor(const QString& netName);
// The same for a net drawn in `base` (its netColor, or the colour its sheet gave it).
QColor sheetNetColorOf(const QColor& base);
QColor sheetNetLabelColorOf(const QColor& base);
QColor sheetReferenceColor(const QString& reference);
// A colour a file gives to a stroke or a text, as the paper in force shows it readably: unchanged
// on the light paper; on the dark one made lighter, keeping its hue, when it would not read there
// (KiCad's dark red body outlines, a black stroke).
QColor readableOnPaper(const QColor& colour);
// The contrast ratio of a colour (drawn over `background` when see-through) to `background`:
// 1 for the same colour, 21 for black on white.
double contrastRatio(const QColor& foreground, const QColor& background);
