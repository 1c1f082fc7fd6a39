// The BOM dock: navigation requests, following the canvas selection, column layout, panning.
#include "helpers_panels.h"

#include "panels/bomdock.h"
#include "panels/bommodel.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

using namespace paneltest;

namespace {

// The dock is a member of this derived fixture, so it is destroyed before the base's project,
// whose address it was given. The tests rely on the order of the top-level rows: C1 is row 0 and
// the resistor group is row 1.
class BomDockTest : public PanelTest
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // Added out of order, so a list that merely kept the document's order would fail the tests
        // that expect R1 first. Class and value are equal, which puts all three in one group.
        for (const char* ref : {"R3", "R1", "R2"})
            project.components << part(QString::fromUtf8(ref), QStringLiteral("resistor"), QStringLiteral("10k"));
        project.components << part(QStringLiteral("C1"), QStringLiteral("capacitor"), QStringLiteral("100n"));
        dock.setDocument(&project);
        dock.resize(900, 300);
        dock.show();
        // Clicks are aimed with the view's row rectangles, so the window must be on screen and
        // laid out first.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dock));
        view = dock.treeView();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
        // view without checking it.
        ASSERT_NE(view, nullptr);
    }

    // In viewport coordinates, which is why clicks go to the viewport and not to the view. A row
    // under a collapsed parent has an empty rectangle, so expand the parent before asking.
    QPoint centreOf(const QModelIndex& index) const { return view->visualRect(index).center(); }

    BomDock dock;
    QTreeView* view = nullptr;
};

TEST_F(BomDockTest, IsFoundByItsNameAndListsTheSheet)
{
    EXPECT_EQ(dock.objectName(), QStringLiteral("BomDock"));
    EXPECT_EQ(dock.windowTitle(), QStringLiteral("BOM"));
    EXPECT_EQ(view->model()->rowCount(), 2); // C1, then R1..R3
}

TEST_F(BomDockTest, ClickingARowAsksToShowItsComponent)
{
    QSignalSpy navigate(&dock, &BomDock::componentNavigationRequested);
    const QModelIndex resistors = view->model()->index(1, BomModel::ValueColumn);
    // A group of several navigates to its first designator in BOM order.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centreOf(resistors));
    ASSERT_EQ(navigate.count(), 1);
    EXPECT_EQ(navigate.at(0).at(0).toString(), QStringLiteral("R1"));

    // Child rows hang on column 0 of their group, so both the expansion and the parent index use
    // that sibling and not the Value cell.
    view->expand(resistors.siblingAtColumn(0));
    const QModelIndex r2 = view->model()->index(1, BomModel::MpnColumn, resistors.siblingAtColumn(0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centreOf(r2));
    ASSERT_EQ(navigate.count(), 2);
    EXPECT_EQ(navigate.at(1).at(0).toString(), QStringLiteral("R2"));

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centreOf(view->model()->index(0, 1)));
    EXPECT_EQ(navigate.at(2).at(0).toString(), QStringLiteral("C1"));
}

TEST_F(BomDockTest, DoubleClickOnIdOpensTheSymbolAndOnValueEditsTheCell)
{
    QSignalSpy edit(&dock, &BomDock::symbolEditRequested);
    const QModelIndex c1Value = view->model()->index(0, BomModel::ValueColumn);
    // The column decides what a double click does: on Value it opens the editor and requests no
    // symbol, on the ID column it requests the symbol.
    doubleClick(view->viewport(), centreOf(c1Value));
    EXPECT_EQ(edit.count(), 0);
    EXPECT_NE(view->indexWidget(c1Value), nullptr); // the cell editor is open
    EXPECT_NE(view->viewport()->findChild<QLineEdit*>(), nullptr);

    doubleClick(view->viewport(), centreOf(view->model()->index(0, BomModel::IdColumn)));
    ASSERT_EQ(edit.count(), 1);
    EXPECT_EQ(edit.at(0).at(0).toString(), QStringLiteral("C1"));
}

