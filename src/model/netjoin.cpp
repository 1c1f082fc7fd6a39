#include "model/netjoin.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "model/componentclasses.h"
#include "model/netnaming.h"
#include "model/project.h"

namespace {

constexpr double kTouchDistance = 1.0; // scene units
// Scene units: the longest straight wire from a pin to a port that still counts as the port
// standing on the pin (KiCad sheets draw such stubs of 1.27 or 2.54 mm).
constexpr double kStubLength = 50.8;

// Which of two meeting nets keeps its name: the higher rank. `namedByPort` is netNamedByPowerPort.
template <typename NamedByPort> int keepRank(const Net& net, NamedByPort namedByPort)
{
    if (namedByPort(net.name))
        return 3;
    if (net.userNamed)
        return 2;
    return net.name.isEmpty() || isAutoNetName(net.name) ? 0 : 1;
}

QPair<QString, QString> pinRef(const Component& component, const ComponentPin& pin)
{
    return {component.refdes, pin.number};
}

class Joiner
{
public:
    // `beforeChange` (may be empty) is called once, before the first change to the project.
    explicit Joiner(Project& project, std::function<void()> beforeChange = {})
        : m_project(project)
        , m_beforeChange(std::move(beforeChange))
    { }

    // The nets that joins emptied stay in place until the end of the pass, so that the indexes
    // of the others hold throughout; finish takes them out, keeping the order of the rest.
    ~Joiner() { finish(); }
    void finish()
    {
        if (m_goneCount == 0)
            return;
        QList<Net>& nets = m_project.nets;
        qsizetype kept = 0;
        for (qsizetype n = 0; n < nets.size(); ++n) {
            if (!isGone(int(n))) {
                if (kept != n)
                    nets[kept] = std::move(nets[n]);
                ++kept;
            }
        }
        nets.resize(kept);
        m_gone.clear();
        m_into.clear();
        m_goneCount = 0;
        m_indexed = false;
    }

    int joins() const { return m_joins; }

    bool isGone(int n) const { return n < qsizetype(m_gone.size()) && m_gone[n]; }
    // The net that net `n` went into, through every join since (n itself while it is there).
    int netNow(int n)
    {
        int at = n;
        while (isGone(at))
            at = m_into[at];
        // Each net passed on the way now points straight at the end.
        while (isGone(n)) {
            const int next = m_into[n];
            m_into[n] = at;
            n = next;
        }
        return at;
    }

    // The pin (c, k) meets the pin (o, q).
    void pinMeetsPin(int c, int k, int o, int q)
    {
        Component& a = m_project.components[c];
        Component& b = m_project.components[o];
        const int netA = netIndexOf(a.pins.at(k).net);
        const int netB = netIndexOf(b.pins.at(q).net);
        if (netA >= 0 && netA == netB)
            return;
        if (netA < 0 && netB < 0) {
            changing();
            Net net;
            net.name = m_project.newAnonNetName([this](const QString& name) { return netIndexOf(name) >= 0; });
            net.pins = {pinRef(a, a.pins.at(k)), pinRef(b, b.pins.at(q))};
            a.pins[k].net = net.name;
            b.pins[q].net = net.name;
            notePinNet(c, k);
            notePinNet(o, q);
            m_project.nets.append(net);
            if (m_indexed && !m_netIndex.contains(net.name))
                m_netIndex.insert(net.name, int(m_project.nets.size()) - 1);
            ++m_joins;
            return;
        }
        if (netA < 0) {
            addPin(c, k, netB);
            return;
        }
        if (netB < 0) {
            addPin(o, q, netA);
            return;
        }
        join(netA, netB);
    }

    // The pin (c, k) meets a wire end of net `n`.
    void pinMeetsNet(int c, int k, int n)
    {
        const int own = netIndexOf(m_project.components.at(c).pins.at(k).net);
        if (own == n)
            return;
        if (own < 0)
            addPin(c, k, n);
        else
            join(own, n);
    }

private:
    // A net's index by name, the first of a name as Project::indexOfNet gives it. The index is
    // built on the first lookup and again after a join removed a net: a sheet's stacked pins
    // would otherwise walk every net for each of their groups.
    int netIndexOf(const QString& name)
    {
        if (name.trimmed().isEmpty())
            return -1;
        if (!m_indexed) {
            // The first net of each name that is still there.
            m_netIndex.clear();
            const QList<Net>& nets = m_project.nets;
            for (int n = int(nets.size()) - 1; n >= 0; --n) {
                if (!isGone(n))
                    m_netIndex.insert(nets.at(n).name, n);
            }
            m_indexed = true;
        }
        return m_netIndex.value(name, -1);
    }

