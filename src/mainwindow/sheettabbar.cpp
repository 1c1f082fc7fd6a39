/*
 * Draws and runs a row of tabs whose cost stays low with very many of them. Each text is measured
 * when it is set; a change only marks the layout stale, and the next paint, hit test or size query
 * works out the right edges through ensureLayout. Those edges, sorted and unscrolled, serve
 * searching, drawing and scrolling alike, and m_scrollOffset is subtracted to reach widget
 * coordinates. When even the narrowest tabs do not fit, two arrow buttons appear and the offset
 * moves instead. Mouse, keys and wheel all select through setCurrentIndex, which emits
 * currentChanged last.
 */
#include "mainwindow/sheettabbar.h"

#include "mainwindow/sheettabbaraccessible.h"

#include <QAccessible>
#include <QEvent>
#include <QInputDevice>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegion>
#include <QStyle>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

// The text of a tab shrunk as far as the style's elide mode allows: two characters kept.
QString mostElided(Qt::TextElideMode mode, const QString& text)
{
    // An ellipsis would not make so short a text shorter. A longer one such as "Drawing" becomes
    // "Dr...", "D...g" or "...ng", by mode.
    if (text.size() <= 3)
        return text;
    const QString dots = QStringLiteral("...");
    switch (mode) {
    case Qt::ElideRight:
        return text.left(2) + dots;
    case Qt::ElideMiddle:
        return text.left(1) + dots + text.right(1);
    case Qt::ElideLeft:
        return dots + text.right(2);
    case Qt::ElideNone:
        break;
    }
    return text;
}

} // namespace

