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

} // namespace
