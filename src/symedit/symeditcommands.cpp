#include "symeditcommands.h"

#include "symedit/bodyitem.h"
#include "symedit/editorpinitem.h"
#include "symedit/primitiveitem.h"

#include <QCoreApplication>

namespace {

QString commandText(const char* source)
{
    return QCoreApplication::translate("SymbolEditor", source);
}

} // namespace

AddPinCmd::AddPinCmd(SymbolEditorScene* s, const symedit::EditablePin& p, QUndoCommand* parent)
    : QUndoCommand(commandText("Add pin"), parent)
    , scene(s)
    , pin(p)
{ }

void AddPinCmd::redo()
{
    if (scene)
        itemId = scene->addPin(pin, itemId)->itemId();
}

void AddPinCmd::undo()
{
    if (scene && itemId != 0)
        scene->removePin(scene->pinItemById(itemId));
}

RemovePinCmd::RemovePinCmd(SymbolEditorScene* s, EditorPinItem* item, QUndoCommand* parent)
    : QUndoCommand(commandText("Remove pin"), parent)
    , scene(s)
{
    if (item) {
        pin = item->pin();
        itemId = item->itemId();
    }
}

void RemovePinCmd::redo()
{
    if (!scene || itemId == 0)
        return;
    EditorPinItem* item = scene->pinItemById(itemId);
    if (!item)
        return;
    pin = item->pin();
    index = int(scene->pinItemList().indexOf(item));
    scene->removePin(item);
}

void RemovePinCmd::undo()
{
    if (scene && itemId != 0)
        scene->insertPin(index, pin, itemId);
}

ModifyPinCmd::ModifyPinCmd(SymbolEditorScene* s, EditorPinItem* item, const symedit::EditablePin& b,
                           const symedit::EditablePin& a, QUndoCommand* parent)
    : QUndoCommand(commandText("Modify pin"), parent)
    , scene(s)
    , itemId(item ? item->itemId() : 0)
    , before(b)
    , after(a)
{ }

void ModifyPinCmd::apply(const symedit::EditablePin& p)
{
    if (!scene)
        return;
    if (EditorPinItem* item = scene->pinItemById(itemId)) {
        item->setPin(p);
        emit scene->pinsChanged();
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
    : QUndoCommand(commandText("Add primitive"), parent)
    , scene(s)
    , primitive(p)
{ }

void AddPrimitiveCmd::redo()
{
    if (scene)
        itemId = scene->addPrimitive(primitive, itemId)->itemId();
}

void AddPrimitiveCmd::undo()
{
    if (scene && itemId != 0)
        scene->removePrimitive(scene->primitiveItemById(itemId));
}

RemovePrimitiveCmd::RemovePrimitiveCmd(SymbolEditorScene* s, PrimitiveItem* item, QUndoCommand* parent)
    : QUndoCommand(commandText("Remove primitive"), parent)
    , scene(s)
{
    if (item) {
        primitive = item->primitive();
        itemId = item->itemId();
    }
}

void RemovePrimitiveCmd::redo()
{
    if (!scene || itemId == 0)
        return;
    PrimitiveItem* item = scene->primitiveItemById(itemId);
    if (!item)
        return;
    primitive = item->primitive();
    index = int(scene->primitiveItemList().indexOf(item));
    scene->removePrimitive(item);
}

void RemovePrimitiveCmd::undo()
{
    if (scene && itemId != 0)
        scene->insertPrimitive(index, primitive, itemId);
}

ModifyPrimitiveCmd::ModifyPrimitiveCmd(SymbolEditorScene* s, PrimitiveItem* item, const SymbolPrimitive& b,
                                       const SymbolPrimitive& a, QUndoCommand* parent)
    : QUndoCommand(commandText("Modify primitive"), parent)
    , scene(s)
    , itemId(item ? item->itemId() : 0)
    , before(b)
    , after(a)
{ }

void ModifyPrimitiveCmd::apply(const SymbolPrimitive& p)
{
    if (!scene)
        return;
    if (PrimitiveItem* item = scene->primitiveItemById(itemId)) {
        item->setPrimitive(p);
        emit scene->primitivesChanged();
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
    : QUndoCommand(commandText("Move / resize body"), parent)
    , scene(s)
    , before(b)
    , after(a)
{ }

void ModifyBodyCmd::apply(const QRectF& rect)
{
    // BodyItem::setRect announces the change through the scene's bodyChanged.
    if (scene && scene->bodyItem())
        scene->bodyItem()->setRect(rect);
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
    : QUndoCommand(commandText("Move label"), parent)
    , scene(s)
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
    : QUndoCommand(commandText("Move selection"), parent)
    , scene(s)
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
    if (!scene)
        return;
    if (moveBody && scene->bodyItem())
        scene->bodyItem()->setRect(forward ? bodyAfter : bodyBefore);
    for (const PinEntry& e : pins) {
        if (EditorPinItem* item = scene->pinItemById(e.id))
            item->setPin(forward ? e.after : e.before);
    }
    for (const PrimitiveEntry& e : primitives) {
        if (PrimitiveItem* item = scene->primitiveItemById(e.id))
            item->setPrimitive(forward ? e.after : e.before);
    }
    if (!pins.isEmpty())
        emit scene->pinsChanged();
    if (!primitives.isEmpty())
        emit scene->primitivesChanged();
}

void GroupMoveCmd::redo()
{
    apply(true);
}

void GroupMoveCmd::undo()
{
    apply(false);
}
