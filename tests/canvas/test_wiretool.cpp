// The wire tool driven by real mouse and key events on an offscreen view.
#include "helpers_canvas.h"
#include "helpers_tools.h"

#include "canvas/wiredrawcmd.h"
#include "canvas/wiretool.h"

#include <QGraphicsLineItem>
#include <QGraphicsPathItem>
#include <QGraphicsSceneMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace tooltest;

namespace {

// R1 and R2 with unconnected pins; wires of nets A and B on the row y = 381; R3 and R4 each
// with a pin on net X, which has no wire.
Project sheet()
{
    Project p;
    p.components = {
        makeComponent("R1", "resistor", {127, 127}, {{127, 101.6}, {127, 152.4}}),
        makeComponent("R2", "resistor", {381, 127}, {{381, 101.6}, {381, 152.4}}),
        makeComponent("R3", "resistor", {254, 508}, {{254, 482.6}, {254, 533.4}}),
        makeComponent("R4", "resistor", {508, 508}, {{508, 482.6}, {508, 533.4}}),
    };
    p.components[2].pins[0].net = QStringLiteral("X");
    p.components[3].pins[0].net = QStringLiteral("X");
    p.nets = {
        makeNet("A", {{{127, 381}, {254, 381}}}),
        makeNet("B", {{{508, 381}, {635, 381}}}),
        makeNet("X", {}, {{"R3", "1"}, {"R4", "1"}}),
    };
    for (Net& n : p.nets)
        n.userNamed = true;
    return p;
}

class WireToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tool.setAfterCommitCallback([this] { ++commits; });
        tool.setEscapeCallback([this] { ++escapes; });
        rig.load(sheet());
        rig.use(&tool);
    }

    const Net* net(const QString& name) const
    {
        const int i = rig.project.indexOfNet(name);
        return i < 0 ? nullptr : &rig.project.nets[i];
    }

    QList<QLineF> visibleGuides() const
    {
        QList<QLineF> out;
        for (QGraphicsLineItem* line : tool.guideLines()) {
            if (line->isVisible())
                out.append(line->line());
        }
        return out;
    }

    // The tool outlives the canvas, which deactivates it when it goes.
    WireTool tool;
    CanvasRig rig;
    int commits = 0;
    int escapes = 0;
};

} // namespace

TEST_F(WireToolTest, PinToPinWireJoinsBothPinsToOneNewNet)
{
    const Project before = rig.project;
    rig.click({125, 100}); // within 20 units of R1 pin 1: the run starts exactly there
    ASSERT_TRUE(tool.isDrawing());
    EXPECT_EQ(tool.runPoints(), (QList<QPointF>{{127, 101.6}}));
    EXPECT_TRUE(tool.runNetName().isEmpty());
    rig.move({300, 60});
    ASSERT_NE(tool.previewItem(), nullptr);
    rig.click({380, 103}); // lands on R2 pin 1 and ends the run

    EXPECT_FALSE(tool.isDrawing());
    EXPECT_EQ(tool.previewItem(), nullptr);
    EXPECT_EQ(commits, 1);
    ASSERT_EQ(rig.stack.count(), 1);
    EXPECT_EQ(rig.lastCommandId(), WireDrawCmd::Id);
    const QString name = rig.project.components[0].pins[0].net;
    ASSERT_FALSE(name.isEmpty());
    EXPECT_EQ(rig.project.components[1].pins[0].net, name);
    ASSERT_NE(net(name), nullptr);
    EXPECT_EQ(net(name)->segments, (QList<QList<QPointF>>{{{127, 101.6}, {381, 101.6}}}));
    EXPECT_EQ(net(name)->pins, (QList<QPair<QString, QString>>{{"R1", "1"}, {"R2", "1"}}));

    rig.stack.undo();
    EXPECT_TRUE(rig.project.components == before.components);
    EXPECT_TRUE(rig.project.nets == before.nets);
}

