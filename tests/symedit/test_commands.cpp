// The editor's undo commands on a bare scene: each applies and reverts its change, and none of
// them reaches an item that was destroyed and made anew by a remove or add and its undo.
#include "symedit/editorpinitem.h"
#include "symedit/primitiveitem.h"
#include "symedit/symboleditorscene.h"
#include "symedit/symeditcommands.h"

#include <QSignalSpy>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Pushes undo commands onto a plain QUndoStack over a scene without editor or view, then undoes
// and redoes them and reads the scene's pin and shape lists, label placement and body. Pushing a
// command runs it at once. An undone add or a remove destroys its item, so item pointers taken
// earlier go stale and the tests fetch items from the lists again. Signal spies count how often
// the scene announces a change, both for single commands and for steps made of several.
symedit::EditablePin pinNumbered(const QString& number, QPointF mm = {})
{
    symedit::EditablePin p;
    p.number = number;
    p.position = mm;
    return p;
}

// A level line from x 0 to 5. The y of its first point serves as its identity, so tests can tell
// shapes apart without comparing pointers.
SymbolPrimitive lineAt(double y)
{
    SymbolPrimitive p;
    p.kind = SymbolPrimitive::Polyline;
    p.points = {QPointF(0, y), QPointF(5, y)};
    return p;
}

// The numbers in the scene's own list order, so a comparison also catches a pin that comes back in
// the wrong place.
QStringList pinNumbers(const SymbolEditorScene& scene)
{
    QStringList out;
    for (const EditorPinItem* item : scene.pinItemList())
        out << item->pin().number;
    return out;
}

// The scene is held by pointer so that a test can destroy it while the stack still holds commands.
// The stack is declared last and therefore goes first at the end of the other tests.
class Commands : public ::testing::Test
{
protected:
    std::unique_ptr<SymbolEditorScene> scene = std::make_unique<SymbolEditorScene>();
    QUndoStack stack;
};

TEST_F(Commands, RemovedPinsAndShapesComeBackInTheirPlace)
{
    for (const char* n : {"1", "2", "3"})
        stack.push(new AddPinCmd(scene.get(), pinNumbered(n)));
    for (double y : {1.0, 2.0, 3.0})
        stack.push(new AddPrimitiveCmd(scene.get(), lineAt(y)));

    // Taken from the middle, so an undo that merely appended the pin would give 1, 3, 2 instead of
    // 1, 2, 3.
    stack.push(new RemovePinCmd(scene.get(), scene->pinItemList()[1]));
    EXPECT_EQ(pinNumbers(*scene), QStringList({"1", "3"}));
    stack.push(new RemovePrimitiveCmd(scene.get(), scene->primitiveItemList()[0]));
    EXPECT_EQ(scene->primitiveItemList().first()->primitive().points[0].y(), 2.0);

    stack.undo();
    EXPECT_EQ(scene->primitiveItemList().first()->primitive().points[0].y(), 1.0);
    stack.undo();
    EXPECT_EQ(pinNumbers(*scene), QStringList({"1", "2", "3"}));
    // The undo made pin 2 anew, so this redo has to remove an item other than the one the command
    // was created with.
    stack.redo();
    EXPECT_EQ(pinNumbers(*scene), QStringList({"1", "3"}));
}

