#include "io/ltspiceascimporter.h"

#include <QHash>
#include <QMap>
#include <QPointF>
#include <QSet>
#include <QStringView>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string_view>
#include <utility>

#include "io/ltspicesymbolfile.h"
#include "io/ltspicetext.h"
#include "model/controlcharacters.h"
#include "model/filenumbers.h"
#include "model/pointunionfind.h"
#include "model/project.h"

namespace {

constexpr double kSceneUnitsPerAscUnit = 4.0;

struct AscPendingSymbol
{
    bool active = false;
    QString symbolName;
    double x = 0.0;
    double y = 0.0;
    int rotation = 0;
    bool mirrored = false;
    QString instName;
    QString value;
};

struct AscPinRef
{
    int componentIndex = -1;
    int pinIndex = -1;
    QPointF position;
};

// A FLAG or IOPIN: the name it gives, where it stands and its point's node.
struct AscLabel
{
    QString name;
    QPointF position;
    int node = -1;
    bool ioPin = false;
};

struct AscWire
{
    QPointF a;
    QPointF b;
    int nodeA = -1; // the points' nodes in the reader's union-find
    int nodeB = -1;
};

// The tokens of one line as views: into the line itself where a token has no quote, else into
// `unquoted`, which holds such tokens with their quotes dropped. A drawing's lines are mostly
// plain, so reading them allocates nothing.
struct AscTokens
{
    QVarLengthArray<QStringView, 16> views;
    QStringList unquoted;

    qsizetype size() const { return views.size(); }
    QStringView at(qsizetype i) const { return views.at(i); }
    // Tokens from `from` on, joined with single spaces.
    QString joined(qsizetype from, qsizetype count) const
    {
        QString text;
        for (qsizetype i = from; i < from + count; ++i) {
            if (i > from)
                text += QLatin1Char(' ');
            text += views.at(i);
        }
        return text;
    }
};

// White space separates, a double quote toggles a quoted run (spaces kept, the quote dropped).
void tokenize(QStringView line, AscTokens* tokens)
{
    tokens->views.clear();
    tokens->unquoted.clear();
    for (qsizetype i = 0, n = line.size(); i < n;) {
        if (line.at(i).isSpace()) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        bool quoted = false;
        bool hasQuote = false;
        for (; i < n; ++i) {
            const QChar ch = line.at(i);
            if (ch == QLatin1Char('"')) {
                quoted = !quoted;
                hasQuote = true;
            } else if (!quoted && ch.isSpace()) {
                break;
            }
        }
        const QStringView token = line.sliced(start, i - start);
        if (!hasQuote) {
            tokens->views.append(token);
            continue;
        }
        QString text;
        for (const QChar ch : token) {
            if (ch != QLatin1Char('"'))
                text += ch;
        }
        if (!text.isEmpty()) {
            tokens->unquoted.append(text);
            tokens->views.append(tokens->unquoted.last());
        }
    }
}

// The line's operation in upper case, held without an allocation: a drawing has one a line.
class AscOp
{
public:
    explicit AscOp(QStringView op)
    {
        // Outside ASCII, upper-casing is not a comparison without case: compare what it gives.
        if (std::any_of(op.begin(), op.end(), [](QChar c) { return c.unicode() >= 0x80; }))
            set(op.toString().toUpper());
        else
            set(op);
    }
    bool is(std::string_view name) const
    {
        return m_size == qsizetype(name.size()) && std::equal(name.begin(), name.end(), m_text);
    }

private:
    void set(QStringView op)
    {
        // Longer than every operation the reader knows: equal to none.
        if (op.size() > qsizetype(sizeof m_text))
            return;
        m_size = op.size();
        for (qsizetype i = 0; i < m_size; ++i) {
            const char16_t u = op.at(i).unicode();
            m_text[i] = u >= u'a' && u <= u'z' ? char(u - u'a' + u'A') : u < 0x80 ? char(u) : '\0';
        }
    }

    char m_text[12] = {};
    qsizetype m_size = -1;
};

// A file coordinate in scene units; false for text that is not a number and for numbers whose
// scene value is not finite ("inf", "nan", 1e400). A number past what a document holds is no
// coordinate either, and `range` (when empty) gets why: the file is refused for it.
bool readCoordinate(QStringView token, double* scene, QString* range)
{
    bool ok = false;
    const double file = readLtspiceNumber(token, &ok);
    const double v = file * kSceneUnitsPerAscUnit;
    if (!ok || !std::isfinite(v))
        return false;
    if (std::abs(v) > kMaxFileSceneUnits) {
        if (range->isEmpty())
            *range = fileNumberProblem(file, kMaxFileSceneUnits / kSceneUnitsPerAscUnit);
        return false;
    }
    *scene = v;
    return true;
}

class AscReader
{
public:
    AscReader(Project* project, const QString& path)
        : m_project(project)
        , m_symbolFiles(path)
    { }

