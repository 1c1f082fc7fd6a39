/*
 * Gives the components of an import set a position, pins and a bounding box before they go onto a
 * sheet. A cursor walks left to right and wraps into rows, and each component without a position
 * takes the next cell, sized from its symbol's bounds. Pins are computed from the final position,
 * so placing comes before pin creation. The sheet's lower edge, found separately, can serve as the
 * `top` from which the rows start.
 */
#include "bom/stagedplacement.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

#include "model/project.h"
#include "symbols/symboldef.h"
#include "symbols/symbollibrary.h"

namespace {

// Scene units are tenths of a millimetre: one step is 2.54 mm.
constexpr double kStep = 25.4;
constexpr double kGap = 4 * kStep;
// Keeps the first row and column off the page frame.
constexpr double kMargin = 8 * kStep;
constexpr double kRowWidth = 100 * kStep;
constexpr double kDefaultSize = 4 * kStep;

// Rounds up to whole steps: 30 becomes 50.8. The small tolerance keeps a value that is a whole
// number of steps, give or take rounding error, from gaining another step.
double snapUp(double v)
{
    return std::ceil(v / kStep - 1e-9) * kStep;
}

// Pins of the symbol, placed for the component's position, rotation and mirror.
void giveSymbolPins(Component& comp, const SymbolDef& symbol)
{
    // Mirroring comes before rotation. At 90 degrees a pin at symbol (2.54, 0) becomes (25.4, 0)
    // and lands 25.4 units below the component, because scene y points down.
    const double theta = qDegreesToRadians(double(comp.rotation));
    const double cosT = std::cos(theta);
    const double sinT = std::sin(theta);
    for (const SymbolPin& sp : symbol.pinsForUnit(comp.unit, 1)) {
        ComponentPin pin;
        pin.number = sp.number;
        pin.name = sp.name;
        pin.x = sp.x;
        pin.y = sp.y;
        // Symbol y points up, scene y down.
        const double x = comp.mirrored ? -sp.x * 10.0 : sp.x * 10.0;
        const double y = -sp.y * 10.0;
        pin.wireXy = QPointF(comp.xy.x() + x * cosT - y * sinT, comp.xy.y() + x * sinT + y * cosT);
        comp.pins.append(pin);
    }
}

} // namespace

void placeStagedComponents(Project& importSet, const SymbolLibrary* library, double top)
{
    double x = kMargin;
    double y = snapUp(std::max(0.0, top)) + kMargin;
    double rowHeight = 0.0;
    for (Component& comp : importSet.components) {
        comp.unit = std::max(1, comp.unit);
        const SymbolDef* symbol = library ? library->find(comp.symbolRef.trimmed()) : nullptr;
        QRectF bounds;
        if (symbol)
            bounds = symbol->boundingRectForUnit(comp.unit, 1);
        const double w = bounds.isEmpty() ? kDefaultSize : snapUp(bounds.width() * 10.0);
        const double h = bounds.isEmpty() ? kDefaultSize : snapUp(bounds.height() * 10.0);

        if (comp.xy.isNull()) {
            // The first component of a row never wraps, so one wider than the whole row still gets
            // a place.
            if (x > kMargin && x + w > kRowWidth) {
                x = kMargin;
                y += rowHeight + kGap;
                rowHeight = 0.0;
            }
            // Symbol origins sit near their body's centre; keep the body inside its cell.
            const QPointF centre = bounds.isEmpty() ? QPointF() : QPointF(bounds.center().x(), -bounds.center().y());
            const QPointF at(x + w / 2.0 - centre.x() * 10.0, y + h / 2.0 - centre.y() * 10.0);
            const QPointF snapped(std::round(at.x() / kStep) * kStep, std::round(at.y() / kStep) * kStep);
            // Existing pins hold absolute scene positions and must move along with the component.
            const QPointF delta = snapped - comp.xy;
            comp.xy = snapped;
            for (ComponentPin& pin : comp.pins)
                pin.wireXy += delta;
            x += w + kGap;
            rowHeight = std::max(rowHeight, h);
        }
        if (comp.pins.isEmpty() && symbol) {
            giveSymbolPins(comp, *symbol);
            if (!bounds.isEmpty() && comp.rawBbox.isNull()) {
                const double bw = bounds.width() * 10.0;
                const double bh = bounds.height() * 10.0;
                comp.rawBbox = QRectF(comp.xy.x() - bw / 2.0, comp.xy.y() - bh / 2.0, bw, bh);
            }
        }
    }
}

double belowSheetContent(const Project& sheet)
{
    bool any = false;
    double bottom = 0.0;
    const auto take = [&](double v) {
        // The first value is taken as it is, so content lying wholly above y 0 gives a negative
        // bottom.
        bottom = any ? std::max(bottom, v) : v;
        any = true;
    };
    for (const Component& c : sheet.components) {
        take(c.xy.y() + (c.rawBbox.isNull() ? 0.0 : c.rawBbox.height() / 2.0));
        for (const ComponentPin& pin : c.pins)
            take(pin.wireXy.y());
    }
    for (const Net& net : sheet.nets)
        for (const QList<QPointF>& line : net.segments)
            for (const QPointF& p : line)
                take(p.y());
    return any ? snapUp(bottom + kGap) : 0.0;
}
