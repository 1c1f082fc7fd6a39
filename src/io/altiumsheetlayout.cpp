#include "io/altiumsheetlayout.h"

#include <QHash>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "io/altiumsheetindex.h"
#include "io/kicadexportlayout.h"
#include "io/kicadschtext.h"
#include "model/indexunionfind.h"
#include "model/libid.h"
#include "model/pinnets.h"
#include "model/project.h"

namespace {

constexpr int kSheetWidth = 1550;
constexpr int kSheetHeight = 1110;
// Multiples of `grid`, halves rounding up on both sides of zero (truncating toward zero would
// give the cell around zero twice the width and put two grid points on one); values past any
// sheet are held at a bound instead of overflowing.
int snapped(double v, int grid)
{
    double t = std::floor(v / grid + 0.5);
    if (!std::isfinite(t))
        t = 0.0;
    return int(std::clamp(t, -1e9 / grid, 1e9 / grid)) * grid;
}

QString defaultPortText(const Component& c)
{
    if (!c.value.isEmpty())
        return c.value;
    if (isAltiumGroundPort(c))
        return QStringLiteral("GND");
    // A nested id shows its first name: "power:VCC:extra" is the port VCC.
    if (const LibId id = LibId::parse(c.symbolRef); id.hasNickname()) {
        const LibId nested = LibId::parse(id.name());
        return nested.hasNickname() ? nested.nickname() : id.name();
    }
    return c.cls.toUpper();
}

// The direction a pin without a library pin points: away from the component's origin.
int outwardQuarter(const QPoint& from, const QPoint& to)
{
    const QPoint d = to - from;
    if (std::abs(d.x()) >= std::abs(d.y()))
        return d.x() >= 0 ? 0 : 2;
    return d.y() >= 0 ? 1 : 3;
}

// Where each model pin ended up on the sheet, found by the scene point its wires end at.
class PinPoints
{
public:
    void add(const QPointF& scene, int owner, const QPoint& sheet)
    {
        if (!std::isfinite(scene.x()) || !std::isfinite(scene.y()))
            return;
        m_cells[cellOf(scene)].append(int(m_entries.size()));
        m_entries.append({scene, owner, sheet});
    }

    // The sheet point of the nearest pin of `owner` within 4 scene units (0.4 mm, the reader's
    // reach) of `scene`; the pin added first wins a tie.
    std::optional<QPoint> find(const QPointF& scene, int owner) const
    {
        if (m_entries.isEmpty() || !std::isfinite(scene.x()) || !std::isfinite(scene.y()))
            return std::nullopt;
        const auto [cx, cy] = cellOf(scene);
        double best = std::numeric_limits<double>::infinity();
        int bestIndex = -1;
        for (qint64 i = -2; i <= 2; ++i) {
            for (qint64 j = -2; j <= 2; ++j) {
                const auto it = m_cells.constFind({cx + i, cy + j});
                if (it == m_cells.constEnd())
                    continue;
                for (const int index : it.value()) {
                    const Entry& e = m_entries.at(index);
                    if (e.owner != owner)
                        continue;
                    const QPointF d = e.scene - scene;
                    const double d2 = d.x() * d.x() + d.y() * d.y();
                    if (d2 < best || (d2 == best && index < bestIndex)) {
                        best = d2;
                        bestIndex = index;
                    }
                }
            }
        }
        if (bestIndex < 0 || best > 16.0)
            return std::nullopt;
        return m_entries.at(bestIndex).sheet;
    }

private:
    struct Entry
    {
        QPointF scene;
        int owner;
        QPoint sheet;
    };

    static QPair<qint64, qint64> cellOf(const QPointF& p)
    {
        const auto cell = [](double v) { return qint64(std::llround(std::clamp(v * 0.25, -4e18, 4e18))); };
        return {cell(p.x()), cell(p.y())};
    }

    QHash<QPair<qint64, qint64>, QList<int>> m_cells;
    QList<Entry> m_entries;
};

// A pin, or a power port standing for its component's pins: something fixed on the sheet.
struct Fixed
{
    QPoint at;
    int owner = 0;
    int component = 0;
    bool port = false;
    int outward = 0; // the quarter a short wire leaves it by first
};

struct Segment
{
    QPoint a, b;
    int owner = 0;
};

// What lies on one point of the sheet.
struct PointEntry
{
    QVarLengthArray<int, 2> owners;      // everything here
    QVarLengthArray<int, 2> fixedOwners; // pins and ports here
    QVarLengthArray<int, 2> ends;        // segments with an end here
    int degree = 0;