    // Room for `wires` wires, so that the lists and tables of a large drawing are sized once.
    void reserveWires(qsizetype wires)
    {
        m_wires.reserve(wires);
        m_points.reserve(2 * wires);
    }
    // False with `error` set when a line ends the import.
    bool readLine(QStringView raw, int lineNumber, QString* error);
    void commitPending();
    bool finish(const QString& path, QString* error);
    // The parts whose pins were guessed, and those that got none or fewer than their symbol has,
    // for the user to check; empty when there are none.
    QString unwiredPartsNote() const;
    // The drawing's graphics the project keeps no place for, with their counts, in one line;
    // empty when there are none.
    QString drawnNote() const;
    const QStringList& symbolNames() const { return m_symbolNames; }
    // The symbol files beside the drawing that stood under a part's symbol name but could not be
    // read; empty when there are none.
    QString refusedSymbolFilesNote() const;

private:
    bool readLineIn(QStringView raw, int lineNumber, QString* error);
    bool readSymbol(const AscTokens& tokens, int lineNumber, QString* error);
    void readLabel(const AscTokens& tokens, bool ioPin, int lineNumber);
    void addWire(const QPointF& a, const QPointF& b);
    bool joinTees(const class WireRuns& runs, QString* error);
    void inferUnknownPins(const class WireRuns& runs);
    void buildNets();

