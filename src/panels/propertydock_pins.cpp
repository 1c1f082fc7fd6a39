// The Pins tab, the net panel of a selected wire segment and the jump to a pin.
#include "panels/propertydock.h"

#include "canvas/schematicscene.h"
#include "model/angles.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "symbols/custompartstore.h"
#include "symbols/pintype.h"
#include "symbols/symboldef.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineF>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>

#include <algorithm>

namespace {

// A component with hundreds of pins would make the table slow to build on every selection.
constexpr int kMaxPinRows = 256;

enum PinColumn { NumberColumn, NameColumn, TypeColumn, RotColumn, VisibleColumn, UnitColumn, NetsColumn };

QString netOfPin(const Component& c, const QString& number)
{
    for (const ComponentPin& pin : c.pins) {
        if (pin.number == number)
            return pin.net;
    }
    return {};
}

// The letter of a unit: A to Z, then numbers.
QString unitLetter(int unit)
{
    return unit >= 1 && unit <= 26 ? QString(QChar(64 + unit)) : QString::number(unit);
}

// The symbol's pins that the placed unit draws: its own and those every unit shares; the whole
// symbol when it has no units.
QList<SymbolPin> placedUnitPins(const SymbolDef& symbol, const Component& c)
{
    if (symbol.units.isEmpty())
        return symbol.pins;
    return symbol.pinsForUnit(std::max(c.unit, 1), std::max(c.bodyStyle, 1));
}

int componentPinIndex(const Component& c, const QString& number)
{
    for (int i = 0; i < c.pins.size(); ++i) {
        if (c.pins.at(i).number == number)
            return i;
    }
    return -1;
}

struct PinRow
{
    QString number, name, type, rot, visible, unit, nets;
    int componentPin = -1; // the component's pin of that number; -1 when it has none
};

void setRow(QTableWidget* table, int row, const PinRow& r)
{
    const QString texts[] = {r.number, r.name, r.type, r.rot, r.visible, r.unit, r.nets};
    for (int column = 0; column < 7; ++column) {
        auto* item = new QTableWidgetItem(texts[column]);
        // Pins are listed, not edited here.
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        table->setItem(row, column, item);
    }
}

} // namespace

void PropertyDock::clearPinTable()
{
    if (!pinTable)
        return;
    const QSignalBlocker blocker(pinTable);
    pinTable->setRowCount(0);
    pinRowComponentPins.clear();
}

void PropertyDock::fillPinLabelControls(const SymbolDef* symbol)
{
    shown.hidePinNumbers = symbol ? int(symbol->pinNumbersHidden) : -1;
    shown.hidePinNames = symbol ? int(symbol->pinNamesHidden) : -1;
    shown.pinNameOffset = symbol ? symbol->pinNameOffset : -1.0;
    if (!hidePinNumbersCheck)
        return;
    hidePinNumbersCheck->setChecked(symbol && symbol->pinNumbersHidden);
    hidePinNamesCheck->setChecked(symbol && symbol->pinNamesHidden);
    pinNameOffsetSpin->setValue(symbol ? symbol->pinNameOffset : 0.0);
    // A symbol without a library file has nowhere to keep the settings.
    const bool editable = symbol && !symbol->sourceFile.isEmpty();
    for (QWidget* w : std::initializer_list<QWidget*>{hidePinNumbersCheck, hidePinNamesCheck, pinNameOffsetSpin})
        w->setEnabled(editable);
}

