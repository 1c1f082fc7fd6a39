#include <QImage>

#include "bom/symbolthumbnail.h"
#include "helpers_bom.h"

namespace {

bool isWhite(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y) == QColor(Qt::white);
}

// A shape pixel is drawn in a red, a pin pixel in a blue (antialiased edges are lighter).
bool isReddish(const QImage& image, int x, int y)
{
    const QColor c = image.pixelColor(x, y);
    return c.red() > c.green() + 40 && c.red() > c.blue() + 40;
}

bool isBluish(const QImage& image, int x, int y)
{
    const QColor c = image.pixelColor(x, y);
    return c.blue() > c.red() + 40;
}

SymbolDef bodyOnly(double width, double height)
{
    SymbolDef symbol;
    SymbolPrimitive body;
    body.kind = SymbolPrimitive::Rectangle;
    body.points = {QPointF(-width / 2, height / 2), QPointF(width / 2, -height / 2)};
    symbol.primitives.append(body);
    return symbol;
}

TEST(SymbolThumbnail, NotesForMissingAndFlatSymbols)
{
    const QImage none = renderSymbolThumbnail(nullptr, QSize(220, 220)).toImage();
    EXPECT_EQ(none.size(), QSize(220, 220));
    EXPECT_TRUE(isWhite(none, 0, 0));
    EXPECT_TRUE(isWhite(none, 219, 219));

    SymbolDef flat;
    SymbolPrimitive line;
    line.kind = SymbolPrimitive::Line;
    line.points = {QPointF(-5, 0), QPointF(5, 0)};
    flat.primitives.append(line);
    const QImage empty = renderSymbolThumbnail(&flat, QSize(220, 220)).toImage();
    const SymbolDef point = bodyOnly(0, 0);
    const QImage nothing = renderSymbolThumbnail(&point, QSize(220, 220)).toImage();
    EXPECT_EQ(empty, nothing) << "a symbol without height reads as empty";
    EXPECT_NE(empty, none) << "the two notes differ";
    // Both notes are grey text in the middle of the picture.
    bool grey = false;
    for (int x = 60; x < 160 && !grey; ++x) {
        const QColor c = empty.pixelColor(x, 110);
        grey = c != QColor(Qt::white) && c.red() == c.green() && c.green() == c.blue();
    }
    EXPECT_TRUE(grey);
}

TEST(SymbolThumbnail, BodyIsScaledToFitWithAMarginAndCentred)
{
    // 10 mm by 5 mm at 220 px: 18.8 px/mm, so the body spans 188 by 94 px around the centre.
    const SymbolDef symbol = bodyOnly(10, 5);
    const QImage image = renderSymbolThumbnail(&symbol, QSize(220, 220)).toImage();
    EXPECT_TRUE(isReddish(image, 16, 110));  // left edge
    EXPECT_TRUE(isReddish(image, 204, 110)); // right edge
    EXPECT_TRUE(isReddish(image, 110, 63));  // top edge
    EXPECT_TRUE(isReddish(image, 110, 157)); // bottom edge
    EXPECT_TRUE(isWhite(image, 110, 110));   // no fill
    EXPECT_TRUE(isWhite(image, 10, 110));    // margin
    EXPECT_TRUE(isWhite(image, 110, 50));
}

TEST(SymbolThumbnail, PinsRunFromTheirPointWithARingAtTheFarEnd)
{
    SymbolDef symbol = bodyOnly(10, 5);
    SymbolPin pin;
    pin.y = 2.5;
    pin.angle = 90;
    pin.length = 2.54;
    symbol.pins.append(pin);
    // Bounds 10 by 7.54 mm, centre y 1.27: still 18.8 px/mm; the pin runs from y 86.9 up to 39.1.
    const QImage image = renderSymbolThumbnail(&symbol, QSize(220, 220)).toImage();
    EXPECT_TRUE(isBluish(image, 110, 60));
    EXPECT_TRUE(isBluish(image, 108, 39)); // the ring around the far end
    EXPECT_TRUE(isBluish(image, 112, 39));
    EXPECT_TRUE(isWhite(image, 110, 30));
}

} // namespace
