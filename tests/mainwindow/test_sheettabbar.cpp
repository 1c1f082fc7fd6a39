// The sheet tab bar draws its own tabs: wherever it shows them (all in view, or scrolled behind
// the arrow buttons) each tab must sit exactly where a QTabBar set up as the window once set up
// its sheet tabs puts it, and clicks, double clicks, keys and the wheel must answer as there.
#include "mainwindow/sheettabbar.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QSignalSpy>
#include <QStringList>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

void setUp(QTabBar& bar, int width = 4000)
{
    bar.setExpanding(false);
    bar.setDrawBase(true);
    bar.setDocumentMode(true);
    bar.setUsesScrollButtons(true);
    bar.resize(width, 40);
    bar.show();
}

void setUp(SheetTabBar& bar, int width = 4000)
{
    bar.resize(width, 40);
    bar.show();
}

void rebuild(SheetTabBar& bar, const QStringList& texts)
{
    bar.beginRebuild();
    while (bar.count() > 0)
        bar.removeTab(bar.count() - 1);
    for (const QString& text : texts)
        bar.addTab(text);
    bar.endRebuild();
}

QStringList numbered(int count)
{
    QStringList texts;
    for (int i = 0; i < count; ++i)
        texts << QStringLiteral("Sheet%1").arg(i + 1);
    return texts;
}

QToolButton* button(QWidget& bar, const char* name)
{
    return bar.findChild<QToolButton*>(QString::fromLatin1(name));
}

void expectSameTabs(const SheetTabBar& bar, const QTabBar& plain)
{
    ASSERT_EQ(bar.count(), plain.count());
    EXPECT_EQ(bar.currentIndex(), plain.currentIndex());
    for (int i = 0; i < plain.count(); ++i) {
        EXPECT_EQ(bar.tabText(i), plain.tabText(i));
        ASSERT_EQ(bar.tabRect(i), plain.tabRect(i)) << "tab " << i;
    }
    EXPECT_EQ(bar.sizeHint(), plain.sizeHint());
}

TEST(SheetTabBar, RebuiltTabsSitWhereAPlainTabBarPutsThem)
{
    // Each rebuild follows the one before on the same bar: a measure kept for a tab of an
    // earlier rebuild (a longer or shorter text at the same index) would show here.
    const QStringList rebuilds[] = {
        {"Sheet1"},
        {"A", "A much longer sheet name", "B", "&Mnemonic", "Ünïcödé"},
        {"A much longer sheet name", "A"},
        {},
        {"x", "yy", "zzz", "a rather long one at the end"},
    };
    SheetTabBar bar;
    setUp(bar);
    for (const QStringList& texts : rebuilds) {
        SCOPED_TRACE(texts.join(QLatin1Char('|')).toStdString());
        rebuild(bar, texts);
        QTabBar plain;
        setUp(plain);
        for (const QString& text : texts)
            plain.addTab(text);
        QApplication::processEvents();
        expectSameTabs(bar, plain);
    }
}

// The batch rebuild keeps the tabs that stay and changes their texts: each step of the table
// starts from the one before (more tabs, fewer, none, the current one among those removed), and
// must end exactly as a plain bar built from scratch, with the asked-for tab current.
TEST(SheetTabBar, ReplacedTabsMatchAFreshBarAndKeepTheCurrentTab)
{
    struct Step
    {
        QStringList texts;
        int current;
        int expectedCurrent;
    };
    const Step steps[] = {
        {{"Sheet1", "Sheet2", "Sheet3", "Sheet4"}, 3, 3},
        {{"Sheet1", "A much longer sheet name"}, 1, 1}, // the current tab was removed
        {{"x", "A much longer sheet name", "&Mnemonic", "Ünïcödé", "e"}, 4, 4},
        {{"x"}, 0, 0},
        {{}, 0, -1},
        {{"a", "b", "c"}, 7, 2}, // out of range: the last
        {{"c", "b", "a"}, -3, 0},
    };
    SheetTabBar bar;
    setUp(bar);
    QSignalSpy changes(&bar, &SheetTabBar::currentChanged);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.texts.join(QLatin1Char('|')).toStdString());
        const int before = bar.currentIndex();
        changes.clear();
        bar.replaceTabs(step.texts, step.current);
        QTabBar plain;
        setUp(plain);
        for (const QString& text : step.texts)
            plain.addTab(text);
        plain.setCurrentIndex(step.expectedCurrent);
        QApplication::processEvents();
        EXPECT_EQ(bar.currentIndex(), step.expectedCurrent);
        expectSameTabs(bar, plain);
        // One signal for the whole batch, none when the current index stays.
        EXPECT_EQ(changes.count(), before == step.expectedCurrent ? 0 : 1);
    }
}

