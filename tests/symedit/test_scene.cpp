// The editor scene on its own: grid, loading, item lists and the label preview.
#include "helpers_symedit.h"

#include "symedit/editorpinitem.h"
#include "symedit/primitiveitem.h"
#include "symedit/symboleditorscene.h"

#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Each test gets a fresh scene from this fixture and drives it directly, without a view, checking
// what the scene reports back through its getters, item lists and signals. Symbol data is in
// millimetres and scene geometry in units of a tenth of that, so expected values differ by a
// factor of ten across loadSymbol and toEditableSymbol. Grid functions read QSettings at the time
// of the call, so a test changes the grid by writing a key first.
class Scene : public ::testing::Test
{
protected:
    // Must stay above scene: members are constructed in declaration order and destroyed in
    // reverse, so the settings are in place for the scene's whole life.
    IsolatedSettings settings;
    SymbolEditorScene scene;
};

TEST_F(Scene, GridStepComesFromTheSettingAndIsAtLeastOneUnit)
{
    EXPECT_DOUBLE_EQ(symbolEditorGridStep(), 12.7);
    // 0.01 mm would be 0.1 scene units, so the lower bound of one unit applies.
    QSettings().setValue("ui/symedit_grid_mm", 0.01);
    EXPECT_DOUBLE_EQ(symbolEditorGridStep(), 1.0);
    QSettings().setValue("ui/symedit_grid_mm", 2.54);
    // With a step of 25.4, 13 is 0.51 steps and rounds up to one, while -38 is -1.496 steps and
    // rounds to minus one.
    EXPECT_EQ(SymbolEditorScene::snapToGrid(QPointF(13, -38)), QPointF(25.4, -25.4));
    QSettings().setValue("ui/grid_mm", 0.05);
    // The schematic grid has its own key and the same floor: 0.05 mm would be a step of 0.5 and
    // give 37.5, but a step of 1 gives 37.
    EXPECT_DOUBLE_EQ(snapToSchematicGrid(37.4), 37.0);
}

TEST_F(Scene, LoadingReplacesTheCanvasAndFallsBackToTheDefaultBody)
{
    symedit::EditableSymbol symbol;
    symbol.body = QRectF(QPointF(-5, -2.5), QPointF(5, 2.5));
    symbol.pins = {symedit::EditablePin{}, symedit::EditablePin{}};
    SymbolPrimitive line;
    line.points = {QPointF(0, 0), QPointF(1, 0)};
    symbol.primitives = {line};
    symbol.pinNameOffset = 0.5;
    scene.loadSymbol(symbol);
    EXPECT_EQ(scene.bodyItem()->rect(), QRectF(-50, -25, 100, 50));
    EXPECT_EQ(scene.pinItemList().size(), 2);
    EXPECT_DOUBLE_EQ(scene.pinNameOffset(), 0.5);

    // A null body and one that is valid but only 0.05 mm wide, half a scene unit, both get the
    // default body. The pins and line loaded above must be gone after the first pass.
    for (const QRectF& body : {QRectF(), QRectF(QPointF(0, 0), QPointF(0.05, 3))}) {
        symedit::EditableSymbol tiny;
        tiny.body = body;
        scene.loadSymbol(tiny);
        EXPECT_EQ(scene.bodyItem()->rect(), QRectF(-20, -30, 40, 60));
        EXPECT_TRUE(scene.pinItemList().isEmpty());
        EXPECT_TRUE(scene.primitiveItemList().isEmpty());
    }

    symedit::EditableSymbol out;
    scene.toEditableSymbol(out);
    // The default body is written out as real geometry, scaled back from 40 by 60 units to 4 by 6
    // mm.
    EXPECT_EQ(out.body, QRectF(QPointF(-2, -3), QPointF(2, 3)));
}

TEST_F(Scene, InsertedPinsGoWhereAskedOrAtTheEnd)
{
    auto numbered = [](const char* n) {
        symedit::EditablePin p;
        p.number = QString::fromLatin1(n);
        return p;
    };
    QSignalSpy changed(&scene, &SymbolEditorScene::pinsChanged);
    scene.addPin(numbered("a"));
    scene.insertPin(0, numbered("b"));
    // Both -1 and an index past the end append, so the order grows as a, then b a, then b a c,
    // then b a c d.
    scene.insertPin(-1, numbered("c"));
    scene.insertPin(99, numbered("d"));
    QStringList order;
    for (const EditorPinItem* item : scene.pinItemList())
        order << item->pin().number;
    EXPECT_EQ(order, QStringList({"b", "a", "c", "d"}));
    EXPECT_EQ(changed.count(), 4);
    // Removing null is a no-op and must not emit pinsChanged.
    scene.removePin(nullptr);
    EXPECT_EQ(changed.count(), 4);
}

