/*
 * Groups the pins of all detections into named nets, using the labelled wire components of the
 * drawing. For each detection in turn, every pin first gets the label that assignPinComponent
 * finds, and a chain of fallbacks then tries to fill the pins still at 0, which means no wire. The
 * labels are next collected into nets, named after a power symbol on the wire or else after the
 * smallest member. Results are returned as a list and also written into each detection's pinEdge
 * and pinNet. The order of detections matters, since the first power symbol on a wire names it.
 */
#include "phase3/netresolution.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <string>

#include "phase3/wirecomponents.h"

namespace phase3 {

namespace {

// The order is relied on: it breaks ties between sides, and the rescue step indexes it with its
// distance array.
const char* const kSides[] = {"top", "bottom", "left", "right"};

struct SideCandidate
{
    int count = 0;
    int label = 0;
    std::string side;
};

using PinKey = std::pair<int, std::string>; // (detection position, pin number)
using Member = std::pair<std::string, std::string>;

bool isPowerSymbol(const Detection& d)
{
    return d.className == "gnd" || d.className == "pwr";
}

bool isActiveClass(const std::string& c)
{
    return c == "transistor" || c == "mosfet" || c == "bjt";
}

std::string upperAscii(std::string s)
{
    for (char& ch : s)
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
    return s;
}

std::string ownerName(const Detection& d)
{
    return d.refdes ? *d.refdes : "?" + std::to_string(d.detIndex);
}

std::string oppositeSide(const std::string& s)
{
    if (s == "top")
        return "bottom";
    if (s == "bottom")
        return "top";
    if (s == "left")
        return "right";
    return "left";
}

// Side candidates with a wire, most pixels first (ties keep top, bottom, left, right).
std::vector<SideCandidate> sortedSideCandidates(const Detection& d, const WireGraph& graph)
{
    const SideTable table = sideDominantLabels(d, graph, graph.scale.px(8, 3), graph.scale.px(4, 2), true);
    std::vector<SideCandidate> out;
    for (const char* side : kSides) {
        const auto it = table.find(side);
        // The table holds (label, count) pairs, the reverse of SideCandidate's member order; a
        // label of 0 means no wire on that side.
        if (it != table.end() && it->second.first > 0)
            out.push_back({it->second.second, it->second.first, side});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const SideCandidate& a, const SideCandidate& b) { return a.count > b.count; });
    return out;
}

// Expects falling counts, so a wire touching several sides is kept once, on its strongest side.
// Labels 3, 3, 5 with counts 9, 7, 4 and a limit of 2 give the first and third entries.
std::vector<SideCandidate> takeDistinct(const std::vector<SideCandidate>& sorted, size_t limit)
{
    std::vector<SideCandidate> taken;
    std::set<int> labels;
    for (const SideCandidate& c : sorted) {
        if (taken.size() >= limit)
            break;
        if (labels.insert(c.label).second)
            taken.push_back(c);
    }
    return taken;
}

void printLine(const std::string& line)
{
    std::cout << line << "\n" << std::flush;
}

} // namespace