    static void addOwner(QVarLengthArray<int, 2>& list, int owner)
    {
        if (!list.contains(owner))
            list.append(owner);
    }
};

using PointIndex = AltiumPointIndex<PointEntry>;

void indexFixed(PointIndex& index, const QList<Fixed>& fixed)
{
    for (const Fixed& f : fixed) {
        PointEntry& e = index.add(f.at);
        PointEntry::addOwner(e.owners, f.owner);
        PointEntry::addOwner(e.fixedOwners, f.owner);
    }
}

void indexSegments(PointIndex& index, const QList<Segment>& segments)
{
    for (int s = 0; s < segments.size(); ++s) {
        for (const QPoint& p : {segments.at(s).a, segments.at(s).b}) {
            PointEntry& e = index.add(p);
            PointEntry::addOwner(e.owners, segments.at(s).owner);
            e.ends.append(s);
            ++e.degree;
        }
    }
}

// Net names as Altium joins them: by the text it shows, in any letter case. Each name belongs
// to one owner.
class NameRegistry
{
public:
    static QString keyOf(const QString& text) { return altiumVisibleText(text).toCaseFolded(); }

    // True when the name is now the owner's (it was free or already its own).
    bool claim(const QString& text, int owner)
    {
        const QString key = keyOf(text);
        const auto it = m_owners.constFind(key);
        if (it == m_owners.constEnd()) {
            m_owners.insert(key, owner);
            return true;
        }
        return it.value() == owner;
    }
    int ownerOf(const QString& text) const { return m_owners.value(keyOf(text), -1); }
    // `base`, or the first of "<base>_2", "<base>_3" ... still free.
    QString unique(const QString& base, int owner)
    {
        if (claim(base, owner))
            return base;
        for (qint64 k = 2;; ++k) {
            const QString candidate = base + QLatin1Char('_') + QString::number(k);
            if (claim(candidate, owner))
                return candidate;
        }
    }

private:
    QHash<QString, int> m_owners;
};

// One connected piece of a net's drawing and where its label would go.
struct Piece
{
    int owner = 0;
    QPoint spot;
    int rank = 0;     // 0 no wire point yet, 1 a wire point, 2 a loose wire end, 3 the net's first point
    int fixed = -1;   // a pin or port of the piece (where a short wire starts when it has no wire)
    QList<int> ports; // components whose power ports lie in it
};

bool isNamed(const Net& net)
{
    return !net.name.isEmpty() && !net.name.startsWith(QLatin1String("N$"));
}

QString joinMessage(const QString& a, const QString& b, const QPoint& p)
{
    return QStringLiteral("%1 and %2 would join at (%3, %4) mil on Altium's 100 mil grid")
        .arg(a, b)
        .arg(qint64(p.x()) * 10)
        .arg(qint64(p.y()) * 10);
}

} // namespace

QPoint AltiumSheetFrame::toSheet(const QPointF& scene) const
{
    return {snapped(scene.x() / 2.54 + ox, grid), snapped(oy - scene.y() / 2.54, grid)};
}

AltiumSheetFrame AltiumSheetFrame::centred(const Project& project, int grid)
{
    const AltiumSheetFrame raw{0.0, 0.0, grid};
    bool seen = false;
    qint64 minX = 0;
    qint64 maxX = 0;
    qint64 minY = 0;
    qint64 maxY = 0;
    const auto take = [&](const QPointF& scene) {
        const QPoint p = raw.toSheet(scene);
        if (!seen) {
            minX = maxX = p.x();
            minY = maxY = p.y();
            seen = true;
            return;
        }
        minX = std::min<qint64>(minX, p.x());
        maxX = std::max<qint64>(maxX, p.x());
        minY = std::min<qint64>(minY, p.y());
        maxY = std::max<qint64>(maxY, p.y());
    };
    for (const Component& c : project.components)
        take(c.xy);
    for (const Net& net : project.nets) {
        for (const QList<QPointF>& line : net.segments) {
            for (const QPointF& p : line)
                take(p);
        }
    }
    if (!seen)
        return {775.0, 555.0, grid};
    return {kSheetWidth / 2.0 - double(minX + maxX) * 0.5, kSheetHeight / 2.0 - double(minY + maxY) * 0.5, grid};
}