TEST_F(WireToolTest, NetToNetWireMergesTheNetsAndUndoesIntoTheTwo)
{
    // Each net carries a pin: R3's second pin is on A, R4's on B.
    Project twoNets = sheet();
    twoNets.components[2].pins[1].net = QStringLiteral("A");
    twoNets.components[3].pins[1].net = QStringLiteral("B");
    twoNets.nets[0].pins = {{"R3", "2"}};
    twoNets.nets[1].pins = {{"R4", "2"}};
    rig.load(twoNets);
    const Project before = rig.project;
    rig.click({200, 383}); // on A's wire: the run is on A
    EXPECT_EQ(tool.runNetName(), "A");
    EXPECT_EQ(tool.runPoints(), (QList<QPointF>{{203.2, 381}}));
    rig.move({400, 390});
    rig.click({560, 383}); // on B's wire: B is absorbed and the run ends

    EXPECT_EQ(commits, 1);
    ASSERT_EQ(rig.stack.count(), 1);
    EXPECT_EQ(net("B"), nullptr);
    ASSERT_NE(net("A"), nullptr);
    EXPECT_EQ(
        net("A")->segments,
        (QList<QList<QPointF>>{{{127, 381}, {254, 381}}, {{508, 381}, {635, 381}}, {{203.2, 381}, {558.8, 381}}}));
    EXPECT_EQ(net("A")->pins, (QList<QPair<QString, QString>>{{"R3", "2"}, {"R4", "2"}}));
    EXPECT_EQ(rig.project.components[3].pins[1].net, "A");

    rig.stack.undo();
    EXPECT_TRUE(rig.project.nets == before.nets);
    EXPECT_TRUE(rig.project.components == before.components);
    EXPECT_EQ(rig.project.components[3].pins[1].net, "B");
    rig.stack.redo();
    EXPECT_EQ(net("B"), nullptr);
    EXPECT_EQ(net("A")->segments.size(), 3);
    EXPECT_EQ(rig.project.components[3].pins[1].net, "A");
}

TEST_F(WireToolTest, PinJoiningANetLeavesItsPreviousNetUntilUndo)
{
    const Project before = rig.project;
    // A run started from R3's pin on net A's behalf (as the window does from a wire end).
    tool.startFrom({254, 482.6}, QStringLiteral("A"));
    rig.click({254, 600});
    EXPECT_TRUE(tool.isDrawing());
    rig.key(Qt::Key_Return);

    EXPECT_EQ(commits, 1);
    EXPECT_EQ(rig.project.components[2].pins[0].net, "A");
    EXPECT_TRUE(net("A")->pins.contains(qMakePair(QStringLiteral("R3"), QStringLiteral("1"))));
    EXPECT_EQ(net("X")->pins, (QList<QPair<QString, QString>>{{"R4", "1"}}));
    EXPECT_EQ(net("A")->segments.last(), (QList<QPointF>{{254, 482.6}, {254, 596.9}}));

    rig.stack.undo();
    EXPECT_TRUE(rig.project.nets == before.nets);
    EXPECT_TRUE(rig.project.components == before.components);
}

TEST_F(WireToolTest, RunOnEmptyCanvasGetsAFreshAnonymousNet)
{
    rig.project.nextAnonNetId = 7;
    rig.click({700, 100});
    rig.click({810, 200}); // empty canvas: the run goes on
    EXPECT_TRUE(tool.isDrawing());
    EXPECT_EQ(tool.runPoints(), (QList<QPointF>{{698.5, 101.6}, {812.8, 101.6}, {812.8, 203.2}}));
    rig.key(Qt::Key_Enter);
    ASSERT_NE(net("N$7"), nullptr);
    EXPECT_EQ(net("N$7")->segments, (QList<QList<QPointF>>{{{698.5, 101.6}, {812.8, 101.6}, {812.8, 203.2}}}));
    EXPECT_EQ(commits, 1);
    const int counterAfter = rig.project.nextAnonNetId;
    EXPECT_GT(counterAfter, 7);

    // Undo takes the handed-out number back too (the file records the counter); redo hands
    // it out again.
    rig.stack.undo();
    EXPECT_EQ(net("N$7"), nullptr);
    EXPECT_EQ(rig.project.nextAnonNetId, 7);
    rig.stack.redo();
    ASSERT_NE(net("N$7"), nullptr);
    EXPECT_EQ(rig.project.nextAnonNetId, counterAfter);
    rig.stack.undo();
    EXPECT_EQ(rig.project.nextAnonNetId, 7);
}

