#include "canvas/changesymbolcmd.h"

#include <QCoreApplication>

#include "model/componentclasses.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "symbols/custompartstore.h"
#include "symbols/symbolbinding.h"
#include "symbols/symbolfit.h"
#include "symbols/symbollibrary.h"

namespace {

// Scene units (0.8 mm): wire ends this close to a refitted pin follow it.
constexpr double kRefitTolerance = 8.0;

} // namespace

ChangeSymbolCmd::ChangeSymbolCmd(Project* project, SymbolLibrary* library, int componentIndex, const QString& newLibId,
                                 const QString& classHint, QUndoCommand* parent)
    : QUndoCommand(parent)
    , project(project)
    , library(library)
    , index(componentIndex)
    , newLibId(newLibId)
    , classHint(classHint)
{
    if (const Component* c = target())
        oldLibId = c->symbolRef;
    setText(QCoreApplication::translate("ChangeSymbolCmd", "Change Symbol -> %1").arg(newLibId));
    // A component bound to a symbol the library does not hold would lose its pins' drawing: such
    // a command does nothing and leaves the undo history at once.
    if (!library || newLibId.isEmpty() || !library->find(newLibId))
        setObsolete(true);
}

Component* ChangeSymbolCmd::target() const
{
    if (!project || index < 0 || index >= project->components.size())
        return nullptr;
    return &project->components[index];
}

// Steps shared by redo and undo once the component's own fields are set.
void ChangeSymbolCmd::settle()
{
    for (ComponentPin& pin : project->components[index].pins) {
        pin.detectedWireXy = pin.wireXy;
        pin.hasDetectedWireXy = true;
    }
    if (library)
        applySymbolFit(*project, library, kRefitTolerance);
    project->dirty = true;
}

void ChangeSymbolCmd::redo()
{
    if (isObsolete() || !target())
        return;
    componentsBefore = project->components;
    netsBefore = project->nets;
    // Taken after the copy above, so that writing through it leaves the copy alone.
    Component* c = target();

    if (!pinsCaptured) {
        oldPins = c->pins;
        pinsCaptured = true;
    }
    // Judged on the old symbol: its per-instance key ("R-R2") names no part on the new one.
    const bool ownWasStandIn = !mpnResolved && isMpnStandIn(*c, c->ownMpn);
    c->symbolRef = newLibId;

    if (!classResolved) {
        oldClass = c->cls;
        QString candidate = classHint.trimmed();
        if (candidate.isEmpty())
            candidate = classFromLibId(newLibId);
        if (!candidate.isEmpty() && candidate != oldClass) {
            newClass = candidate;
            classChanged = true;
        }
        classResolved = true;
    }
    metaMoved = false;
    if (classChanged) {
        c->cls = newClass;
        const QString from = bomGroupKey(oldClass, c->value);
        const QString to = bomGroupKey(newClass, c->value);
        // Metadata another part still uses stays under its key.
        if (!bomKeyUsedByOthers(*project, from, index)) {
            oldClassKey = captureBomKey(*project, from);
            newClassKey = captureBomKey(*project, to);
            metaMoved = mergeBomMetaInto(*project, from, to);
        }
    }

    if (!mpnResolved) {
        oldMpn = c->ownMpn;
        mpnResolved = true;
        if (usesStockLibrarySymbol(*c)) {
            const QString symbolName = componentSymbolName(*c);
            const QString own = c->ownMpn.trimmed();
            const CustomPartStore* store = project->partStore;
            const bool ownStored = !own.isEmpty() && store && store->contains(own);
            const bool nameStored = !symbolName.isEmpty() && store && store->contains(symbolName);
            if (!ownStored && !nameStored && !symbolName.isEmpty()) {
                const QString key = stockPartKey(symbolName, c->refdes);
                if (!key.isEmpty() && key != own) {
                    newMpn = key;
                    mpnChanged = true;
                }
            }
        } else if (ownWasStandIn) {
            // The old symbol's key goes: the part is the new symbol's stored part when that is one
            // (its name then stands where the MPN goes), else it gets the new symbol's key.
            const QString symbolName = componentSymbolName(*c);
            const CustomPartStore* store = project->partStore;
            const bool nameStored = !symbolName.isEmpty() && store && store->contains(symbolName);
            newMpn = nameStored ? QString() : stockPartKey(symbolName, c->refdes);
            mpnChanged = newMpn != c->ownMpn;
        }
    }
    if (mpnChanged) {
        // What the part's own entry held goes with it to its new key.
        const QString from = oldMpn.trimmed();
        const QString to = newMpn.trimmed();
        mpnMetaCopied = false;
        if (!from.isEmpty() && !to.isEmpty() && project->bomMeta.contains(from) && !project->bomMeta.contains(to)) {
            newMpnKey = captureBomKey(*project, to);
            project->bomMeta.insert(to, project->bomMeta.value(from));
            mpnMetaCopied = true;
        }
        c->ownMpn = newMpn;
    }

    if (library) {
        if (const SymbolDef* symbol = library->find(newLibId)) {
            c->pins = oldPins;
            applySymbol(*c, *symbol);
        }
    }
    settle();

    componentsAfter = project->components;
    netsAfter = project->nets;
    haveSnapshots = true;
}

void ChangeSymbolCmd::undo()
{
    Component* c = target();
    if (isObsolete() || !c)
        return;

    // Nothing has touched the sheet since the redo: put back exactly what it found, including
    // the pins and wire ends the refit moved on other parts.
    if (haveSnapshots && project->components == componentsAfter && project->nets == netsAfter) {
        project->components = componentsBefore;
        project->nets = netsBefore;
        if (metaMoved) {
            restoreBomKey(*project, newClassKey);
            restoreBomKey(*project, oldClassKey);
        }
        if (mpnMetaCopied)
            restoreBomKey(*project, newMpnKey);
        haveSnapshots = false;
        project->dirty = true;
        return;
    }

    c->symbolRef = oldLibId;
    if (mpnResolved && mpnChanged) {
        c->ownMpn = oldMpn;
        if (mpnMetaCopied)
            restoreBomKey(*project, newMpnKey);
    }
    // A class edited since the redo stays, and so does its metadata.
    if (classChanged && c->cls == newClass) {
        if (metaMoved) {
            restoreBomKey(*project, newClassKey);
            restoreBomKey(*project, oldClassKey);
        }
        c->cls = oldClass;
    }
    if (pinsCaptured)
        c->pins = oldPins;
    haveSnapshots = false;
    settle();
}
