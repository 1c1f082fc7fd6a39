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
    : MirrorCmd(project, nullptr, std::move(indices), axis, parent)
{ }

MirrorCmd::MirrorCmd(Project* project, const SymbolLibrary* library, QList<int> indices, int axis, QUndoCommand* parent)
    : OrientComponentsCmd(project, library, std::move(indices), parent)
    , axis(axis)
{
    setText(QStringLiteral("Mirror %1 component(s) (%2)")
                .arg(this->indices().size())
                .arg(axis == 0 ? QStringLiteral("horizontal") : QStringLiteral("vertical")));
    capture([axis](const Component& c, const QPointF& p) {
        return flip(p, c.xy, flipMapping(c.rotation, c.mirrored, axis));
    });
}

void MirrorCmd::orient(Component& component, bool /*forward*/) const
{
    // A flip is its own inverse: the same toggle and half turn undo it.
    component.mirrored = !component.mirrored;
    if (axis != 0)
        component.rotation = int(normalizedDegrees(qint64(component.rotation) + 180));
}
