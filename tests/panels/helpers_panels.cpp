/*
 * Supplies the panel tests with components, symbols and a scene to select in. The fixture's SetUp
 * isolates the settings and creates an empty scene; a test fills project and library, calls
 * rebuildScene, and then selects items by component index or by net and segment.
 */
#include "helpers_panels.h"
#include "symbolbuilders.h"

#include "canvas/componentitem.h"
#include "canvas/wireitem.h"
#include "testsettings.h"

#include <QSettings>
#include <QTest>

namespace paneltest {

Component part(const QString& refdes, const QString& cls, const QString& value, const QString& symbolRef, int pinCount,
               const QStringList& nets)
{
    Component c;
    c.refdes = refdes;
    c.cls = cls;
    c.value = value;
    c.symbolRef = symbolRef;
    c.xy = QPointF(100, 100);
    // Pins are numbered from 1 and stand 20 apart on one line: the third is number 3 at (140,
    // 140). QStringList::value returns an empty string past the end, so nets may be shorter than
    // the pin count.
    for (int i = 0; i < pinCount; ++i) {
        ComponentPin p;
        p.number = QString::number(i + 1);
        p.net = nets.value(i);
        p.wireXy = QPointF(100 + 20 * i, 140);
        c.pins << p;
    }
    return c;
}

void doubleClick(QWidget* widget, const QPoint& pos)
{
    // The first click is sent in full before the double click, so that handlers reacting to a
    // plain press or release run as well.
    QTest::mousePress(widget, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
}

namespace {

SymbolPin symbolPin(const QString& number, const QString& name, double x, double y, int angle,
                    PinType type = PinType::Passive)
{
    return makeSymbolPin(number, name, x, y, angle, 2.54, type);
}

} // namespace

SymbolDef resistorSymbol()
{
    SymbolDef s;
    s.libId = QStringLiteral("Device:R");
    s.name = QStringLiteral("R");
    s.primitives = {rectanglePrimitive(-1.016, -2.54, 1.016, 2.54)};
    // The pins lie at 3.81 above and below the centre, 1.27 beyond the body, which ends at 2.54.
    s.pins = {symbolPin("1", "~", 0, 3.81, 270), symbolPin("2", "~", 0, -3.81, 90)};
    return s;
}

SymbolDef dualUnitSymbol()
{
    SymbolDef s;
    s.libId = QStringLiteral("Custom:DUAL");
    s.name = QStringLiteral("DUAL");
    s.unitCount = 2;
    SymbolUnit a;
    a.unit = 1;
    a.primitives = {rectanglePrimitive(-5.08, -5.08, 5.08, 5.08)};
    a.pins = {symbolPin("1", "OUT", 7.62, 0, 180, PinType::Output),
              symbolPin("2", "-", -7.62, -2.54, 0, PinType::Input),
              symbolPin("3", "+", -7.62, 2.54, 0, PinType::Input)};
    // Unit 2 starts as a copy and so shares the body outline; only its unit number and pins are
    // replaced.
    SymbolUnit b = a;
    b.unit = 2;
    b.pins = {symbolPin("7", "OUT", 7.62, 0, 180, PinType::Output),
              symbolPin("6", "-", -7.62, -2.54, 0, PinType::Input),
              symbolPin("5", "+", -7.62, 2.54, 0, PinType::Input)};
    s.units = {a, b};
    // The symbol's own list holds the pins of both units in the order 1, 2, 3, 7, 6, 5. The two
    // changes below therefore reach pin 5 in this list only; the copy in unit 2 was made earlier
    // and keeps its angle of 0.
    s.pins = a.pins + b.pins;
    s.pins.last().visible = false;
    s.pins.last().angle = -90;
    s.primitives = a.primitives;
    return s;
}

void PanelTest::SetUp()
{
    // Settings and parts both live below this temporary folder, so nothing else can be prepared
    // without it.
    ASSERT_TRUE(dir.isValid());
    isolateUserSettings(dir.filePath(QStringLiteral("settings")));
    store.setDirectory(dir.filePath(QStringLiteral("parts")));
    project.partStore = &store;
    scene = std::make_unique<SchematicScene>();
}

void PanelTest::rebuildScene()
{
    // The library is set first so that symbols can be found while the items are being built.
    scene->setLibrary(&library);
    scene->rebuildFromProject(&project);
}

void PanelTest::selectComponents(const QList<int>& indices)
{
    scene->clearSelection();
    for (QGraphicsItem* item : scene->items()) {
        // The type is checked before the static_cast, since the scene also holds other items such
        // as wires. Matching uses the stored component index and not the order of items(), and an
        // index without an item is ignored.
        if (item->type() != ComponentItem::Type)
            continue;
        if (indices.contains(static_cast<ComponentItem*>(item)->componentIndex()))
            item->setSelected(true);
    }
}

void PanelTest::selectWire(const QString& netName, int segmentIndex)
{
    scene->clearSelection();
    for (QGraphicsItem* item : scene->items()) {
        if (item->type() != WireItem::Type)
            continue;
        auto* wire = static_cast<WireItem*>(item);
        // Name and segment must both match. If no wire does, the selection simply stays empty.
        if (wire->netName == netName && wire->segmentIndex == segmentIndex)
            wire->setSelected(true);
    }
}

} // namespace paneltest