// A pin's extent grows with its name's offset. Each change is announced while the old extent
// still holds, so that a scene which files its items by extent (Qt's tree index, switched on
// here) finds none of them once they are gone.
TEST_F(Scene, PinsThatAreGoneAreNeverFoundAgain)
{
    scene.setItemIndexMethod(QGraphicsScene::BspTreeIndex);
    symedit::EditableSymbol named;
    for (const char* name : {"IN+", "IN-", "OUT"}) {
        symedit::EditablePin pin;
        pin.name = QString::fromLatin1(name);
        // The size is read before the append, so the pins sit at 0, 2.54 and 5.08 mm.
        pin.position = QPointF(-7.62, 2.54 * named.pins.size());
        named.pins.append(pin);
    }
    symedit::EditableSymbol wide = named;
    wide.pinNameOffset = 1.27;
    const struct
    {
        const char* change;
        std::function<void()> apply;
    } changes[] = {
        {"offset", [&] { scene.setPinNameOffset(2.54); }},
        {"hidden names", [&] { scene.setHidePinNames(true); }},
        {"a symbol with another offset", [&] { scene.loadSymbol(wide); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        scene.loadSymbol(named);
        // The index files the pins now.
        ASSERT_EQ(scene.items(scene.sceneRect()).size(), 1 + named.pins.size());
        c.apply();
        // The count is the body plus three pins. It must hold after the change too, since the
        // reloaded symbol carries the same pins.
        ASSERT_EQ(scene.items(scene.sceneRect()).size(), 1 + named.pins.size());
        scene.loadSymbol(symedit::EditableSymbol{});
        const QList<QGraphicsItem*> left = scene.items(scene.sceneRect());
        // Fatal on purpose, because first() below needs a non-empty list.
        ASSERT_EQ(left.size(), 1);
        EXPECT_EQ(left.first(), scene.bodyItem());
    }
}

TEST_F(Scene, LabelsNeedTextAndTheReferenceWinsWhereTheyOverlap)
{
    EXPECT_TRUE(scene.labelRect(SymbolEditorScene::ReferenceLabel).isNull());
    EXPECT_FALSE(scene.labelHitTest(QPointF(0, -40)));

    scene.setLabelTexts(QString(), "10k");
    const QRectF value = scene.labelRect(SymbolEditorScene::ValueLabel);
    ASSERT_FALSE(value.isNull());
    EXPECT_NEAR(value.bottom(), -35 - 4, 1e-9) << "just above the body";
    EXPECT_TRUE(scene.labelRect(SymbolEditorScene::ReferenceLabel).isNull());

    scene.setLabelTexts("R1", "10k");
    scene.setLabelVisibility(false, true);
    // The reference still has a rectangle while hidden, so the value can be centred on it and both
    // labels lie under the same point.
    scene.setLabelPlacement(SymbolEditorScene::ValueLabel, TextAnchor::Free,
                            scene.labelRect(SymbolEditorScene::ReferenceLabel).center());
    const QRectF reference = scene.labelRect(SymbolEditorScene::ReferenceLabel);
    // The hit test also selects: the label it finds is what selectedLabel returns next.
    EXPECT_TRUE(scene.labelHitTest(reference.center()));
    EXPECT_EQ(scene.selectedLabel(), SymbolEditorScene::ReferenceLabel) << "a hidden label can still be dragged";

    scene.setLabelPlacement(SymbolEditorScene::ValueLabel, TextAnchor::Top, QPointF(5, 5));
    // An offset counts as set only with the Free anchor; the point passed along with Top does not
    // make it so.
    EXPECT_FALSE(scene.valueOffsetSet());
}

TEST_F(Scene, ChoosingADrawModeEndsThePinToolAndTheOtherWayRound)
{
    scene.setPinToolActive(true);
    scene.setDrawMode(SymbolEditorScene::DrawArc);
    EXPECT_FALSE(scene.pinToolActive());
    scene.setPinToolActive(true);
    // DrawArc was still set from above, so this shows that the pin tool resets the mode to
    // DrawNone.
    EXPECT_EQ(scene.drawMode(), SymbolEditorScene::DrawNone);
}

} // namespace
