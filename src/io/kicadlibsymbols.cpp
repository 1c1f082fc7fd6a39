#include "io/kicadlibsymbols.h"
#include "io/kicadprojectlibraries.h"

#include <cmath>

#include "io/kicadschtext.h"
#include "model/component.h"
#include "model/libid.h"
#include "model/project.h"
#include "symbols/custompartstore.h"
#include "symbols/symbolfields.h"
#include "symbols/symbollibrary.h"
#include "symbols/symbolwriter.h"

namespace {

// Snaps one pin; true when anything changed, `moved` when a value changed by more than half
// a grid step.
bool snapPin(SymbolPin& pin, bool& moved)
{
    const double x = snapToKicadGrid(pin.x);
    const double y = snapToKicadGrid(pin.y);
    const double length = pin.length == 0.0 ? 0.0 : snapToKicadGrid(pin.length);
    // Grid multiples computed here may differ from the file's own text in the last bit.
    const auto differs = [](double a, double b) { return std::abs(a - b) > 1e-9; };
    const bool changed = differs(x, pin.x) || differs(y, pin.y) || differs(length, pin.length);
    moved = std::abs(x - pin.x) > 0.635 || std::abs(y - pin.y) > 0.635 || std::abs(length - pin.length) > 0.635;
    pin.x = x;
    pin.y = y;
    pin.length = length;
    return changed;
}

// Snaps every pin of the copy and counts those written to the file: the units' pins when the
// symbol has units, else the flat ones.
void snapPins(SymbolDef& copy, int* snapped, int* moved)
{
    // Each snapPin call overwrites this flag, so it speaks for the latest pin only. A caller that
    // passes `snapped` must pass `moved` too, as only the first is tested for null.
    bool m = false;
    for (SymbolPin& pin : copy.pins) {
        // Flat pins are snapped even when the symbol has units, but are then left out of the
        // count.
        const bool changed = snapPin(pin, m);
        if (copy.units.isEmpty() && changed && snapped) {
            ++*snapped;
            if (m)
                ++*moved;
        }
    }
    for (SymbolUnit& unit : copy.units) {
        for (SymbolPin& pin : unit.pins) {
            const bool changed = snapPin(pin, m);
            if (changed && snapped) {
                ++*snapped;
                if (m)
                    ++*moved;
            }
        }
    }
}

SymbolDef prepareCopy(const SymbolDef& symbol, const QString& libId, int* snapped, int* moved)
{
    SymbolDef copy = symbol;
    // KiCad requires every sub-symbol name to begin with the lib id's symbol name.
    const QString name = LibId::parse(libId).name();
    // An id without a symbol name leaves the copy its own name.
    if (!name.isEmpty())
        copy.name = name;
    copy.libId = libId;
    snapPins(copy, snapped, moved);
    return copy;
}

// A character KiCad does not allow in the symbol name of a lib id.
bool illegalInItemName(QChar c)
{
    return c.unicode() < 0x20 || c == QLatin1Char(':') || c == QLatin1Char('\\') || c == QLatin1Char('<') ||
        c == QLatin1Char('>') || c == QLatin1Char('"');
}

QString legalLibId(const QString& libId)
{
    // The two halves follow different rules: "<" is replaced in the symbol name but kept in the
    // nickname. writtenLibIds compares the result with its input to learn whether an id can stay.
    const LibId id = LibId::parse(libId);
    QString nickname = id.nickname();
    QString item = id.name();
    for (QChar& c : nickname) {
        if (c.unicode() < 0x20 || c == QLatin1Char('\\'))
            c = QLatin1Char('_');
    }
    for (QChar& c : item) {
        if (illegalInItemName(c))
            c = QLatin1Char('_');
    }
    // Sub-symbols are named after the symbol name, so it must not be empty.
    if (item.isEmpty())
        item = QStringLiteral("_");
    return LibId(nickname, item).format();
}

} // namespace

