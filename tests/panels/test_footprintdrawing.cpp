/*
 * Checks the drawing side of footprints: bounds, the fit into a view, layer colours and order,
 * arcs, and the painted preview. The geometry tests call the helper functions directly and compare
 * numbers. The painting tests build a record in memory, paint it into an image and count pixels of
 * exact colours, which shows that a part was drawn without fixing its shape. No footprint file is
 * read here.
 */
#include "panels/footprintdrawing.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Builds a pad centred at x, y with its size before turning; rotation is in degrees.
FootprintPad pad(double x, double y, double w, double h, double rotation = 0, const QString& shape = "rect")
{
    FootprintPad p;
    p.number = QStringLiteral("1");
    p.shape = shape;
    p.x = x;
    p.y = y;
    p.width = w;
    p.height = h;
    p.rotation = rotation;
    return p;
}

// What start and end mean depends on the kind: for a circle they are the centre and a point on the
// rim.
FootprintGraphic graphic(int kind, QPointF start, QPointF end, double width = 0.1, const QString& layer = "F.SilkS")
{
    FootprintGraphic g;
    g.kind = kind;
    g.start = start;
    g.end = end;
    g.width = width;
    g.layer = layer;
    return g;
}

// The new image has undefined pixels, so the background counts hold only if the painter fills the
// area itself. A null footprint is allowed and shows the message.
QImage render(const KicadFootprint* footprint, QSize size = QSize(300, 300))
{
    QImage image(size, QImage::Format_ARGB32);
    QPainter painter(&image);
    paintFootprintPreview(painter, size, QApplication::font(), footprint, QStringLiteral("No preview"));
    return image;
}

// Counts exact matches only; antialiased edges blend into other colours and drop out, so the tests
// compare with loose limits.
int pixelsOf(const QImage& image, const QColor& colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour;
    }
    return n;
}

// The tolerance has to exceed 0.0001, the side of the tiny square that a first point adds to an
// empty rectangle.
void expectRect(const QRectF& r, double left, double top, double right, double bottom)
{
    EXPECT_NEAR(r.left(), left, 1e-3);
    EXPECT_NEAR(r.top(), top, 1e-3);
    EXPECT_NEAR(r.right(), right, 1e-3);
    EXPECT_NEAR(r.bottom(), bottom, 1e-3);
}

TEST(FootprintDrawing, Bounds)
{
    KicadFootprint f;
    EXPECT_TRUE(footprintBounds(f).isNull());

    // A pad turned by 90 degrees spans its height across.
    f.pads = {pad(0, 0, 4, 2, 90)};
    expectRect(footprintBounds(f), -1, -2, 1, 2);

    f.pads.clear();
    // The radius is 2, from (1, 1) to (1, 3), plus half the stroke, 0.1. So the box runs from 1 -
    // 2.1 = -1.1 to 1 + 2.1 = 3.1 both ways.
    f.graphics = {graphic(FootprintGraphic::Circle, {1, 1}, {1, 3}, 0.2)};
    expectRect(footprintBounds(f), -1.1, -1.1, 3.1, 3.1);

    // Arcs count only their three points, each with half the stroke.
    FootprintGraphic arc = graphic(FootprintGraphic::Arc, {-1, 0}, {1, 0}, 0);
    arc.mid = QPointF(0, -1);
    f.graphics = {arc};
    expectRect(footprintBounds(f), -1, -1, 1, 0);

    // A point stretches a null rectangle to a tiny square.
    QRectF r;
    extendBounds(r, QPointF(2, 3));
    EXPECT_FALSE(r.isNull());
    EXPECT_NEAR(r.width(), 0.0001, 1e-9);
}

TEST(FootprintDrawing, FitUsesTheTighterDirection)
{
    // 10 mm by 2 mm in 300 by 300 pixels: the width decides, 0.8 * 300 / 10.
    const FootprintViewMapping m = fitFootprint(QRectF(-5, -1, 10, 2), QSize(300, 300));
    // The height alone would allow 0.8 * 300 / 2 = 120, which would push the width out of view.
    EXPECT_DOUBLE_EQ(m.scale, 24.0);
    EXPECT_EQ(m.map(QPointF(0, 0)), QPointF(150, 150));
    // The centre of the bounds lands at the centre of the view, and y grows downwards in both: 150
    // + 5 * 24 = 270 and 150 + 1 * 24 = 174.
    EXPECT_EQ(m.map(QPointF(5, 1)), QPointF(270, 174));
}

