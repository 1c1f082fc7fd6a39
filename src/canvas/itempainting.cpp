#include "itempainting.h"

#include "model/componentclasses.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

QColor classColor(const QString& cls)
{
    const QString name = cls.toLower();
    for (const ClassColor& row : classColorTable()) {
        if (row.name == name)
            return row.colour;
    }
    return QColor(200, 200, 200);
}

namespace {

const QStringList& groundNames()
{
    static const QStringList grounds{QStringLiteral("GND"), QStringLiteral("AGND"), QStringLiteral("DGND"),
                                     QStringLiteral("PGND")};
    return grounds;
}

const QStringList& railNames()
{
    static const QStringList rails{QStringLiteral("VCC"),  QStringLiteral("VDD"),  QStringLiteral("+5V"),
                                   QStringLiteral("+3V3"), QStringLiteral("+12V"), QStringLiteral("+24V"),
                                   QStringLiteral("+15V"), QStringLiteral("VIN"),  QStringLiteral("VOUT")};
    return rails;
}

} // namespace

int netHue(const QString& netName)
{
    if (netName.isEmpty())
        return -1;
    const QString upper = netName.toUpper();
    if (groundNames().contains(upper) || railNames().contains(upper))
        return -1;
    return int(quint32(qHash(QStringView(netName), 0)) % 360u);
}

QColor netColorOfHue(int hue)
{
    return QColor::fromHsv(hue, 200, 220);
}

QColor netColor(const QString& netName)
{
    if (netName.isEmpty())
        return QColor(160, 160, 160);
    const QString upper = netName.toUpper();
    if (groundNames().contains(upper))
        return QColor(60, 60, 60);
    if (railNames().contains(upper))
        return QColor(220, 80, 30);
    return netColorOfHue(netHue(netName));
}

QColor crossedWireColor()
{
    return QColor(230, 0, 0);
}

void drawNoConnectMark(QPainter* painter, const QPointF& at, const QColor& colour)
{
    QPen pen(colour);
    pen.setCosmetic(true);
    pen.setWidth(2);
    painter->save();
    painter->setPen(pen);
    const QPointF d(kNoConnectHalf, kNoConnectHalf);
    const QPointF e(kNoConnectHalf, -kNoConnectHalf);
    painter->drawLine(at - d, at + d);
    painter->drawLine(at - e, at + e);
    painter->restore();
}

QColor referenceColor(const QString& reference)
{
    if (reference.startsWith(QLatin1String("#PWR")))
        return QColor(100, 0, 0);
    return QColor(0, 0, 100);
}

bool hasOverbarMarkup(const QString& text)
{
    const qsizetype open = text.indexOf(QLatin1String("~{"));
    if (open < 0)
        return false;
    return text.indexOf(QLatin1Char('}'), open + 2) >= 0;
}

QList<OverbarRun> splitOverbarRuns(const QString& text)
{
    QList<OverbarRun> runs;
    QString plain;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (text.at(i) == QLatin1Char('~') && i + 1 < n && text.at(i + 1) == QLatin1Char('{')) {
            if (!plain.isEmpty()) {
                runs.append({plain, false});
                plain.clear();
            }
            i += 2;
            const qsizetype close = text.indexOf(QLatin1Char('}'), i);
            const qsizetype end = close < 0 ? n : close;
            const QString barred = text.mid(i, end - i);
            if (!barred.isEmpty())
                runs.append({barred, true});
            i = close < 0 ? n : close + 1;
            continue;
        }
        plain.append(text.at(i));
        ++i;
    }
    if (!plain.isEmpty())
        runs.append({plain, false});
    return runs;
}

QString stripOverbarMarkup(const QString& text)
{
    if (!hasOverbarMarkup(text))
        return text;
    QString out;
    for (const OverbarRun& run : splitOverbarRuns(text))
        out += run.text;
    return out;
}

