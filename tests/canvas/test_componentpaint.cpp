// What a component item puts on screen: fills, strokes, labels, net names at pins, halo.

#include "canvas/componentitem.h"
#include "canvas/displayflags.h"
#include "canvas/itempainting.h"
#include "canvas/schematicscene.h"

#include "helpers_canvas.h"

#include "symbols/symbollibrary.h"

#include <gtest/gtest.h>

namespace {

// Pixels close to `colour` (each channel within `tol`).
int pixelsLike(const QImage& img, const QRect& rect, const QColor& colour, int tol = 30)
{
    int n = 0;
    const QRect r = rect.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            n += std::abs(c.red() - colour.red()) <= tol && std::abs(c.green() - colour.green()) <= tol &&
                std::abs(c.blue() - colour.blue()) <= tol;
        }
    }
    return n;
}

SymbolPrimitive rect(double x0, double y0, double x1, double y1, int fill)
{
    SymbolPrimitive p;
    p.kind = SymbolPrimitive::Rectangle;
    p.points = {QPointF(x0, y0), QPointF(x1, y1)};
    p.fillType = fill;
    return p;
}

class PaintFixture : public ::testing::Test
{
protected:
    void SetUp() override { saved = canvasDisplayFlags(); }
    void TearDown() override { canvasDisplayFlags() = saved; }

    // One component at (100, 100), `area` of the sheet rendered `scale` px per unit (by default a
    // 200 x 200 sheet, 2 px per unit).
    QImage render(const SymbolDef* symbol, const Component& c, bool selected = false,
                  const QRectF& area = QRectF(0, 0, 200, 200), double scale = 2.0)
    {
        project.components = {c};
        project.components.append(others);
        if (symbol) {
            library.insert(QStringLiteral("T:S"), *symbol);
            project.components[0].symbolRef = QStringLiteral("T:S");
        }
        scene.setLibrary(symbol ? &library : nullptr);
        scene.rebuildFromProject(&project);
        for (QGraphicsItem* it : scene.items()) {
            if (it->type() == ComponentItem::Type)
                it->setSelected(selected);
            else if (it->type() != QGraphicsItem::UserType + 3)
                it->setVisible(false); // pin dots would cover the pin ends
        }
        return renderScene(scene, area, scale);
    }

    CanvasDisplayFlags saved;
    QList<Component> others; // drawn beside the component, on their own symbols
    SymbolLibrary library;
    Project project;
    SchematicScene scene;
};

TEST_F(PaintFixture, FillsAndStrokeColours)
{
    SymbolDef sym;
    sym.primitives = {rect(-4, 4, -1, 1, SymbolPrimitive::FillOutline),
                      rect(1, 4, 4, 1, SymbolPrimitive::FillBackground),
                      rect(-4, -1, -1, -4, SymbolPrimitive::FillNone)};
    SymbolPrimitive red = rect(1, -1, 4, -4, SymbolPrimitive::FillNone);
    red.strokeColour = QColor(255, 0, 0);
    red.strokeColourSet = true;
    sym.primitives.append(red);
    canvasDisplayFlags() = {false, false, false, false};
    const QImage img = render(&sym, makeComponent("X1", "resistor", QPointF(100, 100)));
    // Item (x, y) in mm -> pixel ((100 + 10x) * 2, (100 - 10y) * 2).
    auto px = [](double x, double y) { return QPoint(int((100 + 10 * x) * 2), int((100 - 10 * y) * 2)); };
    EXPECT_EQ(img.pixelColor(px(-2.5, 2.5)), QColor(50, 50, 50)); // outline fill
    const QColor bg = img.pixelColor(px(2.5, 2.5));
    EXPECT_GT(bg.green(), bg.red() + 40); // class colour, light
    EXPECT_GT(bg.red(), 120);
    EXPECT_EQ(img.pixelColor(px(-2.5, -2.5)), QColor(245, 244, 239)); // no fill: paper
    EXPECT_GT(pixelsLike(img, QRect(px(1, -1), px(4, -4)).normalized(), QColor(255, 0, 0)), 50);
    EXPECT_GT(pixelsLike(img, QRect(px(-4, -1), px(-1, -4)).normalized(), QColor(50, 50, 50)), 50);
}

TEST_F(PaintFixture, LabelsFollowTheDisplayFlagsExceptOnTheFallbackBox)
{
    SymbolDef sym;
    sym.primitives = {rect(-2, 2, 2, -2, SymbolPrimitive::FillNone)};
    Component c = makeComponent("R7", "resistor", QPointF(100, 100));
    c.value = QStringLiteral("10k");
    const QColor blue(0, 0, 100);
    const QRect above(0, 0, 400, 2 * 75); // the label block sits above the symbol

    EXPECT_GT(pixelsLike(render(&sym, c), above, blue, 40), 20);
    canvasDisplayFlags().showRefdesLabels = false;
    canvasDisplayFlags().showValueLabels = false;
    EXPECT_EQ(pixelsLike(render(&sym, c), above, blue, 40), 0);

    // The fallback box ignores the flags, and its labels turn with it.
    c.rotation = 90;
    const QImage box = render(nullptr, c);
    EXPECT_EQ(pixelsLike(box, above, blue, 40), 0); // turned to the right side
    EXPECT_GT(pixelsLike(box, QRect(2 * 115, 0, 170, 400), blue, 40), 20);
}