bool isAltiumGroundPort(const Component& c)
{
    return c.cls.compare(QLatin1String("gnd"), Qt::CaseInsensitive) == 0 || c.symbolRef.endsWith(QLatin1String(":GND"));
}

QString AltiumSheetLayout::ownerName(int owner) const
{
    if (owner >= 0 && owner < ownerNames.size())
        return ownerNames.at(owner);
    return QStringLiteral("a power port without pins");
}

AltiumPlacement::AltiumPlacement(const QPoint& at, int rotation, bool mirror)
    : origin(at)
    , mirrored(mirror)
{
    auto [angle, axis] = kicadOrientation(rotation, mirror);
    if (axis == 'x')
        angle = (angle + 180) % 360; // mirrored about x = mirrored about y and half a turn
    orientation = angle / 90 % 4;
    clockwise = mirrored ? orientation : (4 - orientation) % 4;
}

QPoint AltiumPlacement::apply(QPoint v) const
{
    if (mirrored)
        v.setX(-v.x());
    for (int i = 0; i < clockwise; ++i)
        v = QPoint(v.y(), -v.x());
    return origin + v;
}

int AltiumPlacement::quarter(int q) const
{
    if (mirrored)
        q = (6 - q) % 4;
    return ((q - clockwise) % 4 + 4) % 4;
}