// More tabs than the bar can show: each step (a tab made current, an arrow button pressed, the
// bar resized) follows the one before on both bars, which must then agree on every tab and on
// the arrow buttons; the current tab is always wholly in view, left of the buttons.
TEST(SheetTabBar, ScrolledTabsSitWhereAPlainTabBarPutsThem)
{
    enum class Act { Current, Right, Left, Width };
    struct Step
    {
        Act act;
        int value;
    };
    const Step steps[] = {
        {Act::Current, 150}, {Act::Current, 299}, {Act::Current, 100}, {Act::Current, 20},
        {Act::Right, 0},     {Act::Right, 0},     {Act::Left, 0},      {Act::Current, 0},
        {Act::Left, 0},      {Act::Width, 700},   {Act::Current, 250}, {Act::Width, 1280},
        {Act::Right, 0},     {Act::Current, 249}, {Act::Width, 30000}, {Act::Width, 900},
    };
    const QStringList texts = numbered(300);
    SheetTabBar bar;
    QTabBar plain;
    setUp(bar, 1280);
    setUp(plain, 1280);
    bar.replaceTabs(texts, 0);
    for (const QString& text : texts)
        plain.addTab(text);
    QApplication::processEvents();
    int stepNumber = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(stepNumber++);
        switch (step.act) {
        case Act::Current:
            bar.setCurrentIndex(step.value);
            plain.setCurrentIndex(step.value);
            break;
        case Act::Right:
        case Act::Left: {
            const char* name = step.act == Act::Right ? "ScrollRightButton" : "ScrollLeftButton";
            ASSERT_NE(button(bar, name), nullptr);
            QTest::mouseClick(button(bar, name), Qt::LeftButton);
            QTest::mouseClick(button(plain, name), Qt::LeftButton);
            break;
        }
        case Act::Width:
            bar.resize(step.value, 40);
            plain.resize(step.value, 40);
            break;
        }
        QApplication::processEvents();
        expectSameTabs(bar, plain);
        for (const char* name : {"ScrollLeftButton", "ScrollRightButton"}) {
            EXPECT_EQ(button(bar, name)->isVisible(), button(plain, name)->isVisible()) << name;
            if (!button(plain, name)->isVisible())
                continue;
            EXPECT_EQ(button(bar, name)->geometry(), button(plain, name)->geometry()) << name;
            EXPECT_EQ(button(bar, name)->isEnabled(), button(plain, name)->isEnabled()) << name;
        }
        // The arrow buttons scroll without changing the current tab, which may leave the view.
        if (step.act == Act::Left || step.act == Act::Right)
            continue;
        const QRect current = bar.tabRect(bar.currentIndex());
        const int shownRight = button(bar, "ScrollLeftButton")->isVisible()
            ? button(bar, "ScrollLeftButton")->geometry().left()
            : bar.width();
        EXPECT_GE(current.left(), 0);
        EXPECT_LE(current.right(), shownRight - 1);
    }
}

