#include "symeditcommands.h"

#include "symedit/bodyitem.h"
#include "symedit/editorpinitem.h"
#include "symedit/primitiveitem.h"

#include <QCoreApplication>

SymbolSceneCmd::SymbolSceneCmd(SymbolEditorScene* s, const char* text, QUndoCommand* parent)
    : QUndoCommand(QCoreApplication::translate("SymbolEditor", text), parent)
    , scene(s)
    , unit(s ? s->shownUnit() : 1)
    , bodyStyle(s ? s->shownBodyStyle() : 1)
{ }

SymbolEditorScene* SymbolSceneCmd::sceneOnOwnUnit()
{
    if (scene)
        scene->showUnitOf(unit, bodyStyle);
    return scene.data();
}

SymbolStepCmd::SymbolStepCmd(SymbolEditorScene* s, const QString& text)
    : QUndoCommand(text)
    , scene(s)
{ }

void SymbolStepCmd::redo()
{
    SymbolSceneSignalHold hold(scene);
    QUndoCommand::redo();
}

void SymbolStepCmd::undo()
{
    SymbolSceneSignalHold hold(scene);
    QUndoCommand::undo();
}

AddPinCmd::AddPinCmd(SymbolEditorScene* s, const symedit::EditablePin& p, QUndoCommand* parent)
    : SymbolSceneCmd(s, "Add pin", parent)
    , pin(p)
{ }

void AddPinCmd::redo()
{
    if (SymbolEditorScene* s = sceneOnOwnUnit())
        itemId = s->addPin(pin, itemId)->itemId();
}

void AddPinCmd::undo()
{
    if (itemId == 0)
        return;
    if (SymbolEditorScene* s = sceneOnOwnUnit())
        s->removePin(s->pinItemById(itemId));
}

RemovePinCmd::RemovePinCmd(SymbolEditorScene* s, EditorPinItem* item, QUndoCommand* parent)
    : SymbolSceneCmd(s, "Remove pin", parent)
{
    if (item) {
        pin = item->pin();
        itemId = item->itemId();
    }
}

void RemovePinCmd::redo()
{
    SymbolEditorScene* s = itemId == 0 ? nullptr : sceneOnOwnUnit();
    EditorPinItem* item = s ? s->pinItemById(itemId) : nullptr;
    if (!item)
        return;
    pin = item->pin();
    index = int(s->pinItemList().indexOf(item));
    s->removePin(item);
}

void RemovePinCmd::undo()
{
    if (itemId == 0)
        return;
    if (SymbolEditorScene* s = sceneOnOwnUnit())
        s->insertPin(index, pin, itemId);
}

ModifyPinCmd::ModifyPinCmd(SymbolEditorScene* s, EditorPinItem* item, const symedit::EditablePin& b,
                           const symedit::EditablePin& a, QUndoCommand* parent)
    : SymbolSceneCmd(s, "Modify pin", parent)
    , itemId(item ? item->itemId() : 0)
    , before(b)
    , after(a)
{ }

void ModifyPinCmd::apply(const symedit::EditablePin& p)
{
    SymbolEditorScene* s = sceneOnOwnUnit();
    if (EditorPinItem* item = s ? s->pinItemById(itemId) : nullptr) {
        item->setPin(p);
        s->notePinsChanged();
    }
}

void ModifyPinCmd::redo()
{
    apply(after);
}

void ModifyPinCmd::undo()
{
    apply(before);
}

AddPrimitiveCmd::AddPrimitiveCmd(SymbolEditorScene* s, const SymbolPrimitive& p, QUndoCommand* parent)
    : SymbolSceneCmd(s, "Add primitive", parent)
    , primitive(p)
{ }

void AddPrimitiveCmd::redo()
{
    if (SymbolEditorScene* s = sceneOnOwnUnit())
        itemId = s->addPrimitive(primitive, itemId)->itemId();
}

void AddPrimitiveCmd::undo()
{
    if (itemId == 0)
        return;
    if (SymbolEditorScene* s = sceneOnOwnUnit())
        s->removePrimitive(s->primitiveItemById(itemId));
}

RemovePrimitiveCmd::RemovePrimitiveCmd(SymbolEditorScene* s, PrimitiveItem* item, QUndoCommand* parent)
    : SymbolSceneCmd(s, "Remove primitive", parent)
{
    if (item) {
        primitive = item->primitive();
        itemId = item->itemId();
    }
}

