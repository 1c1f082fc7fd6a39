// The light and dark themes and the dark-mode switch.
#include "helpers_window.h"

#include "canvas/canvascolours.h"
#include "canvas/schematicview.h"
#include "mainwindow/apptheme.h"
#include "mainwindow/mainwindow.h"
#include "panels/bomdock.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QProxyStyle>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QTreeView>

#include <memory>

namespace {

// Checks the light and dark palettes, the widgets and the canvas that must follow them, and the
// stored dark-mode flag. Palette and style belong to the QApplication and are shared by all tests
// in the process, so each test first sets the theme it starts from and TearDown() puts the light
// one back. Some tests call the palette functions directly and read the colours back. The others
// create a window, change the theme through its toggle or the ui/darkMode setting, and then look
// at widget palettes and painted pixels.
struct ThemeTest : WindowTest
{
    // googletest runs this after a failed assertion too, so a test that stops halfway in the dark
    // theme doesn't pass it on to the next one.
    void TearDown() override
    {
        WindowTest::TearDown();
        applyLightPalette(qApp);
    }
};

// Reads the application's palette, not a widget's. A widget with a style sheet can differ from it,
// which is why the menu bar tests ask the menu bar itself.
QColor colour(QPalette::ColorGroup group, QPalette::ColorRole role)
{
    return QApplication::palette().color(group, role);
}

// The style that draws, under the editor's own proxy.
QString drawingStyleName()
{
    // Takes off a single proxy layer; with a proxy inside a proxy the result would be the inner
    // proxy's name.
    QStyle* style = QApplication::style();
    if (auto* proxy = qobject_cast<QProxyStyle*>(style))
        style = proxy->baseStyle();
    return style->name().toLower();
}

} // namespace

TEST_F(ThemeTest, LightPaletteGreysDisabledTexts)
{
    applyLightPalette(qApp);
    EXPECT_EQ(drawingStyleName(), "fusion");
    // The active colours are compared with the style's own palette instead of fixed numbers: the
    // light theme may change the disabled colours checked here but must leave active window and
    // text as Fusion has them.
    const QPalette standard = QApplication::style()->standardPalette();
    EXPECT_EQ(colour(QPalette::Disabled, QPalette::Base), QColor(228, 228, 228));
    EXPECT_EQ(colour(QPalette::Disabled, QPalette::Text), QColor(150, 150, 150));
    EXPECT_EQ(colour(QPalette::Disabled, QPalette::WindowText), QColor(150, 150, 150));
    EXPECT_EQ(colour(QPalette::Active, QPalette::Window), standard.color(QPalette::Active, QPalette::Window));
    EXPECT_EQ(colour(QPalette::Active, QPalette::Text), standard.color(QPalette::Active, QPalette::Text));
}

TEST_F(ThemeTest, DarkPaletteColours)
{
    applyDarkPalette(qApp);
    EXPECT_EQ(drawingStyleName(), "fusion");
    // Several roles appear in two colour groups because setting a colour without a group would
    // give both the same value: Base is (30, 30, 32) when active but (52, 52, 55) when disabled,
    // while Highlight is meant to be equal in both.
    const struct
    {
        QPalette::ColorGroup group;
        QPalette::ColorRole role;
        QColor expected;
    } cases[] = {
        {QPalette::Active, QPalette::Window, QColor(45, 45, 48)},
        {QPalette::Inactive, QPalette::WindowText, QColor(220, 220, 220)},
        {QPalette::Active, QPalette::Base, QColor(30, 30, 32)},
        {QPalette::Disabled, QPalette::Base, QColor(52, 52, 55)},
        {QPalette::Active, QPalette::AlternateBase, QColor(45, 45, 48)},
        {QPalette::Active, QPalette::ToolTipBase, QColor(45, 45, 48)},
        {QPalette::Active, QPalette::ToolTipText, QColor(220, 220, 220)},
        {QPalette::Active, QPalette::Text, QColor(220, 220, 220)},
        {QPalette::Disabled, QPalette::Text, QColor(127, 127, 127)},
        {QPalette::Active, QPalette::Button, QColor(60, 60, 64)},
        {QPalette::Active, QPalette::ButtonText, QColor(220, 220, 220)},
        {QPalette::Disabled, QPalette::ButtonText, QColor(127, 127, 127)},
        {QPalette::Active, QPalette::BrightText, QColor(255, 0, 0)},
        {QPalette::Active, QPalette::Link, QColor(120, 170, 220)},
        {QPalette::Active, QPalette::Highlight, QColor(90, 90, 94)},
        {QPalette::Disabled, QPalette::Highlight, QColor(90, 90, 94)},
        {QPalette::Active, QPalette::HighlightedText, QColor(255, 255, 255)},
        {QPalette::Disabled, QPalette::HighlightedText, QColor(127, 127, 127)},
        {QPalette::Active, QPalette::PlaceholderText, QColor(127, 127, 127)},
    };
    // A failing row is reported by its enum numbers, group first: "1/9" is Disabled and Base.
    for (const auto& c : cases)
        EXPECT_EQ(colour(c.group, c.role), c.expected) << int(c.group) << "/" << int(c.role);
}