    Project* m_project;
    AscPendingSymbol m_pending;
    QList<Component> m_components;
    QStringList m_symbolNames; // per component, the SYMBOL name as the file gives it
    QList<int> m_guessed;      // components whose pins came from loose wire ends, in file order
    LtspiceSymbolFolder m_symbolFiles;
    QSet<int> m_fromFile; // components whose pins a symbol file gave: none are guessed
    QList<AscPinRef> m_pins;
    QList<AscWire> m_wires;
    QList<AscLabel> m_labels; // in file order
    PointUnionFind m_points;
    QSet<QString> m_labelNames; // every label text case folded, so that no anonymous name takes one
    AscTokens m_tokens;         // the line being read; kept so that its room is reused
    QString m_range;            // why a coordinate of the line being read is out of range
    struct DrawnKind
    {
        std::string_view op;
        const char* what;
        qsizetype count = 0;
    };
    DrawnKind m_drawn[6] = {
        {"LINE", "%1 drawn line(s)"}, {"RECTANGLE", "%1 drawn rectangle(s)"}, {"CIRCLE", "%1 drawn circle(s)"},
        {"ARC", "%1 drawn arc(s)"},   {"DATAFLAG", "%1 data flag(s)"},        {"BUSTAP", "%1 bus tap(s)"},
    };
};

bool AscReader::readLine(QStringView raw, int lineNumber, QString* error)
{
    if (!readLineIn(raw, lineNumber, error))
        return false;
    if (m_range.isEmpty())
        return true;
    if (error)
        *error = QStringLiteral(".asc line %1: %2").arg(lineNumber).arg(m_range);
    return false;
}

bool AscReader::readLineIn(QStringView raw, int lineNumber, QString* error)
{
    const QStringView line = raw.trimmed();
    if (line.isEmpty())
        return true;
    AscTokens& tokens = m_tokens;
    tokenize(line, &tokens);
    if (tokens.size() == 0)
        return true;
    const AscOp op(tokens.at(0));
    if (op.is("VERSION") || op.is("SHEET") || op.is("TEXT") || op.is("WINDOW"))
        return true;
    // Drawing the project keeps no place for: counted for one note, not a warning a line.
    for (DrawnKind& kind : m_drawn) {
        if (op.is(kind.op)) {
            ++kind.count;
            return true;
        }
    }
    if (op.is("WIRE")) {
        if (tokens.size() < 5) {
            qWarning("ltspice .asc line %d: malformed WIRE", lineNumber);
            return true;
        }
        double c[4];
        for (int i = 0; i < 4; ++i) {
            if (!readCoordinate(tokens.at(i + 1), &c[i], &m_range)) {
                if (m_range.isEmpty())
                    qWarning("ltspice .asc line %d: bad WIRE coords", lineNumber);
                return true;
            }
        }
        addWire(QPointF(c[0], c[1]), QPointF(c[2], c[3]));
        return true;
    }
    if (op.is("FLAG") || op.is("IOPIN")) {
        readLabel(tokens, op.is("IOPIN"), lineNumber);
        return true;
    }
    if (op.is("SYMBOL"))
        return readSymbol(tokens, lineNumber, error);
    if (op.is("SYMATTR")) {
        // An attribute set to "" has no value token; it is an empty value, not a broken line.
        if (tokens.size() < 2) {
            qWarning("ltspice .asc line %d: malformed SYMATTR", lineNumber);
            return true;
        }
        const QStringView key = tokens.at(1);
        if (key.compare(QLatin1StringView("InstName"), Qt::CaseInsensitive) == 0) {
            if (!m_pending.active) {
                if (error)
                    *error = QStringLiteral(".asc line %1: SYMATTR InstName with no preceding SYMBOL").arg(lineNumber);
                return false;
            }
            m_pending.instName = tokens.joined(2, tokens.size() - 2);
        } else if (key.compare(QLatin1StringView("Value"), Qt::CaseInsensitive) == 0 && m_pending.active) {
            m_pending.value = tokens.joined(2, tokens.size() - 2);
        }
        return true;
    }
    qWarning("ltspice .asc line %d: ignoring unknown op '%s'", lineNumber,
             tokens.at(0).toString().toLocal8Bit().constData());
    return true;
}

void AscReader::addWire(const QPointF& a, const QPointF& b)
{
    // A wire of no length is a point: it joins what is there and draws nothing, and a project
    // keeps no segment of no length.
    if (a == b) {
        m_points.addPointNode(a);
        return;
    }
    const int na = m_points.addPointNode(a);
    const int nb = m_points.addPointNode(b);
    m_points.uniteNodes(na, nb);
    m_wires.append({a, b, na, nb});
}

void AscReader::readLabel(const AscTokens& tokens, bool ioPin, int lineNumber)
{
    if (tokens.size() < 4) {
        qWarning("ltspice .asc line %d: malformed FLAG/IOPIN", lineNumber);
        return;
    }
    double x = 0.0;
    double y = 0.0;
    if (!readCoordinate(tokens.at(1), &x, &m_range) || !readCoordinate(tokens.at(2), &y, &m_range)) {
        if (m_range.isEmpty())
            qWarning("ltspice .asc line %d: bad FLAG coords", lineNumber);
        return;
    }
    QString name = tokens.at(3).toString();
    if (ioPin &&
        (name.compare(QLatin1String("In"), Qt::CaseInsensitive) == 0 ||
         name.compare(QLatin1String("Out"), Qt::CaseInsensitive) == 0 ||
         name.compare(QLatin1String("BiDir"), Qt::CaseInsensitive) == 0))
        name = QStringLiteral("IO");
    if (name == QLatin1String("0"))
        name = QStringLiteral("GND");
    // Which name a node takes is settled once the whole drawing is joined (buildNets).
    m_labels.append({name, QPointF(x, y), m_points.addPointNode(QPointF(x, y)), ioPin});
    m_labelNames.insert(name.toCaseFolded());
}

bool AscReader::readSymbol(const AscTokens& tokens, int lineNumber, QString* error)
{
    commitPending();
    const auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (tokens.size() < 5)
        return fail(QStringLiteral(".asc line %1: malformed SYMBOL").arg(lineNumber));
    // A name with a space ("my\ part", "C:\Program Files\...\res") spans several tokens;
    // the placement is then the last three.
    QString name = tokens.at(1).toString();
    qsizetype at = 2;
    if (name.endsWith(QLatin1Char('\\')) && tokens.size() > 5) {
        name = tokens.joined(1, tokens.size() - 4);
        at = tokens.size() - 3;
    }
    double x = 0.0;
    double y = 0.0;
    bool placed = readCoordinate(tokens.at(at), &x, &m_range) && readCoordinate(tokens.at(at + 1), &y, &m_range);
    if (!placed && m_range.isEmpty() && at == 2 && tokens.size() > 5) {
        at = tokens.size() - 3;
        placed = readCoordinate(tokens.at(at), &x, &m_range) && readCoordinate(tokens.at(at + 1), &y, &m_range);
        if (placed)
            name = tokens.joined(1, tokens.size() - 4);
    }
    if (!placed)
        return m_range.isEmpty() ? fail(QStringLiteral(".asc line %1: bad SYMBOL coords").arg(lineNumber)) : true;
    const QStringView orientation = tokens.at(at + 2);
    const QChar kind = orientation.isEmpty() ? QChar() : orientation.at(0).toUpper();
    bool ok = false;
    const int rotation = orientation.mid(1).toInt(&ok, 10);
    if ((kind != QLatin1Char('R') && kind != QLatin1Char('M')) || !ok ||
        (rotation != 0 && rotation != 90 && rotation != 180 && rotation != 270))
        return fail(QStringLiteral(".asc line %1: bad SYMBOL rotation '%2'").arg(lineNumber).arg(orientation));
    m_pending.active = true;
    m_pending.symbolName = name;
    m_pending.x = x;
    m_pending.y = y;
    m_pending.rotation = rotation;
    m_pending.mirrored = kind == QLatin1Char('M');
    m_pending.instName.clear();
    m_pending.value.clear();
    return true;
}

void AscReader::commitPending()
{
    if (!m_pending.active)
        return;
    // LTspice takes a symbol file beside the drawing before its own symbol of that name.
    const LtspiceSymbolFile* file = m_symbolFiles.find(m_pending.symbolName);
    const LtspiceSymbolInfo fileRow =
        file ? ltspiceSymbolInfoOfFile(*file, ltspiceSymbolInfo(m_pending.symbolName)) : LtspiceSymbolInfo();
    const LtspiceSymbolInfo& info = file ? fileRow : ltspiceSymbolInfo(m_pending.symbolName);
    const QPointF origin(m_pending.x, m_pending.y);
    // Where LTspice draws a pin: turned clockwise by the rotation, then flipped for a mirror.
    const auto placed = [&](const LtspicePinInfo& p) {
        double dx = p.dx;
        double dy = p.dy;
        switch (m_pending.rotation) {
        case 90:
            std::tie(dx, dy) = std::pair(-dy, dx);
            break;
        case 180:
            std::tie(dx, dy) = std::pair(-dx, -dy);
            break;
        case 270:
            std::tie(dx, dy) = std::pair(dy, -dx);
            break;
        default:
            break;
        }
        if (m_pending.mirrored)
            dx = -dx;
        return origin + QPointF(dx, dy) * kSceneUnitsPerAscUnit;
    };
    if (info.wire) {
        addWire(placed(info.pins.at(0)), placed(info.pins.at(1)));
        m_pending = AscPendingSymbol();
        return;
    }
    Component c;
    c.cls = info.className;
    c.symbolRef = info.libId;
    c.refdes = m_pending.instName;
    // The drawing's value, else the one its symbol file gives every part.
    c.value = m_pending.value.isEmpty() && file ? file->value : m_pending.value;
    // LTspice turns a mirrored symbol first and then flips it; the model flips first and then
    // turns clockwise, which lands at the same place turned the other way round.
    c.rotation = m_pending.mirrored ? (360 - m_pending.rotation) % 360 : m_pending.rotation;
    c.mirrored = m_pending.mirrored;
    c.xy = origin;
    c.detIndex = int(m_components.size());
    m_symbolNames.append(m_pending.symbolName);
    if (file)
        m_fromFile.insert(int(m_components.size()));
    c.userAdded = true;
    c.conf = 1.0;
    for (const LtspicePinInfo& p : info.pins) {
        const QPointF position = placed(p);
        ComponentPin pin;
        pin.number = p.number;
        pin.name = p.name;
        pin.x = position.x();
        pin.y = position.y();
        pin.wireXy = position;
        pin.edge = PinEdge::None;
        pin.autoRouted = false;
        c.pins.append(pin);
        m_pins.append({int(m_components.size()), int(c.pins.size()) - 1, position});
    }
    m_components.append(c);
    m_pending = AscPendingSymbol();
}

// The wires of a drawing by the line they run on, each line's wires merged into runs:
// stretches over which they overlap one another. LTspice joins a point lying strictly inside a
// wire to that wire, so the wires of a run all join through the ends they have inside one
// another, and a point strictly inside a run joins the run. Each point finds its run on each line
// through it by a binary search: joining takes O(n log n) for n wires, however many of them lie
// on one line. Horizontal and vertical lines are found by their coordinate; slanted wires with
// whole coordinates by their direction and offset; what is left (slanted wires at fractional or
// huge coordinates) is scanned.
class WireRuns
{
public:
    struct Run
    {
        double lo = 0.0;
        double hi = 0.0;
        QList<int> wires; // in file order
    };