// tabAt across a bar of thousands of tabs of different widths, scrolled to the middle: every
// pixel across the bar, and points above and below it, against the rectangles the bar reports.
TEST(SheetTabBar, TabAtMatchesTheTabRectanglesAfterManyTabs)
{
    QStringList texts;
    for (int i = 0; i < 5000; ++i)
        texts << QStringLiteral("S%1%2").arg(i).arg(QString(i % 7, QLatin1Char('w')));
    SheetTabBar bar;
    setUp(bar, 1280);
    bar.replaceTabs(texts, 0);
    QApplication::processEvents();
    ASSERT_EQ(bar.count(), 5000);
    for (const int current : {0, 3171, 4999}) {
        SCOPED_TRACE(current);
        bar.setCurrentIndex(current);
        const int height = bar.tabRect(0).height();
        ASSERT_GT(height, 0);
        for (const int y : {-1, 0, height / 2, height - 1, height}) {
            for (int x = -3; x <= bar.width() + 3; ++x) {
                const QPoint point(x, y);
                int expected = -1;
                for (int i = 0; i < bar.count() && expected < 0; ++i) {
                    if (bar.tabRect(i).contains(point))
                        expected = i;
                }
                ASSERT_EQ(bar.tabAt(point), expected) << x << "," << y;
            }
        }
    }
}

// What a user does to the bar with mouse and keys, one step after the other from tab 0 of five:
// the current tab and the signals that result.
TEST(SheetTabBar, MouseKeysAndWheelSelectAndReport)
{
    enum class Act { Click, RightClick, DoubleClick, DoubleClickBeside, ContextMenu, Key, Wheel };
    struct Step
    {
        Act act;
        int value; // the tab aimed at, the key, or the wheel's angle
        int current;
        int doubleClicked; // the index reported by tabBarDoubleClicked, or none (-2)
    };
    const Step steps[] = {
        {Act::Click, 2, 2, -2},           {Act::RightClick, 4, 2, -2}, // only the context menu, no selection
        {Act::DoubleClick, 1, 1, 1},      {Act::DoubleClickBeside, 0, 1, -1}, {Act::ContextMenu, 3, 1, -2},
        {Act::Key, Qt::Key_Right, 2, -2}, {Act::Key, Qt::Key_Left, 1, -2},    {Act::Key, Qt::Key_Left, 0, -2},
        {Act::Key, Qt::Key_Left, 0, -2}, // no wrap at the first tab
        {Act::Wheel, -120, 1, -2},       // a notch down: the next tab
        {Act::Wheel, -60, 1, -2},        // half a notch: kept for the next
        {Act::Wheel, -60, 2, -2},         {Act::Wheel, 120, 1, -2},           {Act::Click, 4, 4, -2},
        {Act::Key, Qt::Key_Right, 4, -2}, // no wrap at the last
    };
    SheetTabBar bar;
    QTabBar plain;
    QSignalSpy doubleClicks(&bar, &SheetTabBar::tabBarDoubleClicked);
    QSignalSpy menus(&bar, &SheetTabBar::customContextMenuRequested);
    QSignalSpy changes(&bar, &SheetTabBar::currentChanged);
    QSignalSpy plainDoubleClicks(&plain, &QTabBar::tabBarDoubleClicked);
    QSignalSpy plainChanges(&plain, &QTabBar::currentChanged);
    const QStringList texts{"A", "Bb", "Ccc", "Dddd", "Eeeee"};
    setUp(bar, 800);
    setUp(plain, 800);
    bar.setContextMenuPolicy(Qt::CustomContextMenu);
    bar.replaceTabs(texts, 0);
    for (const QString& text : texts)
        plain.addTab(text);
    QApplication::processEvents();
    int stepNumber = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(stepNumber++);
        for (QSignalSpy* spy : {&doubleClicks, &menus, &changes, &plainDoubleClicks, &plainChanges})
            spy->clear();
        const int before = bar.currentIndex();
        const QPoint aimed = bar.tabRect(step.value).center();
        // The same step on both bars, the plain one showing what a tab bar does.
        const auto act = [&](QWidget& target) {
            switch (step.act) {
            case Act::Click:
                QTest::mouseClick(&target, Qt::LeftButton, {}, aimed);
                break;
            case Act::RightClick:
                QTest::mouseClick(&target, Qt::RightButton, {}, aimed);
                break;
            case Act::DoubleClick:
            case Act::DoubleClickBeside: {
                // A user's double click: a click, then the second press.
                const QPoint at = step.act == Act::DoubleClick ? aimed : QPoint(target.width() - 2, aimed.y());
                QTest::mouseClick(&target, Qt::LeftButton, {}, at);
                QTest::mouseDClick(&target, Qt::LeftButton, {}, at);
                break;
            }
            case Act::ContextMenu: {
                QContextMenuEvent menu(QContextMenuEvent::Mouse, aimed, target.mapToGlobal(aimed));
                QApplication::sendEvent(&target, &menu);
                break;
            }
            case Act::Key:
                QTest::keyClick(&target, Qt::Key(step.value));
                break;
            case Act::Wheel: {
                QWheelEvent wheel(aimed, target.mapToGlobal(aimed), QPoint(), QPoint(0, step.value), Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(&target, &wheel);
                break;
            }
            }
        };
        act(bar);
        act(plain);
        EXPECT_EQ(bar.currentIndex(), step.current);
        EXPECT_EQ(plain.currentIndex(), step.current);
        EXPECT_EQ(changes.count(), before == step.current ? 0 : 1);
        EXPECT_EQ(changes.count(), plainChanges.count());
        EXPECT_EQ(doubleClicks.count(), plainDoubleClicks.count());
        if (step.doubleClicked == -2) {
            EXPECT_EQ(doubleClicks.count(), 0);
        } else {
            ASSERT_EQ(doubleClicks.count(), 1);
            EXPECT_EQ(doubleClicks.at(0).at(0).toInt(), step.doubleClicked);
        }
        if (step.act == Act::ContextMenu) {
            ASSERT_EQ(menus.count(), 1);
            EXPECT_EQ(menus.at(0).at(0).toPoint(), aimed);
            EXPECT_EQ(bar.tabAt(menus.at(0).at(0).toPoint()), step.value);
        } else {
            EXPECT_EQ(menus.count(), 0);
        }
    }
}

