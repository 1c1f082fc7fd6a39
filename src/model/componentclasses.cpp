/*
 * Turns free-text component classes into reference prefixes, colours and yes-or-no answers, and
 * infers a class back from a lib id or a reference. One constant table pairs class with prefix,
 * and its inverse is computed from it on first use. Power flags bypass both tables: the functions
 * that convert between class and prefix test for them before the lookup. New references take the
 * highest number in use for a prefix plus one, either counted afresh for each call or, through
 * NextFreeReferences, counted once per prefix and then kept current by reports of added parts.
 */
#include "model/componentclasses.h"

#include <QRegularExpression>

#include <algorithm>
#include <initializer_list>

#include "model/classtosymbol.h"
#include "model/libid.h"
#include "model/project.h"

namespace {

// Power flags stand apart from the placeable classes of the tables: KiCad's own flag is their
// one symbol.
const QString kFlagClass = QStringLiteral("flag");
// Compared exactly, case included, with what letterPrefix returns, so the "#" belongs to it:
// "#FLG01" gives "#FLG".
const QString kFlagPrefix = QStringLiteral("#FLG");

// The form in which the class table is searched; its keys must therefore be lower case and free of
// outer blanks.
QString key(const QString& text)
{
    return text.trimmed().toLower();
}

// Whether key(cls) is one of `names` (lower-case ASCII). A class is nearly always a plain ASCII
// word, compared where it stands; the checks run several times for every part of a sheet, and a
// trimmed, lower-cased copy each time cost more than the rest of them.
bool classIsOneOf(const QString& cls, std::initializer_list<QLatin1StringView> names)
{
    // A view into cls: trimming it moves two ends and allocates nothing.
    const QStringView word = QStringView(cls).trimmed();
    const bool ascii = std::all_of(word.cbegin(), word.cend(), [](QChar ch) { return ch.unicode() < 0x80; });
    // Outside ASCII the class takes the slower way through key(), so the answer stays that of
    // comparing key(cls) with each name. An empty class counts as ASCII and then matches none of
    // the names.
    if (!ascii) {
        const QString c = key(cls);
        return std::any_of(names.begin(), names.end(), [&c](QLatin1StringView name) { return c == name; });
    }
    return std::any_of(names.begin(), names.end(),
                       [word](QLatin1StringView name) { return word.compare(name, Qt::CaseInsensitive) == 0; });
}

// Optional leading "#" followed by the run of letters after it.
QString letterPrefix(const QString& text)
{
    // "R12" gives "R", "#PWR03" gives "#PWR" and "RV1" gives "RV"; "12" gives an empty text and a
    // bare "#" gives "#". Letter case is kept.
    int i = 0;
    if (i < text.size() && text.at(i) == QLatin1Char('#'))
        ++i;
    while (i < text.size() && text.at(i).isLetter())
        ++i;
    return text.left(i);
}

} // namespace

// A new row also feeds the inverse table. If its prefix is shared with another class,
// buildPrefixClassMap decides which of them the prefix stands for, by name order unless it is set
// there explicitly.
const QMap<QString, QString>& classRefdesPrefixTable()
{
    static const QMap<QString, QString> table{
        {QStringLiteral("resistor"), QStringLiteral("R")},
        {QStringLiteral("capacitor"), QStringLiteral("C")},
        {QStringLiteral("inductor"), QStringLiteral("L")},
        {QStringLiteral("diode-uni"), QStringLiteral("D")},
        {QStringLiteral("diode-bi"), QStringLiteral("D")},
        {QStringLiteral("led"), QStringLiteral("D")},
        {QStringLiteral("fuse"), QStringLiteral("F")},
        {QStringLiteral("crystal"), QStringLiteral("Y")},
        {QStringLiteral("potentiometer"), QStringLiteral("RV")},
        {QStringLiteral("ferrite-bead"), QStringLiteral("FB")},
        {QStringLiteral("transformer"), QStringLiteral("T")},
        {QStringLiteral("gnd"), QStringLiteral("#PWR")},
        {QStringLiteral("transistor"), QStringLiteral("Q")},
        {QStringLiteral("nmos"), QStringLiteral("Q")},
        {QStringLiteral("pmos"), QStringLiteral("Q")},
        {QStringLiteral("mosfet"), QStringLiteral("Q")},
        {QStringLiteral("npn"), QStringLiteral("Q")},
        {QStringLiteral("pnp"), QStringLiteral("Q")},
        {QStringLiteral("opamp"), QStringLiteral("U")},
        {QStringLiteral("ic"), QStringLiteral("U")},
        {QStringLiteral("relay"), QStringLiteral("K")},
        {QStringLiteral("switch"), QStringLiteral("SW")},
        {QStringLiteral("connector"), QStringLiteral("J")},
        {QStringLiteral("pwr"), QStringLiteral("#PWR")},
    };
    return table;
}