SheetTabBar::SheetTabBar(QWidget* parent)
    : QWidget(parent)
{
    // A static local is initialized once per process, so the factory is installed by the first bar
    // and not again by later ones.
    static const bool accessible = [] {
        QAccessible::installFactory(&sheetTabBarAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    setAccessibleName(tr("Sheets"));
    // The bar takes focus from the Tab key but not from a click, so selecting a sheet with the
    // mouse leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_left = new QToolButton(this);
    m_left->setObjectName(QStringLiteral("ScrollLeftButton"));
    m_left->setAccessibleName(tr("Scroll Left"));
    m_left->setArrowType(Qt::LeftArrow);
    // Holding the button down repeats clicked, so the bar goes on scrolling tab by tab.
    m_left->setAutoRepeat(true);
    m_left->hide();
    m_right = new QToolButton(this);
    m_right->setObjectName(QStringLiteral("ScrollRightButton"));
    m_right->setAccessibleName(tr("Scroll Right"));
    m_right->setArrowType(Qt::RightArrow);
    m_right->setAutoRepeat(true);
    m_right->hide();
    connect(m_left, &QToolButton::clicked, this, [this] { scrollBy(false); });
    connect(m_right, &QToolButton::clicked, this, [this] { scrollBy(true); });
}

// ---- Tabs ----

QString SheetTabBar::tabText(int index) const
{
    return index >= 0 && index < count() ? m_tabs.at(index).text : QString();
}

void SheetTabBar::setTabText(int index, const QString& text)
{
    if (index < 0 || index >= count() || m_tabs.at(index).text == text)
        return;
    Tab& tab = m_tabs[index];
    tab.text = text;
    measure(tab);
    changed();
}

int SheetTabBar::addTab(const QString& text)
{
    return insertTab(-1, text);
}

int SheetTabBar::insertTab(int index, const QString& text)
{
    if (index < 0 || index > count())
        index = count();
    Tab tab;
    tab.text = text;
    measure(tab);
    m_tabs.insert(index, tab);
    changed();
    // The first tab goes through setCurrentIndex and so emits currentChanged. Shifting m_current
    // for an insertion at or before it emits nothing, as the same tab stays current under a new
    // number.
    if (count() == 1)
        setCurrentIndex(index);
    else if (index <= m_current)
        ++m_current;
    return index;
}

void SheetTabBar::removeTab(int index)
{
    if (index < 0 || index >= count())
        return;
    m_tabs.removeAt(index);
    // A press under way keeps pointing at the same tab, or is dropped with it.
    if (m_pressed == index)
        m_pressed = -1;
    else if (m_pressed > index)
        --m_pressed;
    changed();
    if (index == m_current) {
        // Cleared first because the successor often has the same number: removing tab 1 of 3 makes
        // the new tab 1 current, and setCurrentIndex would otherwise return early without a
        // signal.
        m_current = -1;
        if (count() > 0)
            setCurrentIndex(std::min(index, count() - 1));
        else
            emit currentChanged(-1);
    } else if (index < m_current) {
        // The same tab stays current, but its number falls by one, and currentChanged reports the
        // new number.
        setCurrentIndex(m_current - 1);
    }
}

void SheetTabBar::setCurrentIndex(int index)
{
    if (index < 0 || index >= count() || index == m_current)
        return;
    m_current = index;
    update();
    // A pending layout makes the current tab visible when it runs.
    if (!m_layoutDirty)
        makeVisible(index);
    if (QAccessible::isActive()) {
        QAccessibleEvent selection(this, QAccessible::Selection);
        selection.setChild(index);
        QAccessible::updateAccessibility(&selection);
        if (hasFocus()) {
            QAccessibleEvent focus(this, QAccessible::Focus);
            focus.setChild(index);
            QAccessible::updateAccessibility(&focus);
        }
    }
    // Emitted last, so that slots see the new index and scroll position, and may change the tabs
    // again.
    emit currentChanged(index);
}

void SheetTabBar::beginRebuild()
{
    ++m_batch;
}

void SheetTabBar::endRebuild()
{
    // An endRebuild without a matching begin is ignored instead of driving the count below zero.
    // In nested batches only the outermost call gets past this line.
    if (m_batch == 0 || --m_batch > 0)
        return;
    changed();
}

void SheetTabBar::replaceTabs(const QStringList& texts, int current)
{
    beginRebuild();
    const int before = m_current;
    // Tabs that keep their text at the same index keep their measured widths. Going from A, B, C
    // to A, X measures only X.
    const int keep = int(std::min<qsizetype>(texts.size(), count()));
    m_tabs.resize(keep);
    m_tabs.reserve(texts.size());
    for (int i = 0; i < keep; ++i) {
        if (m_tabs.at(i).text != texts.at(i)) {
            m_tabs[i].text = texts.at(i);
            measure(m_tabs[i]);
        }
    }
    for (qsizetype i = keep; i < texts.size(); ++i) {
        Tab tab;
        tab.text = texts.at(i);
        measure(tab);
        m_tabs.append(tab);
    }
    m_pressed = -1;
    // m_current is set directly, since setCurrentIndex would emit in the middle of the batch. The
    // count is tested first because std::clamp needs its lower bound not to exceed its upper one.
    m_current = count() > 0 ? std::clamp(current, 0, count() - 1) : -1;
    endRebuild();
    // Numbers are compared, not texts: a different sheet at the same index gives no signal.
    if (m_current != before)
        emit currentChanged(m_current);
}

// ---- Measures ----

const SheetTabBar::Metrics& SheetTabBar::metrics() const
{
    // The cache fills on first use and holds until remeasureAll clears it.
    if (!m_metrics.valid) {
        QStyleOptionTab option;
        option.initFrom(this);
        option.shape = QTabBar::RoundedNorth;
        option.documentMode = true;
        m_metrics.hspace = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, this);
        m_metrics.vspace = style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &option, this);
        m_metrics.elide = Qt::TextElideMode(style()->styleHint(QStyle::SH_TabBar_ElideMode, nullptr, this));
        m_metrics.valid = true;
    }
    return m_metrics;
}

QSize SheetTabBar::tabSize(const QString& text) const
{
    const Metrics& m = metrics();
    QStyleOptionTab option;
    option.initFrom(this);
    option.shape = QTabBar::RoundedNorth;
    option.documentMode = true;
    option.text = text;
    const QFontMetrics& fm = option.fontMetrics;
    // The height comes from the font and the style's spacing, not from the text, which is why
    // layoutNow can ask for the height with an empty string. A mnemonic's ampersand adds no width.
    const QSize contents(fm.size(Qt::TextShowMnemonic, text).width() + m.hspace, fm.height() + m.vspace);
    return style()->sizeFromContents(QStyle::CT_TabBarTab, &option, contents, this);
}

