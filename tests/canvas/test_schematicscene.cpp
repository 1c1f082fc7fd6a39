#include "canvas/componentitem.h"
#include "canvas/junctionitem.h"
#include "canvas/junctions.h"
#include "canvas/netlabelitem.h"
#include "canvas/schematicscene.h"
#include "canvas/schematicview.h"
#include "canvas/textannotationitem.h"
#include "canvas/wireitem.h"

#include "helpers_canvas.h"

#include "model/classtosymbol.h"
#include "symbols/symbollibrary.h"

#include <QGraphicsSceneHelpEvent>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QMap>
#include <QPainter>
#include <QPicture>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <tuple>
#include <utility>

namespace {

template <typename T> QList<T*> itemsOfType(const QGraphicsScene& scene)
{
    QList<T*> out;
    for (QGraphicsItem* it : scene.items(Qt::AscendingOrder)) {
        if (it->type() == T::Type)
            out.append(static_cast<T*>(it));
    }
    return out;
}

// Sends a scene mouse event straight to the scene, as a view would.
bool sendMouse(SchematicScene& scene, QEvent::Type type, const QPointF& at, Qt::MouseButton button = Qt::LeftButton)
{
    QGraphicsSceneMouseEvent ev(type);
    ev.setScenePos(at);
    ev.setButton(button);
    ev.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::MouseButtons(button));
    ev.setAccepted(false);
    QCoreApplication::sendEvent(&scene, &ev);
    return ev.isAccepted();
}

TEST(Junctions, MeetingEndsEndsOnWiresAndCrossings)
{
    struct Case
    {
        const char* what;
        QList<QList<QPointF>> polylines;
        QList<QPointF> pins;
        QList<QPointF> dots;
    } cases[] = {
        {"three ends at one rounded point",
         {{{0, 50}, {100.4, 50}}, {{100.4, 0}, {100.4, 50}}, {{100.4, 50}, {200, 50}}},
         {},
         {{100, 50}}},
        {"two ends and a pin", {{{0, 50}, {100, 50}}, {{100, 50}, {100, 90}}}, {{100, 50}}, {{100, 50}}},
        {"two ends alone", {{{0, 50}, {100, 50}}, {{100, 50}, {100, 90}}}, {}, {}},
        {"an end on the middle of another wire", {{{0, 0}, {200, 0}}, {{100.3, 0}, {100.3, 80}}}, {}, {{100.3, 0}}},
        {"an end within 0.5 of a corner", {{{0, 0}, {100, 0}, {100, 100}}, {{100.2, 0.2}, {200, 0.2}}}, {}, {}},
        {"a crossing", {{{0, 50}, {200, 50}}, {{100, 0}, {100, 100}}}, {}, {{100, 50}}},
        // Near a run's end the crossing rule stays out; the end-on-wire dot keeps its exact place.
        {"a crossing near a run's end", {{{0, 50}, {200, 50}}, {{100, 50.3}, {100, 100}}}, {}, {{100, 50.3}}},
        {"a crossing within one polyline", {{{0, 50}, {200, 50}, {200, 100}, {100, 100}, {100, 0}}}, {}, {{100, 50}}},
    };
    for (const Case& c : cases) {
        const Net net = makeNet(QStringLiteral("N"), c.polylines);
        EXPECT_EQ(findJunctions(net, c.pins), c.dots) << c.what;
    }
}

TEST(Junctions, DifferentNetsNeverShareDots)
{
    Project p;
    p.nets = {makeNet("A", {{{0, 50}, {200, 50}}}), makeNet("B", {{{100, 0}, {100, 100}}})};
    p.components = {makeComponent("R1", "resistor", QPointF(300, 300), {QPointF(300, 250)})};
    p.nets.append(makeNet("C", {{{300, 250}, {300, 200}}, {{300, 250}, {400, 250}}}, {{"R1", "1"}}));
    SchematicScene scene;
    scene.rebuildFromProject(&p);
    EXPECT_EQ(scene.junctionCount(), 1); // only net C's two ends and its pin meet
    const auto dots = itemsOfType<JunctionItem>(scene);
    ASSERT_EQ(dots.size(), 1);
    EXPECT_EQ(dots[0]->pos(), QPointF(300, 250));
    EXPECT_EQ(dots[0]->toolTip(), QStringLiteral("junction: C"));
    EXPECT_EQ(dots[0]->boundingRect(), QRectF(-5.5, -5.5, 11, 11));
}