AltiumSheetLayout layoutAltiumSheet(const Project& project, const SymbolLibrary* library, int grid)
{
    grid = std::clamp(grid, 1, 10);
    AltiumSheetLayout out;
    const QList<Component>& components = project.components;
    const QList<Net>& nets = project.nets;
    const int netCount = int(nets.size());
    out.frame = AltiumSheetFrame::centred(project, grid);

    // ---- Owners: each pin's own net; nets are found by name, two of one name are one net ----
    for (const Net& net : nets)
        out.ownerNames << QStringLiteral("net ") + net.name;
    const QHash<QString, int> netByName = project.netIndexByName();
    QList<int> ownerOfNet(netCount);
    for (int n = 0; n < netCount; ++n)
        ownerOfNet[n] = nets.at(n).name.isEmpty() ? n : netByName.value(nets.at(n).name);
    const QList<QList<int>> netOfPin = pinNetIndices(project);
    out.pinOwners.resize(components.size());
    for (int c = 0; c < components.size(); ++c) {
        const QList<ComponentPin>& pins = components.at(c).pins;
        out.pinOwners[c] = netOfPin.at(c);
        for (int k = 0; k < pins.size(); ++k) {
            if (out.pinOwners[c][k] >= 0) {
                out.pinOwners[c][k] = ownerOfNet.at(out.pinOwners[c][k]);
            } else {
                out.pinOwners[c][k] = int(out.ownerNames.size());
                out.ownerNames << QStringLiteral("%1 pin %2").arg(components.at(c).refdes, pins.at(k).number);
            }
        }
    }

    // ---- Pins and ports ----
    QList<Fixed> fixed;
    PinPoints pinPoints;
    out.placements.reserve(components.size());
    out.pins.resize(components.size());
    out.portTexts.resize(components.size());
    out.portOwners = QList<int>(components.size(), AltiumSheetLayout::kNotAPort);
    for (int ci = 0; ci < components.size(); ++ci) {
        const Component& c = components.at(ci);
        const QPoint at = out.frame.toSheet(c.xy);
        out.placements.append(AltiumPlacement(at, c.rotation, c.mirrored));
        const AltiumPlacement& placement = out.placements.last();
        if (isPowerComponent(c)) {
            const int owner = c.pins.isEmpty() ? AltiumSheetLayout::kPortWithoutPins : out.pinOwners[ci].first();
            out.portOwners[ci] = owner;
            // The port's line points up for a supply, down for a ground; a short wire leaves
            // it the other way first.
            const int outward = isAltiumGroundPort(c) ? 1 : 3;
            fixed.append({at, owner, ci, true, outward});
            for (int k = 0; k < c.pins.size(); ++k) {
                pinPoints.add(c.pins.at(k).wireXy, out.pinOwners[ci][k], at);
                if (out.pinOwners[ci][k] != owner)
                    fixed.append({at, out.pinOwners[ci][k], ci, true, outward});
            }
            continue;
        }
        // Each pin connects where the model has it, so the wires drawn to it end on it whatever
        // symbol the model's pins came from; its line takes the direction and length of the
        // library pin of its number, turned and mirrored with the part.
        const AltiumLibComponent lib = altiumLibComponentOf(c, library);
        const QList<AltiumPin> libPins = altiumLibPins(lib, std::max(1, c.unit));
        QHash<QString, AltiumPin> byNumber;
        for (const AltiumPin& pin : libPins) {
            if (!byNumber.contains(pin.number))
                byNumber.insert(pin.number, pin);
        }
        QList<AltiumPin>& placedPins = out.pins[ci];
        for (qsizetype k = 0; k < c.pins.size(); ++k) {
            const ComponentPin& pin = c.pins.at(k);
            const QPoint hot = out.frame.toSheet(pin.wireXy);
            AltiumPin placed;
            placed.number = pin.number.isEmpty() ? QString::number(k + 1) : pin.number;
            const auto it = byNumber.constFind(placed.number);
            if (lib.symbol && it != byNumber.constEnd()) {
                placed.name = it->name;
                placed.length = it->length;
                placed.quarter = placement.quarter(it->quarter);
            } else if (!lib.symbol && k < libPins.size()) {
                placed.quarter = placement.quarter(libPins.at(k).quarter);
            } else {
                placed.quarter = outwardQuarter(placement.origin, hot);
            }
            placed.location = hot - altiumStep(placed.quarter) * placed.length;
            placedPins.append(placed);
            pinPoints.add(pin.wireXy, out.pinOwners[ci][k], hot);
            fixed.append({hot, out.pinOwners[ci][k], ci, false, placed.quarter});
        }
    }

    // ---- The model's wires on the sheet ----
    QList<Segment> segments;
    QList<std::optional<QPoint>> firstPoint(netCount);
    for (int n = 0; n < netCount; ++n) {
        const int owner = ownerOfNet.at(n);
        for (const QList<QPointF>& line : nets.at(n).segments) {
            std::optional<QPoint> previous;
            for (const QPointF& scene : line) {
                const QPoint p = pinPoints.find(scene, owner).value_or(out.frame.toSheet(scene));
                if (previous && *previous != p) {
                    if (!firstPoint[owner])
                        firstPoint[owner] = *previous;
                    segments.append({*previous, p, owner});
                }
                previous = p;
            }
        }
    }

    // ---- Wires that would touch another net are left out ----
    // Altium joins whatever has a point on another's: a pin, port or wire end on a wire or on
    // another end. Where a pin or port lies, the other net's wire goes; where only wire ends
    // meet, or a wire end lies on another net's wire, the ending wires go.
    QList<bool> dropped(segments.size(), false);
    {
        PointIndex index;
        indexFixed(index, fixed);
        indexSegments(index, segments);
        for (int id = 0; id < index.size(); ++id) {
            const PointEntry& e = index.entry(id);
            if (e.owners.size() < 2)
                continue;
            if (e.fixedOwners.size() > 1 && out.unresolved.isEmpty())
                out.unresolved = joinMessage(out.ownerName(e.fixedOwners.at(0)), out.ownerName(e.fixedOwners.at(1)),
                                             index.pointOf(id));
            const int keep = e.fixedOwners.isEmpty() ? e.owners.first() : e.fixedOwners.first();
            for (const int s : e.ends) {
                if (segments.at(s).owner != keep)
                    dropped[s] = true;
            }
        }
        for (int s = 0; s < segments.size(); ++s) {
            const Segment& seg = segments.at(s);
            index.forEachOn(seg.a, seg.b, [&](int id) {
                const QPoint& p = index.pointOf(id);
                if (p == seg.a || p == seg.b)
                    return;
                const PointEntry& e = index.entry(id);
                for (const int o : e.owners) {
                    if (o == seg.owner)
                        continue;
                    if (e.fixedOwners.contains(o)) {
                        dropped[s] = true;
                    } else {
                        for (const int t : e.ends) {
                            if (segments.at(t).owner == o)
                                dropped[t] = true;
                        }
                    }
                }
            });
        }
    }
    {
        QList<Segment> kept;
        kept.reserve(segments.size());
        for (int s = 0; s < segments.size(); ++s) {
            if (dropped.at(s))
                ++out.wiresLeftOut;
            else
                kept.append(segments.at(s));
        }
        segments = kept;
    }

    // ---- Wires split where a point of their own net lies on them ----
    PointIndex index;
    indexFixed(index, fixed);
    indexSegments(index, segments);
    {
        QList<Segment> split;
        split.reserve(segments.size());
        for (const Segment& seg : std::as_const(segments)) {
            QPoint from = seg.a;
            index.forEachOn(seg.a, seg.b, [&](int id) {
                const QPoint& p = index.pointOf(id);
                if (p == seg.a || p == seg.b)
                    return;
                split.append({from, p, seg.owner});
                from = p;
            });
            split.append({from, seg.b, seg.owner});
        }
        if (split.size() != segments.size()) {
            segments = split;
            index = PointIndex();
            indexFixed(index, fixed);
            indexSegments(index, segments);
        }
    }

    // ---- Connected pieces of each net ----
    IndexUnionFind sets(index.size());
    for (const Segment& seg : std::as_const(segments))
        sets.unite(index.idOf(seg.a), index.idOf(seg.b));
    QHash<int, int> pieceOfRoot;
    QList<Piece> pieces;
    QList<QList<int>> piecesOfNet(netCount);
    const auto pieceAt = [&](const QPoint& p, int owner) -> Piece& {
        const int root = sets.root(index.idOf(p));
        auto it = pieceOfRoot.constFind(root);
        if (it == pieceOfRoot.constEnd()) {
            it = pieceOfRoot.insert(root, int(pieces.size()));
            pieces.append(Piece{owner, p, 0, -1, {}});
            if (owner >= 0 && owner < netCount)
                piecesOfNet[owner].append(it.value());
        }
        return pieces[it.value()];
    };
    for (const Segment& seg : std::as_const(segments)) {
        for (const QPoint& p : {seg.a, seg.b}) {
            Piece& piece = pieceAt(p, seg.owner);
            const PointEntry& e = *index.find(p);
            int rank = 1;
            if (seg.owner < netCount && firstPoint.at(seg.owner) == p)
                rank = 3;
            else if (e.degree == 1 && e.fixedOwners.isEmpty())
                rank = 2;
            if (rank > piece.rank) {
                piece.rank = rank;
                piece.spot = p;
            }
        }
    }
    for (int f = 0; f < fixed.size(); ++f) {
        Piece& piece = pieceAt(fixed.at(f).at, fixed.at(f).owner);
        if (piece.fixed < 0)
            piece.fixed = f;
        if (fixed.at(f).port && out.portOwners.at(fixed.at(f).component) == fixed.at(f).owner)
            piece.ports.append(fixed.at(f).component);
    }

    // ---- Names: power port texts, then each net's label text ----
    NameRegistry names;
    for (int n = 0; n < netCount; ++n) {
        if (!nets.at(n).name.isEmpty())
            names.claim(nets.at(n).name, n);
    }
    QList<QList<int>> portsOfNet(netCount);
    for (int ci = 0; ci < components.size(); ++ci) {
        const int owner = out.portOwners.at(ci);
        if (owner == AltiumSheetLayout::kNotAPort)
            continue;
        const QString preferred = defaultPortText(components.at(ci));
        // A port without pins touches nothing, so its name joins nothing either.
        if (owner == AltiumSheetLayout::kPortWithoutPins) {
            out.portTexts[ci] = preferred;
            continue;
        }
        QString text;
        if (names.claim(preferred, owner))
            text = preferred;
        else if (owner < netCount && isNamed(nets.at(owner)) && names.claim(nets.at(owner).name, owner))
            text = nets.at(owner).name;
        else
            text = names.unique(preferred, owner);
        out.portTexts[ci] = text;
        if (owner < netCount)
            portsOfNet[owner].append(ci);
    }

    // ---- Labels: every piece of a net carries its name ----
    AltiumSegmentCover cover;
    for (const Segment& seg : std::as_const(segments))
        cover.add(seg.a, seg.b, seg.owner);
    QHash<QPoint, int> added; // points of the short wires added, by owner
    QList<AltiumWire> stubs;
    const auto clearFor = [&](const QPoint& q, int owner, bool end) {
        if (const PointEntry* e = index.find(q)) {
            for (const int o : e->owners) {
                if (o != owner)
                    return false;
            }
        }
        if (const auto it = added.constFind(q); it != added.constEnd() && it.value() != owner)
            return false;
        if (end) {
            const int o = cover.ownerThrough(q);
            if (o != AltiumSegmentCover::kNone && o != owner)
                return false;
        }
        return true;
    };
    // A short wire out of a pin or port, clear of every other net, for a label at its end. It
    // goes in 100 mil steps on the usual grid; on a finer one, every grid point it passes is
    // checked, as something of another net may lie between two 100 mil steps.
    const int stubStep = out.frame.grid;
    const auto stubFrom = [&](const Fixed& from) -> std::optional<QPoint> {
        const int q = from.outward;
        for (const int length : {1, 2, 3, 4, 6, 8}) {
            for (const int direction : {q, (q + 1) % 4, (q + 3) % 4, (q + 2) % 4}) {
                const QPoint step = altiumStep(direction) * stubStep;
                bool clear = true;
                for (int j = 1; j <= length && clear; ++j)
                    clear = clearFor(from.at + step * j, from.owner, j == length);
                if (!clear)
                    continue;
                for (int j = 1; j <= length; ++j)
                    added.insert(from.at + step * j, from.owner);
                const QPoint end = from.at + step * length;
                stubs.append({from.at, end, from.owner});
                return end;
            }
        }
        return std::nullopt;
    };
    const auto labelPiece = [&](Piece& piece, const QString& text) {
        if (piece.rank == 0) {
            const Fixed& from = fixed.at(piece.fixed);
            const std::optional<QPoint> end = stubFrom(from);
            if (!end) {
                if (out.unresolved.isEmpty())
                    out.unresolved = QStringLiteral("no room for a label of %1 at (%2, %3) mil")
                                         .arg(out.ownerName(piece.owner))
                                         .arg(qint64(from.at.x()) * 10)
                                         .arg(qint64(from.at.y()) * 10);
                return;
            }
            piece.spot = *end;
            piece.rank = 1;
        }
        out.labels.append({piece.spot, text, piece.owner});
    };
    qint64 nextAnon = std::max(1, project.nextAnonNetId);
    for (int n = 0; n < netCount; ++n) {
        const QList<int>& ofNet = piecesOfNet.at(n);
        if (ofNet.isEmpty())
            continue;
        const Net& net = nets.at(n);
        QString text;
        if (!portsOfNet.at(n).isEmpty())
            text = out.portTexts.at(portsOfNet.at(n).first());
        else if (!net.name.isEmpty())
            text = names.ownerOf(net.name) == n ? net.name : names.unique(net.name, n);
        const bool named = isNamed(net);
        if (ofNet.size() > 1 || named) {
            if (text.isEmpty()) {
                while (!names.claim(QStringLiteral("N$") + QString::number(nextAnon), n))
                    ++nextAnon;
                text = QStringLiteral("N$") + QString::number(nextAnon++);
            }
            const QString key = NameRegistry::keyOf(text);
            for (const int p : ofNet) {
                Piece& piece = pieces[p];
                const bool carried = std::any_of(piece.ports.cbegin(), piece.ports.cend(), [&](int ci) {
                    return NameRegistry::keyOf(out.portTexts.at(ci)) == key;
                });
                if (!carried)
                    labelPiece(piece, text);
            }
        }
        // A net named otherwise than its ports keeps its own name beside theirs.
        if (named && !text.isEmpty() && NameRegistry::keyOf(net.name) != NameRegistry::keyOf(text) &&
            names.ownerOf(net.name) == n)
            labelPiece(pieces[ofNet.first()], net.name);
    }

    out.wires.reserve(segments.size() + stubs.size());
    for (const Segment& seg : std::as_const(segments))
        out.wires.append({seg.a, seg.b, seg.owner});
    out.wires.append(stubs);
    out.stubs = int(stubs.size());
    return out;
}