void SheetTabBar::measure(Tab& tab) const
{
    tab.width = tabSize(tab.text).width();
    const QString elided = mostElided(metrics().elide, tab.text);
    // The cap at the full width matters for narrow letters: "iiii" elided to "ii..." can come out
    // wider than the whole text. A text that cannot be elided has both widths equal, so its tab
    // never shrinks.
    tab.minimum = elided == tab.text ? tab.width : std::min(tab.width, tabSize(elided).width());
}

void SheetTabBar::remeasureAll()
{
    // Cleared before the loop, because measure reads the metrics and would otherwise use those of
    // the old style or font.
    m_metrics.valid = false;
    for (Tab& tab : m_tabs)
        measure(tab);
    changed();
}

// ---- Layout ----

void SheetTabBar::changed()
{
    // Marked even inside a batch, so that a position asked for before endRebuild is still computed
    // from the present tabs.
    m_layoutDirty = true;
    if (m_batch > 0)
        return;
    update();
    updateGeometry();
}

void SheetTabBar::ensureLayout() const
{
    // The cast lets const queries such as tabRect and sizeHint bring the layout up to date
    // themselves.
    if (m_layoutDirty)
        const_cast<SheetTabBar*>(this)->layoutNow();
}

void SheetTabBar::layoutNow()
{
    // Cleared before the work starts: makeVisible below calls ensureLayout, which would otherwise
    // enter this function again without end.
    m_layoutDirty = false;
    const int n = count();
    const int available = width();
    // The sums are 64-bit because thousands of wide tabs could pass the range of int; the hint is
    // then capped to fit a QSize.
    qint64 total = 0;
    qint64 totalMinimum = 0;
    for (const Tab& tab : m_tabs) {
        total += tab.width;
        totalMinimum += tab.minimum;
    }
    m_totalHint = int(std::min<qint64>(total, std::numeric_limits<int>::max()));
    m_tabHeight = n > 0 ? tabSize(QString()).height() : 0;

    // Tabs too wide for the bar give up the same width each, none below its most elided
    // width; past that they scroll.
    int shrink = 0;
    // Searches for the smallest common cut that makes the tabs fit. With widths 100 and 60,
    // minimums 40 and 40 and 130 pixels available, a cut of 14 leaves 86 + 46 = 132, too much, and
    // 15 leaves 85 + 45 = 130, so shrink is 15. The upper bound is the largest cut any tab can
    // take; beyond it nothing changes.
    if (total > available && totalMinimum < available) {
        int low = 0;
        int high = 0;
        for (const Tab& tab : m_tabs)
            high = std::max(high, tab.width - tab.minimum);
        while (low < high) {
            const int mid = low + (high - low) / 2;
            qint64 sum = 0;
            for (const Tab& tab : m_tabs)
                sum += std::max(tab.minimum, tab.width - mid);
            if (sum <= available)
                high = mid;
            else
                low = mid + 1;
        }
        shrink = low;
    } else if (total > available) {
        // Even the minimums fill or overflow the bar, so every tab goes to its minimum.
        shrink = std::numeric_limits<int>::max();
    }
    m_ends.resize(n);
    int x = 0;
    for (int i = 0; i < n; ++i) {
        const Tab& tab = m_tabs.at(i);
        x += shrink == 0 ? tab.width : std::max(tab.minimum, tab.width - std::min(shrink, tab.width));
        m_ends[i] = x;
    }

    // Minimums that exactly fill the bar still fit, so this test is strict. The flag and m_ends
    // must be set before makeVisible and updateButtons, which read both.
    m_scrolling = n > 0 && totalMinimum > available;
    if (m_scrolling) {
        QStyleOption option;
        option.initFrom(this);
        QRect leftRect = style()->subElementRect(QStyle::SE_TabBarScrollLeftButton, &option, this);
        QRect rightRect = style()->subElementRect(QStyle::SE_TabBarScrollRightButton, &option, this);
        const int buttonWidth = style()->pixelMetric(QStyle::PM_TabBarScrollButtonWidth, &option, this);
        // A style may give the buttons more room than their width: the rest is a margin
        // towards the tabs.
        leftRect.setWidth(buttonWidth);
        rightRect.setX(rightRect.right() + 1 - buttonWidth);
        rightRect.setWidth(buttonWidth);
        m_left->setGeometry(leftRect);
        m_right->setGeometry(rightRect);
        m_left->show();
        m_right->show();
        // Starts with the first tab beside the buttons. If the visible part begins at x = 16, the
        // offset is -16 and tab 0 is drawn at 16. makeVisible then moves on from there if the
        // current tab needs it.
        m_scrollOffset = -scrollRect(0).left();
        makeVisible(m_current);
        updateButtons();
    } else {
        m_scrollOffset = 0;
        m_left->hide();
        m_right->hide();
    }
}

