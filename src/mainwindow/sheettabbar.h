#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

class QStyleOptionTab;
class QToolButton;

// The sheet tabs above the canvas, drawn with the style's tab bar elements. A project may hold
// thousands of sheets, and QTabBar walks and lays out all its tabs on every insertion, so this
// bar keeps each tab's text with its widths measured once; the tab positions are prefix sums
// computed again only when something changed, once for a whole batch of changes, and the tab
// under a point is found by binary search. Adding n tabs therefore costs n measures.
//
// It behaves as a non-expanding QTabBar in document mode with its base drawn: a click selects
// (on press), a double click reports the tab (or -1 beside the tabs), the arrow keys and the
// wheel step the current tab, and tabs that do not fit scroll behind two arrow buttons with the
// current tab kept in view.
class SheetTabBar : public QWidget
{
    Q_OBJECT
public:
    explicit SheetTabBar(QWidget* parent = nullptr);

    int count() const { return int(m_tabs.size()); }
    QString tabText(int index) const;
    void setTabText(int index, const QString& text);
    int addTab(const QString& text);
    // An index out of range appends. The first tab becomes current; inserting before the
    // current tab keeps that tab current.
    int insertTab(int index, const QString& text);
    // Removing the current tab makes the tab to its right (or the new last) current.
    void removeTab(int index);

    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);

    // In widget coordinates, scrolled; a null rectangle for an index out of range.
    QRect tabRect(int index) const;
    // -1 when no tab covers `position`.
    int tabAt(const QPoint& position) const;

    // Changes between these two lay the tabs out once, at endRebuild. Calls may nest.
    void beginRebuild();
    void endRebuild();
    // Makes the tabs read `texts` with `current` (clamped) current, in one batch; currentChanged
    // comes at most once, at the end.
    void replaceTabs(const QStringList& texts, int current);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void currentChanged(int index);
    void tabBarDoubleClicked(int index);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Tab
    {
        QString text;
        int width = 0;   // the style's width for the whole text
        int minimum = 0; // for the text elided as far as the style allows
    };

    // The style's measures that do not depend on a tab's text; taken again when the style or
    // the font changes.
    struct Metrics
    {
        bool valid = false;
        int hspace = 0;
        int vspace = 0;
        Qt::TextElideMode elide = Qt::ElideNone;
    };

    const Metrics& metrics() const;
    void measure(Tab& tab) const;
    QSize tabSize(const QString& text) const;
    void remeasureAll();

    // Marks the positions stale and, outside a batch, schedules a repaint and a new size hint.
    void changed();
    void ensureLayout() const;
    void layoutNow();
    // The part of the bar the tabs show in, beside the scroll buttons, for making `index` visible.
    QRect scrollRect(int index) const;
    void makeVisible(int index);
    void updateButtons();
    void scrollBy(bool towardsEnd);
    void stepCurrent(int offset);

    int tabStart(int index) const { return index == 0 ? 0 : m_ends.at(index - 1); }
    // First tab whose right edge lies at or beyond `x` (unscrolled), count() when none.
    int firstEndingAfter(int x) const;
    void initTabOption(QStyleOptionTab* option, int index) const;

    QList<Tab> m_tabs;
    int m_current = -1;
    int m_pressed = -1;
    int m_batch = 0;
    int m_scrollOffset = 0;
    QPoint m_wheelAngle; // wheel steps smaller than a notch, kept until they make one

    mutable Metrics m_metrics;
    mutable bool m_layoutDirty = true;
    mutable QList<int> m_ends; // right edge (exclusive) of each tab, unscrolled
    mutable int m_tabHeight = 0;
    mutable int m_totalHint = 0;
    mutable bool m_scrolling = false; // tabs overflow: the arrow buttons are shown

    QToolButton* m_left = nullptr;
    QToolButton* m_right = nullptr;
};
