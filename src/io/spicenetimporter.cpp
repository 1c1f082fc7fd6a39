#include "io/spicenetimporter.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

#include "io/ltspicetext.h"
#include "model/project.h"

namespace {

struct SpiceCard
{
    QString name;
    QString className;
    QString libId;
    QString value;
    QStringList nodes;
    QStringList pinNumbers;
    QStringList pinNames;
};

// One card with its continuation lines joined, and the number of its first line.
struct SpiceLine
{
    QString text;
    int lineNumber = 0;
};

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
bool hasFourthNode(const QStringList& tokens, qsizetype candidate)
{
    if (candidate + 1 >= tokens.size())
        return false;
    const QString& next = tokens.at(candidate + 1);
    if (next.contains(QLatin1Char('=')))
        return false;
    bool number = false;
    next.toDouble(&number);
    return !number;
}

// The first token that starts an instance's parameter list ("params:" or "name=value").
qsizetype firstParameter(const QStringList& tokens)
{
    for (qsizetype i = 1; i < tokens.size(); ++i) {
        if (tokens.at(i).contains(QLatin1Char('=')) ||
            tokens.at(i).compare(QLatin1String("params:"), Qt::CaseInsensitive) == 0)
            return i;
    }
    return tokens.size();
}

// The card of one line, or false after a warning.
bool readCard(const SpiceLine& line, SpiceCard* card)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QStringList tokens = line.text.split(space, Qt::SkipEmptyParts);
    if (tokens.isEmpty())
        return false;
    const QChar letter = tokens.first().at(0).toUpper();
    const SpiceCardInfo& kind = spiceCardInfo(letter);
    card->name = tokens.first();
    card->className = kind.className;
    card->libId = kind.libId;

    qsizetype valueFrom = 0;
    if (letter == QLatin1Char('X') || kind.nodeCount < 0) {
        // A subcircuit instance: nodes, the subcircuit's name, then its parameters.
        const qsizetype end = letter == QLatin1Char('X') ? firstParameter(tokens) : tokens.size();
        if (end < 3) {
            if (letter == QLatin1Char('X'))
                qWarning("ltspice .net line %d: X-card with too few tokens", line.lineNumber);
            else
                qWarning("ltspice .net line %d: too few tokens", line.lineNumber);
            return false;
        }
        card->nodes = tokens.mid(1, end - 2);
        valueFrom = end - 1;
    } else {
        const int n = kind.nodeCount;
        if (tokens.size() < n + 2) {
            qWarning("ltspice .net line %d: %s expects %d nodes", line.lineNumber, card->name.toLocal8Bit().constData(),
                     n);
            return false;
        }
        card->nodes = tokens.mid(1, n);
        valueFrom = n + 1;
        if ((letter == QLatin1Char('M') || letter == QLatin1Char('Q')) && hasFourthNode(tokens, n + 1)) {
            card->nodes.append(tokens.at(n + 1));
            ++valueFrom;
        }
    }
    card->value = tokens.mid(valueFrom).join(QLatin1Char(' '));
    const qsizetype pins = card->nodes.size();
    if (kind.pinNumbers.size() == pins && kind.pinNames.size() == pins) {
        // The table's own lists, shared: most cards of a large netlist are of a known kind.
        card->pinNumbers = kind.pinNumbers;
        card->pinNames = kind.pinNames;
    }
    for (qsizetype j = 0; j < pins; ++j) {
        if (card->pinNumbers.size() < pins) {
            const QString number = QString::number(j + 1);
            card->pinNumbers.append(j < kind.pinNumbers.size() ? kind.pinNumbers.at(j) : number);
            if (j < kind.pinNames.size())
                card->pinNames.append(kind.pinNames.at(j));
            else if (letter == QLatin1Char('M'))
                card->pinNames.append(QStringLiteral("B"));
            else
                card->pinNames.append(number);
        }
        if (card->nodes.at(j) == QLatin1String("0"))
            card->nodes[j] = QStringLiteral("GND");
    }
    return true;
}

