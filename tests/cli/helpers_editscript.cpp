#include "helpers_editscript.h"

#include "canvas/displayflags.h"
#include "mainwindow/projectsession.h"
#include "testsettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace edittest {

namespace {

Net net(const QString& name, const QList<QPair<QString, QString>>& pins, const QList<QList<QPointF>>& wires)
{
    Net n;
    n.name = name;
    n.userNamed = true;
    n.pins = pins;
    n.segments = wires;
    return n;
}

} // namespace

Component twoPinPart(const QString& refdes, const QString& cls, const QString& value, double x, const QString& netA,
                     const QString& netB)
{
    Component c;
    c.refdes = refdes;
    c.cls = cls;
    c.value = value;
    c.xy = QPointF(x, 254.0);
    const QString nets[] = {netA, netB};
    for (int i = 0; i < 2; ++i) {
        ComponentPin pin;
        pin.number = QString::number(i + 1);
        pin.net = nets[i];
        pin.wireXy = QPointF(x, i == 0 ? 215.9 : 292.1);
        pin.x = pin.wireXy.x() / 10.0;
        pin.y = pin.wireXy.y() / 10.0;
        c.pins.append(pin);
    }
    return c;
}

Project sampleDocument()
{
    Project doc;
    doc.components = {twoPinPart("R1", "resistor", "10k", 254.0, "VIN", "MID"),
                      twoPinPart("R2", "resistor", "4k7", 508.0, "MID", "GND"),
                      twoPinPart("C1", "capacitor", "100n", 762.0, "MID", "GND")};
    doc.nets = {net("VIN", {{"R1", "1"}}, {{QPointF(254.0, 215.9), QPointF(254.0, 177.8)}}),
                net("MID", {{"R1", "2"}, {"R2", "1"}, {"C1", "1"}},
                    {{QPointF(254.0, 292.1), QPointF(254.0, 330.2), QPointF(508.0, 330.2)},
                     {QPointF(508.0, 292.1), QPointF(508.0, 330.2)}}),
                net("GND", {{"R2", "2"}, {"C1", "2"}}, {})};
    BomMeta meta;
    meta.footprint = QStringLiteral("Resistor_SMD:R_0603_1608Metric");
    doc.bomMeta.insert(QStringLiteral("resistor|10k"), meta);
    return doc;
}

IsolatedApp::IsolatedApp()
{
    EXPECT_TRUE(dir.isValid());
    isolateUserSettings(dir.filePath("settings"));
    EXPECT_TRUE(copyTree(QStringLiteral(KELVORA_BIN_DIR "/config"), dir.filePath("app/config")));
    ProjectSession::setApplicationFolder(dir.filePath("app"));
    canvasDisplayFlags() = CanvasDisplayFlags();
}

IsolatedApp::~IsolatedApp()
{
    ProjectSession::setApplicationFolder(QString());
}

QString IsolatedApp::writeSample() const
{
    const QString netlist = path("doc.netlist.json");
    QString error;
    EXPECT_TRUE(sampleDocument().saveNetlistJson(netlist, path("doc.bom.csv"), &error)) << error.toStdString();
    return netlist;
}

Captured captureOutput(const std::function<int()>& run)
{
    QTemporaryFile outFile;
    QTemporaryFile errFile;
    Captured c;
    if (!outFile.open() || !errFile.open()) {
        ADD_FAILURE() << "cannot create capture files";
        return c;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = dup(1);
    const int savedErr = dup(2);
    dup2(outFile.handle(), 1);
    dup2(errFile.handle(), 2);
    c.status = run();
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
    outFile.seek(0);
    errFile.seek(0);
    c.out = QString::fromLocal8Bit(outFile.readAll());
    c.err = QString::fromLocal8Bit(errFile.readAll());
    return c;
}

QStringList linesStartingWith(const QString& text, const QString& start)
{
    QStringList found;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.startsWith(start))
            found.append(line);
    }
    return found;
}

} // namespace edittest
