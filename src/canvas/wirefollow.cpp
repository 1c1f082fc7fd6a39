#include "canvas/wirefollow.h"

#include <QHash>
#include <QSettings>
#include <QVarLengthArray>
#include <QtNumeric>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "canvas/mazerouter.h"
#include "canvas/sheetgrid.h"
#include "canvas/toolgrid.h"
#include "model/classtosymbol.h"
#include "model/gridsnap.h"
#include "model/project.h"
#include "symbols/symbolfit.h"
#include "symbols/symbollibrary.h"

namespace {

// Points compared on a 1/1000 unit raster: grid points are far coarser.
quint64 pointKey(const QPointF& p)
{
    const auto part = [](double v) { return quint64(quint32(qint32(std::llround(v * 1000.0)))); };
    return (part(p.x()) << 32) | part(p.y());
}

bool samePoint(const QPointF& a, const QPointF& b)
{
    return std::abs(a.x() - b.x()) <= 1e-6 && std::abs(a.y() - b.y()) <= 1e-6;
}

bool isSquare(const QList<QPointF>& polyline)
{
    for (qsizetype i = 0; i + 1 < polyline.size(); ++i) {
        const QPointF d = polyline.at(i + 1) - polyline.at(i);
        if (std::abs(d.x()) > 1e-6 && std::abs(d.y()) > 1e-6)
            return false;
    }
    return true;
}

// Scene units: no symbol body reaches further than this from its component's position.
constexpr double kBodyReach = 600.0;
// A body is looked for only near a stretch of wire, and obstacles only near a route.
constexpr double kRouteMargin = 300.0;

QRectF grown(const QRectF& r, double by)
{
    return r.adjusted(-by, -by, by, by);
}

// Whether `inner` lies within `outer`, edges included (QRectF::contains refuses a rect of no
// width or height, as the box of a straight wire is).
bool within(const QRectF& inner, const QRectF& outer)
{
    return inner.left() >= outer.left() && inner.right() <= outer.right() && inner.top() >= outer.top() &&
        inner.bottom() <= outer.bottom();
}

// Items filed by the cells of a coarse grid that their boxes cover, so that the items near an
// area come from the cells it covers rather than from a walk over all: an edit of a whole
// sheet asks about thousands of areas. A box too large or too far out for the grid is kept
// aside and offered with every area.
class BoxCells
{
public:
    void add(int item, const QRectF& box)
    {
        const auto range = cellsOf(box);
        if (!range) {
            m_wide.append(item);
            return;
        }
        for (qint64 x = range->left; x <= range->right; ++x) {
            for (qint64 y = range->top; y <= range->bottom; ++y)
                m_cells[{x, y}].append(item);
        }
    }

