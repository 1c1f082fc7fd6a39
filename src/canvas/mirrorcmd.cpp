#include "canvas/mirrorcmd.h"

#include "model/project.h"

namespace {

int wrapDegrees(qint64 degrees)
{
    qint64 r = degrees % 360;
    if (r < 0)
        r += 360;
    return int(r);
}

QPointF reflect(const QPointF& p, const QPointF& centre, int axis)
{
    if (axis == 0)
        return QPointF(2.0 * centre.x() - p.x(), p.y());
    return QPointF(p.x(), 2.0 * centre.y() - p.y());
}

}  // namespace

MirrorCmd::MirrorCmd(Project* project, QList<int> indices, int axis, QUndoCommand* parent)
    : QUndoCommand(parent)
    , project(project)
    , indices(std::move(indices))
    , axis(axis)
{
    setText(QStringLiteral("Mirror %1 component(s) (%2)")
                .arg(this->indices.size())
                .arg(axis == 0 ? QStringLiteral("horizontal") : QStringLiteral("vertical")));
    captureState();
}

void MirrorCmd::captureState()
{
    pinTransforms.clear();
    pointMoves.clear();
    if (!project)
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
            const QPointF wire = reflect(pin.wireXy, centre, axis);
            pinTransforms.append({c, k, pos, reflect(pos, centre, axis), pin.wireXy, wire});
            sources.append({c, k, pin.wireXy, wire - pin.wireXy});
        }
    }
    pointMoves = attachedWirePointMoves(*project, sources);
}

void MirrorCmd::apply(bool forward)
{
    if (!project)
        return;
    for (const int c : indices) {
        if (c < 0 || c >= project->components.size())
            continue;
        Component& comp = project->components[c];
        comp.mirrored = !comp.mirrored;
        if (axis != 0)
            comp.rotation = wrapDegrees(qint64(comp.rotation) + (forward ? 180 : -180));
    }
    applyPinTransforms(*project, pinTransforms, forward);
    applyWirePointMoves(*project, pointMoves, forward);
    project->dirty = true;
}

void MirrorCmd::applyRedo()
{
    apply(true);
}

void MirrorCmd::applyUndo()
{
    apply(false);
}
