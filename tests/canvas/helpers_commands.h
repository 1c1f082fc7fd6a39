#pragma once

// Fixtures of the edit-command tests: a small wired sheet and its netlist JSON bytes.

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "model/project.h"

namespace cmdtest {

inline ComponentPin pin(const char* number, const char* net, QPointF wire)
{
    ComponentPin p;
    p.number = QString::fromUtf8(number);
    p.net = QString::fromUtf8(net);
    p.wireXy = wire;
    // The pin's own position differs from its wire point, so both are checked apart.
    p.x = wire.x() / 10.0;
    p.y = wire.y() / 10.0;
    return p;
}

inline Component part(const char* refdes, const char* cls, QPointF xy, QList<ComponentPin> pins)
{
    Component c;
    c.refdes = QString::fromUtf8(refdes);
    c.cls = QString::fromUtf8(cls);
    c.value = QStringLiteral("1k");
    c.xy = xy;
    c.pins = std::move(pins);
    return c;
}

inline Net net(const char* name, QList<QList<QPointF>> wires, QList<QPair<QString, QString>> pins)
{
    Net n;
    n.name = QString::fromUtf8(name);
    n.segments = std::move(wires);
    n.pins = std::move(pins);
    return n;
}

// Five parts on five nets. R1 pin 2 has a wire end of another net (N_FOREIGN) 14 units away.
inline Project wiredSheet()
{
    Project p;
    p.components = {
        part("R1", "resistor", {100, 100}, {pin("1", "N_TOP", {100, 60}), pin("2", "N_MID", {100, 140})}),
        part("R2", "resistor", {300, 100}, {pin("1", "N_TOP", {300, 60}), pin("2", "N_BOT", {300, 140})}),
        part("C1", "capacitor", {100, 300}, {pin("1", "N_MID", {100, 260}), pin("2", "N_FOREIGN", {100, 340})}),
        part("R3", "resistor", {500, 100}, {pin("1", "N_BOT", {500, 60}), pin("2", "N_FOREIGN", {500, 140})}),
        part("D1", "diode-uni", {700, 100}, {pin("1", "", {700, 60}), pin("2", "", {700, 140})}),
    };
    p.nets = {
        net("N_TOP", {{{100, 60}, {100, 20}, {300, 20}, {300, 60}}}, {{"R1", "1"}, {"R2", "1"}}),
        net("N_MID", {{{100, 140}, {100, 260}}}, {{"R1", "2"}, {"C1", "1"}}),
        net("N_BOT", {{{300, 140}, {300, 180}, {500, 180}}, {{500, 180}, {500, 60}}}, {{"R2", "2"}, {"R3", "1"}}),
        net("N_FOREIGN", {{{110, 150}, {400, 150}, {400, 340}, {100, 340}}, {{500, 140}, {400, 140}}},
            {{"C1", "2"}, {"R3", "2"}}),
    };
    for (Net& n : p.nets)
        n.userNamed = true;
    BomMeta meta;
    meta.footprint = QStringLiteral("Resistor_SMD:R_0603");
    meta.mpn = QStringLiteral("RC0603");
    p.bomMeta.insert(QStringLiteral("resistor|1k"), meta);
    p.textAnnotations.append({250.0, 400.0, QStringLiteral("note"), 0, 2.54});
    p.dirty = false;
    return p;
}

// The netlist JSON the project writes, as bytes.
inline QByteArray netlistBytes(const Project& project)
{
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("sheet.json"));
    QString error;
    EXPECT_TRUE(project.saveNetlistJson(path, QString(), &error)) << error.toStdString();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Equal as documents: every field but the dirty flag, and the same netlist bytes.
inline void expectSameDocument(const Project& actual, const Project& expected)
{
    Project a = actual;
    Project b = expected;
    a.dirty = b.dirty = false;
    EXPECT_TRUE(a == b);
    EXPECT_EQ(netlistBytes(actual), netlistBytes(expected));
}

} // namespace cmdtest
