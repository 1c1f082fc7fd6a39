#include "canvas/rotatecmd.h"

#include <cmath>

#include "model/angles.h"
#include "model/project.h"

namespace { } // namespace

QPointF rotatePointAbout(const QPointF& point, const QPointF& centre, int degrees)
{
    const int a = normalizedDegrees(degrees);
    const QPointF d = point - centre;
    QPointF turned;
    switch (a) {
    case 0:
        turned = d;
        break;
    case 90:
        turned = QPointF(-d.y(), d.x());
        break;
    case 180:
        turned = QPointF(-d.x(), -d.y());
        break;
    case 270:
        turned = QPointF(d.y(), -d.x());
        break;
    default: {
        const double rad = a * M_PI / 180.0;
        turned = QPointF(std::cos(rad) * d.x() - std::sin(rad) * d.y(), std::sin(rad) * d.x() + std::cos(rad) * d.y());
        break;
    }
    }
    return centre + turned;
}

RotateCmd::RotateCmd(Project* project, QList<int> indices, int degrees, QUndoCommand* parent)
    : QUndoCommand(parent)
    , project(project)
    , indices(std::move(indices))
    , degrees(degrees)
{
    setText(QStringLiteral("Rotate %1 component(s) by %2 deg").arg(this->indices.size()).arg(degrees));
    captureState();
}

void RotateCmd::captureState()
{
    pinTransforms.clear();
    pointMoves.clear();
    if (!project || degrees % 90 != 0)
        return;
    QList<WireDragSource> sources;
    for (const int c : indices) {
        if (c < 0 || c >= project->components.size())
            continue;
        const Component& comp = project->components.at(c);
        const QPointF centre = comp.xy;
        for (int k = 0; k < comp.pins.size(); ++k) {
            const ComponentPin& pin = comp.pins.at(k);
            const QPointF pos(pin.x, pin.y);
            const QPointF wire = rotatePointAbout(pin.wireXy, centre, degrees);
            pinTransforms.append({c, k, pos, rotatePointAbout(pos, centre, degrees), pin.wireXy, wire});
            sources.append({c, k, pin.wireXy, wire - pin.wireXy});
        }
    }
    pointMoves = attachedWirePointMoves(*project, sources);
}

void RotateCmd::apply(bool forward)
{
    if (!project)
        return;
    for (const int c : indices) {
        if (c < 0 || c >= project->components.size())
            continue;
        Component& comp = project->components[c];
        comp.rotation = int(normalizedDegrees(qint64(comp.rotation) + (forward ? degrees : -qint64(degrees))));
    }
    applyPinTransforms(*project, pinTransforms, forward);
    applyWirePointMoves(*project, pointMoves, forward);
    project->dirty = true;
}

void RotateCmd::redo()
{
    apply(true);
}

void RotateCmd::undo()
{
    apply(false);
}
