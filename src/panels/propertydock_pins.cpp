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

QString unitLabel(const SymbolDef& symbol, const QString& number)
{
    for (const SymbolUnit& unit : symbol.units) {
        if (unit.unit < 1)
            continue;
        for (const SymbolPin& pin : unit.pins) {
            if (pin.number == number)
                return unit.unit <= 26 ? QString(QChar(64 + unit.unit)) : QString::number(unit.unit);
        }
    }
    return QStringLiteral("A");
}

struct PinRow
{
    QString number, name, type, rot, visible, unit, nets;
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
    QList<PinRow> rows;
    const CustomPartStore* store = doc ? doc->partStore : nullptr;
    const QString ownMpn = c.ownMpn.trimmed();
    QList<CustomPartPin> storedPins;
    if (c.hasOwnMpn() && store && store->contains(ownMpn))
        storedPins = store->get(ownMpn).pins;

    if (!storedPins.isEmpty()) {
        for (const CustomPartPin& pin : std::as_const(storedPins))
            rows << PinRow{pin.number, pin.name, {}, {}, {}, QStringLiteral("A"), netOfPin(c, pin.number)};
    } else if (symbol) {
        for (const SymbolPin& pin : symbol->pins) {
            rows << PinRow{pin.number,
                           pin.name,
                           pinElectricalTypeName(pin.electricalType),
                           QString::number(normalizedDegrees(pin.angle)),
                           pin.visible ? QStringLiteral("yes") : QStringLiteral("no"),
                           unitLabel(*symbol, pin.number),
                           netOfPin(c, pin.number)};
        }
    } else {
        for (const ComponentPin& pin : c.pins)
            rows << PinRow{pin.number, pin.name, {}, {}, {}, QStringLiteral("A"), pin.net};
    }

    {
        const QSignalBlocker blocker(pinTable);
        const int count = int(std::min<qsizetype>(rows.size(), kMaxPinRows));
        pinTable->setRowCount(0);
        pinTable->setRowCount(count);
        for (int row = 0; row < count; ++row)
            setRow(pinTable, row, rows.at(row));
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
    if (pinIndex >= 0 && pinIndex < pinTable->rowCount()) {
        pinTable->selectRow(pinIndex);
        pinTable->scrollToItem(pinTable->item(pinIndex, 0));
    }
}
