#include "io/kicadexportlayout.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <compare>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "io/kicadfilesegments.h"
#include "io/kicadlibsymbols.h"
#include "io/kicadpowerflag.h"
#include "io/kicadschtext.h"
#include "model/angles.h"
#include "model/indexunionfind.h"
#include "model/pinnets.h"
#include "model/project.h"
#include "symbols/symbollibrary.h"

namespace {

using KicadFileGeometry::onInterior;
using KicadFileGeometry::onSegment;
using KicadFileGeometry::Segment;
using KicadFileGeometry::SegmentIndex;
using Polyline = QList<FilePoint>;

// A wire point within this distance of a pin of its own net counts as touching it (0.4 mm, as
// near as a pin must be to a wire end for the reader to join them).
constexpr qint64 kTouchTolerance = 4000;

// Model coordinates beyond 1e12 scene units (100,000 km) are clamped: the file units of every
// point, and sums of two of them, must stay within 64 bits.
constexpr double kMaxScene = 1e12;

double clampedScene(double scene)
{
    return std::isfinite(scene) ? std::clamp(scene, -kMaxScene, kMaxScene) : 0.0;
}

FilePoint toFilePoint(const QPointF& scene)
{
    return pointKey(QPointF(clampedScene(scene.x()), clampedScene(scene.y())), kFileGrid);
}

bool near(const FilePoint& a, const FilePoint& b, qint64 tolerance)
{
    return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance;
}

// The point of segment ab nearest to p when that lies within the tolerance of p and clear of
// both ends by more than the tolerance (a point near an end is matched as that end).
std::optional<FilePoint> nearInterior(const FilePoint& p, const FilePoint& a, const FilePoint& b)
{
    if (a == b)
        return std::nullopt;
    if (a.y == b.y) {
        const qint64 lo = std::min(a.x, b.x);
        const qint64 hi = std::max(a.x, b.x);
        if (std::abs(p.y - a.y) > kTouchTolerance || p.x <= lo + kTouchTolerance || p.x >= hi - kTouchTolerance)
            return std::nullopt;
        return FilePoint{p.x, a.y};
    }
    if (a.x == b.x) {
        const qint64 lo = std::min(a.y, b.y);
        const qint64 hi = std::max(a.y, b.y);
        if (std::abs(p.x - a.x) > kTouchTolerance || p.y <= lo + kTouchTolerance || p.y >= hi - kTouchTolerance)
            return std::nullopt;
        return FilePoint{a.x, p.y};
    }
    const double dx = double(b.x - a.x);
    const double dy = double(b.y - a.y);
    const double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
    // A point on the line beyond an end is no point of the segment: a vertex there would draw the
    // segment a second time back over itself.
    if (t <= 0.0 || t >= 1.0)
        return std::nullopt;
    const FilePoint foot{a.x + std::llround(t * dx), a.y + std::llround(t * dy)};
    if (!near(foot, p, kTouchTolerance) || near(foot, a, kTouchTolerance) || near(foot, b, kTouchTolerance))
        return std::nullopt;
    return foot;
}

// The nets (and stand-in ids of pins on none) with something at one point: almost always one
// or two, so they are kept inline rather than in a set of their own per point.
struct PointOwners
{
    QVarLengthArray<int, 2> ids;

    void insert(int n)
    {
        if (!ids.contains(n))
            ids.append(n);
    }
};

// Scene offset of a library pin (mm, y up), mirrored in the symbol frame and then rotated
// clockwise by a quarter-turn rotation, in file units.
FilePoint pinOffset(const SymbolPin& pin, int rotation, bool mirrored)
{
    const FilePoint at = toFilePoint(QPointF(pin.x * 10.0, -pin.y * 10.0));
    qint64 x = at.x;
    qint64 y = at.y;
    if (mirrored)
        x = -x;
    for (int r = 0; r < rotation; r += 90) {
        const qint64 nx = -y;
        y = x;
        x = nx;
    }
    return {x, y};
}

void dropRepeats(Polyline& line)
{
    Polyline kept;
    kept.reserve(line.size());
    for (const FilePoint& p : std::as_const(line)) {
        if (kept.isEmpty() || !(kept.last() == p))
            kept.append(p);
    }
    line = kept;
}

// Puts a vertex wherever a point lies strictly inside a segment of the polyline.
void splitAt(Polyline& line, const FilePoint& p)
{
    for (qsizetype i = 0; i + 1 < line.size(); ++i) {
        if (onInterior(p, line.at(i), line.at(i + 1))) {
            line.insert(i + 1, p);
            ++i;
        }
    }
}

struct Anchor
{
    FilePoint model; // where the model has the pin
    FilePoint file;  // where the file has it
};

const Anchor* anchorNear(const QList<Anchor>& anchors, const FilePoint& p)
{
    for (const Anchor& a : anchors) {
        if (near(a.model, p, kTouchTolerance))
            return &a;
    }
    return nullptr;
}

// Moves the wire points that touched a pin in the model onto the pin's place in the file.
// An end whose segment was straight and would turn slanted gets an elbow instead.
void relocate(Polyline& line, const QList<Anchor>& anchors)
{
    // A pin touching the middle of a segment gets a vertex of its own first.
    for (const Anchor& a : anchors) {
        for (qsizetype i = 0; i + 1 < line.size(); ++i) {
            if (const auto foot = nearInterior(a.model, line.at(i), line.at(i + 1))) {
                line.insert(i + 1, *foot);
                ++i;
            }
        }
    }
    const Polyline old = line;
    QList<bool> moved(line.size(), false);
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (const Anchor* a = anchorNear(anchors, line.at(i))) {
            moved[i] = !(line.at(i) == a->file);
            line[i] = a->file;
        }
    }
    if (line.size() < 2)
        return;
    const auto elbow = [&](qsizetype end, qsizetype neighbour) -> std::optional<FilePoint> {
        if (!moved.at(end) || moved.at(neighbour))
            return std::nullopt;
        const FilePoint& q = line.at(neighbour);
        const FilePoint& f = line.at(end);
        if (f.x == q.x || f.y == q.y)
            return std::nullopt;
        if (old.at(end).y == q.y)
            return FilePoint{f.x, q.y};
        if (old.at(end).x == q.x)
            return FilePoint{q.x, f.y};
        return std::nullopt;
    };
    const qsizetype last = line.size() - 1;
    const auto tail = elbow(last, last - 1);
    const auto head = elbow(0, 1);
    if (tail)
        line.insert(last, *tail);
    if (head)
        line.insert(1, *head);
}

