#pragma once

#include <QList>
#include <QSize>
#include <QStringList>
#include <QTabBar>

// The sheet tabs above the canvas. QTabBar lays out every tab again on each insertion and
// removal (it looks for the tab under the mouse), measuring each tab's text with the style, so
// rebuilding n tabs took n² measures. Between beginRebuild and endRebuild each tab is measured
// once and its measures kept; endRebuild has the tabs laid out once more with fresh measures.
// What QTabBar still does per insertion is a cheap walk over the tabs.
class SheetTabBar : public QTabBar
{
    Q_OBJECT
public:
    explicit SheetTabBar(QWidget* parent = nullptr);

    void beginRebuild();
    void endRebuild();
    // Makes the tabs read `texts` with `current` (clamped) current, in one rebuild: the tabs
    // that exist keep their place and only change their text, extra ones go from the end and
    // missing ones are added there. QTabBar lays out all its tabs whenever the current tab is
    // removed, so the current tab is first moved to one that stays.
    void replaceTabs(const QStringList& texts, int current);

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;
    void tabInserted(int index) override;
    void tabRemoved(int index) override;

private:
    struct Measure
    {
        QSize hint;
        QSize minimum;
    };
    const Measure& measure(int index) const;

    bool m_rebuilding = false;
    mutable bool m_measuring = false;
    mutable QList<Measure> m_measures; // by tab index, while rebuilding
};
