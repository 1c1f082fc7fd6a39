#include "io/spicenetimporter.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRegularExpression>
#include <QStringView>
#include <QVarLengthArray>

#include <algorithm>
#include <utility>

#include "io/ltspicetext.h"
#include "model/gridsnap.h"
#include "model/project.h"

namespace {

// White space between a card's tokens: ASCII only, so that a non-breaking space stays inside a
// token, while a line is trimmed of any white space.
bool isCardSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

// The tokens of a card, its continuation lines included: views into the file's text, so that
// reading a card allocates nothing but what the parts keep.
using CardTokens = QVarLengthArray<QStringView, 16>;

void appendTokens(QStringView text, CardTokens* tokens)
{
    for (qsizetype i = 0, n = text.size();;) {
        while (i < n && isCardSpace(text[i]))
            ++i;
        if (i == n)
            return;
        const qsizetype start = i;
        while (i < n && !isCardSpace(text[i]))
            ++i;
        tokens->append(text.sliced(start, i - start));
    }
}

SpiceCardInfo info(const char* cls, const char* libId, int nodes, const QStringList& names, const QStringList& numbers)
{
    return {QString::fromLatin1(cls), QString::fromLatin1(libId), nodes, names, numbers};
}

QHash<QChar, SpiceCardInfo> buildCardTable()
{
    const QStringList plain{QStringLiteral("1"), QStringLiteral("2")};
    QHash<QChar, SpiceCardInfo> table;
    table.insert(QLatin1Char('R'), info("resistor", "Device:R", 2, plain, plain));
    table.insert(QLatin1Char('C'), info("capacitor", "Device:C", 2, plain, plain));
    table.insert(QLatin1Char('L'), info("inductor", "Device:L", 2, plain, plain));
    table.insert(QLatin1Char('D'),
                 info("diode", "Device:D", 2, {QStringLiteral("A"), QStringLiteral("K")},
                      {QStringLiteral("2"), QStringLiteral("1")}));
    table.insert(QLatin1Char('Q'),
                 info("transistor", "Device:Q_NPN_BCE", 3,
                      {QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("E")},
                      {QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("3")}));
    table.insert(QLatin1Char('M'),
                 info("transistor", "Device:Q_NMOS_GSD", 3,
                      {QStringLiteral("D"), QStringLiteral("G"), QStringLiteral("S")},
                      {QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("2")}));
    const QStringList source{QStringLiteral("+"), QStringLiteral("-")};
    table.insert(QLatin1Char('V'), info("source", "", 2, source, plain));
    table.insert(QLatin1Char('I'), info("source", "", 2, source, plain));
    return table;
}

// After the three nodes of an M or Q card comes either the model or a fourth (bulk or
// substrate) node followed by the model. A model is the last token, or is followed by a
// parameter ("L=1u") or, on a Q card, by a plain number (the area).
bool hasFourthNode(const CardTokens& tokens, qsizetype candidate)
{
    if (candidate + 1 >= tokens.size())
        return false;
    const QStringView next = tokens.at(candidate + 1);
    if (next.contains(u'='))
        return false;
    bool number = false;
    (void)next.toDouble(&number);
    return !number;
}

// The first token that starts an instance's parameter list ("params:" or "name=value").
qsizetype firstParameter(const CardTokens& tokens)
{
    for (qsizetype i = 1; i < tokens.size(); ++i) {
        if (tokens.at(i).contains(u'=') || tokens.at(i).compare(u"params:", Qt::CaseInsensitive) == 0)
            return i;
    }
    return tokens.size();
}

// The pin numbers and names of a card, one list each for every kind and pin count: the parts
// of a large netlist share a few lists instead of holding copies.
struct PinLists
{
    QStringList numbers;
    QStringList names;
};

// One accepted card. Its nodes are indices of the nets, in SpiceCards::nodeNets from firstNode
// on, one per pin.
struct SpiceCard
{
    QString name;
    const SpiceCardInfo* kind = nullptr;
    qsizetype value = 0;    // in SpiceCards::values
    qsizetype pinLists = 0; // in SpiceCards::pinLists
    qsizetype firstNode = 0;
};

} // namespace
// Moved as bytes when the list grows: a large netlist's list is then mostly grown in place.
Q_DECLARE_TYPEINFO(SpiceCard, Q_RELOCATABLE_TYPE);
namespace {

// The cards of a netlist, with what they share: each node name, value and pin list once.
class SpiceCards
{
public:
    QList<SpiceCard> cards;
    QList<qsizetype> nodeNets;
    QList<QString> netNames; // in order of first use
    QList<QString> values;
    QList<PinLists> pinLists;