    // A join emptied net `gone`: its name leaves the index, unless another net has that name
    // too (the first of a name is then found afresh).
    void netEmptied(int gone, const QString& name)
    {
        if (m_gone.size() < size_t(m_project.nets.size())) {
            m_gone.resize(m_project.nets.size(), 0);
            m_into.resize(m_project.nets.size(), -1);
        }
        m_gone[gone] = 1;
        ++m_goneCount;
        if (!m_indexed)
            return;
        const auto it = m_netIndex.constFind(name);
        if (it != m_netIndex.cend() && *it == gone && m_netIndex.size() == m_project.nets.size() - m_goneCount + 1)
            m_netIndex.erase(it);
        else
            m_indexed = false;
    }

    // The pins on each net name, made at the second join of a pass, so that a join renames the
    // pins of the net it takes out without a walk over the sheet; the first walks the sheet, as
    // most passes join once or not at all. A pin that left a name since is still listed under it,
    // and is passed over.
    void notePinNet(int c, int k)
    {
        if (m_pinsIndexed)
            m_pinsByNet[m_project.components.at(c).pins.at(k).net].append({c, k});
    }

    void renamePins(const QString& from, const QString& to)
    {
        if (from == to)
            return;
        if (!m_pinsIndexed && !m_pinsWalked) {
            m_pinsWalked = true;
            for (Component& comp : m_project.components) {
                for (ComponentPin& pin : comp.pins) {
                    if (pin.net == from)
                        pin.net = to;
                }
            }
            return;
        }
        if (!m_pinsIndexed) {
            for (int c = 0; c < m_project.components.size(); ++c) {
                const QList<ComponentPin>& pins = m_project.components.at(c).pins;
                for (int k = 0; k < pins.size(); ++k)
                    m_pinsByNet[pins.at(k).net].append({c, k});
            }
            m_pinsIndexed = true;
        }
        const QList<std::pair<int, int>> listed = m_pinsByNet.take(from);
        QList<std::pair<int, int>>& into = m_pinsByNet[to];
        for (const auto& [c, k] : listed) {
            ComponentPin& pin = m_project.components[c].pins[k];
            if (pin.net == from) {
                pin.net = to;
                into.append({c, k});
            }
        }
    }

    // netNamedByPowerPort, with the power ports found once.
    bool namedByPort(const QString& net)
    {
        if (net.trimmed().isEmpty())
            return false;
        if (!m_portsIndexed) {
            for (int c = 0; c < m_project.components.size(); ++c) {
                const Component& comp = m_project.components.at(c);
                if (isPowerClass(comp.cls))
                    m_portsByName[powerPortNetName(comp)].append(c);
            }
            m_portsIndexed = true;
        }
        for (const int c : m_portsByName.value(net)) {
            for (const ComponentPin& pin : m_project.components.at(c).pins) {
                if (pin.net == net)
                    return true;
            }
        }
        return false;
    }

    void changing()
    {
        if (m_beforeChange)
            std::exchange(m_beforeChange, {})();
    }

    void addPin(int c, int k, int n)
    {
        changing();
        Component& comp = m_project.components[c];
        Net& net = m_project.nets[n];
        const auto ref = pinRef(comp, comp.pins.at(k));
        if (!net.pins.contains(ref))
            net.pins.append(ref);
        comp.pins[k].net = net.name;
        notePinNet(c, k);
        ++m_joins;
    }