std::vector<DetectedNet> resolveNets(std::vector<Detection>& detections, const WireGraph& graph)
{
    if (graph.labels.empty())
        return {};

    // Keyed by position and not by reference, because references can be absent or repeated.
    std::map<PinKey, int> component;
    std::map<int, std::string> powerName;
    std::map<int, std::vector<std::string>> conflicts;

    for (int di = 0; di < static_cast<int>(detections.size()); ++di) {
        Detection& d = detections[di];
        const bool power = isPowerSymbol(d);

        for (const DetectionPin& pin : d.pins) {
            int label = assignPinComponent(pin, d, graph, graph.scale.px(22, 6), true);
            std::string side = sideOfPoint(pin, d);
            if (label == 0 && power) {
                const SideTable table = sideDominantLabels(d, graph, graph.scale.px(8, 3), graph.scale.px(4, 2), true);
                std::string best;
                // Starting at -1 lets the first side win even with a count of 0, so best is never
                // empty; the label test below then rejects a side without a wire.
                int bestCount = -1;
                for (const char* s : kSides) {
                    const auto it = table.find(s);
                    const int count = it == table.end() ? 0 : it->second.second;
                    if (count > bestCount) {
                        best = s;
                        bestCount = count;
                    }
                }
                const auto it = table.find(best);
                if (it != table.end() && it->second.first > 0) {
                    label = it->second.first;
                    side = best;
                }
            }
            component[{di, pin.number}] = label;
            // The side is recorded only together with a wire. A pin without one gets an empty
            // entry, which the three-pin step skips when it gathers the used sides.
            d.pinEdge[pin.number] = label >= 1 ? std::optional<std::string>(side) : std::nullopt;
        }

        auto componentOf = [&](const DetectionPin& pin) {
            const auto it = component.find({di, pin.number});
            return it == component.end() ? 0 : it->second;
        };
        auto assign = [&](const DetectionPin& pin, int label, const std::string& side) {
            component[{di, pin.number}] = label;
            d.pinEdge[pin.number] = side;
        };
        // Counted once and not refreshed after a fallback, which is enough because the two steps
        // that read it need different pin counts.
        const int unassigned = static_cast<int>(
            std::count_if(d.pins.begin(), d.pins.end(), [&](const DetectionPin& p) { return componentOf(p) == 0; }));

        // Both pins are set together, even if one had a label already, so that they end on two
        // different wires. With fewer than two distinct labels nothing changes, and the rescue
        // step below gets the open pins.
        if (d.pins.size() == 2 && !power && unassigned > 0) {
            const auto taken = takeDistinct(sortedSideCandidates(d, graph), 2);
            if (taken.size() == 2) {
                assign(d.pins[0], taken[0].label, taken[0].side);
                assign(d.pins[1], taken[1].label, taken[1].side);
            }
        }

        // Only open pins are filled. Sides in use are removed from the candidates, then each pin
        // takes the one on its own side, else on the opposite side, else the strongest left.
        if (isActiveClass(d.className) && d.pins.size() == 3 && unassigned > 0) {
            const auto taken = takeDistinct(sortedSideCandidates(d, graph), 3);
            std::set<std::string> used;
            for (const auto& [number, edge] : d.pinEdge)
                if (edge)
                    used.insert(*edge);
            std::vector<SideCandidate> freeList;
            for (const SideCandidate& c : taken)
                if (!used.count(c.side))
                    freeList.push_back(c);
            for (const DetectionPin& pin : d.pins) {
                if (componentOf(pin) != 0)
                    continue;
                const std::string s = sideOfPoint(pin, d);
                auto pick =
                    std::find_if(freeList.begin(), freeList.end(), [&](const SideCandidate& c) { return c.side == s; });
                if (pick == freeList.end())
                    pick = std::find_if(freeList.begin(), freeList.end(),
                                        [&](const SideCandidate& c) { return c.side == oppositeSide(s); });
                if (pick == freeList.end() && !freeList.empty())
                    pick = freeList.begin();
                if (pick == freeList.end())
                    continue;
                assign(pin, pick->label, pick->side);
                freeList.erase(pick);
            }
        }

        for (const DetectionPin& pin : d.pins) {
            if (componentOf(pin) != 0)
                continue;
            const LabelHit hit = nearestLabel(pin, graph.labels, graph.scale.px(80, 20));
            if (!hit.found || hit.label <= 0)
                continue;
            const int X1 = roundHalfEven(d.x1), Y1 = roundHalfEven(d.y1);
            const int X2 = roundHalfEven(d.x2), Y2 = roundHalfEven(d.y2);
            // Distances from the hit to the top, bottom, left and right edge lines, in kSides
            // order. For a box from (100,100) to (200,160) and a hit at (205,130) they are 30, 30,
            // 105 and 5, so the side is right; a tie keeps the earlier side.
            const int dist[] = {std::abs(hit.y - Y1), std::abs(hit.y - Y2), std::abs(hit.x - X1), std::abs(hit.x - X2)};
            int best = 0;
            for (int i = 1; i < 4; ++i)
                if (dist[i] < dist[best])
                    best = i;
            assign(pin, hit.label, kSides[best]);
            printLine("[3e-rescue] dangling-rescue " + ownerName(d) + "." + pin.number + ": claimed CC#" +
                      std::to_string(hit.label) + " at (" + std::to_string(hit.x) + "," + std::to_string(hit.y) +
                      ") via edge=" + kSides[best]);
        }

        // Runs after the fallbacks, so a symbol whose wire was found only by them still names it.
        // Ground names are upper-cased, so that gnd and GND count as one name; a pwr symbol
        // without any text gives none.
        if (power) {
            std::optional<std::string> name;
            const bool hasRef = d.refdes && !d.refdes->empty();
            const bool hasVal = d.refval && !d.refval->empty();
            if (d.className == "gnd")
                name = upperAscii(hasRef ? *d.refdes : hasVal ? *d.refval : std::string("GND"));
            else if (hasRef)
                name = *d.refdes;
            else if (hasVal)
                name = *d.refval;
            if (name) {
                for (const DetectionPin& pin : d.pins) {
                    const int L = componentOf(pin);
                    if (L == 0)
                        continue;
                    const auto it = powerName.find(L);
                    if (it == powerName.end())
                        powerName[L] = *name;
                    else if (it->second != *name)
                        conflicts[L].push_back(*name);
                }
            }
        }
    }

    std::map<int, std::vector<Member>> members;
    std::vector<int> labelOrder;
    for (int di = 0; di < static_cast<int>(detections.size()); ++di) {
        const Detection& d = detections[di];
        // A detection without a reference adds no members, but if it is a power symbol it may
        // already have named its wire above.
        if (!d.refdes || d.refdes->empty())
            continue;
        for (const DetectionPin& pin : d.pins) {
            const auto it = component.find({di, pin.number});
            const int L = it == component.end() ? 0 : it->second;
            if (L == 0)
                continue;
            auto& list = members[L];
            if (list.empty())
                labelOrder.push_back(L);
            list.emplace_back(*d.refdes, pin.number);
        }
    }

    // Names stay unique: components that carry the same power name are one net electrically
    // and share it; any other clash (a reference used twice) gets a numbered name.
    std::vector<DetectedNet> nets;
    std::map<std::string, size_t> netByName;
    std::set<size_t> powerNets;
    std::map<std::string, int> lastLabelOfName;
    for (int L : labelOrder) {
        std::vector<Member>& list = members[L];
        const auto pn = powerName.find(L);
        const bool powered = pn != powerName.end();
        // Members compare as text, reference first and then pin number, so the name does not
        // depend on detection order. A wire with (R2,1) and (C1,2) gives Net-(C1-2); R10 would
        // sort before R2.
        std::string name = powered ? pn->second
                                   : "Net-(" + std::min_element(list.begin(), list.end())->first + "-" +
                std::min_element(list.begin(), list.end())->second + ")";
        const auto last = lastLabelOfName.find(name);
        if (last != lastLabelOfName.end() && last->second != L && !powered)
            printLine("[3e-merge] auto-name collision: CC#" + std::to_string(L) + " and CC#" +
                      std::to_string(last->second) + " both resolved to '" + name + "' -- distinct CCs sharing a name");
        lastLabelOfName[name] = L;

        const auto existing = netByName.find(name);
        // Merging needs both nets to be named by a power symbol, so an auto-named net is never
        // joined to another by its name. The joined pins are sorted again to keep the list in
        // member order.
        if (existing != netByName.end() && powered && powerNets.count(existing->second)) {
            DetectedNet& net = nets[existing->second];
            net.pins.insert(net.pins.end(), list.begin(), list.end());
            std::sort(net.pins.begin(), net.pins.end());
            continue;
        }
        // Tries _2, _3 and so on until the name is free: a second unpowered wire named Net-(R1-1)
        // becomes Net-(R1-1)_2.
        if (existing != netByName.end()) {
            int suffix = 2;
            while (netByName.count(name + "_" + std::to_string(suffix)))
                ++suffix;
            name += "_" + std::to_string(suffix);
        }
        std::sort(list.begin(), list.end());
        DetectedNet net;
        net.name = name;
        net.pins = list;
        netByName[name] = nets.size();
        if (powered)
            powerNets.insert(nets.size());
        nets.push_back(std::move(net));
    }

    // Built after all merging and renaming, so the detections get the final names. A pin that is
    // in no net gets no pinNet entry here.
    std::map<Member, std::string> netOfPin;
    for (const DetectedNet& net : nets)
        for (const Member& m : net.pins)
            netOfPin[m] = net.name;
    for (Detection& d : detections) {
        if (!d.refdes)
            continue;
        for (const DetectionPin& pin : d.pins) {
            const auto it = netOfPin.find({*d.refdes, pin.number});
            if (it != netOfPin.end())
                d.pinNet[pin.number] = it->second;
        }
    }

    // A label enters conflicts only once powerName has it, so the lookup below adds no empty
    // entry. The set drops repeated names.
    for (const auto& [L, names] : conflicts) {
        const std::string& chosen = powerName[L];
        std::set<std::string> ignored(names.begin(), names.end());
        ignored.erase(chosen);
        if (ignored.empty())
            continue;
        std::string list;
        for (const std::string& n : ignored)
            list += (list.empty() ? "'" : ", '") + n + "'";
        printLine("  [stage3e] pwr-net conflict on CC#" + std::to_string(L) + ": chose '" + chosen + "', ignored [" +
                  list + "]");
    }
    return nets;
}

} // namespace phase3
