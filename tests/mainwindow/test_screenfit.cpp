// Every window opens inside the screen: the rule, and the windows that were larger than a
// laptop's screen (the main window, the symbol editor, the staging dialog).
#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "bom/bomimporterdialog.h"
#include "helpers_window.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/screenfit.h"
#include "mainwindow/symboleditorcontroller.h"
#include "model/project.h"
#include "symedit/symboleditor.h"

namespace {

TEST(ScreenFit, WindowsShrinkAndMoveIntoTheAvailableArea)
{
    const QRect laptop(0, 0, 1366, 740); // 1366 by 768 less a panel
    const struct
    {
        const char* name;
        QRect frame;
        QSize margins;
        QSize minimum;
        QRect expected;
    } cases[] = {
        {"fits: unchanged", QRect(100, 50, 800, 600), QSize(2, 30), QSize(), QRect(100, 50, 800, 600)},
        {"the symbol editor's 1500 by 860", QRect(0, 0, 1502, 890), QSize(2, 30), QSize(900, 560),
         QRect(0, 0, 1366, 740)},
        {"past the bottom right: moved back", QRect(900, 500, 600, 400), QSize(2, 30), QSize(),
         QRect(766, 340, 600, 400)},
        {"past the top left: moved in", QRect(-50, -20, 400, 300), QSize(2, 30), QSize(), QRect(0, 0, 400, 300)},
        {"a minimum larger than the screen wins, its corner on screen", QRect(10, 10, 1600, 900), QSize(2, 30),
         QSize(1500, 800), QRect(0, 0, 1502, 830)},
        {"a screen below another", QRect(0, 700, 1000, 700), QSize(0, 0), QSize(), QRect(0, 768, 1000, 700)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect area =
            QLatin1String(c.name) == QLatin1String("a screen below another") ? QRect(0, 768, 1366, 768) : laptop;
        EXPECT_EQ(screenfit::fittedFrame(c.frame, c.margins, c.minimum, area), c.expected);
    }
}

class ScreenFitWindowTest : public WindowTest
{ };

// Each window is checked as it is shown on this screen, whatever its size: inside the available
// area, or at its own minimum where that is larger.
::testing::AssertionResult onScreen(QWidget* window)
{
    const QRect available = window->screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    const bool fits = available.contains(frame);
    const bool atMinimum = frame.topLeft() == available.topLeft() &&
        (frame.width() <= available.width() || window->width() == window->minimumWidth()) &&
        (frame.height() <= available.height() || window->height() == window->minimumHeight());
    if (fits || atMinimum)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << window->metaObject()->className() << " at " << frame.x() << "," << frame.y()
                                         << " " << frame.width() << "x" << frame.height() << " on " << available.width()
                                         << "x" << available.height();
}

TEST_F(ScreenFitWindowTest, TheWindowTheSymbolEditorAndTheStagingDialogOpenOnScreen)
{
    createWindow();
    window->resize(3000, 2000); // as a geometry saved on a larger screen would bring it
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(onScreen(window.get()));

    window->symbolEditors().openEditor();
    SymbolEditor* editor = window->symbolEditors().editor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    EXPECT_TRUE(onScreen(editor));
    window->symbolEditors().closeEditor();

    Project set;
    BomImporterDialog staging(&set, window->session().library(), {}, window.get());
    staging.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&staging));
    EXPECT_TRUE(onScreen(&staging));
}

} // namespace
