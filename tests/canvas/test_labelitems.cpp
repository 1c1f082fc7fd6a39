// How net labels and junction dots are drawn.
#include "helpers_canvas.h"

#include "canvas/itempainting.h"
#include "canvas/junctionitem.h"
#include "canvas/netlabelitem.h"

#include <QGraphicsScene>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr double kScale = 4.0;

// Pixel of scene point p in an image rendered from `area` at kScale.
QColor pixelAt(const QImage& img, const QRectF& area, const QPointF& p)
{
    return img.pixelColor(int((p.x() - area.left()) * kScale), int((p.y() - area.top()) * kScale));
}

bool near(const QColor& a, const QColor& b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
        std::abs(a.blue() - b.blue()) <= tolerance;
}

// True when some pixel within two pixels of scene point p is close to `colour`.
bool inkNear(const QImage& img, const QRectF& area, const QPointF& p, const QColor& colour, int tolerance = 60)
{
    const int cx = int((p.x() - area.left()) * kScale);
    const int cy = int((p.y() - area.top()) * kScale);
    for (int y = cy - 2; y <= cy + 2; ++y) {
        for (int x = cx - 2; x <= cx + 2; ++x) {
            if (img.rect().contains(x, y) && near(img.pixelColor(x, y), colour, tolerance))
                return true;
        }
    }
    return false;
}

} // namespace

TEST(NetLabelPaint, LeaderAndDotOnlyWithAnAnchor)
{
    const QRectF area(-40, -40, 140, 120);
    const QColor ink = netColor(QStringLiteral("SIG")).darker(160);
    for (bool anchored : {false, true}) {
        QGraphicsScene scene;
        auto* label = new NetLabelItem(QStringLiteral("SIG"), false, anchored ? QPointF(40, 60) : QPointF());
        scene.addItem(label);
        const QImage img = renderScene(scene, area, kScale);
        EXPECT_EQ(near(pixelAt(img, area, {40, 60}), ink), anchored); // the dot
        // The leader, walked pixel by pixel clear of the text and the dot: marked, but broken,
        // so that it cannot be taken for a wire.
        int marked = 0;
        int blank = 0;
        for (int step = 0; step <= 200; ++step) {
            const double t = 0.3 + 0.55 * step / 200.0;
            const QColor c = pixelAt(img, area, QPointF(40 * t, 60 * t));
            (std::min({c.red(), c.green(), c.blue()}) < 215 ? marked : blank) += 1;
        }
        EXPECT_EQ(marked > 20, anchored) << marked;
        EXPECT_EQ(blank > 20 && blank < 201, anchored) << blank;
        EXPECT_EQ(label->boundingRect().contains(QPointF(40, 60)), anchored);
    }
}

TEST(NetLabelPaint, GlobalLabelIsATagPointingLeftAndSelectionIsFramed)
{
    const QRectF area(-60, -40, 140, 80);
    QGraphicsScene scene;
    auto* label = new NetLabelItem(QStringLiteral("VBUS"), true, QPointF());
    scene.addItem(label);
    const QRectF r = label->textRect();
    const QPointF tip(r.left() - r.height() / 2, r.center().y());
    const QColor ink = netColor(QStringLiteral("VBUS")).darker(160);
    QImage img = renderScene(scene, area, kScale);
    EXPECT_TRUE(inkNear(img, area, tip, ink));
    EXPECT_TRUE(inkNear(img, area, r.topLeft(), ink));
    EXPECT_FALSE(inkNear(img, area, tip - QPointF(3, 0), ink));

    EXPECT_FALSE(inkNear(img, area, {r.center().x(), r.top() - 5}, QColor(0, 220, 255), 110));
    label->setSelected(true);
    img = renderScene(scene, area, kScale);
    const QRectF frame = r.adjusted(-5, -5, 5, 5);
    // A one-pixel cosmetic line, blended with the white around it.
    EXPECT_TRUE(inkNear(img, area, {frame.center().x(), frame.top()}, QColor(0, 220, 255), 110));
}

TEST(JunctionPaint, FilledDotInTheNetColour)
{
    const QRectF area(-10, -10, 20, 20);
    QGraphicsScene scene;
    auto* dot = new JunctionItem(makeNet(QStringLiteral("SIG"), {}), 4.5);
    scene.addItem(dot);
    const QImage img = renderScene(scene, area, kScale);
    EXPECT_TRUE(near(pixelAt(img, area, {0, 0}), netColor(QStringLiteral("SIG")), 10));
    EXPECT_EQ(pixelAt(img, area, {0, 7}), QColor(Qt::white));
}