TEST_F(PaintFixture, NetNameShowsAtAPinOnlyWithoutAWire)
{
    SymbolDef sym;
    sym.primitives = {rect(-2, 2, 2, -2, SymbolPrimitive::FillNone)};
    SymbolPin pin;
    pin.number = QStringLiteral("1");
    pin.x = -5;
    pin.y = 0;
    pin.angle = 0;
    pin.length = 3;
    sym.pins = {pin};
    canvasDisplayFlags() = {false, false, false, false};
    Component c = makeComponent("X1", "ic", QPointF(100, 100), {QPointF(50, 100)});
    c.pins[0].net = QStringLiteral("SIGNAL");
    c.pins[0].hasDetectedWireXy = true;
    c.pins[0].detectedWireXy = c.pins[0].wireXy;
    project.nets = {makeNet("SIGNAL", {}, {{"X1", "1"}})};
    project.nets[0].showLabel = true;
    const QRect left(4, 2 * 90, 2 * 46, 2 * 20); // beyond the pin's end, clear of the page frame
    const QColor grey(150, 150, 150);
    EXPECT_GT(pixelsLike(render(&sym, c), left, grey, 25), 10);

    project.nets[0].showLabel = false;
    EXPECT_EQ(pixelsLike(render(&sym, c), left, grey, 25), 0);

    project.nets[0].showLabel = true;
    project.nets[0].segments = {{QPointF(51, 100), QPointF(10, 100)}}; // within 2 of the pin
    const QImage wired = render(&sym, c);
    EXPECT_EQ(pixelsLike(wired, QRect(4, 2 * 90, 2 * 46, 2 * 8), grey, 25), 0);

    // The net's own label standing on the pin names the net there: the pin adds no second name.
    project.nets[0].segments.clear();
    project.nets[0].labelPos = QPointF(50, 100);
    EXPECT_EQ(pixelsLike(render(&sym, c), left, grey, 25), 0);
    project.nets[0].labelPos = QPointF(150, 30);
    EXPECT_GT(pixelsLike(render(&sym, c), left, grey, 25), 10);

    // A ground port standing on the pin: its value names the net, so neither the pin nor the
    // port adds a grey name.
    SymbolDef ground;
    ground.power = true;
    SymbolPrimitive bar;
    bar.kind = SymbolPrimitive::Line;
    bar.points = {QPointF(-1, -3), QPointF(1, -3)}; // below the pin's name, were it drawn
    ground.primitives = {bar};
    SymbolPin groundPin;
    groundPin.number = QStringLiteral("1");
    groundPin.length = 0;
    ground.pins = {groundPin};
    library.insert(QStringLiteral("T:GND"), ground);
    Component port = makeComponent("#PWR1", "gnd", QPointF(50, 100), {QPointF(50, 100)});
    port.value = QStringLiteral("SIGNAL");
    port.symbolRef = QStringLiteral("T:GND");
    port.pins[0].net = QStringLiteral("SIGNAL");
    others = {port};
    project.nets[0].pins.append({QStringLiteral("#PWR1"), QStringLiteral("1")});
    EXPECT_EQ(pixelsLike(render(&sym, c), left, grey, 25), 0);
    others.clear();
}

TEST_F(PaintFixture, SelectionHaloFollowsTheOutline)
{
    SymbolDef sym;
    sym.primitives = {rect(-2, 2, 2, -2, SymbolPrimitive::FillNone)};
    canvasDisplayFlags() = {false, false, false, false};
    const Component c = makeComponent("X1", "ic", QPointF(100, 100));
    const QColor halo(0, 200, 255);
    const QRect edge(2 * 78, 2 * 90, 2 * 4, 2 * 20); // around the box's left edge at x = 80
    EXPECT_EQ(pixelsLike(render(&sym, c), edge, halo, 100), 0);
    EXPECT_GT(pixelsLike(render(&sym, c, true), edge, halo, 100), 10);
    // The fallback box gets the halo too.
    EXPECT_GT(pixelsLike(render(nullptr, c, true), QRect(2 * 86, 2 * 90, 2 * 4, 2 * 20), halo, 100), 10);
}

TEST_F(PaintFixture, ZoomedOutPartsStayVisibleAsPatches)
{
    // Far out, a part covers a few pixels and is painted as a patch of its class colour; it must
    // not vanish, and a selected part still shows its halo.
    SymbolDef sym;
    sym.primitives = {rect(-2, 2, 2, -2, SymbolPrimitive::FillNone)};
    canvasDisplayFlags() = {true, true, true, true};
    const QColor paper(245, 244, 239);
    const QColor halo(0, 200, 255);
    const QRectF sheet(0, 0, 4000, 4000);
    struct Case
    {
        const char* cls;
        double scale;
    };
    for (const Case& k : {Case{"resistor", 0.05}, Case{"ic", 0.05}, Case{"resistor", 0.02}}) {
        SCOPED_TRACE(testing::Message() << k.cls << " at " << k.scale);
        const Component c = makeComponent("X1", k.cls, QPointF(100, 100));
        const QRect around(int(100 * k.scale) - 3, int(100 * k.scale) - 3, 7, 7);
        const SymbolDef* const drawings[] = {&sym, nullptr}; // the symbol and the fallback box
        for (const SymbolDef* symbol : drawings) {
            const QImage img = render(symbol, c, false, sheet, k.scale);
            const QImage picked = render(symbol, c, true, sheet, k.scale);
            EXPECT_LT(pixelsLike(img, around, paper, 12), around.width() * around.height());
            EXPECT_GT(pixelsLike(picked, around, halo, 100), pixelsLike(img, around, halo, 100));
        }
    }
}

} // namespace