// The dock title buttons' icons are made once per style, and are Fusion's own in both themes.
TEST_F(ThemeTest, TitleBarIconsAreFusionsOwn)
{
    // A plain Fusion style, owned by the test, serves as the reference; the application's style
    // can't be its own yardstick.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    ASSERT_TRUE(fusion);
    for (auto apply : {applyLightPalette, applyDarkPalette}) {
        apply(qApp);
        for (QStyle::StandardPixmap icon : {QStyle::SP_TitleBarCloseButton, QStyle::SP_TitleBarNormalButton,
                                            QStyle::SP_TitleBarMinButton, QStyle::SP_DockWidgetCloseButton}) {
            // A newly built icon gets a new cache key, so an equal key on the second request shows
            // that the same icon was handed out again.
            const QIcon first = QApplication::style()->standardIcon(icon);
            EXPECT_EQ(QApplication::style()->standardIcon(icon).cacheKey(), first.cacheKey()) << icon;
            // The two styles build separate icons whose keys differ, so here the rendered pixels
            // are compared.
            EXPECT_EQ(first.pixmap(16).toImage(), fusion->standardIcon(icon).pixmap(16).toImage()) << icon;
        }
        // Any other icon is the style's answer of the moment.
        EXPECT_EQ(QApplication::style()->standardIcon(QStyle::SP_ArrowUp).pixmap(16).toImage(),
                  fusion->standardIcon(QStyle::SP_ArrowUp).pixmap(16).toImage());
    }
}

TEST_F(ThemeTest, ToggleSwitchesThemeAndStoresTheFlag)
{
    applyLightPalette(qApp);
    createWindow();
    ASSERT_FALSE(window->darkMode());

    window->onToggleDarkMode();
    EXPECT_TRUE(window->darkMode());
    // QSettings objects for the same store share their data within a process, so this temporary
    // sees the window's write without a sync.
    EXPECT_TRUE(QSettings().value("ui/darkMode").toBool());
    EXPECT_EQ(colour(QPalette::Active, QPalette::Window), QColor(45, 45, 48));

    window->onToggleDarkMode();
    EXPECT_FALSE(window->darkMode());
    EXPECT_FALSE(QSettings().value("ui/darkMode").toBool());
    EXPECT_EQ(colour(QPalette::Disabled, QPalette::Base), QColor(228, 228, 228));

    // The View menu's entry is how a user gets there; its tick follows the theme in force.
    QAction* entry = actionNamed(menuNamed(window.get(), "&View"), "Toggle &Dark Mode");
    ASSERT_TRUE(entry && entry->isEnabled());
    entry->trigger();
    EXPECT_TRUE(window->darkMode());
    EXPECT_TRUE(entry->isChecked());
    // The theme is switched without going through the entry, so its tick has to be brought into
    // line by the window and not by the click.
    window->onToggleDarkMode();
    EXPECT_FALSE(entry->isChecked());
}

