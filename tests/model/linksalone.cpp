// Links against the model library alone (every object of it) and calls every operation of the
// document records, so that an operation defined in a library above the model fails the link.
#include <QTemporaryDir>

#include "model/netlistload.h"
#include "model/project.h"

int main()
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    Project project;
    project.ensureFirstSheet(QStringLiteral("Sheet 1"));
    Component c;
    c.refdes = QStringLiteral("R1");
    c.cls = QStringLiteral("resistor");
    c.ownMpn = QStringLiteral("RC0603");
    ComponentPin pin;
    pin.number = QStringLiteral("1");
    c.pins.append(pin);
    project.components.append(c);
    Net net;
    net.name = project.newAnonNetName();
    net.pins.append({c.refdes, pin.number});
    project.nets.append(net);
    project.storeActiveSheet();
    project.loadSheet(0);
    project.snapAll(12.7, 1.27);
    project.assignNetNames();
    QString reference;
    QString number;
    const bool named = project.nets.first().primaryPinRef(&reference, &number);
    const bool counted = project.indexOfNet(project.nets.first().name) == 0 && project.pinCount() == 1 &&
        !project.deviceNameFor(c).isEmpty() && c.hasOwnMpn();

    QString error;
    const QString path = dir.filePath(QStringLiteral("doc.netlist.json"));
    const bool saved = project.saveNetlistJson(path, dir.filePath(QStringLiteral("doc.bom.csv")), &error) &&
        project.exportBomCsv(dir.filePath(QStringLiteral("other.bom.csv")), &error);
    Project back;
    const bool loaded = loadNetlistJson(path, back, &error) && back.components.size() == 1;
    project.clear();
    return named && counted && saved && loaded ? 0 : 1;
}