// Inverts the class table in two passes: the loop gives each prefix its alphabetically first
// class, then fixed entries overwrite the prefixes for which that choice is unsuitable or should
// not depend on the order of names.
QMap<QString, QString> buildPrefixClassMap()
{
    QMap<QString, QString> map;
    // The class table iterates in ascending class order, so the first class naming a prefix
    // is the alphabetically smallest one.
    const QMap<QString, QString>& classes = classRefdesPrefixTable();
    for (auto it = classes.constBegin(); it != classes.constEnd(); ++it) {
        // QMap::insert replaces an existing value, so without the contains() test the last class
        // of a prefix would win instead of the first.
        if (it.value().isEmpty() || map.contains(it.value()))
            continue;
        map.insert(it.value(), it.key());
    }
    // Shared prefixes name the general class, never a specialised one such as "mosfet".
    map.insert(QStringLiteral("Q"), QStringLiteral("transistor"));
    // The loop leaves "diode-bi" here, which sorts before "diode-uni" and "led".
    map.insert(QStringLiteral("D"), QStringLiteral("diode-uni"));
    // "ic" already sorts before "opamp"; setting it keeps the result fixed if a class with an
    // earlier name ever takes the prefix "U".
    map.insert(QStringLiteral("U"), QStringLiteral("ic"));
    // The loop leaves "gnd" here, but a "#PWR" reference does not tell a ground from a supply, so
    // the general port class is put in its place.
    map.insert(QStringLiteral("#PWR"), QStringLiteral("pwr"));
    return map;
}

// The first call builds the map and later calls return the same object, so callers may hold on to
// the reference.
const QMap<QString, QString>& prefixClassTable()
{
    static const QMap<QString, QString> table = buildPrefixClassMap();
    return table;
}

const QSet<QString>& stockKicadLibraries()
{
    // The spelling matters: isStockKicadLibrary looks names up as written, whereas classFromLibId
    // lower-cases the nickname and compares it with its own literals.
    static const QSet<QString> set{
        QStringLiteral("Device"),         QStringLiteral("power"),
        QStringLiteral("power_local"),    QStringLiteral("Transistor_FET"),
        QStringLiteral("Transistor_BJT"), QStringLiteral("Relay"),
        QStringLiteral("Switch"),         QStringLiteral("Simulation_SPICE"),
        QStringLiteral("Connector"),      QStringLiteral("Connector_Generic"),
    };
    return set;
}