TEST_F(BomDockTest, TypingInACellSendsTheEditToTheWindow)
{
    // The spy sits on the model because that is where a committed edit leaves as a request:
    // designators first, then the column, then the new text.
    QSignalSpy values(dock.bomModel(), &BomModel::bomComponentEditRequested);
    const QModelIndex c1Value = view->model()->index(0, BomModel::ValueColumn);
    doubleClick(view->viewport(), centreOf(c1Value));
    auto* editor = view->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // Selecting everything first makes the typed text replace "100n" instead of being added to it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("220n"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits from a queued call.
    QCoreApplication::processEvents();
    ASSERT_EQ(values.count(), 1);
    EXPECT_EQ(values.at(0).at(0).toStringList(), QStringList{"C1"});
    EXPECT_EQ(values.at(0).at(2).toString(), QStringLiteral("220n"));
}

TEST_F(BomDockTest, FollowingTheCanvasSelectsWithoutNavigating)
{
    QSignalSpy navigate(&dock, &BomDock::componentNavigationRequested);
    // R3 shares its group with R1 and R2, so the dock has to expand the group and make the child
    // row current, not the group row.
    dock.selectDesignator(QStringLiteral("R3"));
    const QModelIndex group = view->model()->index(1, 0);
    EXPECT_TRUE(view->isExpanded(group));
    EXPECT_EQ(view->currentIndex().parent(), group);
    EXPECT_EQ(view->model()->index(view->currentIndex().row(), 1, group).data().toString(), QStringLiteral("R3"));

    // A group of one has no child rows, so here the group row itself becomes current.
    dock.selectDesignator(QStringLiteral("C1"));
    EXPECT_EQ(view->currentIndex(), view->model()->index(0, 1));
    const QModelIndex before = view->currentIndex();
    // Neither an unknown designator nor an empty one may clear or move the current row.
    dock.selectDesignator(QStringLiteral("Q9"));
    dock.selectDesignator(QString());
    EXPECT_EQ(view->currentIndex(), before);
    EXPECT_EQ(navigate.count(), 0);
}

// The keys that move through the list show each part they reach, and Return shows the current
// one again; a rebuild or the canvas moving the row shows nothing.
TEST_F(BomDockTest, ArrowKeysAndReturnShowThePart)
{
    QSignalSpy navigate(&dock, &BomDock::componentNavigationRequested);
    view->setFocus();
    view->setCurrentIndex(view->model()->index(0, BomModel::ValueColumn));
    // Drops whatever making the first row current has emitted, so that the loop counts key presses
    // alone.
    navigate.clear();
    const QModelIndex resistors = view->model()->index(1, 0);
    view->expand(resistors);
    const struct
    {
        Qt::Key key;
        // Down from C1 reaches the group row, which shows its first part R1. The next Down reaches
        // R1's own row and shows R1 again, then comes R2. Home ends on C1 in the first row.
        const char* shown;
    } steps[] = {{Qt::Key_Down, "R1"},   {Qt::Key_Down, "R1"}, {Qt::Key_Down, "R2"},
                 {Qt::Key_Return, "R2"}, {Qt::Key_Up, "R1"},   {Qt::Key_Home, "C1"}};
    for (const auto& step : steps) {
        // Comparing counts, not just the last designator, catches a key that emits nothing or
        // twice, even where two steps in a row show the same part.
        const qsizetype before = navigate.count();
        QTest::keyClick(view, step.key);
        ASSERT_EQ(navigate.count(), before + 1) << step.shown;
        EXPECT_EQ(navigate.last().at(0).toString(), QString::fromLatin1(step.shown));
    }
    const qsizetype shown = navigate.count();
    dock.selectDesignator(QStringLiteral("R3"));
    dock.refresh();
    EXPECT_EQ(navigate.count(), shown);
}