// Keyboard focus reaches the bar by Tab, as with any tab bar.
TEST(SheetTabBar, TakesFocusByTab)
{
    QWidget window;
    auto* before = new QToolButton(&window);
    before->setFocusPolicy(Qt::StrongFocus);
    auto* bar = new SheetTabBar(&window);
    bar->move(0, 40);
    bar->resize(600, 40);
    bar->replaceTabs(numbered(3), 1);
    window.resize(600, 100);
    window.show();
    QApplication::setActiveWindow(&window);
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_TRUE(bar->hasFocus());
}

// The bar looks as the plain tab bar did, pixel for pixel: all tabs in view, and scrolled with
// arrow buttons and a tab cut off at the edge; unfocused and focused.
TEST(SheetTabBar, PaintsAsAPlainTabBar)
{
    const struct
    {
        int tabs;
        int current;
        int width;
        bool focused;
    } rows[] = {
        {3, 1, 600, false}, {3, 0, 600, true}, {300, 150, 1280, false}, {300, 299, 1000, true}, {300, 0, 1000, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tabs * 100000 + row.current);
        QWidget window;
        window.resize(row.width, 100);
        auto* bar = new SheetTabBar(&window);
        auto* plain = new QTabBar(&window);
        setUp(*bar, row.width);
        setUp(*plain, row.width);
        plain->move(0, 50);
        const QStringList texts = numbered(row.tabs);
        bar->replaceTabs(texts, row.current);
        for (const QString& text : texts)
            plain->addTab(text);
        plain->setCurrentIndex(row.current);
        window.show();
        QApplication::setActiveWindow(&window);
        if (row.focused) {
            bar->setFocus();
            QApplication::processEvents();
            EXPECT_TRUE(bar->hasFocus());
        }
        QApplication::processEvents();
        const QImage mine = bar->grab().toImage();
        if (row.focused) {
            plain->setFocus();
            QApplication::processEvents();
        }
        const QImage theirs = plain->grab().toImage();
        ASSERT_EQ(mine.size(), theirs.size());
        EXPECT_TRUE(mine == theirs);
    }
}

} // namespace

