#include "session/stagedbom.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QRegularExpression>

#include <algorithm>
#include <numeric>
#include <vector>

#include "model/classtosymbol.h"
#include "model/componentclasses.h"
#include "model/libid.h"
#include "model/naturalorder.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "symbols/classlibrarysettings.h"
#include "symbols/generatedsymbol.h"
#include "symbols/symbolclasses.h"
#include "symbols/symbollibrary.h"

namespace {

const QString kDevicePrefix = QStringLiteral("Device:");

// Device symbol names tried, in order, for a class.
QStringList deviceCandidates(const QString& c)
{
    static const QHash<QString, QStringList> table = [] {
        QHash<QString, QStringList> t;
        const auto add = [&t](std::initializer_list<const char*> classes, const QStringList& names) {
            for (const char* cls : classes)
                t.insert(QString::fromLatin1(cls), names);
        };
        add({"transistor"}, {"Q_NMOS", "Q_NJFET", "Q_NPN"});
        add({"nmos", "mosfet"}, {"Q_NMOS", "Q_NJFET"});
        add({"pmos"}, {"Q_PMOS", "Q_PJFET"});
        add({"npn", "bjt"}, {"Q_NPN"});
        add({"pnp"}, {"Q_PNP"});
        add({"led"}, {"LED", "LED_R", "LED_G", "LED_B", "LED_Y", "D"});
        add({"zener"}, {"D_Zener", "D_Schottky", "D"});
        add({"diode-bi"}, {"D_TVS", "D_Schottky", "D"});
        // A diode is a plain one unless its row says otherwise (deviceKindSymbolFor).
        add({"diode-uni"}, {"D", "D_Schottky"});
        add({"resistor", "res", "r"}, {"R", "R_Potentiometer"});
        add({"capacitor", "cap", "c"}, {"C", "C_Polarized"});
        add({"inductor", "ind", "l"}, {"L", "FerriteBead"});
        add({"fuse"}, {"Fuse", "Polyfuse"});
        add({"crystal"}, {"Crystal", "Crystal_GND24"});
        return t;
    }();
    return table.value(c);
}

// Power rows first in the order they were made, then by class (code units) and reference: the
// positions of the rows in that order. The rows themselves are not sorted: a row is large, and
// sorting would move each of them many times.
std::vector<qsizetype> rowOrder(const QList<StagedBomRow>& rows)
{
    std::vector<qsizetype> order(size_t(rows.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    const auto firstOther =
        std::stable_partition(order.begin(), order.end(), [&rows](qsizetype i) { return rows.at(i).isPowerRow; });
    std::stable_sort(firstOther, order.end(), [&rows](qsizetype i, qsizetype j) {
        const StagedBomRow& a = rows.at(i);
        const StagedBomRow& b = rows.at(j);
        if (a.cls != b.cls)
            return a.cls < b.cls;
        return naturalLessCaseSensitive(a.reference, b.reference);
    });
    return order;
}

// The designators a row contributes to a merge: its own list, else its reference alone.
QStringList designatorsOf(const StagedBomRow& row)
{
    if (!row.designators.isEmpty())
        return row.designators;
    if (!row.reference.isEmpty())
        return {row.reference};
    return {};
}

} // namespace

const SymbolDef* StagedBom::findSymbol(const QString& libId) const
{
    if (libId.isEmpty())
        return nullptr;
    if (installed.resolve)
        return installed.resolve(libId);
    return library ? library->find(libId) : nullptr;
}

bool StagedBom::hasDeviceSymbol(const QString& libId) const
{
    return !libId.isEmpty() && libId.startsWith(kDevicePrefix) && library && findSymbol(libId);
}

QString StagedBom::defaultDeviceSymbolForClass(const QString& cls, const QString& hint) const
{
    if (hasDeviceSymbol(hint))
        return hint;
    QString c = cls.trimmed().toLower();
    if (c.isEmpty())
        c = classFromLibId(hint);
    for (const QString& name : deviceCandidates(c)) {
        const QString libId = kDevicePrefix + name;
        if (hasDeviceSymbol(libId))
            return libId;
    }
    return {};
}

QString StagedBom::defaultSymbolFor(const QString& cls, const QString& hint) const
{
    const QString h = hint.trimmed();
    if (hasDeviceSymbol(h))
        return h;
    const QString s = defaultDeviceSymbolForClass(cls, h);
    if (!s.isEmpty())
        return s;
    const QString m = ClassToSymbol::symbolForClass(cls);
    if (findSymbol(m))
        return m;
    // A generic symbol of the program's, made from its drawing when the part lands.
    if (library && genericSymbolDrawing(*library, m))
        return m;
    // Without KiCad's libraries, the program's own symbol of the same name stands in.
    const LibId id = LibId::parse(m);
    if (id.hasNickname()) {
        const QString own = kDevicePrefix + id.name();
        if (findSymbol(own))
            return own;
    }
    return defaultDeviceSymbolForClass(cls, m);
}

namespace {

PartSaying sayingOf(const StagedBomRow& row)
{
    PartSaying part;
    part.cls = row.cls;
    part.reference = row.designators.isEmpty() ? row.reference : row.designators.first();
    part.value = row.value;
    part.mpn = row.mpn;
    part.footprint = row.partData.footprint;
    part.description = row.partData.description;
    return part;
}

// True when a symbol's reference letters agree with the part's kind: a connector row's "4023" is
// no CMOS gate ("U"), whatever its number says. The class's letters, or for the catch-all IC
// class the row's own, must begin like the symbol's; a symbol or row without letters agrees.
bool symbolSuitsRow(const SymbolDef& symbol, const StagedBomRow& row, const PartSaying& part)
{
    const QString theirs = referencePrefixOfSymbol(symbol).toUpper();
    if (theirs.startsWith(QLatin1Char('#')))
        return false;
    if (theirs.isEmpty())
        return true;
    const QString cls = row.cls.trimmed().toLower();
    const QString ours = refdesPrefixForClass(cls).toUpper();
    QString letters;
    for (const QChar ch : part.reference.trimmed()) {
        if (!ch.isLetter())
            break;
        letters += ch.toUpper();
    }
    const auto agrees = [&theirs](const QString& prefix) { return !prefix.isEmpty() && prefix.at(0) == theirs.at(0); };
    if (ours.isEmpty() && letters.isEmpty())
        return true;
    return agrees(ours) || ((cls == QLatin1String("ic") || ours.isEmpty()) && agrees(letters));
}

} // namespace

QString StagedBom::defaultSymbolForRow(const StagedBomRow& row, const QString& hint) const
{
    const QString chosen = symbolForRowKind(row, hint);
    if (isPowerPortClass(row.cls))
        return chosen;
    return withEnoughPins(row, chosen, packagePinCount(sayingOf(row)));
}

QString StagedBom::symbolForRowKind(const StagedBomRow& row, const QString& hint) const
{
    const QString cls = row.cls.trimmed().toLower();
    const PartSaying part = sayingOf(row);
    // The kind of part the row names, where its class is wider (a Schottky among diodes, an
    // electrolytic among capacitors), unless the part is named more closely below.
    const QString kind = deviceKindSymbolFor(part);
    if (!isPowerPortClass(cls) && !isPassiveClass(cls)) {
        const QString byFootprint = symbolForFootprint(row.partData.footprint);
        if ((cls == QLatin1String("ic") || cls == QLatin1String("connector") || cls.isEmpty()) &&
            findSymbol(byFootprint))
            return byFootprint;
        const auto namedByThePart = [&]() -> QString {
            for (const QString& name : {row.mpn, row.value}) {
                // A power port named like a value ("GND") is no part's symbol.
                const QString named = symbolNamedByPartNumber(name.trimmed());
                const SymbolDef* symbol = named.isEmpty() ? nullptr : findSymbol(named);
                if (symbol && !symbol->power && !isPowerClass(classFromLibId(named)) &&
                    symbolSuitsRow(*symbol, row, part))
                    return named;
            }
            return {};
        };
        if (cls == QLatin1String("connector") || isConnectorValue(row.value)) {
            // A connector its value names ("USB_B_Micro") is that one; a generic one goes by its
            // pin count, which a footprint like "USB_Micro-B_Molex-105017-0001" does not give.
            if (!isConnectorValue(row.value)) {
                if (const QString named = namedByThePart(); !named.isEmpty())
                    return named;
                if (const QString connector = connectorKindSymbolFor(part); findSymbol(connector))
                    return connector;
            }
            QString connector = genericConnectorFor(row.value, row.partData.footprint);
            // A count only the description gives ("CONN HDR 5POS").
            const int pins = packagePinCount(part);
            if (connector.endsWith(QLatin1String("Conn_01x02")) && pins > 2 && pins <= 40)
                connector = QStringLiteral("Connector_Generic:Conn_01x%1").arg(pins, 2, 10, QLatin1Char('0'));
            if (findSymbol(connector))
                return connector;
        } else if (const QString named = namedByThePart(); !named.isEmpty()) {
            return named;
        }
        // A switch whose contacts are named takes a symbol with those contacts, or none: a
        // two-pin push button in place of a DPDT would lose four of its pins.
        if (cls == QLatin1String("switch")) {
            if (const QString form = switchSymbolFor(row.value, row.partData.footprint); !form.isEmpty())
                return findSymbol(form) ? form : QString();
        }
        if (namesDualTransistor(part)) {
            for (const QString& dual : dualTransistorSymbolsFor(part)) {
                if (findSymbol(dual))
                    return dual;
            }
        }
    }
    if (!kind.isEmpty() && hasDeviceSymbol(kind) && !hasDeviceSymbol(hint.trimmed()))
        return kind;
    return defaultSymbolFor(row.cls, hint);
}

int StagedBom::pinCountOf(const QString& libId) const
{
    // KiCad's generic connectors say their pins in their names ("Conn_02x03_Odd_Even").
    static const QRegularExpression generic(QStringLiteral("^Connector_Generic:Conn_(\\d\\d)x(\\d\\d)(?:_|$)"));
    if (const QRegularExpressionMatch m = generic.match(libId); m.hasMatch())
        return m.captured(1).toInt() * m.captured(2).toInt();
    if (const SymbolDef* symbol = findSymbol(libId))
        return symbolPinCount(*symbol);
    if (const int generic = genericIcPinCount(libId); generic > 0)
        return generic;
    if (const SymbolDef* drawing = library ? genericSymbolDrawing(*library, libId) : nullptr)
        return symbolPinCount(*drawing);
    return -1;
}

QString StagedBom::withEnoughPins(const StagedBomRow& row, const QString& chosen, int pins) const
{
    if (pins <= 0 || chosen.trimmed().isEmpty())
        return chosen;
    // A generic symbol stands for any part of its class: the part's own count is the better one.
    const QString cls = row.cls.trimmed().toLower();
    const bool generic = genericIcPinCount(chosen) > 0 || (library && genericSymbolDrawing(*library, chosen));
    if (generic && cls == QLatin1String("ic") && pinCountOf(chosen) != pins)
        return genericIcLibId(pins);
    const int has = pinCountOf(chosen);
    if (has < 0 || has >= pins)
        return chosen;
    // A diode or an LED in a SOT-23 leaves its third pin unconnected; two in one package are
    // found by their part number.
    const bool diode = cls == QLatin1String("diode-uni") || cls == QLatin1String("diode-bi") ||
        cls == QLatin1String("led") || cls == QLatin1String("zener");
    if (diode && pins == 3)
        return chosen;
    QStringList others;
    if (cls == QLatin1String("switch")) {
        // A tactile switch's four pins are two pairs.
        others = {QStringLiteral("Switch:SW_MEC_5G"), QStringLiteral("Switch:SW_Push_Dual")};
    } else if (cls == QLatin1String("crystal")) {
        others = {QStringLiteral("Device:Crystal_GND23"), QStringLiteral("Device:Crystal_GND24")};
    } else if (cls == QLatin1String("transistor") || cls == QLatin1String("nmos") || cls == QLatin1String("pmos") ||
               cls == QLatin1String("mosfet") || cls == QLatin1String("npn") || cls == QLatin1String("pnp")) {
        others = dualTransistorSymbolsFor(sayingOf(row));
    } else if (cls == QLatin1String("connector") && pins <= 40) {
        others = {QStringLiteral("Connector_Generic:Conn_01x%1").arg(pins, 2, 10, QLatin1Char('0'))};
    }
    for (const QString& other : std::as_const(others)) {
        if (pinCountOf(other) >= pins)
            return other;
    }
    return genericIcLibId(pins);
}

QString StagedBom::symbolNamedByPartNumber(const QString& partNumber) const
{
    const QString number = partNumber.trimmed();
    if (const QString exact = symbolNamed(number); !exact.isEmpty() || number.size() < 5)
        return exact;
    // What distributors add to a part's own name: a grade, a package letter, a packing code.
    static const QRegularExpression suffix(QStringLiteral("^[-_/#.]?[A-Za-z0-9]{1,4}$"));
    constexpr qsizetype kShortestName = 4;
    for (qsizetype length = number.size() - 1; length >= kShortestName; --length) {
        const QString rest = number.mid(length);
        if (!suffix.match(rest).hasMatch())
            break;
        // "74HC1250" is no "74HC125": a number does not run on into another digit.
        if (number.at(length - 1).isDigit() && rest.at(0).isDigit())
            continue;
        const QString head = number.left(length);
        if (!std::any_of(head.cbegin(), head.cend(), [](QChar ch) { return ch.isDigit(); }))
            continue;
        if (const QString named = symbolNamed(head); !named.isEmpty())
            return named;
    }
    return {};
}

QString StagedBom::symbolNamed(const QString& name) const
{
    if (name.isEmpty())
        return {};
    if (m_byName.isEmpty()) {
        QHash<QString, QString> byName;
        const auto keep = [&byName](const QString& libId) {
            const LibId id = LibId::parse(libId);
            const QString name = id.name().toLower();
            if (id.hasNickname() && !name.isEmpty() && !byName.contains(name))
                byName.insert(name, libId);
        };
        if (library) {
            for (auto it = library->symbols().cbegin(); it != library->symbols().cend(); ++it)
                keep(it.key());
        }
        for (const QString& libId : installed.libIds)
            keep(libId);
        m_byName = byName;
    }
    return m_byName.value(name.toLower());
}

QString StagedBom::fallbackLibrary(const StagedBomRow& row)
{
    return fallbackLibrary(row, classDefaultLibrary(row.cls));
}

QString StagedBom::fallbackLibrary(const StagedBomRow& row, const QString& configured)
{
    if (!configured.isEmpty())
        return configured;
    if (!row.useFetchedSymbol && row.mpn.trimmed().isEmpty() && row.symbolLibId.startsWith(kDevicePrefix))
        return deviceLibraryName;
    return userLibraryNickname;
}

void StagedBom::setRows(QList<StagedBomRow> rows)
{
    m_rows = std::move(rows);
    recount();
}

void StagedBom::appendRow(StagedBomRow row)
{
    m_unresolved += isResolvedStatus(row.status) ? 0 : 1;
    m_rows.append(std::move(row));
}

void StagedBom::removeRow(qsizetype index)
{
    if (index < 0 || index >= m_rows.size())
        return;
    m_unresolved -= isResolvedStatus(m_rows.at(index).status) ? 0 : 1;
    m_rows.removeAt(index);
}

void StagedBom::setRowStatus(qsizetype index, const QString& text)
{
    if (index < 0 || index >= m_rows.size())
        return;
    editRow(index, [&text](StagedBomRow& row) {
        row.status = text;
        row.statusOk = isResolvedStatus(text);
    });
}

void StagedBom::recount()
{
    m_unresolved = std::count_if(m_rows.cbegin(), m_rows.cend(),
                                 [](const StagedBomRow& r) { return !isResolvedStatus(r.status); });
}

void StagedBom::loadRows(const Project* importSet)
{
    setRows({});
    if (!importSet)
        return;

    QList<StagedBomRow> rows;
    rows.reserve(importSet->components.size());
    // The settings are read once per class, not once per row: each read looks at the file.
    QHash<QString, QString> configuredLibraries;
    const auto classLibrary = [&configuredLibraries](const QString& cls) {
        auto found = configuredLibraries.constFind(cls);
        if (found == configuredLibraries.cend())
            found = configuredLibraries.insert(cls, classDefaultLibrary(cls));
        return found.value();
    };
    QHash<QString, bool> powerKeysMade;
    for (const Component& c : importSet->components) {
        // A power flag is no part and chooses no symbol: it lands as it was read.
        if (isFlagClass(c.cls))
            continue;
        const QString key = componentGroupKey(c);
        const BomMeta meta = importEntryOf(*importSet, c);
        StagedBomRow row;
        row.groupKey = key;
        row.cls = c.cls;
        row.reference = c.refdes;
        row.value = c.value;
        row.quantity = 1;
        if (isPowerPortClass(c.cls)) {
            if (powerKeysMade.contains(key))
                continue;
            powerKeysMade.insert(key, true);
            row.symbolLibId = powerSymbolForClass(c.cls);
            row.isPowerRow = true;
            row.library = meta.storageLibrary.trimmed();
            if (row.library.isEmpty())
                row.library = classLibrary(c.cls);
            if (row.library.isEmpty())
                row.library = localPowerLibrary;
            rows.append(std::move(row));
            continue;
        }
        row.sourceRefdes = c.refdes;
        row.mpn = meta.mpn.trimmed();
        row.partData = meta;
        row.library = meta.storageLibrary.trimmed();
        row.ocrCandidates = c.ocrCandidates;
        const QString symbolRef = c.symbolRef.trimmed();
        if (!symbolRef.isEmpty() && findSymbol(symbolRef))
            row.symbolLibId = symbolRef;
        else
            row.symbolLibId = defaultSymbolForRow(row, symbolRef);
        row.useFetchedSymbol = row.symbolLibId.isEmpty();
        if (row.library.isEmpty())
            row.library = fallbackLibrary(row, classLibrary(row.cls));
        rows.append(std::move(row));
    }

    const std::vector<qsizetype> order = rowOrder(rows);
    rows = regrouped(std::move(rows), order);
    if (rows.isEmpty())
        rows.append(newBlankStagedRow());
    setRows(std::move(rows));
}

void StagedBom::regroupRows()
{
    std::vector<qsizetype> order(size_t(m_rows.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    setRows(regrouped(m_rows, order));
}

QList<StagedBomRow> StagedBom::regrouped(QList<StagedBomRow> rows, const std::vector<qsizetype>& order)
{
    QList<StagedBomRow> merged;
    merged.reserve(rows.size());
    QHash<QString, qsizetype> positionOf;
    // The designators each merged row lists, so that a group of thousands of like parts is not
    // searched once per part.
    QHash<qsizetype, QSet<QString>> listed;
    for (const qsizetype at : order) {
        StagedBomRow& w = rows[at];
        if (w.userAdded || w.isPowerRow || isPowerPortClass(w.cls) || w.value.trimmed().isEmpty()) {
            merged.append(std::move(w));
            continue;
        }
        // Rows that differ in MPN or part data stay apart: merged, one would take the other's.
        QString mergeKey = bomGroupKey(w.cls.trimmed(), w.value.trimmed()) + QLatin1Char('\x1f') + w.mpn.trimmed();
        for (const QString& field : {w.partData.footprint, w.partData.description, w.partData.datasheet,
                                     w.partData.manufacturerId, w.partData.notes})
            mergeKey += QLatin1Char('\x1f') + field.trimmed();
        auto found = positionOf.constFind(mergeKey);
        // So do rows on two symbols (a file's own drawing beside the library's): a row without one
        // yet takes the symbol of the row it joins.
        if (found != positionOf.constEnd()) {
            const QString theirs = merged.at(found.value()).symbolLibId.trimmed();
            const QString own = w.symbolLibId.trimmed();
            if (!theirs.isEmpty() && !own.isEmpty() && theirs != own) {
                mergeKey += QLatin1Char('\x1f') + own;
                found = positionOf.constFind(mergeKey);
            }
        }
        if (found == positionOf.constEnd()) {
            if (w.designators.isEmpty() && !w.reference.isEmpty())
                w.designators = {w.reference};
            positionOf.insert(mergeKey, merged.size());
            merged.append(std::move(w));
            continue;
        }
        StagedBomRow& k = merged[found.value()];
        QSet<QString>& kept = listed[found.value()];
        if (kept.isEmpty())
            kept = QSet<QString>(k.designators.cbegin(), k.designators.cend());
        for (const QString& d : designatorsOf(w)) {
            if (!kept.contains(d)) {
                kept.insert(d);
                k.designators.append(d);
            }
        }
        k.quantity = qint32(k.designators.size());
        for (const QString& candidate : w.ocrCandidates) {
            if (!k.ocrCandidates.contains(candidate))
                k.ocrCandidates.append(candidate);
        }
        if (k.symbolLibId.trimmed().isEmpty() && !w.useFetchedSymbol && !w.symbolLibId.trimmed().isEmpty()) {
            k.symbolLibId = w.symbolLibId;
            k.useFetchedSymbol = false;
        }
        if (k.status != w.status) {
            k.status.clear();
            k.statusOk = false;
        }
    }
    return merged;
}

void StagedBom::changeRowClass(int index, const QString& cls)
{
    if (index < 0 || index >= m_rows.size())
        return;
    editRow(index, [&](StagedBomRow& row) { changeClass(row, cls); });
}

void StagedBom::changeClass(StagedBomRow& row, const QString& cls) const
{
    row.cls = cls;
    const QString library = row.library.trimmed();
    if (isPowerPortClass(cls)) {
        row.isPowerRow = true;
        row.symbolLibId = powerSymbolForClass(cls);
        row.useFetchedSymbol = false;
        row.mpn.clear();
        if (library.isEmpty() || library == userLibraryNickname || library == deviceLibraryName) {
            row.library = classDefaultLibrary(cls);
            if (row.library.isEmpty())
                row.library = localPowerLibrary;
        }
    } else {
        row.isPowerRow = false;
        row.symbolLibId = defaultSymbolForRow(row, QString());
        row.useFetchedSymbol = row.symbolLibId.isEmpty();
        if (library.isEmpty() || library == localPowerLibrary || library == deviceLibraryName)
            row.library = fallbackLibrary(row);
    }
    if (row.userAdded)
        row.groupKey = bomGroupKey(row.cls, row.value);
}

namespace {

// What a row says about its part, as the disagreement note shows it.
QString partSummary(const StagedBomRow& row)
{
    QStringList said;
    for (const QString& field : {row.value, row.partData.footprint, row.partData.description}) {
        if (!field.trimmed().isEmpty())
            said.append(field.trimmed());
    }
    const QString reference = row.designators.isEmpty() ? row.reference : row.designators.join(QLatin1Char(','));
    return said.isEmpty() ? reference : QStringLiteral("%1 (%2)").arg(reference, said.join(QStringLiteral(", ")));
}

bool sameSaying(const StagedBomRow& a, const StagedBomRow& b)
{
    return a.value.trimmed() == b.value.trimmed() && a.partData.footprint.trimmed() == b.partData.footprint.trimmed() &&
        a.partData.description.trimmed() == b.partData.description.trimmed();
}

// Rows by MPN, in table order, for the MPNs whose rows disagree.
QMap<QString, QList<const StagedBomRow*>> disagreeingRows(const QList<StagedBomRow>& rows)
{
    QMap<QString, QList<const StagedBomRow*>> byMpn;
    for (const StagedBomRow& row : rows) {
        if (!row.isPowerRow && !row.mpn.trimmed().isEmpty())
            byMpn[row.mpn.trimmed()].append(&row);
    }
    for (auto it = byMpn.begin(); it != byMpn.end();) {
        const QList<const StagedBomRow*>& list = it.value();
        const bool disagree = std::any_of(list.cbegin(), list.cend(),
                                          [&](const StagedBomRow* r) { return !sameSaying(*r, *list.first()); });
        it = disagree ? std::next(it) : byMpn.erase(it);
    }
    return byMpn;
}

} // namespace

QStringList StagedBom::mpnDisagreements() const
{
    QStringList notes;
    const auto byMpn = disagreeingRows(m_rows);
    for (auto it = byMpn.cbegin(); it != byMpn.cend(); ++it) {
        QStringList said;
        for (const StagedBomRow* row : it.value())
            said.append(partSummary(*row));
        notes.append(QObject::tr("MPN %1 is on rows that disagree: %2. Each keeps its own value; the part data of "
                                 "the first goes with the MPN.")
                         .arg(it.key(), said.join(QStringLiteral("; "))));
    }
    return notes;
}

QSet<QString> StagedBom::disagreeingMpns() const
{
    const auto byMpn = disagreeingRows(m_rows);
    return QSet<QString>(byMpn.keyBegin(), byMpn.keyEnd());
}
