/*
 * Undoable edits of one component in a project. A command keeps an index rather than a pointer and
 * looks the component up again on each redo and undo. Its constructor records the old values
 * before anything changes, redo writes the new ones, and undo puts the recorded ones back; both
 * directions also go through the shared flag helpers. Index and recorded pin positions have to
 * mean the same thing at undo as at redo, which holds when commands run in stack order, as
 * QUndoStack runs them.
 */
#include "canvas/componenteditcmds.h"

#include "model/project.h"

ComponentEditCmd::ComponentEditCmd(Project* project, int index, QUndoCommand* parent)
    : QUndoCommand(parent)
    , project(project)
    , index(index)
{
    // Read before the first redo, which overwrites the flag with true. Undo could not tell
    // afterwards whether the component had been edited by hand earlier.
    if (const Component* c = target())
        oldUserEdited = c->userEdited;
}

Component* ComponentEditCmd::target() const
{
    if (!project || index < 0 || index >= project->components.size())
        return nullptr;
    // The address points into the list's own storage, so it holds only until the list grows,
    // shrinks or is replaced. That is why callers fetch it anew instead of keeping it.
    return &project->components[index];
}

// Uses project without a check. A Component reference can only come from a target() that was not
// null, and that already proves the project is there.
void ComponentEditCmd::markEdited(Component& component) const
{
    component.userEdited = true;
    project->dirty = true;
}

void ComponentEditCmd::restoreEdited(Component& component) const
{
    component.userEdited = oldUserEdited;
    // Undo changes the document in memory just as redo does, so the project becomes dirty here too
    // instead of going back to an earlier dirty state.
    project->dirty = true;
}

// ---- Reference ----

EditComponentRefdesCmd::EditComponentRefdesCmd(Project* project, int index, const QString& newRefdes,
                                               QUndoCommand* parent)
    : ComponentEditCmd(project, index, parent)
    , newRefdes(newRefdes)
{
    setText(QStringLiteral("Edit refdes -> %1").arg(newRefdes));
    const Component* c = target();
    if (!c)
        return;
    oldRefdes = c->refdes;
    // An empty reference identifies no part, so no pin entries are collected and the command then
    // changes just the component's own field.
    if (oldRefdes.isEmpty())
        return;
    // Every pin reference naming the old reference, also those of a second part that shares it:
    // the nets cannot tell the two apart.
    for (int n = 0; n < project->nets.size(); ++n) {
        const auto& pins = project->nets.at(n).pins;
        for (int k = 0; k < pins.size(); ++k) {
            // Positions are stored now, while the nets still hold the old name. If R1 becomes R2
            // and an R2 exists already, a search by name at undo would also catch the pins of the
            // other R2; the stored positions touch just those that came from R1.
            if (pins.at(k).first == oldRefdes)
                pinRefs.append({n, k});
        }
    }
}

// Overwrites the recorded entries without comparing their present name, so the nets and their pin
// lists must stand in the same order as when the command was made. Callers check target() first,
// which also covers the project pointer.
void EditComponentRefdesCmd::writePinRefs(const QString& reference)
{
    for (const auto& [n, k] : pinRefs) {
        // Positions that have since fallen outside the lists are skipped, and the rest are still
        // written.
        if (n >= project->nets.size())
            continue;
        auto& pins = project->nets[n].pins;
        if (k < pins.size())
            pins[k].first = reference;
    }
}

void EditComponentRefdesCmd::redo()
{
    Component* c = target();
    if (!c)
        return;
    c->refdes = newRefdes;
    markEdited(*c);
    writePinRefs(newRefdes);
}

void EditComponentRefdesCmd::undo()
{
    Component* c = target();
    if (!c)
        return;
    c->refdes = oldRefdes;
    restoreEdited(*c);
    writePinRefs(oldRefdes);
}

// ---- Class ----

EditComponentClassCmd::EditComponentClassCmd(Project* project, int index, const QString& newClass, QUndoCommand* parent)
    : ComponentEditCmd(project, index, parent)
    , newClass(newClass)
{
    setText(QStringLiteral("Edit class -> %1").arg(newClass));
    // Taken here and not in redo, because redo can run many times and would record the new class
    // as the old one.
    if (const Component* c = target())
        oldClass = c->cls;
}

void EditComponentClassCmd::redo()
{
    if (Component* c = target()) {
        c->cls = newClass;
        markEdited(*c);
    }
}

void EditComponentClassCmd::undo()
{
    if (Component* c = target()) {
        c->cls = oldClass;
        restoreEdited(*c);
    }
}

// ---- Device name ----

EditComponentDeviceNameCmd::EditComponentDeviceNameCmd(Project* project, int index, const QString& newName,
                                                       QUndoCommand* parent)
    : ComponentEditCmd(project, index, parent)
    , newName(newName)
{
    setText(QStringLiteral("Edit device name -> %1").arg(newName));
    if (const Component* c = target())
        oldName = c->deviceName;
}

void EditComponentDeviceNameCmd::redo()
{
    if (Component* c = target()) {
        c->deviceName = newName;
        markEdited(*c);
    }
}

void EditComponentDeviceNameCmd::undo()
{
    if (Component* c = target()) {
        c->deviceName = oldName;
        restoreEdited(*c);
    }
}

// ---- Mouser URL override ----

EditComponentMouserUrlCmd::EditComponentMouserUrlCmd(Project* project, int index, const QString& newUrl,
                                                     QUndoCommand* parent)
    : ComponentEditCmd(project, index, parent)
    , newUrl(newUrl)
{
    setText(QStringLiteral("Edit Mouser URL override"));
    if (const Component* c = target())
        oldUrl = c->mouserUrlOverride;
}