    // The items whose box may meet `area`, ascending, each once; empty when the area is too
    // large or too far out, and every item must be asked.
    std::optional<QList<int>> near(const QRectF& area) const
    {
        const auto range = cellsOf(area);
        if (!range)
            return std::nullopt;
        QList<int> out = m_wide;
        for (qint64 x = range->left; x <= range->right; ++x) {
            for (qint64 y = range->top; y <= range->bottom; ++y) {
                const auto it = m_cells.constFind({x, y});
                if (it != m_cells.constEnd())
                    out.append(*it);
            }
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }

private:
    // Scene units: wider than the reach of a body, so that a question covers a few cells.
    static constexpr double kCell = 1200.0;
    static constexpr qint64 kMostCells = 64;
    struct Range
    {
        qint64 left, top, right, bottom;
    };
    static std::optional<Range> cellsOf(const QRectF& box)
    {
        const QRectF r = box.normalized();
        constexpr double kFar = 1e12;
        for (const double v : {r.left(), r.top(), r.right(), r.bottom()}) {
            if (!std::isfinite(v) || std::abs(v) > kFar)
                return std::nullopt;
        }
        const Range range{qint64(std::floor(r.left() / kCell)), qint64(std::floor(r.top() / kCell)),
                          qint64(std::floor(r.right() / kCell)), qint64(std::floor(r.bottom() / kCell))};
        if ((range.right - range.left + 1) * (range.bottom - range.top + 1) > kMostCells)
            return std::nullopt;
        return range;
    }

    QHash<std::pair<qint64, qint64>, QList<int>> m_cells;
    QList<int> m_wide;
};

// The components' bodies near an area, with the edited components where the edit leaves them.
// An edit works near the wires it drags: the components within reach of `scope` are picked out
// once, so a question about an area inside it does not walk the whole sheet; one outside it
// still does.
class Bodies
{
public:
    Bodies(const Project& project, const QHash<int, Component>& placed, const SymbolLibrary* library,
           const QRectF& scope, const SheetGrid* grid)
        : m_project(project)
        , m_placed(placed)
        , m_library(library)
        , m_scope(scope)
    {
        const QRectF reach = grown(scope, kBodyReach);
        if (!grid) {
            for (int c = 0; c < m_project.components.size(); ++c) {
                if (reach.contains(placedOf(c).xy))
                    m_candidates.append(c);
            }
            fileCandidates();
            return;
        }
        // The grid files the components where they were; the edited ones are where they go.
        QList<int> near = grid->componentsNear(reach);
        near.append(placed.keys());
        std::sort(near.begin(), near.end());
        near.erase(std::unique(near.begin(), near.end()), near.end());
        for (int c : std::as_const(near)) {
            if (c >= 0 && c < m_project.components.size() && reach.contains(placedOf(c).xy))
                m_candidates.append(c);
        }
        fileCandidates();
    }

    QList<QRectF> near(const QRectF& area) const
    {
        QList<QRectF> out;
        const QRectF reach = grown(area, kBodyReach);
        const auto consider = [&](int c) {
            const Component& comp = placedOf(c);
            if (!reach.contains(comp.xy))
                return;
            const QRectF body = bodyOf(c, comp);
            if (body.intersects(grown(area, 1.0)))
                out.append(body);
        };
        if (within(area, m_scope)) {
            if (const auto filed = m_cells.near(reach)) {
                for (const int i : *filed)
                    consider(m_candidates.at(i));
            } else {
                for (int c : m_candidates)
                    consider(c);
            }
        } else {
            for (int c = 0; c < m_project.components.size(); ++c)
                consider(c);
        }
        return out;
    }

private:
    void fileCandidates()
    {
        for (int i = 0; i < m_candidates.size(); ++i) {
            const QPointF at = placedOf(m_candidates.at(i)).xy;
            m_cells.add(i, QRectF(at, at));
        }
    }

    const Component& placedOf(int c) const
    {
        const auto it = m_placed.constFind(c);
        return it != m_placed.cend() ? it.value() : m_project.components.at(c);
    }

    QRectF bodyOf(int index, const Component& comp) const
    {
        auto it = m_cache.find(index);
        if (it == m_cache.end())
            it = m_cache.emplace(index, componentBody(comp, m_library)).first;
        return it->second;
    }

    const Project& m_project;
    const QHash<int, Component>& m_placed;
    const SymbolLibrary* m_library;
    QRectF m_scope;
    QList<int> m_candidates; // in sheet order
    BoxCells m_cells;        // positions in m_candidates, by where the component stands
    mutable std::map<int, QRectF> m_cache;
};

// The nets' wire polylines near an area, picked out once near `scope` as Bodies does.
class Wires
{
public:
    Wires(const Project& project, const QRectF& scope, const SheetGrid* grid)
        : m_project(project)
        , m_scope(scope)
    {
        const QRectF reach = grown(scope, 2.0);
        const auto consider = [&](int n, int s) {
            const QRectF box = boundsOf(project.nets.at(n).segments.at(s));
            if (box.right() >= reach.left() && box.left() <= reach.right() && box.bottom() >= reach.top() &&
                box.top() <= reach.bottom())
                m_candidates.append({n, s});
        };
        if (grid) {
            for (const auto& [n, s] : grid->polylinesNear(reach)) {
                if (n >= 0 && n < project.nets.size() && s >= 0 && s < project.nets.at(n).segments.size())
                    consider(n, s);
            }
        } else {
            for (int n = 0; n < project.nets.size(); ++n) {
                for (int s = 0; s < project.nets.at(n).segments.size(); ++s)
                    consider(n, s);
            }
        }
        for (int i = 0; i < m_candidates.size(); ++i) {
            const auto& [n, s] = m_candidates.at(i);
            m_cells.add(i, boundsOf(project.nets.at(n).segments.at(s)));
        }
    }