QHash<QString, QString> writtenLibIds(const QSet<QString>& usedLibIds, bool reserveUnbound,
                                      const SymbolLibrary* library)
{
    QStringList ids(usedLibIds.begin(), usedLibIds.end());
    ids.sort();
    const QSet<QString> strays = strayStockLibIds(usedLibIds, library);
    QSet<QString> taken;
    // The placeholder is written under this id, so a used symbol with the same id has to take
    // another.
    if (reserveUnbound)
        taken.insert(kUnboundLibId);
    // Ids KiCad takes as they are keep them; only the others are renamed around them.
    for (const QString& id : std::as_const(ids)) {
        if (legalLibId(id) == id && !taken.contains(id) && !strays.contains(id))
            taken.insert(id);
    }
    QHash<QString, QString> written;
    for (const QString& id : std::as_const(ids)) {
        if (legalLibId(id) == id && !(reserveUnbound && id == kUnboundLibId) && !strays.contains(id)) {
            written.insert(id, id);
            continue;
        }
        const QString base = legalLibId(strays.contains(id) ? rescuedStockLibId(id) : id);
        QString candidate = base;
        // With "Lib:A_B" in use, "Lib:A<B" becomes "Lib:A_B", finds it taken and is written as
        // "Lib:A_B_2". A following "Lib:A>B" gets "Lib:A_B_3". Adding each result to `taken` keeps
        // the written ids distinct.
        for (int n = 2; taken.contains(candidate); ++n)
            candidate = base + QLatin1Char('_') + QString::number(n);
        taken.insert(candidate);
        written.insert(id, candidate);
    }
    return written;
}

double snapToKicadGrid(double mm)
{
    // NaN and infinity become 0, so neither reaches the file as a coordinate.
    if (!std::isfinite(mm))
        return 0.0;
    // std::round takes halves away from zero: 1.5 steps give 2 and -1.5 give -2, so pins mirrored
    // about the origin stay mirrored.
    return std::round(mm / kKicadGridMm) * kKicadGridMm;
}

SymbolDef embeddedSymbolCopy(const SymbolDef& symbol, const QString& libId)
{
    return prepareCopy(symbol, libId, nullptr, nullptr);
}

// Returns the first symbol block from its opening to its matching closing bracket, or an empty
// string when none opens or the block is never closed. Brackets inside quoted strings are ignored,
// so a description such as "5 V (max" does not upset the depth.
QString cutSymbolBlock(const QString& text)
{
    const QLatin1StringView opener("(symbol ");
    bool inString = false;
    qsizetype start = -1;
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inString) {
            // Skips the escaped character, so that an escaped quote does not end the string.
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == QLatin1Char('"'))
                inString = false;
            continue;
        }
        if (c == QLatin1Char('"')) {
            inString = true;
        } else if (c == QLatin1Char('(')) {
            if (start < 0) {
                // The space at the end of the opener keeps longer heads such as
                // "(symbol_instances" from matching. Once a block is open, nested symbols only add
                // to the depth.
                if (QStringView(text).mid(i).startsWith(opener)) {
                    start = i;
                    depth = 1;
                }
            } else {
                ++depth;
            }
        } else if (c == QLatin1Char(')') && start >= 0) {
            if (--depth == 0)
                return text.mid(start, i - start + 1);
        }
    }
    return QString();
}

void setSymbolProperty(SymbolDef& symbol, const QString& name, const QString& value)
{
    // A blank value leaves the symbol's property as it was. An existing property changes only its
    // value and so keeps its visibility, while a new one starts hidden.
    if (value.trimmed().isEmpty())
        return;
    const auto it = symbol.properties.find(name);
    if (it != symbol.properties.end()) {
        it->value = value;
        return;
    }
    SymbolProperty prop;
    prop.name = name;
    prop.value = value;
    prop.hidden = true;
    symbol.properties.insert(name, prop);
    // The order list may already hold a name that has no property, and a second entry would list
    // it twice.
    if (!symbol.propertyOrder.contains(name))
        symbol.propertyOrder.append(name);
}