QRect SheetTabBar::scrollRect(int index) const
{
    QStyleOptionTab option;
    option.initFrom(this);
    option.shape = QTabBar::RoundedNorth;
    option.documentMode = true;
    option.rect = rect();
    QStyle* s = style();
    const QRect leftButton = s->subElementRect(QStyle::SE_TabBarScrollLeftButton, &option, this);
    const QRect rightButton = s->subElementRect(QStyle::SE_TabBarScrollRightButton, &option, this);
    const QRect tearLeft = s->subElementRect(QStyle::SE_TabBarTearIndicatorLeft, &option, this);
    const QRect tearRight = s->subElementRect(QStyle::SE_TabBarTearIndicatorRight, &option, this);

    int leftEdge = 0;
    int rightEdge = width();
    // A style may put both buttons on the left, both on the right, or one at each end; the half of
    // the bar a button starts in tells which.
    const bool leftOnLeft = leftButton.x() < width() / 2;
    const bool rightOnLeft = rightButton.x() < width() / 2;
    if (leftOnLeft && rightOnLeft) {
        leftEdge = rightButton.right() + 1;
    } else if (!leftOnLeft && !rightOnLeft) {
        rightEdge = leftButton.left();
    } else {
        leftEdge = leftButton.right() + 1;
        rightEdge = rightButton.left();
    }
    // The faded edge that shows a tab cut off takes room too, except where nothing is cut.
    const int lastEnd = m_ends.isEmpty() ? 0 : m_ends.last();
    // No room is kept for the left fade when asking about the first tab, or when the tabs already
    // start exactly at the edge; the right side mirrors this for the last tab. An index of -1 is
    // neither first nor last, so it gives the part between both fades wherever tabs are cut.
    if (index != 0 && leftEdge != -m_scrollOffset && !tearLeft.isNull())
        leftEdge = tearLeft.right() + 1;
    if (index != count() - 1 && rightEdge != lastEnd - m_scrollOffset && !tearRight.isNull())
        rightEdge = tearRight.left();
    return QRect(leftEdge, 0, rightEdge - leftEdge, height());
}

void SheetTabBar::makeVisible(int index)
{
    ensureLayout();
    if (index < 0 || index >= count() || !m_scrolling)
        return;
    const int before = m_scrollOffset;
    const int start = tabStart(index);
    const int end = m_ends.at(index) - 1;
    const int lastEnd = m_ends.last() - 1;
    const QRect shown = scrollRect(index);
    // The limits 1 and lastEnd - 1 make the first and last tabs always count as cut off, so they
    // are lined up exactly with their edge and the matching arrow button can go grey.
    const int shownStart = std::max(1, shown.left() + m_scrollOffset);
    const int shownEnd = std::min(lastEnd - 1, shown.right() + m_scrollOffset);
    // Moves no further than needed. With 16 to 283 showing at offset 0, a tab covering 270 to 349
    // ends past 283, so the offset becomes 349 - 283 = 66 and the tab shows at 204 to 283.
    if (start < shownStart)
        m_scrollOffset = start - shown.left();
    else if (end > shownEnd)
        m_scrollOffset = end - shown.right();
    updateButtons();
    if (m_scrollOffset != before)
        update();
}

void SheetTabBar::updateButtons()
{
    if (!m_scrolling)
        return;
    const QRect shown = scrollRect(m_current);
    // Left is off once the first tab starts at the visible edge, right once the last pixel of the
    // last tab is in view.
    m_left->setEnabled(m_scrollOffset > -shown.left());
    m_right->setEnabled(m_scrollOffset < m_ends.last() - 1 - shown.right());
}