// The point of the drawing nearest to p: a pin, or a point on a straight wire (a slanted
// wire offers its ends).
FilePoint nearestOnDrawing(const FilePoint& p, const QList<Polyline>& lines, const QList<FilePoint>& pins)
{
    FilePoint best = p;
    double bestDistance = std::numeric_limits<double>::infinity();
    const auto consider = [&](const FilePoint& q) {
        const double dx = double(q.x - p.x);
        const double dy = double(q.y - p.y);
        const double d = dx * dx + dy * dy;
        if (d < bestDistance) {
            bestDistance = d;
            best = q;
        }
    };
    for (const FilePoint& pin : pins)
        consider(pin);
    for (const Polyline& line : lines) {
        for (qsizetype i = 0; i + 1 < line.size(); ++i) {
            const FilePoint& a = line.at(i);
            const FilePoint& b = line.at(i + 1);
            consider(a);
            consider(b);
            if (a.y == b.y)
                consider({std::clamp(p.x, std::min(a.x, b.x), std::max(a.x, b.x)), a.y});
            else if (a.x == b.x)
                consider({a.x, std::clamp(p.y, std::min(a.y, b.y), std::max(a.y, b.y))});
        }
    }
    return best;
}

// A net's pins: a ground net has thousands, so past a few they are also found by position.
class NetPins
{
public:
    QList<FilePoint> file;      // distinct file positions of the net's placed pins
    QList<QString> globalNames; // for each, the global power name KiCad joins it by, or empty
    QList<Anchor> anchors;      // model -> file of those pins

    void addPin(const FilePoint& at, const QString& globalName)
    {
        if (hasPinAt(at)) {
            // A power port standing on a part's pin: the point is joined by the port's name,
            // whichever of the two came first.
            if (!globalName.isEmpty()) {
                const qsizetype i = file.indexOf(at);
                if (i >= 0 && globalNames.at(i).isEmpty())
                    globalNames[i] = globalName;
            }
            return;
        }
        file.append(at);
        globalNames.append(globalName);
        if (file.size() > kScanUpTo) {
            if (m_files.isEmpty())
                m_files = QSet<FilePoint>(file.cbegin(), file.cend());
            else
                m_files.insert(at);
        }
    }

    bool hasPinAt(const FilePoint& at) const
    {
        return file.size() > kScanUpTo ? m_files.contains(at) : file.contains(at);
    }

    // The first anchor (in the order added) whose model point is near p.
    const Anchor* anchorNear(const FilePoint& p) const
    {
        if (anchors.size() <= kScanUpTo)
            return ::anchorNear(anchors, p);
        const Anchor* best = nullptr;
        qsizetype bestIndex = anchors.size();
        for (qint64 dx = -1; dx <= 1; ++dx) {
            for (qint64 dy = -1; dy <= 1; ++dy) {
                const auto it = m_cells.constFind(FilePoint{cellOf(p.x) + dx, cellOf(p.y) + dy});
                if (it == m_cells.constEnd())
                    continue;
                for (const qsizetype i : it.value()) {
                    if (i < bestIndex && near(anchors.at(i).model, p, kTouchTolerance)) {
                        bestIndex = i;
                        best = &anchors.at(i);
                    }
                }
            }
        }
        return best;
    }

    void addAnchor(const Anchor& anchor)
    {
        if (anchorNear(anchor.model))
            return;
        anchors.append(anchor);
        if (anchors.size() == kScanUpTo + 1) {
            for (qsizetype i = 0; i < anchors.size(); ++i)
                m_cells[cellOfPoint(anchors.at(i).model)].append(i);
        } else if (anchors.size() > kScanUpTo + 1) {
            m_cells[cellOfPoint(anchor.model)].append(anchors.size() - 1);
        }
    }

    static constexpr qsizetype kScanUpTo = 32;

private:
    // Cells at least as wide as the touch tolerance: a point's neighbours lie in the 3 x 3 cells
    // around its own.
    static constexpr int kCellBits = 13;
    static_assert((qint64(1) << kCellBits) >= kTouchTolerance);
    static qint64 cellOf(qint64 v) { return v >> kCellBits; }
    static FilePoint cellOfPoint(const FilePoint& p) { return {cellOf(p.x), cellOf(p.y)}; }

    QSet<FilePoint> m_files;
    QHash<FilePoint, QList<qsizetype>> m_cells;
};

// The pins of a net that can touch one of its wires: those within the touch tolerance of the
// wire's bounding box, in the net's order. Every wire of a net is checked against every pin
// of the net, which for a ground net is quadratic; a large net's pins are sorted by y once.
class PinsAround
{
public:
    explicit PinsAround(const NetPins& np)
        : m_np(np)
    {
        if (np.anchors.size() > NetPins::kScanUpTo)
            m_anchorsByY = byY(np.anchors.size(), [&](qsizetype i) { return np.anchors.at(i).model; });
        if (np.file.size() > NetPins::kScanUpTo)
            m_fileByY = byY(np.file.size(), [&](qsizetype i) { return np.file.at(i); });
    }

