/*
 * Drives a SchematicView with synthetic wheel, mouse, key and context menu events and checks what
 * comes out: scale, scroll bar values, cursor shape and emitted signals. A fixture shows the view
 * on a scene built from an empty project, and a fake tool in that scene records the calls that
 * reach it. That record is how the tests tell a gesture the view kept for panning from one passed
 * on to the scene. The last test builds a bare view and checks its initial settings.
 */
#include "canvas/schematicscene.h"
#include "canvas/schematicview.h"

#include "helpers_canvas.h"

#include <QContextMenuEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh set of these members, so scale, scroll position and recorded tool calls
// never carry over. The view is declared last and is therefore destroyed first, while the scene it
// shows still exists.
class ViewFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scene.setTool(&tool);
        scene.rebuildFromProject(&project);
        view.setScene(&scene);
        view.resize(400, 300);
        view.show();
        // A fatal failure here makes gtest skip the test body, so no test sends events to a window
        // that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    // The deltas go in as the angle delta and the pixel delta stays null. The event is sent to the
    // viewport, which is the widget that receives mouse and wheel input in a Qt scroll area.
    void wheel(int dx, int dy, const QPoint& at = QPoint(200, 150))
    {
        QWheelEvent ev(QPointF(at), QPointF(view.viewport()->mapToGlobal(at)), QPoint(), QPoint(dx, dy), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view.viewport(), &ev);
    }

    // Key events go to the view itself, unlike the wheel events, which go to its viewport.
    void key(QEvent::Type type, bool autoRepeat = false)
    {
        QKeyEvent ev(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), autoRepeat);
        QCoreApplication::sendEvent(&view, &ev);
    }

    // Reads the viewport's cursor, since that is the widget the pointer is over.
    Qt::CursorShape cursor() const { return view.viewport()->cursor().shape(); }

    Project project;
    SchematicScene scene;
    FakeTool tool{QStringLiteral("Select")};
    SchematicView view;
};

// A step multiplies or divides the scale by 1.2 and the result is held within 0.1 to 50. From 45 a
// step up would give 54 and ends at 50; from 0.11 a step down would give about 0.092 and ends at
// 0.1. A step that starts on the limit changes nothing and must emit nothing.
TEST_F(ViewFixture, WheelZoomStepsAndClamps)
{
    QSignalSpy zoom(&view, &SchematicView::zoomChanged);
    struct Case
    {
        double start;
        int delta;
        double expected;
        bool emitted;
    } cases[] = {
        {1.0, 120, 1.2, true},   {1.0, -120, 0.8333333333333334, true},
        {1.0, 15, 1.2, true}, // one step whatever the size
        {45.0, 120, 50.0, true}, {50.0, 120, 50.0, false},
        {0.11, -120, 0.1, true}, {0.1, -120, 0.1, false},
    };
    for (const Case& c : cases) {
        view.setTransform(QTransform::fromScale(c.start, c.start));
        // Drops anything recorded while the start scale was set, so the count covers the wheel
        // event alone.
        zoom.clear();
        wheel(0, c.delta);
        EXPECT_NEAR(view.currentScale(), c.expected, 1e-9) << c.start << " " << c.delta;
        ASSERT_EQ(zoom.count(), c.emitted ? 1 : 0) << c.start << " " << c.delta;
        if (c.emitted) {
            EXPECT_NEAR(zoom.first().at(0).toDouble(), c.expected, 1e-9);
        }
    }
}

TEST_F(ViewFixture, HorizontalWheelScrollsInstead)
{
    QSignalSpy zoom(&view, &SchematicView::zoomChanged);
    const int before = view.horizontalScrollBar()->value();
    wheel(-120, 0);
    EXPECT_NE(view.horizontalScrollBar()->value(), before);
    EXPECT_EQ(zoom.count(), 0);
    EXPECT_DOUBLE_EQ(view.currentScale(), 1.0);
}