    // `moving` is the net of the pin that arrived, `there` the net it met: on a tie the net that
    // was there keeps its name.
    void join(int moving, int there)
    {
        changing();
        const auto rank = [this](const Net& net) {
            return keepRank(net, [this](const QString& name) { return namedByPort(name); });
        };
        const bool keepMoving = rank(m_project.nets.at(moving)) > rank(m_project.nets.at(there));
        const int keep = keepMoving ? moving : there;
        const int gone = keepMoving ? there : moving;
        const Net lost = std::exchange(m_project.nets[gone], Net());
        absorbNet(m_project.nets[keep], lost);
        const QString kept = m_project.nets.at(keep).name;
        netEmptied(gone, lost.name);
        m_into[gone] = keep;
        renamePins(lost.name, kept);
        ++m_joins;
    }

    Project& m_project;
    std::function<void()> m_beforeChange;
    int m_joins = 0;
    std::vector<char> m_gone; // by net index: emptied by a join, taken out by finish
    std::vector<int> m_into;  // by net index: the net an emptied one went into
    qsizetype m_goneCount = 0;
    QHash<QString, int> m_netIndex;
    bool m_indexed = false;
    QHash<QString, QList<std::pair<int, int>>> m_pinsByNet;
    bool m_pinsIndexed = false;
    bool m_pinsWalked = false; // the first join renamed by a walk
    QHash<QString, QList<int>> m_portsByName;
    bool m_portsIndexed = false;
};

// The box of some points grown by a margin: anything within the margin of one of them lies in
// it. Points that are not finite meet nothing and widen nothing.
class Reach
{
public:
    explicit Reach(double margin)
        : m_margin(margin)
    { }

    void include(const QPointF& p)
    {
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            return;
        m_left = std::min(m_left, p.x());
        m_right = std::max(m_right, p.x());
        m_top = std::min(m_top, p.y());
        m_bottom = std::max(m_bottom, p.y());
    }

    bool contains(const QPointF& p) const
    {
        return p.x() >= m_left - m_margin && p.x() <= m_right + m_margin && p.y() >= m_top - m_margin &&
            p.y() <= m_bottom + m_margin;
    }

private:
    double m_margin;
    double m_left = std::numeric_limits<double>::infinity();
    double m_right = -std::numeric_limits<double>::infinity();
    double m_top = std::numeric_limits<double>::infinity();
    double m_bottom = -std::numeric_limits<double>::infinity();
};

// Calls `visit` with each index of `components` that names a component, once.
template <typename Visit> void forEachComponentOnce(const Project& project, const QList<int>& components, Visit visit)
{
    QSet<int> seen;
    for (const int c : components) {
        if (c >= 0 && c < project.components.size() && !seen.contains(c)) {
            seen.insert(c);
            visit(c);
        }
    }
}

} // namespace

bool endsMeet(const QPointF& a, const QPointF& b)
{
    const double dx = a.x() - b.x();
    const double dy = a.y() - b.y();
    return dx * dx + dy * dy <= kTouchDistance * kTouchDistance;
}

StandingPorts::StandingPorts(const Project& project, const QList<int>& moving, bool inCells)
    : m_project(project)
    , m_inCells(inCells)
    , m_wireEnds(m_inCells)
    , m_stubsByEnd(m_inCells)
    , m_pins(m_inCells)
    , m_portPins(m_inCells)
{
    // Only what lies within a stub's length (and a touch beyond its far end) of a moved pin can
    // bear on a port standing on it.
    Reach reach(kStubLength + 3 * kTouchDistance);
    for (const int c : moving) {
        if (c < 0 || c >= project.components.size())
            continue;
        for (const ComponentPin& pin : project.components.at(c).pins)
            reach.include(pin.wireXy);
    }
    for (const Net& net : project.nets) {
        for (const QList<QPointF>& line : net.segments) {
            if (line.size() < 2)
                continue;
            const QPointF a = line.first();
            const QPointF b = line.last();
            const bool nearA = reach.contains(a);
            const bool nearB = reach.contains(b);
            if (nearA)
                m_wireEnds.add(a, 0);
            if (nearB)
                m_wireEnds.add(b, 0);
            if (!nearA && !nearB)
                continue;
            const bool straight = std::abs(a.x() - b.x()) < kTouchDistance || std::abs(a.y() - b.y()) < kTouchDistance;
            double length = 0.0;
            for (qsizetype i = 1; i < line.size(); ++i)
                length += std::hypot(line.at(i).x() - line.at(i - 1).x(), line.at(i).y() - line.at(i - 1).y());
            if (!straight || length > kStubLength + 1e-6)
                continue;
            const int stub = int(m_stubs.size());
            m_stubs.append({a, b});
            m_stubsByEnd.add(a, stub);
            m_stubsByEnd.add(b, stub);
        }
    }
    for (int o = 0; o < project.components.size(); ++o) {
        const Component& c = project.components.at(o);
        std::optional<bool> port;
        for (const ComponentPin& pin : c.pins) {
            if (!reach.contains(pin.wireXy))
                continue;
            m_pins.add(pin.wireXy, o);
            if (!port)
                port = isPowerClass(c.cls) || isFlagClass(c.cls);
            if (*port)
                m_portPins.add(pin.wireXy, o);
        }
    }
}