    // Reads one card, or warns and skips it.
    void read(const CardTokens& tokens, int lineNumber);
    // The tables that find shared entries, let go once every card is read.
    void dropLookups()
    {
        m_nets = {};
        m_values = {};
        m_pinLists = {};
    }

private:
    qsizetype netOf(QStringView node);
    qsizetype valueOf(const CardTokens& tokens, qsizetype from);
    qsizetype pinListsOf(const SpiceCardInfo& kind, QChar letter, qsizetype pins);

    // Keys are views into the lists' own strings, whose text stays in place as the lists grow.
    QHash<QStringView, qsizetype> m_nets;
    QHash<QStringView, qsizetype> m_values;
    QHash<std::pair<const SpiceCardInfo*, qsizetype>, qsizetype> m_pinLists;
};

qsizetype SpiceCards::netOf(QStringView node)
{
    if (node == u"0")
        node = u"GND";
    const auto it = m_nets.constFind(node);
    if (it != m_nets.cend())
        return it.value();
    netNames.append(node.toString());
    return m_nets.insert(netNames.last(), netNames.size() - 1).value();
}

// The tokens from `from` on, joined with single spaces.
qsizetype SpiceCards::valueOf(const CardTokens& tokens, qsizetype from)
{
    QString joined;
    QStringView value;
    if (from + 1 == tokens.size()) {
        value = tokens.at(from);
    } else if (from + 1 < tokens.size()) {
        for (qsizetype i = from; i < tokens.size(); ++i) {
            if (i > from)
                joined += QLatin1Char(' ');
            joined += tokens.at(i);
        }
        value = joined;
    }
    const auto it = m_values.constFind(value);
    if (it != m_values.cend())
        return it.value();
    values.append(joined.isNull() ? value.toString() : std::move(joined));
    return m_values.insert(values.last(), values.size() - 1).value();
}

qsizetype SpiceCards::pinListsOf(const SpiceCardInfo& kind, QChar letter, qsizetype pins)
{
    const auto key = std::pair(&kind, pins);
    const auto it = m_pinLists.constFind(key);
    if (it != m_pinLists.cend())
        return it.value();
    PinLists lists;
    if (kind.pinNumbers.size() == pins && kind.pinNames.size() == pins) {
        lists = {kind.pinNumbers, kind.pinNames};
    } else {
        for (qsizetype j = 0; j < pins; ++j) {
            const QString number = QString::number(j + 1);
            lists.numbers.append(j < kind.pinNumbers.size() ? kind.pinNumbers.at(j) : number);
            if (j < kind.pinNames.size())
                lists.names.append(kind.pinNames.at(j));
            else if (letter == QLatin1Char('M'))
                lists.names.append(QStringLiteral("B"));
            else
                lists.names.append(number);
        }
    }
    pinLists.append(std::move(lists));
    return m_pinLists.insert(key, pinLists.size() - 1).value();
}

void SpiceCards::read(const CardTokens& tokens, int lineNumber)
{
    const QChar letter = tokens.first().at(0).toUpper();
    const SpiceCardInfo& kind = spiceCardInfo(letter);

    qsizetype firstNode = 1;
    qsizetype nodes = 0;
    qsizetype valueFrom = 0;
    if (letter == QLatin1Char('X') || kind.nodeCount < 0) {
        // A subcircuit instance: nodes, the subcircuit's name, then its parameters.
        const qsizetype end = letter == QLatin1Char('X') ? firstParameter(tokens) : tokens.size();
        if (end < 3) {
            if (letter == QLatin1Char('X'))
                qWarning("ltspice .net line %d: X-card with too few tokens", lineNumber);
            else
                qWarning("ltspice .net line %d: too few tokens", lineNumber);
            return;
        }
        nodes = end - 2;
        valueFrom = end - 1;
    } else {
        const int n = kind.nodeCount;
        if (tokens.size() < n + 2) {
            qWarning("ltspice .net line %d: %s expects %d nodes", lineNumber,
                     tokens.first().toString().toLocal8Bit().constData(), n);
            return;
        }
        nodes = n;
        valueFrom = n + 1;
        if ((letter == QLatin1Char('M') || letter == QLatin1Char('Q')) && hasFourthNode(tokens, n + 1)) {
            ++nodes;
            ++valueFrom;
        }
    }
    SpiceCard card;
    card.name = tokens.first().toString();
    card.kind = &kind;
    card.value = valueOf(tokens, valueFrom);
    card.pinLists = pinListsOf(kind, letter, nodes);
    card.firstNode = nodeNets.size();
    for (qsizetype j = 0; j < nodes; ++j)
        nodeNets.append(netOf(tokens.at(firstNode + j)));
    cards.append(std::move(card));
}

// What the reader saw of a netlist's end: the number of its last line, and whether that line
// is a card (or a card's continuation) with no line break after it.
struct TopLevelRead
{
    int lines = 0;
    bool cutInsideCard = false;
};

// Reads the cards of the top level: comments and blank lines dropped, "+" lines joined to the
// card before them, directives and the bodies of .subckt ... .ends left out.
TopLevelRead readTopLevelCards(QStringView text, SpiceCards* cards)
{
    CardTokens pending;
    int pendingLine = 0;
    int depth = 0;
    const auto finishPending = [&] {
        if (pending.isEmpty())
            return;
        const QStringView first = pending.first();
        if (first.startsWith(u'.')) {
            const QString directive = first.toString().toLower();
            if (directive == QLatin1String(".subckt"))
                ++depth;
            else if (directive == QLatin1String(".ends"))
                depth = std::max(0, depth - 1);
        } else if (depth == 0) {
            cards->read(pending, pendingLine);
        }
        pending.clear();
    };
    TopLevelRead read;
    const QChar* const textEnd = text.data() + text.size();
    forEachLtspiceLine(text, [&](QStringView raw, int number) {
        read.lines = number;
        const QStringView line = raw.trimmed();
        // A line that runs to the end of the text had no line break (LF, CR LF or a lone CR).
        // Only a card cut there may have lost its nodes or value; a comment, a blank line or
        // the closing ".end" without one is whole.
        read.cutInsideCard = raw.data() + raw.size() == textEnd && !line.isEmpty() && !line.startsWith(u'*') &&
            line.compare(u".end", Qt::CaseInsensitive) != 0;
        if (line.isEmpty() || line.startsWith(u'*'))
            return true;
        if (line.startsWith(u'+')) {
            if (!pending.isEmpty())
                appendTokens(line.sliced(1), &pending);
            return true;
        }
        finishPending();
        appendTokens(line, &pending);
        pendingLine = number;
        return true;
    });
    finishPending();
    return read;
}

// Lays the cards out ten to a row. A component's pins sit side by side, kPinPitch apart, so
// that every pin of a row has an x of its own; each net present in a row gets a rail of its
// own above that row and a vertical drop from each of its pins there. Drops and rails of
// different nets therefore only ever cross, never end on one another, and any geometric writer
// keeps the nets apart. Pieces of one net in different rows are joined by its name.
void layoutSpiceCards(const SpiceCards& read, Project* project)
{
    // Counted in steps of KiCad's connection grid, so that every pin, rail and drop is on it and
    // the KiCad file written from the sheet reads back at the same places.
    constexpr int kPerRow = 10;
    constexpr qint64 kPinPitch = 3;
    constexpr qint64 kRailPitch = 3;
    constexpr qint64 kRowGap = 12;
    const auto scene = [](qint64 steps) { return double(steps) * kConnectionGrid; };
    const QList<SpiceCard>& cards = read.cards;
    const auto pinCountOf = [&](const SpiceCard& card) { return read.pinLists.at(card.pinLists).numbers.size(); };
    qsizetype widest = 1;
    for (const SpiceCard& card : cards)
        widest = std::max(widest, pinCountOf(card));
    const qint64 columnWidth = std::max<qint64>(16, widest * kPinPitch + 6);

    // Each net's pins, and its segments: a drop per pin and a rail in every row where it has two
    // pins or more. Counted first, so that every list is made at its size.
    const qsizetype firstNet = project->nets.size();
    const qsizetype netCount = read.netNames.size();
    QList<qsizetype> pinCount(netCount, 0);
    QList<qsizetype> railCount(netCount, 0);
    QList<int> inRow(netCount, 0);
    QList<qsizetype> rowNets;
    for (qsizetype rowStart = 0; rowStart < cards.size(); rowStart += kPerRow) {
        const qsizetype rowEnd = std::min<qsizetype>(cards.size(), rowStart + kPerRow);
        rowNets.clear();
        for (qsizetype i = rowStart; i < rowEnd; ++i) {
            const SpiceCard& card = cards.at(i);
            for (qsizetype j = 0, n = pinCountOf(card); j < n; ++j) {
                const qsizetype net = read.nodeNets.at(card.firstNode + j);
                if (inRow[net]++ == 0)
                    rowNets.append(net);
                ++pinCount[net];
            }
        }
        for (const qsizetype net : std::as_const(rowNets)) {
            if (inRow.at(net) > 1)
                ++railCount[net];
            inRow[net] = 0;
        }
    }
    project->nets.reserve(firstNet + netCount);
    for (qsizetype i = 0; i < netCount; ++i) {
        Net& net = project->nets.emplaceBack();
        net.name = read.netNames.at(i);
        // Node names are the netlist's own: kept wherever the net lands, shown on its rail.
        net.userNamed = true;
        net.showLabel = true;
        net.pins.reserve(pinCount.at(i));
        net.segments.reserve(pinCount.at(i) + railCount.at(i));
    }
    project->components.reserve(project->components.size() + cards.size());

    // A row's nets in order of first use, each with its pins there; slotOf finds a net's place
    // in the row and is reset after it.
    QList<QList<QPointF>> rowPoints;
    QList<int> slotOf(netCount, -1);
    qint64 rowPins = 0; // y of the pins of the row being laid out, in grid steps
    qint64 previousPins = 0;
    for (qsizetype rowStart = 0; rowStart < cards.size(); rowStart += kPerRow) {
        const qsizetype rowEnd = std::min<qsizetype>(cards.size(), rowStart + kPerRow);
        rowNets.clear();
        for (qsizetype i = rowStart; i < rowEnd; ++i) {
            const SpiceCard& card = cards.at(i);
            for (qsizetype j = 0, n = pinCountOf(card); j < n; ++j) {
                const qsizetype net = read.nodeNets.at(card.firstNode + j);
                int& slot = slotOf[net];
                if (slot < 0) {
                    slot = int(rowNets.size());
                    rowNets.append(net);
                }
            }
        }
        if (rowPoints.size() < rowNets.size())
            rowPoints.resize(rowNets.size());
        for (qsizetype slot = 0; slot < rowNets.size(); ++slot)
            rowPoints[slot].clear();
        const qint64 railSpace = kRailPitch * (rowNets.size() + 1);
        rowPins = rowStart == 0 ? railSpace : previousPins + kRowGap + railSpace;
        previousPins = rowPins;

        for (qsizetype i = rowStart; i < rowEnd; ++i) {
            const SpiceCard& card = cards.at(i);
            const PinLists& lists = read.pinLists.at(card.pinLists);
            Component& c = project->components.emplaceBack();
            c.cls = card.kind->className;
            c.symbolRef = card.kind->libId;
            c.refdes = card.name;
            c.value = read.values.at(card.value);
            c.detIndex = int(i);
            c.userAdded = true;
            c.conf = 1.0;
            c.xy = QPointF(scene((i - rowStart + 1) * columnWidth), scene(rowPins));
            c.pins.reserve(lists.numbers.size());
            c.pins.resize(lists.numbers.size());
            for (qsizetype j = 0; j < lists.numbers.size(); ++j) {
                const qsizetype net = read.nodeNets.at(card.firstNode + j);
                ComponentPin& pin = c.pins[j];
                pin.number = lists.numbers.at(j);
                pin.name = lists.names.at(j);
                const QPointF at(scene((i - rowStart + 1) * columnWidth + kPinPitch * j), c.xy.y());
                pin.x = at.x();
                pin.y = at.y();
                pin.wireXy = at;
                pin.net = read.netNames.at(net);
                pin.edge = PinEdge::None;
                rowPoints[slotOf.at(net)].append(at);
                project->nets[firstNet + net].pins.append({c.refdes, pin.number});
            }
        }

        for (qsizetype slot = 0; slot < rowNets.size(); ++slot) {
            Net& net = project->nets[firstNet + rowNets.at(slot)];
            slotOf[rowNets.at(slot)] = -1;
            const QList<QPointF>& points = rowPoints.at(slot);
            const double rail = scene(rowPins - kRailPitch * (slot + 1));
            double minX = points.first().x();
            double maxX = minX;
            for (const QPointF& p : points) {
                minX = std::min(minX, p.x());
                maxX = std::max(maxX, p.x());
            }
            if (maxX > minX)
                net.segments.append({QPointF(minX, rail), QPointF(maxX, rail)});
            for (const QPointF& p : points)
                net.segments.append({p, QPointF(p.x(), rail)});
        }
    }
}

} // namespace