// Each row builds a history in which an item is destroyed and made anew, then steps through it;
// a command recorded against the old item must act on the new one.
TEST_F(Commands, CommandsFollowTheirItemThroughRemovalAndReinsertion)
{
    // Add, undo, redo, then drag: undoing the drag moves the re-created item.
    stack.push(new AddPinCmd(scene.get(), pinNumbered("1")));
    stack.undo();
    stack.redo();
    // Fetched only after the redo, since the undo above destroyed the item of the first add.
    EditorPinItem* item = scene->pinItemList().first();
    stack.push(new ModifyPinCmd(scene.get(), item, item->pin(), pinNumbered("1", QPointF(5, 0))));
    EXPECT_EQ(scene->pinItemList().first()->pin().position, QPointF(5, 0));
    stack.undo();
    EXPECT_EQ(scene->pinItemList().first()->pin().position, QPointF(0, 0));

    // Drag, remove, then undo both: the modify lands on the item the remove's undo made.
    stack.redo();
    stack.push(new RemovePinCmd(scene.get(), scene->pinItemList().first()));
    EXPECT_TRUE(scene->pinItemList().isEmpty());
    stack.undo();
    stack.undo();
    ASSERT_EQ(scene->pinItemList().size(), 1);
    EXPECT_EQ(scene->pinItemList().first()->pin().position, QPointF(0, 0));
    stack.redo();
    EXPECT_EQ(scene->pinItemList().first()->pin().position, QPointF(5, 0));

    // The same for shapes inside a group move.
    stack.push(new AddPrimitiveCmd(scene.get(), lineAt(1)));
    PrimitiveItem* shape = scene->primitiveItemList().first();
    // Only the last list is filled, with the item and its shape before and after: neither the body
    // nor any pin takes part in this move.
    stack.push(new GroupMoveCmd(scene.get(), false, {}, {}, {}, {{shape, shape->primitive(), lineAt(9)}}));
    stack.push(new RemovePrimitiveCmd(scene.get(), shape));
    stack.undo();
    stack.undo();
    // Read through the list, because the item behind `shape` was destroyed by the remove and the
    // undo made another one.
    EXPECT_EQ(scene->primitiveItemList().first()->primitive().points[0].y(), 1.0);
    stack.redo();
    EXPECT_EQ(scene->primitiveItemList().first()->primitive().points[0].y(), 9.0);
}

TEST_F(Commands, AGroupMoveOfPinsAnnouncesOnlyPins)
{
    stack.push(new AddPinCmd(scene.get(), pinNumbered("1")));
    stack.push(new AddPinCmd(scene.get(), pinNumbered("2")));
    // The spies are created after the pins are added, so they count only what the group move
    // itself announces.
    QSignalSpy pins(scene.get(), &SymbolEditorScene::pinsChanged);
    QSignalSpy body(scene.get(), &SymbolEditorScene::bodyChanged);
    QSignalSpy shapes(scene.get(), &SymbolEditorScene::primitivesChanged);
    QList<GroupPinMove> moves;
    for (EditorPinItem* item : scene->pinItemList()) {
        symedit::EditablePin after = item->pin();
        after.position += QPointF(1.27, 0);
        moves.append({item, item->pin(), after});
    }
    stack.push(new GroupMoveCmd(scene.get(), false, {}, {}, moves, {}));
    // Two pins moved, but the command announces them once, not once per pin.
    EXPECT_EQ(pins.count(), 1);
    EXPECT_EQ(body.count(), 0);
    EXPECT_EQ(shapes.count(), 0);
    EXPECT_EQ(stack.text(stack.index() - 1), "Move selection");
}

