#pragma once

#include <QPoint>
#include <QTreeView>

// A tree view whose content follows the mouse while the middle button is held. Other buttons
// keep their usual meaning, and selection never sees a middle-button event.
class PanningTreeView : public QTreeView
{
public:
    explicit PanningTreeView(QWidget* parent = nullptr);
    ~PanningTreeView() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool panning = false;
    QPoint lastPos; // viewport coordinates
};