    // Anchors a wire's points can move to, or whose pins can split its segments.
    QList<Anchor> anchorsNear(const Polyline& line) const
    {
        if (m_anchorsByY.empty())
            return m_np.anchors;
        // A slanted segment can take a pin on its extension: such a wire sees every pin.
        for (qsizetype i = 0; i + 1 < line.size(); ++i) {
            if (line.at(i).x != line.at(i + 1).x && line.at(i).y != line.at(i + 1).y)
                return m_np.anchors;
        }
        QList<Anchor> out;
        for (const qsizetype i :
             within(m_anchorsByY, line, kTouchTolerance, [&](qsizetype i) { return m_np.anchors.at(i).model; }))
            out.append(m_np.anchors.at(i));
        return out;
    }

    // File positions of pins that can lie on the wire.
    QList<FilePoint> pinsOn(const Polyline& line) const
    {
        if (m_fileByY.empty())
            return m_np.file;
        QList<FilePoint> out;
        for (const qsizetype i : within(m_fileByY, line, 0, [&](qsizetype i) { return m_np.file.at(i); }))
            out.append(m_np.file.at(i));
        return out;
    }

private:
    using ByY = std::vector<std::pair<qint64, qsizetype>>;

    template <typename PointOf> static ByY byY(qsizetype count, PointOf pointOf)
    {
        ByY sorted;
        sorted.reserve(size_t(count));
        for (qsizetype i = 0; i < count; ++i)
            sorted.push_back({pointOf(i).y, i});
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }

