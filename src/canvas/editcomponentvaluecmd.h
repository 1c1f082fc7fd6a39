#pragma once

#include <QString>

#include "canvas/bomkeymoves.h"
#include "canvas/componenteditcmds.h"

// Sets a component's value. The BOM metadata of its group (class "|" value) follows the value
// to the new group key, but only while no other component still uses the old key and the new
// key holds nothing yet; otherwise every entry stays where it is.
class EditComponentValueCmd : public ComponentEditCmd
{
public:
    static constexpr int Id = 11;

    EditComponentValueCmd(Project* project, int index, const QString& newValue, QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;
    int id() const override { return Id; }

    // True when the last redo carried the metadata to the new key.
    bool movedMeta() const { return moved; }

private:
    QString newValue;
    QString oldValue;
    bool oldValueNull = false;

    // Filled by redo.
    bool moved = false;
    BomKeyState oldKey;
    BomKeyState newKey;
};
