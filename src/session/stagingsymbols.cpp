#include "session/stagingsymbols.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <initializer_list>

#include "model/libid.h"

namespace {

// KiCad's generic connectors run to 40 pins a row.
constexpr int kMostPinsPerRow = 40;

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
    const QRegularExpressionMatch m = grid.match(text);
    if (!m.hasMatch())
        return {};
    const int a = m.captured(1).toInt();
    const int b = m.captured(2).toInt();
    return {std::min(a, b), std::max(a, b)};
}

// "CONN_4" as a value, "DSUB-9", "B3B-XH" or "1P-1.5x1.5" in a footprint: a plain pin count; 0
// when none.
int valuePinCount(const QString& value)
{
    static const QRegularExpression conn(QStringLiteral("^conn(?:ector)?[_\\- ]?(\\d{1,2})$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = conn.match(value.trimmed());
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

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
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

QString genericConnectorFor(const QString& value, const QString& footprint)
{
    // The value first (KiCad's own "Conn_01x04"), then the footprint's plain counts, which its
    // pitch ("P2.77x2.84mm") could otherwise pass for a grid, then its grid.
    PinGrid grid = pinGridIn(value);
    if (grid.perRow == 0) {
        int pins = valuePinCount(value);
        if (pins == 0)
            pins = footprintPinCount(footprint);
        if (pins > 0)
            grid = {1, pins};
        else
            grid = pinGridIn(footprint);
    }
    if (grid.rows == 2 && grid.perRow >= 1 && grid.perRow <= kMostPinsPerRow)
        return QStringLiteral("Connector_Generic:Conn_02x%1_Odd_Even").arg(twoDigits(grid.perRow));
    int pins = grid.rows * grid.perRow;
    if (pins < 1 || pins > kMostPinsPerRow)
        pins = 2;
    return QStringLiteral("Connector_Generic:Conn_01x%1").arg(twoDigits(pins));
}

bool isConnectorValue(const QString& value)
{
    static const QRegularExpression conn(QStringLiteral("^conn(?:ector)?[_\\- ]?\\d"),
                                         QRegularExpression::CaseInsensitiveOption);
    return conn.match(value.trimmed()).hasMatch();
}

QString symbolForFootprint(const QString& footprint)
{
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
        const bool usb2 = name.contains(QLatin1String("USB2.0"), Qt::CaseInsensitive);
        if (startsWith("USB_A"))
            return QStringLiteral("Connector:USB_A");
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
        return {};
    }
    if (library.compare(QLatin1String("Jumper"), Qt::CaseInsensitive) == 0) {
        // "SolderJumper-2_P1.3mm_Open_TrianglePad1.0x1.5mm": KiCad's solder jumper of that many pads,
        // open or bridged as made.
        static const QRegularExpression solder(QStringLiteral("^SolderJumper-([23])_[^_]*_(Open|Bridged)"),
                                               QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = solder.match(LibId::parse(footprint).name().trimmed());
        if (!m.hasMatch())
            return {};
        const bool open = m.captured(2).compare(QLatin1String("Open"), Qt::CaseInsensitive) == 0;
        const QString pads = m.captured(1);
        if (open)
            return QStringLiteral("Jumper:SolderJumper_%1_Open").arg(pads);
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
    static const QHash<QString, QString> symbols{
        {QStringLiteral("SPST"), QStringLiteral("Switch:SW_SPST")},
        {QStringLiteral("SPDT"), QStringLiteral("Switch:SW_SPDT")},
        {QStringLiteral("SP3T"), QStringLiteral("Switch:SW_SP3T")},
        {QStringLiteral("DPST"), QStringLiteral("Switch:SW_DPST")},
        {QStringLiteral("DPDT"), QStringLiteral("Switch:SW_DPDT_x2")},
        {QStringLiteral("DP3T"), QStringLiteral("Switch:SW_DP3T")},
    };
    for (const QString& text : {value, LibId::parse(footprint).name()}) {
        const QRegularExpressionMatch match = form.match(text);
        if (match.hasMatch())
            return symbols.value(match.captured(1).toUpper());
    }
    return {};
}

QString deviceKindSymbolFor(const QString& cls, const QString& value, const QString& mpn, const QString& footprint,
                            const QString& description)
{
    const QString c = cls.trimmed().toLower();
    const auto named = [&](const QRegularExpression& pattern, std::initializer_list<QString> texts) {
        return std::any_of(texts.begin(), texts.end(),
                           [&pattern](const QString& text) { return pattern.match(text).hasMatch(); });
    };
    if (c == QLatin1String("diode-uni")) {
        // Part numbers as they begin (series names), and the kind as a word.
        static const QRegularExpression zener(
            QStringLiteral("zener|^(?:BZ[TVXY]|MMSZ|MM3Z|1N47\\d\\d|1N52\\d\\d|1N53\\d\\d|ZMM|TZMC)"),
            QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression schottky(
            QStringLiteral("schottky|^(?:BAT\\d|BAS[47]0|1N58[12]\\d|SS[1-9]\\d|SK[1-9]\\d|MBRS?\\d|STPS|PMEG|"
                           "RB\\d{3}|SB[1-9]\\d{2}|B[1-5]\\d0)"),
            QRegularExpression::CaseInsensitiveOption);
        if (named(zener, {value.trimmed(), mpn.trimmed(), description}))
            return QStringLiteral("Device:D_Zener");
        if (named(schottky, {value.trimmed(), mpn.trimmed(), description}))
            return QStringLiteral("Device:D_Schottky");
        return {};
    }
    if (c == QLatin1String("capacitor")) {
        // KiCad's polarised capacitor footprints are named "CP_...".
        static const QRegularExpression polarised(
            QStringLiteral("(?:^|:)CP_|electrolytic|tantal|polari[sz]ed|\\belko\\b|\\balum"),
            QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression unpolarised(QStringLiteral("non[- ]?polar|unpolar|bi-?polar"),
                                                    QRegularExpression::CaseInsensitiveOption);
        if (named(polarised, {footprint, description, value}) && !named(unpolarised, {description, value}))
            return QStringLiteral("Device:C_Polarized");
    }
    static const QStringList transistorClasses = {QStringLiteral("transistor"), QStringLiteral("npn"),
                                                  QStringLiteral("pnp"),        QStringLiteral("mosfet"),
                                                  QStringLiteral("nmos"),       QStringLiteral("pmos")};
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
        for (const auto& kind : kinds) {
            const QRegularExpression pattern(QString::fromLatin1(kind.pattern),
                                             QRegularExpression::CaseInsensitiveOption);
            if (named(pattern, {value, description}))
                return QString::fromLatin1(kind.symbol);
        }
    }
    return {};
}