    // Indices, in order, of the points within `margin` of the line's bounding box.
    template <typename PointOf>
    static std::vector<qsizetype> within(const ByY& sorted, const Polyline& line, qint64 margin, PointOf pointOf)
    {
        qint64 x0 = std::numeric_limits<qint64>::max(), y0 = x0;
        qint64 x1 = std::numeric_limits<qint64>::min(), y1 = x1;
        for (const FilePoint& p : line) {
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
        std::vector<qsizetype> found;
        auto it = std::lower_bound(sorted.cbegin(), sorted.cend(), std::pair<qint64, qsizetype>{y0 - margin, 0});
        for (; it != sorted.cend() && it->first <= y1 + margin; ++it) {
            const qint64 x = pointOf(it->second).x;
            if (x >= x0 - margin && x <= x1 + margin)
                found.push_back(it->second);
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    const NetPins& m_np;
    ByY m_anchorsByY;
    ByY m_fileByY;
};

// A file pin with the name KiCad joins it by across the sheet (empty for an ordinary pin).
struct FilePin
{
    FilePoint at;
    QString globalName;
};

// The name KiCad joins a pin by across the sheet: a power input of a power symbol joins the
// net named by the symbol's value, a hidden power input of any symbol the net of its own name.
QString globalPowerName(const Component& c, const SymbolDef& symbol, const SymbolPin& pin, const QString& powerValue)
{
    if (pin.electricalType != PinType::PowerIn)
        return QString();
    if (symbol.power) {
        if (!powerValue.isEmpty())
            return powerValue;
        if (isPowerComponent(c) || !c.value.isEmpty())
            return powerPortValue(c);
        return symbol.properties.value(QStringLiteral("Value")).value;
    }
    return pin.visible || pin.name == QLatin1String("~") ? QString() : pin.name;
}

// Names each library power symbol's power pins after the rail it is placed for, so that KiCad
// before version 7 (which joins by the pin's name) and later versions (by the Value) read one
// net; a symbol placed for several rails is written once per rail.
class PowerRailSymbols
{
public:
    PowerRailSymbols(const Project& project, const SymbolLibrary* library, const KicadStandIns& standIns,
                     QHash<QString, KicadPowerRail>& rails)
        : m_library(library)
        , m_rails(rails)
    {
        for (const Component& c : project.components)
            m_taken.insert(c.symbolRef);
        for (auto it = standIns.symbols.cbegin(); it != standIns.symbols.cend(); ++it)
            m_taken.insert(it.key());
    }

    // The lib id component `c` is written under when it stands on `symbol` (its library symbol
    // as embedded); empty for its own lib id.
    QString libIdFor(const Component& c, const SymbolDef& symbol, const QString& powerValue)
    {
        if (!symbol.power)
            return QString();
        QString rail;
        for (const SymbolPin& pin : symbol.pinsForUnit(std::max(1, c.unit), 1)) {
            rail = globalPowerName(c, symbol, pin, powerValue);
            if (!rail.isEmpty())
                break;
        }
        if (rail.isEmpty())
            return QString();
        QHash<QString, QString>& ids = m_idsByRail[c.symbolRef];
        if (const auto known = ids.constFind(rail); known != ids.constEnd())
            return known.value() == c.symbolRef ? QString() : known.value();
        QString id = c.symbolRef;
        if (!ids.isEmpty()) {
            const QString base = c.symbolRef + QLatin1Char('_') + rail;
            id = base;
            for (int n = 2; m_taken.contains(id) || (m_library && m_library->find(id)); ++n)
                id = base + QLatin1Char('_') + QString::number(n);
            m_taken.insert(id);
        }
        ids.insert(rail, id);
        m_rails.insert(id, {c.symbolRef, rail});
        return id == c.symbolRef ? QString() : id;
    }

private:
    const SymbolLibrary* m_library;
    QHash<QString, KicadPowerRail>& m_rails;
    QSet<QString> m_taken;
    QHash<QString, QHash<QString, QString>> m_idsByRail; // lib id -> rail -> lib id written
};

// Whether labels added to hold net `name` together are global: those of a net its power pins
// name (KiCad joins a power net only with global labels of its name), else the net's own kind.
bool joinsGlobally(const QString& name, const NetPins& np, bool ownGlobal)
{
    return ownGlobal || np.globalNames.contains(name);
}

// The drawing of net `n`: its wires with the points that touched its pins moved onto them and
// split where its pins lie, its junctions, its own label, and a label on every piece of the
// drawing that KiCad would otherwise not join to the rest.
KicadNetDrawing drawNet(const Net& net, int n, const NetPins& np, const std::function<QString()>& freshName,
                        QList<FilePoint>& junctions, int& repairLabels)
{
    KicadNetDrawing drawing;
    drawing.labelName = net.name;
    const PinsAround around(np);

    for (const QList<QPointF>& segment : net.segments) {
        Polyline line;
        line.reserve(segment.size());
        for (const QPointF& p : segment)
            line.append(toFilePoint(p));
        dropRepeats(line);
        if (line.size() < 2)
            continue;
        relocate(line, around.anchorsNear(line));
        for (const FilePoint& f : around.pinsOn(line))
            splitAt(line, f);
        dropRepeats(line);
        if (line.size() >= 2)
            drawing.polylines.append(line);
    }

    // The net's own label, where the model shows one.
    std::optional<KicadLabel> shown;
    const bool labelShown = net.showLabel && !net.name.isEmpty() && !net.name.startsWith(QLatin1String("N$"));
    if (labelShown) {
        QPointF pos = net.labelPos;
        if (pos == QPointF(0, 0) && !net.segments.isEmpty() && !net.segments.first().isEmpty())
            pos = net.segments.first().first();
        if (pos != QPointF(0, 0)) {
            FilePoint at = toFilePoint(pos);
            if (const Anchor* a = np.anchorNear(at))
                at = a->file;
            shown = KicadLabel{at, net.labelGlobal, false, kicadLabelText(net.name, net.labelGlobal)};
        }
    }

    // Wires of this net for the junction and connectivity checks.
    SegmentIndex index;
    for (const Polyline& line : std::as_const(drawing.polylines))
        for (qsizetype i = 0; i + 1 < line.size(); ++i)
            index.add(line.at(i), line.at(i + 1), n);

    // A wire end on the middle of another wire is a T: KiCad joins it only at a junction.
    // Three or more wire ends meeting get one too, as KiCad draws them.
    QHash<FilePoint, int> endCount;
    for (int s = 0; s < index.size(); ++s) {
        ++endCount[index.at(s).a];
        ++endCount[index.at(s).b];
    }
    junctions.clear();
    for (auto it = endCount.constBegin(); it != endCount.constEnd(); ++it) {
        bool tee = it.value() >= 3;
        if (!tee) {
            index.forEachOn(it.key(), [&](int, const Segment& s) {
                if (onInterior(it.key(), s.a, s.b))
                    tee = true;
            });
        }
        if (tee)
            junctions.append(it.key());
    }
    std::sort(junctions.begin(), junctions.end(),
              [](const FilePoint& a, const FilePoint& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });

    // Pieces of the drawing as KiCad will join them: wires sharing an end or a junction,
    // pins on a wire end (a pin shares the key of the end it sits on). A piece is named by the
    // root of its points.
    const int segmentCount = index.size();
    PointUnionFind pieces(kFileGrid);
    for (int s = 0; s < segmentCount; ++s)
        pieces.unite(index.at(s).a, index.at(s).b);
    for (const FilePoint& j : std::as_const(junctions))
        index.forEachOn(j, [&](int, const Segment& s) { pieces.unite(j, s.a); });
    // Pieces holding power pins of one name are joined by KiCad already.
    {
        QHash<QString, FilePoint> firstWithName;
        for (int p = 0; p < np.file.size(); ++p) {
            const QString& name = np.globalNames.at(p);
            if (name.isEmpty())
                continue;
            const auto it = firstWithName.constFind(name);
            if (it == firstWithName.constEnd())
                firstWithName.insert(name, np.file.at(p));
            else
                pieces.unite(it.value(), np.file.at(p));
        }
    }
    // The piece a label at `at` belongs to: that of a wire through it, else of a pin there.
    const auto pieceAt = [&](const FilePoint& at) {
        std::optional<FilePoint> piece;
        index.forEachOn(at, [&](int, const Segment& s) {
            if (!piece)
                piece = pieces.root(s.a);
        });
        if (!piece && np.hasPinAt(at))
            piece = pieces.root(at);
        return piece;
    };

    // Which pieces the labels join to the net: a label joins its piece to every piece holding a
    // label of its text and scope, and a piece is joined when such texts lead to the net's own.
    IndexUnionFind byText;
    QHash<FilePoint, int> pieceNodes;
    QHash<QString, int> textNodes;
    const auto pieceNode = [&](const FilePoint& piece) {
        const auto it = pieceNodes.constFind(piece);
        return it != pieceNodes.constEnd() ? it.value() : pieceNodes.insert(piece, byText.add()).value();
    };
    const auto textNode = [&](const KicadLabel& label) {
        const QString key = (label.global ? QLatin1Char('G') : QLatin1Char('L')) + label.text;
        const auto it = textNodes.constFind(key);
        return it != textNodes.constEnd() ? it.value() : textNodes.insert(key, byText.add()).value();
    };
    const bool ownGlobal = shown ? shown->global : net.labelGlobal;
    const int ownText = textNode({{}, ownGlobal, false, kicadLabelText(net.name, ownGlobal)});
    std::optional<FilePoint> shownPiece;
    if (shown) {
        std::optional<FilePoint> piece = pieceAt(shown->at);
        if (!piece && (segmentCount > 0 || !np.file.isEmpty())) {
            shown->at = nearestOnDrawing(shown->at, drawing.polylines, np.file);
            piece = pieceAt(shown->at);
        }
        drawing.labels.append(*shown);
        if (piece)
            byText.unite(ownText, pieceNode(*piece));
        shownPiece = piece;
    }
    // The net's further labels, each where it still stands on the drawing and with its own text:
    // a wire end that ended at one keeps ending at it. One moved off by an edit is left out.
    // KiCad joins local and global labels by name only among their own kind, so a label of the
    // net's text on another piece than the net's own takes its kind; one on the same piece, and
    // one of a text of its own, keeps its own.
    if (labelShown) {
        QSet<std::pair<FilePoint, QString>> taken;
        if (shown)
            taken.insert({shown->at, shown->text});
        for (const NetLabel& more : net.moreLabels) {
            FilePoint at = toFilePoint(more.pos);
            if (const Anchor* a = np.anchorNear(at))
                at = a->file;
            const std::optional<FilePoint> piece = pieceAt(at);
            if (!piece)
                continue;
            const bool samePiece = shownPiece && *shownPiece == *piece;
            const bool global = samePiece || !more.text.isEmpty() ? more.global : ownGlobal;
            const KicadLabel label{at, global, false,
                                   more.text.isEmpty() ? kicadLabelText(net.name, global) : more.text};
            if (taken.contains({at, label.text}))
                continue;
            taken.insert({at, label.text});
            drawing.labels.append(label);
            byText.unite(textNode(label), pieceNode(*piece));
        }
    }
    const auto labelled = [&](const FilePoint& piece) {
        const auto it = pieceNodes.constFind(piece);
        return it != pieceNodes.constEnd() && byText.root(it.value()) == byText.root(ownText);
    };

    // A net in several pieces gets its name on every piece that lacks it: at a loose wire
    // end of the piece when it has one (where a label usually sits), else at a pin.
    QList<FilePoint> roots;
    QHash<FilePoint, qsizetype> rootIndex;
    QList<FilePoint> spots;
    QList<bool> spotIsLooseEnd;
    const QSet<FilePoint> junctionSet(junctions.cbegin(), junctions.cend());
    const auto isLooseEnd = [&](const FilePoint& e) {
        return endCount.value(e) == 1 && !np.hasPinAt(e) && !junctionSet.contains(e);
    };
    const auto indexOfRoot = [&](const FilePoint& r) { return rootIndex.value(r, -1); };
    for (int s = 0; s < segmentCount; ++s) {
        const FilePoint r = pieces.root(index.at(s).a);
        for (const FilePoint& e : {index.at(s).a, index.at(s).b}) {
            const qsizetype at = indexOfRoot(r);
            if (at < 0) {
                rootIndex.insert(r, roots.size());
                roots.append(r);
                spots.append(e);
                spotIsLooseEnd.append(isLooseEnd(e));
            } else if (!spotIsLooseEnd.at(at) && isLooseEnd(e)) {
                spots[at] = e;
                spotIsLooseEnd[at] = true;
            }
        }
    }
    for (int p = 0; p < np.file.size(); ++p) {
        const FilePoint r = pieces.root(np.file.at(p));
        const qsizetype at = indexOfRoot(r);
        if (at < 0) {
            rootIndex.insert(r, roots.size());
            roots.append(r);
            spots.append(np.file.at(p));
            spotIsLooseEnd.append(false);
        } else if (!spotIsLooseEnd.at(at)) {
            spots[at] = np.file.at(p);
            spotIsLooseEnd[at] = true; // a pin beats a wire end that touches other wires
        }
    }
    if (roots.size() > 1) {
        if (drawing.labelName.isEmpty())
            drawing.labelName = freshName();
        const bool global = joinsGlobally(drawing.labelName, np, ownGlobal);
        for (int i = 0; i < roots.size(); ++i) {
            if (labelled(roots.at(i)))
                continue;
            drawing.labels.append({spots.at(i), global, true, kicadLabelText(drawing.labelName, global)});
            ++repairLabels;
        }
    }

    return drawing;
}

} // namespace

std::pair<int, char> kicadOrientation(int rotation, bool mirrored)
{
    const int r = nearestQuarterTurn(rotation);
    if (!mirrored)
        return {normalizedDegrees(360 - r), 0};
    // KiCad mirrors after rotating; the model mirrors first. Mirroring about the vertical axis
    // turns a clockwise rotation into the same angle counted counter-clockwise, and KiCad
    // itself writes quarter turns with the mirror about the horizontal axis instead.
    if (r == 90 || r == 270)
        return {normalizedDegrees(r + 180), 'x'};
    return {r, 'y'};
}

KicadExportLayout layoutKicadExport(const Project& project, const SymbolLibrary* library)
{
    KicadExportLayout out;
    const QList<Component>& components = project.components;
    const QList<Net>& nets = project.nets;

    // ---- Net membership: each pin's own net ----
    const QList<QList<int>> memberOf = pinNetIndices(project);
    // Power ports whose Value is their own default (none was given) join by that name in
    // KiCad; where ports of different nets would share one, each takes its net's name.
    QList<QString> powerValues(components.size());
    {
        QHash<QString, QSet<int>> netsByName;
        for (int i = 0; i < components.size(); ++i) {
            const Component& c = components.at(i);
            if (!isPowerComponent(c) || !c.value.isEmpty() || c.pins.isEmpty())
                continue;
            const int n = memberOf[i].value(0, -1);
            netsByName[powerPortValue(c)].insert(n >= 0 ? n : -2 - i); // off-net ports differ
        }
        for (int i = 0; i < components.size(); ++i) {
            const Component& c = components.at(i);
            if (!isPowerComponent(c) || !c.value.isEmpty() || c.pins.isEmpty())
                continue;
            const int n = memberOf[i].value(0, -1);
            if (netsByName.value(powerPortValue(c)).size() > 1 && n >= 0 && !nets.at(n).name.isEmpty())
                powerValues[i] = nets.at(n).name;
        }
    }

    // ---- Symbols and pins in the file ----
    out.standIns = makeKicadStandIns(project, library);
    PowerRailSymbols railSymbols(project, library, out.standIns, out.powerRails);
    const SymbolDef placeholder = embeddedSymbolCopy(makePlaceholderSymbol(&project), kUnboundLibId);
    QHash<QString, std::optional<SymbolDef>> embedded;
    QList<QList<std::optional<FilePin>>> filePins;
    filePins.reserve(components.size());
    out.placements.reserve(components.size());
    for (int ci = 0; ci < components.size(); ++ci) {
        const Component& c = components.at(ci);
        KicadSymbolPlacement placement;
        placement.powerValue = powerValues.at(ci);
        const QString& standInId = out.standIns.libIdOf.at(ci);
        if (!standInId.isEmpty() && !out.standIns.powerValueOf.at(ci).isEmpty())
            placement.powerValue = out.standIns.powerValueOf.at(ci);
        // A stand-in carries the pins where the model has them, so it sits exactly where the
        // component does; library symbols are snapped to the grid.
        // A power flag's one pin is its origin: it sits on the point its pin joins.
        const QPointF standInAt = standInId == kKicadPowerFlagLibId ? c.pins.first().wireXy : c.xy;
        placement.at = standInId.isEmpty() ? FilePoint{std::llround(clampedScene(c.xy.x()) / 12.7) * kGridFileUnits,
                                                       std::llround(clampedScene(c.xy.y()) / 12.7) * kGridFileUnits}
                                           : toFilePoint(standInAt);
        const auto [angle, mirror] = kicadOrientation(c.rotation, c.mirrored);
        placement.angle = angle;
        placement.mirror = mirror;
        out.placements.append(placement);

        const int rotation = nearestQuarterTurn(c.rotation);
        QList<std::optional<FilePin>> pins(c.pins.size());
        const auto place = [&](int k, const SymbolPin& sp, const SymbolDef* symbol) {
            const FilePoint o = pinOffset(sp, rotation, c.mirrored);
            pins[k] = FilePin{{placement.at.x + o.x, placement.at.y + o.y},
                              symbol ? globalPowerName(c, *symbol, sp, placement.powerValue) : QString()};
        };
        const auto listPins = [&](const QList<SymbolPin>& symbolPins) {
            for (const SymbolPin& sp : symbolPins)
                out.placements.last().pinNumbers.append(sp.number);
        };
        if (!standInId.isEmpty()) {
            const SymbolDef& standIn = out.standIns.symbols[standInId];
            // The stand-in's unit holds the component's own pins, in its order.
            const QList<SymbolPin> unitPins = standIn.pinsForUnit(std::max(1, c.unit), 1);
            listPins(unitPins);
            for (int k = 0; k < c.pins.size() && k < unitPins.size(); ++k)
                place(k, unitPins.at(k), &standIn);
        } else if (c.symbolRef.isEmpty()) {
            listPins(placeholder.pins);
            for (int k = 0; k < c.pins.size() && k < placeholder.pins.size(); ++k)
                place(k, placeholder.pins.at(k), nullptr);
        } else if (library) {
            auto it = embedded.find(c.symbolRef);
            if (it == embedded.end()) {
                const SymbolDef* found = library->find(c.symbolRef);
                it = embedded.insert(c.symbolRef,
                                     found ? std::optional<SymbolDef>(embeddedSymbolCopy(*found, c.symbolRef))
                                           : std::nullopt);
            }
            if (it.value())
                out.placements.last().libId = railSymbols.libIdFor(c, *it.value(), placement.powerValue);
            if (it.value()) {
                const QList<SymbolPin> unitPins = it.value()->pinsForUnit(std::max(1, c.unit), 1);
                listPins(unitPins);
                QList<bool> used(unitPins.size(), false);
                for (int k = 0; k < c.pins.size(); ++k) {
                    for (int s = 0; s < unitPins.size(); ++s) {
                        if (!used.at(s) && unitPins.at(s).number == c.pins.at(k).number) {
                            used[s] = true;
                            place(k, unitPins.at(s), &*it.value());
                            break;
                        }
                    }
                }
            }
        }
        filePins.append(pins);
    }

    QList<NetPins> netPins(nets.size());
    for (int c = 0; c < components.size(); ++c) {
        for (int k = 0; k < components.at(c).pins.size(); ++k) {
            const int n = memberOf[c][k];
            if (n < 0)
                continue;
            if (!filePins[c][k]) {
                ++out.unplacedPins;
                continue;
            }
            const FilePoint f = filePins[c][k]->at;
            NetPins& np = netPins[n];
            np.addPin(f, filePins[c][k]->globalName);
            np.addAnchor({toFilePoint(components.at(c).pins.at(k).wireXy), f});
        }
    }

    // Names for nets that have none, should one need labels.
    QSet<QString> usedNames;
    for (const Net& net : nets)
        usedNames.insert(net.name);
    qint64 anon = std::max(1, project.nextAnonNetId);
    const auto freshName = [&]() {
        for (;;) {
            const QString name = QStringLiteral("N$") + QString::number(anon++);
            if (!usedNames.contains(name)) {
                usedNames.insert(name);
                return name;
            }
        }
    };

    // ---- Each net's drawing ----
    QList<std::pair<FilePoint, int>> junctionOwners;
    out.nets.reserve(nets.size());
    for (int n = 0; n < nets.size(); ++n) {
        QList<FilePoint> junctions;
        out.nets.append(drawNet(nets.at(n), n, netPins.at(n), freshName, junctions, out.repairLabels));
        for (const FilePoint& j : std::as_const(junctions)) {
            out.junctions.append(j);
            junctionOwners.append({j, n});
        }
    }

    // ---- Labels clear of other nets ----
    // KiCad joins a label to any wire through its point, so a label where another net's wire,
    // pin or label lies would join the two nets. Such a label slides along its own wire to the
    // nearest clear point.
    {
        SegmentIndex wires;
        QHash<FilePoint, PointOwners> owners;
        for (int n = 0; n < out.nets.size(); ++n) {
            for (const Polyline& line : std::as_const(out.nets.at(n).polylines)) {
                for (qsizetype i = 0; i < line.size(); ++i) {
                    owners[line.at(i)].insert(n);
                    if (i + 1 < line.size())
                        wires.add(line.at(i), line.at(i + 1), n);
                }
            }
            for (const KicadLabel& label : out.nets.at(n).labels)
                owners[label.at].insert(n);
        }
        int offNet = -2;
        for (int c = 0; c < components.size(); ++c) {
            for (int k = 0; k < filePins.at(c).size(); ++k) {
                if (filePins[c][k])
                    owners[filePins[c][k]->at].insert(memberOf[c][k] >= 0 ? memberOf[c][k] : offNet--);
            }
        }
        const auto clear = [&](const FilePoint& p, int n) {
            if (const auto it = owners.constFind(p); it != owners.constEnd()) {
                for (const int o : it->ids) {
                    if (o != n)
                        return false;
                }
            }
            bool ok = true;
            wires.forEachOn(p, [&](int, const Segment& s) { ok = ok && s.owner == n; });
            return ok;
        };
        constexpr qint64 kStep = 1270; // 0.127 mm
        for (int n = 0; n < out.nets.size(); ++n) {
            for (KicadLabel& label : out.nets[n].labels) {
                if (clear(label.at, n))
                    continue;
                std::optional<FilePoint> moved;
                wires.forEachOn(label.at, [&](int, const Segment& s) {
                    if (moved || s.owner != n || (s.a.x != s.b.x && s.a.y != s.b.y))
                        return;
                    const qint64 length = std::max(std::abs(s.b.x - s.a.x), std::abs(s.b.y - s.a.y));
                    for (qint64 d = kStep; d <= length && !moved; d += kStep) {
                        for (const int sign : {1, -1}) {
                            const FilePoint q = s.a.y == s.b.y ? FilePoint{label.at.x + sign * d, label.at.y}
                                                               : FilePoint{label.at.x, label.at.y + sign * d};
                            if (onSegment(q, s.a, s.b) && clear(q, n)) {
                                moved = q;
                                break;
                            }
                        }
                    }
                });
                if (moved) {
                    owners[*moved].insert(n);
                    label.at = *moved;
                }
            }
        }
    }

    // ---- Places where different nets would touch in the file ----
    // Returns the number of such places and fills `involved` with the nets that touch another.
    const auto findContacts = [&](QSet<int>* involved) {
        QHash<FilePoint, PointOwners> owners;
        SegmentIndex all;
        for (int n = 0; n < out.nets.size(); ++n) {
            for (const Polyline& line : std::as_const(out.nets.at(n).polylines)) {
                for (qsizetype i = 0; i < line.size(); ++i) {
                    owners[line.at(i)].insert(n);
                    if (i + 1 < line.size())
                        all.add(line.at(i), line.at(i + 1), n);
                }
            }
            for (const KicadLabel& label : out.nets.at(n).labels)
                owners[label.at].insert(n);
        }
        int freePin = -2;
        for (int c = 0; c < components.size(); ++c) {
            for (int k = 0; k < filePins.at(c).size(); ++k) {
                if (filePins[c][k])
                    owners[filePins[c][k]->at].insert(memberOf[c][k] >= 0 ? memberOf[c][k] : freePin--);
            }
        }
        QSet<FilePoint> contacts;
        const auto touch = [&](const FilePoint& p, int a, int b) {
            contacts.insert(p);
            for (const int n : {a, b}) {
                if (n >= 0)
                    involved->insert(n);
            }
        };
        for (auto it = owners.constBegin(); it != owners.constEnd(); ++it) {
            const auto& ids = it->ids;
            if (ids.size() < 2)
                continue;
            for (const int a : ids)
                touch(it.key(), a, ids.first());
        }
        const auto onOtherNet = [&](const FilePoint& p, int n) {
            all.forEachOn(p, [&](int, const Segment& s) {
                if (s.owner != n)
                    touch(p, n, s.owner);
            });
        };
        for (const auto& [p, n] : std::as_const(junctionOwners))
            onOtherNet(p, n);
        // KiCad may join a pin lying on the middle of a wire, and other readers do: a net's
        // wire passes no pin of another.
        int loosePin = -1000000;
        for (int c = 0; c < components.size(); ++c) {
            for (int k = 0; k < filePins.at(c).size(); ++k) {
                if (filePins[c][k])
                    onOtherNet(filePins[c][k]->at, memberOf[c][k] >= 0 ? memberOf[c][k] : loosePin--);
            }
        }
        for (int n = 0; n < out.nets.size(); ++n)
            for (const KicadLabel& label : out.nets.at(n).labels)
                onOtherNet(label.at, n);
        // A wire ending on the middle of another net's wire is a T that KiCad's clean-up gives a
        // junction at the next edit.
        for (int n = 0; n < out.nets.size(); ++n) {
            for (const Polyline& line : std::as_const(out.nets.at(n).polylines)) {
                for (const FilePoint& p : line)
                    onOtherNet(p, n);
            }
        }
        // KiCad joins global power pins of one name wherever they are.
        QHash<QString, int> nameOwner;
        int nameContacts = 0;
        for (int c = 0; c < components.size(); ++c) {
            for (int k = 0; k < filePins.at(c).size(); ++k) {
                const auto& pin = filePins.at(c).at(k);
                if (!pin || pin->globalName.isEmpty())
                    continue;
                const int n = memberOf[c][k] >= 0 ? memberOf[c][k] : freePin--;
                const auto it = nameOwner.constFind(pin->globalName);
                if (it == nameOwner.constEnd())
                    nameOwner.insert(pin->globalName, n);
                else if (it.value() != n)
                    ++nameContacts;
            }
        }
        return int(contacts.size()) + nameContacts;
    };

    // A net whose drawing touches another net loses its wires: a label with its name on each of
    // its pins joins them instead. Labels can touch in turn, so this repeats until nothing
    // changes; what then still touches (pins of different nets on one point, power names) is
    // counted.
    QSet<int> labelOnly;
    for (;;) {
        QSet<int> involved;
        out.crossNetContacts = findContacts(&involved);
        involved.subtract(labelOnly);
        if (involved.isEmpty())
            break;
        for (const int n : std::as_const(involved)) {
            KicadNetDrawing& drawing = out.nets[n];
            drawing.polylines.clear();
            drawing.labels.clear();
            if (drawing.labelName.isEmpty())
                drawing.labelName = freshName();
            const bool global = joinsGlobally(drawing.labelName, netPins.at(n), nets.at(n).labelGlobal);
            for (const FilePoint& f : netPins.at(n).file)
                drawing.labels.append({f, global, true, kicadLabelText(drawing.labelName, global)});
            labelOnly.insert(n);
            ++out.wiresDropped;
            out.labelledNets.append(drawing.labelName);
        }
        junctionOwners.erase(std::remove_if(junctionOwners.begin(), junctionOwners.end(),
                                            [&](const auto& j) { return labelOnly.contains(j.second); }),
                             junctionOwners.end());
        out.junctions.clear();
        for (const auto& j : std::as_const(junctionOwners))
            out.junctions.append(j.first);
    }
    for (int c = 0; c < components.size(); ++c) {
        // Less than a hundredth of a millimetre is the file's rounding, not a move.
        constexpr qint64 kMoved = 100;
        KicadMovedPart moved;
        moved.component = c;
        for (int k = 0; k < filePins.at(c).size(); ++k) {
            const auto& pin = filePins.at(c).at(k);
            if (!pin)
                continue;
            out.pins.append({c, k, pin->at, pin->globalName, memberOf[c][k]});
            const FilePoint model = toFilePoint(components.at(c).pins.at(k).wireXy);
            const qint64 shift = std::max(std::abs(model.x - pin->at.x), std::abs(model.y - pin->at.y));
            if (shift < kMoved)
                continue;
            if (moved.pins.isEmpty())
                moved.at = pin->at;
            moved.pins.append(components.at(c).pins.at(k).number);
            moved.shift = std::max(moved.shift, shift);
        }
        if (!moved.pins.isEmpty())
            out.movedParts.append(moved);
    }

    // ---- No-connect markers: on their pins where the file has them, and on the wire ends of
    // their nets where they still stand on one (a wire moved away leaves its marker out) ----
    QSet<FilePoint> markers;
    const auto mark = [&](const FilePoint& at) {
        if (!markers.contains(at)) {
            markers.insert(at);
            out.noConnects.append(at);
        }
    };
    for (int c = 0; c < components.size(); ++c) {
        for (int k = 0; k < components.at(c).pins.size(); ++k) {
            if (components.at(c).pins.at(k).noConnect && filePins.at(c).at(k))
                mark(filePins.at(c).at(k)->at);
        }
    }
    for (int n = 0; n < nets.size(); ++n) {
        for (const QPointF& marker : nets.at(n).noConnects) {
            const FilePoint at = toFilePoint(marker);
            for (const Polyline& line : std::as_const(out.nets.at(n).polylines)) {
                if (line.first() == at || line.last() == at) {
                    mark(at);
                    break;
                }
            }
        }
    }
    return out;
}

QString kicadPointText(const FilePoint& p)
{
    // A scene unit is a tenth of a millimetre, a thousand file units.
    const auto mm = [](qint64 v) { return formatMm(double(v) / double(kFileUnitsPerMm)); };
    return QStringLiteral("X: %1, Y: %2 (%3, %4 mm)")
        .arg(double(p.x) / 1000.0, 0, 'f', 1)
        .arg(double(p.y) / 1000.0, 0, 'f', 1)
        .arg(mm(p.x), mm(p.y));
}

QStringList kicadDrawingChanges(const Project& project, const KicadExportLayout& layout)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("KicadSchExporter", text); };
    const auto place = kicadPointText;
    QHash<FilePoint, QString> pinAt;
    for (const KicadFilePinPlace& pin : layout.pins) {
        const Component& c = project.components.at(pin.component);
        pinAt.insert(pin.at, c.refdes + QLatin1Char('.') + c.pins.at(pin.pin).number);
    }
    const auto labelPlace = [&](const KicadLabel& label) {
        const QString pin = pinAt.value(label.at);
        return pin.isEmpty() ? place(label.at) : pin + QStringLiteral(" at ") + place(label.at);
    };