TEST(SchematicScene, RebuildMakesOneItemPerThing)
{
    Project p;
    p.components = {makeComponent("R1", "resistor", QPointF(100, 100), {QPointF(100, 70), QPointF(100, 130)}),
                    makeComponent("C1", "capacitor", QPointF(200, 100), {QPointF(200, 70)})};
    p.components[0].pins[0].net = QStringLiteral("VCC");
    p.nets = {makeNet("VCC", {{{100, 70}, {100, 20}, {200, 20}, {200, 70}}, {{5, 5}}}),
              makeNet("", {{{0, 0}, {10, 0}}})};
    p.nets[0].showLabel = true;
    p.nets[0].labelPos = QPointF(150, 0);
    p.nets[0].labelGlobal = true;
    TextAnnotation t;
    t.x = 40;
    t.y = 50;
    t.text = QStringLiteral("note");
    p.textAnnotations = {t};
    p.image = QImage(20, 20, QImage::Format_RGB32);

    SchematicScene scene;
    scene.rebuildFromProject(&p);
    EXPECT_EQ(scene.project(), &p);
    EXPECT_EQ(scene.placedCount(), 2);
    EXPECT_EQ(scene.boundCount(), 0);
    EXPECT_TRUE(scene.unboundClasses().isEmpty()); // no library: nothing recorded

    const auto comps = itemsOfType<ComponentItem>(scene);
    ASSERT_EQ(comps.size(), 2);
    // Pins are drawn by their components, not made items of their own.
    for (const auto& [at, component, pin] : {std::tuple{QPointF(100, 70), 0, 0}, std::tuple{QPointF(100, 130), 0, 1},
                                             std::tuple{QPointF(200, 70), 1, 0}}) {
        const SchematicScene::PinHit hit = scene.pinDotAt(QRectF(at, at));
        EXPECT_EQ(hit.component, component);
        EXPECT_EQ(hit.pin, pin);
    }
    EXPECT_EQ(comps[0]->pinOffsets()[0].net, QStringLiteral("VCC"));
    // Hovering a dot shows its pin and net; off the dots, what the item under it says.
    for (const auto& [at, tip] :
         {std::pair{QPointF(102, 72), "R1.1 = VCC"}, std::pair{QPointF(200, 70), "C1.1 = (unassigned)"},
          std::pair{QPointF(100, 100), "R1  [resistor]"}}) {
        QGraphicsSceneHelpEvent help(QEvent::GraphicsSceneHelp);
        help.setScenePos(at);
        QCoreApplication::sendEvent(&scene, &help);
        EXPECT_TRUE(help.isAccepted()) << tip;
        EXPECT_EQ(QToolTip::text(), QString::fromUtf8(tip));
    }
    EXPECT_EQ(comps.size() + 2 + 1 + 1 + 1 + scene.junctionCount(),
              scene.items().size()); // + wires, label, text, backdrop
    const auto wires = itemsOfType<WireItem>(scene);
    ASSERT_EQ(wires.size(), 2); // the one-point polyline gets none
    const auto labels = itemsOfType<NetLabelItem>(scene);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->pos(), QPointF(150, 0));
    EXPECT_EQ(labels[0]->anchorOffset, QPointF(-50, 70));
    EXPECT_TRUE(labels[0]->global);
    const auto texts = itemsOfType<TextAnnotationItem>(scene);
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0]->pos(), QPointF(40, 50));
    ASSERT_NE(scene.backdropItem(), nullptr);
    EXPECT_EQ(scene.backdropItem()->zValue(), -10);
    scene.setBackgroundVisible(false);
    EXPECT_FALSE(scene.backdropItem()->isVisible());
    EXPECT_TRUE(scene.sceneRect().contains(QRectF(-5000, -5000, 10000, 10000)));

    // Moving a text writes the project directly.
    p.dirty = false;
    texts[0]->setPos(60, 70);
    EXPECT_EQ(p.textAnnotations[0].x, 60);
    EXPECT_EQ(p.textAnnotations[0].y, 70);
    EXPECT_TRUE(p.dirty);

    scene.rebuildFromProject(nullptr);
    EXPECT_TRUE(scene.items().isEmpty());
    EXPECT_EQ(scene.sceneRect(), QRectF(-5000, -5000, 10000, 10000));
    EXPECT_EQ(scene.backdropItem(), nullptr);
}

// Runs `check` at each paint of the widget it watches.
class PaintWatcher : public QObject
{
public:
    std::function<void()> check;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && check)
            check();
        return QObject::eventFilter(watched, event);
    }
};