    // The other nets' polylines whose box meets the area grown by one unit.
    QList<QList<QPointF>> foreignNear(int ownNet, const QRectF& area) const
    {
        QList<QList<QPointF>> out;
        const auto consider = [&](int n, const QList<QPointF>& polyline) {
            if (n != ownNet && boundsOf(polyline).intersects(grown(area, 1.0)))
                out.append(polyline);
        };
        if (within(area, m_scope)) {
            if (const auto filed = m_cells.near(grown(area, 1.0))) {
                for (const int i : *filed)
                    consider(m_candidates.at(i).first,
                             m_project.nets.at(m_candidates.at(i).first).segments.at(m_candidates.at(i).second));
            } else {
                for (const auto& [n, s] : m_candidates)
                    consider(n, m_project.nets.at(n).segments.at(s));
            }
        } else {
            for (int n = 0; n < m_project.nets.size(); ++n) {
                for (const QList<QPointF>& polyline : m_project.nets.at(n).segments)
                    consider(n, polyline);
            }
        }
        return out;
    }

private:
    const Project& m_project;
    QRectF m_scope;
    QList<std::pair<int, int>> m_candidates; // net and polyline, in sheet order
    BoxCells m_cells;                        // positions in m_candidates, by their boxes
};

bool stretchCrosses(const QList<QPointF>& polyline, qsizetype from, qsizetype to, const Bodies& bodies)
{
    if (to - from < 1)
        return false;
    const QList<QPointF> stretch = polyline.mid(from, to - from + 1);
    const QList<QRectF> near = bodies.near(boundsOf(stretch));
    for (qsizetype i = 0; i + 1 < stretch.size(); ++i) {
        for (const QRectF& body : near) {
            if (legCrossesBody(stretch.at(i), stretch.at(i + 1), body))
                return true;
        }
    }
    return false;
}

// A square path from `from` to `to` around the bodies and foreign wires; empty when the grid
// offers none. Its inner bends sit on the grid.
QList<QPointF> routeAround(const Wires& wires, int ownNet, const QPointF& from, const QPointF& to, const Bodies& bodies,
                           double gridStep)
{
    MazeRouter router({from, to});
    const QRectF area = grown(boundsOf({from, to}), kRouteMargin);
    router.buildObstacleGrid(bodies.near(area), wires.foreignNear(ownNet, area), gridStep);
    QList<int> failed;
    const QList<QList<QPointF>> routed = router.routeNet(&failed);
    if (!failed.isEmpty() || routed.isEmpty())
        return {};
    QList<QPointF> path{routed.first().first()};
    for (const QList<QPointF>& wire : routed) {
        if (!samePoint(path.last(), wire.first()))
            return {};
        path.append(wire.last());
    }
    if (!samePoint(path.first(), from) || !samePoint(path.last(), to))
        return {};
    for (qsizetype i = 1; i + 1 < path.size(); ++i)
        path[i] = snapToStep(path.at(i), gridStep);
    path.first() = from;
    path.last() = to;
    return isSquare(path) ? path : QList<QPointF>();
}

// The dragged polyline, squared, and routed around the bodies where its rewritten stretch would
// cross one. `moved` flags the points the edit drags (same length as `before`).
QList<QPointF> followOne(const Wires& wires, int net, const QList<QPointF>& before, const QList<QPointF>& squared,
                         const QList<QPointF>& after, const QList<bool>& moved, const Bodies& bodies,
                         const std::function<bool(const QPointF&)>& shared, double gridStep)
{
    const qsizetype n = before.size();
    const bool firstMoved = moved.first();
    const bool lastMoved = moved.last();
    if (!firstMoved && !lastMoved)
        return squared;

    // Legs the edit rewrote: those not found unchanged in the polyline before it.
    const auto rewrittenCrosses = [&](const QList<QPointF>& candidate) {
        for (qsizetype i = 0; i + 1 < candidate.size(); ++i) {
            bool kept = false;
            for (qsizetype j = 0; j + 1 < n && !kept; ++j)
                kept = samePoint(candidate.at(i), before.at(j)) && samePoint(candidate.at(i + 1), before.at(j + 1));
            if (!kept && stretchCrosses(candidate, i, i + 1, bodies))
                return true;
        }
        return false;
    };
    if (isSquare(squared) && !rewrittenCrosses(squared))
        return squared;

    if (firstMoved && lastMoved) {
        const QList<QPointF> path = routeAround(wires, net, after.first(), after.last(), bodies, gridStep);
        return path.isEmpty() ? squared : path;
    }

    // Route from the dragged end to the first point from which the rest of the polyline stays
    // as it was and clear of bodies; a junction on the way is never dropped.
    const bool reversed = lastMoved;
    QList<QPointF> was = before;
    QList<QPointF> now = after;
    QList<bool> drag = moved;
    if (reversed) {
        std::reverse(was.begin(), was.end());
        std::reverse(now.begin(), now.end());
        std::reverse(drag.begin(), drag.end());
    }
    qsizetype anchor = 1;
    while (anchor < n && drag.at(anchor))
        ++anchor;
    if (anchor >= n)
        return squared;
    for (qsizetype i = 1; i < anchor; ++i) {
        if (shared && shared(was.at(i)))
            return squared;
    }
    while (anchor + 1 < n && stretchCrosses(was, anchor, n - 1, bodies) && !(shared && shared(was.at(anchor))))
        ++anchor;
    const QList<QPointF> path = routeAround(wires, net, now.first(), was.at(anchor), bodies, gridStep);
    if (path.isEmpty())
        return squared;
    QList<QPointF> out = path;
    out.append(was.mid(anchor + 1));
    removeRedundantVertices(out);
    if (reversed)
        std::reverse(out.begin(), out.end());
    return out;
}

// The polyline as it would be drawn fresh: no repeated points, and no corner inside a straight
// horizontal or vertical run unless another wire or a pin meets it there. A run that doubles
// back keeps its turning point. Repeated drags would otherwise pile up points on the same legs.
QList<QPointF> tidied(const QList<QPointF>& polyline, const std::function<bool(const QPointF&)>& shared)
{
    QList<QPointF> out;
    out.reserve(polyline.size());
    for (const QPointF& p : polyline) {
        if (!out.isEmpty() && samePoint(out.last(), p))
            continue;
        // out.last() is the middle of (out[-2], out.last(), p): dropped when it is a plain
        // corner-free point of one straight run.
        while (out.size() >= 2) {
            const QPointF a = out.at(out.size() - 2);
            const QPointF m = out.last();
            const bool horizontal = std::abs(a.y() - m.y()) <= 1e-6 && std::abs(m.y() - p.y()) <= 1e-6;
            const bool vertical = std::abs(a.x() - m.x()) <= 1e-6 && std::abs(m.x() - p.x()) <= 1e-6;
            const bool between = (m.x() - a.x()) * (p.x() - m.x()) >= 0 && (m.y() - a.y()) * (p.y() - m.y()) >= 0;
            if (!(horizontal || vertical) || !between || (shared && shared(m)))
                break;
            out.removeLast();
        }
        if (!out.isEmpty() && samePoint(out.last(), p))
            continue;
        out.append(p);
    }
    // A wire whose ends now meet keeps both.
    if (out.size() < 2 && !polyline.isEmpty())
        return {polyline.first(), polyline.last()};
    return out;
}

} // namespace

QRectF componentBody(const Component& component, const SymbolLibrary* library)
{
    if (library) {
        const QString libId =
            component.symbolRef.isEmpty() ? ClassToSymbol::symbolForClass(component.cls) : component.symbolRef;
        if (const SymbolDef* symbol = libId.isEmpty() ? nullptr : library->find(libId)) {
            const QRectF mm = symbolBounds(symbol->primitivesForUnit(component.unit, component.bodyStyle), {});
            if (mm.isValid() && !mm.isEmpty()) {
                // Symbol millimetres, y up, to item coordinates, then turned and flipped.
                const QRectF item(QPointF(mm.left() * 10.0, -mm.bottom() * 10.0),
                                  QPointF(mm.right() * 10.0, -mm.top() * 10.0));
                return symbolItemTransform(component.rotation, component.mirrored)
                    .mapRect(item)
                    .translated(component.xy);
            }
        }
    }
    if (component.pins.size() >= 2) {
        QList<QPointF> points;
        for (const ComponentPin& pin : component.pins)
            points.append(pin.wireXy);
        QRectF box = boundsOf(points);
        // The pins' ends lie outside the body by their stubs; a part whose pins sit on one line
        // gets a narrow body across it.
        const double dx = box.width() > 1.0 ? std::min(12.7, box.width() / 4.0) : -10.0;
        const double dy = box.height() > 1.0 ? std::min(12.7, box.height() / 4.0) : -10.0;
        box.adjust(dx, dy, -dx, -dy);
        if (box.isValid())
            return box;
    }
    return QRectF(component.xy.x() - 30.0, component.xy.y() - 30.0, 60.0, 60.0);
}

bool legCrossesBody(const QPointF& a, const QPointF& b, const QRectF& body)
{
    // Touching the outline is not crossing it; a small margin absorbs rounding.
    const QRectF inside = body.adjusted(0.5, 0.5, -0.5, -0.5);
    if (!inside.isValid())
        return false;
    const double left = std::min(a.x(), b.x()), right = std::max(a.x(), b.x());
    const double top = std::min(a.y(), b.y()), bottom = std::max(a.y(), b.y());
    return right > inside.left() && left < inside.right() && bottom > inside.top() && top < inside.bottom();
}

double wireFollowGridStep()
{
    const double mm = QSettings().value(QStringLiteral("ui/grid_mm"), 1.27).toDouble();
    return (std::isfinite(mm) && mm > 0.0 && mm < 1000.0 ? mm : 1.27) * 10.0;
}

QList<WireSegmentEdit> followPinWires(const Project& project, const PinFollowEdit& edit, const SymbolLibrary* library,
                                      double gridStep)
{
    QList<WireSegmentEdit> edits;
    QList<WireDragSource> sources;
    for (const WireDragSource& s : edit.pins) {
        if (s.delta.x() != 0.0 || s.delta.y() != 0.0)
            sources.append(s);
    }
    const QList<WirePointMove> moves = attachedWirePointMoves(project, sources, edit.grid);
    if (moves.isEmpty())
        return edits;

    // The polylines the edit touches, each with its points after the drag.
    std::map<std::pair<int, int>, std::pair<QList<QPointF>, QList<bool>>> dragged;
    for (const WirePointMove& m : moves) {
        auto it = dragged.find({m.net, m.segment});
        if (it == dragged.end()) {
            const QList<QPointF>& polyline = project.nets.at(m.net).segments.at(m.segment);
            it = dragged
                     .emplace(std::make_pair(m.net, m.segment),
                              std::make_pair(polyline, QList<bool>(polyline.size(), false)))
                     .first;
        }
        it->second.first[m.point] = m.newPos;
        it->second.second[m.point] = true;
    }

    // A corner is the wire's own unless another polyline of its net, or a pin of that net, meets
    // it there. Another net's wire running over the corner is no connection: counting it kept
    // turns back on overlapping chains of neighbouring nets and added points on every drag.
    // Only the points of the dragged polylines are asked about, and a point outside their box is
    // passed over without computing its key.
    std::map<int, QHash<quint64, int>> usesByNet;
    double left = qInf(), right = -qInf(), top = qInf(), bottom = -qInf();
    for (const auto& [key, after] : dragged) {
        QHash<quint64, int>& uses = usesByNet[key.first];
        for (const QPointF& p : project.nets.at(key.first).segments.at(key.second)) {
            uses.insert(pointKey(p), 0);
            left = std::min(left, p.x());
            right = std::max(right, p.x());
            top = std::min(top, p.y());
            bottom = std::max(bottom, p.y());
        }
    }
    // Points on one key differ by under a thousandth.
    const auto near = [&](const QPointF& p) {
        return p.x() >= left - 0.01 && p.x() <= right + 0.01 && p.y() >= top - 0.01 && p.y() <= bottom + 0.01;
    };
    for (auto& [n, uses] : usesByNet) {
        for (const QList<QPointF>& polyline : project.nets.at(n).segments) {
            QVarLengthArray<quint64, 8> once;
            for (const QPointF& p : polyline) {
                if (!near(p))
                    continue;
                const quint64 key = pointKey(p);
                const auto it = uses.find(key);
                if (it == uses.end() || std::find(once.begin(), once.end(), key) != once.end())
                    continue;
                once.append(key);
                ++it.value();
            }
        }
    }
    // The nets with a dragged point at each key: a pin asks only those.
    QHash<quint64, QList<int>> netsAtKey;
    for (const auto& [n, uses] : usesByNet) {
        for (auto it = uses.cbegin(); it != uses.cend(); ++it)
            netsAtKey[it.key()].append(n);
    }
    const auto countPin = [&](const Component& comp, const ComponentPin& pin) {
        if (!near(pin.wireXy))
            return;
        const quint64 key = pointKey(pin.wireXy);
        const auto nets = netsAtKey.constFind(key);
        if (nets == netsAtKey.constEnd())
            return;
        for (const int n : *nets) {
            if (ownsPin(project.nets.at(n), comp, pin))
                ++usesByNet[n][key];
        }
    };
    if (edit.grid) {
        const QRectF box(QPointF(left - 0.01, top - 0.01), QPointF(right + 0.01, bottom + 0.01));
        for (const auto& [c, k] : edit.grid->pinsNear(box)) {
            if (c >= 0 && c < project.components.size() && k >= 0 && k < project.components.at(c).pins.size())
                countPin(project.components.at(c), project.components.at(c).pins.at(k));
        }
    } else {
        for (const Component& comp : std::as_const(project.components)) {
            for (const ComponentPin& pin : comp.pins)
                countPin(comp, pin);
        }
    }
    const auto sharedIn = [&usesByNet](int net) {
        return [&uses = usesByNet[net]](const QPointF& p) { return uses.value(pointKey(p)) > 1; };
    };

    // Every question about bodies and wires is asked within the dragged polylines' box, before
    // and after, grown by the reach of a detour.
    QRectF scope;
    for (const auto& [key, state] : dragged)
        scope =
            scope.united(boundsOf(project.nets.at(key.first).segments.at(key.second))).united(boundsOf(state.first));
    scope = grown(scope, kRouteMargin + gridStep);
    const Bodies bodies(project, edit.placed, library, scope, edit.grid);
    const Wires wires(project, scope, edit.grid);
    for (const auto& [key, state] : dragged) {
        const auto& [after, moved] = state;
        const QList<QPointF>& before = project.nets.at(key.first).segments.at(key.second);
        const std::function<bool(const QPointF&)> shared = sharedIn(key.first);
        const QList<QPointF> squared = squareDraggedWire(before, after, shared);
        QList<QPointF> result = before.size() >= 2
            ? tidied(followOne(wires, key.first, before, squared, after, moved, bodies, shared, gridStep), shared)
            : squared;
        if (result != before)
            edits.append({key.first, key.second, before, std::move(result)});
    }
    return edits;
}

void applyWireSegmentEdits(Project& project, const QList<WireSegmentEdit>& edits, bool forward)
{
    for (const WireSegmentEdit& e : edits) {
        if (e.net < 0 || e.net >= project.nets.size())
            continue;
        QList<QList<QPointF>>& segments = project.nets[e.net].segments;
        if (e.segment < 0 || e.segment >= segments.size())
            continue;
        segments[e.segment] = forward ? e.newPoints : e.oldPoints;
    }
}