TEST_F(ViewFixture, ZoomCenteredOnClampsAndCentres)
{
    QSignalSpy zoom(&view, &SchematicView::zoomChanged);
    view.zoomCenteredOn(QPointF(1000, 500), 200);
    EXPECT_DOUBLE_EQ(view.currentScale(), 50.0);
    ASSERT_EQ(zoom.count(), 1);
    EXPECT_DOUBLE_EQ(zoom.first().at(0).toDouble(), 50.0);
    const QPointF centre = view.mapToScene(view.viewport()->rect().center());
    // At scale 50 one pixel is 0.02 scene units, so the tolerance of 1 unit leaves room for
    // rounding to whole pixels and scroll steps.
    EXPECT_LT(QLineF(centre, QPointF(1000, 500)).length(), 1.0);
    view.zoomCenteredOn(QPointF(0, 0), 0.01);
    EXPECT_DOUBLE_EQ(view.currentScale(), 0.1);
}

TEST_F(ViewFixture, MiddleButtonPansAndReportsTheCursor)
{
    QSignalSpy coords(&view, &SchematicView::cursorSceneCoords);
    QWidget* vp = view.viewport();
    const int h0 = view.horizontalScrollBar()->value();
    const int v0 = view.verticalScrollBar()->value();
    QTest::mousePress(vp, Qt::MiddleButton, {}, QPoint(200, 150));
    EXPECT_EQ(cursor(), Qt::ClosedHandCursor);
    QTest::mouseMove(vp, QPoint(170, 130));
    // The content follows the hand: moving 30 pixels left and 20 up raises the scroll bars by 30
    // and 20.
    EXPECT_EQ(view.horizontalScrollBar()->value(), h0 + 30);
    EXPECT_EQ(view.verticalScrollBar()->value(), v0 + 20);
    ASSERT_GE(coords.count(), 1);
    // mapToScene runs here on the already scrolled view, so a position computed before the scroll
    // would be off by the pan distance.
    EXPECT_EQ(coords.last().at(0).toPointF(), view.mapToScene(QPoint(170, 130)));
    QTest::mouseRelease(vp, Qt::MiddleButton, {}, QPoint(170, 130));
    EXPECT_EQ(cursor(), Qt::ArrowCursor);
    EXPECT_TRUE(tool.calls.filter(QStringLiteral("press")).isEmpty());
    EXPECT_TRUE(tool.calls.filter(QStringLiteral("move")).isEmpty());

    // Without a pan a move still reports the position and reaches the scene's tool.
    coords.clear();
    QTest::mouseMove(vp, QPoint(100, 100));
    ASSERT_EQ(coords.count(), 1);
    EXPECT_EQ(coords.first().at(0).toPointF(), view.mapToScene(QPoint(100, 100)));
    EXPECT_EQ(tool.calls.filter(QStringLiteral("move")).size(), 1);
}

TEST_F(ViewFixture, SpaceAndLeftButtonPanWithoutTouchingTheScene)
{
    QWidget* vp = view.viewport();
    key(QEvent::KeyPress);
    EXPECT_EQ(cursor(), Qt::OpenHandCursor);
    const int h0 = view.horizontalScrollBar()->value();
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(200, 150));
    EXPECT_EQ(cursor(), Qt::ClosedHandCursor);
    QTest::mouseMove(vp, QPoint(150, 150));
    EXPECT_EQ(view.horizontalScrollBar()->value(), h0 + 50);
    // Releasing Space does not end the pan; the button does.
    key(QEvent::KeyRelease);
    EXPECT_EQ(cursor(), Qt::ClosedHandCursor);
    QTest::mouseMove(vp, QPoint(140, 150));
    // Measured from the press, 200 to 140 is 60 pixels, so the second move adds 10 to the 50
    // already scrolled.
    EXPECT_EQ(view.horizontalScrollBar()->value(), h0 + 60);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(140, 150));
    EXPECT_EQ(cursor(), Qt::ArrowCursor);
    // An empty list also shows that the Space press was not offered to this tool, whereas the Wire
    // tool in a later test does record a key call.
    EXPECT_TRUE(tool.calls.isEmpty()) << tool.calls.join(',').toStdString();

    // Space released, a plain left press goes to the scene again.
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_TRUE(tool.calls.contains(QStringLiteral("press")));
}