// Cards of the top level: comments and blank lines dropped, "+" lines joined to the card
// before them, directives and the bodies of .subckt ... .ends left out.
QList<SpiceLine> topLevelCards(const QStringList& lines)
{
    QList<SpiceLine> logical;
    logical.reserve(lines.size());
    int lineNumber = 0;
    for (const QString& raw : lines) {
        ++lineNumber;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('*')))
            continue;
        if (line.startsWith(QLatin1Char('+'))) {
            if (!logical.isEmpty())
                logical.last().text += QLatin1Char(' ') + line.mid(1);
            continue;
        }
        logical.append({line, lineNumber});
    }
    QList<SpiceLine> cards;
    cards.reserve(logical.size());
    int depth = 0;
    for (SpiceLine& line : logical) {
        if (line.text.startsWith(QLatin1Char('.'))) {
            static const QRegularExpression space(QStringLiteral("\\s"));
            const QString directive = line.text.section(space, 0, 0).toLower();
            if (directive == QLatin1String(".subckt"))
                ++depth;
            else if (directive == QLatin1String(".ends"))
                depth = std::max(0, depth - 1);
            continue;
        }
        if (depth == 0)
            cards.append(std::move(line));
    }
    return cards;
}

// Lays the cards out ten to a row. A component's pins sit side by side, kPinPitch apart, so
// that every pin of a row has an x of its own; each net present in a row gets a rail of its
// own above that row and a vertical drop from each of its pins there. Drops and rails of
// different nets therefore only ever cross, never end on one another, and any geometric writer
// keeps the nets apart. Pieces of one net in different rows are joined by its name.
void layoutSpiceCards(const QList<SpiceCard>& cards, Project* project)
{
    constexpr int kPerRow = 10;
    constexpr double kPinPitch = 40.0;
    constexpr double kRailPitch = 40.0;
    constexpr double kRowGap = 160.0;
    qsizetype widest = 1;
    for (const SpiceCard& card : cards)
        widest = std::max(widest, card.nodes.size());
    const double columnWidth = std::max(200.0, double(widest) * kPinPitch + 80.0);

    // Every node's net, in order of first use, looked up once: the rows and the pin lists below
    // work on the nets' indices, so the table of names is not consulted again per pin.
    const qsizetype firstNet = project->nets.size();
    QHash<QString, qsizetype> netIndex;
    netIndex.reserve(cards.size() + 1);
    QList<qsizetype> nodeNets; // the nets of every card's nodes, card after card
    nodeNets.reserve(2 * cards.size());
    QList<qsizetype> pinCount; // by net, from firstNet
    for (const SpiceCard& card : cards) {
        for (const QString& node : card.nodes) {
            auto it = netIndex.constFind(node);
            if (it == netIndex.cend()) {
                it = netIndex.insert(node, firstNet + netIndex.size());
                Net net;
                net.name = node;
                // Node names are the netlist's own: kept wherever the net lands, shown on its rail.
                net.userNamed = true;
                net.showLabel = true;
                project->nets.append(std::move(net));
                pinCount.append(0);
            }
            nodeNets.append(it.value());
            ++pinCount[it.value() - firstNet];
        }
    }
    netIndex = {};
    for (qsizetype i = 0; i < pinCount.size(); ++i)
        project->nets[firstNet + i].pins.reserve(pinCount.at(i));
    project->components.reserve(project->components.size() + cards.size());

    // A row's nets in order of first use, each with its pins there; slotOf finds a net's place
    // in the row and is reset after it.
    QList<qsizetype> rowNets;
    QList<QList<QPointF>> rowPoints;
    QList<int> slotOf(pinCount.size(), -1);
    qsizetype rowNode = 0; // the first node of the row in nodeNets
    double rowPins = 0.0;  // y of the pins of the row being laid out
    double previousPins = 0.0;
    for (qsizetype rowStart = 0; rowStart < cards.size(); rowStart += kPerRow) {
        const qsizetype rowEnd = std::min<qsizetype>(cards.size(), rowStart + kPerRow);
        rowNets.clear();
        qsizetype node = rowNode;
        for (qsizetype i = rowStart; i < rowEnd; ++i) {
            for (qsizetype j = 0; j < cards.at(i).nodes.size(); ++j, ++node) {
                int& slot = slotOf[nodeNets.at(node) - firstNet];
                if (slot < 0) {
                    slot = int(rowNets.size());
                    rowNets.append(nodeNets.at(node));
                }
            }
        }
        if (rowPoints.size() < rowNets.size())
            rowPoints.resize(rowNets.size());
        for (qsizetype slot = 0; slot < rowNets.size(); ++slot)
            rowPoints[slot].clear();
        const double railSpace = kRailPitch * double(rowNets.size() + 1);
        rowPins = rowStart == 0 ? railSpace : previousPins + kRowGap + railSpace;
        previousPins = rowPins;

        node = rowNode;
        for (qsizetype i = rowStart; i < rowEnd; ++i) {
            const SpiceCard& card = cards.at(i);
            Component c;
            c.cls = card.className;
            c.symbolRef = card.libId;
            c.refdes = card.name;
            c.value = card.value;
            c.detIndex = int(i);
            c.userAdded = true;
            c.conf = 1.0;
            c.xy = QPointF(double(i - rowStart + 1) * columnWidth, rowPins);
            c.pins.reserve(card.nodes.size());
            for (qsizetype j = 0; j < card.nodes.size(); ++j, ++node) {
                const qsizetype net = nodeNets.at(node);
                ComponentPin pin;
                pin.number = card.pinNumbers.at(j);
                pin.name = card.pinNames.at(j);
                const QPointF at = c.xy + QPointF(kPinPitch * double(j), 0.0);
                pin.x = at.x();
                pin.y = at.y();
                pin.wireXy = at;
                pin.net = card.nodes.at(j);
                pin.edge = PinEdge::None;
                rowPoints[slotOf.at(net - firstNet)].append(at);
                project->nets[net].pins.append({card.name, pin.number});
                c.pins.append(std::move(pin));
            }
            project->components.append(std::move(c));
        }
        rowNode = node;

        for (qsizetype slot = 0; slot < rowNets.size(); ++slot) {
            Net& net = project->nets[rowNets.at(slot)];
            slotOf[rowNets.at(slot) - firstNet] = -1;
            const QList<QPointF>& points = rowPoints.at(slot);
            const double rail = rowPins - kRailPitch * double(slot + 1);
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

bool importLtspiceNet(const QString& path, Project* project, QString* error)
{
    QStringList lines;
    bool lastLineEnded = true;
    if (!readLtspiceLines(path, &lines, &lastLineEnded)) {
        if (error)
            *error = QStringLiteral("cannot open .net: %1").arg(path);
        return false;
    }
    project->clear();
    // A netlist cut short would load as far as it goes, as if complete; one that ends with its
    // .end card is whole, line break or not.
    const qsizetype lineCount = lines.size();
    const bool truncated =
        !lastLineEnded && lines.last().trimmed().compare(QLatin1String(".end"), Qt::CaseInsensitive) != 0;
    QList<SpiceCard> cards;
    {
        // The text is let go before the parts are made, which then reuse its memory.
        const QList<SpiceLine> lineCards = topLevelCards(std::exchange(lines, {}));
        cards.reserve(lineCards.size());
        for (const SpiceLine& line : lineCards) {
            SpiceCard card;
            if (readCard(line, &card))
                cards.append(std::move(card));
        }
    }
    if (cards.isEmpty()) {
        if (error)
            *error = QStringLiteral("LTspice .net has zero components: %1").arg(path);
        return false;
    }
    if (truncated) {
        if (error)
            *error = QStringLiteral(".net line %1: the file ends inside this line; it looks truncated: %2")
                         .arg(lineCount)
                         .arg(path);
        return false;
    }

    layoutSpiceCards(cards, project);
    project->dirty = true;
    return true;
}
