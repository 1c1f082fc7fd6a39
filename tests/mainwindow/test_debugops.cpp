// The operations behind the GUI test hooks.
#include "helpers_window.h"

#include "canvas/busyspinner.h"
#include "canvas/schematicscene.h"
#include "canvas/schematicview.h"
#include "mainwindow/mainwindow.h"
#include "model/project.h"

namespace {

class DebugOpsTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        createWindow();
        openDocument();
    }

    QList<int> selected() const { return window->scene()->selectedComponentIndices(); }
};

} // namespace

TEST_F(DebugOpsTest, RightClickReportsTheSelectionBeforeAndAfter)
{
    struct Case
    {
        const char* target;
        const char* preselection;
        const char* output;
    };
    const Case cases[] = {
        {"R1", "", "right-click BEFORE Selected: 1\nright-click AFTER Selected: 1\n"},
        {"R1", "R1, C1,,NOPE", "right-click BEFORE Selected: 2\nright-click AFTER Selected: 2\n"},
        // The scene selects the clicked item when it was not part of the selection.
        {"C1", "R1", "right-click BEFORE Selected: 1\nright-click AFTER Selected: 1\n"},
        {"X9", "", "right-click BEFORE Selected: 0\nright-click target not found: X9\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        testing::internal::CaptureStdout();
        window->debugRightClick(c.target, c.preselection);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
    }
    EXPECT_TRUE(selected().isEmpty());
}

TEST_F(DebugOpsTest, SelectAndZoomByReference)
{
    window->debugSelectComponent("C1");
    EXPECT_EQ(selected(), QList<int>({1}));
    window->debugSelectComponent("nobody");
    EXPECT_EQ(selected(), QList<int>({1}));

    window->debugZoomToComponent("R1", 2.0);
    EXPECT_EQ(selected(), QList<int>({0}));
    EXPECT_DOUBLE_EQ(window->view()->currentScale(), 2.0);
    window->debugZoomToComponent("nobody", 4.0);
    EXPECT_DOUBLE_EQ(window->view()->currentScale(), 2.0);
    EXPECT_EQ(selected(), QList<int>({0}));
}

TEST_F(DebugOpsTest, SetMpnWritesTheClassValueEntry)
{
    EXPECT_EQ(window->debugSetMpnForRefdes("C1", "GRM155"), 1);
    EXPECT_EQ(window->session().project()->bomMeta.value("capacitor|100n").mpn, "GRM155");
    EXPECT_TRUE(window->session().project()->dirty);

    window->session().project()->dirty = false;
    const auto before = window->session().project()->bomMeta;
    EXPECT_EQ(window->debugSetMpnForRefdes("Q7", "X"), -1);
    EXPECT_EQ(window->session().project()->bomMeta, before);
    EXPECT_FALSE(window->session().project()->dirty);

    window->session().close();
    EXPECT_EQ(window->debugSetMpnForRefdes("C1", "X"), -1);
}

TEST_F(DebugOpsTest, SpinnerStartsAndStops)
{
    window->debugShowSpinner(true);
    EXPECT_TRUE(window->fetchSpinner()->isRunning());
    window->debugShowSpinner(false);
    EXPECT_FALSE(window->fetchSpinner()->isRunning());
}
