#include "io/ltspicesymboltable.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <tuple>

#include "io/ltspicesymbolfile.h"
#include "io/spicenetimporter.h"

namespace {

LtspiceSymbolInfo row(const char* cls, const char* libId,
                      std::initializer_list<std::tuple<const char*, const char*, double, double>> pins)
{
    LtspiceSymbolInfo info;
    info.className = QString::fromLatin1(cls);
    info.libId = QString::fromLatin1(libId);
    for (const auto& [number, name, dx, dy] : pins)
        info.pins.append({QString::fromLatin1(number), QString::fromLatin1(name), dx, dy});
    return info;
}

// Offsets are where LTspice's own symbols have their pins; numbers are those of the KiCad
// symbol of the lib id (a KiCad diode is 1 = K, 2 = A; Q_NPN_BCE is 1 = B, 2 = C, 3 = E;
// Q_NMOS_GSD is 1 = G, 2 = S, 3 = D), so that a bound symbol connects each pin where LTspice does.
QHash<QString, LtspiceSymbolInfo> buildSymbolTable()
{
    QHash<QString, LtspiceSymbolInfo> table;
    const auto add = [&](std::initializer_list<const char*> names, const LtspiceSymbolInfo& info) {
        for (const char* name : names)
            table.insert(QString::fromLatin1(name), info);
    };
    add({"res"}, row("resistor", "Device:R", {{"1", "1", 16, 16}, {"2", "2", 16, 96}}));
    add({"res2"}, row("resistor", "Device:R", {{"1", "1", 16, 0}, {"2", "2", 16, 64}}));
    add({"ind", "ind2"}, row("inductor", "Device:L", {{"1", "1", 16, 16}, {"2", "2", 16, 96}}));
    add({"cap", "polcap"}, row("capacitor", "Device:C", {{"1", "1", 16, 0}, {"2", "2", 16, 64}}));
    add({"diode", "zener", "schottky", "varactor"}, row("diode", "Device:D", {{"2", "A", 16, 0}, {"1", "K", 16, 64}}));
    add({"led"}, row("led", "Device:LED", {{"2", "A", 16, 0}, {"1", "K", 16, 64}}));
    add({"npn", "npn2"},
        row("transistor", "Device:Q_NPN_BCE", {{"2", "C", 64, 0}, {"1", "B", 0, 48}, {"3", "E", 64, 96}}));
    add({"pnp", "pnp2"},
        row("transistor", "Device:Q_PNP_BCE", {{"2", "C", 64, 0}, {"1", "B", 0, 48}, {"3", "E", 64, 96}}));
    add({"nmos"}, row("transistor", "Device:Q_NMOS_GSD", {{"3", "D", 48, 0}, {"1", "G", 0, 80}, {"2", "S", 48, 96}}));
    add({"pmos"}, row("transistor", "Device:Q_PMOS_GSD", {{"3", "D", 48, 0}, {"1", "G", 0, 80}, {"2", "S", 48, 96}}));
    add({"nmos4"},
        row("transistor", "Device:Q_NMOS_GSD",
            {{"3", "D", 48, 0}, {"1", "G", 0, 80}, {"2", "S", 48, 96}, {"4", "B", 48, 48}}));
    add({"pmos4"},
        row("transistor", "Device:Q_PMOS_GSD",
            {{"3", "D", 48, 0}, {"1", "G", 0, 80}, {"2", "S", 48, 96}, {"4", "B", 48, 48}}));
    add({"njf"}, row("transistor", "Device:Q_NJFET_DGS", {{"1", "D", 48, 0}, {"2", "G", 0, 64}, {"3", "S", 48, 96}}));
    add({"pjf"}, row("transistor", "Device:Q_PJFET_DGS", {{"1", "D", 48, 0}, {"2", "G", 0, 64}, {"3", "S", 48, 96}}));
    add({"voltage"}, row("source", "", {{"1", "+", 0, 16}, {"2", "-", 0, 96}}));
    add({"current"}, row("source", "", {{"1", "+", 0, 0}, {"2", "-", 0, 80}}));
    // A jumper gives one node two names: LTspice netlists it as the wire between its pins.
    LtspiceSymbolInfo jumper = row("jumper", "", {{"1", "+", -32, 64}, {"2", "-", 32, 64}});
    jumper.wire = true;
    add({"jumper"}, jumper);
    return table;
}

} // namespace

QString ltspiceSymbolBaseName(const QString& symbolName)
{
    // LTspice IV names its own symbols by where they lie ("C:\\Program\ Files\\LTC\\...\\res"),
    // separators doubled or not, spaces escaped.
    QString name = symbolName;
    name.replace(QLatin1String("\\ "), QLatin1String(" "));
    static const QRegularExpression separator(QStringLiteral("[\\\\/]"));
    const QStringList parts = name.split(separator, Qt::SkipEmptyParts);
    return parts.isEmpty() ? name : parts.last();
}

const LtspiceSymbolInfo& ltspiceSymbolInfo(const QString& symbolName)
{
    static const QHash<QString, LtspiceSymbolInfo> table = buildSymbolTable();
    static const LtspiceSymbolInfo other = row("ic", "", {});
    const auto it = table.constFind(ltspiceSymbolBaseName(symbolName).toLower());
    return it == table.constEnd() ? other : it.value();
}

int ltspiceDrawnPinCount(const QString& symbolName)
{
    static const QHash<QString, int> counts = {
        {QStringLiteral("opamp"), 3}, {QStringLiteral("opamp2"), 5}, {QStringLiteral("signal"), 2},
        {QStringLiteral("bv"), 2},    {QStringLiteral("e"), 4},      {QStringLiteral("sw"), 4},
    };
    return counts.value(ltspiceSymbolBaseName(symbolName).toLower(), 0);
}

LtspiceSymbolInfo ltspiceSymbolInfoOfFile(const LtspiceSymbolFile& file, const LtspiceSymbolInfo& table)
{
    if (!table.pins.isEmpty() && table.pins.size() == file.pins.size()) {
        const bool same = std::all_of(file.pins.cbegin(), file.pins.cend(), [&](const LtspiceSymbolFile::Pin& pin) {
            return std::any_of(table.pins.cbegin(), table.pins.cend(),
                               [&](const LtspicePinInfo& p) { return QPointF(p.dx, p.dy) == pin.at; });
        });
        if (same)
            return table;
    }
    LtspiceSymbolInfo info;
    const QString prefix = file.prefix.trimmed();
    info.className = prefix.isEmpty() ? QStringLiteral("ic") : spiceCardInfo(prefix.at(0)).className;
    for (const LtspiceSymbolFile::Pin& pin : file.pins)
        info.pins.append({pin.number, pin.name, pin.at.x(), pin.at.y()});
    return info;
}
