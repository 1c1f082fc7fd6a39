#include "session/stagingsymbols.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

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
    static const QRegularExpression grid(QStringLiteral("(?:^|[^0-9])(\\d{1,2})[xX](\\d{1,2})(?:[^0-9]|$)"));
    const QRegularExpressionMatch m = grid.match(text);
    if (!m.hasMatch())
        return {};
    const int a = m.captured(1).toInt();
    const int b = m.captured(2).toInt();
    return {std::min(a, b), std::max(a, b)};
}

// "CONN_4" as a value, "DSUB-9" or "B3B-XH" in a footprint: a plain pin count; 0 when none.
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
    for (const QRegularExpression* re : {&dsub, &jst}) {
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