// An arrow button brings the next tab cut off on its side fully into view.
void SheetTabBar::scrollBy(bool towardsEnd)
{
    ensureLayout();
    if (!m_scrolling)
        return;
    const QRect shown = scrollRect(-1);
    if (towardsEnd) {
        // The added 1 turns the last visible pixel into an exclusive edge like those in m_ends, so
        // a tab that ends exactly there counts as fully shown and is passed over.
        const int index = firstEndingAfter(shown.right() + m_scrollOffset + 1);
        if (index < count())
            makeVisible(index);
    } else {
        const int edge = shown.left() + m_scrollOffset;
        // The last tab starting before the edge.
        const auto after = std::lower_bound(m_ends.cbegin(), m_ends.cend(), edge + 1);
        // This is the tab covering the edge pixel. If it starts right at the edge it is not cut,
        // and the one before is wanted: with ends 100 and 180 and the edge at 100, tab 1 is found
        // first and then tab 0 taken.
        int index = int(after - m_ends.cbegin());
        if (index < count() && tabStart(index) >= edge)
            --index;
        if (index >= 0)
            makeVisible(index);
    }
}

int SheetTabBar::firstEndingAfter(int x) const
{
    // Edges are exclusive, so a tab ending exactly at `x` is passed over: with ends 100 and 180, x
    // = 99 gives 0 and x = 100 gives 1. Callers must have the layout up to date.
    return int(std::upper_bound(m_ends.cbegin(), m_ends.cend(), x) - m_ends.cbegin());
}

QRect SheetTabBar::tabRect(int index) const
{
    if (index < 0 || index >= count())
        return {};
    ensureLayout();
    const int start = tabStart(index);
    return QRect(start - m_scrollOffset, 0, m_ends.at(index) - start, m_tabHeight);
}

int SheetTabBar::tabAt(const QPoint& position) const
{
    ensureLayout();
    if (position.y() < 0 || position.y() >= m_tabHeight)
        return -1;
    const int x = position.x() + m_scrollOffset;
    const int index = firstEndingAfter(x);
    // The start is checked for points left of the first tab. At offset -16, a click at 5 maps to
    // -11; the search still answers 0, but -11 lies before its start.
    return index < count() && x >= tabStart(index) ? index : -1;
}

QSize SheetTabBar::sizeHint() const
{
    ensureLayout();
    // Asks for the full, unshrunk width; shrinking and scrolling come in only when the parent
    // gives less.
    return count() > 0 ? QSize(m_totalHint, m_tabHeight) : QSize(0, 0);
}

QSize SheetTabBar::minimumSizeHint() const
{
    // The width does not depend on the tabs, so a long list of sheets does not raise the bar's
    // minimum width.
    return QSize(m_right->sizeHint().width() * 2 + 75, sizeHint().height());
}

// ---- Events ----

void SheetTabBar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        remeasureAll();
    QWidget::changeEvent(event);
}

void SheetTabBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ensureLayout();
    if (m_current < 0 && count() > 0)
        setCurrentIndex(0);
}

void SheetTabBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only the shrinking and scrolling depend on the bar's width. The measured tab widths and the
    // size hint stand, so changed() is not needed.
    m_layoutDirty = true;
    ensureLayout();
}

void SheetTabBar::initTabOption(QStyleOptionTab* option, int index) const
{
    option->initFrom(this);
    // initFrom describes the whole bar, so focus and hover would show on every tab. Focus is given
    // back below to the current tab only.
    option->state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    option->rect = tabRect(index);
    option->row = 0;
    const bool current = index == m_current;
    if (index == m_pressed)
        option->state |= QStyle::State_Sunken;
    if (current)
        option->state |= QStyle::State_Selected;
    if (current && hasFocus())
        option->state |= QStyle::State_HasFocus;
    if (isActiveWindow())
        option->state |= QStyle::State_Active;
    option->shape = QTabBar::RoundedNorth;
    option->documentMode = true;
    const int extent = style()->pixelMetric(QStyle::PM_TabBarIconSize, nullptr, this);
    option->iconSize = QSize(extent, extent);
    if (index > 0 && index - 1 == m_current)
        option->selectedPosition = QStyleOptionTab::PreviousIsSelected;
    else if (index + 1 < count() && index + 1 == m_current)
        option->selectedPosition = QStyleOptionTab::NextIsSelected;
    else
        option->selectedPosition = QStyleOptionTab::NotAdjacent;
    const bool first = index == 0;
    const bool last = index == count() - 1;
    if (first && last)
        option->position = QStyleOptionTab::OnlyOneTab;
    else if (first)
        option->position = QStyleOptionTab::Beginning;
    else if (last)
        option->position = QStyleOptionTab::End;
    else
        option->position = QStyleOptionTab::Middle;
    option->text = m_tabs.at(index).text;
    const Qt::TextElideMode elide = metrics().elide;
    if (elide != Qt::ElideNone) {
        // The style works out the text's room from the option, so the rectangle, position and full
        // text have to be filled in before this call.
        const QRect textRect = style()->subElementRect(QStyle::SE_TabBarTabText, option, this);
        option->text = option->fontMetrics.elidedText(option->text, elide, textRect.width(), Qt::TextShowMnemonic);
    }
}

