#pragma once

#include "panels/kicadfootprint.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>

class QFont;
class QPainter;

// The footprint preview's drawing: a footprint fitted into a widget on a dark board colour,
// with a faint millimetre grid, the outlines coloured by layer, the pads with their holes and
// the pad numbers. Footprint coordinates are millimetres with Y down, like the screen's.

// Millimetres to pixels: (p - contentCentre) * scale + widgetCentre.
struct FootprintViewMapping
{
    QPointF widgetCentre;  // pixels
    QPointF contentCentre; // millimetres
    double scale = 1.0;    // pixels per millimetre

    QPointF map(const QPointF& mm) const { return (mm - contentCentre) * scale + widgetCentre; }
};

// Extent of the pads (rotated) and graphics (with half their stroke) in millimetres; a null
// rectangle when there is neither.
QRectF footprintBounds(const KicadFootprint& footprint);
// Grows `rect` by a tiny square at `point`; a null rectangle becomes that square.
void extendBounds(QRectF& rect, const QPointF& point);
// The mapping that fits `bounds` into 80 % of the tighter direction of `widget`.
FootprintViewMapping fitFootprint(const QRectF& bounds, const QSize& widget);

void drawFootprintGrid(QPainter& painter, const QSize& widget, const FootprintViewMapping& mapping,
                       const QRectF& bounds);
void drawFootprintPad(QPainter& painter, const FootprintPad& pad, const FootprintViewMapping& mapping);
// `font` is the widget's font; the label takes a pixel size that fits the pad.
void drawPadLabel(QPainter& painter, const QFont& font, const FootprintPad& pad, const FootprintViewMapping& mapping);
void drawFootprintGraphic(QPainter& painter, const FootprintGraphic& graphic, const FootprintViewMapping& mapping);
// Indices of the graphics, stably sorted by footprintLayerRank: fabrication lowest, silkscreen
// on top.
QList<int> footprintDrawOrder(const QList<FootprintGraphic>& graphics);

// Fab 0, Cu 1, CrtYd 2, SilkS 3, anything else 1 (case-sensitive substrings, in that order).
int footprintLayerRank(const QString& layer);
QColor footprintLayerColor(const QString& layer);
// The circular arc through three points as 33 points from start through mid to end; just
// start and end when the points lie on a line.
QList<QPointF> arcPolyline(const QPointF& start, const QPointF& mid, const QPointF& end);

// The whole preview: background, then the footprint when there is one with bounds, else
// `message` ("No preview" when empty) centred.
void paintFootprintPreview(QPainter& painter, const QSize& widget, const QFont& font, const KicadFootprint* footprint,
                           const QString& message);