TEST_F(WireToolTest, ClickOnTheLastPointAddsNothing)
{
    rig.click({700, 100});
    rig.click({700, 200});
    rig.click({700, 200});
    EXPECT_EQ(tool.runPoints(), (QList<QPointF>{{698.5, 101.6}, {698.5, 203.2}}));
}

TEST_F(WireToolTest, ClickNearAnUnconnectedPinEndsTheRunThere)
{
    rig.click({700, 100});
    rig.click({383, 150}); // R2 pin 2, no net
    EXPECT_FALSE(tool.isDrawing());
    EXPECT_EQ(commits, 1);
    const QString name = rig.project.components[1].pins[1].net;
    ASSERT_FALSE(name.isEmpty());
    EXPECT_EQ(net(name)->segments.last().last(), QPointF(381, 152.4));
}

TEST_F(WireToolTest, RightButtonDiscardsAndEscapeAlwaysCallsBack)
{
    rig.click({700, 100});
    rig.move({760, 160});
    rig.click({760, 160}, Qt::RightButton);
    EXPECT_FALSE(tool.isDrawing());
    EXPECT_EQ(tool.previewItem(), nullptr);
    EXPECT_TRUE(visibleGuides().isEmpty());
    EXPECT_EQ(rig.stack.count(), 0);

    rig.key(Qt::Key_Escape); // nothing drawn: still calls back
    EXPECT_EQ(escapes, 1);
    rig.click({700, 100});
    rig.key(Qt::Key_Escape);
    EXPECT_EQ(escapes, 2);
    EXPECT_FALSE(tool.isDrawing());
    EXPECT_EQ(rig.stack.count(), 0);
    EXPECT_EQ(commits, 0);

    // Return with a single point is not the tool's.
    rig.click({700, 100});
    rig.key(Qt::Key_Return);
    EXPECT_TRUE(tool.isDrawing());
}

TEST_F(WireToolTest, SpaceFlipsTheBendWhileDrawingAndPansOtherwise)
{
    QTest::keyPress(rig.view.get(), Qt::Key_Space);
    EXPECT_EQ(rig.view->viewport()->cursor().shape(), Qt::OpenHandCursor);
    QTest::keyRelease(rig.view.get(), Qt::Key_Space);

    rig.click({127, 381});
    EXPECT_EQ(tool.elbowRoute({0, 0}, {40, 30}), (QList<QPointF>{{0, 0}, {40, 0}, {40, 30}}));
    rig.move({254, 508});
    QTest::keyPress(rig.view.get(), Qt::Key_Space);
    EXPECT_TRUE(tool.isForcedVertical());
    EXPECT_NE(rig.view->viewport()->cursor().shape(), Qt::OpenHandCursor);
    QTest::keyRelease(rig.view.get(), Qt::Key_Space);
    // The preview turns at once: vertical leg first.
    const QPainterPath path = tool.previewItem()->path();
    ASSERT_EQ(path.elementCount(), 3);
    EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(127, 508));
    EXPECT_EQ(tool.elbowRoute({0, 0}, {40, 30}), (QList<QPointF>{{0, 0}, {0, 30}, {40, 30}}));
}