const QList<ClassColor>& classColorTable()
{
    // A list rather than a map, so the rows keep this order.
    static const QList<ClassColor> table{
        {QStringLiteral("gnd"), QColor(128, 128, 128)},
        {QStringLiteral("pwr"), QColor(255, 165, 0)},
        {QStringLiteral("transistor"), QColor(255, 0, 255)},
        {QStringLiteral("pmos"), QColor(255, 0, 255)},
        {QStringLiteral("nmos"), QColor(255, 0, 200)},
        {QStringLiteral("pnp"), QColor(200, 0, 255)},
        {QStringLiteral("npn"), QColor(255, 0, 180)},
        {QStringLiteral("resistor"), QColor(0, 200, 0)},
        {QStringLiteral("capacitor"), QColor(0, 100, 255)},
        {QStringLiteral("inductor"), QColor(255, 200, 0)},
        {QStringLiteral("transformer"), QColor(200, 100, 180)},
        {QStringLiteral("diode-bi"), QColor(220, 0, 0)},
        {QStringLiteral("diode-uni"), QColor(255, 0, 0)},
        {QStringLiteral("ic"), QColor(0, 100, 200)},
        {QStringLiteral("switch"), QColor(200, 200, 120)},
        {QStringLiteral("connector"), QColor(255, 255, 0)},
        {QStringLiteral("fuse"), QColor(255, 100, 0)},
        {QStringLiteral("led"), QColor(255, 255, 80)},
        {QStringLiteral("crystal"), QColor(0, 200, 255)},
        {QStringLiteral("opamp"), QColor(0, 255, 255)},
        {QStringLiteral("relay"), QColor(255, 180, 180)},
        {QStringLiteral("potentiometer"), QColor(180, 255, 120)},
        {QStringLiteral("ferrite-bead"), QColor(80, 120, 160)},
    };
    return table;
}

// Wider than the tables: "power" and "vcc" count here although neither has a prefix or a colour. A
// flag is not a power class by this test; isFlagClass has to be asked separately.
bool isPowerClass(const QString& cls)
{
    return classIsOneOf(
        cls,
        {QLatin1StringView("power"), QLatin1StringView("pwr"), QLatin1StringView("gnd"), QLatin1StringView("vcc")});
}

bool isFlagClass(const QString& cls)
{
    return classIsOneOf(cls, {QLatin1StringView("flag")});
}

bool staysOutOfBom(const QString& cls)
{
    // The ports are compared without folding, the flag with it: " Flag " stays out, while "vcc", a
    // power class above, does not.
    return cls == QLatin1String("gnd") || cls == QLatin1String("pwr") || isFlagClass(cls);
}

bool isPassiveClass(const QString& cls)
{
    return classIsOneOf(cls,
                        {QLatin1StringView("resistor"), QLatin1StringView("capacitor"), QLatin1StringView("inductor")});
}

// For the class "resistor", the name "Resistor" is generic and "10k" is not. If the class maps to
// a symbol whose last name is "R", then "r" is generic as well.
bool isGenericPassiveName(const QString& cls, const QString& name)
{
    const QString n = name.trimmed();
    // A blank name is no placeholder, so callers must deal with missing names themselves.
    if (n.isEmpty())
        return false;
    const QString c = key(cls);
    // Tested before the names are compared; otherwise a part of class "ic" named "IC" would count
    // as generic too.
    if (!isPassiveClass(c))
        return false;
    if (n.compare(c, Qt::CaseInsensitive) == 0)
        return true;
    const QString libId = ClassToSymbol::symbolForClass(c);
    const QString symbolName = libIdLastName(libId).trimmed();
    return !symbolName.isEmpty() && symbolName.compare(n, Qt::CaseInsensitive) == 0;
}

bool isStockKicadLibrary(const QString& nickname)
{
    return stockKicadLibraries().contains(nickname.trimmed());
}

// "GND", "Power" and "IC" must pass through canonicalClassName before they are stored. "Power"
// shows why: lower-cased it is "power", which has no row in the prefix table, whereas "pwr" has.
QStringList builtinClassNames()
{
    return {QStringLiteral("GND"),       QStringLiteral("Power"),     QStringLiteral("transistor"),
            QStringLiteral("resistor"),  QStringLiteral("capacitor"), QStringLiteral("inductor"),
            QStringLiteral("diode-bi"),  QStringLiteral("diode-uni"), QStringLiteral("IC"),
            QStringLiteral("connector"), QStringLiteral("fuse"),      QStringLiteral("crystal")};
}