// A rebuild draws none of the parts it is deleting: when a library reload asks for it, the
// symbols they were drawn with are gone. (Drawing them read freed memory and ended the program
// after the window imported a large sheet.) The new parts are drawn once it returns.
TEST(SchematicScene, RebuildDrawsNoPartItIsDeleting)
{
    auto library = std::make_unique<SymbolLibrary>();
    SymbolDef symbol;
    SymbolPin pin;
    pin.number = QStringLiteral("1");
    symbol.pins = {pin};
    library->insert(QStringLiteral("T:S"), symbol);
    Project p;
    for (int i = 0; i < 200; ++i) {
        const QPointF at(20 * (i % 20), 20 * (i / 20));
        p.components.append(makeComponent(QStringLiteral("R%1").arg(i + 1), QStringLiteral("resistor"), at, {at}));
        p.components.last().symbolRef = QStringLiteral("T:S");
    }
    SchematicScene scene;
    scene.setLibrary(library.get());
    scene.rebuildFromProject(&p);
    QGraphicsView view(&scene);
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QCoreApplication::processEvents();

    // Fresh parts wait for the scene's deferred polishing and repainting, as after a landing;
    // then a reload replaces the symbol they point to.
    scene.rebuildFromProject(&p);
    library->remove(QStringLiteral("T:S"));
    library->insert(QStringLiteral("T:S"), symbol);
    int paints = 0;
    int drawable = 0;
    PaintWatcher watcher;
    watcher.check = [&] {
        ++paints;
        for (const ComponentItem* item : itemsOfType<ComponentItem>(scene))
            drawable += !item->isRetired();
    };
    view.viewport()->installEventFilter(&watcher);
    scene.rebuildFromProject(&p);
    EXPECT_EQ(drawable, 0) << paints << " paint(s) during the rebuild";
    view.viewport()->removeEventFilter(&watcher);
    EXPECT_EQ(itemsOfType<ComponentItem>(scene).size(), 200);
    for (const ComponentItem* item : itemsOfType<ComponentItem>(scene))
        EXPECT_FALSE(item->isRetired());
}

TEST(SchematicScene, RebuildTellsTheSelectionsFollowersOnce)
{
    // A rebuild with hundreds of parts selected, as after a paste or a reload: the panels that
    // follow the selection hear of it a few times, not once for every part deleted, and the
    // parts it keeps selected are selected again.
    Project p;
    for (int i = 0; i < 300; ++i) {
        const QPointF at(20 * (i % 20), 20 * (i / 20));
        p.components.append(makeComponent(QStringLiteral("R%1").arg(i + 1), QStringLiteral("resistor"), at, {at}));
    }
    SchematicScene scene;
    scene.rebuildFromProject(&p);
    for (ComponentItem* item : itemsOfType<ComponentItem>(scene))
        item->setSelected(true);
    ASSERT_EQ(scene.selectedComponentIndices().size(), 300);
    int told = 0;
    QObject::connect(&scene, &SchematicScene::componentSelectionChanged, [&told](int) { ++told; });

    scene.refreshKeepingSelection();
    EXPECT_LE(told, 3);
    EXPECT_EQ(scene.selectedComponentIndices().size(), 300);

    told = 0;
    scene.rebuildFromProject(&p);
    EXPECT_LE(told, 3);
    EXPECT_TRUE(scene.selectedComponentIndices().isEmpty());
}

TEST(SchematicScene, NetLabelPlacement)
{
    struct Case
    {
        const char* what;
        QList<QList<QPointF>> polylines;
        QPointF labelPos;
        bool expectLabel;
        QPointF at;
        QPointF offset;
    } cases[] = {
        {"no position, no wire", {}, {}, false, {}, {}},
        {"no position, a wire", {{{30, 40}, {90, 40}}}, {}, true, {30, 40}, {}},
        {"a position, no wire", {}, {5, 6}, true, {5, 6}, {}},
        {"a position and a wire", {{{30, 40}, {90, 40}}}, {10, 10}, true, {10, 10}, {20, 30}},
        // A label standing on its wire (as an imported one does) needs no leader across the sheet.
        {"a position at a wire's far end",
         {{{30, 40}, {90, 40}}, {{90, 40}, {90, 200}}},
         {90, 200},
         true,
         {90, 200},
         {}},
        {"a position inside a wire", {{{30, 40}, {90, 40}}, {{90, 40}, {90, 200}}}, {90, 120}, true, {90, 120}, {}},
        {"a position beside a wire",
         {{{30, 40}, {90, 40}}, {{90, 40}, {90, 200}}},
         {91, 120},
         true,
         {91, 120},
         {-61, -80}},
        // R1's pin 1 is on the net at (300, 300), R2's pin 1 on another net at (400, 300).
        {"a position on one of its pins", {{{30, 40}, {90, 40}}}, {300, 300}, true, {300, 300}, {}},
        {"a position on another net's pin", {{{30, 40}, {90, 40}}}, {400, 300}, true, {400, 300}, {-370, -260}},
    };
    for (const Case& c : cases) {
        Project p;
        p.components = {makeComponent("R1", "resistor", {330, 300}, {{300, 300}, {360, 300}}),
                        makeComponent("R2", "resistor", {430, 300}, {{400, 300}, {460, 300}})};
        p.components[0].pins[0].net = QStringLiteral("SIG");
        p.components[1].pins[0].net = QStringLiteral("OTHER");
        p.nets = {makeNet("SIG", c.polylines, {{"R1", "1"}}), makeNet("OTHER", {}, {{"R2", "1"}})};
        p.nets[0].showLabel = true;
        p.nets[0].labelPos = c.labelPos;
        SchematicScene scene;
        scene.rebuildFromProject(&p);
        const auto labels = itemsOfType<NetLabelItem>(scene);
        ASSERT_EQ(labels.size(), c.expectLabel ? 1 : 0) << c.what;
        if (c.expectLabel) {
            EXPECT_EQ(labels[0]->pos(), c.at) << c.what;
            EXPECT_EQ(labels[0]->anchorOffset, c.offset) << c.what;
            EXPECT_EQ(labels[0]->hasAnchor, !c.offset.isNull()) << c.what;
        }
    }
}

