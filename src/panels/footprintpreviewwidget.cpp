/*
 * Holds a copy of one footprint or a message and repaints from them; setting or clearing only
 * stores the state and schedules a repaint.
 */
#include "footprintpreviewwidget.h"

#include "panels/footprintdrawing.h"

#include <QCoreApplication>
#include <QPainter>

FootprintPreviewWidget::FootprintPreviewWidget(QWidget* parent)
    : QWidget(parent)
{
    setMinimumSize(220, 220);
}

void FootprintPreviewWidget::setFootprint(const KicadFootprint& footprint)
{
    m_footprint = footprint;
    m_hasFootprint = true;
    update();
}

void FootprintPreviewWidget::clearFootprint(const QString& message)
{
    m_footprint = KicadFootprint();
    m_hasFootprint = false;
    m_message = message;
    update();
}

void FootprintPreviewWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QString text =
        m_message.isEmpty() ? QCoreApplication::translate("FootprintPreviewWidget", "No preview") : m_message;
    // A null pointer selects the message, so an empty record left by clearFootprint is not taken
    // for a footprint.
    paintFootprintPreview(painter, size(), font(), m_hasFootprint ? &m_footprint : nullptr, text);
}
