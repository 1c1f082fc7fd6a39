/*
 * Undo command that adds a wire run to a net, joins the pins at both ends to it and, if asked,
 * merges another net into it. The constructor squares the run and copies the net to absorb. redo
 * logs its changes in lists and counters, and undo reverses them from the last to the first, so a
 * new step in redo needs its log and its counterpart in undo. Names are captured twice, before
 * redo's changes and before automatic naming, because nets are looked up by name.
 */
#include "canvas/wiredrawcmd.h"

#include <QtMath>

#include "model/project.h"

WireDrawCmd::WireDrawCmd(Project* project, const QString& netName, const QList<QPointF>& run, bool newNet,
                         const QString& absorbedNet, QUndoCommand* parent)
    : QUndoCommand(parent)
    , project(project)
    , netName(netName)
    , storedRun(storeRun(run))
    , newNet(newNet)
    , absorbedName(absorbedNet)
{
    setText(QStringLiteral("Draw wire on %1").arg(netName));
    // Copied at construction so that undo can put the net back whole at its old index. A name the
    // project does not have leaves the snapshot unfilled, and mergeApplies then declines.
    if (project && !absorbedName.isEmpty()) {
        absorbedIndex = project->indexOfNet(absorbedName);
        if (absorbedIndex >= 0)
            absorbedSnapshot = project->nets.at(absorbedIndex);
        else
            absorbedIndex = -1;
    }
}

// A run whose points all coincide shrinks to one point, and redo and undo then do nothing.
QList<QPointF> WireDrawCmd::storeRun(const QList<QPointF>& points)
{
    QList<QPointF> out;
    if (points.isEmpty())
        return out;
    out.append(points.first());
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QPointF p = points.at(i);
        const QPointF last = out.last();
        if (p == last)
            continue;
        const double dx = qAbs(p.x() - last.x());
        const double dy = qAbs(p.y() - last.y());
        // Under half a unit counts as straight: no corner for a rounding wobble.
        if (dx < 0.5 || dy < 0.5) {
            // The point is kept as given: (0,0) to (40,0.3) stays a single leg, not quite level.
            out.append(p);
            continue;
        }
        // The longer direction goes first: (0,0) to (30,10) turns at (30,0), and (0,0) to (10,30)
        // turns at (0,30).
        const QPointF corner = dx >= dy ? QPointF(p.x(), last.y()) : QPointF(last.x(), p.y());
        if (corner != last)
            out.append(corner);
        if (p != out.last())
            out.append(p);
    }
    return out;
}

WireDrawCmd::Names WireDrawCmd::captureNames(const Project& project)
{
    Names names;
    for (const Net& net : project.nets)
        names.nets.append(net.name);
    for (const Component& comp : project.components) {
        QStringList pinNets;
        for (const ComponentPin& pin : comp.pins)
            pinNets.append(pin.net);
        names.pins.append(pinNets);
    }
    names.nextAnonNetId = project.nextAnonNetId;
    names.valid = true;
    return names;
}

// The sizes are checked before the first write, so a refusal leaves the project untouched. Names
// are matched by position, so nets, components and pins must be back in their captured order.
bool WireDrawCmd::restoreNames(Project& project, const Names& names)
{
    if (!names.valid || names.nets.size() != project.nets.size() || names.pins.size() != project.components.size())
        return false;
    for (int c = 0; c < project.components.size(); ++c) {
        if (names.pins.at(c).size() != project.components.at(c).pins.size())
            return false;
    }
    for (int n = 0; n < project.nets.size(); ++n)
        project.nets[n].name = names.nets.at(n);
    for (int c = 0; c < project.components.size(); ++c) {
        QList<ComponentPin>& pins = project.components[c].pins;
        for (int k = 0; k < pins.size(); ++k)
            pins[k].net = names.pins.at(c).at(k);
    }
    project.nextAnonNetId = names.nextAnonNetId;
    return true;
}

bool WireDrawCmd::mergeApplies() const
{
    // A run that ends on its own net absorbs nothing.
    return !absorbedName.isEmpty() && !absorbedSnapshot.name.isEmpty() && absorbedName != netName;
}

