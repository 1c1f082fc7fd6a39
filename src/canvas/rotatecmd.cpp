/*
 * Turns components about their own positions. The constructor hands the base class a point mapping
 * for quarter turns, while orient changes the stored angle in either direction.
 */
#include "canvas/rotatecmd.h"

#include <cmath>

#include "model/angles.h"
#include "model/project.h"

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
        // With y down, (10, 0) goes to (0, 10): from right of the centre to below it. Swapping
        // coordinates avoids the rounding of sine and cosine.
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
    : RotateCmd(project, nullptr, std::move(indices), degrees, parent)
{ }

RotateCmd::RotateCmd(Project* project, const SymbolLibrary* library, QList<int> indices, int degrees,
                     QUndoCommand* parent)
    : OrientComponentsCmd(project, library, std::move(indices), parent)
    , degrees(degrees)
{
    setText(QStringLiteral("Rotate %1 component(s) by %2 deg").arg(this->indices().size()).arg(degrees));
    if (degrees % 90 == 0)
        capture([degrees](const Component& c, const QPointF& p) { return rotatePointAbout(p, c.xy, degrees); });
}

void RotateCmd::orient(Component& component, bool forward) const
{
    // The sum is made in 64 bits so that neither adding nor negating can overflow an int. Undoing
    // 90 from 0 gives -90, stored as 270.
    component.rotation = int(normalizedDegrees(qint64(component.rotation) + (forward ? degrees : -qint64(degrees))));
}