QString canonicalClassName(const QString& displayName)
{
    // Matches are exact, so only the spellings of the picker are converted; a typed "power" stays
    // "power".
    if (displayName == QLatin1String("GND"))
        return QStringLiteral("gnd");
    if (displayName == QLatin1String("Power"))
        return QStringLiteral("pwr");
    if (displayName == QLatin1String("IC"))
        return QStringLiteral("ic");
    return displayName;
}

// For display only. Feeding the result back through canonicalClassName returns the stored class
// for these three.
QString displayClassName(const QString& cls)
{
    if (cls == QLatin1String("gnd"))
        return QStringLiteral("GND");
    if (cls == QLatin1String("pwr"))
        return QStringLiteral("Power");
    if (cls == QLatin1String("ic"))
        return QStringLiteral("IC");
    return cls;
}

// Tries the configured map first, then rules on the symbol name and library. The first rule that
// matches decides, so their order is part of the result: narrow names must stand before the broad
// ones that would swallow them.
QString classFromLibId(const QString& libId)
{
    if (libId.isEmpty())
        return {};

    // The configured map wins; with several classes on one symbol the smallest name is taken.
    const QStringList mapped = ClassToSymbol::classesForSymbol(libId);
    if (!mapped.isEmpty())
        return mapped.first();

    const LibId id = LibId::parse(libId);
    // The library is folded to lower case and the name to upper case; every literal compared below
    // has to be written in the matching case or it can never match.
    const QString lib = id.nickname().toLower();
    const QString name = id.name().toUpper();

    // A power flag names no net, whatever library holds it.
    if (name == QLatin1String("PWR_FLAG"))
        return kFlagClass;
    // Power libraries come before the name rules: "power:DGND" is a ground, not a diode.
    if (lib == QLatin1String("power") || lib == QLatin1String("power_local") || name == QLatin1String("VPWR")) {
        // "power:DGND" becomes "gnd" and "power:+5V" becomes "pwr".
        return name.endsWith(QLatin1String("GND")) ? QStringLiteral("gnd") : QStringLiteral("pwr");
    }

    // The single letter must stand alone or be followed by an underscore: "R_Small" is a resistor,
    // "Relay" is not. The same holds for C and L, which keeps "LED" from being taken for an
    // inductor.
    if (name == QLatin1String("R") || name.startsWith(QLatin1String("R_")))
        return QStringLiteral("resistor");
    if (name == QLatin1String("C") || name.startsWith(QLatin1String("C_")))
        return QStringLiteral("capacitor");
    if (name == QLatin1String("L") || name.startsWith(QLatin1String("L_")))
        return QStringLiteral("inductor");
    if (name == QLatin1String("LED"))
        return QStringLiteral("led");
    if (name.startsWith(QLatin1Char('D')))
        return QStringLiteral("diode-uni");
    // The four typed transistors come before the bare "Q" rule: "Q_NMOS_GDS" gives "nmos", while a
    // "Q" name with none of these beginnings falls through to "transistor".
    if (name.startsWith(QLatin1String("Q_NMOS")))
        return QStringLiteral("nmos");
    if (name.startsWith(QLatin1String("Q_PMOS")))
        return QStringLiteral("pmos");
    if (name.startsWith(QLatin1String("Q_NPN")))
        return QStringLiteral("npn");
    if (name.startsWith(QLatin1String("Q_PNP")))
        return QStringLiteral("pnp");
    if (name.startsWith(QLatin1Char('Q')))
        return QStringLiteral("transistor");
    // Catches symbols named by part number, such as "Transistor_BJT:BC547", which no name rule
    // above recognises.
    if (lib == QLatin1String("transistor_bjt") || lib == QLatin1String("transistor_fet"))
        return QStringLiteral("transistor");
    if (name.startsWith(QLatin1String("CRYSTAL")))
        return QStringLiteral("crystal");
    // Grounds kept outside the power libraries, such as an "AGND" in a library of one's own.
    if (name.endsWith(QLatin1String("GND")))
        return QStringLiteral("gnd");
    // Tested as a beginning, so a library such as "Relay_SolidState" counts too.
    if (lib.startsWith(QLatin1String("relay")))
        return QStringLiteral("relay");
    if (lib.startsWith(QLatin1String("switch")))
        return QStringLiteral("switch");
    if (lib == QLatin1String("simulation_spice") && name.contains(QLatin1String("OPAMP")))
        return QStringLiteral("opamp");
    // Connectors, fuses, ICs and the rest come only from the class-to-symbol map.
    return {};
}

