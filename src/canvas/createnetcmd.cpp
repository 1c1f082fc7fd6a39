/*
 * Moves a list of component pins onto one freshly appended net as an undoable step. redo changes
 * each pin's net field and the nets' pin lists together and notes where each pin came from; then
 * it drops the nets that lost their last pin and lets the project name its nets again. undo takes
 * back names, new net, emptied nets and pins, in that order. Each redo rebuilds the saved state,
 * so undo fits only the redo just before it.
 */
#include "canvas/createnetcmd.h"

#include "model/project.h"

bool findComponentPin(const Project& project, const QString& reference, const QString& pinNumber, int* componentIndex,
                      int* pinIndex)
{
    const QString wanted = reference.trimmed();
    for (int c = 0; c < project.components.size(); ++c) {
        const Component& comp = project.components.at(c);
        if (comp.refdes.trimmed().compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        // A component that matches but lacks the pin doesn't end the search, so a later one with
        // the same reference is still tried.
        for (int k = 0; k < comp.pins.size(); ++k) {
            if (comp.pins.at(k).number == pinNumber) {
                if (componentIndex)
                    *componentIndex = c;
                if (pinIndex)
                    *pinIndex = k;
                return true;
            }
        }
    }
    return false;
}

CreateNetCmd::CreateNetCmd(Project* project, const QString& name, const QList<QPair<QString, QString>>& pins,
                           QUndoCommand* parent)
    : QUndoCommand(parent)
    , project(project)
    , name(name)
    , pins(pins)
{
    setText(QStringLiteral("Create net %1").arg(name));
}

void CreateNetCmd::redo()
{
    if (!project)
        return;
    oldNets.clear();
    removals.clear();

    Net net;
    net.name = name;
    net.userNamed = true;
    project->nets.append(net);
    createdIndex = int(project->nets.size()) - 1;

    for (const auto& [reference, number] : std::as_const(pins)) {
        int c = -1;
        int k = -1;
        if (!findComponentPin(*project, reference, number, &c, &k)) {
            // Placeholders keep oldNets and removals in step with pins, because undo reads all
            // three by the same index.
            oldNets.append(QString());
            removals.append(Removal());
            continue;
        }
        Component& comp = project->components[c];
        ComponentPin& pin = comp.pins[k];
        oldNets.append(pin.net);
        // Built from the component's own spelling, not the caller's, because indexOf below
        // compares exactly.
        const QPair<QString, QString> ref(comp.refdes, pin.number);
        Removal removal;
        if (!pin.net.isEmpty()) {
            const int old = project->indexOfNet(pin.net);
            if (old >= 0 && old != createdIndex) {
                QList<QPair<QString, QString>>& refs = project->nets[old].pins;
                const int at = int(refs.indexOf(ref));
                if (at >= 0) {
                    refs.removeAt(at);
                    removal = {pin.net, at, true};
                }
            }
        }
        removals.append(removal);
        pin.net = name;
        project->nets[createdIndex].pins.append(ref);
    }
    removeEmptiedNets();
    // A net named after its pins takes its name from the pins it keeps.
    namesBeforeNaming = WireDrawCmd::captureNames(*project);
    project->assignNetNames();
    project->dirty = true;
}

void CreateNetCmd::removeEmptiedNets()
{
    emptied.clear();
    QStringList left;
    for (const Removal& r : std::as_const(removals)) {
        if (r.removed && !left.contains(r.net))
            left.append(r.net);
    }
    // Stopping before createdIndex leaves out the new net. A net that had no pins before this
    // command stays, since left names only nets that lost a pin here.
    for (int n = 0; n < createdIndex; ++n) {
        const Net& net = project->nets.at(n);
        if (net.pins.isEmpty() && left.contains(net.name))
            emptied.append({n, net});
    }
    // Highest index first keeps the recorded indices valid, and each net removed lies below the
    // new one. With the new net at 3 and nets 0 and 2 emptied, createdIndex goes 3, 2, 1.
    for (int i = int(emptied.size()) - 1; i >= 0; --i) {
        project->nets.removeAt(emptied.at(i).index);
        --createdIndex;
    }
    for (const EmptiedNet& e : std::as_const(emptied))
        project->nets[createdIndex].segments.append(e.net.segments);
}

void CreateNetCmd::undo()
{
    if (!project || createdIndex < 0)
        return;
    // The names were captured after the emptied nets had gone, so they go back while the list
    // still has that shape.
    WireDrawCmd::restoreNames(*project, namesBeforeNaming);
    if (createdIndex < project->nets.size() && project->nets.at(createdIndex).name == name) {
        project->nets.removeAt(createdIndex);
    } else {
        // The new net came last: the latest net of its name.
        for (int n = int(project->nets.size()) - 1; n >= 0; --n) {
            if (project->nets.at(n).name == name) {
                project->nets.removeAt(n);
                break;
            }
        }
    }
    // Ascending order puts each net back at its old index. The copies hold no pins yet; the loop
    // below refills them.
    for (const EmptiedNet& e : std::as_const(emptied))
        project->nets.insert(qBound(0, e.index, int(project->nets.size())), e.net);
    emptied.clear();
    // Last first: each pin reference goes back to the place it had when it was taken out, after
    // the later removals from the same net are already undone.
    for (int i = int(pins.size()) - 1; i >= 0; --i) {
        int c = -1;
        int k = -1;
        if (!findComponentPin(*project, pins.at(i).first, pins.at(i).second, &c, &k))
            continue;
        Component& comp = project->components[c];
        comp.pins[k].net = oldNets.value(i);
        if (i < removals.size() && removals.at(i).removed) {
            // Looked up by name, as a Removal holds no net index.
            const int n = project->indexOfNet(removals.at(i).net);
            if (n >= 0) {
                QList<QPair<QString, QString>>& refs = project->nets[n].pins;
                refs.insert(qBound(0, removals.at(i).position, int(refs.size())), {comp.refdes, comp.pins[k].number});
            }
        }
    }
    // Makes another undo without a redo do nothing.
    createdIndex = -1;
    project->dirty = true;
}
