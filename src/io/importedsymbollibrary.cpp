/*
 * Brings the symbols embedded in a schematic into a symbol library and gives the units of one part
 * a single symbol. writeImportedSymbolLibrary sorts the embedded symbols by library nickname,
 * writes each group to a temporary library file, loads it back and inserts the results; a symbol
 * that differs from the one already held under its lib id goes under a rescued id, unless it is a
 * power symbol. joinUnitsOfOnePart works on components whose symbols the library already holds,
 * and merges the symbols where one reference uses several. Both decide by the written text whether
 * symbols are equal, and both take new ids from rescuedLibId.
 */
#include "io/kicadschimporter.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

#include "io/kicadlibsymbols.h"
#include "model/atomicwrite.h"
#include "model/component.h"
#include "model/libid.h"
#include "model/partkeys.h"
#include "model/temporaryfolders.h"
#include "symbols/generatedsymbol.h"
#include "symbols/snode.h"
#include "symbols/symbollibrary.h"
#include "symbols/symbolwriter.h"

namespace KicadSchImporter {

namespace {

// Shared by the folder created for an import and the cleanup of leftovers, which finds folders by
// this prefix.
const QLatin1String kFolderPrefix("kelvora-symbols-");

// Strings are quoted afresh and atoms go out as they are, so an atom and a string of the same text
// stay distinct. The spacing of the source is not kept: children are parted by one space.
void appendText(const SNode& node, QString& out)
{
    switch (node.kind) {
    case SNode::Atom:
        out += node.text;
        break;
    case SNode::String:
        out += SymbolWriter::quoted(node.text);
        break;
    default:
        out += QLatin1Char('(');
        for (qsizetype i = 0; i < node.children.size(); ++i) {
            if (i > 0)
                out += QLatin1Char(' ');
            appendText(node.children.at(i), out);
        }
        out += QLatin1Char(')');
        break;
    }
}

// The lib id the file's own `symbol` of `libId` is kept under where this machine has another
// symbol of that lib id: "<name>-<nickname>" among the rescued symbols, "_2", "_3" ... while
// another symbol holds the name; an equal symbol already there is reused.
QString rescuedLibId(SymbolLibrary& library, const QString& libId, const SymbolDef& symbol)
{
    const LibId id = LibId::parse(libId);
    // A symbol of "Device:R" is based on "R-Device". One that is already among the rescued symbols
    // keeps its name, so that repeated rescues do not pile up suffixes.
    const QString base = id.nickname() == rescuedSymbolLibrary
        ? id.name()
        : legalSymbolName(id.name() + QLatin1Char('-') + id.nickname());
    for (int n = 1;; ++n) {
        const QString candidate =
            LibId(rescuedSymbolLibrary, n == 1 ? base : base + QStringLiteral("_%1").arg(n)).format();
        // The id returned is either free or holds an equal symbol, and nothing is inserted here.
        // Callers therefore look the id up again before they insert.
        const SymbolDef* there = library.resolve(candidate);
        if (!there || sameWrittenSymbol(*there, symbol))
            return candidate;
    }
}

// Positions and lengths may differ by less than 1e-6, so rounding does not make one pin into two;
// everything else compared must match exactly.
bool samePin(const SymbolPin& a, const SymbolPin& b)
{
    return a.number == b.number && a.name == b.name && std::abs(a.x - b.x) < 1e-6 && std::abs(a.y - b.y) < 1e-6 &&
        a.angle == b.angle && std::abs(a.length - b.length) < 1e-6 && a.electricalType == b.electricalType &&
        a.shape == b.shape && a.visible == b.visible;
}

// `base` with the units `units` as `other` draws them: its own sub-symbols of those units give way
// to the other's, and the other's common pins that the base lacks go with each of them.
SymbolDef withUnitsOf(const SymbolDef& base, const SymbolDef& other, const QSet<int>& units)
{
    SymbolDef combined = base;
    // Taken from the untouched base, so the units exchanged in the loop have no say in which
    // common pins are missing.
    const QList<SymbolPin> baseCommon = base.pinsForUnit(0, 0);
    for (const int unit : units) {
        // In the place the base had the unit, so that a unit drawn alike writes alike.
        qsizetype at = -1;
        for (qsizetype k = 0; k < combined.units.size(); ++k) {
            if (combined.units.at(k).unit == unit) {
                if (at < 0)
                    at = k;
                // Removal moves the next sub-symbol into this place, so the index steps back to
                // visit it. The first place found stays valid, as later removals lie behind it.
                combined.units.remove(k--);
            }
        }
        QList<SymbolUnit> its;
        // A symbol without sub-symbols keeps its drawing and pins at the top level; they are
        // wrapped as the wanted unit.
        if (other.units.isEmpty())
            its.append({unit, 1, other.primitives, other.pins});
        for (const SymbolUnit& u : other.units) {
            if (u.unit == unit)
                its.append(u);
        }
        // The other symbol's common pins are attached to the exchanged unit instead of unit 0,
        // where they would appear on the base's own units too.
        SymbolUnit extra{unit, 1, {}, {}};
        for (const SymbolUnit& u : other.units) {
            if (u.unit != 0)
                continue;
            for (const SymbolPin& pin : u.pins) {
                if (std::none_of(baseCommon.cbegin(), baseCommon.cend(),
                                 [&](const SymbolPin& p) { return samePin(p, pin); }))
                    extra.pins.append(pin);
            }
        }
        if (!extra.pins.isEmpty())
            its.append(extra);
        // A unit the base never had goes to the end.
        if (at < 0)
            at = combined.units.size();
        for (qsizetype k = 0; k < its.size(); ++k)
            combined.units.insert(at + k, its.at(k));
        // Unit 4 joined to a symbol of two units raises the count to 4; a unit within the count
        // leaves it alone.
        combined.unitCount = std::max(combined.unitCount, unit);
    }
    // The top-level pins and primitives mirror unit 1 and would be stale if that unit was
    // exchanged. Without sub-symbols they are the only drawing and stay.
    if (!combined.units.isEmpty()) {
        combined.pins = combined.pinsForUnit(1, 1);
        combined.primitives = combined.primitivesForUnit(1, 1);
    }
    return combined;
}

QString unitList(const QList<int>& units)
{
    QStringList numbers;
    for (const int unit : units)
        numbers.append(QString::number(unit));
    return numbers.join(QStringLiteral(", "));
}

} // namespace

QStringList joinUnitsOfOnePart(QList<Component>& components, SymbolLibrary* library,
                               const QHash<QString, QString>& placedAs)
{
    if (!library)
        return {};
    // The lib ids as the file names them, for the user.
    QHash<QString, QString> inFile;
    // Turned round: from the id a symbol was placed under to the id in the file.
    for (auto it = placedAs.constBegin(); it != placedAs.constEnd(); ++it)
        inFile.insert(it.value(), it.key());
    // Per reference, in file order: its components.
    QStringList references;
    QHash<QString, QList<int>> byReference;
    for (int i = 0; i < components.size(); ++i) {
        const Component& c = components.at(i);
        const QString reference = c.refdes.trimmed();
        // An empty reference or one such as "U?" is shared by parts not yet numbered, and KiCad
        // starts the references of power and other virtual symbols with "#". Equal references of
        // these kinds do not mean one part.
        if (reference.isEmpty() || reference.endsWith(QLatin1Char('?')) || reference.startsWith(QLatin1Char('#')))
            continue;
        if (!byReference.contains(reference))
            references.append(reference);
        byReference[reference].append(i);
    }
    QStringList said;
    for (const QString& reference : std::as_const(references)) {
        const QList<int>& members = byReference.value(reference);
        QSet<int> units;
        QStringList libIds; // in order of their lowest unit
        QMap<int, QString> libIdOfUnit;
        bool onePart = true;
        for (const int i : members) {
            const Component& c = components.at(i);
            const SymbolDef* symbol = library->find(c.symbolRef);
            // Two components of one unit are two parts (a copied block), and a power port is no unit.
            if (!symbol || symbol->power || units.contains(c.unit)) {
                // One member that does not fit leaves all components of this reference as they
                // are.
                onePart = false;
                break;
            }
            units.insert(c.unit);
            libIdOfUnit.insert(c.unit, c.symbolRef);
        }
        if (!onePart)
            continue;
        // The map runs through the units in rising order. With unit 1 from A, unit 2 from B and
        // unit 3 from A the list becomes A, B, and A is the base.
        for (const QString& libId : std::as_const(libIdOfUnit)) {
            if (!libIds.contains(libId))
                libIds.append(libId);
        }
        if (libIds.size() < 2)
            continue;
        // The symbol of the lowest unit draws the part; the others' units come with it.
        const QString baseId = libIds.first();
        // A copy, because the library's own symbol may serve other parts and must not change. The
        // lookup cannot fail, since each member's symbol was found above.
        SymbolDef combined = *library->find(baseId);
        QStringList from;
        for (const QString& libId : std::as_const(libIds)) {
            QList<int> its;
            for (auto it = libIdOfUnit.constBegin(); it != libIdOfUnit.constEnd(); ++it) {
                if (it.value() == libId)
                    its.append(it.key());
            }
            // Gives text such as "units 1, 3 of A", with the id as the file has it, or the present
            // id where the symbol was not placed under another.
            from.append(QStringLiteral("%1 of %2")
                            .arg(its.size() == 1 ? QStringLiteral("unit ") + unitList(its)
                                                 : QStringLiteral("units ") + unitList(its),
                                 inFile.value(libId, libId)));
            if (libId != baseId)
                combined = withUnitsOf(combined, *library->find(libId), QSet<int>(its.cbegin(), its.cend()));
        }
        QString partId = baseId;
        // If the other symbols draw their units just as the base does, the base serves for all of
        // them and nothing is added to the library.
        if (!sameWrittenSymbol(combined, *library->find(baseId))) {
            partId = rescuedLibId(*library, baseId, combined);
            // The id may already hold an equal combination, for example from an earlier reference
            // with the same mix of units; then both parts share it.
            if (!library->find(partId)) {
                combined.name = LibId::parse(partId).name();
                library->insert(partId, combined);
            }
        }
        // Every member is pointed at the one symbol, those already on the base included, as the
        // combination may have a new id.
        for (const int i : members)
            components[i].symbolRef = partId;
        said.append(QStringLiteral("%1 (%2), as %3").arg(reference, from.join(QStringLiteral("; ")), partId));
    }
    return said;
}

// Equality is that of the exported text: a difference that the writer does not put out does not
// count.
bool sameWrittenSymbol(const SymbolDef& a, const SymbolDef& b)
{
    // Compared under one name, as the export writes them without the part store's fields.
    const QString id = QStringLiteral("x:x");
    return embeddedSymbolLines(a, id, nullptr) == embeddedSymbolLines(b, id, nullptr);
}

QString sexprText(const SNode& node)
{
    QString out;
    appendText(node, out);
    return out;
}

// Child 0 is the keyword and child 1 the name, so "Device:R" becomes "R" while the rest, nested
// sub-symbols with their names included, is written as it stands. A node without a second child
// has no name to replace.
QString reemitSymbolBareName(const SNode& symbol, const QString& bareName)
{
    if (symbol.children.size() <= 1)
        return sexprText(symbol);
    QString out = QStringLiteral("(");
    for (qsizetype i = 0; i < symbol.children.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(' ');
        if (i == 1)
            out += SymbolWriter::quoted(bareName);
        else
            appendText(symbol.children.at(i), out);
    }
    out += QLatin1Char(')');
    return out;
}

// Returns false only when a group cannot be loaded. Without a library, named symbols or a usable
// temporary folder it returns true and inserts nothing.
bool writeImportedSymbolLibrary(const SNode& libSymbols, SymbolLibrary* library, QString* error, FileSymbols* kept)
{
    if (!library)
        return true;
    QStringList nicknames; // in order of first appearance
    QHash<QString, QStringList> groups;
    for (const SNode* symbol : libSymbols.findAll("symbol")) {
        const SNode* nameNode = symbol->child(1);
        if (!nameNode || nameNode->text.isEmpty())
            continue;
        const LibId id = LibId::parse(nameNode->text);
        // Grouping by nickname keeps "A:R" and "B:R" in different files, since both are called "R"
        // once the nickname is off.
        const QString nickname = id.hasNickname() ? id.nickname() : kImportedNickname;
        const QString& bare = id.name();
        if (!groups.contains(nickname))
            nicknames.append(nickname);
        groups[nickname].append(reemitSymbolBareName(*symbol, bare));
    }
    if (nicknames.isEmpty())
        return true;

    QTemporaryDir folder(privateTemporaryFolderTemplate(kFolderPrefix));
    if (!folder.isValid())
        return true;
    // All groups are read before the first insertion, so a group that fails to load leaves the
    // library unchanged.
    QList<std::pair<QString, SymbolDef>> read; // lib id, symbol
    for (int i = 0; i < nicknames.size(); ++i) {
        const QString& nickname = nicknames.at(i);
        QString text = QStringLiteral("(kicad_symbol_lib (version 20231120) (generator \"kelvora\")\n");
        for (const QString& symbol : groups.value(nickname))
            text += QLatin1Char('\t') + symbol + QLatin1Char('\n');
        text += QStringLiteral(")\n");

        // The nickname comes from the file being read: it names the symbols, never a path.
        const QString path = folder.filePath(QStringLiteral("lib%1.kicad_sym").arg(i + 1));
        if (!saveBytesAtomically(
                path, text.toUtf8(), [](SaveStep, const QString&) { return QString(); }, nullptr))
            continue;
        SymbolLibrary loaded;
        QString loadError;
        if (!loaded.loadFile(path, &loadError)) {
            // The working file's name means nothing to the user; the library's nickname does.
            if (loadError.startsWith(path + QStringLiteral(": ")))
                loadError = loadError.mid(path.size() + 2);
            if (error)
                *error = QStringLiteral("embedded symbols of \"%1\": %2").arg(nickname, loadError);
            return false;
        }
        // Only the name is taken from the loaded key; the nickname from the schematic is put back
        // in front of it.
        for (auto it = loaded.symbols().constBegin(); it != loaded.symbols().constEnd(); ++it)
            read.append({LibId(nickname, LibId::parse(it.key()).name()).format(), it.value()});
    }
    for (const auto& [libId, symbol] : std::as_const(read)) {
        const SymbolDef* here = library->resolve(libId);
        // An equal symbol is already in place under its own id, so there is nothing to insert or
        // record.
        if (here && sameWrittenSymbol(*here, symbol))
            continue;
        // A power symbol is known by its lib id ("power:GND") wherever the net is named.
        if (!here || symbol.power) {
            library->insert(libId, symbol);
            continue;
        }
        const QString rescued = rescuedLibId(*library, libId, symbol);
        // An equal rescued symbol from before is used again rather than inserted twice.
        if (!library->find(rescued)) {
            SymbolDef copy = symbol;
            copy.name = LibId::parse(rescued).name();
            library->insert(rescued, copy);
        }
        // Recorded even when nothing was inserted, because the file's id still has to lead to the
        // rescued one.
        if (kept) {
            kept->placedAs.insert(libId, rescued);
            kept->rescued.append(QStringLiteral("%1 as %2").arg(libId, rescued));
        }
    }
    return true;
}

// The patterns match the working files named above, "lib1.kicad_sym" and so on, also with a
// further suffix. If those names change, the patterns must follow.
int removeLeftoverImportedSymbolFolders()
{
    return removeLeftoverTemporaryFolders(kFolderPrefix,
                                          {QStringLiteral("lib*.kicad_sym"), QStringLiteral("lib*.kicad_sym.*")});
}

} // namespace KicadSchImporter