// The menu bar carries its own style sheet; it must follow the theme like every other widget.
TEST_F(ThemeTest, StyledMenuBarFollowsTheTheme)
{
    applyLightPalette(qApp);
    createWindow();
    window->show();
    QApplication::processEvents();
    // The light colour is recorded rather than spelled out, and must differ from the dark one, or
    // the comparison after the switch would prove nothing.
    const QColor light = window->menuBar()->palette().color(QPalette::Window);
    ASSERT_NE(light, QColor(45, 45, 48));

    window->onToggleDarkMode();
    QApplication::processEvents();
    EXPECT_EQ(window->menuBar()->palette().color(QPalette::Window), QColor(45, 45, 48));
    const QMenu* edit = window->menuBar()->actions().at(1)->menu();
    ASSERT_NE(edit, nullptr);
    // The drop-down is checked as well as the bar, since a style sheet on the bar also reaches the
    // menus beneath it.
    EXPECT_EQ(edit->palette().color(QPalette::Disabled, QPalette::Text), QColor(127, 127, 127));
    EXPECT_TRUE(window->menuBar()->styleSheet().contains("QMenu::indicator"));

    window->onToggleDarkMode();
    QApplication::processEvents();
    EXPECT_EQ(window->menuBar()->palette().color(QPalette::Window), light);
}

TEST_F(ThemeTest, StoredDarkModeIsTheThemeInForce)
{
    applyLightPalette(qApp);
    // Stored before the window exists and while the application is still light, so the dark colour
    // found below can only have come from creating the window.
    QSettings().setValue("ui/darkMode", true);
    createWindow();
    EXPECT_TRUE(window->darkMode());
    EXPECT_EQ(colour(QPalette::Active, QPalette::Window), QColor(45, 45, 48));
    window->show();
    QApplication::processEvents();
    EXPECT_EQ(window->menuBar()->palette().color(QPalette::Window), QColor(45, 45, 48));
    // The next switch therefore goes to the light theme.
    window->onToggleDarkMode();
    EXPECT_EQ(colour(QPalette::Disabled, QPalette::Base), QColor(228, 228, 228));
}

// The sheet and the BOM table follow the theme: the canvas's paper is the dark one while the dark
// theme is in force, from a switch or from the stored setting at start, and light again after.
TEST_F(ThemeTest, CanvasAndBomTableFollowTheTheme)
{
    applyLightPalette(qApp);
    createWindow();
    openDocument();
    window->resize(900, 650);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Bare paper fills a corner of the canvas, the grid's faint dots aside.
    const auto paperShown = [this] {
        // Pending events are handled first so that the grab shows the current theme. The commonest
        // colour of the 24 by 24 corner is taken as the paper: with 560 paper pixels and 16 from
        // dots, the paper wins.
        QApplication::processEvents();
        const QImage image = window->view()->viewport()->grab(QRect(0, 0, 24, 24)).toImage();
        QHash<QRgb, int> counts;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                ++counts[image.pixel(x, y)];
        }
        // The starting value needs no special case: value() gives 0 for a colour that isn't in the
        // table, so the first colour visited replaces it.
        QRgb most = 0;
        for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
            if (it.value() > counts.value(most))
                most = it.key();
        }
        return QColor(most);
    };
    // Reads through the window member at each call, so it sees the theme of the moment and not a
    // colour kept from earlier.
    const auto bomBase = [this] { return window->bomDock()->treeView()->palette().color(QPalette::Base); };
    const QColor lightPaper = paperShown();
    EXPECT_GT(lightPaper.lightnessF(), 0.8);
    // The dark base (30, 30, 32) has a lightness of about 0.12, far below this limit, so the two
    // themes can't be confused.
    EXPECT_GT(bomBase().lightnessF(), 0.8);

    window->onToggleDarkMode();
    EXPECT_TRUE(canvasColours().dark);
    EXPECT_LT(paperShown().lightnessF(), 0.2);
    EXPECT_EQ(bomBase(), QColor(30, 30, 32));
    EXPECT_EQ(window->bomDock()->treeView()->palette().color(QPalette::AlternateBase), QColor(45, 45, 48));

    window->onToggleDarkMode();
    EXPECT_FALSE(canvasColours().dark);
    EXPECT_EQ(paperShown(), lightPaper);
    EXPECT_GT(bomBase().lightnessF(), 0.8);

    // Started with the dark theme stored, the sheet is dark from the first paint.
    QSettings().setValue("ui/darkMode", true);
    // The toggle above left the light theme in force, so the dark paper must come from the stored
    // flag read for this new window. No document is opened this time.
    createWindow();
    window->resize(900, 650);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_LT(paperShown().lightnessF(), 0.2);
}
