/*
 * Works out how a symbol must be turned so that its pins leave the body on the edges where the
 * component's pins were found. inferRotationFromPins is the entry point: transistor classes are
 * matched against a pin template in eight orientations, and other parts with exactly two pins are
 * turned by the axis of their pins or box. An edge of None means unknown throughout and never
 * counts as evidence.
 */
#include "model/rotationinference.h"

#include <QtMath>

#include <cmath>

#include "model/component.h"

namespace {

// Picks the edge from the longer offset, y pointing down: (2.54, -5.08) gives Top. An exact
// diagonal counts as horizontal, and a point within 1e-6 of the centre has no edge.
PinEdge expectedEdge(double x, double y)
{
    if (std::abs(x) < 1e-6 && std::abs(y) < 1e-6)
        return PinEdge::None;
    if (std::abs(x) >= std::abs(y))
        return x >= 0 ? PinEdge::Right : PinEdge::Left;
    return y >= 0 ? PinEdge::Bottom : PinEdge::Top;
}

PinEdge oppositeEdge(PinEdge edge)
{
    switch (edge) {
    case PinEdge::Top:
        return PinEdge::Bottom;
    case PinEdge::Bottom:
        return PinEdge::Top;
    case PinEdge::Left:
        return PinEdge::Right;
    case PinEdge::Right:
        return PinEdge::Left;
    case PinEdge::None:
        break;
    }
    return PinEdge::None;
}

} // namespace

PinEdge pinEdgeByNumber(const QList<ComponentPin>& pins, const QString& number)
{
    const QString wanted = number.trimmed().toLower();
    for (const ComponentPin& pin : pins) {
        if (pin.number.trimmed().toLower() == wanted)
            return pin.edge;
    }
    // A pin that is found but has no edge gives None as well, so callers cannot tell the two cases
    // apart.
    return PinEdge::None;
}

bool transistorPinTemplate(const QString& cls, QList<PinTemplateEntry>& pinTemplate)
{
    const QString c = cls.trimmed().toLower();
    // Gate/base on the left, drain/collector on top, source/emitter at the bottom.
    if (c == QLatin1String("transistor") || c == QLatin1String("mosfet") || c == QLatin1String("nmos") ||
        c == QLatin1String("pmos")) {
        pinTemplate = {
            {QStringLiteral("G"), -5.08, 0.0}, {QStringLiteral("D"), 2.54, -5.08}, {QStringLiteral("S"), 2.54, 5.08}};
        return true;
    }
    if (c == QLatin1String("npn") || c == QLatin1String("pnp")) {
        pinTemplate = {
            {QStringLiteral("B"), -5.08, 0.0}, {QStringLiteral("C"), 2.54, -5.08}, {QStringLiteral("E"), 2.54, 5.08}};
        return true;
    }
    return false;
}

RotationVote voteRotationFromPinEdges(const QList<PinTemplateEntry>& pinTemplate, const QList<ComponentPin>& pins)
{
    // The pins' edges do not depend on the orientation tried, so they are looked up once, in
    // template order.
    QList<PinEdge> actual;
    actual.reserve(pinTemplate.size());
    for (const PinTemplateEntry& entry : pinTemplate)
        actual.append(pinEdgeByNumber(pins, entry.name));

    RotationVote best;
    for (int rotation : {0, 90, 180, 270}) {
        const double r = rotation * M_PI / 180.0;
        const double cs = std::cos(r);
        const double sn = std::sin(r);
        for (bool mirrored : {false, true}) {
            int score = 0;
            for (int i = 0; i < pinTemplate.size(); ++i) {
                const PinTemplateEntry& entry = pinTemplate.at(i);
                // With y down this turns clockwise on screen: G at (-5.08, 0) goes to (0, -5.08)
                // at 90 degrees, from Left to Top. The mirror is applied after the turn and flips
                // left and right only.
                double x = entry.x * cs - entry.y * sn;
                const double y = entry.x * sn + entry.y * cs;
                if (mirrored)
                    x = -x;
                const PinEdge edge = actual.at(i);
                if (edge != PinEdge::None && edge == expectedEdge(x, y))
                    ++score;
            }
            // The strict comparison keeps the earliest of equal candidates. With G on Right, D on
            // Top and S on Bottom, rotation 0 scores 2 unmirrored and 3 mirrored, so the mirrored
            // one wins.
            if (score > best.score)
                best = {rotation, mirrored, score};
        }
    }
    return best;
}

int diodeRotationFromPins(const QString& cls, const QList<ComponentPin>& pins, const QRectF& box)
{
    bool top = false, bottom = false, left = false, right = false;
    for (const ComponentPin& pin : pins) {
        switch (pin.edge) {
        case PinEdge::Top:
            top = true;
            break;
        case PinEdge::Bottom:
            bottom = true;
            break;
        case PinEdge::Left:
            left = true;
            break;
        case PinEdge::Right:
            right = true;
            break;
        case PinEdge::None:
            break;
        }
    }

    // Pins on exactly two opposite edges settle the axis. Otherwise the longer side of the box
    // does, so 40 by 20 gives 90, and a square or empty box leaves 0.
    int rotation = 0;
    if (left && right && !top && !bottom)
        rotation = 90;
    else if (top && bottom && !left && !right)
        rotation = 0;
    else if (box.width() > 0 && box.height() > 0)
        rotation = box.width() > box.height() ? 90 : 0;

    const QString c = cls.trimmed().toLower();
    if (c == QLatin1String("diode-uni") || c == QLatin1String("diode-bi") || c == QLatin1String("led")) {
        // One known end is enough: a cathode on Top puts the anode on Bottom, which turns an
        // upright diode to 180. With neither end known the axis alone decides.
        PinEdge anode = pinEdgeByNumber(pins, QStringLiteral("A"));
        const PinEdge cathode = pinEdgeByNumber(pins, QStringLiteral("K"));
        if (anode == PinEdge::None && cathode != PinEdge::None)
            anode = oppositeEdge(cathode);
        // The diode symbol has its anode at the top when upright and on the right when turned 90.
        if (rotation == 0 && anode == PinEdge::Bottom)
            rotation = 180;
        else if (rotation == 90 && anode == PinEdge::Left)
            rotation = 270;
    }
    return rotation;
}

void inferRotationFromPins(Component& component)
{
    // Reset first, so that each early return below leaves the part upright and unmirrored.
    component.rotation = 0;
    component.mirrored = false;
    if (component.pins.size() < 2)
        return;

    QList<PinTemplateEntry> pinTemplate;
    if (transistorPinTemplate(component.cls, pinTemplate)) {
        const RotationVote vote = voteRotationFromPinEdges(pinTemplate, component.pins);
        // A score of 0 means that no pin matched, for example when the pins are numbered 1 to 3
        // instead of G, D and S.
        if (vote.score >= 1) {
            component.rotation = vote.rotation;
            component.mirrored = vote.mirrored;
        }
        // Leaves even without a usable vote, so a transistor with two pins is not turned by the
        // two-pin rule.
        return;
    }
    if (component.pins.size() != 2)
        return;
    component.rotation = diodeRotationFromPins(component.cls, component.pins, component.rawBbox);
}