TEST_F(ViewFixture, ReleasingSpaceDuringAMiddlePanKeepsTheClosedHand)
{
    QWidget* vp = view.viewport();
    key(QEvent::KeyPress);
    QTest::mousePress(vp, Qt::MiddleButton, {}, QPoint(200, 150));
    EXPECT_EQ(cursor(), Qt::ClosedHandCursor);
    key(QEvent::KeyRelease);
    EXPECT_EQ(cursor(), Qt::ClosedHandCursor);
    QTest::mouseRelease(vp, Qt::MiddleButton, {}, QPoint(200, 150));
    // Space was released during the pan, so the cursor returns to the arrow and not to the open
    // hand.
    EXPECT_EQ(cursor(), Qt::ArrowCursor);
}

// The Wire tool is offered Space first, and its answer decides: if it accepts the key, a left drag
// goes to the tool and the scroll bar stays put; if it ignores the key, the view arms its own pan.
TEST_F(ViewFixture, WireToolThatAcceptsSpaceKeepsTheViewFromPanning)
{
    FakeTool wire(QStringLiteral("Wire"));
    wire.acceptKeys = true;
    scene.setTool(&wire);
    key(QEvent::KeyPress);
    EXPECT_EQ(wire.calls, QStringList({"key"}));
    EXPECT_NE(cursor(), Qt::OpenHandCursor);
    const int h0 = view.horizontalScrollBar()->value();
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(200, 150));
    QTest::mouseMove(view.viewport(), QPoint(150, 150));
    EXPECT_EQ(view.horizontalScrollBar()->value(), h0);
    EXPECT_TRUE(wire.calls.contains(QStringLiteral("press")));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, QPoint(150, 150));
    key(QEvent::KeyRelease);

    // A wire tool that ignores Space lets the view pan.
    wire.acceptKeys = false;
    // Without this the list would still hold the calls from the first half and the exact
    // comparison below would fail.
    wire.calls.clear();
    key(QEvent::KeyPress);
    EXPECT_EQ(wire.calls, QStringList({"key"}));
    EXPECT_EQ(cursor(), Qt::OpenHandCursor);
    // The local tool dies at the end of this body while the scene lives on in the fixture, so the
    // scene must not keep pointing at it.
    scene.setTool(&tool);
}

TEST_F(ViewFixture, ContextMenuCarriesTheScenePosition)
{
    QSignalSpy menu(&view, &SchematicView::contextMenuRequested);
    const QPoint at(120, 80);
    QContextMenuEvent ev(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(view.viewport(), &ev);
    ASSERT_EQ(menu.count(), 1);
    // The signal carries the global position first, for placing a menu, and the scene position
    // second.
    EXPECT_EQ(menu.first().at(0).toPoint(), view.viewport()->mapToGlobal(at));
    EXPECT_EQ(menu.first().at(1).toPointF(), view.mapToScene(at));
    EXPECT_TRUE(ev.isAccepted());
}

TEST(SchematicView, Construction)
{
    SchematicView view;
    EXPECT_TRUE(view.renderHints().testFlag(QPainter::Antialiasing));
    EXPECT_TRUE(view.renderHints().testFlag(QPainter::SmoothPixmapTransform));
    EXPECT_EQ(view.transformationAnchor(), QGraphicsView::AnchorUnderMouse);
    EXPECT_EQ(view.resizeAnchor(), QGraphicsView::AnchorUnderMouse);
    EXPECT_EQ(view.dragMode(), QGraphicsView::NoDrag);
    EXPECT_EQ(view.frameShape(), QFrame::NoFrame);
    // Without mouse tracking Qt delivers move events only while a button is held, so plain
    // hovering would report no coordinates.
    EXPECT_TRUE(view.hasMouseTracking());
    EXPECT_DOUBLE_EQ(view.currentScale(), 1.0);
}

} // namespace
