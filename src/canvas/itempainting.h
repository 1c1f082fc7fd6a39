#pragma once

#include <QColor>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;

// Stateless drawing helpers shared by every painter of the canvas, the nets panel and the
// symbol editor. Their results depend only on their arguments.

// One run of a text split at KiCad's overbar markup "~{...}".
struct OverbarRun
{
    QString text;         // never empty
    bool overbar = false; // the run stood inside "~{" and "}"
};

// Display colour of a component class (lower-cased, not trimmed); (200, 200, 200) when unknown.
QColor classColor(const QString& cls);
// Colour of a net: grey when unnamed, fixed colours for the common rails, else a stable hue.
QColor netColor(const QString& netName);
// That stable hue (0 to 359); -1 for a net with a fixed colour.
int netHue(const QString& netName);
// The colour of a net of that hue.
QColor netColorOfHue(int hue);
// A wire that runs over a pin it is not connected to.
QColor crossedWireColor();
// Colour of reference and value labels: dark red for power references ("#PWR..."), else dark blue.
QColor referenceColor(const QString& reference);

// Half the width of a no-connect marker's cross, scene units (0.1 mm): 1.2 mm across, as KiCad
// draws it.
inline constexpr double kNoConnectHalf = 6.0;
// Draws a no-connect marker, a cross in `colour`, centred on `at` (a cosmetic pen).
void drawNoConnectMark(QPainter* painter, const QPointF& at, const QColor& colour);

// True when the text has a "~{" with a "}" somewhere after it.
bool hasOverbarMarkup(const QString& text);
QList<OverbarRun> splitOverbarRuns(const QString& text);
// The text without markup; unchanged when hasOverbarMarkup is false.
QString stripOverbarMarkup(const QString& text);

// Draws the text with its baseline starting at `baseline`, barring the marked runs.
void drawOverbarText(QPainter* painter, const QPointF& baseline, const QString& text);
// Draws the text aligned in `rect` (Qt::Alignment flags) without clipping or wrapping.
void drawOverbarTextInRect(QPainter* painter, const QRectF& rect, int flags, const QString& text);

// Draws one library pin: `line` runs from the connection end (p1) to the body end (p2); `shape`
// is the pin's graphic shape (0 line .. 8 non_logic); markers are 0.635 mm at `unitsPerMm`.
void paintPinGraphic(QPainter* painter, const QLineF& line, int shape, double penWidth, const QColor& colour,
                     bool drawDot, double unitsPerMm, const QColor& dotColour);
