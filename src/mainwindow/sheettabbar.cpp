#include "mainwindow/sheettabbar.h"

#include <algorithm>

SheetTabBar::SheetTabBar(QWidget* parent)
    : QTabBar(parent)
{ }

void SheetTabBar::beginRebuild()
{
    m_rebuilding = true;
    m_measures.clear();
}

void SheetTabBar::endRebuild()
{
    m_rebuilding = false;
    m_measures.clear();
    // Marks the layout stale: the next layout measures every tab as it now stands.
    setIconSize(iconSize());
}

void SheetTabBar::replaceTabs(const QStringList& texts, int current)
{
    beginRebuild();
    const int keep = int(std::min<qsizetype>(texts.size(), count()));
    if (count() > keep) {
        // Removing a tab that is not current costs QTabBar a walk over its tabs, removing the
        // current one a whole layout.
        if (keep > 0 && currentIndex() >= keep)
            setCurrentIndex(0);
        else if (keep == 0 && currentIndex() != 0)
            setCurrentIndex(0);
        while (count() > std::max(keep, 1))
            removeTab(count() - 1);
        if (keep == 0)
            removeTab(0);
    }
    // A layout taken above measured the old texts.
    m_measures.clear();
    for (int i = 0; i < keep; ++i) {
        if (tabText(i) != texts.at(i))
            setTabText(i, texts.at(i));
    }
    for (qsizetype i = keep; i < texts.size(); ++i)
        addTab(texts.at(i));
    if (count() > 0)
        setCurrentIndex(std::clamp(current, 0, count() - 1));
    endRebuild();
}

const SheetTabBar::Measure& SheetTabBar::measure(int index) const
{
    while (m_measures.size() <= index) {
        const int next = int(m_measures.size());
        // QTabBar's minimum asks tabSizeHint for the elided text: that one is measured for real.
        m_measuring = true;
        const Measure taken{QTabBar::tabSizeHint(next), QTabBar::minimumTabSizeHint(next)};
        m_measuring = false;
        m_measures.append(taken);
    }
    return m_measures.at(index);
}

QSize SheetTabBar::tabSizeHint(int index) const
{
    if (!m_rebuilding || m_measuring || index < 0 || index >= count())
        return QTabBar::tabSizeHint(index);
    return measure(index).hint;
}

QSize SheetTabBar::minimumTabSizeHint(int index) const
{
    if (!m_rebuilding || m_measuring || index < 0 || index >= count())
        return QTabBar::minimumTabSizeHint(index);
    return measure(index).minimum;
}

// A tab coming or going shifts the tabs after it: their kept measures no longer apply.
void SheetTabBar::tabInserted(int index)
{
    if (index < m_measures.size())
        m_measures.resize(index);
    QTabBar::tabInserted(index);
}

void SheetTabBar::tabRemoved(int index)
{
    if (index < m_measures.size())
        m_measures.resize(index);
    QTabBar::tabRemoved(index);
}