void SheetTabBar::paintEvent(QPaintEvent*)
{
    ensureLayout();
    QStylePainter painter(this);
    const int n = count();

    QStyleOptionTabBarBase base;
    base.initFrom(this);
    base.shape = QTabBar::RoundedNorth;
    base.documentMode = true;
    QStyleOptionTab overlapOption;
    overlapOption.shape = QTabBar::RoundedNorth;
    const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, &overlapOption, this);
    if (parentWidget() && overlap > 0)
        base.rect = QRect(0, height() - overlap, width(), overlap);
    if (n > 0)
        base.tabBarRect = QRect(-m_scrollOffset, 0, m_ends.last(), m_tabHeight);
    base.selectedTabRect = tabRect(m_current);
    painter.drawPrimitive(QStyle::PE_FrameTabBarBase, base);

    // The arrow buttons may not fill their rectangles: keep the tabs from showing through.
    if (m_scrolling)
        painter.setClipRegion(QRegion(rect()) - m_left->geometry() - m_right->geometry());

    // Only the tabs in view are drawn, the current one last so that it lies on top.
    const int first = firstEndingAfter(m_scrollOffset);
    for (int i = first; i < n && tabStart(i) - m_scrollOffset <= width(); ++i) {
        if (i == m_current)
            continue;
        QStyleOptionTab option;
        initTabOption(&option, i);
        painter.drawControl(QStyle::CE_TabBarTab, option);
    }
    if (m_current >= 0) {
        const QRect current = tabRect(m_current);
        if (current.right() >= 0 && current.left() <= width()) {
            QStyleOptionTab option;
            initTabOption(&option, m_current);
            painter.drawControl(QStyle::CE_TabBarTab, option);
        }
    }

    if (!m_scrolling)
        return;
    // Faded edges where tabs are cut off.
    const QRect shown = scrollRect(-1);
    const int leftEdge = shown.left() + m_scrollOffset;
    // First tab ending past the visible left edge. If it also starts before that edge, it is the
    // one cut.
    const int cutLeft = int(std::lower_bound(m_ends.cbegin(), m_ends.cend(), leftEdge + 1) - m_ends.cbegin());
    if (cutLeft < n && tabStart(cutLeft) < leftEdge) {
        QStyleOptionTab option;
        initTabOption(&option, cutLeft);
        option.rect = rect();
        option.rect = style()->subElementRect(QStyle::SE_TabBarTearIndicatorLeft, &option, this);
        // The style places the fade from the whole bar's rectangle, so the tab's own rectangle set
        // by initTabOption is replaced first.
        painter.drawPrimitive(QStyle::PE_IndicatorTabTearLeft, option);
    } else if (cutLeft > 0 && tabStart(cutLeft - 1) < leftEdge) {
        // The edge falls between two tabs, so none is cut in half, but hidden tabs remain to the
        // left and the fade still shows that.
        QStyleOptionTab option;
        initTabOption(&option, cutLeft - 1);
        option.rect = rect();
        option.rect = style()->subElementRect(QStyle::SE_TabBarTearIndicatorLeft, &option, this);
        painter.drawPrimitive(QStyle::PE_IndicatorTabTearLeft, option);
    }
    if (m_ends.last() - 1 > shown.right() + m_scrollOffset) {
        QStyleOptionTab option;
        initTabOption(&option, n - 1);
        option.rect = rect();
        option.rect = style()->subElementRect(QStyle::SE_TabBarTearIndicatorRight, &option, this);
        painter.drawPrimitive(QStyle::PE_IndicatorTabTearRight, option);
    }
}

void SheetTabBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = tabAt(event->position().toPoint());
    if (m_pressed < 0)
        return;
    QStyleOptionTabBarBase option;
    option.initFrom(this);
    option.documentMode = true;
    // The style says which mouse event selects. A double click passed on by mouseDoubleClickEvent
    // keeps its own type, so it marks the tab pressed but selects only where the style asks for
    // double clicks.
    if (event->type() == style()->styleHint(QStyle::SH_TabBar_SelectMouseType, &option, this))
        setCurrentIndex(m_pressed);
    update();
}

void SheetTabBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The press is cleared before anything is selected, so slots of currentChanged find no tab
    // held down. Where the style selects on release, the button must come up on the tab it went
    // down on.
    const int pressed = m_pressed;
    m_pressed = -1;
    const int index = tabAt(event->position().toPoint());
    QStyleOptionTabBarBase option;
    option.initFrom(this);
    option.documentMode = true;
    if (index >= 0 && index == pressed &&
        style()->styleHint(QStyle::SH_TabBar_SelectMouseType, &option, this) == QEvent::MouseButtonRelease)
        setCurrentIndex(index);
    if (pressed >= 0)
        update();
}

void SheetTabBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    emit tabBarDoubleClicked(tabAt(event->position().toPoint()));
    mousePressEvent(event);
}

void SheetTabBar::stepCurrent(int offset)
{
    const int next = m_current + offset;
    // Steps stop at the first and last tab instead of wrapping round.
    if (offset != 0 && next >= 0 && next < count())
        setCurrentIndex(next);
}

void SheetTabBar::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right) {
        // Other keys are ignored so that they reach the parent widget.
        event->ignore();
        return;
    }
    const Qt::Key back = isRightToLeft() ? Qt::Key_Right : Qt::Key_Left;
    stepCurrent(event->key() == back ? -1 : 1);
}

void SheetTabBar::wheelEvent(QWheelEvent* event)
{
    if (!style()->styleHint(QStyle::SH_TabBar_AllowWheelScrolling, nullptr, this)) {
        QWidget::wheelEvent(event);
        return;
    }
    const QPoint angle = event->angleDelta();
    const bool wheelVertical = std::abs(angle.y()) > std::abs(angle.x());
    const QInputDevice* device = event->device();
    if (device && device->capabilities().testFlag(QInputDevice::Capability::PixelScroll)) {
        // A touchpad's sideways swipe moves the tabs by its pixels.
        ensureLayout();
        int delta = wheelVertical ? 0 : event->pixelDelta().x();
        if (isRightToLeft())
            delta = -delta;
        if (delta != 0 && m_scrolling) {
            const QRect shown = scrollRect(count() - 1);
            // Largest offset, at which the last tab's final pixel meets the visible right edge.
            // Asking scrollRect for the last tab leaves out the right fade, which is not drawn
            // there.
            const int most = std::max(m_ends.last() - 1 - shown.right(), 0);
            const int before = m_scrollOffset;
            m_scrollOffset = std::clamp(m_scrollOffset - delta, 0, most);
            updateButtons();
            // A swipe that moved nothing, as at either end, falls through to the base class, so a
            // parent may use it.
            if (m_scrollOffset != before) {
                update();
                event->accept();
                return;
            }
        }
    } else {
        // A wheel notch steps the current tab.
        m_wheelAngle += angle;
        // Fine wheels send parts of a step: three events of 40 add up to 120 and move one tab. One
        // event moves at most one tab, and any remainder is dropped, so 150 also gives one step.
        const int xSteps = m_wheelAngle.x() / QWheelEvent::DefaultDeltasPerStep;
        const int ySteps = m_wheelAngle.y() / QWheelEvent::DefaultDeltasPerStep;
        int offset = 0;
        if (xSteps > 0 || ySteps > 0)
            offset = -1;
        else if (xSteps < 0 || ySteps < 0)
            offset = 1;
        if (offset != 0)
            m_wheelAngle = QPoint();
        const int before = m_current;
        stepCurrent(offset);
        if (m_current != before) {
            event->accept();
            return;
        }
    }
    QWidget::wheelEvent(event);
}