    explicit WireRuns(const QList<AscWire>& wires)
        : m_wires(wires)
    {
        QHash<double, QList<Span>> byY;
        QHash<double, QList<Span>> byX;
        QHash<Direction, QHash<qint64, QList<Span>>> slanted;
        for (int i = 0; i < wires.size(); ++i) {
            const AscWire& w = wires.at(i);
            if (w.a.y() == w.b.y()) {
                byY[w.a.y()].append(span(w.a.x(), w.b.x(), i));
            } else if (w.a.x() == w.b.x()) {
                byX[w.a.x()].append(span(w.a.y(), w.b.y(), i));
            } else if (Direction d; direction(w, &d)) {
                slanted[d][offset(d, w.a)].append(span(along(d, w.a), along(d, w.b), i));
            } else {
                m_scanned.append(i);
            }
        }
        for (auto it = byY.begin(); it != byY.end(); ++it)
            m_byY.insert(it.key(), mergeRuns(it.value()));
        for (auto it = byX.begin(); it != byX.end(); ++it)
            m_byX.insert(it.key(), mergeRuns(it.value()));
        for (auto d = slanted.begin(); d != slanted.end(); ++d) {
            QHash<qint64, QList<Run>>& lines = m_slanted[d.key()];
            for (auto it = d->begin(); it != d->end(); ++it)
                lines.insert(it.key(), mergeRuns(it.value()));
        }
    }

    // Calls visit(run) for every run, on every line.
    template <typename Visit> void forEachRun(Visit visit) const
    {
        const auto line = [&](const QList<Run>& runs) {
            for (const Run& r : runs)
                visit(r);
        };
        for (const QList<Run>& runs : m_byY)
            line(runs);
        for (const QList<Run>& runs : m_byX)
            line(runs);
        for (const QHash<qint64, QList<Run>>& lines : m_slanted) {
            for (const QList<Run>& runs : lines)
                line(runs);
        }
    }

    // Work per point, to refuse drawings whose slanted wires would take too long to join.
    qsizetype costPerPoint() const { return 2 + m_slanted.size() + m_scanned.size(); }

    // Calls visit(wire) with the first wire of each run `p` lies strictly inside, and with each
    // scanned wire it lies strictly inside.
    template <typename Visit> void through(const QPointF& p, Visit visit) const
    {
        if (const auto it = m_byY.constFind(p.y()); it != m_byY.cend())
            visitRun(*it, p.x(), visit);
        if (const auto it = m_byX.constFind(p.x()); it != m_byX.cend())
            visitRun(*it, p.y(), visit);
        if (!m_slanted.isEmpty() && wholeAndSmall(p)) {
            for (auto d = m_slanted.cbegin(); d != m_slanted.cend(); ++d) {
                if (const auto it = d->constFind(offset(d.key(), p)); it != d->cend())
                    visitRun(*it, along(d.key(), p), visit);
            }
        }
        for (const int i : m_scanned) {
            const AscWire& w = m_wires.at(i);
            const QPointF d = w.b - w.a;
            const QPointF e = p - w.a;
            const double cross = d.x() * e.y() - d.y() * e.x();
            const double t = (d.x() * e.x() + d.y() * e.y()) / (d.x() * d.x() + d.y() * d.y());
            if (std::abs(cross) <= 1e-9 * (d.x() * d.x() + d.y() * d.y()) && t > 0.0 && t < 1.0)
                visit(i);
        }
    }

private:
    struct Span
    {
        double lo;
        double hi;
        int wire;
    };
    // A slanted line's direction in lowest terms, x positive.
    struct Direction
    {
        qint64 x = 0;
        qint64 y = 0;
        bool operator==(const Direction&) const = default;
        friend size_t qHash(const Direction& d, size_t seed = 0) { return qHashMulti(seed, d.x, d.y); }
    };

