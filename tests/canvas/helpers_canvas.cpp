/*
 * Builds small model objects, rasterises scenes for pixel checks and records tool events. A test
 * renders a scene on white, then counts the dark pixels in a region to tell whether something was
 * drawn there. The fake tool logs each event and sets its accepted state from its flags, so a test
 * steers event handling.
 */
#include "helpers_canvas.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QPainter>

Component makeComponent(const QString& refdes, const QString& cls, const QPointF& xy, const QList<QPointF>& pinPoints)
{
    Component c;
    c.refdes = refdes;
    c.cls = cls;
    c.xy = xy;
    for (int i = 0; i < pinPoints.size(); ++i) {
        ComponentPin p;
        p.number = QString::number(i + 1);
        p.wireXy = pinPoints[i];
        c.pins.append(p);
    }
    return c;
}

Net makeNet(const QString& name, const QList<QList<QPointF>>& polylines, const QList<QPair<QString, QString>>& pins)
{
    Net n;
    n.name = name;
    n.segments = polylines;
    n.pins = pins;
    return n;
}

QImage renderScene(QGraphicsScene& scene, const QRectF& rect, double scale)
{
    // Sizes are cut to whole pixels: a rect 10.5 units wide at scale 3 gives 31.
    QImage img(int(rect.width() * scale), int(rect.height() * scale), QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    scene.render(&p, QRectF(0, 0, img.width(), img.height()), rect);
    p.end();
    return img;
}

int darkPixels(const QImage& image, const QRect& rect, int threshold)
{
    // Clipping keeps pixelColor in range; a rect wholly outside the image counts 0.
    const QRect r = rect.intersected(image.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The darkest channel decides, so pure red (255, 0, 0) counts as dark.
            if (std::min({c.red(), c.green(), c.blue()}) < threshold)
                ++n;
        }
    }
    return n;
}

void FakeTool::activate(SchematicScene* s)
{
    Tool::activate(s);
    ++activations;
}

void FakeTool::deactivate(SchematicScene* s)
{
    Tool::deactivate(s);
    ++deactivations;
}

void FakeTool::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    calls << QStringLiteral("press");
    lastScenePos = event->scenePos();
    event->setAccepted(acceptMouse);
}

void FakeTool::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    calls << QStringLiteral("move");
    lastScenePos = event->scenePos();
    event->setAccepted(acceptMouse);
}

void FakeTool::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    // lastScenePos is left alone, so it still holds the last press or move.
    calls << QStringLiteral("release");
    event->setAccepted(acceptMouse);
}

void FakeTool::keyPressEvent(QKeyEvent* event)
{
    calls << QStringLiteral("key");
    event->setAccepted(acceptKeys);
}