QString classFromRefdes(const QString& reference)
{
    const QString ref = reference.trimmed();
    if (ref.isEmpty())
        return {};
    // The whole run of letters is looked up, so "RV1" is a potentiometer and not a resistor. The
    // lookup is case-sensitive: "r12" finds nothing.
    const QString prefix = letterPrefix(ref);
    if (prefix.isEmpty())
        return {};
    if (prefix == kFlagPrefix)
        return kFlagClass;
    // value() gives an empty text for a prefix without a class.
    return prefixClassTable().value(prefix);
}

QString refdesPrefixForClass(const QString& cls)
{
    if (isFlagClass(cls))
        return kFlagPrefix;
    return classRefdesPrefixTable().value(key(cls));
}

namespace {

// A reference of `prefix` followed by its number, the number captured.
QRegularExpression numberedReference(const QString& prefix)
{
    // The anchors keep longer references out: for "R", neither "RV1" nor "R1A" matches. The prefix
    // is escaped because it may come from a caller and hold characters with a meaning in a
    // pattern.
    return QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(prefix) + QStringLiteral("(\\d+)$"));
}

// The number `reference` carries after the prefix of `pattern`; 0 when it carries none.
qint64 referenceNumber(const QRegularExpression& pattern, const QString& reference)
{
    const QRegularExpressionMatch match = pattern.match(reference);
    // Since 0 is also where the counting starts, a reference of another prefix leaves the maximum
    // alone, and a sheet with none of the prefix starts at 1.
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const int number = match.captured(1).toInt(&ok);
    return ok ? number : 0;
}

} // namespace

QString nextRefdesForPrefix(const Project& project, const QString& prefix)
{
    if (prefix.isEmpty())
        return {};
    const QRegularExpression pattern = numberedReference(prefix);
    // 64 bits so that a reference numbered INT_MAX still gets a successor.
    qint64 highest = 0;
    for (const Component& component : project.components)
        highest = std::max(highest, referenceNumber(pattern, component.refdes));
    // The number is written without padding: after "#PWR03" comes "#PWR4".
    return prefix + QString::number(highest + 1);
}

// Nothing is counted yet. The list is held by reference, so parts that join before a prefix is
// first used are found by its first count.
NextFreeReferences::NextFreeReferences(const QList<Component>& components)
    : m_components(components)
{ }

// Reserves nothing: asked twice without added() in between, it gives the same reference twice.
QString NextFreeReferences::next(const QString& cls)
{
    const QString prefix = refdesPrefixForClass(cls);
    if (prefix.isEmpty())
        return {};
    // Counts are kept by prefix and not by class, so "nmos" and "npn", both "Q", draw from one
    // series.
    auto it = m_prefixes.find(prefix);
    if (it == m_prefixes.end()) {
        Prefix counted{numberedReference(prefix), 0};
        for (const Component& component : m_components)
            counted.highest = std::max(counted.highest, referenceNumber(counted.pattern, component.refdes));
        it = m_prefixes.insert(prefix, counted);
    }
    return prefix + QString::number(it->highest + 1);
}

void NextFreeReferences::added(const QString& reference)
{
    // Only prefixes already counted need the update. One not yet asked for is counted from the
    // component list later, so the part must be in that list by then.
    for (Prefix& counted : m_prefixes)
        counted.highest = std::max(counted.highest, referenceNumber(counted.pattern, reference));
}

QString nextRefdes(const Project& project, const QString& cls)
{
    return nextRefdesForPrefix(project, refdesPrefixForClass(cls));
}