TEST(SchematicScene, PageSizeAndGrid)
{
    SchematicScene scene;
    QSignalSpy spy(&scene, &SchematicScene::pageSizeChanged);
    Project p;
    p.pageSize = QStringLiteral(" A3 ");
    scene.rebuildFromProject(&p);
    EXPECT_EQ(scene.pageSize(), SchematicScene::A3);
    ASSERT_EQ(spy.count(), 1);
    p.pageSize = QStringLiteral("a3");
    scene.rebuildFromProject(&p);
    EXPECT_EQ(scene.pageSize(), SchematicScene::A4);
    scene.rebuildFromProject(&p); // unchanged size still reported
    EXPECT_EQ(spy.count(), 3);

    p.dirty = false;
    scene.setPageSize(SchematicScene::A4);
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(p.pageSize, QStringLiteral("a3"));
    scene.setPageSize(SchematicScene::A3);
    EXPECT_EQ(spy.count(), 4);
    EXPECT_EQ(p.pageSize, QStringLiteral("A3"));
    EXPECT_FALSE(p.dirty);
    EXPECT_EQ(SchematicScene::pageRect(SchematicScene::A3), QRectF(0, 0, 4200, 2970));
    EXPECT_EQ(SchematicScene::pageRect(SchematicScene::A4), QRectF(0, 0, 2970, 2100));
    EXPECT_EQ(scene.pageFrameRect(), QRectF(0, 0, 4200, 2970));
    // A page a file brought frames the sheet at its own size; the menu's A4 and A3 are not it.
    for (const auto& [page, frame] :
         {std::pair{"A2", QRectF(0, 0, 5940, 4200)}, std::pair{"A4 portrait", QRectF(0, 0, 2100, 2970)},
          std::pair{"User 500 300", QRectF(0, 0, 5000, 3000)}}) {
        p.pageSize = QString::fromLatin1(page);
        scene.rebuildFromProject(&p);
        EXPECT_EQ(scene.pageSize(), SchematicScene::Other) << page;
        EXPECT_EQ(scene.pageFrameRect(), frame) << page;
    }

    for (double bad : {0.0, -1.0}) {
        scene.setGridMm(bad);
        EXPECT_DOUBLE_EQ(scene.gridMm(), 1.27);
        EXPECT_DOUBLE_EQ(scene.gridStep(), 12.7);
    }
    scene.setGridMm(2.54);
    EXPECT_DOUBLE_EQ(scene.gridMm(), 2.54);
    EXPECT_DOUBLE_EQ(scene.gridStep(), 25.4);
}

TEST(SchematicScene, DotGridStaysBoundedOverAHugeArea)
{
    // A view zoomed far out over outlying items: one row alone would hold millions of dots.
    SchematicScene scene;
    const QRectF huge(-1e8, -1e8, 2e8, 1e4);
    QPicture picture;
    {
        QPainter painter(&picture);
        scene.render(&painter, QRectF(0, 0, 400, 20), huge, Qt::IgnoreAspectRatio);
    }
    // The recording grows with the dots drawn: some tens of megabytes for the capped count,
    // well over a gigabyte for the whole row.
    EXPECT_LT(picture.size(), 100u * 1000 * 1000);
    EXPECT_GT(picture.size(), 0u);
}

TEST(SchematicScene, UnboundClassesAreListedOnceAndSorted)
{
    SymbolLibrary lib;
    SymbolDef r;
    r.pins = {SymbolPin{}};
    lib.insert(QStringLiteral("Test:R"), r);
    Project p;
    p.components = {makeComponent("X1", "zz-unknown", QPointF(0, 0)), makeComponent("X2", "zz-unknown", QPointF(50, 0)),
                    makeComponent("X3", "aa-unknown", QPointF(100, 0)),
                    makeComponent("R1", "resistor", QPointF(150, 0))};
    p.components[3].symbolRef = QStringLiteral("Test:R");
    SchematicScene scene;
    scene.setLibrary(&lib);
    scene.rebuildFromProject(&p);
    EXPECT_EQ(scene.placedCount(), 4);
    EXPECT_EQ(scene.boundCount(), 1);
    EXPECT_EQ(scene.unboundClasses(), QStringList({"aa-unknown", "zz-unknown"}));

    // Dropping a symbol unbinds exactly the items that use it.
    const auto comps = itemsOfType<ComponentItem>(scene);
    int bound = 0;
    for (ComponentItem* c : comps)
        bound += c->symbol() != nullptr;
    EXPECT_EQ(bound, 1);
    scene.dropSymbolForLibId(QStringLiteral("Test:R"));
    for (ComponentItem* c : comps)
        EXPECT_EQ(c->symbol(), nullptr);
}

class SceneFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // R1 at (100, 100) with pins at (100, 70) and (100, 130); C1 at (300, 100).
        project.components = {
            makeComponent("R1", "resistor", QPointF(100, 100), {QPointF(100, 70), QPointF(100, 130)}),
            makeComponent("C1", "capacitor", QPointF(300, 100), {QPointF(300, 70), QPointF(300, 130)}),
        };
        project.components[0].pins[1].net = QStringLiteral("OUT");
        project.nets = {makeNet("OUT", {{{100, 130}, {100, 200}, {300, 200}, {300, 130}}}, {{"R1", "2"}, {"C1", "2"}}),
                        makeNet("LBL", {{{500, 500}, {600, 500}}})};
        project.nets[1].showLabel = true;
        project.nets[1].labelPos = QPointF(550, 450);
        scene.setTool(&select);
        scene.rebuildFromProject(&project);
    }

    ComponentItem* componentItem(int index)
    {
        for (ComponentItem* c : itemsOfType<ComponentItem>(scene)) {
            if (c->componentIndex() == index)
                return c;
        }
        return nullptr;
    }

    Project project;
    SchematicScene scene;
    FakeTool select{QStringLiteral("Select")};
};

TEST_F(SceneFixture, DoubleClickResolution)
{
    QSignalSpy onLabel(&scene, &SchematicScene::doubleClickedOnNetLabel);
    QSignalSpy onPinProps(&scene, &SchematicScene::doubleClickedOnPinProperties);
    QSignalSpy onComponent(&scene, &SchematicScene::doubleClickedOnComponent);
    QSignalSpy onPin(&scene, &SchematicScene::doubleClickedOnPin);
    QSignalSpy onWire(&scene, &SchematicScene::doubleClickedOnWireMidway);
    auto dbl = [&](const QPointF& at) { return sendMouse(scene, QEvent::GraphicsSceneMouseDoubleClick, at); };

    // A pin of an unselected component: on its body it opens the component ...
    EXPECT_TRUE(dbl(QPointF(100, 95)));
    ASSERT_EQ(onComponent.count(), 1);
    EXPECT_EQ(onComponent.takeFirst().at(0).toInt(), 0);
    // ... and outside the body, within 8 units of the pin, the pin itself.
    EXPECT_TRUE(dbl(QPointF(104, 136)));
    ASSERT_EQ(onPin.count(), 1);
    QList<QVariant> args = onPin.takeFirst();
    EXPECT_EQ(args.at(0).toInt(), 0);
    EXPECT_EQ(args.at(1).toInt(), 1);
    EXPECT_EQ(args.at(2).toPointF(), QPointF(100, 130));
    EXPECT_EQ(args.at(3).toString(), QStringLiteral("OUT"));

    // A pin of a selected component opens its properties, even on the body.
    componentItem(0)->setSelected(true);
    EXPECT_TRUE(dbl(QPointF(100, 77)));
    ASSERT_EQ(onPinProps.count(), 1);
    args = onPinProps.takeFirst();
    EXPECT_EQ(args.at(0).toInt(), 0);
    EXPECT_EQ(args.at(1).toInt(), 0);
    scene.clearSelection();

    // Wire ends come before the inside of the wire; the inside reports the click point.
    EXPECT_TRUE(dbl(QPointF(299, 195)));
    ASSERT_EQ(onPin.count(), 0);
    ASSERT_EQ(onWire.count(), 1);
    args = onWire.takeFirst();
    EXPECT_EQ(args.at(0).toString(), QStringLiteral("OUT"));
    EXPECT_EQ(args.at(1).toInt(), 0);
    EXPECT_EQ(args.at(2).toPointF(), QPointF(299, 195));
    EXPECT_TRUE(dbl(QPointF(595, 503)));
    ASSERT_EQ(onPin.count(), 1);
    args = onPin.takeFirst();
    EXPECT_EQ(args.at(0).toInt(), -1);
    EXPECT_EQ(args.at(2).toPointF(), QPointF(600, 500));

    // Net labels first of all.
    EXPECT_TRUE(dbl(QPointF(555, 447)));
    ASSERT_EQ(onLabel.count(), 1);
    EXPECT_EQ(onLabel.takeFirst().at(0).toString(), QStringLiteral("LBL"));

    // Nothing near: default handling, nothing emitted.
    dbl(QPointF(900, 900));
    // Another tool: no double-click signals at all.
    FakeTool wire(QStringLiteral("Wire"));
    scene.setTool(&wire);
    dbl(QPointF(104, 136));
    dbl(QPointF(100, 95));
    EXPECT_EQ(onPin.count() + onComponent.count() + onWire.count() + onLabel.count() + onPinProps.count(), 0);
}

