#include "canvas/itempainting.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

TEST(ItemPainting, ClassColourIsCaseInsensitiveButNotTrimmed)
{
    struct Case
    {
        const char* cls;
        QColor expected;
    } cases[] = {
        {"resistor", QColor(0, 200, 0)},      {"RESISTOR", QColor(0, 200, 0)},   {"Capacitor", QColor(0, 100, 255)},
        {" resistor", QColor(200, 200, 200)}, {"mosfet", QColor(200, 200, 200)}, {"", QColor(200, 200, 200)},
        {"gnd", QColor(128, 128, 128)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classColor(QString::fromUtf8(c.cls)), c.expected) << c.cls;
}

TEST(ItemPainting, NetColourRailsAndHashes)
{
    struct Case
    {
        const char* name;
        QColor expected; // invalid: the hash colour
    } cases[] = {
        {"", QColor(160, 160, 160)},
        {"gnd", QColor(60, 60, 60)},
        {"AGnd", QColor(60, 60, 60)},
        {"Vcc", QColor(220, 80, 30)},
        {"+3v3", QColor(220, 80, 30)},
        {" GND", QColor()},
        {"GND2", QColor()},
        {"SDA", QColor()},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        const QColor got = netColor(name);
        if (c.expected.isValid()) {
            EXPECT_EQ(got, c.expected) << c.name;
        } else {
            EXPECT_EQ(got.hsvSaturation(), 200) << c.name;
            EXPECT_EQ(got.value(), 220) << c.name;
            EXPECT_EQ(got, netColor(name)) << "stable for " << c.name;
        }
    }
    EXPECT_NE(netColor("SDA").hsvHue(), netColor("SCL").hsvHue());
}

TEST(ItemPainting, ReferenceColour)
{
    EXPECT_EQ(referenceColor("#PWR01"), QColor(100, 0, 0));
    EXPECT_EQ(referenceColor("#pwr01"), QColor(0, 0, 100));
    EXPECT_EQ(referenceColor("U1"), QColor(0, 0, 100));
}

TEST(ItemPainting, OverbarSplittingAndStripping)
{
    struct Case
    {
        const char* text;
        bool markup;
        const char* stripped;
        QList<OverbarRun> runs;
    } cases[] = {
        {"RESET", false, "RESET", {{"RESET", false}}},
        {"~{RESET}", true, "RESET", {{"RESET", true}}},
        {"~{CS}_A", true, "CS_A", {{"CS", true}, {"_A", false}}},
        {"A~{B}C~{D}", true, "ABCD", {{"A", false}, {"B", true}, {"C", false}, {"D", true}}},
        {"~{}X", true, "X", {{"X", false}}},
        {"~X{Y}", false, "~X{Y}", {{"~X{Y}", false}}},
        // An opening marker without a closing brace is no markup, though it splits as a bar.
        {"~{OPEN", false, "~{OPEN", {{"OPEN", true}}},
        {"", false, "", {}},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(hasOverbarMarkup(text), c.markup) << c.text;
        EXPECT_EQ(stripOverbarMarkup(text), QString::fromUtf8(c.stripped)) << c.text;
        const QList<OverbarRun> runs = splitOverbarRuns(text);
        ASSERT_EQ(runs.size(), c.runs.size()) << c.text;
        for (int i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].text, c.runs[i].text) << c.text;
            EXPECT_EQ(runs[i].overbar, c.runs[i].overbar) << c.text;
        }
    }
}

// Dark pixels in rows [y0, y1) over columns [x0, x1).
int inkIn(const QImage& img, int x0, int x1, int y0, int y1)
{
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(img.height(), y1); ++y)
        for (int x = std::max(0, x0); x < std::min(img.width(), x1); ++x)
            n += qGray(img.pixel(x, y)) < 128;
    return n;
}

TEST(ItemPainting, OverbarDrawnOnlyOverTheBarredRun)
{
    QImage img(300, 80, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    QFont f;
    f.setPixelSize(30);
    p.setFont(f);
    p.setPen(Qt::black);
    drawOverbarText(&p, QPointF(10, 60), QStringLiteral("~{AB}CD"));
    p.end();
    const QFontMetricsF fm(f);
    const double yBar = 60 - fm.capHeight() - std::max(0.12 * fm.ascent(), 1.0);
    const int barredEnd = int(10 + fm.horizontalAdvance(QStringLiteral("AB")));
    const int plainEnd = int(10 + fm.horizontalAdvance(QStringLiteral("ABCD")));
    const int row = int(std::round(yBar));
    EXPECT_GT(inkIn(img, 12, barredEnd - 2, row - 1, row + 2), (barredEnd - 14) / 2);
    EXPECT_EQ(inkIn(img, barredEnd + 2, plainEnd, row - 1, row + 2), 0);
}

TEST(ItemPainting, OverbarTextInRectIsAlignedByTheStrippedWidth)
{
    QImage img(300, 60, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    QFont f;
    f.setPixelSize(20);
    p.setFont(f);
    p.setPen(Qt::black);
    drawOverbarTextInRect(&p, QRectF(0, 0, 300, 60), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("~{EN}"));
    p.end();
    const int w = int(QFontMetricsF(f).horizontalAdvance(QStringLiteral("EN")));
    EXPECT_GT(inkIn(img, 300 - w, 300, 0, 60), 0);
    EXPECT_EQ(inkIn(img, 0, 300 - w - 3, 0, 60), 0);
}

TEST(ItemPainting, PinGraphicsDrawMarkersAtTheBodyEnd)
{
    // A horizontal pin from x=20 (connection) to x=120 (body); markers sit near x=120.
    struct Case
    {
        int shape;
        bool markerPastStem; // ink in the clock wedge area beyond the body end
        bool bubble;         // no stem in the last 2r before the body end
    } cases[] = {
        {0, false, false}, {1, false, true}, {2, true, false}, {3, true, true}, {8, true, false}, {42, false, false},
    };
    for (const Case& c : cases) {
        QImage img(200, 100, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        paintPinGraphic(&p, QLineF(20, 50, 120, 50), c.shape, 1.0, Qt::black, false, 10.0, Qt::red);
        p.end();
        EXPECT_GT(inkIn(img, 20, 100, 49, 52), 60) << c.shape; // the stem
        EXPECT_EQ(inkIn(img, 122, 130, 40, 61) > 0, c.markerPastStem) << c.shape;
        // Inside the bubble (centre 113.65, radius 6.35) the stem line is absent.
        EXPECT_EQ(inkIn(img, 110, 117, 49, 52) == 0, c.bubble) << c.shape;
    }
}

TEST(ItemPainting, PinDotAndDegenerateInputs)
{
    QImage img(100, 100, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    paintPinGraphic(&p, QLineF(50, 50, 50, 50), 1, 1.0, Qt::black, true, 0.0, Qt::red);
    p.end();
    // Zero length: the bubble (radius 6.35 at units 0 -> 10) sits on the point, dot filled red.
    EXPECT_EQ(img.pixelColor(50, 50), QColor(Qt::red));
    EXPECT_GT(inkIn(img, 40, 60, 40, 60), 10);
    // A null painter is ignored.
    paintPinGraphic(nullptr, QLineF(0, 0, 1, 1), 0, 1, Qt::black, true, 10, Qt::red);
    drawOverbarText(nullptr, QPointF(), QStringLiteral("~{X}"));
    drawOverbarTextInRect(nullptr, QRectF(), 0, QStringLiteral("X"));
}

} // namespace
