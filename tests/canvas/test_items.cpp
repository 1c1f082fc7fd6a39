// Pin dots, wire, net label, junction and text annotation items.

#include "canvas/componentitem.h"
#include "canvas/itempainting.h"
#include "canvas/junctionitem.h"
#include "canvas/netlabelitem.h"
#include "canvas/schematicscene.h"
#include "canvas/textannotationitem.h"
#include "canvas/wireitem.h"

#include "helpers_canvas.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <gtest/gtest.h>

namespace {

TEST(PinDot, TooltipReachAndNetColour)
{
    struct Case
    {
        const char* net;
        const char* tip;
        QColor fill;
    } cases[] = {
        {"", "R1.2 = (unassigned)", QColor(160, 160, 160)},
        {"GND", "R1.2 = GND", QColor(60, 60, 60)},
        {"VCC", "R1.2 = VCC", QColor(220, 80, 30)},
    };
    for (const Case& c : cases) {
        Project p;
        p.components = {makeComponent("R1", "resistor", QPointF(40, 0), {QPointF(40, -60), QPointF(40, 100)})};
        p.components[0].pins[1].net = QString::fromUtf8(c.net);
        // A wire of another net ending on the pin: the dot lies over it.
        p.nets = {makeNet(QStringLiteral("SIG"), {{QPointF(0, 100), QPointF(40, 100)}})};
        SchematicScene scene;
        scene.rebuildFromProject(&p);

        // The dot answers within its radius plus one, edges included, and nowhere else.
        const SchematicScene::PinHit hit = scene.pinDotAt(QRectF(QPointF(44, 96), QPointF(44, 96)));
        ASSERT_NE(hit.item, nullptr) << c.net;
        EXPECT_EQ(hit.component, 0);
        EXPECT_EQ(hit.pin, 1);
        EXPECT_EQ(hit.item->pinToolTip(hit.pin), QString::fromUtf8(c.tip));
        EXPECT_EQ(scene.pinDotAt(QRectF(QPointF(44.5, 100), QPointF(44.5, 100))).item, nullptr);
        EXPECT_EQ(scene.pinDotAt(QRectF(QPointF(43, 90), QPointF(60, 110))).pin, 1); // an area reaching it
        EXPECT_TRUE(hit.item->boundingRect().translated(hit.item->pos()).contains(QRectF(36, 96, 8, 8)));

        const QImage img = renderScene(scene, QRectF(30, 90, 20, 20), 4.0);
        EXPECT_EQ(img.pixelColor(40, 40), c.fill) << c.net;      // centre, over the wire's end
        const QColor rim = img.pixelColor(40, 40 - 12);          // radius 3 * 4
        EXPECT_LT(rim.lightness(), c.fill.lightness()) << c.net; // darker outline
    }
}

TEST(WireItem, HitShapeIsThreeUnitsEachSideWithRoundEnds)
{
    const Net net = makeNet(QStringLiteral("SIG"), {});
    WireItem wire(net, {QPointF(0, 0), QPointF(100, 0), QPointF(100, 50)});
    EXPECT_EQ(wire.type(), QGraphicsItem::UserType + 3);
    EXPECT_EQ(wire.boundingRect(), QRectF(-4, -4, 108, 58));
    EXPECT_TRUE(wire.flags() & QGraphicsItem::ItemIsSelectable);
    EXPECT_EQ(wire.zValue(), 2);
    EXPECT_EQ(wire.toolTip(), QStringLiteral("net: SIG"));
    struct Case
    {
        QPointF p;
        bool hit;
    } cases[] = {
        {{50, 2.9}, true},    {{50, -2.9}, true},  {{50, 3.2}, false},   {{-2.5, 0}, true}, // round cap at the start
        {{-2.5, 2.5}, false},                                                               // outside the cap's arc
        {{102.9, 25}, true},  {{100, 52.9}, true}, {{100, 53.2}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wire.shape().contains(c.p), c.hit) << c.p.x() << "," << c.p.y();

    WireItem empty(makeNet(QString(), {}), {});
    EXPECT_TRUE(empty.path.isEmpty());
    EXPECT_TRUE(empty.boundingRect().isNull());
    EXPECT_EQ(empty.toolTip(), QStringLiteral("net: (unnamed)"));
}

TEST(WireItem, SelectedWireGetsALightBlueBandUnderItsLine)
{
    QGraphicsScene scene;
    auto* wire = new WireItem(makeNet(QString(), {}), {QPointF(10, 25), QPointF(90, 25)});
    scene.addItem(wire);
    const QRectF area(0, 0, 100, 50);
    QImage img = renderScene(scene, area, 4.0);
    // Unnamed: grey line, nothing 2.5 units off it.
    const QColor line = img.pixelColor(200, 100);
    EXPECT_EQ(line, QColor(160, 160, 160));
    EXPECT_EQ(img.pixelColor(200, 110), QColor(Qt::white));
    wire->setSelected(true);
    img = renderScene(scene, area, 4.0);
    const QColor band = img.pixelColor(200, 110); // 2.5 units off the centre line
    EXPECT_GT(band.blue(), band.red() + 60);
    EXPECT_EQ(img.pixelColor(200, 100), QColor(160, 160, 160));
    EXPECT_EQ(img.pixelColor(200, 116), QColor(Qt::white)); // 4 units off: outside
}

TEST(NetLabelItem, GeometryAndTooltips)
{
    QFont f;
    f.setPixelSize(12);
    const QFontMetricsF fm(f);
    NetLabelItem plain(QStringLiteral("~{RST}"), false, QPointF());
    const QRectF r = plain.textRect();
    EXPECT_DOUBLE_EQ(r.left(), -3);
    EXPECT_DOUBLE_EQ(r.width(), fm.horizontalAdvance(QStringLiteral("RST")) + 6);
    EXPECT_DOUBLE_EQ(r.height(), fm.height() + 4);
    EXPECT_FALSE(plain.hasAnchor);
    EXPECT_EQ(plain.boundingRect(), r.adjusted(-5, -5, 5, 5));
    EXPECT_EQ(plain.toolTip(), QStringLiteral("net label: ~{RST}"));
    EXPECT_EQ(plain.type(), QGraphicsItem::UserType + 6);

    NetLabelItem global(QStringLiteral("~{RST}"), true, QPointF(40, 30));
    EXPECT_DOUBLE_EQ(global.textRect().left(), r.left() - 12);
    EXPECT_DOUBLE_EQ(global.textRect().right(), r.right());
    EXPECT_TRUE(global.hasAnchor);
    EXPECT_TRUE(global.boundingRect().contains(QRectF(37, 27, 6, 6)));
    EXPECT_FALSE(global.shape().contains(QPointF(40, 30))); // leader and dot are not hit areas

    EXPECT_EQ(NetLabelItem(QString(), true, QPointF()).toolTip(), QStringLiteral("global label: (unnamed)"));
}

TEST(JunctionItem, Geometry)
{
    JunctionItem dot(makeNet(QString(), {}), 4.5);
    EXPECT_EQ(dot.boundingRect(), QRectF(-5.5, -5.5, 11, 11));
    EXPECT_EQ(dot.toolTip(), QStringLiteral("junction: (unnamed)"));
    EXPECT_EQ(dot.zValue(), 2.5);
    EXPECT_EQ(dot.type(), QGraphicsItem::UserType + 4);
}

TEST(TextAnnotationItem, SizeAndPosition)
{
    TextAnnotation a;
    a.x = 12;
    a.y = 34;
    a.text = QStringLiteral("hello");
    a.rotation = 90;
    struct Case
    {
        double mm;
        int px;
    } cases[] = {{2.54, 25}, {0.5, 6}, {1.25, 13}, {10, 100}};
    for (const Case& c : cases) {
        a.sizeMm = c.mm;
        TextAnnotationItem item(a, 3);
        EXPECT_EQ(item.pixelSize(), c.px) << c.mm;
        EXPECT_EQ(item.pos(), QPointF(12, 34));
        EXPECT_EQ(item.index, 3);
        EXPECT_EQ(item.type(), QGraphicsItem::UserType + 410);
    }
    // Outside a schematic scene a move writes nowhere and does not crash.
    QGraphicsScene scene;
    auto* item = new TextAnnotationItem(a, 0);
    scene.addItem(item);
    item->setPos(50, 60);
    EXPECT_EQ(item->pos(), QPointF(50, 60));
}

} // namespace