void EditComponentMouserUrlCmd::redo()
{
    if (Component* c = target()) {
        c->mouserUrlOverride = newUrl;
        markEdited(*c);
    }
}

void EditComponentMouserUrlCmd::undo()
{
    if (Component* c = target()) {
        c->mouserUrlOverride = oldUrl;
        restoreEdited(*c);
    }
}

// ---- Label visibility ----

EditComponentLabelVisCmd::EditComponentLabelVisCmd(Project* project, int index, int label, bool visible,
                                                   QUndoCommand* parent)
    : ComponentEditCmd(project, index, parent)
    , label(label)
    , visible(visible)
{
    setText(label == 0 ? QStringLiteral("Toggle refdes visibility") : QStringLiteral("Toggle value visibility"));
    if (const Component* c = target()) {
        oldVisible = label == 0 ? c->showRefdes : c->showValue;
        oldSet = label == 0 ? c->showRefdesSet : c->showValueSet;
    }
}

// Uses target() unchecked, so it may be called only after the caller has found the component, as
// redo and undo do.
void EditComponentLabelVisCmd::apply(bool shown, bool explicitlySet)
{
    Component* c = target();
    if (label == 0) {
        c->showRefdes = shown;
        c->showRefdesSet = explicitlySet;
    } else {
        c->showValue = shown;
        c->showValueSet = explicitlySet;
    }
}

void EditComponentLabelVisCmd::redo()
{
    if (Component* c = target()) {
        // A toggle counts as an explicit choice even when the visibility stays the same, so the
        // set flag becomes true here and returns to its recorded state on undo.
        apply(visible, true);
        markEdited(*c);
    }
}

void EditComponentLabelVisCmd::undo()
{
    if (Component* c = target()) {
        apply(oldVisible, oldSet);
        restoreEdited(*c);
    }
}

// ---- Label layout ----

EditComponentLabelLayoutCmd::EditComponentLabelLayoutCmd(Project* project, int index, int newSide, double newDistanceMm,
                                                         QUndoCommand* parent)
    : ComponentEditCmd(project, index, parent)
    , newSide(newSide)
    , newDistanceMm(newDistanceMm)
{
    setText(QStringLiteral("Edit label layout"));
    if (const Component* c = target()) {
        oldSide = int(c->labelSide);
        oldDistanceMm = c->labelDistanceMm;
        // Both anchors are recorded apart from the common side because they may differ. With the
        // reference at 2 and the value at 3, a new side of 0 moves both to 0, and undo gives back
        // 2 and 3.
        oldRefdesAnchor = int(c->refdesAnchor);
        oldValueAnchor = int(c->valueAnchor);
        oldLayoutSet = c->labelLayoutSet;
    }
}

void EditComponentLabelLayoutCmd::redo()
{
    if (Component* c = target()) {
        // The number is cast as it stands, so the caller has to pass a value that TextAnchor
        // defines.
        c->labelSide = TextAnchor(newSide);
        c->labelDistanceMm = newDistanceMm;
        c->labelLayoutSet = true;
        c->refdesAnchor = TextAnchor(newSide);
        c->valueAnchor = TextAnchor(newSide);
        markEdited(*c);
    }
}

void EditComponentLabelLayoutCmd::undo()
{
    if (Component* c = target()) {
        c->labelSide = TextAnchor(oldSide);
        c->labelDistanceMm = oldDistanceMm;
        c->labelLayoutSet = oldLayoutSet;
        c->refdesAnchor = TextAnchor(oldRefdesAnchor);
        c->valueAnchor = TextAnchor(oldValueAnchor);
        restoreEdited(*c);
    }
}

// ---- MPN ----

UpdateMpnCmd::UpdateMpnCmd(Project* project, int index, const QString& newMpn, const QList<ComponentPin>& newPins,
                           QUndoCommand* parent)
    : ComponentEditCmd(project, index, parent)
    , newMpn(newMpn)
    , newPins(newPins)
    , pinsGiven(!newPins.isEmpty())
{
    setText(QStringLiteral("Update MPN -> %1").arg(newMpn));
    if (const Component* c = target()) {
        oldMpn = c->ownMpn;
        oldPins = c->pins;
    }
}

void UpdateMpnCmd::redo()
{
    if (Component* c = target()) {
        c->ownMpn = newMpn;
        // An empty list means "leave the pins alone", so this command cannot be used to clear
        // them. Undo tests the same flag and therefore restores pins only if redo replaced them.
        if (pinsGiven)
            c->pins = newPins;
        markEdited(*c);
    }
}

void UpdateMpnCmd::undo()
{
    if (Component* c = target()) {
        c->ownMpn = oldMpn;
        if (pinsGiven)
            c->pins = oldPins;
        restoreEdited(*c);
    }
}

// ---- Voltage ----

EditComponentVoltageCmd::EditComponentVoltageCmd(Project* project, int index, const QString& newVoltage,
                                                 QUndoCommand* parent)
    : ComponentEditCmd(project, index, parent)
    , newVoltage(newVoltage)
{
    setText(QStringLiteral("Edit voltage -> %1").arg(newVoltage));
    // With a stale index the old voltage stays empty, and redo and undo pass over the component
    // for as long as target() finds none.
    if (const Component* c = target())
        oldVoltage = c->voltage;
}

void EditComponentVoltageCmd::redo()
{
    if (Component* c = target()) {
        c->voltage = newVoltage;
        markEdited(*c);
    }
}

void EditComponentVoltageCmd::undo()
{
    if (Component* c = target()) {
        c->voltage = oldVoltage;
        restoreEdited(*c);
    }
}