QList<int> StandingPorts::on(const QList<int>& components) const
{
    const QSet<int> moving(components.cbegin(), components.cend());
    PointBuckets<int> movedPins(m_inCells);
    QList<QPointF> movedPoints;
    for (const int c : components) {
        if (c < 0 || c >= m_project.components.size())
            continue;
        for (const ComponentPin& pin : m_project.components.at(c).pins) {
            movedPins.add(pin.wireXy, 0);
            movedPoints.append(pin.wireXy);
        }
    }
    const auto onMovedPin = [&movedPins](const QPointF& p) { return movedPins.anyMeets(p); };
    // The far ends of stubs: short straight wires from a moved pin. A port there stands on
    // the pin as much as one placed right on it, unless something else meets it there.
    QSet<int> nearStubs;
    for (const QPointF& m : std::as_const(movedPoints))
        m_stubsByEnd.forEachMeeting(m, [&](const QPointF&, int stub) { nearStubs.insert(stub); });
    PointBuckets<int> stubEnds(m_inCells);
    QList<QPointF> reached = movedPoints;
    for (const int stub : std::as_const(nearStubs)) {
        const auto& [a, b] = m_stubs.at(stub);
        if (onMovedPin(a)) {
            stubEnds.add(b, 0);
            reached.append(b);
        } else if (onMovedPin(b)) {
            stubEnds.add(a, 0);
            reached.append(a);
        }
    }
    const auto meetsAlone = [&](const QPointF& p, int port) {
        int wires = 0;
        m_wireEnds.forEachMeeting(p, [&](const QPointF&, int) { ++wires; });
        if (wires != 1)
            return false;
        bool alone = true;
        m_pins.forEachMeeting(p, [&](const QPointF&, int o) { alone = alone && o == port; });
        return alone;
    };

    // Only a port with a pin at a moved pin or at a stub's far end can stand on the part.
    QList<int> candidates;
    for (const QPointF& p : std::as_const(reached))
        m_portPins.forEachMeeting(p, [&](const QPointF&, int o) { candidates.append(o); });
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    QList<int> ports;
    for (const int o : std::as_const(candidates)) {
        if (moving.contains(o))
            continue;
        bool stands = false;
        for (const ComponentPin& own : m_project.components.at(o).pins)
            stands = stands || onMovedPin(own.wireXy) || (stubEnds.anyMeets(own.wireXy) && meetsAlone(own.wireXy, o));
        if (stands)
            ports.append(o);
    }
    return ports;
}

QList<int> portsStandingOn(const Project& project, const QList<int>& components)
{
    return StandingPorts(project, components, components.size() > kFewMovedParts).on(components);
}

void absorbNet(Net& into, const Net& from)
{
    into.segments.append(from.segments);
    for (const auto& ref : from.pins) {
        if (!into.pins.contains(ref))
            into.pins.append(ref);
    }
    // A shown label without a place of its own stands on the net's first wire point.
    QPointF labelAt = from.labelPos;
    if (labelAt.isNull() && !from.segments.isEmpty() && !from.segments.first().isEmpty())
        labelAt = from.segments.first().first();
    if (from.showLabel && !labelAt.isNull()) {
        if (!into.showLabel) {
            into.showLabel = true;
            into.labelPos = labelAt;
            into.labelGlobal = from.labelGlobal;
        } else {
            into.moreLabels.append({labelAt, from.labelGlobal});
        }
    }
    into.moreLabels.append(from.moreLabels);
}

