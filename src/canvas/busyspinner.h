#pragma once

#include <QWidget>

class QTimer;

// A small animated busy indicator: a ring of spokes on a rounded white square, turning one
// spoke every 80 ms while running. Ignores the mouse, never takes focus, hidden when stopped.
class BusySpinner : public QWidget
{
    Q_OBJECT
public:
    explicit BusySpinner(QWidget* parent = nullptr);
    ~BusySpinner() override;

    void start();
    void stop();
    bool isRunning() const { return m_running; }
    int angle() const { return m_angle; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void onTick();

    QTimer* m_timer = nullptr;
    int m_angle = 0; // degrees
    bool m_running = false;
    int m_spokeCount = 12;
    int m_size = 28; // pixels, fixed width and height
    int m_spokeLength = 6;
    int m_penWidth = 3;
    QColor m_colour = QColor(66, 133, 244);
};