void RemovePrimitiveCmd::redo()
{
    SymbolEditorScene* s = itemId == 0 ? nullptr : sceneOnOwnUnit();
    PrimitiveItem* item = s ? s->primitiveItemById(itemId) : nullptr;
    if (!item)
        return;
    primitive = item->primitive();
    index = int(s->primitiveItemList().indexOf(item));
    s->removePrimitive(item);
}

void RemovePrimitiveCmd::undo()
{
    if (itemId == 0)
        return;
    if (SymbolEditorScene* s = sceneOnOwnUnit())
        s->insertPrimitive(index, primitive, itemId);
}

ModifyPrimitiveCmd::ModifyPrimitiveCmd(SymbolEditorScene* s, PrimitiveItem* item, const SymbolPrimitive& b,
                                       const SymbolPrimitive& a, QUndoCommand* parent)
    : SymbolSceneCmd(s, "Modify primitive", parent)
    , itemId(item ? item->itemId() : 0)
    , before(b)
    , after(a)
{ }

void ModifyPrimitiveCmd::apply(const SymbolPrimitive& p)
{
    SymbolEditorScene* s = sceneOnOwnUnit();
    if (PrimitiveItem* item = s ? s->primitiveItemById(itemId) : nullptr) {
        item->setPrimitive(p);
        s->notePrimitivesChanged();
    }
}

void ModifyPrimitiveCmd::redo()
{
    apply(after);
}

void ModifyPrimitiveCmd::undo()
{
    apply(before);
}

ModifyBodyCmd::ModifyBodyCmd(SymbolEditorScene* s, const QRectF& b, const QRectF& a, QUndoCommand* parent)
    : SymbolSceneCmd(s, "Move / resize body", parent)
    , before(b)
    , after(a)
{ }

void ModifyBodyCmd::apply(const QRectF& rect)
{
    // BodyItem::setRect announces the change through the scene's bodyChanged.
    SymbolEditorScene* s = sceneOnOwnUnit();
    if (s && s->bodyItem())
        s->bodyItem()->setRect(rect);
}

void ModifyBodyCmd::redo()
{
    apply(after);
}

void ModifyBodyCmd::undo()
{
    apply(before);
}

MoveSymbolLabelCmd::MoveSymbolLabelCmd(SymbolEditorScene* s, SymbolEditorScene::LabelId w, TextAnchor ba,
                                       const QPointF& bo, TextAnchor aa, const QPointF& ao, QUndoCommand* parent)
    : SymbolSceneCmd(s, "Move label", parent)
    , which(w)
    , beforeAnchor(ba)
    , beforeOffset(bo)
    , afterAnchor(aa)
    , afterOffset(ao)
{ }

void MoveSymbolLabelCmd::redo()
{
    if (scene)
        scene->setLabelPlacement(which, afterAnchor, afterOffset);
}

void MoveSymbolLabelCmd::undo()
{
    if (scene)
        scene->setLabelPlacement(which, beforeAnchor, beforeOffset);
}

GroupMoveCmd::GroupMoveCmd(SymbolEditorScene* s, bool body, const QRectF& bb, const QRectF& ba,
                           QList<GroupPinMove> pinMoves, QList<GroupPrimitiveMove> primitiveMoves, QUndoCommand* parent)
    : SymbolSceneCmd(s, "Move selection", parent)
    , moveBody(body)
    , bodyBefore(bb)
    , bodyAfter(ba)
{
    for (const GroupPinMove& m : pinMoves)
        pins.append({m.item ? m.item->itemId() : 0, m.before, m.after});
    for (const GroupPrimitiveMove& m : primitiveMoves)
        primitives.append({m.item ? m.item->itemId() : 0, m.before, m.after});
}

void GroupMoveCmd::apply(bool forward)
{
    SymbolEditorScene* s = sceneOnOwnUnit();
    if (!s)
        return;
    if (moveBody && s->bodyItem())
        s->bodyItem()->setRect(forward ? bodyAfter : bodyBefore);
    for (const PinEntry& e : pins) {
        if (EditorPinItem* item = s->pinItemById(e.id))
            item->setPin(forward ? e.after : e.before);
    }
    for (const PrimitiveEntry& e : primitives) {
        if (PrimitiveItem* item = s->primitiveItemById(e.id))
            item->setPrimitive(forward ? e.after : e.before);
    }
    if (!pins.isEmpty())
        s->notePinsChanged();
    if (!primitives.isEmpty())
        s->notePrimitivesChanged();
}

void GroupMoveCmd::redo()
{
    apply(true);
}

void GroupMoveCmd::undo()
{
    apply(false);
}