TEST(FootprintDrawing, LayerRankColourAndOrder)
{
    struct Case
    {
        const char* layer;
        int rank;
        QColor colour;
    };
    // A lower rank is painted earlier and so lies underneath. Layers without a place of their own
    // get rank 1, and names are matched by exact letter case: "f.fab" gets the fallback grey.
    const Case cases[] = {
        {"F.Fab", 0, QColor(127, 127, 127)},  {"F.Cu", 1, QColor(200, 52, 52)},
        {"F.CrtYd", 2, QColor(255, 38, 226)}, {"F.SilkS", 3, QColor(242, 237, 161)},
        {"F.Mask", 1, QColor(216, 100, 255)}, {"Edge.Cuts", 1, QColor(200, 52, 52)},
        {"", 1, QColor(132, 132, 132)},       {"f.fab", 1, QColor(132, 132, 132)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(footprintLayerRank(c.layer), c.rank) << c.layer;
        EXPECT_EQ(footprintLayerColor(c.layer), c.colour) << c.layer;
    }

    QList<FootprintGraphic> graphics;
    for (const char* layer : {"F.SilkS", "F.CrtYd", "F.Cu", "F.Fab", "B.Cu", "F.Mask"})
        graphics.append(graphic(0, {}, {}, 0.1, layer));
    // The result holds indexes into the list. The ranks are 3, 2, 1, 0, 1, 1, so index 3 comes
    // first; 2, 4 and 5 tie and keep their order in the list.
    EXPECT_EQ(footprintDrawOrder(graphics), (QList<int>{3, 2, 4, 5, 1, 0}));
}

TEST(FootprintDrawing, ArcThroughThreePoints)
{
    // A quarter circle, both ways round.
    QList<QPointF> arc = arcPolyline({1, 0}, {std::sqrt(0.5), std::sqrt(0.5)}, {0, 1});
    // 33 points make 32 equal steps, so index 16 is the middle of the sweep: 45 degrees for this
    // quarter.
    ASSERT_EQ(arc.size(), 33);
    EXPECT_NEAR(arc[16].x(), std::cos(M_PI / 4), 1e-9);
    EXPECT_NEAR(arc[16].y(), std::sin(M_PI / 4), 1e-9);
    EXPECT_NEAR(arc.last().x(), 0, 1e-9);
    EXPECT_NEAR(arc.last().y(), 1, 1e-9);
    arc = arcPolyline({0, 1}, {std::sqrt(0.5), std::sqrt(0.5)}, {1, 0});
    EXPECT_NEAR(arc[16].x(), std::cos(M_PI / 4), 1e-9);

    // Three quarters going the long way through the mid point.
    arc = arcPolyline({1, 0}, {-1, 0}, {0, 1});
    for (const QPointF& p : arc)
        EXPECT_NEAR(std::hypot(p.x(), p.y()), 1, 1e-9);
    // The sweep runs from 0 through 180 to 90 degrees, 270 in all, so its middle has x near -0.71.
    // The short way round would give +0.71.
    EXPECT_LT(arc[16].x(), -0.3);

    // Collinear points (and a repeated point) give the straight line.
    EXPECT_EQ(arcPolyline({0, 0}, {1, 1}, {2, 2}), (QList<QPointF>{{0, 0}, {2, 2}}));
    EXPECT_EQ(arcPolyline({0, 0}, {0, 0}, {2, 2}), (QList<QPointF>{{0, 0}, {2, 2}}));
}

TEST(FootprintDrawing, PreviewShowsPadsHolesAndOutlines)
{
    KicadFootprint f;
    FootprintPad p = pad(-2, 0, 1.5, 1.5, 0, "circle");
    // The drill makes the hole. The outline is 6.12 wide with its stroke, so the scale is about 39
    // pixels per unit and the hole covers some 770 pixels, well over the limit of 100.
    p.drill = 0.8;
    f.pads = {p, pad(2, 0, 1.5, 1.5, 45, "roundrect")};
    f.graphics = {graphic(FootprintGraphic::Rectangle, {-3, -1.5}, {3, 1.5}, 0.12, "F.SilkS")};
    const QImage image = render(&f);
    EXPECT_GT(pixelsOf(image, QColor(200, 52, 52)), 500);
    EXPECT_GT(pixelsOf(image, QColor(20, 30, 45)), 100);
    EXPECT_GT(pixelsOf(image, QColor(242, 237, 161)), 100);
    EXPECT_GT(pixelsOf(image, QColor(255, 255, 255)), 10); // the pad numbers

    // Without a footprint, or one with nothing to draw, the background and the message only.
    const KicadFootprint empty;
    // The cast gives both entries the same pointer type, which the braced list needs.
    for (const KicadFootprint* none : {static_cast<const KicadFootprint*>(nullptr), &empty}) {
        const QImage blank = render(none);
        EXPECT_EQ(pixelsOf(blank, QColor(200, 52, 52)), 0);
        // The image has 90000 pixels. More than 80000 must be background, but not all of them,
        // since the message has to show.
        EXPECT_GT(pixelsOf(blank, QColor(0, 16, 35)), 80000);
        EXPECT_LT(pixelsOf(blank, QColor(0, 16, 35)), 90000);
    }
}

TEST(FootprintDrawing, HostileGeometryDrawsWithoutHanging)
{
    // Huge, tiny and degenerate values: each must paint and return.
    const double huge = 1e300;
    // Among the cases: a pad so far out that its size is lost in rounding, a line of no length at
    // 1e15, where doubles lie 0.125 apart and half the stroke vanishes, and pads with negative or
    // zero sizes. The square of 1e300 overflows to infinity.
    KicadFootprint cases[6];
    cases[0].pads = {pad(huge, huge, 1, 1), pad(-huge, -huge, 1, 1)};
    cases[1].pads = {pad(huge, huge, 1e-9, 1e-9)};
    cases[2].graphics = {graphic(FootprintGraphic::Circle, {0, 0}, {huge, huge})};
    cases[3].graphics = {graphic(FootprintGraphic::Line, {1e15, 1e15}, {1e15, 1e15})};
    cases[4].pads = {pad(0, 0, -1, -1), pad(0, 0, 0, 5)};
    FootprintGraphic poly = graphic(FootprintGraphic::Polygon, {}, {});
    poly.filled = true;
    poly.points = {{0, 0}, {huge, 0}, {0, huge}};
    cases[5].graphics = {poly, graphic(FootprintGraphic::Arc, {0, 0}, {huge, 1})};
    for (const KicadFootprint& f : cases)
        render(&f, QSize(120, 80));
    // Reaching this line is the whole check; the pixels are not looked at.
    SUCCEED();
}

} // namespace