// The pin is named by its place among the component's own pins, whatever order the library
// symbol lists its pins in.
TEST_F(SceneFixture, PinPropertiesNameTheComponentsOwnPin)
{
    SymbolLibrary lib;
    SymbolDef sym;
    SymbolPin a, b;
    a.number = QStringLiteral("2");
    b.number = QStringLiteral("1");
    sym.pins = {a, b};
    lib.insert(QStringLiteral("Test:C"), sym);
    ClassToSymbol::setSymbolForClass(QStringLiteral("zz-test-cap"), QStringLiteral("Test:C"));
    project.components[1].cls = QStringLiteral("zz-test-cap");
    // Bind without fitting, so the pin points stay where the test put them.
    scene.setLibrary(&lib);
    QSignalSpy onPinProps(&scene, &SchematicScene::doubleClickedOnPinProperties);
    componentItem(1)->setSelected(true);
    sendMouse(scene, QEvent::GraphicsSceneMouseDoubleClick, QPointF(300, 72));
    ASSERT_EQ(onPinProps.count(), 1);
    EXPECT_EQ(onPinProps.takeFirst().at(1).toInt(), 0); // component pin "1", the library's second
    ClassToSymbol::setSymbolForClass(QStringLiteral("zz-test-cap"), QString());
}

TEST_F(SceneFixture, RightClickSelectsTheItemUnderTheCursor)
{
    EXPECT_TRUE(sendMouse(scene, QEvent::GraphicsSceneMousePress, QPointF(900, 900), Qt::RightButton));
    EXPECT_TRUE(scene.selectedItems().isEmpty());

    componentItem(0)->setSelected(true);
    componentItem(1)->setSelected(true);
    EXPECT_TRUE(sendMouse(scene, QEvent::GraphicsSceneMousePress, QPointF(300, 100), Qt::RightButton));
    EXPECT_EQ(scene.selectedComponentIndices(), QList<int>({0, 1}));

    scene.clearSelection();
    componentItem(0)->setSelected(true);
    sendMouse(scene, QEvent::GraphicsSceneMousePress, QPointF(300, 100), Qt::RightButton);
    EXPECT_EQ(scene.selectedComponentIndices(), QList<int>({1}));
}

TEST_F(SceneFixture, SelectionSurvivesARefreshThatShiftsIndices)
{
    componentItem(1)->setSelected(true);
    for (WireItem* w : itemsOfType<WireItem>(scene)) {
        if (w->netName == QLatin1String("OUT"))
            w->setSelected(true);
    }
    QSignalSpy counts(&scene, &SchematicScene::componentSelectionChanged);
    project.components.removeFirst(); // C1 moves from index 1 to 0
    scene.refreshKeepingSelection();
    EXPECT_EQ(scene.selectedComponentIndices(), QList<int>({0}));
    EXPECT_EQ(scene.selectedWireSegments(), (QList<QPair<QString, int>>{{"OUT", 0}}));
    // The clear reports 0 once; the reselection reports the new count once.
    ASSERT_GE(counts.count(), 1);
    EXPECT_EQ(counts.last().at(0).toInt(), 2);
    EXPECT_EQ(scene.selectedCount(), 2);
    int reselections = 0;
    for (const QList<QVariant>& c : counts)
        reselections += c.at(0).toInt() == 2;
    EXPECT_EQ(reselections, 1);
}

TEST_F(SceneFixture, SyncMovesComponentItemsAndTheirPinDots)
{
    ComponentItem* r1 = componentItem(0);
    WireItem* wire = itemsOfType<WireItem>(scene).first();
    const QPainterPath wirePath = wire->path;
    Component& c = project.components[0];
    c.xy = QPointF(150, 150);
    c.rotation = -90;
    c.mirrored = true;
    c.value = QStringLiteral("22k");
    c.refdesAnchor = TextAnchor::Left;
    for (ComponentPin& pin : c.pins)
        pin.wireXy += QPointF(50, 50);
    scene.syncItemGeometry();
    EXPECT_EQ(componentItem(0), r1); // the same item, not a new one
    EXPECT_EQ(r1->pos(), QPointF(150, 150));
    EXPECT_EQ(r1->rotation(), 270);
    EXPECT_TRUE(r1->isMirrored());
    EXPECT_EQ(r1->value(), QStringLiteral("22k"));
    EXPECT_EQ(r1->refdesAnchor(), int(TextAnchor::Left));
    EXPECT_EQ(r1->pinOffsets()[0].offset, QPointF(0, -30));
    // The dots follow the pins to where they are now.
    for (const QPointF& at : {QPointF(150, 120), QPointF(150, 180)})
        EXPECT_EQ(scene.pinDotAt(QRectF(at, at)).component, 0);
    for (const ComponentPin& pin : project.components[0].pins) {
        const QPointF was = pin.wireXy - QPointF(50, 50);
        EXPECT_NE(scene.pinDotAt(QRectF(was, was)).component, 0);
    }
    EXPECT_EQ(wire->path, wirePath);
}