void WireDrawCmd::joinPinsAt(const QPointF& end, int netIndex)
{
    for (int c = 0; c < project->components.size(); ++c) {
        Component& comp = project->components[c];
        for (int k = 0; k < comp.pins.size(); ++k) {
            ComponentPin& pin = comp.pins[k];
            const double dx = pin.wireXy.x() - end.x();
            const double dy = pin.wireXy.y() - end.y();
            // The distance is squared: an offset of (0.5,0.5) gives 0.5 and joins, (1,0.5) gives
            // 1.25 and does not.
            if (dx * dx + dy * dy > 1.0 || pin.net == netName)
                continue;
            bool seen = false;
            for (const PinNetChange& ch : pinNetChanges)
                seen = seen || (ch.component == c && ch.pin == k);
            if (seen)
                continue;

            const QPair<QString, QString> ref(comp.refdes, pin.number);
            // A pin is on one net only: it leaves the net it was on.
            if (!pin.net.isEmpty()) {
                const int old = project->indexOfNet(pin.net);
                if (old >= 0 && old != netIndex) {
                    QList<QPair<QString, QString>>& oldRefs = project->nets[old].pins;
                    const int at = int(oldRefs.indexOf(ref));
                    if (at >= 0) {
                        oldRefs.removeAt(at);
                        // The position lets undo put the reference back at its old place in the
                        // list.
                        removedPinRefs.append({pin.net, at, ref});
                    }
                }
            }
            pinNetChanges.append({c, k, pin.net});
            pin.net = netName;

            QList<QPair<QString, QString>>& refs = project->nets[netIndex].pins;
            // The net may list the pin already; such a reference is not logged, so undo leaves it
            // in place.
            if (!refs.contains(ref)) {
                refs.append(ref);
                addedPinRefs.append(ref);
            }
        }
    }
}

void WireDrawCmd::redo()
{
    if (!project || storedRun.size() < 2)
        return;
    // The first redo notes the counter it finds; a repeat after undo moves it there again. With 4
    // before and 5 found, undo returns to 4 and the next redo to 5. A negative anonCounterBefore
    // turns this off.
    if (anonCounterBefore >= 0) {
        if (anonCounterAfter < 0)
            anonCounterAfter = project->nextAnonNetId;
        else if (project->nextAnonNetId == anonCounterBefore)
            project->nextAnonNetId = anonCounterAfter;
    }
    // Captured before a net is added, as restoreNames compares net counts, and after the counter
    // step, as undo compares the restored counter with anonCounterAfter.
    namesBefore = captureNames(*project);

    createdNet = project->indexOfNet(netName) < 0;
    if (createdNet) {
        Net net;
        net.name = netName;
        project->nets.append(net);
    }
    mergedSegments = 0;
    mergedPinRefs = 0;

    if (mergeApplies()) {
        const int from = project->indexOfNet(absorbedName);
        if (from >= 0) {
            const Net absorbed = project->nets.takeAt(from);
            // Looked up after takeAt, which shifts later nets down: with the absorbed net at 1, a
            // target at 3 is now at 2.
            int into = project->indexOfNet(netName);
            if (into < 0) {
                Net net;
                net.name = netName;
                project->nets.append(net);
                into = int(project->nets.size()) - 1;
            }
            Net& target = project->nets[into];
            // Wires and pin references are appended without a check for duplicates and counted,
            // because undo drops that many from the end.
            for (const QList<QPointF>& seg : absorbed.segments) {
                target.segments.append(seg);
                ++mergedSegments;
            }
            for (const auto& ref : absorbed.pins) {
                target.pins.append(ref);
                ++mergedPinRefs;
            }
            for (Component& comp : project->components) {
                for (ComponentPin& pin : comp.pins) {
                    if (pin.net == absorbed.name)
                        pin.net = netName;
                }
            }
        }
    }

    const int netIndex = project->indexOfNet(netName);
    if (netIndex < 0)
        return;
    project->nets[netIndex].segments.append(storedRun);

    pinNetChanges.clear();
    addedPinRefs.clear();
    removedPinRefs.clear();
    // Joining comes after the merge, so pins that named the absorbed net already carry netName and
    // are skipped.
    joinPinsAt(storedRun.first(), netIndex);
    joinPinsAt(storedRun.last(), netIndex);

    // undo returns to this capture first, since its lookups by netName would miss a net that
    // automatic naming has renamed.
    namesUnnamed = captureNames(*project);
    const int at = project->indexOfNet(netName);
    project->assignNetNames();
    resolved = at >= 0 && at < project->nets.size() ? project->nets.at(at).name : netName;
    // The entry names the net as the sheet shows it once named, not the placeholder it was drawn on.
    setText(QStringLiteral("Draw wire on %1").arg(resolved));
    project->dirty = true;
}