void appendJoiningByName(QList<Net>& nets, const QList<Net>& incoming)
{
    QHash<QString, qsizetype> byName;
    for (qsizetype i = 0; i < nets.size(); ++i)
        byName.insert(nets.at(i).name, i);
    for (const Net& net : incoming) {
        const auto it = byName.constFind(net.name);
        if (it == byName.constEnd() || net.name.isEmpty()) {
            byName.insert(net.name, nets.size());
            nets.append(net);
            continue;
        }
        Net& into = nets[it.value()];
        absorbNet(into, net);
        into.userNamed = into.userNamed || net.userNamed;
    }
}

QSet<QString> netsNamedByPowerPorts(const Project& project)
{
    QSet<QString> named;
    for (const Component& c : project.components) {
        if (!isPowerClass(c.cls))
            continue;
        const QString name = powerPortNetName(c);
        if (name.trimmed().isEmpty())
            continue;
        for (const ComponentPin& pin : c.pins) {
            if (pin.net == name) {
                named.insert(name);
                break;
            }
        }
    }
    return named;
}

bool netNamedByPowerPort(const Project& project, const QString& net)
{
    if (net.trimmed().isEmpty())
        return false;
    for (const Component& c : project.components) {
        if (!isPowerClass(c.cls) || powerPortNetName(c) != net)
            continue;
        for (const ComponentPin& pin : c.pins) {
            if (pin.net == net)
                return true;
        }
    }
    return false;
}

QList<QList<int>> stackedPinGroups(const Component& component)
{
    QList<QList<int>> groups;
    const QList<ComponentPin>& pins = component.pins;
    QList<int> groupOf(pins.size(), -1);
    for (int k = 0; k < pins.size(); ++k) {
        if (groupOf.at(k) >= 0)
            continue;
        for (int q = k + 1; q < pins.size(); ++q) {
            if (groupOf.at(q) >= 0 || !endsMeet(pins.at(k).wireXy, pins.at(q).wireXy))
                continue;
            if (groupOf.at(k) < 0) {
                groupOf[k] = int(groups.size());
                groups.append(QList<int>{k});
            }
            groupOf[q] = groupOf.at(k);
            groups[groupOf.at(k)].append(q);
        }
    }
    return groups;
}

int joinStackedPins(Project& project, const QList<int>& components)
{
    Joiner joiner(project);
    forEachComponentOnce(project, components, [&](int c) {
        for (const QList<int>& group : stackedPinGroups(project.components.at(c))) {
            for (qsizetype i = 1; i < group.size(); ++i)
                joiner.pinMeetsPin(c, group.first(), c, group.at(i));
        }
    });
    joiner.finish();
    if (joiner.joins() > 0)
        project.dirty = true;
    return joiner.joins();
}

std::optional<Project> withStackedPinsJoined(const Project& project, QStringList* joined)
{
    QList<int> apart;
    QStringList lines;
    // The names of the sheet's nets, gathered at the first stacked group: most sheets have none.
    QSet<QString> netNames;
    const auto isNet = [&](const QString& name) {
        if (netNames.isEmpty()) {
            netNames.reserve(project.nets.size());
            for (const Net& net : project.nets)
                netNames.insert(net.name);
        }
        return netNames.contains(name);
    };
    for (int c = 0; c < project.components.size(); ++c) {
        const Component& component = project.components.at(c);
        for (const QList<int>& group : stackedPinGroups(component)) {
            QStringList numbers;
            QStringList nets;
            bool split = false;
            for (const int k : group) {
                const ComponentPin& pin = component.pins.at(k);
                numbers.append(pin.number);
                const QString net = pin.net.trimmed().isEmpty() || !isNet(pin.net) ? QString() : pin.net;
                split = split || net.isEmpty() || net != component.pins.at(group.first()).net;
                if (!net.isEmpty() && !nets.contains(net))
                    nets.append(net);
            }
            if (!split)
                continue;
            if (apart.isEmpty() || apart.last() != c)
                apart.append(c);
            const QString who = component.refdes.isEmpty() ? QStringLiteral("?") : component.refdes;
            lines.append(nets.size() > 1
                             ? QStringLiteral("%1 pins %2 stand at one point: nets %3 are one")
                                   .arg(who, numbers.join(QStringLiteral(", ")), nets.join(QStringLiteral(", ")))
                             : QStringLiteral("%1 pins %2 stand at one point: one node")
                                   .arg(who, numbers.join(QStringLiteral(", "))));
        }
    }
    if (apart.isEmpty())
        return std::nullopt;
    Project copy = project;
    joinStackedPins(copy, apart);
    if (joined)
        *joined = lines;
    return copy;
}