TEST_F(WireToolTest, ElbowRouteBendsOnce)
{
    struct Case
    {
        QPointF to;
        QList<QPointF> route;
    } cases[] = {
        {{30, 40}, {{0, 0}, {0, 40}, {30, 40}}},
        {{40, 30}, {{0, 0}, {40, 0}, {40, 30}}},
        {{40, 40}, {{0, 0}, {40, 0}, {40, 40}}},
        {{40, 0}, {{0, 0}, {40, 0}}},
        {{0, 0}, {{0, 0}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tool.elbowRoute({0, 0}, c.to), c.route) << c.to.x() << "," << c.to.y();
}

TEST_F(WireToolTest, GuidesCrossTheStartAndLineUpWithAlignedEnds)
{
    rig.click({200, 383});  // starts at (203.2, 381)
    rig.move({254.4, 300}); // snaps to (254, 304.8): x lines up with A's right end
    const QRectF r = rig.scene.sceneRect();
    EXPECT_EQ(visibleGuides(),
              (QList<QLineF>{{r.left(), 381, r.right(), 381},
                             {203.2, r.top(), 203.2, r.bottom()},
                             {254, r.top(), 254, r.bottom()}}));
    const int pooled = int(tool.guideLines().size());
    rig.move({330, 300});
    EXPECT_EQ(visibleGuides().size(), 2);
    rig.move({254.4, 300});
    EXPECT_EQ(tool.guideLines().size(), pooled); // lines are reused, not recreated
    rig.use(nullptr);
    EXPECT_TRUE(tool.guideLines().isEmpty());
}

TEST_F(WireToolTest, DrawRunStopsAtTheFirstPinOrWireAndReportsErrors)
{
    WireTool scripted;
    QString name;
    QString error;
    EXPECT_FALSE(scripted.drawRun(nullptr, {{0, 0}, {10, 0}}, &name, &error));
    EXPECT_EQ(error, "scene/project/undo stack missing");
    EXPECT_FALSE(scripted.drawRun(&rig.scene, {{0, 0}}, &name, &error));
    EXPECT_EQ(error, "need >= 2 points");
    EXPECT_FALSE(scripted.drawRun(&rig.scene, {{0, 0}, {0, 0}}, &name, &error));
    EXPECT_EQ(error, "run had <2 unique points");
    EXPECT_EQ(rig.stack.count(), 0);

    // From empty canvas onto B's wire: the run takes B's name; the last point is ignored.
    ASSERT_TRUE(scripted.drawRun(&rig.scene, {{560, 200}, {560, 383}, {900, 600}}, &name, &error));
    EXPECT_EQ(name, "B");
    EXPECT_EQ(net("B")->segments.last(), (QList<QPointF>{{558.8, 203.2}, {558.8, 381}}));
    EXPECT_EQ(rig.stack.count(), 1);
    EXPECT_EQ(commits, 0); // only the interactive tool calls back
}

TEST_F(WireToolTest, RunEndsSnapOntoTheirOwnNetFirst)
{
    rig.click({200, 383}); // on A
    // Ending near A's left end (within two grid steps) and 5 units from nothing else.
    EXPECT_EQ(tool.snapEndpoint({140, 390}, "A"), QPointF(127, 381));
    EXPECT_EQ(tool.snapEndpoint({140, 390}, "B"), QPointF(140, 390));
    EXPECT_EQ(tool.snapEndpoint({511, 385}, "A"), QPointF(508, 381)); // other net, within 8
    EXPECT_EQ(tool.snapEndpoint({516, 381}, "A"), QPointF(516, 381)); // other net, 8 away
}

TEST_F(WireToolTest, DoubleClickEndsTheRun)
{
    // Qt marks the press that makes a double-click; a release may carry the mark as well.
    for (bool onRelease : {false, true}) {
        SCOPED_TRACE(onRelease ? "release" : "press");
        rig.click({700, 100});
        rig.click({760, 160});
        QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
        press.setButton(Qt::LeftButton);
        press.setScenePos({762.3, 160});
        if (!onRelease)
            press.setFlags(Qt::MouseEventCreatedDoubleClick);
        tool.mousePressEvent(&press);
        EXPECT_EQ(tool.isDrawing(), onRelease);
        QGraphicsSceneMouseEvent release(QEvent::GraphicsSceneMouseRelease);
        release.setButton(Qt::LeftButton);
        if (onRelease)
            release.setFlags(Qt::MouseEventCreatedDoubleClick);
        release.setAccepted(false);
        tool.mouseReleaseEvent(&release);
        EXPECT_TRUE(release.isAccepted());
        EXPECT_FALSE(tool.isDrawing());
    }
    EXPECT_EQ(commits, 2);
    EXPECT_EQ(rig.stack.count(), 2);
}
