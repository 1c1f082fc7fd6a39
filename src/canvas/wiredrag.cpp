#include "canvas/wiredrag.h"

#include "model/project.h"

namespace {

bool ownsPin(const Net& net, const Component& comp, const ComponentPin& pin)
{
    if (!pin.net.isEmpty() && net.name == pin.net)
        return true;
    return net.pins.contains(qMakePair(comp.refdes, pin.number));
}

} // namespace

QList<WirePointMove> attachedWirePointMoves(const Project& project, const QList<WireDragSource>& sources)
{
    QList<WirePointMove> moves;
    if (sources.isEmpty())
        return moves;
    const double limit = kWireDragRadius * kWireDragRadius;
    for (int n = 0; n < project.nets.size(); ++n) {
        const Net& net = project.nets.at(n);
        // Only the pins of this net may pull its wires; another net's end lying close by stays.
        QList<const WireDragSource*> own;
        for (const WireDragSource& s : sources) {
            if (s.component < 0 || s.component >= project.components.size())
                continue;
            const Component& comp = project.components.at(s.component);
            if (s.pin < 0 || s.pin >= comp.pins.size())
                continue;
            if (ownsPin(net, comp, comp.pins.at(s.pin)))
                own.append(&s);
        }
        if (own.isEmpty())
            continue;
        for (int seg = 0; seg < net.segments.size(); ++seg) {
            const QList<QPointF>& polyline = net.segments.at(seg);
            for (int p = 0; p < polyline.size(); ++p) {
                const QPointF point = polyline.at(p);
                const WireDragSource* best = nullptr;
                double bestD = 0.0;
                for (const WireDragSource* s : own) {
                    const double dx = point.x() - s->wireXy.x();
                    const double dy = point.y() - s->wireXy.y();
                    const double d = dx * dx + dy * dy;
                    if (d <= limit && (!best || d <= bestD)) {
                        best = s;
                        bestD = d;
                    }
                }
                if (best)
                    moves.append({n, seg, p, point, point + best->delta});
            }
        }
    }
    return moves;
}

void applyWirePointMoves(Project& project, const QList<WirePointMove>& moves, bool forward)
{
    for (const WirePointMove& m : moves) {
        if (m.net < 0 || m.net >= project.nets.size())
            continue;
        Net& net = project.nets[m.net];
        if (m.segment < 0 || m.segment >= net.segments.size())
            continue;
        QList<QPointF>& polyline = net.segments[m.segment];
        if (m.point < 0 || m.point >= polyline.size())
            continue;
        polyline[m.point] = forward ? m.newPos : m.oldPos;
    }
}

void applyPinTransforms(Project& project, const QList<PinTransform>& transforms, bool forward)
{
    for (const PinTransform& t : transforms) {
        if (t.component < 0 || t.component >= project.components.size())
            continue;
        Component& comp = project.components[t.component];
        if (t.pin < 0 || t.pin >= comp.pins.size())
            continue;
        ComponentPin& pin = comp.pins[t.pin];
        const QPointF pos = forward ? t.newPos : t.oldPos;
        pin.x = pos.x();
        pin.y = pos.y();
        pin.wireXy = forward ? t.newWireXy : t.oldWireXy;
    }
}
