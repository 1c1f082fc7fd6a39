/*
 * Chooses where a component's labels go by counting which way its pins point on the sheet. Each
 * pin is reduced to one of four directions in the symbol's own frame, turned and mirrored like the
 * component, and tallied; the tallies then select a side.
 */
#include "symbols/fieldside.h"

#include <cmath>

#include "model/angles.h"
#include "model/component.h"
#include "symbols/symboldef.h"

namespace {

// Direction a pin leaves the body: 0 +x, 1 +y, 2 -x, 3 -y (symbol frame, Y up).
int directionCode(const SymbolPin& pin, const QPointF& centre)
{
    // Only exact quarter turns are taken from the angle; other angles fall back to where the pin
    // lies relative to the body's centre.
    switch (normalizedDegrees(pin.angle)) {
    case 0:
        return 0;
    case 90:
        return 1;
    case 180:
        return 2;
    case 270:
        return 3;
    default:
        break;
    }
    const double dx = pin.x - centre.x();
    const double dy = pin.y - centre.y();
    // The larger offset wins, and a tie goes to the x axis: offsets of 3 and -5 give 3 (-y), while
    // 4 and 4 give 0 (+x).
    if (std::abs(dx) >= std::abs(dy))
        return dx >= 0 ? 0 : 2;
    return dy >= 0 ? 1 : 3;
}

} // namespace

bool chooseFieldSide(const Component& component, const SymbolDef* symbol, TextAnchor* side, double* distanceMm)
{
    if (!symbol)
        return false;
    const QRectF bounds = symbol->boundingRectForUnit(component.unit, component.bodyStyle);
    if (bounds.isEmpty())
        return false;
    const QPointF centre = bounds.center();

    int plusX = 0;
    int minusX = 0;
    int plusY = 0;
    int minusY = 0;
    const int rotation = normalizedDegrees(component.rotation);
    for (const SymbolPin& pin : symbol->pinsForUnit(component.unit, component.bodyStyle)) {
        static const double unitX[] = {1, 0, -1, 0};
        static const double unitY[] = {0, 1, 0, -1};
        const int code = directionCode(pin, centre);
        double x = unitX[code];
        double y = unitY[code];
        // Quarter turns run counterclockwise with Y up: at 90 degrees a pin pointing to (1, 0)
        // ends at (0, 1).
        if (rotation == 90) {
            const double t = x;
            x = -y;
            y = t;
        } else if (rotation == 180) {
            x = -x;
            y = -y;
        } else if (rotation == 270) {
            const double t = x;
            x = y;
            y = -t;
        }
        // The mirror comes after the rotation; swapping them would flip the wrong axis at 90 and
        // 270 degrees.
        if (component.mirrored)
            x = -x;
        if (x > 0.5)
            ++plusX;
        else if (x < -0.5)
            ++minusX;
        if (y > 0.5)
            ++plusY;
        else if (y < -0.5)
            ++minusY;
    }

    TextAnchor chosen;
    const bool horizontal = plusX != 0 || minusX != 0;
    const bool vertical = plusY != 0 || minusY != 0;
    // Pins on one axis only leave the other free. Otherwise the first empty side wins, in the
    // order top, right, left, bottom; with all four taken, or no pins at all, it is the top.
    if (horizontal && !vertical)
        chosen = TextAnchor::Top;
    else if (vertical && !horizontal)
        chosen = TextAnchor::Right;
    else if (plusY == 0)
        chosen = TextAnchor::Top;
    else if (plusX == 0)
        chosen = TextAnchor::Right;
    else if (minusX == 0)
        chosen = TextAnchor::Left;
    else if (minusY != 0)
        chosen = TextAnchor::Top;
    else
        chosen = TextAnchor::Bottom;

    if (side)
        *side = chosen;
    if (distanceMm)
        *distanceMm = 1.27;
    return true;
}