// A click on a group shows its first part; the window then follows the canvas selection back into
// the list, which must leave the clicked row current and the list where it was.
TEST_F(BomDockTest, AClickLeavesTheListWhereItWas)
{
    // C4 to C59 have different values, so each forms a group of its own. With C1 and the resistors
    // that makes 58 top-level rows, enough to scroll.
    for (int i = 4; i < 60; ++i)
        project.components << part(QStringLiteral("C%1").arg(i), QStringLiteral("capacitor"), QString::number(i));
    dock.refresh();
    QSignalSpy navigate(&dock, &BomDock::componentNavigationRequested);
    // Closes the loop that the window makes: the request comes straight back as a selection. The
    // single navigation counted below shows that this selection asks for nothing further.
    QObject::connect(&dock, &BomDock::componentNavigationRequested, &dock, &BomDock::selectDesignator);
    QScrollBar* bar = view->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Halfway down, so that a jump in either direction would change the value.
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();
    // A row in the middle of what is shown.
    const QModelIndex clicked = view->indexAt(QPoint(40, view->viewport()->height() / 2));
    ASSERT_TRUE(clicked.isValid());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centreOf(clicked));
    EXPECT_EQ(navigate.count(), 1);
    // Compared in column 0, since only the row has to stay current, whichever cell of it was
    // clicked.
    EXPECT_EQ(view->currentIndex().siblingAtColumn(0), clicked.siblingAtColumn(0));
    EXPECT_EQ(bar->value(), scrolled);
}

TEST_F(BomDockTest, ColumnsAreFittedWithinBounds)
{
    project.components[0].value = QString(80, QLatin1Char('W')); // far wider than 160 px
    // Setting the document again has the columns fitted to the new, very wide value.
    dock.setDocument(&project);
    // The last column is left out because it stretches to fill the header and so is not held to
    // the upper bound.
    for (int column = 0; column < BomModel::ColumnCount - 1; ++column) {
        EXPECT_GE(view->columnWidth(column), 30) << column;
        EXPECT_LE(view->columnWidth(column), 160) << column;
    }
    EXPECT_GE(view->columnWidth(BomModel::IdColumn), 36);
    EXPECT_EQ(view->columnWidth(BomModel::ValueColumn), 160);
    EXPECT_TRUE(view->header()->stretchLastSection());
}

TEST_F(BomDockTest, HeaderStateRoundTripsAndAnEmptyOneChangesNothing)
{
    view->setColumnWidth(BomModel::FootprintColumn, 123);
    const QByteArray state = dock.saveHeaderState();
    ASSERT_FALSE(state.isEmpty());
    // A width unlike the saved one, so that the empty state can be seen to keep 77 and the real
    // one to bring back 123.
    view->setColumnWidth(BomModel::FootprintColumn, 77);
    dock.restoreHeaderState({});
    EXPECT_EQ(view->columnWidth(BomModel::FootprintColumn), 77);
    dock.restoreHeaderState(state);
    EXPECT_EQ(view->columnWidth(BomModel::FootprintColumn), 123);
}

TEST_F(BomDockTest, MiddleButtonPansAndStopsAtTheEnds)
{
    // R4 to R79 each get a value of their own, so they make 76 more top-level rows and the list
    // outgrows the viewport.
    for (int i = 4; i < 80; ++i)
        project.components << part(QStringLiteral("R%1").arg(i), QStringLiteral("resistor"), QString::number(i));
    dock.refresh();
    QScrollBar* bar = view->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    QSignalSpy navigate(&dock, &BomDock::componentNavigationRequested);
    const QPoint start(100, 150);
    QTest::mousePress(view->viewport(), Qt::MiddleButton, {}, start);
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::ClosedHandCursor);
    // A move names no button as its cause but carries the middle one as held, which is how a drag
    // is told from plain hovering.
    QMouseEvent move(QEvent::MouseMove, QPointF(100, 120), view->viewport()->mapToGlobal(QPointF(100, 120)),
                     Qt::NoButton, Qt::MiddleButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    // The bar starts at 0 and the mouse went from y 150 to y 120, so one pixel of drag is one step
    // of the bar.
    EXPECT_EQ(bar->value(), 30); // the content follows the mouse up
    QMouseEvent far(QEvent::MouseMove, QPointF(100, -5000), view->viewport()->mapToGlobal(QPointF(100, -5000)),
                    Qt::NoButton, Qt::MiddleButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &far);
    // The drag asks for thousands of pixels more than the list has, and the bar stops at its
    // maximum.
    EXPECT_EQ(bar->value(), bar->maximum());
    QTest::mouseRelease(view->viewport(), Qt::MiddleButton, {}, QPoint(100, -5000));
    EXPECT_NE(view->viewport()->cursor().shape(), Qt::ClosedHandCursor);
    EXPECT_EQ(navigate.count(), 0);
}

} // namespace
