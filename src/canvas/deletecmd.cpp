/*
 * Deletes components and then brings the nets' pin lists into line with the parts that remain. The
 * constructor copies the components, redo takes them out and logs each pin listing it drops, and
 * undo replays that log backwards before it puts the components back. The saved indices are
 * positions in the lists as they stood, so the commands around this one must be undone and redone
 * in stack order.
 */
#include "canvas/deletecmd.h"

#include <QHash>
#include <QSet>

#include <algorithm>

#include "model/pinnets.h"
#include "model/project.h"

DeleteCmd::DeleteCmd(Project* project, QList<int> indices, QUndoCommand* parent)
    : QUndoCommand(parent)
    , project(project)
{
    if (project) {
        // Sorting first lets unique drop repeats: 3, 1, 3 becomes 1, 3. A repeat would make redo
        // remove a second, wrong component.
        std::sort(indices.begin(), indices.end());
        indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
        for (const int index : indices) {
            if (index >= 0 && index < project->components.size())
                removed.append({index, project->components.at(index)});
        }
    }
    setText(QStringLiteral("Delete %1 component(s)").arg(removed.size()));
}

void DeleteCmd::redo()
{
    if (!project)
        return;
    // From the highest index down, so the lower indices stay valid.
    for (auto it = removed.crbegin(); it != removed.crend(); ++it) {
        if (it->index >= 0 && it->index < project->components.size())
            project->components.removeAt(it->index);
    }

    // A net lists a pin as often as the parts left that have it there.
    QSet<QPair<QString, QString>> gone;
    for (const RemovedComponent& r : std::as_const(removed)) {
        for (const ComponentPin& pin : r.component.pins)
            gone.insert({r.component.refdes, pin.number});
    }
    listings.clear();
    namesBefore = WireDrawCmd::Names();
    if (!gone.isEmpty()) {
        // Taken after the components are gone, so that it covers only the parts that remain.
        const QHash<QString, QList<int>> byReference = pinHoldersByReference(*project);
        for (int n = 0; n < project->nets.size(); ++n) {
            Net& net = project->nets[n];
            QHash<QPair<QString, QString>, int> kept;
            QHash<QPair<QString, QString>, int> wantedOf;
            for (int i = 0; i < net.pins.size();) {
                const QPair<QString, QString> entry = net.pins.at(i);
                if (!gone.contains(entry)) {
                    ++i;
                    continue;
                }
                auto wanted = wantedOf.constFind(entry);
                if (wanted == wantedOf.constEnd())
                    wanted = wantedOf.insert(
                        entry, pinListingsWanted(*project, byReference, net.name, entry.first, entry.second));
                // With one listing wanted and two present, the first passes at 0 < 1; the second
                // fails at 1 < 1 and is removed.
                if (kept.value(entry) < *wanted) {
                    ++kept[entry];
                    ++i;
                    continue;
                }
                listings.append({n, i, entry});
                // i stays put, because the next entry has moved into this position.
                net.pins.removeAt(i);
            }
        }
    }
    if (!listings.isEmpty()) {
        namesBefore = WireDrawCmd::captureNames(*project);
        project->assignNetNames();
    }
    project->dirty = true;
}

void DeleteCmd::undo()
{
    if (!project)
        return;
    WireDrawCmd::restoreNames(*project, namesBefore);
    // Positions were noted as the list shrank: taking P and Q out of P, Q, R logs 0 twice.
    // Backwards, Q returns at 0 and then P goes in before it.
    for (auto it = listings.crbegin(); it != listings.crend(); ++it) {
        if (it->net < 0 || it->net >= project->nets.size())
            continue;
        QList<QPair<QString, QString>>& pins = project->nets[it->net].pins;
        pins.insert(std::clamp(it->position, 0, int(pins.size())), it->entry);
    }
    listings.clear();
    for (const RemovedComponent& r : removed) {
        const int at = std::clamp(r.index, 0, int(project->components.size()));
        project->components.insert(at, r.component);
    }
    project->dirty = true;
}
