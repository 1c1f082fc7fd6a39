// The sheet tab bar keeps each tab's measure only while its tabs are rebuilt: afterwards every
// tab sits exactly where a plain QTabBar with the same texts puts it.
#include "mainwindow/sheettabbar.h"

#include <QApplication>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

void setUp(QTabBar& bar)
{
    bar.setExpanding(false);
    bar.setDocumentMode(true);
    bar.setUsesScrollButtons(true);
    bar.resize(4000, 40);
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
        ASSERT_EQ(bar.count(), plain.count());
        for (int i = 0; i < plain.count(); ++i) {
            EXPECT_EQ(bar.tabText(i), plain.tabText(i));
            EXPECT_EQ(bar.tabRect(i), plain.tabRect(i)) << "tab " << i;
        }
        EXPECT_EQ(bar.sizeHint(), plain.sizeHint());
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
    for (const Step& step : steps) {
        SCOPED_TRACE(step.texts.join(QLatin1Char('|')).toStdString());
        bar.replaceTabs(step.texts, step.current);
        QTabBar plain;
        setUp(plain);
        for (const QString& text : step.texts)
            plain.addTab(text);
        plain.setCurrentIndex(step.expectedCurrent);
        QApplication::processEvents();
        ASSERT_EQ(bar.count(), plain.count());
        EXPECT_EQ(bar.currentIndex(), step.expectedCurrent);
        for (int i = 0; i < plain.count(); ++i) {
            EXPECT_EQ(bar.tabText(i), plain.tabText(i));
            EXPECT_EQ(bar.tabRect(i), plain.tabRect(i)) << "tab " << i;
        }
        EXPECT_EQ(bar.sizeHint(), plain.sizeHint());
    }
}

} // namespace