int joinTouchingPins(Project& project, const QList<int>& components, std::function<void()> beforeChange,
                     JoinOrder order)
{
    Joiner joiner(project, std::move(beforeChange));
    // Placed in order, a component meets no component placed after it: that one meets it.
    QHash<int, qsizetype> placedAt;
    if (order == JoinOrder::AsPlaced) {
        for (qsizetype i = 0; i < components.size(); ++i)
            placedAt.insert(components.at(i), i);
    }
    const auto placedLater = [&placedAt](int o, int c) {
        const auto later = placedAt.constFind(o);
        return later != placedAt.cend() && *later > placedAt.value(c);
    };
    // Pins and wire ends do not move here: gathered once, they hold for the whole pass.
    qsizetype movedPins = 0;
    forEachComponentOnce(project, components, [&](int c) { movedPins += project.components.at(c).pins.size(); });
    const bool inCells = movedPins > kFewMovedPins;
    // Only what lies within a touch of a moved pin can meet one.
    Reach reach(2 * kTouchDistance);
    forEachComponentOnce(project, components, [&](int c) {
        for (const ComponentPin& pin : project.components.at(c).pins)
            reach.include(pin.wireXy);
    });
    PointBuckets<std::pair<int, int>> pins(inCells);
    for (int o = 0; o < project.components.size(); ++o) {
        const QList<ComponentPin>& others = project.components.at(o).pins;
        for (int q = 0; q < others.size(); ++q) {
            if (reach.contains(others.at(q).wireXy))
                pins.add(others.at(q).wireXy, {o, q});
        }
    }
    // The wire ends in reach, gathered at the first pin, each under its net then; a join moves a
    // net's wires into another, which the joiner follows (netNow).
    PointBuckets<int> wireEnds(inCells);
    bool wireEndsGathered = false;
    forEachComponentOnce(project, components, [&](int c) {
        for (int k = 0; k < project.components.at(c).pins.size(); ++k) {
            const QPointF at = project.components.at(c).pins.at(k).wireXy;
            QList<std::pair<int, int>> met;
            pins.forEachMeeting(at, [&](const QPointF&, const std::pair<int, int>& pin) {
                if ((pin.first != c || pin.second != k) && !placedLater(pin.first, c))
                    met.append(pin);
            });
            // In sheet order, as the nets they join keep names by it.
            std::sort(met.begin(), met.end());
            for (const auto& [o, q] : std::as_const(met))
                joiner.pinMeetsPin(c, k, o, q);
            // After each join the wire ends here are looked through again: another net's may
            // still meet the pin.
            for (;;) {
                if (!wireEndsGathered) {
                    for (int n = 0; n < project.nets.size(); ++n) {
                        if (joiner.isGone(n))
                            continue;
                        for (const QList<QPointF>& line : project.nets.at(n).segments) {
                            if (line.isEmpty())
                                continue;
                            for (const QPointF& end : {line.first(), line.last()}) {
                                if (reach.contains(end))
                                    wireEnds.add(end, n);
                            }
                        }
                    }
                    wireEndsGathered = true;
                }
                const QString& own = project.components.at(c).pins.at(k).net;
                int first = -1; // the first net in sheet order with a wire end here, other than the pin's own
                wireEnds.forEachMeeting(at, [&](const QPointF&, int gathered) {
                    const int n = joiner.netNow(gathered);
                    if ((first < 0 || n < first) && project.nets.at(n).name != own)
                        first = n;
                });
                if (first < 0)
                    break;
                joiner.pinMeetsNet(c, k, first);
            }
        }
    });
    joiner.finish();
    if (joiner.joins() > 0) {
        project.assignNetNames();
        project.dirty = true;
    }
    return joiner.joins();
}
