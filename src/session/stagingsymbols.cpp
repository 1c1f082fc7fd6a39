/*
 * Reads the free text a part comes with (value, footprint, description, MPN, reference) and
 * derives from it a KiCad symbol's lib id or a pin count. Each question is a list of patterns
 * tried in order, and the first hit decides, so moving a test changes results. Most answers may be
 * empty, or 0 for a count, which means the text says nothing and the caller must fall back. The
 * lib ids are built as plain names; whether an installed library holds them is not checked here.
 * The functions keep no state besides patterns and tables built on first use.
 */
#include "session/stagingsymbols.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <initializer_list>

#include "model/libid.h"
#include "symbols/symboldef.h"

namespace {

// KiCad's generic connectors run to 40 pins a row.
constexpr int kMostPinsPerRow = 40;

// The smaller number is kept as the rows, the larger as the pins in each. Both stay 0 when the
// text holds no grid, and callers test perRow for that.
struct PinGrid
{
    int rows = 0;
    int perRow = 0;
};

// "1x04", "2x08", "8X2": rows by pins, whichever way round.
PinGrid pinGridIn(const QString& text)
{
    // Not inside a size: "1.5x1.5" is a pad of 1.5 mm, not a row of five.
    static const QRegularExpression grid(QStringLiteral("(?:^|[^0-9.])(\\d{1,2})[xX](\\d{1,2})(?:[^0-9.]|$)"));
    // Only the first grid in the text is read. The character required on either side keeps longer
    // numbers out: in "2x100" the third digit stops the match, so it gives no grid rather than 2
    // by 10.
    const QRegularExpressionMatch m = grid.match(text);
    if (!m.hasMatch())
        return {};
    const int a = m.captured(1).toInt();
    const int b = m.captured(2).toInt();
    // Sorting the two makes "2x08" and "8X2" the same grid, {2, 8}.
    return {std::min(a, b), std::max(a, b)};
}

// "CONN_4" as a value, "DSUB-9", "B3B-XH" or "1P-1.5x1.5" in a footprint: a plain pin count; 0
// when none.
int valuePinCount(const QString& value)
{
    // Anchored at both ends, so "CONN_4" gives 4 while "Conn_01x04" gives 0 and is left to the
    // grid pattern.
    static const QRegularExpression conn(QStringLiteral("^conn(?:ector)?[_\\- ]?(\\d{1,2})$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = conn.match(value.trimmed());
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// Tries the D-sub form, then the JST form, then a bare pad count, and returns the first that
// matches: "DSUB-9" gives 9, "JST_XH_B3B-XH-A" gives 3 and "1P-1.5x1.5" gives 1.
int footprintPinCount(const QString& footprint)
{
    static const QRegularExpression dsub(QStringLiteral("DSUB-(\\d{1,2})"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression jst(QStringLiteral("(?:^|[_:])[BS](\\d{1,2})B-"));
    // A count of pads as a word of its own ("1P-", "_6P"); "P2.54mm" after it is a pitch.
    static const QRegularExpression pads(QStringLiteral("(?:^|[_:\\-])(\\d{1,2})P(?:[_\\-]|$)"));
    for (const QRegularExpression* re : {&dsub, &jst, &pads}) {
        const QRegularExpressionMatch m = re->match(footprint);
        if (m.hasMatch())
            return m.captured(1).toInt();
    }
    return 0;
}

QString twoDigits(int n)
{
    // KiCad pads the counts in its generic connector names, so 4 must become "04"; 12 stays "12".
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

QString genericConnectorFor(const QString& value, const QString& footprint)
{
    // The value first (KiCad's own "Conn_01x04"), then the footprint's plain counts, which its
    // pitch ("P2.77x2.84mm") could otherwise pass for a grid, then its grid.
    PinGrid grid = pinGridIn(value);
    // No grid in the value. A plain count found in the value or else the footprint is stored as a
    // single row, so "CONN_4" becomes {1, 4} and ends as Conn_01x04.
    if (grid.perRow == 0) {
        int pins = valuePinCount(value);
        if (pins == 0)
            pins = footprintPinCount(footprint);
        if (pins > 0)
            grid = {1, pins};
        else
            grid = pinGridIn(footprint);
    }
    // Only two-row grids within the library's range keep their shape: "2x08" gives
    // Conn_02x08_Odd_Even. The rest go on as one row.
    if (grid.rows == 2 && grid.perRow >= 1 && grid.perRow <= kMostPinsPerRow)
        return QStringLiteral("Connector_Generic:Conn_02x%1_Odd_Even").arg(twoDigits(grid.perRow));
    // Other grids are flattened to a single row, 3x4 becoming Conn_01x12. A total of 0 or above 40
    // gives the two-pin connector, so this function always names a symbol.
    int pins = grid.rows * grid.perRow;
    if (pins < 1 || pins > kMostPinsPerRow)
        pins = 2;
    return QStringLiteral("Connector_Generic:Conn_01x%1").arg(twoDigits(pins));
}

bool isConnectorValue(const QString& value)
{
    // Open at the end, unlike the pattern in valuePinCount, so "Conn_01x04" counts as well as
    // "CONN_4". A digit is required: the bare word "Connector" is not enough.
    static const QRegularExpression conn(QStringLiteral("^conn(?:ector)?[_\\- ]?\\d"),
                                         QRegularExpression::CaseInsensitiveOption);
    return conn.match(value.trimmed()).hasMatch();
}

QString symbolForFootprint(const QString& footprint)
{
    // The library nickname alone decides for mounting holes and test points; for USB and jumpers
    // it only selects which rules the footprint's name is then read by.
    const QString library = LibId::parse(footprint).nickname().trimmed();
    if (library.compare(QLatin1String("MountingHole"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Mechanical:MountingHole");
    if (library.compare(QLatin1String("TestPoint"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Connector:TestPoint");
    if (library.compare(QLatin1String("Connector_USB"), Qt::CaseInsensitive) == 0) {
        // KiCad's USB footprints begin with the receptacle's kind; its symbol has that one's pins.
        const QString name = LibId::parse(footprint).name().trimmed();
        const auto startsWith = [&name](const char* kind) {
            return name.startsWith(QLatin1String(kind), Qt::CaseInsensitive);
        };
        // Matters for the type C kinds only, where the full symbol and the USB 2.0 one are
        // separate.
        const bool usb2 = name.contains(QLatin1String("USB2.0"), Qt::CaseInsensitive);
        if (startsWith("USB_A"))
            return QStringLiteral("Connector:USB_A");
        // The underscore or an exact match is required, so a longer word that merely begins with
        // "USB_B" is not taken for this kind.
        if (startsWith("USB_B_") || name.compare(QLatin1String("USB_B"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("Connector:USB_B");
        if (startsWith("USB_Micro-B"))
            return QStringLiteral("Connector:USB_B_Micro");
        if (startsWith("USB_Mini-B"))
            return QStringLiteral("Connector:USB_B_Mini");
        if (startsWith("USB_C_Receptacle"))
            return usb2 ? QStringLiteral("Connector:USB_C_Receptacle_USB2.0")
                        : QStringLiteral("Connector:USB_C_Receptacle");
        if (startsWith("USB_C_Plug"))
            return usb2 ? QStringLiteral("Connector:USB_C_Plug_USB2.0") : QStringLiteral("Connector:USB_C_Plug");
        // A USB footprint of some other kind gives no symbol, leaving the choice to the caller.
        return {};
    }
    if (library.compare(QLatin1String("Jumper"), Qt::CaseInsensitive) == 0) {
        // "SolderJumper-2_P1.3mm_Open_TrianglePad1.0x1.5mm": KiCad's solder jumper of that many pads,
        // open or bridged as made.
        static const QRegularExpression solder(QStringLiteral("^SolderJumper-([23])_[^_]*_(Open|Bridged)"),
                                               QRegularExpression::CaseInsensitiveOption);
        // In "SolderJumper-2_P1.3mm_Open_TrianglePad1.0x1.5mm" the first capture is "2" and the
        // second "Open", which gives Jumper:SolderJumper_2_Open.
        const QRegularExpressionMatch m = solder.match(LibId::parse(footprint).name().trimmed());
        if (!m.hasMatch())
            return {};
        const bool open = m.captured(2).compare(QLatin1String("Open"), Qt::CaseInsensitive) == 0;
        const QString pads = m.captured(1);
        if (open)
            return QStringLiteral("Jumper:SolderJumper_%1_Open").arg(pads);
        // The bridged three-pad symbol also says in its name which pads are joined, so the pad
        // count cannot simply be put into one common name as it is for open jumpers.
        return pads == QLatin1String("2") ? QStringLiteral("Jumper:SolderJumper_2_Bridged")
                                          : QStringLiteral("Jumper:SolderJumper_3_Bridged12");
    }
    return {};
}

QString switchSymbolFor(const QString& value, const QString& footprint)
{
    // Poles and throws as a word of their own, so that "SPDT" in "SW_SPDT_Slide" counts and a
    // longer word does not.
    static const QRegularExpression form(QStringLiteral("(?:^|[^A-Z0-9])([SD]P[DS3]T)(?:$|[^A-Z0-9])"),
                                         QRegularExpression::CaseInsensitiveOption);
    // Holds the six forms the pattern can capture, S or D poles with S, D or 3 throws. A form
    // added to the pattern needs an entry here, or the lookup gives an empty lib id.
    static const QHash<QString, QString> symbols{
        {QStringLiteral("SPST"), QStringLiteral("Switch:SW_SPST")},
        {QStringLiteral("SPDT"), QStringLiteral("Switch:SW_SPDT")},
        {QStringLiteral("SP3T"), QStringLiteral("Switch:SW_SP3T")},
        {QStringLiteral("DPST"), QStringLiteral("Switch:SW_DPST")},
        {QStringLiteral("DPDT"), QStringLiteral("Switch:SW_DPDT_x2")},
        {QStringLiteral("DP3T"), QStringLiteral("Switch:SW_DP3T")},
    };
    // The value goes before the footprint, so a value of "DPDT" wins over a footprint named
    // "SW_SPDT_Slide". The capture is upper-cased because the pattern ignores letter case and the
    // table does not.
    for (const QString& text : {value, LibId::parse(footprint).name()}) {
        const QRegularExpressionMatch match = form.match(text);
        if (match.hasMatch())
            return symbols.value(match.captured(1).toUpper());
    }
    return {};
}

namespace {

// Each text is matched on its own, never joined, so "^" in a pattern means the start of any one of
// them. Empty texts are skipped and cannot count as a match.
bool namedBy(const QRegularExpression& pattern, std::initializer_list<QString> texts)
{
    return std::any_of(texts.begin(), texts.end(),
                       [&pattern](const QString& text) { return !text.isEmpty() && pattern.match(text).hasMatch(); });
}

// The letters a reference begins with, upper-cased.
QString referenceLettersOf(const QString& reference)
{
    const QString t = reference.trimmed();
    qsizetype i = 0;
    // Stops at the first character that is not a letter: "ec12" gives "EC", and a reference that
    // starts with a digit gives an empty string.
    while (i < t.size() && t.at(i).isLetter())
        ++i;
    return t.left(i).toUpper();
}

} // namespace

// Looks for a more specific kind within a known class, such as a Zener among diodes. An empty
// answer means an ordinary part of the class or a class without such kinds, and the caller picks
// the symbol.
QString deviceKindSymbolFor(const PartSaying& part)
{
    const QString c = part.cls.trimmed().toLower();
    const QString value = part.value.trimmed();
    const QString mpn = part.mpn.trimmed();
    const QString& footprint = part.footprint;
    const QString& description = part.description;
    if (c == QLatin1String("diode-uni")) {
        // Part numbers as they begin (series names), and the kind as a word.
        static const QRegularExpression zener(
            QStringLiteral("zener|^(?:BZ[TVXY]|MMSZ|MM3Z|1N47\\d\\d|1N52\\d\\d|1N53\\d\\d|ZMM|TZMC)"),
            QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression schottky(
            QStringLiteral("schottky|^(?:BAT\\d|BAS[47]0|1N58[12]\\d|SS[1-9]\\d|SK[1-9]\\d|MBRS?\\d|STPS|PMEG|"
                           "RB\\d{3}|SB[1-9]\\d{2}|B[1-5]\\d0)"),
            QRegularExpression::CaseInsensitiveOption);
        // Number series are told apart by their beginnings: "1N4733" and "1N5231" are Zeners,
        // "1N5819" is a Schottky, and "1N4148" matches neither and gives nothing. The Zener test
        // goes first, so it wins when the texts name both.
        if (namedBy(zener, {value, mpn, description}))
            return QStringLiteral("Device:D_Zener");
        if (namedBy(schottky, {value, mpn, description}))
            return QStringLiteral("Device:D_Schottky");
        return {};
    }
    if (c == QLatin1String("capacitor")) {
        // KiCad's polarised capacitor footprints are named "CP_..."; a can's footprint names its
        // body diameter ("CAP-SMD_BD6.3", "Radial"), a KiCad "C_Radial" is an unpolarised one.
        static const QRegularExpression polarised(
            QStringLiteral("(?:^|:)CP_|electrolytic|tantal|polari[sz]ed|\\belko\\b|\\balum|\\bE-?CAP\\b|"
                           "CAP-(?:SMD|TH)_BD|(?:^|[^A-Za-z])Elec(?:$|[^A-Za-z])|(?<!C_)Radial"),
            QRegularExpression::CaseInsensitiveOption);
        // Needed because "unpolarised" and "non-polarized" contain the very words the pattern
        // above looks for.
        static const QRegularExpression unpolarised(QStringLiteral("non[- ]?polar|unpolar|bi-?polar"),
                                                    QRegularExpression::CaseInsensitiveOption);
        // A reference such as "CE3" marks the part as polarised even when no text does.
        const QString letters = referenceLettersOf(part.reference);
        const bool polarisedReference =
            letters == QLatin1String("CP") || letters == QLatin1String("CE") || letters == QLatin1String("EC");
        // The unpolarised wording overrules every sign of polarity, the reference included: "CE3"
        // described as "bipolar electrolytic" gives no symbol here. That wording is sought in the
        // description and value, not in the footprint.
        if ((polarisedReference || namedBy(polarised, {footprint, description, value})) &&
            !namedBy(unpolarised, {description, value}))
            return QStringLiteral("Device:C_Polarized");
        return {};
    }
    if (c == QLatin1String("resistor")) {
        static const QRegularExpression ntc(QStringLiteral("\\bNTC\\b|negative temp"),
                                            QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression ptc(QStringLiteral("\\bPTC\\b|positive temp"),
                                            QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression thermistor(QStringLiteral("thermistor"),
                                                   QRegularExpression::CaseInsensitiveOption);
        // The two specific kinds go before the general word, so "NTC thermistor 10k" gets
        // Thermistor_NTC and not the plain symbol.
        if (namedBy(ntc, {value, mpn, description}))
            return QStringLiteral("Device:Thermistor_NTC");
        if (namedBy(ptc, {value, mpn, description}))
            return QStringLiteral("Device:Thermistor_PTC");
        const QString letters = referenceLettersOf(part.reference);
        // The last resort, where the reference alone is enough: "RT1" with the value "10k" gives
        // Device:Thermistor, while "R1" with that value gives nothing.
        if (namedBy(thermistor, {value, description}) || letters == QLatin1String("TH") ||
            letters == QLatin1String("RT") || letters == QLatin1String("NTC"))
            return QStringLiteral("Device:Thermistor");
        return {};
    }
    static const QStringList transistorClasses = {QStringLiteral("transistor"), QStringLiteral("npn"),
                                                  QStringLiteral("pnp"),        QStringLiteral("mosfet"),
                                                  QStringLiteral("nmos"),       QStringLiteral("pmos")};
    // The class only admits the part; polarity must come from the value or description. A part of
    // class "npn" whose texts name no polarity therefore gets an empty answer.
    if (transistorClasses.contains(c)) {
        // A distributor's description says the polarity ("TRANS PNP 40V", "MOSFET N-CH 60V").
        const struct
        {
            const char* pattern;
            const char* symbol;
        } kinds[] = {
            {"\\bPNP\\b", "Device:Q_PNP_BCE"},
            {"\\bNPN\\b", "Device:Q_NPN_BCE"},
            {"\\bP-?CH(?:ANNEL)?\\b|\\bPMOS\\b", "Device:Q_PMOS_GSD"},
            {"\\bN-?CH(?:ANNEL)?\\b|\\bNMOS\\b", "Device:Q_NMOS_GSD"},
        };
        // The order settles texts that name two polarities: "NPN/PNP" gives the PNP symbol.
        // "MOSFET N-CH 60V" fails the first three patterns and gives Q_NMOS_GSD.
        for (const auto& kind : kinds) {
            const QRegularExpression pattern(QString::fromLatin1(kind.pattern),
                                             QRegularExpression::CaseInsensitiveOption);
            if (namedBy(pattern, {value, description}))
                return QString::fromLatin1(kind.symbol);
        }
    }
    return {};
}

bool namesDualTransistor(const PartSaying& part)
{
    // "Dual N-Channel", "2N-CH", "2 P-Channel", "N+P", and dual MOSFETs of battery protection
    // boards known by their number.
    static const QRegularExpression dual(
        QStringLiteral("\\bdual\\b|\\b2\\s*[NP]-?CH|\\b2\\s*[NP]-?channel|\\bN\\s*\\+\\s*P\\b|\\bP\\s*\\+\\s*N\\b|"
                       "\\bcomplementary\\b|^(?:FS)?8205|^AO48\\d\\d|^IRF73\\d\\d|^SI49\\d\\d|^DMG\\d{4}LSD"),
        QRegularExpression::CaseInsensitiveOption);
    // The class is not consulted, and "Dual op amp" answers true as well, so the result means
    // something only for a part already known to be a transistor. Value and MPN are trimmed so
    // that number series anchored with "^", such as "FS8205A", are still found after leading
    // blanks.
    return namedBy(dual, {part.value.trimmed(), part.mpn.trimmed(), part.description});
}

// Returns candidates rather than one answer. The MOSFET lists name a six-pin symbol and then an
// eight-pin one, as the pins spelled out in their names show, and the caller can choose by the
// package.
QStringList dualTransistorSymbolsFor(const PartSaying& part)
{
    const QString c = part.cls.trimmed().toLower();
    const auto says = [&](const char* pattern) {
        const QRegularExpression re(QString::fromLatin1(pattern), QRegularExpression::CaseInsensitiveOption);
        return namedBy(re, {part.value, part.description});
    };
    if (c == QLatin1String("npn") || says("\\bNPN\\b"))
        return {QStringLiteral("Device:Q_Dual_NPN_NPN_E1B1C2E2B2C1")};
    if (c == QLatin1String("pnp") || says("\\bPNP\\b"))
        return {QStringLiteral("Device:Q_Dual_PNP_PNP_E1B1C2E2B2C1")};
    // The optional 2 belongs to the pattern because there is no word boundary between a digit and
    // a letter: "2P-CH" would not match if the pattern had to begin at the P.
    if (c == QLatin1String("pmos") || says("\\b2?\\s*P-?CH(?:ANNEL)?\\b|\\bPMOS\\b"))
        return {QStringLiteral("Device:Q_Dual_PMOS_S1G1D2S2G2D1"),
                QStringLiteral("Device:Q_Dual_PMOS_S1G1S2G2D2D2D1D1")};
    // Also the answer when nothing names a polarity, so the list is never empty.
    return {QStringLiteral("Device:Q_Dual_NMOS_S1G1D2S2G2D1"), QStringLiteral("Device:Q_Dual_NMOS_S1G1S2G2D2D2D1D1")};
}

QString connectorKindSymbolFor(const PartSaying& part)
{
    // The library nickname is dropped, since a name like "Connector_Audio" would otherwise match
    // the audio words below whatever the footprint is.
    const QString footprintName = LibId::parse(part.footprint).name();
    const std::initializer_list<QString> texts = {part.value, footprintName, part.description, part.mpn};
    // The letter C must not be followed by another letter, or "USB Connector" would pass for type
    // C. The A and B patterns below have the same guard, against "USB Audio" for example.
    static const QRegularExpression usbC(
        QStringLiteral("USB[-_ ]?(?:TYPE[-_ ]?)?C(?![A-Za-z])|TYPE[-_ ]?C(?![A-Za-z])"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression usbMicro(QStringLiteral("micro[-_ ]?(?:USB|B\\b)|USB[-_ ]?micro"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression usbMini(QStringLiteral("mini[-_ ]?(?:USB|B\\b)|USB[-_ ]?mini"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression usbA(QStringLiteral("USB[-_ ]?(?:TYPE[-_ ]?)?A(?![A-Za-z])"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression usbB(QStringLiteral("USB[-_ ]?(?:TYPE[-_ ]?)?B(?![A-Za-z])"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression plug(QStringLiteral("\\bplug\\b|\\bmale\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (namedBy(usbC, texts)) {
        // A receptacle with all 24 contacts is a USB 3 one; 16 or fewer carry USB 2.0 only.
        const bool full = packagePinCount(part) > 17;
        // Only the value and description are asked; a plug named just in the footprint or MPN is
        // treated as a receptacle. The word boundary keeps "female" from matching "male".
        if (namedBy(plug, {part.value, part.description}))
            return full ? QStringLiteral("Connector:USB_C_Plug") : QStringLiteral("Connector:USB_C_Plug_USB2.0");
        return full ? QStringLiteral("Connector:USB_C_Receptacle")
                    : QStringLiteral("Connector:USB_C_Receptacle_USB2.0");
    }
    // Micro and mini go before the plain kinds, because "Micro USB B" also matches the pattern for
    // a full-size B.
    if (namedBy(usbMicro, texts))
        return QStringLiteral("Connector:USB_B_Micro");
    if (namedBy(usbMini, texts))
        return QStringLiteral("Connector:USB_B_Mini");
    if (namedBy(usbA, texts))
        return QStringLiteral("Connector:USB_A");
    if (namedBy(usbB, texts))
        return QStringLiteral("Connector:USB_B");

    static const QRegularExpression jack(
        QStringLiteral("\\bjack\\b|audio|phone|3[.,]5\\s*mm|\\bTRS\\b|\\bTRRS\\b|^PJ-?3\\d\\d|^SJ\\d?-?\\d{4}"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression notAudio(QStringLiteral("\\bDC\\b|barrel|power|RJ\\d\\d|modular"),
                                             QRegularExpression::CaseInsensitiveOption);
    // "Jack" is also said of power and network connectors, so those words veto the match: "DC
    // power jack" and "RJ45 jack" both give nothing.
    if (namedBy(jack, texts) && !namedBy(notAudio, texts)) {
        static const QRegularExpression switched(QStringLiteral("switch|\\bSW\\b|\\bN\\.?C\\b|normal"),
                                                 QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression mono(QStringLiteral("\\bmono\\b|\\bTS\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
        // Three contacts are assumed unless a text says mono. "3.5mm mono jack, switched" gives
        // AudioJack2_SwitchT, and "PJ-320" with no other text gives AudioJack3.
        const bool isMono = namedBy(mono, texts);
        if (namedBy(switched, texts))
            return isMono ? QStringLiteral("Connector:AudioJack2_SwitchT")
                          : QStringLiteral("Connector:AudioJack3_SwitchTR");
        return isMono ? QStringLiteral("Connector:AudioJack2") : QStringLiteral("Connector:AudioJack3");
    }
    return {};
}

// Returns the count from the first pattern that matches, going through the texts one after
// another, and 0 when none does. Callers must take 0 as unknown, not as a part without pins.
int packagePinCount(const PartSaying& part)
{
    const QString c = part.cls.trimmed().toLower();
    const bool passive = c == QLatin1String("resistor") || c == QLatin1String("capacitor") ||
        c == QLatin1String("inductor") || c == QLatin1String("ferrite-bead") || c == QLatin1String("fuse");
    // Package families that write their count after their name ("SOIC-8", "QFN-24-1EP"), or
    // before it as distributors do ("44TQFP", "8-SOIC").
    static const QString families = QStringLiteral(
        "(?:H?TSSOP|SSOP|QSOP|VSSOP|MSOP|TSOP|SOIC|ESOP|HSOP|SOP|SO|H?VQFN|WQFN|UQFN|TQFN|PQFN|QFN|UFQFPN|"
        "UDFN|TDFN|DFN|WSON|VSON|USON|SON|LQFP|TQFP|QFP|PDIP|SDIP|DIP|LGA|MLF|SIP)");
    // The family must start a word and its number must be complete: "SOIC-8_3.9x4.9mm" gives 8 and
    // "QFN-24-1EP" gives 24, the exposed pad left out.
    static const QRegularExpression after(QStringLiteral("(?:^|[^A-Z0-9])") + families +
                                              QStringLiteral("[-_ ]?(\\d{1,3})(?![0-9])"),
                                          QRegularExpression::CaseInsensitiveOption);
    // No letter may follow the family, or "10 solder" would read as an SO package of 10 pins. The
    // dot excluded before the number keeps the decimals of "1.27 DIP" from being a count.
    static const QRegularExpression before(QStringLiteral("(?:^|[^A-Z0-9.])(\\d{1,3})[- ]?") + families +
                                               QStringLiteral("(?![A-Z])"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression sot23(QStringLiteral("SOT-?23(?:-(\\d))?(?![0-9])"),
                                          QRegularExpression::CaseInsensitiveOption);
    // SC-88A and SC-74A have five pins, not six, so an A after either number is refused here and
    // accepted by the next pattern.
    static const QRegularExpression six(QStringLiteral("SOT-?363|SOT-?563|SC-?70-6|SC-?88(?!A)|SC-?74(?!A)"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression five(QStringLiteral("SOT-?353|SOT-?553|SC-?70-5|SC-?88A|SC-?74A"),
                                         QRegularExpression::CaseInsensitiveOption);
    // A bare SC-70 has three pins; one followed by a hyphen or digit is refused, as "SC-70-5"
    // carries its own count.
    static const QRegularExpression three(QStringLiteral("TO-?92(?![0-9])|SC-?70(?![-0-9])|SOT-?323|SOT-?416"),
                                          QRegularExpression::CaseInsensitiveOption);
    // Connectors and modules: "16P", "16PIN", "6POS", "6 Position", "4 way".
    static const QRegularExpression pins(
        QStringLiteral("(?:^|[^A-Z0-9.])(\\d{1,3})\\s?(?:P|PIN|PINS|POS|POSITION|POSITIONS|WAY|WAYS|CONTACTS?)"
                       "(?![A-Z0-9])"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression dsub(QStringLiteral("DSUB-(\\d{1,2})"), QRegularExpression::CaseInsensitiveOption);

    const QString footprintName = LibId::parse(part.footprint).name();
    // With the value inserted below, the order is footprint name, value, description.
    QStringList texts = {footprintName, part.description};
    // A passive's value is its value ("10p" is ten picofarads).
    if (!passive)
        texts.insert(1, part.value);
    // The text is the outer loop, so even the weakest pattern matching the footprint name beats a
    // package family named in the description.
    for (const QString& text : std::as_const(texts)) {
        if (text.trimmed().isEmpty())
            continue;
        for (const QRegularExpression* re : {&after, &before}) {
            const QRegularExpressionMatch m = re->match(text);
            if (m.hasMatch())
                return m.captured(1).toInt();
        }
        // Without a suffix the package has its usual three pins; "SOT-23-5" gives 5.
        if (const QRegularExpressionMatch m = sot23.match(text); m.hasMatch())
            return m.captured(1).isEmpty() ? 3 : m.captured(1).toInt();
        if (six.match(text).hasMatch())
            return 6;
        if (five.match(text).hasMatch())
            return 5;
        if (three.match(text).hasMatch())
            return 3;
        if (const QRegularExpressionMatch m = dsub.match(text); m.hasMatch())
            return m.captured(1).toInt();
        // Tried after the package names because it is looser. A unit is not mistaken for it: in
        // "10pF" the F after the p rules the match out.
        if (const QRegularExpressionMatch m = pins.match(text); m.hasMatch())
            return m.captured(1).toInt();
        // A pin header's rows by pins ("PinHeader_1x05", "HDR-M-2.54_2x03"), not a body's size.
        static const QRegularExpression grid(QStringLiteral("(?:^|[^0-9.])(\\d{1,2})[xX](\\d{1,2})(?![0-9.]|\\s*mm)"));
        // Limited to connectors and parts without a class, since "3x3" on a chip is more likely
        // its body size than nine pins. "PinHeader_2x03" gives 2 * 3 = 6.
        if (c == QLatin1String("connector") || c.isEmpty()) {
            if (const QRegularExpressionMatch m = grid.match(text); m.hasMatch())
                return m.captured(1).toInt() * m.captured(2).toInt();
        }
    }
    return 0;
}

// Counts distinct pin numbers, not drawn pins. Two units with pins 1, 2, 3, 4, 8 and 5, 6, 7, 4, 8
// make 8, the shared supply pins counting once.
int symbolPinCount(const SymbolDef& symbol)
{
    QSet<QString> numbers;
    for (const SymbolUnit& unit : symbol.units) {
        // Body styles above 1 are alternative drawings of the same unit, so their pins add nothing
        // to the package.
        if (unit.bodyStyle > 1)
            continue;
        for (const SymbolPin& pin : unit.pins)
            numbers.insert(pin.number);
    }
    // Pins held directly by the symbol go into the same set, so one also listed in a unit is not
    // counted twice.
    for (const SymbolPin& pin : symbol.pins)
        numbers.insert(pin.number);
    return int(numbers.size());
}