    static Span span(double a, double b, int wire) { return {std::min(a, b), std::max(a, b), wire}; }

    // Whole scene units small enough that offsets and positions along a line stay exact.
    static bool wholeAndSmall(const QPointF& p)
    {
        constexpr double kLimit = double(1 << 24);
        return std::floor(p.x()) == p.x() && std::floor(p.y()) == p.y() && std::abs(p.x()) <= kLimit &&
            std::abs(p.y()) <= kLimit;
    }

    static bool direction(const AscWire& w, Direction* d)
    {
        if (!wholeAndSmall(w.a) || !wholeAndSmall(w.b))
            return false;
        qint64 dx = qint64(w.b.x() - w.a.x());
        qint64 dy = qint64(w.b.y() - w.a.y());
        const qint64 g = std::gcd(dx, dy);
        dx /= g;
        dy /= g;
        if (dx < 0) {
            dx = -dx;
            dy = -dy;
        }
        *d = {dx, dy};
        return true;
    }

    // Which of the parallel lines of direction d the point lies on, and where along it.
    static qint64 offset(const Direction& d, const QPointF& p) { return d.y * qint64(p.x()) - d.x * qint64(p.y()); }
    static double along(const Direction& d, const QPointF& p)
    {
        return double(d.x * qint64(p.x()) + d.y * qint64(p.y()));
    }

    // Sorted by their start, spans that overlap (not only touch) the run so far join it.
    static QList<Run> mergeRuns(QList<Span>& spans)
    {
        std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.lo < b.lo; });
        QList<Run> runs;
        for (const Span& s : std::as_const(spans)) {
            if (runs.isEmpty() || !(s.lo < runs.last().hi)) {
                runs.append({s.lo, s.hi, {s.wire}});
                continue;
            }
            Run& run = runs.last();
            run.hi = std::max(run.hi, s.hi);
            run.wires.append(s.wire);
        }
        for (Run& run : runs)
            std::sort(run.wires.begin(), run.wires.end());
        return runs;
    }

    template <typename Visit> static void visitRun(const QList<Run>& runs, double t, Visit visit)
    {
        // The last run starting before t; runs neither overlap nor share inner points.
        const auto after =
            std::upper_bound(runs.cbegin(), runs.cend(), t, [](double v, const Run& r) { return v <= r.lo; });
        if (after == runs.cbegin())
            return;
        const Run& run = *std::prev(after);
        if (t > run.lo && t < run.hi)
            visit(run.wires.first());
    }

    const QList<AscWire>& m_wires;
    QHash<double, QList<Run>> m_byY;
    QHash<double, QList<Run>> m_byX;
    QHash<Direction, QHash<qint64, QList<Run>>> m_slanted;
    QList<int> m_scanned;
};

// A drawing whose slanted wires run in so many directions (or at fractional coordinates) that
// joining would test each point against millions of lines is refused instead.
constexpr qint64 kMaxJoinWork = 100'000'000;

// LTspice joins a wire end, a flag or a pin lying on the middle of another wire to that wire
// (it draws a junction dot there), so such points join the wire's set.
bool AscReader::joinTees(const WireRuns& runs, QString* error)
{
    const qint64 points = 2 * qint64(m_wires.size()) + m_labels.size() + m_pins.size();
    if (points * qint64(runs.costPerPoint()) > kMaxJoinWork) {
        if (error)
            *error = QStringLiteral("LTspice .asc: too many slanted wire directions to join (%1 lines to test "
                                    "for each of %2 points)")
                         .arg(runs.costPerPoint() - 2)
                         .arg(points);
        return false;
    }
    const auto joinNode = [&](const QPointF& p, int node) {
        runs.through(p, [&](int w) { m_points.uniteNodes(m_wires.at(w).nodeA, node); });
    };
    const auto join = [&](const QPointF& p) {
        int node = -1;
        runs.through(p, [&](int w) {
            if (node < 0)
                node = m_points.addPointNode(p);
            m_points.uniteNodes(m_wires.at(w).nodeA, node);
        });
    };
    // A wire's ends are registered already: their nodes are at hand.
    for (const AscWire& w : std::as_const(m_wires)) {
        joinNode(w.a, w.nodeA);
        joinNode(w.b, w.nodeB);
    }
    for (const AscLabel& label : std::as_const(m_labels))
        joinNode(label.position, label.node);
    for (const AscPinRef& pin : std::as_const(m_pins))
        join(pin.position);
    // A wire that spans its whole run has no end inside the others; it joins them all the same.
    runs.forEachRun([&](const WireRuns::Run& run) {
        const int first = m_wires.at(run.wires.first()).nodeA;
        for (qsizetype i = 1; i < run.wires.size(); ++i)
            m_points.uniteNodes(first, m_wires.at(run.wires.at(i)).nodeA);
    });
    return true;
}

