// The sheet's colours in the light and the dark theme: everything drawn on the paper reads on it,
// and a real KiCad symbol drawn on the dark paper shows light strokes.

#include "canvas/canvascolours.h"
#include "canvas/componentitem.h"
#include "canvas/schematicscene.h"

#include "helpers_canvas.h"

#include "symbols/symbollibrary.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <gtest/gtest.h>

namespace {

struct Named
{
    const char* name;
    QColor colour;
};

// What the painters draw with, in the theme in force.
QList<Named> drawnColours()
{
    const CanvasColours& c = canvasColours();
    return {
        {"stroke", c.stroke},
        {"pin names", c.pinNames},
        {"text", c.text},
        {"reference", sheetReferenceColor(QStringLiteral("R1"))},
        {"power reference", sheetReferenceColor(QStringLiteral("#PWR01"))},
        {"ground wire", sheetNetColor(QStringLiteral("GND"))},
        {"supply wire", sheetNetColor(QStringLiteral("VCC"))},
    };
}

} // namespace

TEST(CanvasColours, EverythingDrawnReadsOnThePaper)
{
    const auto restore = qScopeGuard([] { setCanvasDarkTheme(false); });
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        setCanvasDarkTheme(dark);
        const QColor paper = canvasColours().paper;
        EXPECT_EQ(canvasColours().dark, dark);
        EXPECT_EQ(paper.lightnessF() < 0.3, dark);
        for (const Named& n : drawnColours())
            EXPECT_GE(contrastRatio(n.colour, paper), 3.0) << n.name;
        // Ground wires, the most common on a sheet, stand out nearly as well as the strokes of
        // the symbols they join.
        EXPECT_GE(contrastRatio(sheetNetColor(QStringLiteral("GND")), paper),
                  0.8 * contrastRatio(canvasColours().stroke, paper));
    }

    // The dark paper also takes the fainter texts, the page frame and every net's own colour.
    setCanvasDarkTheme(true);
    const CanvasColours& c = canvasColours();
    QList<Named> faint = {{"pin numbers", c.pinNumbers},
                          {"net names at pins", c.netNamesAtPins},
                          {"page frame", c.pageFrame},
                          {"unnamed wire", sheetNetColor(QString())}};
    for (const char* net : {"NET_A", "Net-(R1-Pad2)", "OUT", "SDA", "N$7", "+3V3", "clk", "x"}) {
        faint.append({net, sheetNetColor(QLatin1String(net))});
        faint.append({net, sheetNetLabelColor(QLatin1String(net))});
    }
    for (const Named& n : faint)
        EXPECT_GE(contrastRatio(n.colour, c.paper), 3.0) << n.name;
}

// Colours a file gives its strokes and fields: as given on the light paper; on the dark one,
// lifted until they read, keeping their hue.
TEST(CanvasColours, FileColoursStayReadableOnTheDarkPaper)
{
    const auto restore = qScopeGuard([] { setCanvasDarkTheme(false); });
    const struct
    {
        const char* name;
        QColor given;
        bool changedOnDark;
    } cases[] = {
        {"KiCad's body red", QColor(132, 0, 0), true},
        {"black", QColor(0, 0, 0), true},
        {"navy", QColor(0, 0, 128), true},
        {"light grey", QColor(200, 200, 200), false},
        {"orange", QColor(255, 160, 0), false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        setCanvasDarkTheme(false);
        EXPECT_EQ(readableOnPaper(k.given), k.given);
        setCanvasDarkTheme(true);
        const QColor shown = readableOnPaper(k.given);
        EXPECT_EQ(shown != k.given, k.changedOnDark);
        EXPECT_GE(contrastRatio(shown, canvasColours().paper), 3.0);
        if (k.given.hslHue() >= 0) {
            EXPECT_NEAR(shown.hslHue(), k.given.hslHue(), 2);
        }
    }
}

// KiCad's resistor on a wire, drawn on the dark paper: the paper is dark where nothing is drawn
// and the body's outline shows as light strokes; the same sheet on the light paper has none.
TEST(CanvasColours, ARealSymbolShowsOnTheDarkPaper)
{
    const QString file = QStringLiteral("/usr/share/kicad/symbols/Device.kicad_sym");
    if (!QFileInfo::exists(file))
        GTEST_SKIP() << "KiCad's symbol libraries are not installed";
    const auto restore = qScopeGuard([] { setCanvasDarkTheme(false); });
    SymbolLibrary lib;
    QString error;
    ASSERT_TRUE(lib.loadFile(file, &error)) << error.toStdString();
    Project project;
    project.components = {makeComponent("R1", "resistor", QPointF(300, 300))};
    project.components[0].symbolRef = QStringLiteral("Device:R");
    SchematicScene scene;
    scene.setLibrary(&lib);
    scene.rebuildFromProject(&project);
    QRectF body;
    for (QGraphicsItem* item : scene.items()) {
        if (item->type() == ComponentItem::Type)
            body = item->sceneBoundingRect();
    }
    ASSERT_FALSE(body.isEmpty());
    const QRectF view(body.left() - 100, body.top() - 100, body.width() + 200, body.height() + 200);
    const QRect bodyInImage = body.translated(-view.topLeft()).toAlignedRect();

    // Most of a corner away from the part is bare paper (a grid dot or two aside).
    const auto paperIn = [](const QImage& image) {
        int n = 0;
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 20; ++x)
                n += image.pixelColor(x, y) == canvasColours().paper ? 1 : 0;
        }
        return n;
    };
    const auto lightPixels = [](const QImage& image, const QRect& rect) {
        int n = 0;
        const QRect r = rect.intersected(image.rect());
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                n += std::min({c.red(), c.green(), c.blue()}) > 150 ? 1 : 0;
            }
        }
        return n;
    };
    setCanvasDarkTheme(true);
    const QImage dark = renderScene(scene, view, 1.0);
    EXPECT_GT(paperIn(dark), 360);
    EXPECT_GT(lightPixels(dark, bodyInImage), 60);

    setCanvasDarkTheme(false);
    const QImage light = renderScene(scene, view, 1.0);
    EXPECT_GT(paperIn(light), 360);
    EXPECT_GT(darkPixels(light, bodyInImage, 120), 60);
}