namespace {

void drawRuns(QPainter* painter, const QPointF& baseline, const QList<OverbarRun>& runs)
{
    const QFontMetricsF fm(painter->font());
    QPen barPen = painter->pen();
    barPen.setWidthF(std::max(fm.lineWidth(), 0.6));
    const double yBar = baseline.y() - fm.capHeight() - std::max(0.12 * fm.ascent(), 1.0);
    double x = baseline.x();
    for (const OverbarRun& run : runs) {
        painter->drawText(QPointF(x, baseline.y()), run.text);
        const double d = fm.horizontalAdvance(run.text);
        if (run.overbar) {
            painter->save();
            painter->setPen(barPen);
            painter->drawLine(QPointF(x, yBar), QPointF(x + d, yBar));
            painter->restore();
        }
        x += d;
    }
}

} // namespace

void drawOverbarText(QPainter* painter, const QPointF& baseline, const QString& text)
{
    if (!painter)
        return;
    if (!hasOverbarMarkup(text)) {
        painter->drawText(baseline, text);
        return;
    }
    drawRuns(painter, baseline, splitOverbarRuns(text));
}

void drawOverbarTextInRect(QPainter* painter, const QRectF& rect, int flags, const QString& text)
{
    if (!painter)
        return;
    if (!hasOverbarMarkup(text)) {
        painter->drawText(rect, flags, text);
        return;
    }
    const QFontMetricsF fm(painter->font());
    const double w = fm.horizontalAdvance(stripOverbarMarkup(text));
    const double h = fm.height();
    double x = rect.left();
    if (flags & Qt::AlignHCenter)
        x = rect.left() + (rect.width() - w) * 0.5;
    else if (flags & Qt::AlignRight)
        x = rect.right() - w;
    double y = rect.top();
    if (flags & Qt::AlignVCenter)
        y = rect.top() + (rect.height() - h) * 0.5;
    else if (flags & Qt::AlignBottom)
        y = rect.bottom() - h;
    drawRuns(painter, QPointF(x, y + fm.ascent()), splitOverbarRuns(text));
}

void paintPinGraphic(QPainter* painter, const QLineF& line, int shape, double penWidth, const QColor& colour,
                     bool drawDot, double unitsPerMm, const QColor& dotColour)
{
    if (!painter)
        return;
    painter->save();
    const QPointF p1 = line.p1();
    const QPointF p2 = line.p2();
    const double len = line.length();
    const QPointF u = len > 1e-6 ? (p2 - p1) / len : QPointF(0, 0);
    const QPointF n(-u.y(), u.x());

    QPen pen(colour);
    pen.setWidthF(penWidth);
    pen.setCosmetic(false);
    pen.setCapStyle(Qt::RoundCap);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);

    const double s = unitsPerMm <= 1e-6 ? 10.0 : unitsPerMm;
    const double r = std::max(0.635 * s, 1.0);

    if (shape == 1 || shape == 3) {
        painter->drawLine(p1, p2 - 2 * r * u);
        painter->drawEllipse(p2 - r * u, r, r);
    } else {
        painter->drawLine(p1, p2);
    }
    if (shape == 2 || shape == 3 || shape == 5 || shape == 7) {
        painter->drawLine(p2 + r * n, p2 + r * u);
        painter->drawLine(p2 - r * n, p2 + r * u);
    }
    if (shape == 4 || shape == 5) {
        const QPointF p = p2 - 2 * r * u;
        const QPointF q = p - 2 * r * n;
        painter->drawLine(p, q);
        painter->drawLine(q, p2);
    }
    if (shape == 6)
        painter->drawLine(p2 - 2 * r * n, p2 - 2 * r * u);
    if (shape == 8) {
        painter->drawLine(p2 - r * (u + n), p2 + r * (u + n));
        painter->drawLine(p2 - r * (u - n), p2 + r * (u - n));
    }
    if (drawDot) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QBrush(dotColour, Qt::SolidPattern));
        painter->drawEllipse(p1, 3.0, 3.0);
    }
    painter->restore();
}