    QStringList lines;
    const QSet<QString> dropped(layout.labelledNets.cbegin(), layout.labelledNets.cend());
    for (const KicadNetDrawing& net : layout.nets) {
        QStringList added;
        QStringList texts;
        for (const KicadLabel& label : net.labels) {
            if (label.added) {
                added.append(labelPlace(label));
                texts.append(label.text);
            }
        }
        if (added.isEmpty())
            continue;
        if (dropped.contains(net.labelName) && net.polylines.isEmpty()) {
            lines.append(tr("net \"%1\" drawn by labels on its pins, where its drawing touched another net's: %2")
                             .arg(net.labelName, added.join(QStringLiteral("; "))));
        } else {
            for (qsizetype i = 0; i < added.size(); ++i)
                lines.append(tr("label \"%1\" added at %2, joining a piece of its net whose wires do not meet the "
                                "rest")
                                 .arg(texts.at(i), added.at(i)));
        }
    }
    for (const KicadMovedPart& part : layout.movedParts) {
        const Component& c = project.components.at(part.component);
        lines.append(tr("%1 moved onto KiCad's 1.27 mm grid by up to %2 mm (pins %3), now at %4")
                         .arg(c.refdes.isEmpty() ? QStringLiteral("?") : c.refdes,
                              formatMm(double(part.shift) / double(kFileUnitsPerMm)),
                              part.pins.join(QStringLiteral(", ")), place(part.at)));
    }
    return lines;
}