// A symbol the table does not know comes without pins, but the file's wires still end on
// them: a wire end that meets nothing else (no other wire, pin or flag) near such a symbol is
// taken as one of its pins, so that no connection of the drawing is lost. So is a flag that
// stands alone (no wire end, wire or pin at its point): LTspice joins a flag to nothing else.
// Each such point goes to the nearest unknown symbol within reach; its pins are numbered from 1
// in reading order (top to bottom, then left to right).
void AscReader::inferUnknownPins(const WireRuns& runs)
{
    // LTspice's own symbols reach at most about 100 units from their origin.
    constexpr double kReach = 128.0 * kSceneUnitsPerAscUnit;
    QList<int> unknown;
    for (int i = 0; i < m_components.size(); ++i) {
        if (m_components.at(i).pins.isEmpty() && m_components.at(i).symbolRef.isEmpty() && !m_fromFile.contains(i))
            unknown.append(i);
    }
    if (unknown.isEmpty())
        return;
    // By node: how many wire ends meet there, and whether a pin or flag stands on it.
    QList<int> ends(m_points.nodeCount(), 0);
    for (const AscWire& w : std::as_const(m_wires)) {
        ++ends[w.nodeA];
        ++ends[w.nodeB];
    }
    QList<bool> taken(m_points.nodeCount(), false);
    QList<bool> pinned(m_points.nodeCount(), false);
    for (const AscPinRef& pin : std::as_const(m_pins)) {
        if (const int node = m_points.nodeOfKey(m_points.key(pin.position)); node >= 0)
            taken[node] = pinned[node] = true;
    }
    for (const AscLabel& label : std::as_const(m_labels))
        taken[label.node] = true;
    const auto onAWire = [&](const QPointF& p) {
        bool found = false;
        runs.through(p, [&](int) { found = true; });
        return found;
    };
    // The unknown symbols by cell of the reach's size: a symbol within reach of an end stands in
    // the end's cell or one of its eight neighbours, so an end looks at those only.
    const auto cellOf = [](double v) {
        const double cell = v / kReach;
        return std::isnan(cell) ? qint64(0) : qint64(std::floor(std::clamp(cell, -1e15, 1e15)));
    };
    QHash<std::pair<qint64, qint64>, QList<int>> cells;
    for (const int i : std::as_const(unknown)) {
        const QPointF& at = m_components.at(i).xy;
        cells[{cellOf(at.x()), cellOf(at.y())}].append(i);
    }
    QList<int> near;
    QMap<int, QList<QPointF>> found; // by component, so that pins are listed in one order
    const auto give = [&](const QPointF& end) {
        near.clear();
        const qint64 cx = cellOf(end.x());
        const qint64 cy = cellOf(end.y());
        for (qint64 x = cx - 1; x <= cx + 1; ++x) {
            for (qint64 y = cy - 1; y <= cy + 1; ++y) {
                if (const auto cell = cells.constFind({x, y}); cell != cells.cend())
                    near.append(*cell);
            }
        }
        // In reading order, as ties go to the later symbol.
        std::sort(near.begin(), near.end());
        int best = -1;
        double bestDistance = kReach;
        for (const int i : std::as_const(near)) {
            const QPointF d = end - m_components.at(i).xy;
            const double distance = std::max(std::abs(d.x()), std::abs(d.y()));
            if (distance <= bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        if (best >= 0)
            found[best].append(end);
    };
    for (const AscWire& w : std::as_const(m_wires)) {
        for (const auto& [end, node] : {std::pair(w.a, w.nodeA), std::pair(w.b, w.nodeB)}) {
            if (ends.at(node) != 1 || taken.at(node) || onAWire(end))
                continue;
            taken[node] = true; // seen: one pin for each loose end
            give(end);
        }
    }
    QList<bool> flagSeen(m_points.nodeCount(), false);
    for (const AscLabel& label : std::as_const(m_labels)) {
        if (ends.at(label.node) != 0 || pinned.at(label.node) || flagSeen.at(label.node) || onAWire(label.position))
            continue;
        flagSeen[label.node] = true; // a FLAG and an IOPIN at one point are one pin
        give(label.position);
    }
    for (auto it = found.begin(); it != found.end(); ++it) {
        QList<QPointF>& points = it.value();
        std::sort(points.begin(), points.end(),
                  [](const QPointF& a, const QPointF& b) { return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x(); });
        Component& c = m_components[it.key()];
        c.pins.reserve(c.pins.size() + points.size());
        for (const QPointF& at : std::as_const(points)) {
            ComponentPin pin;
            pin.number = QString::number(c.pins.size() + 1);
            pin.x = at.x();
            pin.y = at.y();
            pin.wireXy = at;
            pin.edge = PinEdge::None;
            c.pins.append(pin);
            m_pins.append({it.key(), int(c.pins.size()) - 1, at});
        }
        m_guessed.append(it.key());
    }
}

QString AscReader::unwiredPartsNote() const
{
    QStringList parts;
    int guessed = 0;
    int unwired = 0;
    const QList<Component>& components = m_project->components;
    for (int i = 0; i < components.size(); ++i) {
        const Component& c = components.at(i);
        const int drawn = ltspiceDrawnPinCount(m_symbolNames.at(i));
        const bool wasGuessed = m_guessed.contains(i);
        if (!wasGuessed && !c.pins.isEmpty())
            continue;
        const QString reference = c.refdes.isEmpty() ? QStringLiteral("unnamed part %1").arg(i + 1) : c.refdes;
        QString pins;
        if (c.pins.isEmpty() && m_fromFile.contains(i))
            pins = QStringLiteral("no pins in its symbol file");
        else if (c.pins.isEmpty())
            pins = QStringLiteral("no pins");
        else if (drawn > c.pins.size())
            pins = QStringLiteral("%1 of %2 pins").arg(c.pins.size()).arg(drawn);
        else
            pins = QStringLiteral("%1 pin(s)").arg(c.pins.size());
        parts << QStringLiteral("%1 (symbol %2, %3)").arg(reference, m_symbolNames.at(i), pins);
        ++(wasGuessed ? guessed : unwired);
    }
    if (parts.isEmpty())
        return QString();
    QStringList what;
    if (guessed > 0)
        what << QStringLiteral("Guessed the pins of %1 part(s) from loose wire ends and lone flags").arg(guessed);
    if (unwired > 0)
        what << QStringLiteral("%1 no pins for %2 part(s)")
                    .arg(guessed > 0 ? QStringLiteral("found") : QStringLiteral("Found"))
                    .arg(unwired);
    return QStringLiteral("%1 (LTspice symbols the importer does not know); check their connections: %2")
        .arg(what.join(QStringLiteral(" and ")), parts.join(QStringLiteral(", ")));
}

QString AscReader::refusedSymbolFilesNote() const
{
    const QStringList& refused = m_symbolFiles.refused();
    if (refused.isEmpty())
        return QString();
    return QStringLiteral(
               "Symbol files beside the drawing not read (their parts take LTspice's own symbol or guessed pins): %1")
        .arg(refused.join(QStringLiteral("; ")));
}

QString AscReader::drawnNote() const
{
    QStringList items;
    for (const DrawnKind& kind : m_drawn) {
        if (kind.count > 0)
            items.append(QString::fromLatin1(kind.what).arg(kind.count));
    }
    if (items.isEmpty())
        return QString();
    return QStringLiteral("Not carried: %1 (LTspice graphics).").arg(items.join(QStringLiteral(", ")));
}

bool AscReader::finish(const QString& path, QString* error)
{
    commitPending();
    if (m_components.isEmpty()) {
        if (error)
            *error = QStringLiteral("LTspice .asc has zero components: %1").arg(path);
        return false;
    }
    const WireRuns runs(m_wires);
    inferUnknownPins(runs);
    if (!joinTees(runs, error)) {
        m_project->clear();
        return false;
    }
    m_project->components = std::move(m_components);
    buildNets();
    m_project->dirty = true;
    return true;
}

// Every set of points becomes a net: its wires as segments (in file order), its pins, and one of
// its labels' names or an anonymous one. Flags named alike (several "GND" flags on unconnected
// parts of the drawing) make one set, as do flags of several names on one set. Sets are taken in
// the order their first point was registered. The sets are walked by node and their wires and
// pins bucketed by set, so that no key is looked up again.
void AscReader::buildNets()
{
    PointUnionFind& sets = m_points;
    // Every pin joins a set; one that touches nothing registers a point of its own.
    QList<int> pinNodes;
    pinNodes.reserve(m_pins.size());
    for (const AscPinRef& ref : std::as_const(m_pins))
        pinNodes.append(sets.attachPointNode(ref.position));

    // LTspice makes one node of everything a name is flagged on, and of every name flagged on
    // one node: flags of one name join wherever they stand, and a node keeps one of its names.
    // SPICE names ignore letter case, so "Vcc" and "VCC" are one name. An IOPIN only marks the
    // flag at its point as a port: its direction is no name to join by (every port would be one
    // node).
    QHash<QString, int> nodeOfName;
    for (const AscLabel& label : std::as_const(m_labels)) {
        if (label.ioPin)
            continue;
        const QString key = label.name.toCaseFolded();
        if (const auto it = nodeOfName.constFind(key); it != nodeOfName.cend())
            sets.uniteNodes(it.value(), label.node);
        else
            nodeOfName.insert(key, label.node);
    }
    // The name: ground wins, else the first flag read, else a port's direction.
    const QString ground = QStringLiteral("GND");
    const auto rank = [&](const AscLabel& label) { return label.ioPin ? 0 : label.name == ground ? 2 : 1; };
    QHash<int, qsizetype> labelOfRoot;
    for (qsizetype i = 0; i < m_labels.size(); ++i) {
        const int root = sets.rootNode(m_labels.at(i).node);
        const auto it = labelOfRoot.find(root);
        if (it == labelOfRoot.end())
            labelOfRoot.insert(root, i);
        else if (rank(m_labels.at(i)) > rank(m_labels.at(it.value())))
            it.value() = i;
    }

    const int nodes = sets.nodeCount();
    QList<int> setOfRoot(nodes, -1);
    QList<int> setRoots;
    for (int node = 0; node < nodes; ++node) {
        if (!sets.hasPoint(node))
            continue;
        const int root = sets.rootNode(node);
        if (setOfRoot.at(root) < 0) {
            setOfRoot[root] = int(setRoots.size());
            setRoots.append(root);
        }
    }
    const qsizetype setCount = setRoots.size();

    // Wires and pins by set (a counting sort: file and attachment order kept within a set).
    const auto bucket = [&](qsizetype items, auto nodeOf, QList<int>* setOf, QList<qsizetype>* start,
                            QList<int>* order) {
        setOf->resize(items);
        start->fill(0, setCount + 1);
        for (qsizetype i = 0; i < items; ++i) {
            (*setOf)[i] = setOfRoot.at(sets.rootNode(nodeOf(i)));
            ++(*start)[setOf->at(i) + 1];
        }
        for (qsizetype s = 0; s < setCount; ++s)
            (*start)[s + 1] += start->at(s);
        QList<qsizetype> next = *start;
        order->resize(items);
        for (qsizetype i = 0; i < items; ++i)
            (*order)[next[setOf->at(i)]++] = int(i);
    };
    QList<int> wireSet;
    QList<qsizetype> wireStart;
    QList<int> wireOrder;
    bucket(
        m_wires.size(), [&](qsizetype i) { return m_wires.at(i).nodeA; }, &wireSet, &wireStart, &wireOrder);
    QList<int> pinSet;
    QList<qsizetype> pinStart;
    QList<int> pinOrder;
    bucket(
        m_pins.size(), [&](qsizetype i) { return pinNodes.at(i); }, &pinSet, &pinStart, &pinOrder);

    // Each set's net: its label's name, else an anonymous name that no label gives (anonymous
    // names never repeat), so that every net keeps a name of its own once labels are merged. A
    // set with neither segments nor pins (a label away from everything) makes no net.
    QList<qsizetype> netOfSet(setCount, -1);
    QList<QString> setNames(setCount);
    QHash<QString, qsizetype> labelled; // net by label name, case folded
    QList<Net>& nets = m_project->nets;
    nets.clear();
    QList<qsizetype> segmentCount;
    QList<qsizetype> pinCount;
    for (qsizetype s = 0; s < setCount; ++s) {
        const auto named = labelOfRoot.constFind(setRoots.at(s));
        const AscLabel label = named == labelOfRoot.cend() ? AscLabel() : m_labels.at(named.value());
        QString name = label.name;
        if (name.isEmpty()) {
            do {
                name = QStringLiteral("N$") + QString::number(m_project->nextAnonNetId++);
            } while (m_labelNames.contains(name.toCaseFolded()));
        }
        const qsizetype segments = wireStart.at(s + 1) - wireStart.at(s);
        const qsizetype pins = pinStart.at(s + 1) - pinStart.at(s);
        setNames[s] = name;
        if (segments == 0 && pins == 0)
            continue;
        qsizetype net = -1;
        if (!label.name.isEmpty())
            net = labelled.value(name.toCaseFolded(), -1);
        if (net < 0) {
            net = nets.size();
            Net& n = nets.emplaceBack();
            n.name = name;
            if (!label.name.isEmpty()) {
                // The file's own name: kept wherever the net lands, shown where the flag was.
                n.userNamed = true;
                n.showLabel = true;
                n.labelPos = label.position;
                labelled.insert(name.toCaseFolded(), net);
            }
            segmentCount.append(0);
            pinCount.append(0);
        }
        netOfSet[s] = net;
        segmentCount[net] += segments;
        pinCount[net] += pins;
    }
    for (qsizetype net = 0; net < nets.size(); ++net) {
        nets[net].segments.reserve(segmentCount.at(net));
        nets[net].pins.reserve(pinCount.at(net));
    }
    for (const int w : std::as_const(wireOrder)) {
        const AscWire& wire = m_wires.at(w);
        nets[netOfSet.at(wireSet.at(w))].segments.append({wire.a, wire.b});
    }
    for (const int p : std::as_const(pinOrder)) {
        const AscPinRef& ref = m_pins.at(p);
        Component& c = m_project->components[ref.componentIndex];
        ComponentPin& pin = c.pins[ref.pinIndex];
        pin.net = setNames.at(pinSet.at(p));
        nets[netOfSet.at(pinSet.at(p))].pins.append({c.refdes, pin.number});
    }
}

} // namespace

QStringList tokenizeAscLine(QStringView line)
{
    AscTokens tokens;
    tokenize(line, &tokens);
    QStringList list;
    list.reserve(tokens.size());
    for (const QStringView token : std::as_const(tokens.views))
        list.append(token.toString());
    return list;
}

bool importLtspiceAsc(const QString& path, Project* project, QString* error, QString* warning, QStringList* symbolNames)
{
    // The lines are read where they lie in the text: a large drawing's lines are not each
    // copied into a string of their own.
    QString text;
    if (!readLtspiceText(path, &text)) {
        if (error)
            *error = QStringLiteral("cannot open .asc: %1").arg(path);
        return false;
    }
    project->clear();
    AscReader reader(project, path);
    // Wires are most of a large drawing: its lists and tables are sized for them once.
    qsizetype wires = 0;
    forEachLtspiceLine(text, [&](QStringView line, int) {
        wires += line.trimmed().startsWith(u"WIRE", Qt::CaseInsensitive) ? 1 : 0;
        return true;
    });
    reader.reserveWires(wires);
    if (!forEachLtspiceLine(text, [&](QStringView line, int number) { return reader.readLine(line, number, error); }))
        return false;
    if (!reader.finish(path, error))
        return false;
    if (warning) {
        QString notes;
        appendWarning(&notes, reader.refusedSymbolFilesNote());
        appendWarning(&notes, reader.unwiredPartsNote());
        appendWarning(&notes, reader.drawnNote());
        if (!notes.isEmpty())
            *warning = notes;
    }
    if (symbolNames)
        *symbolNames = reader.symbolNames();
    return true;
}
