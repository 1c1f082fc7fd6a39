// A generated sheet for the scale benchmarks: rows of 50 resistors, capacitors, inductors,
// diodes, transistors and op-amps from the shipped Device library, chained by wires, with a
// ground bus under every row.
#pragma once

#include "model/atomicwrite.h"
#include "model/netlistjson.h"
#include "model/project.h"
#include "symbols/symbolfit.h"
#include "symbols/symbollibrary.h"

#include <QTemporaryDir>
#include <QtGlobal>

#include <iterator>
#include <map>

namespace benchsheet {

struct Kind
{
    const char* cls;
    const char* libId;
    const char* refPrefix;
};

const Kind kKinds[] = {
    {"resistor", "Device:R", "R"},  {"capacitor", "Device:C", "C"},   {"inductor", "Device:L", "L"},
    {"diode-uni", "Device:D", "D"}, {"npn", "Device:Q_NPN_BCE", "Q"}, {"opamp", "Device:Opamp", "U"},
};

inline const SymbolLibrary& library()
{
    static SymbolLibrary lib = [] {
        SymbolLibrary l;
        QString error;
        if (!l.loadFile(QStringLiteral(KELVORA_SOURCE_DIR "/config/symbols/Device.kicad_sym"), &error))
            qFatal("cannot load the shipped Device library: %s", qPrintable(error));
        return l;
    }();
    return lib;
}

// Rows of 50 parts, 250 units apart. Each part's first pin is wired to the previous part's last
// pin; every fifth part also ties its last pin to a ground bus under its row, so the bus has
// many T junctions. Pins are already fitted, as after a load.
inline Project makeSheet(int count)
{
    const SymbolLibrary& lib = library();
    Project p;
    p.components.reserve(count);
    Net gnd;
    gnd.name = QStringLiteral("GND");
    QList<int> perPrefix(std::size(kKinds), 0);
    for (int i = 0; i < count; ++i) {
        const int k = i % int(std::size(kKinds));
        const Kind& kind = kKinds[k];
        const SymbolDef* def = lib.find(QString::fromLatin1(kind.libId));
        Component c;
        c.cls = QString::fromLatin1(kind.cls);
        c.refdes = QString::fromLatin1(kind.refPrefix) + QString::number(++perPrefix[k]);
        c.value = def->name;
        c.symbolRef = def->libId;
        c.xy = QPointF(250.0 * (i % 50), 400.0 * (i / 50));
        for (const SymbolPin& sp : def->pins) {
            ComponentPin pin;
            pin.number = sp.number;
            pin.name = sp.name;
            pin.wireXy = symbolPinScenePos(c.xy, 0, false, QPointF(sp.x, sp.y));
            pin.detectedWireXy = pin.wireXy;
            pin.hasDetectedWireXy = true;
            c.pins.append(pin);
        }
        if (i % 50 != 0) {
            const Component& prev = p.components.last();
            Net n;
            n.name = QStringLiteral("N%1").arg(i);
            const QPointF a = prev.pins.last().wireXy;
            const QPointF b = c.pins.first().wireXy;
            n.segments = {{a, QPointF(a.x(), a.y() + 60), QPointF(b.x(), a.y() + 60), b}};
            n.pins = {{prev.refdes, prev.pins.last().number}, {c.refdes, c.pins.first().number}};
            n.showLabel = i % 7 == 0;
            p.components.last().pins.last().net = n.name;
            c.pins.first().net = n.name;
            p.nets.append(n);
        }
        if (i % 5 == 0 && c.pins.size() > 2) {
            const QPointF t = c.pins[1].wireXy;
            const double busY = 400.0 * (i / 50) + 160;
            gnd.segments.append({t, QPointF(t.x(), busY)});
            gnd.pins.append({c.refdes, c.pins[1].number});
            c.pins[1].net = gnd.name;
        }
        p.components.append(c);
    }
    for (int row = 0; row * 50 < count; ++row) {
        const double busY = 400.0 * row + 160;
        gnd.segments.append({QPointF(-100, busY), QPointF(250.0 * 50, busY)});
    }
    p.nets.append(gnd);
    return p;
}

// The sheet of `count` parts as a netlist JSON file, written at the first call in a folder that
// lasts as long as the program.
inline QString sheetFile(int count)
{
    static QTemporaryDir folder;
    static std::map<int, QString> written;
    const auto it = written.find(count);
    if (it != written.end())
        return it->second;
    const QString path = folder.filePath(QStringLiteral("sheet%1.netlist.json").arg(count));
    QString error;
    const auto message = [](SaveStep, const QString& reason) { return reason; };
    if (!saveBinaryAtomically(path, netlistJsonBytes(makeSheet(count)), message, &error))
        qFatal("cannot write the generated sheet: %s", qPrintable(error));
    return written[count] = path;
}

} // namespace benchsheet
