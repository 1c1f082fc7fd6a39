#pragma once

#include <QLabel>

// A one-line label whose text never widens its layout: it asks for no width of its own, takes
// what the layout gives and, when its text does not fit, shows it cut short with an ellipsis and
// the whole text in its tooltip. text() is always the whole text. A panel beside the canvas built
// from such labels keeps its width whatever it shows, so the canvas does not move.
class ElidingLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidingLabel(QWidget* parent = nullptr);
    explicit ElidingLabel(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // True when the text is wider than the label and shows cut short.
    bool isElided() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
