#include "mainwindow/sheettabbar.h"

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
