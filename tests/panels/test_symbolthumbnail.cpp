#include "helpers_panels.h"

#include "panels/symbolthumbnail.h"

#include <QImage>

using namespace paneltest;

namespace {

// The bounding box of the pixels that are clearly not white.
QRect inkBounds(const QImage& image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 200)
                box |= QRect(x, y, 1, 1);
    return box;
}

TEST(SymbolThumbnail, PlaceholdersForNoSymbolAndNoExtent)
{
    const QImage none = renderSymbolThumbnail(nullptr, QSize(160, 160)).toImage();
    EXPECT_EQ(none.size(), QSize(160, 160));
    EXPECT_EQ(none.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_FALSE(inkBounds(none).isEmpty()); // the grey note

    SymbolDef flat;
    SymbolPrimitive line;
    line.kind = SymbolPrimitive::Line;
    line.points = {{0, 0}, {10, 0}};
    flat.primitives = {line};
    const QImage empty = renderSymbolThumbnail(&flat, QSize(160, 160)).toImage();
    EXPECT_NE(empty, none);
    EXPECT_FALSE(inkBounds(empty).isEmpty());
}

TEST(SymbolThumbnail, ABodyIsScaledToFitWithAMargin)
{
    SymbolDef body;
    SymbolPrimitive box;
    box.kind = SymbolPrimitive::Rectangle;
    box.points = {{0, 0}, {10, 5}};
    body.primitives = {box};
    // 188 px across for 10 mm: the width limits the scale, the height is centred.
    const QRect ink = inkBounds(renderSymbolThumbnail(&body, QSize(220, 220)).toImage());
    EXPECT_NEAR(ink.left(), 16, 1);
    EXPECT_NEAR(ink.right(), 204, 1);
    EXPECT_NEAR(ink.top(), 63, 1);
    EXPECT_NEAR(ink.bottom(), 157, 1);
}

TEST(SymbolThumbnail, APinRunsFromItsPointWithARingAtTheFarEnd)
{
    SymbolDef symbol;
    SymbolPrimitive box;
    box.kind = SymbolPrimitive::Rectangle;
    box.points = {{-5, 2.5}, {5, -2.5}};
    symbol.primitives = {box};
    SymbolPin pin;
    pin.y = 2.5;
    pin.angle = 90;
    pin.length = 2.54;
    symbol.pins = {pin};
    // Bounds 10 by 7.54 mm around y 1.27: 18.8 px/mm, so the pin runs up from y 86.9 to 39.1.
    const QImage image = renderSymbolThumbnail(&symbol, QSize(220, 220)).toImage();
    const auto bluish = [&image](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return c.blue() > c.red() + 40;
    };
    EXPECT_TRUE(bluish(110, 60));
    EXPECT_TRUE(bluish(108, 39)); // the ring
    EXPECT_TRUE(bluish(112, 39));
    EXPECT_EQ(image.pixelColor(110, 30), QColor(Qt::white));
}

} // namespace