namespace {

// The symbol's block of a library text, its name replaced by the written id and every line
// two tabs deep.
QStringList blockLines(const SymbolDef& copy, const QString& id)
{
    const QString text = SymbolWriter::symbolText(copy, LibId::parse(id).nickname());
    QString block = cutSymbolBlock(text);
    if (block.isEmpty())
        return {};
    // The block begins with the symbol's own name; KiCad names the embedded copy by lib id.
    const QString head = QStringLiteral("(symbol ") + SymbolWriter::quoted(copy.name);
    // Only the outer name changes, for example from "R" to "Device:R". The sub-symbols inside keep
    // names built on the plain symbol name, as KiCad expects.
    if (!id.isEmpty() && block.startsWith(head))
        block = QStringLiteral("(symbol ") + SymbolWriter::quoted(id) + block.mid(head.size());

    // The block's first line lost the library text's indentation; its other lines lose the
    // same amount, so the whole block sits two tabs deep.
    const qsizetype start = text.indexOf(QStringLiteral("(symbol "));
    qsizetype indent = 0;
    // Counts the tabs right before the opener in the library text, which are missing from the cut
    // block.
    while (start - indent > 0 && text.at(start - indent - 1) == QLatin1Char('\t'))
        ++indent;
    QStringList lines;
    const QStringList parts = block.split(QLatin1Char('\n'));
    lines.reserve(parts.size());
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString line = parts.at(i);
        qsizetype drop = 0;
        // With an indent of one, a line starting with two tabs loses one and gains two, ending
        // three deep. The first line has no tabs left to lose, and a line with fewer tabs than the
        // indent loses just those it has.
        while (i > 0 && drop < indent && drop < line.size() && line.at(drop) == QLatin1Char('\t'))
            ++drop;
        lines.append(QStringLiteral("\t\t") + line.mid(drop));
    }
    return lines;
}

} // namespace

QStringList embeddedSymbolLines(const SymbolDef& symbol, const QString& libId, const CustomPartStore* partStore,
                                const QString& writtenId, KicadExportCounters* counters, const QString& powerRail)
{
    // Without a written id the symbol goes out under its library id.
    const QString id = writtenId.isEmpty() ? libId : writtenId;
    SymbolDef copy =
        prepareCopy(symbol, id, counters ? &counters->snappedPins : nullptr, counters ? &counters->movedPins : nullptr);
    if (!powerRail.isEmpty())
        namePowerPinsAfterNet(copy, powerRail);

    if (partStore) {
        // The store is asked by the original id, since the written one may carry replaced
        // characters or a suffix that no part number has. An id without a nickname is not looked
        // up.
        const LibId parsed = LibId::parse(libId);
        const QString mpn = parsed.hasNickname() ? parsed.name() : QString();
        if (!mpn.isEmpty() && partStore->contains(mpn)) {
            const CustomPart part = partStore->get(mpn);
            // A field left blank in the part does not erase the symbol's own, as setSymbolProperty
            // ignores blank values.
            setSymbolProperty(copy, QStringLiteral("Footprint"), part.footprint);
            setSymbolProperty(copy, QStringLiteral("Datasheet"), datasheetField(part.datasheet, part.website));
            setSymbolProperty(copy, QStringLiteral("Description"), part.description);
            setSymbolProperty(copy, QStringLiteral("Value"), part.value);
        }
    }
    return blockLines(copy, id);
}

QStringList standInSymbolLines(const SymbolDef& symbol, const QString& writtenId)
{
    // Unlike embeddedSymbolLines, this keeps the pins where they are and counts nothing.
    SymbolDef copy = symbol;
    const QString name = LibId::parse(writtenId).name();
    if (!name.isEmpty())
        copy.name = name;
    copy.libId = writtenId;
    return blockLines(copy, writtenId);
}

