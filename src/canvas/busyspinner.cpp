/*
 * Paints a turning ring of fading spokes, driven by a timer. Each tick advances the angle and asks
 * for a repaint, and paintEvent draws from that angle. Stopping keeps the angle, so the next start
 * goes on from there.
 */
#include "busyspinner.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>

BusySpinner::BusySpinner(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(m_size, m_size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    m_timer = new QTimer(this);
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, &BusySpinner::onTick);
}

BusySpinner::~BusySpinner() = default;

void BusySpinner::start()
{
    // Starting the timer again while it runs would put off the next tick.
    if (m_running)
        return;
    m_running = true;
    show();
    raise();
    m_timer->start();
    update();
}

void BusySpinner::stop()
{
    m_running = false;
    m_timer->stop();
    hide();
}

QSize BusySpinner::sizeHint() const
{
    return QSize(m_size, m_size);
}

void BusySpinner::onTick()
{
    // With 12 spokes the step is 30 degrees, and 330 wraps to 0.
    m_angle = (m_angle + 360 / m_spokeCount) % 360;
    update();
}

void BusySpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawRoundedRect(rect().adjusted(0, 0, -1, -1), 6, 6, Qt::AbsoluteSize);

    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(m_angle);
    const double r = std::min(width(), height()) / 2.0 - 1.0;
    for (int i = 0; i < m_spokeCount; ++i) {
        QColor c = m_colour;
        // Opacity falls from 1.0 at spoke 0 to about 0.22 at spoke 11.
        c.setAlphaF(float((1.0 - double(i) / m_spokeCount) * 0.85 + 0.15));
        QPen pen(c);
        pen.setWidth(m_penWidth);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawLine(QPointF(0, -(r - m_spokeLength)), QPointF(0, -r));
        p.rotate(360.0 / m_spokeCount);
    }
}
