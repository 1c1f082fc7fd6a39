#include "symbols/symbolfit.h"

#include <QHash>

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include <QMap>
#include <QPair>

#include "model/angles.h"
#include "model/classtosymbol.h"
#include "model/gridsnap.h"
#include "model/project.h"
#include "symbols/symboldef.h"
#include "symbols/symbollibrary.h"

namespace {

// Scene units (0.05 mm): a pin this close to its symbol position is on it.
constexpr double kPlacedPinTolerance = 0.5;

QPointF unitVector(const QPointF& v)
{
    const double len = std::hypot(v.x(), v.y());
    if (!(len > 1e-9))
        return {};
    return v / len;
}

// Direction of a symbol point (mm, y up) on the canvas for one candidate orientation: the very
// transform that placement applies, so a winning candidate puts every pin where it was seen.
QPointF candidateDirection(const QPointF& symbolPoint, int rotation, bool mirrored)
{
    return symbolItemTransform(rotation, mirrored).map(QPointF(symbolPoint.x(), -symbolPoint.y()));
}

PinEdge sideOf(const QPointF& d)
{
    const double x = d.x();
    const double y = d.y();
    if (std::abs(x) < 1e-6 && std::abs(y) < 1e-6)
        return PinEdge::None;
    if (std::abs(x) >= std::abs(y))
        return x >= 0 ? PinEdge::Right : PinEdge::Left;
    return y >= 0 ? PinEdge::Bottom : PinEdge::Top;
}

bool fuzzyEqual(double a, double b)
{
    const double pa = a + 1.0;
    const double pb = b + 1.0;
    return std::abs(pa - pb) * 1e12 <= std::min(std::abs(pa), std::abs(pb));
}

double squaredDistance(const QPointF& a, const QPointF& b)
{
    const double dx = a.x() - b.x();
    const double dy = a.y() - b.y();
    return dx * dx + dy * dy;
}

// Recorded pin moves by the cell of their starting point, cells as wide as the snap tolerance:
// a wire end finds the moves within the tolerance among the nine cells around it instead of
// among every move of the sheet.
class MoveGrid
{
public:
    MoveGrid(const QList<PinMove>& moves, double tolerance)
        : m_moves(moves)
        , m_cell(std::abs(tolerance) > 0.0 && std::isfinite(tolerance) ? std::abs(tolerance) : 1.0)
    {
        for (qsizetype i = 0; i < moves.size(); ++i) {
            const QPointF& from = moves.at(i).from;
            if (std::isfinite(from.x()) && std::isfinite(from.y()))
                m_cells[{cellOf(from.x()), cellOf(from.y())}].append(i);
        }
    }

    // Calls visit(index) for every move that may lie within the tolerance of `p`, in no
    // particular order.
    template <typename Visit> void around(const QPointF& p, Visit visit) const
    {
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            return;
        const qint64 cx = cellOf(p.x());
        const qint64 cy = cellOf(p.y());
        for (qint64 dx = -1; dx <= 1; ++dx) {
            for (qint64 dy = -1; dy <= 1; ++dy) {
                const auto it = m_cells.constFind({cx + dx, cy + dy});
                if (it == m_cells.cend())
                    continue;
                for (const qsizetype i : *it)
                    visit(i);
            }
        }
    }

private:
    qint64 cellOf(double v) const
    {
        // Far-off points share the outermost cells; they are compared by distance anyway.
        constexpr double kLimit = 4e18;
        return qint64(std::clamp(std::floor(v / m_cell), -kLimit, kLimit));
    }

    const QList<PinMove>& m_moves;
    double m_cell;
    QHash<std::pair<qint64, qint64>, QList<qsizetype>> m_cells;
};

} // namespace

QTransform symbolItemTransform(int rotation, bool mirrored)
{
    QTransform t;
    // QTransform::rotate is exact for quarter turns, keeping pins on the grid.
    t.rotate(normalizedDegrees(rotation));
    if (mirrored)
        t.scale(-1.0, 1.0);
    return t;
}