void WireDrawCmd::undo()
{
    if (!project || storedRun.size() < 2)
        return;

    // Back to the names redo worked with, before its automatic naming.
    if (!restoreNames(*project, namesUnnamed) && !resolved.isEmpty() && resolved != netName) {
        // The capture no longer fits the project, so just this net's name is put back, on the net
        // and on its pins.
        const int n = project->indexOfNet(resolved);
        if (n >= 0)
            project->nets[n].name = netName;
        for (Component& comp : project->components) {
            for (ComponentPin& pin : comp.pins) {
                if (pin.net == resolved)
                    pin.net = netName;
            }
        }
    }

    int netIndex = project->indexOfNet(netName);
    if (netIndex >= 0) {
        QList<QPair<QString, QString>>& refs = project->nets[netIndex].pins;
        for (qsizetype i = addedPinRefs.size() - 1; i >= 0; --i) {
            const qsizetype at = refs.lastIndexOf(addedPinRefs.at(i));
            if (at >= 0)
                refs.removeAt(at);
        }
    }
    for (qsizetype i = pinNetChanges.size() - 1; i >= 0; --i) {
        const PinNetChange& ch = pinNetChanges.at(i);
        if (ch.component < 0 || ch.component >= project->components.size())
            continue;
        QList<ComponentPin>& pins = project->components[ch.component].pins;
        if (ch.pin >= 0 && ch.pin < pins.size())
            pins[ch.pin].net = ch.oldNet;
    }
    // Backwards, so that each position fits again: B then C taken from A, B, C are both logged at
    // 1, and putting back C, then B, restores the order.
    for (qsizetype i = removedPinRefs.size() - 1; i >= 0; --i) {
        const PinRefRemoval& r = removedPinRefs.at(i);
        const int n = project->indexOfNet(r.net);
        if (n < 0)
            continue;
        QList<QPair<QString, QString>>& refs = project->nets[n].pins;
        refs.insert(qBound(0, r.position, int(refs.size())), r.ref);
    }
    pinNetChanges.clear();
    addedPinRefs.clear();
    removedPinRefs.clear();

    netIndex = project->indexOfNet(netName);
    // redo appended the run after the merged wires, so it comes off before them.
    if (netIndex >= 0 && !project->nets[netIndex].segments.isEmpty())
        project->nets[netIndex].segments.removeLast();

    if (mergeApplies() && netIndex >= 0) {
        Net& net = project->nets[netIndex];
        for (int i = 0; i < mergedSegments && !net.segments.isEmpty(); ++i)
            net.segments.removeLast();
        for (int i = 0; i < mergedPinRefs && !net.pins.isEmpty(); ++i)
            net.pins.removeLast();
        // Pins of both nets carry netName now; the snapshot's references tell which ones go back.
        for (Component& comp : project->components) {
            for (ComponentPin& pin : comp.pins) {
                if (pin.net == netName && absorbedSnapshot.pins.contains(qMakePair(comp.refdes, pin.number)))
                    pin.net = absorbedSnapshot.name;
            }
        }
        // The old index matters because restoreNames matches names to nets by position.
        project->nets.insert(qBound(0, absorbedIndex, int(project->nets.size())), absorbedSnapshot);
    }

    // The net redo had to create goes again once it is empty, even when the caller did not
    // flag it as new.
    netIndex = project->indexOfNet(netName);
    // The removal also brings the net count back to that of namesBefore, without which
    // restoreNames would refuse.
    if ((newNet || createdNet) && netIndex >= 0 && project->nets.at(netIndex).segments.isEmpty() &&
        project->nets.at(netIndex).pins.isEmpty())
        project->nets.removeAt(netIndex);

    // The names as redo found them, so that undo spends no anonymous number and renames nothing.
    if (!restoreNames(*project, namesBefore))
        project->assignNetNames();
    else if (anonCounterBefore >= 0 && project->nextAnonNetId == anonCounterAfter)
        project->nextAnonNetId = anonCounterBefore;
    project->dirty = true;
}