TEST_F(SceneFixture, QueriesOverWiresAndPoints)
{
    EXPECT_TRUE(scene.hasWirePointNear(QPointF(103, 204), 5));
    EXPECT_FALSE(scene.hasWirePointNear(QPointF(200, 205), 4)); // inside a run, no point
    const auto wires = itemsOfType<WireItem>(scene);
    for (WireItem* w : wires)
        w->setSelected(true);
    EXPECT_EQ(scene.selectedWireSegments(), (QList<QPair<QString, int>>{{"LBL", 0}, {"OUT", 0}}));
    EXPECT_TRUE(scene.selectedComponentIndices().isEmpty());
    EXPECT_EQ(scene.selectedCount(), 2);
}

// Painting asks for wire points and nets per pin through indices the scene keeps: they must
// follow a moved wire (after the sync), a net renamed or added, and points at cell borders,
// far off or with a radius wider than the drawing.
TEST_F(SceneFixture, KeptIndicesFollowTheSheet)
{
    struct Probe
    {
        QPointF at;
        double radius;
        bool near;
    };
    const Probe before[] = {
        {{103, 204}, 5, true}, {{300, 133}, 3, true},     {{300, 133}, 2.9, false}, {{127.9, 200}, 0, false},
        {{500, 500}, 0, true}, {{-1e12, 1e12}, 1, false}, {{0, 0}, 1e13, true}, // a radius wider than the drawing
    };
    for (const Probe& p : before)
        EXPECT_EQ(scene.hasWirePointNear(p.at, p.radius), p.near) << p.at.x() << "," << p.at.y() << " r " << p.radius;

    // The OUT wire moves down by 64 (one cell): the old points are gone, the new ones found.
    for (QPointF& point : project.nets[0].segments[0])
        point += QPointF(0, 64);
    scene.syncItemGeometry();
    EXPECT_FALSE(scene.hasWirePointNear(QPointF(100, 200), 1));
    EXPECT_TRUE(scene.hasWirePointNear(QPointF(100, 264), 1));
    EXPECT_TRUE(scene.hasWirePointNear(QPointF(300, 194), 0));
    // The same through the partial sync a move uses.
    for (QPointF& point : project.nets[0].segments[0])
        point -= QPointF(0, 64);
    scene.syncItemGeometry({0});
    EXPECT_TRUE(scene.hasWirePointNear(QPointF(100, 200), 1));
    EXPECT_FALSE(scene.hasWirePointNear(QPointF(100, 264), 1));

    EXPECT_EQ(scene.netIndexOf(QStringLiteral("OUT")), 0);
    EXPECT_EQ(scene.netIndexOf(QStringLiteral("LBL")), 1);
    EXPECT_EQ(scene.netIndexOf(QStringLiteral("NONE")), -1);
    // A stale entry is noticed when its name no longer matches (edits that rename sync the
    // scene, which drops the index anyway).
    project.nets[0].name = QStringLiteral("RENAMED");
    EXPECT_EQ(scene.netIndexOf(QStringLiteral("OUT")), -1);
    EXPECT_EQ(scene.netIndexOf(QStringLiteral("RENAMED")), 0);
    project.nets.append(makeNet("LATE", {}));
    EXPECT_EQ(scene.netIndexOf(QStringLiteral("LATE")), 2);
    project.nets.removeFirst();
    EXPECT_EQ(scene.netIndexOf(QStringLiteral("LBL")), 0);
    EXPECT_EQ(scene.netIndexOf(QStringLiteral("LATE")), 1);
}

TEST_F(SceneFixture, EventsReachTheActiveToolThroughTheView)
{
    FakeTool tool;
    scene.setTool(&tool);
    EXPECT_EQ(select.deactivations, 2); // once around the fixture's rebuild, once now
    EXPECT_EQ(tool.activations, 1);
    EXPECT_EQ(tool.scene, &scene);
    EXPECT_EQ(select.scene, nullptr);

    SchematicView view;
    view.setScene(&scene);
    view.resize(600, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QPoint onR1 = view.mapFromScene(QPointF(100, 100));

    // An unaccepted press falls through to the scene and selects the item.
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, onR1);
    QTest::mouseMove(view.viewport(), onR1 + QPoint(5, 5));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, onR1 + QPoint(5, 5));
    QTest::keyClick(&view, Qt::Key_A);
    EXPECT_EQ(tool.calls, QStringList({"press", "move", "release", "key"}));
    EXPECT_EQ(tool.lastScenePos, view.mapToScene(onR1 + QPoint(5, 5)));
    EXPECT_EQ(scene.selectedComponentIndices(), QList<int>({0}));

    // An accepting tool consumes the press: the selection stays as it was.
    tool.acceptMouse = true;
    const QPoint onC1 = view.mapFromScene(QPointF(300, 100));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, onC1);
    EXPECT_EQ(scene.selectedComponentIndices(), QList<int>({0}));

    // A rebuild deactivates and reactivates the tool around the clearing.
    scene.rebuildFromProject(&project);
    EXPECT_EQ(tool.deactivations, 1);
    EXPECT_EQ(tool.activations, 2);
    EXPECT_EQ(tool.scene, &scene);
    scene.setTool(&tool); // already active: nothing happens
    EXPECT_EQ(tool.activations, 2);
    scene.setTool(nullptr);
    EXPECT_EQ(tool.scene, nullptr);
}

} // namespace

