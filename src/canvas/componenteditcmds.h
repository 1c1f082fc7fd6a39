#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QUndoCommand>

#include "model/componentpin.h"

class Project;
struct Component;

// Common ground of the commands that edit one field group of one component, addressed by index.
// redo and undo do nothing (dirty flag included) while the index is out of range. redo marks
// the component user-edited; undo gives it back the flag it had when the command was made, so
// an undone edit leaves the saved document exactly as before.
class ComponentEditCmd : public QUndoCommand
{
public:
    int componentIndex() const { return index; }

protected:
    ComponentEditCmd(Project* project, int index, QUndoCommand* parent);

    // The component at the index, or null when the project is missing or the index is stale.
    Component* target() const;
    void markEdited(Component& component) const;
    void restoreEdited(Component& component) const;

    Project* project = nullptr;
    int index = -1;
    bool oldUserEdited = false;
};

// Sets a component's reference and carries it into the pin references of every net that named
// the old reference (net names are left alone).
class EditComponentRefdesCmd : public ComponentEditCmd
{
public:
    static constexpr int Id = 9;

    EditComponentRefdesCmd(Project* project, int index, const QString& newRefdes, QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;
    int id() const override { return Id; }

private:
    void writePinRefs(const QString& reference);

    QString newRefdes;
    QString oldRefdes;
    QList<QPair<int, int>> pinRefs; // (net index, pin-reference index) naming the old reference
};

class EditComponentClassCmd : public ComponentEditCmd
{
public:
    static constexpr int Id = 10;

    EditComponentClassCmd(Project* project, int index, const QString& newClass, QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;
    int id() const override { return Id; }

private:
    QString newClass;
    QString oldClass;
};

class EditComponentDeviceNameCmd : public ComponentEditCmd
{
public:
    static constexpr int Id = 17;

    EditComponentDeviceNameCmd(Project* project, int index, const QString& newName, QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;
    int id() const override { return Id; }

private:
    QString newName;
    QString oldName;
};

class EditComponentMouserUrlCmd : public ComponentEditCmd
{
public:
    static constexpr int Id = 19;

    EditComponentMouserUrlCmd(Project* project, int index, const QString& newUrl, QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;
    int id() const override { return Id; }

private:
    QString newUrl;
    QString oldUrl;
};

// Shows or hides the reference label (label 0) or the value label (any other label). Undo
// also restores whether the visibility was set explicitly, which decides whether the netlist
// file records it at all.
class EditComponentLabelVisCmd : public ComponentEditCmd
{
public:
    static constexpr int Id = 20;

    EditComponentLabelVisCmd(Project* project, int index, int label, bool visible, QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;
    int id() const override { return Id; }

private:
    void apply(bool visible, bool explicitlySet);

    int label = 0;
    bool visible = true;
    bool oldVisible = true;
    bool oldSet = false;
};

// Puts both labels on one side of the body at a distance in millimetres.
class EditComponentLabelLayoutCmd : public ComponentEditCmd
{
public:
    static constexpr int Id = 21;

    EditComponentLabelLayoutCmd(Project* project, int index, int newSide, double newDistanceMm,
                                QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;
    int id() const override { return Id; }

private:
    int newSide = 2;
    double newDistanceMm = 1.0;
    int oldSide = 2;
    double oldDistanceMm = 1.0;
    int oldRefdesAnchor = 2;
    int oldValueAnchor = 2;
    bool oldLayoutSet = false;
};

// Sets the component's own MPN and, when a pin list is given, its pins.
class UpdateMpnCmd : public ComponentEditCmd
{
public:
    static constexpr int Id = 30;

    UpdateMpnCmd(Project* project, int index, const QString& newMpn, const QList<ComponentPin>& newPins,
                 QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;
    int id() const override { return Id; }

private:
    QString newMpn;
    QList<ComponentPin> newPins;
    bool pinsGiven = false;
    QString oldMpn;
    QList<ComponentPin> oldPins;
};

class EditComponentVoltageCmd : public ComponentEditCmd
{
public:
    static constexpr int Id = 31;

    EditComponentVoltageCmd(Project* project, int index, const QString& newVoltage, QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;
    int id() const override { return Id; }

private:
    QString newVoltage;
    QString oldVoltage;
};
