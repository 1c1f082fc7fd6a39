#pragma once

#include "canvas/tool.h"

#include "model/component.h"
#include "model/net.h"
#include "model/project.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>

class QGraphicsScene;
class SymbolDef;

// A component with pins numbered "1".."n" at the given wire points (scene units).
Component makeComponent(const QString& refdes, const QString& cls, const QPointF& xy,
                        const QList<QPointF>& pinPoints = {});

// A net with the given polylines and pin references.
Net makeNet(const QString& name, const QList<QList<QPointF>>& polylines,
            const QList<QPair<QString, QString>>& pins = {});

// Renders `rect` of the scene at `scale` pixels per scene unit onto a white image.
QImage renderScene(QGraphicsScene& scene, const QRectF& rect, double scale);

// Pixels whose darkest channel is below `threshold` inside `rect` (image coordinates).
int darkPixels(const QImage& image, const QRect& rect, int threshold = 140);

// Records every call; accepts the events its flags say.
class FakeTool : public Tool
{
public:
    explicit FakeTool(QString toolName = QStringLiteral("Fake"))
        : m_name(std::move(toolName))
    { }

    QString name() const override { return m_name; }
    // Stands in for the real tool of the same name: "Select" opens on double-click, "Wire" claims Space.
    bool opensOnDoubleClick() const override { return m_name == QLatin1String("Select"); }
    bool claimsKey(int key, Qt::KeyboardModifiers modifiers) const override
    {
        return m_name == QLatin1String("Wire") && key == Qt::Key_Space && modifiers == Qt::NoModifier;
    }
    void activate(SchematicScene* s) override;
    void deactivate(SchematicScene* s) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    bool acceptMouse = false;
    bool acceptKeys = true; // key events arrive accepted; ignoring them hands them on
    int activations = 0;
    int deactivations = 0;
    QStringList calls; // "press", "move", "release", "key"
    QPointF lastScenePos;

private:
    QString m_name;
};
