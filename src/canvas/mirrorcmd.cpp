#include "canvas/mirrorcmd.h"

#include "model/angles.h"
#include "model/project.h"
#include "symbols/symbolfit.h"

namespace {

// The orientation a component has after the flip: the mirror flag toggled, and for a vertical
// flip half a turn more.
int flippedRotation(int rotation, int axis)
{
    return axis == 0 ? rotation : int(normalizedDegrees(qint64(rotation) + 180));
}

// Where the flip takes a point of the component: from its drawn place under the old orientation
// to the same symbol point under the new one. At 0 and 180 degrees that is the plain reflection
// through the component position; at 90 and 270 degrees the toggled mirror flag flips the symbol
// along its own axis, and the pins must land where the symbol then draws them.
QTransform flipMapping(int rotation, bool mirrored, int axis)
{
    const QTransform before = symbolItemTransform(rotation, mirrored);
    const QTransform after = symbolItemTransform(flippedRotation(rotation, axis), !mirrored);
    return before.inverted() * after;
}

QPointF flip(const QPointF& p, const QPointF& centre, const QTransform& mapping)
{
    return centre + mapping.map(p - centre);
}

} // namespace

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
        const QTransform mapping = flipMapping(comp.rotation, comp.mirrored, axis);
        for (int k = 0; k < comp.pins.size(); ++k) {
            const ComponentPin& pin = comp.pins.at(k);
            const QPointF pos(pin.x, pin.y);
            const QPointF wire = flip(pin.wireXy, centre, mapping);
            pinTransforms.append({c, k, pos, flip(pos, centre, mapping), pin.wireXy, wire});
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
            comp.rotation = int(normalizedDegrees(qint64(comp.rotation) + (forward ? 180 : -180)));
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