void PropertyDock::fillPinTable(const Component& c, const SymbolDef* symbol)
{
    if (!pinTable)
        return;
    // A part of several units is one of them on the sheet: it lists that unit's pins, with the
    // nets they are on.
    const QList<SymbolPin> drawn = symbol ? placedUnitPins(*symbol, c) : QList<SymbolPin>();
    const QString unit = symbol && !symbol->units.isEmpty() ? unitLetter(std::max(c.unit, 1)) : QStringLiteral("A");
    // The stored part lists the pins of every unit; the placed unit has those the component has.
    const bool oneUnit = !symbol || symbol->units.isEmpty() || c.pins.isEmpty();

    QList<PinRow> rows;
    const CustomPartStore* store = doc ? doc->partStore : nullptr;
    const QString ownMpn = c.ownMpn.trimmed();
    QList<CustomPartPin> storedPins;
    if (c.hasOwnMpn() && store && store->contains(ownMpn))
        storedPins = store->get(ownMpn).pins;

    if (!storedPins.isEmpty()) {
        for (const CustomPartPin& pin : std::as_const(storedPins)) {
            if (oneUnit || componentPinIndex(c, pin.number) >= 0)
                rows << PinRow{pin.number, pin.name, {}, {}, {}, unit, netOfPin(c, pin.number)};
        }
    } else if (!drawn.isEmpty()) {
        for (const SymbolPin& pin : drawn) {
            rows << PinRow{pin.number,
                           pin.name,
                           pinElectricalTypeName(pin.electricalType),
                           QString::number(normalizedDegrees(pin.angle)),
                           pin.visible ? QStringLiteral("yes") : QStringLiteral("no"),
                           unit,
                           netOfPin(c, pin.number)};
        }
    } else {
        for (const ComponentPin& pin : c.pins)
            rows << PinRow{pin.number, pin.name, {}, {}, {}, QStringLiteral("A"), pin.net};
    }

    pinRowComponentPins.clear();
    {
        const QSignalBlocker blocker(pinTable);
        const int count = int(std::min<qsizetype>(rows.size(), kMaxPinRows));
        pinTable->setRowCount(0);
        pinTable->setRowCount(count);
        for (int row = 0; row < count; ++row) {
            setRow(pinTable, row, rows.at(row));
            pinRowComponentPins.append(componentPinIndex(c, rows.at(row).number));
        }
    }
    pinTable->resizeColumnsToContents();
}

bool PropertyDock::showWireSegment()
{
    const QList<QPair<QString, int>> segments = sceneRef->selectedWireSegments();
    if (segments.size() != 1)
        return false;
    const QString& name = segments.first().first;
    const int segment = segments.first().second;
    const int netIndex = doc->indexOfNet(name);
    if (netIndex < 0 || segment < 0 || segment >= doc->nets.at(netIndex).segments.size())
        return false;
    const Net& net = doc->nets.at(netIndex);
    const QList<QPointF>& points = net.segments.at(segment);

    container->hide();
    netPanel->show();
    statusLabel->setText(tr("WIRE: %1 (seg %2)").arg(net.name).arg(segment));
    netNameEdit->setText(net.name);
    currentNetName = net.name;
    exportNetLabelCheck->setChecked(net.showLabel);
    shownExportLabel = net.showLabel ? 1 : 0;

    if (points.size() >= 2) {
        const QPointF a = points.first();
        const QPointF b = points.last();
        endpointsLabel->setText(QStringLiteral("(%1, %2)  ->  (%3, %4)")
                                    .arg(a.x(), 0, 'f', 1)
                                    .arg(a.y(), 0, 'f', 1)
                                    .arg(b.x(), 0, 'f', 1)
                                    .arg(b.y(), 0, 'f', 1));
    } else {
        endpointsLabel->clear();
    }
    double length = 0.0;
    for (int i = 1; i < points.size(); ++i)
        length += QLineF(points.at(i - 1), points.at(i)).length();
    lengthLabel->setText(QString::number(length, 'f', 1));
    return true;
}

void PropertyDock::showPinProperties(int componentIndex, int pinIndex)
{
    buildPages();
    if (!tabWidget || !pinTable)
        return;
    // The refresh below (or the next one) keeps this tab instead of returning to "Properties".
    pinTabRequested = true;
    if (!(selection.size() == 1 && selection.first() == componentIndex))
        refresh();
    tabWidget->setCurrentIndex(pinsTabIndex);
    // The row of that pin of the component, found by its number.
    const int row = pinIndex >= 0 ? int(pinRowComponentPins.indexOf(pinIndex)) : -1;
    if (row >= 0 && row < pinTable->rowCount()) {
        pinTable->selectRow(row);
        pinTable->scrollToItem(pinTable->item(row, 0));
    }
}