SymbolDef makePlaceholderSymbol(const Project* project)
{
    const Component* source = nullptr;
    if (project) {
        // One placeholder serves all components without a symbol, so it is modelled on the one
        // with the most pins. On a tie the first stays.
        for (const Component& c : project->components) {
            if (c.symbolRef.isEmpty() && (!source || c.pins.size() > source->pins.size()))
                source = &c;
        }
    }
    // Pins are split over two columns, the left taking the odd one. Five pins give c = 3 and d =
    // 1, so the left column runs from 2.54 down to -2.54, and h = 5.08 leaves one row of margin
    // above and below.
    const int b = source ? int(source->pins.size()) : 2;
    const int c = (b + 1) / 2;
    const int d = (std::max(c, b - c) - 1) / 2;
    const double h = (d + 1) * 2.54;

    SymbolDef s;
    s.libId = kUnboundLibId;
    s.name = QStringLiteral("Unbound");
    s.description = QStringLiteral("Placeholder for a component with no bound symbol");
    s.unitCount = 1;
    s.pinNameOffset = 0.508;

    SymbolPrimitive body;
    body.kind = SymbolPrimitive::Rectangle;
    body.points = {QPointF(-5.08, h), QPointF(5.08, -h)};
    body.strokeWidth = 0.1524;
    body.fillType = SymbolPrimitive::FillBackground;
    s.primitives.append(body);

    QStringList numbers;
    if (source) {
        for (int i = 0; i < source->pins.size(); ++i) {
            const QString n = source->pins.at(i).number;
            // A pin without a number gets its position counted from 1.
            numbers.append(n.isEmpty() ? QString::number(i + 1) : n);
        }
    } else {
        numbers = {QStringLiteral("1"), QStringLiteral("2")};
    }

    for (int k = 0; k < b; ++k) {
        const bool left = k < c;
        const int i = left ? k : k - c;
        SymbolPin pin;
        // The pin's position is its outer end: from -7.62 a length of 2.54 reaches the body's edge
        // at -5.08. The angle points it towards the body, 0 on the left and 180 on the right.
        pin.x = left ? -7.62 : 7.62;
        pin.y = d * 2.54 - i * 2.54;
        pin.angle = left ? 0 : 180;
        pin.length = 2.54;
        pin.name = QStringLiteral("~");
        pin.number = k < numbers.size() ? numbers.at(k) : QString::number(k + 1);
        // Passive rather than no_connect: the placeholder's pins carry the component's wires,
        // and KiCad's electrical rules flag every connection made to a no_connect pin.
        pin.electricalType = PinType::Passive;
        pin.shape = 0;
        pin.visible = true;
        s.pins.append(pin);
    }
    return s;
}

QList<KicadEmbeddedSymbol> embeddedSymbols(const QSet<QString>& usedLibIds, const SymbolLibrary* library, bool unbound,
                                           const Project* project, const CustomPartStore* partStore,
                                           const QMap<QString, SymbolDef>& standIns, KicadExportCounters* counters,
                                           const QHash<QString, KicadPowerRail>& powerRails)
{
    QList<KicadEmbeddedSymbol> symbols;
    const QHash<QString, QString> written = writtenLibIds(usedLibIds, unbound, library);
    // Sorted so that one document always gives the same file.
    QStringList ids(usedLibIds.begin(), usedLibIds.end());
    ids.sort();
    for (const QString& id : std::as_const(ids)) {
        const auto rail = powerRails.constFind(id);
        const QString writtenId = written.value(id, id);
        QStringList lines;
        if (const auto it = standIns.constFind(id); it != standIns.constEnd())
            lines = standInSymbolLines(it.value(), writtenId);
        else if (const SymbolDef* symbol =
                     library && rail != powerRails.constEnd() ? library->find(rail->libId) : nullptr)
            lines = embeddedSymbolLines(*symbol, rail->libId, partStore, written.value(id), counters, rail->rail);
        else if (const SymbolDef* symbol = library ? library->find(id) : nullptr)
            lines = embeddedSymbolLines(*symbol, id, partStore, written.value(id), counters);
        if (!lines.isEmpty())
            symbols.append({writtenId, lines});
    }
    // Passing `unbound` to writtenLibIds above kept this id free, so the placeholder cannot clash
    // with a used symbol.
    if (unbound) {
        symbols.append(
            {kUnboundLibId,
             embeddedSymbolLines(makePlaceholderSymbol(project), kUnboundLibId, nullptr, QString(), counters)});
    }
    return symbols;
}

QString libSymbolsSection(const QList<KicadEmbeddedSymbol>& symbols)
{
    // The section sits one tab deep, which is why blockLines puts its blocks at two. The text has
    // no line break at its end.
    QStringList lines{QStringLiteral("\t(lib_symbols")};
    for (const KicadEmbeddedSymbol& symbol : symbols)
        lines += symbol.lines;
    lines.append(QStringLiteral("\t)"));
    return lines.join(QLatin1Char('\n'));
}

QString libSymbolsSection(const QSet<QString>& usedLibIds, const SymbolLibrary* library, bool unbound,
                          const Project* project, const CustomPartStore* partStore,
                          const QMap<QString, SymbolDef>& standIns, KicadExportCounters* counters,
                          const QHash<QString, KicadPowerRail>& powerRails)
{
    return libSymbolsSection(
        embeddedSymbols(usedLibIds, library, unbound, project, partStore, standIns, counters, powerRails));
}
