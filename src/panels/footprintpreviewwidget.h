#pragma once

#include "panels/kicadfootprint.h"

#include <QString>
#include <QWidget>

// The footprint chooser's drawing of one footprint, fitted to the widget. Draws only from its
// own copy of the record.
class FootprintPreviewWidget : public QWidget
{
public:
    explicit FootprintPreviewWidget(QWidget* parent = nullptr);

    // Keeps the message: a footprint with nothing to draw shows the last one.
    void setFootprint(const KicadFootprint& footprint);
    void clearFootprint(const QString& message);

    bool hasFootprint() const { return m_hasFootprint; }
    const KicadFootprint& footprint() const { return m_footprint; }
    QString message() const { return m_message; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KicadFootprint m_footprint;
    bool m_hasFootprint = false;
    QString m_message;
};