QPointF symbolPinScenePos(const QPointF& xy, int rotation, bool mirrored, const QPointF& pinPoint)
{
    return xy + symbolItemTransform(rotation, mirrored).map(QPointF(10.0 * pinPoint.x(), -10.0 * pinPoint.y()));
}

OrientationGuess orientationByPinOffsets(const QList<OrientationEntry>& entries)
{
    OrientationGuess result{0, false, -1};
    if (entries.isEmpty())
        return result;
    double best = -1e18;
    for (int rotation = 0; rotation < 360; rotation += 90) {
        for (const bool mirrored : {false, true}) {
            double sum = 0.0;
            int n = 0;
            for (const OrientationEntry& e : entries) {
                const QPointF d = unitVector(candidateDirection(e.symbolPoint, rotation, mirrored));
                if (d.isNull())
                    continue;
                const QPointF o = unitVector(e.offset);
                if (o.isNull())
                    continue;
                sum += d.x() * o.x() + d.y() * o.y();
                ++n;
            }
            if (n > 0 && sum > best) {
                best = sum;
                result = {rotation, mirrored, static_cast<int>(std::lround(sum * 1000.0))};
            }
        }
    }
    return result;
}

OrientationGuess orientationByPinDirections(const QList<OrientationEntry>& entries)
{
    if (entries.isEmpty())
        return {0, false, 0};
    OrientationGuess result{0, false, -1};
    for (int rotation = 0; rotation < 360; rotation += 90) {
        for (const bool mirrored : {false, true}) {
            int votes = 0;
            for (const OrientationEntry& e : entries) {
                const PinEdge side = sideOf(candidateDirection(e.symbolPoint, rotation, mirrored));
                if (e.edge != PinEdge::None && e.edge == side)
                    ++votes;
            }
            if (votes > result.score)
                result = {rotation, mirrored, votes};
        }
    }
    return result;
}

namespace {

// The same bits: a write of `b` over `a` would change nothing.
bool identical(const QPointF& a, const QPointF& b)
{
    return std::bit_cast<quint64>(a.x()) == std::bit_cast<quint64>(b.x()) &&
        std::bit_cast<quint64>(a.y()) == std::bit_cast<quint64>(b.y());
}

// True when p lies on the segment from a to b, its ends included (scene units; a thousandth of a
// unit apart counts as on it).
bool liesOnSegment(const QPointF& p, const QPointF& a, const QPointF& b)
{
    constexpr double kOn = 1e-3;
    const QPointF d = b - a;
    const double length = std::hypot(d.x(), d.y());
    if (length < kOn)
        return std::hypot(p.x() - a.x(), p.y() - a.y()) < kOn;
    const QPointF e = p - a;
    if (std::abs(d.x() * e.y() - d.y() * e.x()) / length > kOn)
        return false;
    const double t = (d.x() * e.x() + d.y() * e.y()) / length;
    return t > -kOn && t < length + kOn;
}

} // namespace

bool moveWirePoint(QList<QPointF>& polyline, int index, const QPointF& point)
{
    if (index < 0 || index >= polyline.size())
        return false;
    const int last = int(polyline.size()) - 1;
    if (index != 0 && index != last) {
        polyline[index] = point;
        return false;
    }
    const QPointF e = polyline.at(index);
    if (std::abs(point.x() - e.x()) <= 1e-12 && std::abs(point.y() - e.y()) <= 1e-12)
        return false;
    if (polyline.size() < 2) {
        polyline[index] = point;
        return false;
    }
    const QPointF n = index == 0 ? polyline.at(1) : polyline.at(index - 1);
    const bool vertical = fuzzyEqual(n.x(), e.x());
    const bool horizontal = fuzzyEqual(n.y(), e.y());
    if (vertical && fuzzyEqual(point.x(), e.x())) {
        polyline[index] = point;
        return false;
    }
    if (horizontal && fuzzyEqual(point.y(), e.y())) {
        polyline[index] = point;
        return false;
    }
    QPointF elbow;
    if (vertical)
        elbow = QPointF(n.x(), point.y());
    else if (horizontal)
        elbow = QPointF(point.x(), n.y());
    else
        elbow = QPointF(e.x(), point.y());
    polyline[index] = point;
    polyline.insert(index == 0 ? 1 : index, elbow);
    return true;
}

