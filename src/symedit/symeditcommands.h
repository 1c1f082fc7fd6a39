#pragma once

#include "model/textanchor.h"
#include "symbols/symboldef.h"
#include "symedit/editablesymbol.h"
#include "symedit/symboleditorscene.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QUndoCommand>

class EditorPinItem;
class PrimitiveItem;

// The symbol editor's undo commands. Each keeps a guarded link to the scene and does nothing
// once the scene is gone. Pins and shapes are addressed by their item identity, which a remove
// and its undo (or an add, its undo and its redo) hand on to the item made anew, so a command
// recorded before never reaches a destroyed item. None of them merges: every push is one step.
//
// The canvas shows one unit of a symbol at a time. A command notes the unit it was made on and
// has the scene show that unit again before it acts (SymbolEditorScene::showUnitOf), so that an
// undo or redo made while another unit is shown changes the pins and shapes it was made for.

class SymbolSceneCmd : public QUndoCommand
{
protected:
    SymbolSceneCmd(SymbolEditorScene* scene, const char* text, QUndoCommand* parent);
    // The scene with this command's unit shown; null once the scene is gone.
    SymbolEditorScene* sceneOnOwnUnit();

    QPointer<SymbolEditorScene> scene;

private:
    int unit = 1;
    int bodyStyle = 1;
};

// One undo step made of many commands, its children (made with it as their parent). They run
// in order with the scene's change signals held, so a step that changes every pin fills the
// editor's pin table once, in its redo and in its undo alike.
class SymbolStepCmd : public QUndoCommand
{
public:
    SymbolStepCmd(SymbolEditorScene* scene, const QString& text);
    void redo() override;
    void undo() override;

private:
    QPointer<SymbolEditorScene> scene;
};

class AddPinCmd : public SymbolSceneCmd
{
public:
    AddPinCmd(SymbolEditorScene* scene, const symedit::EditablePin& pin, QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

private:
    symedit::EditablePin pin;
    quint64 itemId = 0; // 0 until the first redo made the item
};

class RemovePinCmd : public SymbolSceneCmd
{
public:
    RemovePinCmd(SymbolEditorScene* scene, EditorPinItem* item, QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

private:
    symedit::EditablePin pin;
    quint64 itemId = 0;
    int index = -1; // place in the scene's pin list, found by the redo
};

class ModifyPinCmd : public SymbolSceneCmd
{
public:
    ModifyPinCmd(SymbolEditorScene* scene, EditorPinItem* item, const symedit::EditablePin& before,
                 const symedit::EditablePin& after, QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

private:
    void apply(const symedit::EditablePin& pin);

    quint64 itemId = 0;
    symedit::EditablePin before;
    symedit::EditablePin after;
};

class AddPrimitiveCmd : public SymbolSceneCmd
{
public:
    AddPrimitiveCmd(SymbolEditorScene* scene, const SymbolPrimitive& primitive, QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

private:
    SymbolPrimitive primitive;
    quint64 itemId = 0;
};

class RemovePrimitiveCmd : public SymbolSceneCmd
{
public:
    RemovePrimitiveCmd(SymbolEditorScene* scene, PrimitiveItem* item, QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

private:
    SymbolPrimitive primitive;
    quint64 itemId = 0;
    int index = -1;
};

class ModifyPrimitiveCmd : public SymbolSceneCmd
{
public:
    ModifyPrimitiveCmd(SymbolEditorScene* scene, PrimitiveItem* item, const SymbolPrimitive& before,
                       const SymbolPrimitive& after, QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

private:
    void apply(const SymbolPrimitive& primitive);

    quint64 itemId = 0;
    SymbolPrimitive before;
    SymbolPrimitive after;
};

// Body rectangles in scene units.
class ModifyBodyCmd : public SymbolSceneCmd
{
public:
    ModifyBodyCmd(SymbolEditorScene* scene, const QRectF& before, const QRectF& after, QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

private:
    void apply(const QRectF& rect);

    QRectF before;
    QRectF after;
};

// The labels belong to the whole symbol, so this one acts on whichever unit is shown.
class MoveSymbolLabelCmd : public SymbolSceneCmd
{
public:
    MoveSymbolLabelCmd(SymbolEditorScene* scene, SymbolEditorScene::LabelId which, TextAnchor beforeAnchor,
                       const QPointF& beforeOffset, TextAnchor afterAnchor, const QPointF& afterOffset,
                       QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

private:
    SymbolEditorScene::LabelId which;
    TextAnchor beforeAnchor;
    QPointF beforeOffset;
    TextAnchor afterAnchor;
    QPointF afterOffset;
};

struct GroupPinMove
{
    EditorPinItem* item = nullptr;
    symedit::EditablePin before;
    symedit::EditablePin after;
};

struct GroupPrimitiveMove
{
    PrimitiveItem* item = nullptr;
    SymbolPrimitive before;
    SymbolPrimitive after;
};

class GroupMoveCmd : public SymbolSceneCmd
{
public:
    GroupMoveCmd(SymbolEditorScene* scene, bool moveBody, const QRectF& bodyBefore, const QRectF& bodyAfter,
                 QList<GroupPinMove> pins, QList<GroupPrimitiveMove> primitives, QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

private:
    void apply(bool forward);

    struct PinEntry
    {
        quint64 id = 0;
        symedit::EditablePin before;
        symedit::EditablePin after;
    };
    struct PrimitiveEntry
    {
        quint64 id = 0;
        SymbolPrimitive before;
        SymbolPrimitive after;
    };

    bool moveBody = false;
    QRectF bodyBefore;
    QRectF bodyAfter;
    QList<PinEntry> pins;
    QList<PrimitiveEntry> primitives;
};
