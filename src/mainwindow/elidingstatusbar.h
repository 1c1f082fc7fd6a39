#pragma once

#include <QRect>
#include <QStatusBar>
#include <QString>

// The window's status bar. A message too long for the room left of the permanent fields (the
// "Project:" label and the read-outs) ends in an ellipsis there, with the whole text as the bar's
// tooltip; QStatusBar itself cuts it off mid-letter under the first field.
class ElidingStatusBar : public QStatusBar
{
    Q_OBJECT
public:
    explicit ElidingStatusBar(QWidget* parent = nullptr);

    // The room a message has: from the left margin to the first permanent field shown.
    QRect messageArea() const;
    // The current message as it is drawn: whole, or elided to the room it has.
    QString shownMessage() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateToolTip();
};
