#pragma once

#include <QGraphicsView>
#include <QPoint>
#include <QPointF>

// The canvas widget: zoom with the wheel (0.1x to 50x about the mouse), pan with the middle
// button or Space plus the left button, and report the scene position under the mouse. Every
// other event goes to the scene and its active tool.
class SchematicView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit SchematicView(QWidget* parent = nullptr);
    ~SchematicView() override;

    // Horizontal scale of the view transformation.
    double currentScale() const;
    // Sets an absolute scale (clamped to 0.1 .. 50) and centres the view on `scenePoint`.
    void zoomCenteredOn(const QPointF& scenePoint, double scale);

signals:
    void cursorSceneCoords(QPointF scenePos);
    void zoomChanged(double factor);
    void contextMenuRequested(QPoint globalPos, QPointF scenePos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void startPan(const QPoint& at);

    bool m_spaceHeld = false;
    bool m_middlePan = false;
    bool m_spacePan = false;
    QPoint m_lastPan; // viewport coordinates
};
