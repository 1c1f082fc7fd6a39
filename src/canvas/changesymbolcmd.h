#pragma once

#include <QList>
#include <QString>
#include <QUndoCommand>

#include "canvas/bomkeymoves.h"
#include "model/component.h"
#include "model/net.h"

class Project;
class SymbolLibrary;

// Binds one component to another library symbol: its lib id, possibly its class (the group's BOM
// metadata follows when nothing else uses it) and a per-instance part number on stock symbols;
// its pins are rebuilt from the new symbol (nets follow pin numbers) and the sheet is fitted to
// its symbols again, inside the command. The class, part-number and pin decisions are taken once,
// by the first redo. Undo returns the sheet to exactly its state before the redo when nothing
// else changed it meanwhile. A lib id the library does not hold (or no library) makes a command
// that does nothing and is dropped from the undo stack when pushed.
class ChangeSymbolCmd : public QUndoCommand
{
public:
    static constexpr int Id = 16;

    ChangeSymbolCmd(Project* project, SymbolLibrary* library, int componentIndex, const QString& newLibId,
                    const QString& classHint, QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;
    int id() const override { return Id; }

private:
    Component* target() const;
    void settle();

    Project* project = nullptr;
    SymbolLibrary* library = nullptr;
    int index = -1;
    QString newLibId;
    QString oldLibId;
    QString classHint;
    bool classResolved = false;
    bool classChanged = false;
    QString oldClass;
    QString newClass;
    QList<ComponentPin> oldPins;
    bool pinsCaptured = false;
    bool mpnResolved = false;
    bool mpnChanged = false;
    QString oldMpn;
    QString newMpn;

    // The sheet just before and just after the last redo, and the metadata keys it moved.
    bool haveSnapshots = false;
    QList<Component> componentsBefore;
    QList<Net> netsBefore;
    QList<Component> componentsAfter;
    QList<Net> netsAfter;
    BomKeyState oldClassKey;
    BomKeyState newClassKey;
    bool metaMoved = false;
    // The new per-instance key's entry before the redo copied the old key's entry to it.
    BomKeyState newMpnKey;
    bool mpnMetaCopied = false;
};