SymbolFitCounts applySymbolFit(Project& project, const SymbolLibrary* library, double tolerance)
{
    SymbolFitCounts counts;
    if (!library)
        return counts;

    QList<PinMove> moves;
    for (int i = 0; i < project.components.size(); ++i) {
        // Read in place and written only where the fit changes something: the open sheet shares
        // its list with the sheet's stored copy, and a write copies every part.
        const Component* comp = &std::as_const(project.components).at(i);
        const auto writable = [&]() -> Component& {
            Component& own = project.components[i];
            comp = &own;
            return own;
        };
        QString libId = comp->symbolRef;
        if (libId.isEmpty())
            libId = ClassToSymbol::symbolForClass(comp->cls);
        if (libId.isEmpty())
            continue;
        const SymbolDef* symbol = library->find(libId);
        if (!symbol)
            continue;
        // A part of several units is fitted to the pins of its own unit and body style, where the
        // canvas draws them: the symbol's flat list holds unit 1's, and another unit's pins would
        // each be matched to one of those by name (often the same one: KiCad's gates leave their
        // pins unnamed) and moved onto it. Pins the unit does not have keep the flat list.
        SymbolDef unitSymbol;
        if ((comp->unit > 1 || comp->bodyStyle > 1) && !symbol->units.isEmpty()) {
            unitSymbol.pins = symbol->pinsForUnit(comp->unit, comp->bodyStyle);
            const bool holdsThem = std::any_of(comp->pins.cbegin(), comp->pins.cend(), [&](const ComponentPin& pin) {
                return std::any_of(unitSymbol.pins.cbegin(), unitSymbol.pins.cend(),
                                   [&](const SymbolPin& sp) { return sp.number == pin.number; });
            });
            if (holdsThem) {
                unitSymbol.power = symbol->power;
                symbol = &unitSymbol;
            }
        }

        ++counts.fitted;
        if (comp->symbolRef.isEmpty()) {
            writable().symbolRef = libId;
            counts.drawingChanged = true;
        }

        bool firstFit = true;
        for (const ComponentPin& pin : comp->pins) {
            if (pin.hasDetectedWireXy) {
                firstFit = false;
                break;
            }
        }
        const bool powerLike = symbol->power || symbol->hasOnlyPowerPinNames();
        const PinRoleScheme scheme = pinRoleSchemeForClass(comp->cls);
        const int symbolPins = int(symbol->pins.size());
        const int componentPins = int(comp->pins.size());

        QList<int> match(componentPins, -1);
        int matched = 0;
        for (int j = 0; j < componentPins; ++j) {
            match[j] = symbol->matchDetectedPins(comp->pins.at(j), scheme, j, componentPins);
            if (match[j] >= 0)
                ++matched;
        }

        // Pins that already lie where the symbol puts them (a schematic read from a file) tell
        // the placement exactly: a guess from them could only turn or shift the part.
        bool placed = matched > 0;
        for (int j = 0; j < componentPins && placed; ++j) {
            if (match[j] < 0)
                continue;
            const SymbolPin& sp = symbol->pins.at(match[j]);
            const QPointF at = symbolPinScenePos(comp->xy, comp->rotation, comp->mirrored, QPointF(sp.x, sp.y));
            placed = squaredDistance(comp->pins.at(j).wireXy, at) <= kPlacedPinTolerance * kPlacedPinTolerance;
        }
        if (placed)
            firstFit = false;
        const bool guess = firstFit &&
            ((symbolPins >= 3 && componentPins >= 3) || (componentPins >= 2 && symbolPins >= 2 && !powerLike));
        if (guess) {
            QPointF centre = comp->xy;
            if (matched > 0) {
                QPointF sum;
                for (int j = 0; j < componentPins; ++j) {
                    if (match[j] >= 0)
                        sum += comp->pins.at(j).wireXy;
                }
                centre = sum / matched;
            }
            // Pins stacked on one spot of the symbol point nowhere: only pins at a spot of their
            // own tell the turn.
            auto spotOf = [](const SymbolPin& sp) {
                return qMakePair(std::llround(sp.x * 1000.0), std::llround(sp.y * 1000.0));
            };
            QMap<QPair<long long, long long>, int> pinsAtSpot;
            for (int j = 0; j < componentPins; ++j) {
                if (match[j] >= 0)
                    ++pinsAtSpot[spotOf(symbol->pins.at(match[j]))];
            }
            QList<OrientationEntry> entries;
            for (int j = 0; j < componentPins; ++j) {
                if (match[j] < 0)
                    continue;
                const SymbolPin& sp = symbol->pins.at(match[j]);
                if (pinsAtSpot.value(spotOf(sp)) > 1)
                    continue;
                entries.append({QPointF(sp.x, sp.y), comp->pins.at(j).wireXy - centre, comp->pins.at(j).edge});
            }
            OrientationGuess g = orientationByPinOffsets(entries);
            if (g.score <= 0)
                g = orientationByPinDirections(entries);
            if (g.score > 0) {
                if (comp->rotation != g.rotation || comp->mirrored != g.mirrored) {
                    counts.drawingChanged = true;
                    Component& own = writable();
                    own.rotation = g.rotation;
                    own.mirrored = g.mirrored;
                }
            }
        }

        if (firstFit && matched == 2) {
            // The symbol's two pins go onto the part's: the middle of one pair onto the middle of
            // the other. A symbol whose origin is not midway between its pins (a battery cell, a
            // symbol made from a drawing's pins) stands off that middle by as much.
            QPointF sum;
            QPointF symbolSum;
            bool onGrid = true;
            for (int j = 0; j < componentPins; ++j) {
                if (match[j] >= 0) {
                    sum += comp->pins.at(j).wireXy;
                    const SymbolPin& sp = symbol->pins.at(match[j]);
                    symbolSum += symbolPinScenePos(QPointF(), comp->rotation, comp->mirrored, QPointF(sp.x, sp.y));
                    onGrid = onGrid && isOnGrid(comp->pins.at(j).wireXy);
                }
            }
            QPointF origin = (sum - symbolSum) / 2.0;
            // Pins found on the grid an odd number of steps apart put the middle half a step off
            // it; the part goes onto the grid, so that the pins its symbol has there are too.
            if (onGrid)
                origin = gridRound(origin);
            counts.drawingChanged = counts.drawingChanged || comp->xy != origin;
            if (!identical(comp->xy, origin))
                writable().xy = origin;
        }

        for (int j = 0; j < componentPins; ++j) {
            if (match[j] < 0)
                continue;
            const ComponentPin& pin = comp->pins.at(j);
            const SymbolPin& sp = symbol->pins.at(match[j]);
            const QPointF target = symbolPinScenePos(comp->xy, comp->rotation, comp->mirrored, QPointF(sp.x, sp.y));
            const QPointF detected = pin.hasDetectedWireXy ? pin.detectedWireXy : pin.wireXy;
            if (std::sqrt(squaredDistance(pin.wireXy, target)) > 0.5)
                moves.append({i, j, detected, target});
            counts.drawingChanged = counts.drawingChanged || pin.wireXy != target;
            if (!pin.hasDetectedWireXy || !identical(pin.wireXy, target)) {
                ComponentPin& own = writable().pins[j];
                own.detectedWireXy = detected;
                own.hasDetectedWireXy = true;
                own.wireXy = target;
            }
            ++counts.pinsPlaced;
        }
    }

    if (moves.isEmpty())
        return counts;

    const double limit = tolerance * tolerance;
    // A wire follows only a pin of its own net, so the end of a neighbouring net lying close to
    // a small part's other pin is not pulled across. A pin without any net may take any wire.
    auto mayPull = [&](const PinMove& m, const Net& net) {
        const Component& comp = project.components.at(m.componentIndex);
        const ComponentPin& pin = comp.pins.at(m.pinIndex);
        if (pin.net.isEmpty() || pin.net == net.name)
            return true;
        return net.pins.contains(qMakePair(comp.refdes, pin.number));
    };
    // The nearest recorded move within the tolerance; the later one wins a tie.
    const MoveGrid grid(moves, tolerance);
    auto nearestMove = [&](const QPointF& end, const Net& net, const PinMove* taken) -> const PinMove* {
        qsizetype best = -1;
        double bestD = 0.0;
        grid.around(end, [&](qsizetype i) {
            const PinMove& m = moves.at(i);
            if (taken && m.componentIndex == taken->componentIndex && m.pinIndex == taken->pinIndex)
                return;
            const double d = squaredDistance(m.from, end);
            if (d <= limit && (best < 0 || d < bestD || (d == bestD && i > best)) && mayPull(m, net)) {
                best = i;
                bestD = d;
            }
        });
        return best < 0 ? nullptr : &moves.at(best);
    };

    for (Net& net : project.nets) {
        QList<std::pair<qsizetype, bool>> elbowed; // polyline, at its first point
        for (qsizetype w = 0; w < net.segments.size(); ++w) {
            QList<QPointF>& polyline = net.segments[w];
            if (polyline.size() < 2)
                continue;
            const QPointF first = polyline.first();
            const QPointF last = polyline.last();
            const PinMove* atFirst = nearestMove(first, net, nullptr);
            if (atFirst) {
                ++counts.endsSnapped;
                if (moveWirePoint(polyline, 0, atFirst->to)) {
                    ++counts.elbowsInserted;
                    elbowed.append({w, true});
                }
            }
            // A wire between two moved pins follows both; a short one near a single pin keeps
            // its far end rather than collapsing onto that pin.
            if (const PinMove* m = nearestMove(last, net, atFirst)) {
                ++counts.endsSnapped;
                if (moveWirePoint(polyline, int(polyline.size()) - 1, m->to)) {
                    ++counts.elbowsInserted;
                    elbowed.append({w, false});
                }
            }
        }
        // Wires that met at a pin get the same stub on to its new place, or one along another
        // wire that reaches it straight: where another wire of the net already runs from the
        // elbow to the pin, this one ends at the elbow, on that wire.
        for (const auto& [w, atFirst] : std::as_const(elbowed)) {
            QList<QPointF>& polyline = net.segments[w];
            if (polyline.size() < 3)
                continue;
            const qsizetype end = atFirst ? 0 : polyline.size() - 1;
            const QPointF pin = polyline.at(end);
            const QPointF elbow = polyline.at(atFirst ? 1 : end - 1);
            bool covered = false;
            for (qsizetype o = 0; o < net.segments.size() && !covered; ++o) {
                const QList<QPointF>& other = net.segments.at(o);
                for (qsizetype i = 0; i + 1 < other.size() && !covered; ++i) {
                    if (o == w && (i == end || i + 1 == end))
                        continue;
                    covered = liesOnSegment(elbow, other.at(i), other.at(i + 1)) &&
                        liesOnSegment(pin, other.at(i), other.at(i + 1));
                }
            }
            if (covered)
                polyline.removeAt(end);
        }
    }
    return counts;
}