// A wire that runs over a pin it is not connected to, which KiCad would join to it, is drawn
// apart from its net and says which pin; its own pins, ends or middle, never count.
TEST(SchematicScene, AWireOverAnotherNetsPinIsMarked)
{
    Project p;
    p.components = {makeComponent("R1", "resistor", QPointF(0, 30), {QPointF(0, 0), QPointF(0, 60)}),
                    makeComponent("R2", "resistor", QPointF(100, 30), {QPointF(100, 0), QPointF(100, 60)}),
                    makeComponent("R3", "resistor", QPointF(200, 30), {QPointF(200, 0), QPointF(200, 60)})};
    // SIG joins R1.1 and R3.1 straight through R2.1, which is on OUT; GND ends on its own pins.
    p.nets = {makeNet("SIG", {{{0, 0}, {200, 0}}}, {{"R1", "1"}, {"R3", "1"}}),
              makeNet("OUT", {{{100, 0}, {100, -40}}}, {{"R2", "1"}}),
              makeNet("GND", {{{0, 60}, {0, 90}, {200, 90}, {200, 60}}}, {{"R1", "2"}, {"R3", "2"}})};
    p.components[0].pins[0].net = p.components[2].pins[0].net = QStringLiteral("SIG");
    p.components[1].pins[0].net = QStringLiteral("OUT");
    p.components[0].pins[1].net = p.components[2].pins[1].net = QStringLiteral("GND");

    SchematicScene scene;
    scene.rebuildFromProject(&p);
    const auto crossed = [&scene] {
        QMap<QString, QStringList> byNet;
        for (WireItem* wire : itemsOfType<WireItem>(scene))
            byNet[wire->netName] += wire->crossedPins();
        return byNet;
    };
    EXPECT_EQ(crossed().value("SIG"), QStringList{"R2.1"});
    EXPECT_TRUE(crossed().value("OUT").isEmpty());
    EXPECT_TRUE(crossed().value("GND").isEmpty());
    for (WireItem* wire : itemsOfType<WireItem>(scene)) {
        if (wire->netName == QStringLiteral("SIG"))
            EXPECT_TRUE(wire->toolTip().contains(QStringLiteral("R2.1"))) << wire->toolTip().toStdString();
    }

    // R2 moved off the wire: nothing is crossed any more.
    p.components[1].xy += QPointF(0, 200);
    for (ComponentPin& pin : p.components[1].pins)
        pin.wireXy += QPointF(0, 200);
    p.nets[1].segments = {{{100, 200}, {100, 160}}};
    scene.syncItemGeometry({1});
    EXPECT_TRUE(crossed().value("SIG").isEmpty());
}

// A pin its net lists counts as the net's own on its wires even where the pin's own record still
// names another net, whether the net lists a few pins or many: only the unlisted pin is marked.
TEST(SchematicScene, APinItsNetListsIsNotMarkedWhateverTheNetsLength)
{
    for (const int extraPins : {0, 40}) {
        Project p;
        // BUS runs along y = 0 over P1 (listed, its record lagging on OLD) and P2 (unlisted).
        p.components = {makeComponent("P1", "resistor", QPointF(100, 30), {QPointF(100, 0)}),
                        makeComponent("P2", "resistor", QPointF(200, 30), {QPointF(200, 0)})};
        p.components[0].pins[0].net = QStringLiteral("OLD");
        p.components[1].pins[0].net = QStringLiteral("OTHER");
        Net bus = makeNet("BUS", {{{0, 0}, {300, 0}}}, {{"P1", "1"}});
        for (int k = 0; k < extraPins; ++k) {
            const QString ref = QStringLiteral("X%1").arg(k);
            p.components.append(
                makeComponent(ref, "resistor", QPointF(1000 + 100 * k, 530), {QPointF(1000 + 100 * k, 500)}));
            p.components.last().pins[0].net = QStringLiteral("BUS");
            bus.pins.append({ref, QStringLiteral("1")});
        }
        p.nets = {bus, makeNet("OTHER", {{{200, 0}, {200, -40}}}, {{"P2", "1"}})};

        SchematicScene scene;
        scene.rebuildFromProject(&p);
        QStringList crossed;
        for (WireItem* wire : itemsOfType<WireItem>(scene)) {
            if (wire->netName == QStringLiteral("BUS"))
                crossed += wire->crossedPins();
        }
        EXPECT_EQ(crossed, QStringList{"P2.1"}) << extraPins;
    }
}