// A step made of many commands announces pins and shapes once each, in its redo and in its undo,
// and holds nothing back once it is done.
TEST_F(Commands, AStepOfManyCommandsAnnouncesEachKindOnce)
{
    for (const char* n : {"1", "2", "3"})
        stack.push(new AddPinCmd(scene.get(), pinNumbered(n)));
    auto* step = new SymbolStepCmd(scene.get(), "Replace component");
    // Commands given a parent belong to it and wait until it is pushed. The three pins are
    // therefore still in the scene while this loop runs, and the list does not change under it.
    for (EditorPinItem* item : scene->pinItemList())
        new RemovePinCmd(scene.get(), item, step);
    new AddPrimitiveCmd(scene.get(), lineAt(1), step);
    new AddPrimitiveCmd(scene.get(), lineAt(2), step);
    new AddPinCmd(scene.get(), pinNumbered("9"), step);

    QSignalSpy pins(scene.get(), &SymbolEditorScene::pinsChanged);
    QSignalSpy shapes(scene.get(), &SymbolEditorScene::primitivesChanged);
    stack.push(step);
    EXPECT_EQ(pinNumbers(*scene), QStringList({"9"}));
    EXPECT_EQ(scene->primitiveItemList().size(), 2);
    // Three removals and one addition of pins make a single announcement, and so do the two added
    // shapes.
    EXPECT_EQ(pins.count(), 1);
    EXPECT_EQ(shapes.count(), 1);
    EXPECT_EQ(stack.text(stack.index() - 1), "Replace component");

    stack.undo();
    EXPECT_EQ(pinNumbers(*scene), QStringList({"1", "2", "3"}));
    EXPECT_TRUE(scene->primitiveItemList().isEmpty());
    EXPECT_EQ(pins.count(), 2);
    EXPECT_EQ(shapes.count(), 2);

    // Goes from 2 to 3: had the step left a hold open after its undo, the count would stay at 2.
    stack.push(new AddPinCmd(scene.get(), pinNumbered("4")));
    EXPECT_EQ(pins.count(), 3) << "a change after the step is announced at once";

    // Holds nest: only the outermost release announces, and only what changed.
    scene->holdChangeSignals();
    scene->holdChangeSignals();
    // Only noted while a hold is open. The count stays at 3 through the first release and reaches
    // 4 with the second; shapes were not noted, so theirs stays at 2.
    scene->notePinsChanged();
    scene->releaseChangeSignals();
    EXPECT_EQ(pins.count(), 3);
    scene->releaseChangeSignals();
    EXPECT_EQ(pins.count(), 4);
    EXPECT_EQ(shapes.count(), 2);
}

TEST_F(Commands, LabelAndBodyCommandsRestoreOnlyWhatTheyChanged)
{
    // Set directly, without a command, to a value other than the default. The undo of the other
    // label's move must leave it alone.
    scene->setLabelPlacement(SymbolEditorScene::ReferenceLabel, TextAnchor::Bottom, {});
    // The old anchor and offset come first, then the new ones. The empty old offset means that
    // none was set, and the undo has to restore that state too, not an offset of zero.
    stack.push(new MoveSymbolLabelCmd(scene.get(), SymbolEditorScene::ValueLabel, TextAnchor::Top, {}, TextAnchor::Free,
                                      QPointF(12.7, -25.4)));
    EXPECT_EQ(scene->valueAnchor(), TextAnchor::Free);
    EXPECT_TRUE(scene->valueOffsetSet());
    stack.undo();
    EXPECT_EQ(scene->valueAnchor(), TextAnchor::Top);
    EXPECT_FALSE(scene->valueOffsetSet());
    EXPECT_EQ(scene->refdesAnchor(), TextAnchor::Bottom);

    const QRectF before = scene->bodyItem()->rect();
    stack.push(new ModifyBodyCmd(scene.get(), before, QRectF(-50, -50, 100, 100)));
    EXPECT_EQ(scene->bodyItem()->rect(), QRectF(-50, -50, 100, 100));
    stack.undo();
    EXPECT_EQ(scene->bodyItem()->rect(), before);
}

// Every command holds on to a scene that is destroyed before the stack is. The test pushes pin,
// body and label commands and a step with a child, and passes if undoing and redoing them all
// afterwards does not crash.
TEST_F(Commands, NothingHappensOnceTheSceneIsGone)
{
    stack.push(new AddPinCmd(scene.get(), pinNumbered("1")));
    EditorPinItem* item = scene->pinItemList().first();
    stack.push(new ModifyPinCmd(scene.get(), item, item->pin(), pinNumbered("1", QPointF(1, 1))));
    // The empty rectangle for the old body is enough here, since the undo runs only after the
    // scene is gone.
    stack.push(new ModifyBodyCmd(scene.get(), {}, QRectF(0, 0, 10, 10)));
    stack.push(new MoveSymbolLabelCmd(scene.get(), SymbolEditorScene::ReferenceLabel, TextAnchor::Top, {},
                                      TextAnchor::Free, {}));
    auto* step = new SymbolStepCmd(scene.get(), "Set pin length");
    new ModifyPinCmd(scene.get(), item, item->pin(), pinNumbered("1", QPointF(2, 2)), step);
    stack.push(step);
    scene.reset();
    while (stack.canUndo())
        stack.undo();
    while (stack.canRedo())
        stack.redo();
    SUCCEED();
}

} // namespace
