#include "canvas/canvascolours.h"

#include "canvas/itempainting.h"

#include <algorithm>
#include <cmath>

namespace {

CanvasColours lightColours()
{
    CanvasColours c;
    c.dark = false;
    c.paper = QColor(245, 244, 239);
    c.gridDots = QColor(40, 40, 40, 70);
    c.pageFrame = QColor(40, 40, 40, 140);
    c.stroke = QColor(50, 50, 50);
    c.pinNumbers = QColor(120, 120, 120);
    c.pinNames = QColor(40, 40, 40);
    c.netNamesAtPins = QColor(150, 150, 150);
    c.text = QColor(20, 20, 20);
    c.reference = referenceColor(QString());
    c.powerReference = referenceColor(QStringLiteral("#PWR"));
    c.groundNet = netColor(QStringLiteral("GND"));
    c.noConnect = QColor(0, 0, 160);
    return c;
}

CanvasColours darkColours()
{
    CanvasColours c;
    c.dark = true;
    c.paper = QColor(28, 28, 30);
    c.gridDots = QColor(200, 200, 200, 70);
    c.pageFrame = QColor(200, 200, 200, 150);
    c.stroke = QColor(215, 215, 205);
    c.pinNumbers = QColor(165, 165, 165);
    c.pinNames = QColor(225, 225, 225);
    c.netNamesAtPins = QColor(150, 150, 150);
    c.text = QColor(230, 230, 230);
    c.reference = QColor(130, 170, 255);
    c.powerReference = QColor(255, 130, 130);
    // As bright as the strokes, as the light set's ground is as dark as them: a thin grey wire
    // all but vanishes on the dark paper once zoomed out.
    c.groundNet = c.stroke;
    c.noConnect = QColor(120, 150, 255);
    return c;
}

CanvasColours& current()
{
    static CanvasColours colours = lightColours();
    return colours;
}

// Relative luminance of an opaque colour (sRGB channels made linear), 0 for black, 1 for white.
double luminance(const QColor& c)
{
    const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

// A thin line or a small text needs about this contrast ratio to its background to be read.
constexpr double kReadableContrast = 3.0;

// The colour made lighter, keeping its hue, until it reads on the dark paper.
QColor liftedOnDarkPaper(const QColor& colour)
{
    QColor c = colour.toHsl();
    const QColor paper = current().paper;
    while (contrastRatio(c, paper) < kReadableContrast && c.lightnessF() < 0.95)
        c.setHslF(c.hslHueF(), c.hslSaturationF(), std::min(0.95, c.lightnessF() + 0.05), c.alphaF());
    return c.toRgb();
}

} // namespace

const CanvasColours& canvasColours()
{
    return current();
}

void setCanvasDarkTheme(bool dark)
{
    current() = dark ? darkColours() : lightColours();
}

QColor sheetNetColor(const QString& netName)
{
    return sheetNetColorOf(netColor(netName));
}

QColor sheetNetLabelColor(const QString& netName)
{
    return sheetNetLabelColorOf(netColor(netName));
}

QColor sheetNetColorOf(const QColor& base)
{
    if (!current().dark)
        return base;
    // Ground is drawn in the dark strokes' grey; the dark paper needs the light one.
    if (base == netColor(QStringLiteral("GND")))
        return current().groundNet;
    return readableOnPaper(base);
}

QColor sheetNetLabelColorOf(const QColor& base)
{
    const QColor c = sheetNetColorOf(base);
    return current().dark ? c.lighter(125) : c.darker(160);
}

QColor sheetReferenceColor(const QString& reference)
{
    if (!current().dark)
        return referenceColor(reference);
    return referenceColor(reference) == referenceColor(QStringLiteral("#PWR")) ? current().powerReference
                                                                               : current().reference;
}

QColor readableOnPaper(const QColor& colour)
{
    // The light paper shows a file's colours as the file gives them.
    if (!current().dark || contrastRatio(colour, current().paper) >= kReadableContrast)
        return colour;
    return liftedOnDarkPaper(colour);
}

double contrastRatio(const QColor& foreground, const QColor& background)
{
    // A see-through colour counts as it shows over the background.
    const double a = foreground.alphaF();
    const QColor shown = QColor::fromRgbF(a * foreground.redF() + (1 - a) * background.redF(),
                                          a * foreground.greenF() + (1 - a) * background.greenF(),
                                          a * foreground.blueF() + (1 - a) * background.blueF());
    const double x = luminance(shown) + 0.05;
    const double y = luminance(background) + 0.05;
    return std::max(x, y) / std::min(x, y);
}