const SpiceCardInfo& spiceCardInfo(QChar letter)
{
    static const QHash<QChar, SpiceCardInfo> table = buildCardTable();
    static const SpiceCardInfo other = info("ic", "", -1, {}, {});
    const auto it = table.constFind(letter.toUpper());
    return it == table.constEnd() ? other : it.value();
}

QString spiceKindName(const QString& cardName, const QString& value)
{
    const QString name = cardName.trimmed();
    if (name.isEmpty())
        return QString();
    const QChar letter = name.at(0).toUpper();
    const QString first = value.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    if (letter == QLatin1Char('X') && !first.isEmpty())
        return first;
    // The element when the card names no model; LTspice's symbol names where it has one.
    static const QHash<QChar, QString> elements{
        {QLatin1Char('R'), QStringLiteral("res")},     {QLatin1Char('C'), QStringLiteral("cap")},
        {QLatin1Char('L'), QStringLiteral("ind")},     {QLatin1Char('V'), QStringLiteral("voltage")},
        {QLatin1Char('I'), QStringLiteral("current")}, {QLatin1Char('D'), QStringLiteral("diode")},
        {QLatin1Char('Q'), QStringLiteral("npn")},     {QLatin1Char('M'), QStringLiteral("nmos")},
        {QLatin1Char('J'), QStringLiteral("njf")},     {QLatin1Char('Z'), QStringLiteral("mesfet")},
        {QLatin1Char('S'), QStringLiteral("sw")},      {QLatin1Char('W'), QStringLiteral("csw")},
        {QLatin1Char('O'), QStringLiteral("ltline")},  {QLatin1Char('U'), QStringLiteral("urc")},
        {QLatin1Char('T'), QStringLiteral("tline")},   {QLatin1Char('B'), QStringLiteral("bv")},
    };
    static const QString modelled = QStringLiteral("DQMJZSWOU");
    // A number with its scale and unit ("12", "10k", "1uF", "-1.5e-3") is a value; "2N3904" is a name.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?[a-zA-Z]*$"));
    if (modelled.contains(letter) && !first.isEmpty() && !first.contains(QLatin1Char('=')) &&
        !first.contains(QLatin1Char('(')) && !number.match(first).hasMatch())
        return first;
    // LTspice draws a behavioural source that gives a current as "bi".
    if (letter == QLatin1Char('B') && first.startsWith(QLatin1String("I="), Qt::CaseInsensitive))
        return QStringLiteral("bi");
    return elements.value(letter, QString(letter.toLower()));
}

bool importLtspiceNet(const QString& path, Project* project, QString* error)
{
    QString text;
    if (!readLtspiceText(path, &text)) {
        if (error)
            *error = QStringLiteral("cannot open .net: %1").arg(path);
        return false;
    }
    project->clear();
    SpiceCards read;
    const TopLevelRead seen = readTopLevelCards(text, &read);
    // The text is let go before the parts are made, which then reuse its memory.
    read.dropLookups();
    text = QString();
    if (read.cards.isEmpty()) {
        if (error)
            *error = QStringLiteral("LTspice .net has zero components: %1").arg(path);
        return false;
    }
    // A netlist cut short would load as far as it goes, as if complete.
    if (seen.cutInsideCard) {
        if (error)
            *error = QStringLiteral(".net line %1: the file ends inside this line; it looks truncated: %2")
                         .arg(seen.lines)
                         .arg(path);
        return false;
    }

    layoutSpiceCards(read, project);
    project->dirty = true;
    return true;
}