// The bar draws its tabs itself: without an interface of its own a screen reader finds one
// nameless widget. It must read as a QTabBar does: a page tab list with one page tab per sheet,
// named, the current one selected, each where it is drawn, and pressed to switch to it.
TEST(SheetTabBar, AccessibilityToolsSeeEachTabAsInAPlainTabBar)
{
    const QStringList texts = {QStringLiteral("Power"), QStringLiteral("Amplifier"), QStringLiteral("Connectors")};
    SheetTabBar bar;
    setUp(bar);
    rebuild(bar, texts);
    bar.setCurrentIndex(1);
    QTabBar plain;
    setUp(plain);
    for (const QString& text : texts)
        plain.addTab(text);
    plain.setCurrentIndex(1);

    QAccessibleInterface* ours = QAccessible::queryAccessibleInterface(&bar);
    QAccessibleInterface* theirs = QAccessible::queryAccessibleInterface(&plain);
    ASSERT_NE(ours, nullptr);
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(ours->role(), QAccessible::PageTabList);
    EXPECT_EQ(ours->role(), theirs->role());

    const auto tabsOf = [](QAccessibleInterface* list) {
        QList<QAccessibleInterface*> tabs;
        for (int i = 0; i < list->childCount(); ++i) {
            if (QAccessibleInterface* child = list->child(i); child && child->role() == QAccessible::PageTab)
                tabs.append(child);
        }
        return tabs;
    };
    const auto describe = [](const QList<QAccessibleInterface*>& tabs, const QWidget& widget) {
        QStringList out;
        for (QAccessibleInterface* tab : tabs) {
            const QRect r = tab->rect().translated(-widget.mapToGlobal(QPoint(0, 0)));
            out << QStringLiteral("%1 (%2,%3 %4x%5)")
                       .arg(tab->text(QAccessible::Name))
                       .arg(r.x())
                       .arg(r.y())
                       .arg(r.width())
                       .arg(r.height());
        }
        return out;
    };
    const QList<QAccessibleInterface*> tabs = tabsOf(ours);
    ASSERT_EQ(tabs.size(), 3);
    EXPECT_EQ(describe(tabs, bar), describe(tabsOf(theirs), plain));
    for (int i = 0; i < tabs.size(); ++i) {
        EXPECT_EQ(tabs.at(i)->state().selected, i == 1);
        EXPECT_EQ(ours->indexOfChild(tabs.at(i)), i);
        EXPECT_EQ(tabs.at(i)->parent(), ours);
        EXPECT_EQ(ours->childAt(tabs.at(i)->rect().center().x(), tabs.at(i)->rect().center().y()), tabs.at(i));
    }

    // Pressing a tab switches to it; renames and removals show at once.
    ASSERT_NE(tabs.at(2)->actionInterface(), nullptr);
    tabs.at(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(bar.currentIndex(), 2);
    EXPECT_TRUE(tabs.at(2)->state().selected);
    EXPECT_FALSE(tabs.at(1)->state().selected);
    bar.setTabText(0, QStringLiteral("Supply"));
    EXPECT_EQ(tabs.at(0)->text(QAccessible::Name), QStringLiteral("Supply"));
    bar.removeTab(2);
    EXPECT_EQ(tabsOf(ours).size(), 2);
    EXPECT_FALSE(tabs.at(2)->isValid());
}
