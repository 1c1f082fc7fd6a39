/*
 * Routes a list of nets as one undoable step. The constructor copies the present wiring of the
 * named nets; redo then clears and rewires them in list order through routeOne, which looks up pin
 * positions, hands them to a MazeRouter and stores the wires it returns. Undo writes the copies
 * back. Nets are looked up by name each time, so their positions in the project's list may change
 * between calls.
 */
#include "canvas/autoroutenetscmd.h"

#include <QSettings>

#include <cmath>

#include "canvas/mazerouter.h"
#include "model/project.h"

AutoRouteNetsCmd::AutoRouteNetsCmd(Project* project, const QStringList& netNames, QUndoCommand* parent)
    : QUndoCommand(parent)
    , project(project)
    , names(netNames)
{
    setText(QStringLiteral("Auto-route %1 net%2")
                .arg(names.size())
                .arg(names.size() == 1 ? QString() : QStringLiteral("s")));
    if (!project)
        return;
    for (const QString& name : names) {
        const int n = project->indexOfNet(name);
        // A name listed twice is saved once, and an unknown name gets no entry, so undo passes
        // over it.
        if (n >= 0 && !savedWiring.contains(name))
            savedWiring.insert(name, project->nets.at(n).segments);
    }
}

void AutoRouteNetsCmd::routeOne(const QString& name, int gridStep)
{
    const int n = project->indexOfNet(name);
    if (n < 0) {
        msgs.append(QStringLiteral("Net %1: not found").arg(name));
        return;
    }
    // Cleared before the pin checks, so a net with too few pins or pin positions is left without
    // wiring until undo.
    project->nets[n].segments.clear();
    const QList<QPair<QString, QString>> refs = project->nets.at(n).pins;
    if (refs.size() < 2) {
        msgs.append(QStringLiteral("Net %1: needs at least 2 pins").arg(name));
        return;
    }

    QList<QPointF> points;
    // Missing pins leave gaps: with references 0, 1 and 2 and no pin found for 1, this holds 0 and
    // 2, so a failed point 1 is reported as reference 2.
    QList<int> pointRef; // pin reference behind each point
    QStringList missing;
    for (int r = 0; r < refs.size(); ++r) {
        const auto& [reference, number] = refs.at(r);
        bool found = false;
        for (const Component& comp : project->components) {
            if (comp.refdes != reference)
                continue;
            for (const ComponentPin& pin : comp.pins) {
                if (pin.number == number) {
                    points.append(pin.wireXy);
                    pointRef.append(r);
                    found = true;
                    break;
                }
            }
            // Without a match the search goes on, as another component may carry the same refdes
            // and hold the pin.
            if (found)
                break;
        }
        if (!found)
            missing.append(reference + QLatin1Char('-') + number);
    }
    if (!missing.isEmpty())
        msgs.append(QStringLiteral("Net %1: missing pin(s) %2").arg(name, missing.join(QStringLiteral(", "))));
    if (points.size() < 2)
        return;

    MazeRouter router(points);
    router.buildObstacleGrid(*project, name, gridStep < 2 ? 1 : gridStep);
    QList<int> failed;
    const QList<QList<QPointF>> wires = router.routeNet(&failed);
    QList<QList<QPointF>>& segments = project->nets[project->indexOfNet(name)].segments;
    for (const QList<QPointF>& wire : wires) {
        // One-point wires are neither stored nor counted.
        if (wire.size() > 1) {
            segments.append(wire);
            ++added;
        }
    }
    for (int i : std::as_const(failed)) {
        QString what;
        if (i >= 0 && i < pointRef.size()) {
            const auto& [reference, number] = refs.at(pointRef.at(i));
            what = reference + QLatin1Char('-') + number;
        } else {
            what = QStringLiteral("pin %1").arg(i);
        }
        msgs.append(QStringLiteral("Net %1: could not route %2 (no clear path)").arg(name, what));
    }
}

void AutoRouteNetsCmd::redo()
{
    if (!project)
        return;
    msgs.clear();
    added = 0;
    const double gridMm = QSettings().value(QStringLiteral("ui/grid_mm"), 1.27).toDouble();
    const double step = std::round(gridMm * 10.0);
    // The default 1.27 gives 12.7, rounded to 13. The range is checked before the cast because
    // converting a NaN or a too large double to int is undefined; such values fall back to 1.
    const int gridStep = std::isfinite(step) && step >= 1.0 && step <= 1e6 ? int(step) : 1;
    for (const QString& name : std::as_const(names))
        routeOne(name, gridStep);
    project->dirty = true;
}

void AutoRouteNetsCmd::undo()
{
    if (!project)
        return;
    for (auto it = savedWiring.constBegin(); it != savedWiring.constEnd(); ++it) {
        const int n = project->indexOfNet(it.key());
        if (n >= 0)
            project->nets[n].segments = it.value();
    }
    project->dirty = true;
}
