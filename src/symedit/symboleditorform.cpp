// The panels filled from the open symbol and kept in step with the canvas: label texts, style
// controls, the shape list, the pin table, the unit controls, price rows, the form wiring, the
// symbol picker, the library list and the window title.
#include "symboleditor.h"

#include "model/libid.h"
#include "model/naturalorder.h"
#include "model/valueparsers.h"
#include "panels/weburl.h"
#include "symbols/pintype.h"
#include "symbols/symbollibrary.h"
#include "symedit/editorpinitem.h"
#include "symedit/primitiveitem.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGraphicsView>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeView>
#include <QUndoStack>

#include <algorithm>
#include <array>

namespace {

// Marks the picker's row of the symbol being drawn, which no library holds yet.
constexpr int UnsavedSymbolRole = Qt::UserRole + 2;

// Holds a cell widget's present row. The change handlers capture the widget and not the row, so a
// widget that is used again needs only a new value here.
const char* const kPinRowProperty = "symedit_pin_row";

// Built once, on the first call. The loop ends at NoConnect, so a pin type placed after it in the
// enum would be missing from the list.
const QStringList& electricalTypeNames()
{
    static const QStringList names = [] {
        QStringList all;
        for (int i = 0; i <= int(PinType::NoConnect); ++i)
            all.append(pinElectricalTypeName(PinType(i)));
        return all;
    }();
    return names;
}

// KiCad's pin shapes, line (0) .. non_logic (8).
const QStringList& graphicStyleNames()
{
    static const QStringList names = [] {
        QStringList all;
        for (int shape = 0; shape <= 8; ++shape)
            all.append(pinShapeName(shape));
        return all;
    }();
    return names;
}

// A table shows each cell widget handed to it at once, and a widget shown asks to be repainted
// wherever it lies; Qt then weighs every widget so marked against all its siblings. With five
// widgets in each of 2,000 rows that took seconds after every fill. A new widget is therefore put
// out of sight, below the rows shown, and this filter drops its request while it is still out of
// sight. The table's layout then moves it to its cell, and what comes into view, by that layout
// or by scrolling, is painted with the view.
class OffViewRepaintFilter : public QObject
{
public:
    // The view is also the parent, so the filter is deleted together with the table it reads.
    explicit OffViewRepaintFilter(QAbstractScrollArea* view)
        : QObject(view)
        , view(view)
    { }

    // Returning true drops the event. That happens only to a repaint request from a direct child
    // of the viewport whose rectangle lies wholly outside the visible area; all else passes on.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::UpdateLater || !watched->isWidgetType())
            return false;
        const auto* widget = static_cast<QWidget*>(watched);
        // In a viewport 300 high, a widget placed at y = 300 does not meet the rectangle, which
        // ends at row 299.
        return widget->parentWidget() == view->viewport() && !view->viewport()->rect().intersects(widget->geometry());
    }

private:
    QAbstractScrollArea* view;
};

// The order matters: the filter and the position below the viewport have to be in place before
// setCellWidget shows the widget. The table owns the widget from then on.
void putCellWidget(QTableWidget* table, QObject* repaintFilter, int row, int column, QWidget* widget)
{
    widget->installEventFilter(repaintFilter);
    widget->move(0, table->viewport()->height());
    table->setCellWidget(row, column, widget);
}

// Named with its alpha, so that a see-through outline colour shows as such.
QString swatchStyle(const QString& name)
{
    return QStringLiteral("QLabel { background: %1; border: 1px solid #444; }").arg(name);
}

} // namespace

// An unbound symbol shows a prefix with a question mark and the MPN as its value; a bound one
// shows its real designator and the value field. The prefix comes from referencePrefix, then from
// the prefix field, then falls back to "U".
void SymbolEditor::refreshLabelTexts()
{
    if (!scene)
        return;
    QString refText;
    QString valueText;
    if (boundRefdes.isEmpty()) {
        refText = referencePrefix.trimmed();
        if (refText.isEmpty() && prefixEdit) {
            refText = prefixEdit->text().trimmed();
            if (refText.endsWith(QLatin1Char('?')))
                refText.chop(1);
        }
        if (refText.isEmpty())
            refText = QStringLiteral("U");
        refText += QLatin1Char('?');
        valueText = mpnEdit ? mpnEdit->text().trimmed() : QString();
    } else {
        refText = boundRefdes;
        valueText = valueEdit ? valueEdit->text().trimmed() : QString();
    }
    scene->setLabelTexts(refText, valueText);
    scene->setLabelVisibility(showRefCheck ? showRefCheck->isChecked() : true,
                              showValueCheck ? showValueCheck->isChecked() : true);
    if (view)
        view->viewport()->update();
}

// Falls back to opaque black, "#ff000000", when nothing is selected or the selected shape has no
// stroke colour of its own.
void SymbolEditor::syncLineColorSwatch()
{
    if (!lineColorSwatch)
        return;
    const PrimitiveItem* first = firstSelectedPrimitive();
    const QColor colour =
        first && first->primitive().strokeColour.isValid() ? first->primitive().strokeColour : QColor(0, 0, 0);
    const QString name = colour.name(QColor::HexArgb);
    lineColorSwatch->setToolTip(name);
    lineColorSwatch->setStyleSheet(swatchStyle(name));
}

void SymbolEditor::syncLineWidth()
{
    if (!lineWidthSpin)
        return;
    const PrimitiveItem* first = firstSelectedPrimitive();
    // Showing the width must not pass for an edit by the user, which could write it back to the
    // shapes.
    const QSignalBlocker block(lineWidthSpin);
    lineWidthSpin->setValue(first ? first->primitive().strokeWidth : 0.1524);
}

// With nothing selected the fill combo keeps its last choice, while swatch and width go back to
// their defaults.
void SymbolEditor::syncStyleControls()
{
    if (const PrimitiveItem* first = firstSelectedPrimitive())
        selectComboItemByData(fillCombo, first->primitive().fillType);
    syncLineColorSwatch();
    syncLineWidth();
}

// Rebuilds the whole list. Each row stores the index of its shape in the scene's list, so the rows
// are out of date as soon as a shape is added or removed, and this has to run again.
void SymbolEditor::onScenePrimitivesChanged()
{
    if (!primitiveList || !scene)
        return;
    // Marks the selection changes made below as filling, to tell them from the user's own.
    primitiveListFilling = true;
    primitiveList->clear();
    const QList<PrimitiveItem*>& items = scene->primitiveItemList();
    for (qsizetype i = 0; i < items.size(); ++i) {
        auto* row = new QListWidgetItem(primitiveLabel(items[i]->primitive()));
        row->setData(Qt::UserRole, int(i));
        primitiveList->addItem(row);
        if (items[i]->isSelected()) {
            row->setSelected(true);
            // The Current flag moves only the current row. The rows selected before it stay
            // selected, so a multiple selection on the canvas survives the refill.
            primitiveList->setCurrentItem(row, QItemSelectionModel::Current);
        }
    }
    primitiveListFilling = false;
}

// Row n shows pins[n]. Cell widgets of earlier fills are used again where they exist, except for
// the Type combo, so a refill mostly sets values and row numbers rather than building widgets.
void SymbolEditor::fillPinTable()
{
    if (!pinTable)
        return;
    // Must come first: the row count and every row below are taken from pins.
    syncPinsFromScene();
    pinTableFilling = true;
    if (!pinCellRepaintFilter)
        pinCellRepaintFilter = new OffViewRepaintFilter(pinTable);
    // Rows cut off here lose their items and widgets; rows added have none yet, which is why each
    // cell is tested for null below.
    pinTable->setRowCount(int(pins.size()));
    for (int row = 0; row < pins.size(); ++row) {
        const symedit::EditablePin& pin = pins[row];
        for (int column : {0, 1}) {
            QTableWidgetItem* item = pinTable->item(row, column);
            if (!item) {
                item = new QTableWidgetItem;
                pinTable->setItem(row, column, item);
            }
            item->setText(column == 0 ? pin.number : pin.name);
        }

        // Widgets made for this row go into the table once they hold their values: a widget the
        // table shows marks itself for painting at every change, which in a long table costs a
        // walk over all the table's widgets for each (see putCellWidget).
        std::array<QWidget*, 7> made{};

        // The Type combo is made anew on every refill.
        auto* type = new QComboBox;
        type->addItems(electricalTypeNames());
        // findText gives -1 for a name that is not listed; the max turns that into the first
        // entry. The other combos of the row do the same.
        type->setCurrentIndex(std::max(0, int(type->findText(pinElectricalTypeName(pin.electricalType)))));
        type->setProperty(kPinRowProperty, row);
        // Connected after the index is set, so filling the combo calls no handler. The widgets
        // below can be connected from an earlier fill and need a signal blocker instead.
        connect(type, &QComboBox::currentIndexChanged, this, [this, type] { onPinCellWidgetChanged(type, 2); });
        made[2] = type;

        // A new row has no cell widget, and the cast of null is null, so one test covers it.
        auto* graphic = qobject_cast<QComboBox*>(pinTable->cellWidget(row, 3));
        if (!graphic) {
            graphic = new QComboBox;
            graphic->addItems(graphicStyleNames());
            connect(graphic, &QComboBox::currentIndexChanged, this,
                    [this, graphic] { onPinCellWidgetChanged(graphic, 3); });
            made[3] = graphic;
        }
        // Written on every fill, because a widget kept from before has to name the pin now in its
        // row.
        graphic->setProperty(kPinRowProperty, row);
        {
            const QSignalBlocker block(graphic);
            graphic->setCurrentIndex(std::max(0, int(graphic->findText(pinShapeName(pin.graphicStyle)))));
        }

        auto* rot = qobject_cast<QComboBox*>(pinTable->cellWidget(row, 4));
        if (!rot) {
            rot = new QComboBox;
            // The angle is stored as an int beside its text, so the lookup below goes by number
            // and not by label.
            for (int degrees : {0, 90, 180, 270})
                rot->addItem(QString::number(degrees), degrees);
            connect(rot, &QComboBox::currentIndexChanged, this, [this, rot] { onPinCellWidgetChanged(rot, 4); });
            made[4] = rot;
        }
        rot->setProperty(kPinRowProperty, row);
        {
            const QSignalBlocker block(rot);
            rot->setCurrentIndex(std::max(0, int(rot->findData(normalizedDegrees(pin.orientation)))));
        }

        auto* visible = qobject_cast<QCheckBox*>(pinTable->cellWidget(row, 5));
        if (!visible) {
            visible = new QCheckBox;
            connect(visible, &QCheckBox::toggled, this, [this, visible] { onPinCellWidgetChanged(visible, 5); });
            made[5] = visible;
        }
        visible->setProperty(kPinRowProperty, row);
        {
            const QSignalBlocker block(visible);
            visible->setChecked(pin.visible);
        }

        auto* unit = qobject_cast<QComboBox*>(pinTable->cellWidget(row, 6));
        if (!unit) {
            unit = new QComboBox;
            connect(unit, &QComboBox::currentIndexChanged, this, [this, unit] { onPinCellWidgetChanged(unit, 6); });
            made[6] = unit;
        }
        unit->setProperty(kPinRowProperty, row);
        {
            const QSignalBlocker block(unit);
            // A pin shared by every unit stays shared; it lists as such.
            QList<int> units;
            // With two units, a shared pin lists 0, 1, 2 and a pin of unit 1 lists 1, 2. A pin of
            // unit 4 lists 1 to 4, so its own unit can be shown even beyond unitCount.
            if (pin.unit == 0)
                units.append(0);
            for (int j = 1; j <= std::max(unitCount, pin.unit); ++j)
                units.append(j);
            // Filled again only when its units changed: an unchanged combo is not repainted.
            bool same = unit->count() == units.size();
            for (int k = 0; same && k < units.size(); ++k)
                same = unit->itemData(k).toInt() == units[k];
            if (!same) {
                unit->clear();
                for (int j : std::as_const(units))
                    unit->addItem(symedit::unitName(j), j);
            }
            // A negative unit is shown as unit 1; the pin itself is not changed.
            unit->setCurrentIndex(std::max(0, int(unit->findData(pin.unit < 0 ? 1 : pin.unit))));
        }
        // The table only displays the unit; the disabled combo takes no input.
        unit->setEnabled(false);

        // The index in made is the table column. Columns 0 and 1 hold plain text items, and a null
        // entry means the cell already has its widget.
        for (int column = 2; column < int(made.size()); ++column) {
            if (made[column])
                putCellWidget(pinTable, pinCellRepaintFilter, row, column, made[column]);
        }
    }
    // Runs while the filling flag is still set, and once for the whole table, after all cells have
    // their contents.
    pinTable->resizeColumnsToContents();
    pinTableFilling = false;

    // Shows the length of the first pin in the edited unit, or of the first pin of all if that
    // unit has none. Signals are blocked, so showing it does not set the length of other pins.
    if (!pins.isEmpty() && pinLengthSpin) {
        auto it = std::find_if(pins.begin(), pins.end(),
                               [this](const symedit::EditablePin& p) { return p.unit == editUnit; });
        const double length = it != pins.end() ? it->length : pins.first().length;
        const QSignalBlocker block(pinLengthSpin);
        pinLengthSpin->setValue(length);
    }
}

// Both controls are filled with signals blocked, so that showing the unit count or the edited unit
// is not taken for a request to change it. The combo keeps the unit number as data, apart from its
// label.
void SymbolEditor::fillUnitCombo()
{
    if (unitCountSpin) {
        const QSignalBlocker block(unitCountSpin);
        unitCountSpin->setValue(unitCount);
    }
    if (!editUnitCombo)
        return;
    const QSignalBlocker block(editUnitCombo);
    editUnitCombo->clear();
    for (int i = 1; i <= unitCount; ++i)
        editUnitCombo->addItem(tr("Unit %1").arg(symedit::unitName(i)), i);
    editUnitCombo->setCurrentIndex(std::max(0, int(editUnitCombo->findData(editUnit))));
}

// Lays a row out as choice button, source, up to four price breaks in columns 2 to 5, and stock in
// column 6. An error text takes the place of the prices, disables the button and leaves the source
// without a link.
void SymbolEditor::addPriceRow(const QString& source, const QString& currency, int stock, const QString& url,
                               const QList<PriceBreak>& breaks, double price, const QString& error)
{
    if (!priceTable)
        return;
    const int row = priceTable->rowCount();
    priceTable->insertRow(row);
    auto* use = new QRadioButton;
    use->setEnabled(error.isEmpty() && !url.isEmpty());
    // Checked before the connection is made, so marking the current source does not call
    // selectPriceSource.
    use->setChecked(error.isEmpty() && source.compare(priceSource, Qt::CaseInsensitive) == 0);
    // Source and url are captured by value, since the button outlives this call. The money helper
    // below may hold a reference because it is used only within it.
    connect(use, &QRadioButton::toggled, this, [this, source, url](bool on) {
        if (on)
            selectPriceSource(source, url);
    });
    // Suppliers answer in their own currencies, so every price names its own.
    auto money = [&currency](double amount) {
        // An amount of 0.05 in EUR reads "0.0500 EUR"; without a currency it reads "0.0500".
        const QString number = QString::number(amount, 'f', 4);
        return currency.trimmed().isEmpty() ? number : number + QLatin1Char(' ') + currency.trimmed();
    };
    priceTable->setCellWidget(row, 0, use);

    auto* sourceItem = new QTableWidgetItem(source);
    if (!error.isEmpty()) {
        sourceItem->setToolTip(error);
    } else if (!url.isEmpty()) {
        // The click handler below reads the link from this role. A row with an error stores none,
        // so a click on it opens nothing.
        sourceItem->setData(Qt::UserRole, url);
        sourceItem->setToolTip(url);
        sourceItem->setForeground(QColor(0, 102, 204));
    }
    priceTable->setItem(row, 1, sourceItem);
    if (!error.isEmpty()) {
        priceTable->setItem(row, 2, new QTableWidgetItem(error));
    } else if (!breaks.isEmpty()) {
        // Breaks are shown in the order given; from the fifth on they are left out, which keeps
        // column 6 free for the stock.
        for (int k = 0; k < 4 && k < breaks.size(); ++k)
            priceTable->setItem(
                row, 2 + k,
                new QTableWidgetItem(QStringLiteral("%1: %2").arg(breaks[k].quantity).arg(money(breaks[k].unitPrice))));
    } else {
        priceTable->setItem(row, 2, new QTableWidgetItem(price > 0.0 ? money(price) : QStringLiteral("n/a")));
    }
    // A negative stock stands for an unknown one and shows "n/a", while 0 is shown as a number.
    const QString stockText = !error.isEmpty() ? QStringLiteral("-")
        : stock < 0                            ? QStringLiteral("n/a")
                                               : QString::number(stock);
    priceTable->setItem(row, 6, new QTableWidgetItem(stockText));

    // This runs for each added row, and five rows would otherwise mean five handlers and a link
    // opened five times. It removes every listener of this signal on the table, so another one
    // connected elsewhere would be lost too.
    disconnect(priceTable, &QTableWidget::cellClicked, nullptr, nullptr);
    connect(priceTable, &QTableWidget::cellClicked, this, [this](int r, int column) {
        if (column != 1)
            return;
        const QTableWidgetItem* item = priceTable->item(r, 1);
        const QString link = item ? item->data(Qt::UserRole).toString() : QString();
        // The link comes from a supplier's answer or a project file: only a web link is opened.
        if (!link.isEmpty())
            openDatasheetUrl(link);
    });
}

// Needs all form fields to exist and should run once, since a second call would double each
// connection. The line edits use textEdited, which is sent for typing but not for setText, so
// filling the form from code does not count as an edit.
void SymbolEditor::connectFormSignals()
{
    for (QLineEdit* edit : {mpnEdit, footprintEdit, datasheetEdit, valueEdit, voltageEdit, mfrIdEdit, prefixEdit})
        connect(edit, &QLineEdit::textEdited, this, &SymbolEditor::onFormEdited);
    connect(voltageShowCheck, &QCheckBox::toggled, this, &SymbolEditor::onFormEdited);
    // A datasheet the user typed is always passed on by a save, even when it repeats the
    // product page that was shown in its place.
    connect(datasheetEdit, &QLineEdit::textEdited, this, [this] { datasheetSource.clear(); });
    // QTextEdit has no signal for typing alone, so this one also fires when code sets the text.
    connect(descriptionEdit, &QTextEdit::textChanged, this, &SymbolEditor::onFormEdited);
    connect(libraryCombo, &QComboBox::currentTextChanged, this, &SymbolEditor::onLibraryTextChanged);
    // textChanged is used here because the price list, the picker and the title have to follow a
    // name set by code as well.
    connect(mpnEdit, &QLineEdit::textChanged, this, &SymbolEditor::followMpnField);
    connect(libraryCombo, &QComboBox::currentTextChanged, this, &SymbolEditor::followMpnField);
}

// The price part is skipped for a bound part and during loading; the picker row and the title are
// brought up to date in every case.
void SymbolEditor::followMpnField()
{
    // A bound part keeps the part number it was bound with; the loaders price what they load.
    if (boundRefdes.isEmpty() && !loading) {
        const QString mpn = formPartNumber();
        // This slot also runs when only the library changes. The price table is refilled only for
        // a new part number; otherwise its status is shown again.
        if (mpn != priceMpn)
            fillPriceTable(mpn);
        else
            showPriceStatus();
    }
    showUnsavedSymbolRow();
    updateWindowTitle();
}

// Orders by parsed value first, then by name. Symbols whose value parses come before those whose
// value does not, which keeps the order consistent for std::sort when both kinds are mixed.
bool SymbolEditor::libIdLess(const QString& a, const QString& b, const QHash<QString, QString>& values)
{
    auto leaf = [](const QString& id) { return LibId::parse(id).name(); };
    double av = 0.0;
    double bv = 0.0;
    const bool aParses = parseSiValue(values.value(a), &av);
    const bool bParses = parseSiValue(values.value(b), &bv);
    // Equal values fall through to the name, so "1k" and "1000" do not tie. Names compare in
    // natural order, which puts R2 before R10.
    if (aParses && bParses && av != bv)
        return av < bv;
    if (aParses != bParses)
        return aParses;
    return naturalLess(leaf(a), leaf(b));
}

// Rebuilds the picker as a tree: the create row, then one group per library with its symbols. It
// then selects the open symbol or, when none is open, the one named by the library and MPN fields.
void SymbolEditor::refreshSymbolList()
{
    if (!symbolPicker || !symbolModel)
        return;
    QString wanted = m_currentLibId.trimmed();
    if (wanted.isEmpty() && mpnEdit && !mpnEdit->text().trimmed().isEmpty()) {
        const QString lib = libraryCombo ? libraryCombo->currentText().trimmed() : QString();
        wanted = lib.isEmpty() ? mpnEdit->text().trimmed() : lib + QLatin1Char(':') + mpnEdit->text().trimmed();
    }

    // Clearing the model and moving the index send signals. While this is set, the two open
    // handlers and showUnsavedSymbolRow return at once, so a rebuild opens no symbol.
    symbolListLoading = true;
    symbolModel->clear();
    auto* create = new QStandardItem(tr("Create New Component..."));
    // The create row carries an empty id in this role. Symbol rows carry their library id there,
    // which the handlers hand to openSymbol.
    create->setData(QString(), Qt::UserRole + 1);
    symbolModel->appendRow(create);

    QStandardItem* wantedItem = nullptr;
    QStandardItem* wantedGroup = nullptr;
    if (m_mainWindow && library) {
        // The map gives the groups in the order of their names; the symbols within a group are
        // sorted below.
        QMap<QString, QStringList> groups;
        QHash<QString, QString> values;
        for (auto it = library->symbols().constBegin(); it != library->symbols().constEnd(); ++it) {
            const QString& id = it.key();
            const LibId parts = LibId::parse(id);
            // An id without a library nickname becomes a group under its own name.
            const QString group = parts.hasNickname() ? parts.nickname() : id;
            const QString& leaf = parts.name();
            groups[group].append(id);
            if (partValueLookup) {
                // Looked up once for each symbol and kept, so that the many comparisons of the
                // sort do not repeat the lookup.
                const QString value = partValueLookup(leaf).trimmed();
                if (!value.isEmpty())
                    values.insert(id, value);
            }
        }
        QFont bold;
        bold.setWeight(QFont::Bold);
        for (auto g = groups.begin(); g != groups.end(); ++g) {
            auto* groupItem = new QStandardItem(g.key());
            groupItem->setFont(bold);
            // Enabled but not selectable: a heading can be clicked open, but not chosen as a
            // symbol.
            groupItem->setFlags(Qt::ItemIsEnabled);
            QStringList ids = g.value();
            std::sort(ids.begin(), ids.end(),
                      [&values](const QString& a, const QString& b) { return libIdLess(a, b, values); });
            for (const QString& id : ids) {
                const QString leaf = LibId::parse(id).name();
                const QString value = values.value(id);
                QString text = leaf;
                // A symbol RES1 with value 10k reads "RES1  (10k)"; a value that equals the name
                // is not repeated.
                if (!value.isEmpty() && value != leaf)
                    text += QStringLiteral("  (%1)").arg(value);
                auto* child = new QStandardItem(text);
                child->setData(id, Qt::UserRole + 1);
                const SymbolDef* def = library->find(id);
                const QString description = def ? def->description.trimmed() : QString();
                child->setToolTip(description.isEmpty() ? id : QStringLiteral("%1\n%2").arg(description, id));
                groupItem->appendRow(child);
                // Only remembered here. The group joins the model after its symbols are added, and
                // has no valid index before that.
                if (!wanted.isEmpty() && id == wanted) {
                    wantedItem = child;
                    wantedGroup = groupItem;
                }
            }
            symbolModel->appendRow(groupItem);
        }
    }
    const QString current = m_currentLibId.trimmed();
    if (!wantedItem && !current.isEmpty()) {
        // A symbol opened from a file outside the loaded libraries is still the one being edited:
        // the picker names it instead of offering to create a new one.
        auto* opened = new QStandardItem(LibId::parse(current).name());
        opened->setData(current, Qt::UserRole + 1);
        opened->setToolTip(sourceFilePath.isEmpty() ? current : QStringLiteral("%1\n%2").arg(current, sourceFilePath));
        // Row 1 is directly below the create row, so it belongs to no library group.
        symbolModel->insertRow(1, opened);
        symbolPicker->setRootModelIndex(QModelIndex());
        symbolPicker->setCurrentIndex(opened->row());
    } else if (wantedItem) {
        // The combo counts rows below its root index, so the group has to become the root before
        // the row number within it means anything.
        symbolPicker->setRootModelIndex(wantedGroup->index());
        symbolPicker->setCurrentIndex(wantedItem->row());
    } else {
        symbolPicker->setRootModelIndex(QModelIndex());
        symbolPicker->setCurrentIndex(0);
    }
    if (symbolTree) {
        // The tree goes back to the top level, so all groups are on offer even when the picker's
        // own root is a single group.
        symbolTree->setRootIndex(QModelIndex());
        symbolTree->collapseAll();
    }
    // Has to be cleared before the next call, which does nothing while it is set.
    symbolListLoading = false;
    showUnsavedSymbolRow();
}

// Keeps a row for the symbol being drawn at row 1, below the create row. It exists only while the
// picker stands on one of these two rows, the MPN field has a name and no library id is open;
// otherwise it is taken out again.
void SymbolEditor::showUnsavedSymbolRow()
{
    if (!symbolPicker || !symbolModel || symbolListLoading)
        return;
    // Inserting, removing and selecting rows below send signals too. The guard sets the flag back
    // on each return path.
    const QScopedValueRollback<bool> guard(symbolListLoading, true);
    QStandardItem* row = symbolModel->item(1);
    // Row 1 can also be a library group or a symbol opened from a file; only the role tells the
    // new row apart, and those others must not be removed.
    if (row && !row->data(UnsavedSymbolRole).toBool())
        row = nullptr;
    // Within a group, index 0 or 1 is a library symbol, so the row numbers count only at the top
    // level.
    const bool topLevel = !symbolPicker->rootModelIndex().isValid();
    const int current = symbolPicker->currentIndex();
    const bool onNewRow = topLevel && (current == 0 || (row && current == 1));
    const QString name = mpnEdit ? mpnEdit->text().trimmed() : QString();
    if (!onNewRow || name.isEmpty() || !m_currentLibId.trimmed().isEmpty()) {
        if (row) {
            // The selection moves off the row before it is removed, so the picker does not slide
            // to whatever comes next.
            if (topLevel && current == 1)
                symbolPicker->setCurrentIndex(0);
            symbolModel->removeRow(1);
        }
        return;
    }
    const QString text = tr("%1 (new, not saved yet)").arg(name);
    // This local name hides the library member; here it is the text of the library combo.
    const QString library = libraryCombo ? libraryCombo->currentText().trimmed() : QString();
    if (!row) {
        row = new QStandardItem(text);
        row->setData(true, UnsavedSymbolRole);
        symbolModel->insertRow(1, row);
    }
    row->setText(text);
    row->setToolTip(library.isEmpty() ? tr("Not in a library yet: Save writes it.")
                                      : tr("Not in a library yet: Save writes it to %1.").arg(library));
    symbolPicker->setCurrentIndex(1);
}

// Offers the symbol files on disk by name, plus the wanted library if it has no file. With an
// empty name the first entry after sorting is chosen.
void SymbolEditor::refreshLibraryCombo(const QString& libraryName)
{
    if (!libraryCombo)
        return;
    QStringList names;
    const QDir folder(symbolsDirectory());
    // completeBaseName cuts only the last suffix, so "my.parts.kicad_sym" is listed as "my.parts".
    for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("*.kicad_sym")}, QDir::Files, QDir::Name))
        names.append(file.completeBaseName());
    // A library named by the open symbol is offered also before its file exists; without one the
    // first library on disk is taken.
    const QString wanted = libraryName.trimmed();
    if (!wanted.isEmpty() && !names.contains(wanted))
        names.append(wanted);
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // Without this, clearing and filling would run onLibraryTextChanged and followMpnField for
    // texts that exist only in passing.
    const QSignalBlocker block(libraryCombo);
    libraryCombo->clear();
    libraryCombo->addItems(names);
    if (!wanted.isEmpty())
        libraryCombo->setCurrentText(wanted);
    else if (libraryCombo->count() > 0)
        libraryCombo->setCurrentIndex(0);
}

// Builds for example "Symbol Editor - ABC *": the name is left out if both the field and
// symbolName are empty, and the star shows unsaved changes.
void SymbolEditor::updateWindowTitle()
{
    QString title = tr("Symbol Editor");
    // The name a save gives the symbol: the MPN field's, as typed.
    QString name = mpnEdit ? mpnEdit->text().trimmed() : QString();
    if (name.isEmpty())
        name = symbolName.trimmed();
    if (!name.isEmpty())
        title += QStringLiteral(" - ") + name;
    if (isModified())
        title += QStringLiteral(" *");
    setWindowTitle(title);
}

// Reads the tree's current index and not the combo's row, which counts only within one group.
// Group headings are ignored here; a click on them is dealt with in onSymbolTreeClicked.
void SymbolEditor::onSymbolPickerActivated()
{
    if (symbolListLoading || !symbolTree)
        return;
    const QModelIndex index = symbolTree->currentIndex();
    if (!index.isValid() || symbolModel->hasChildren(index))
        return;
    // The symbol being drawn is already open.
    if (index.data(UnsavedSymbolRole).toBool()) {
        symbolPicker->hidePopup();
        return;
    }
    openSymbol(index.data(Qt::UserRole + 1).toString());
}

void SymbolEditor::onSymbolTreeClicked(const QModelIndex& index)
{
    if (symbolListLoading || !index.isValid())
        return;
    if (symbolModel->hasChildren(index)) {
        // A click on a heading opens or closes its group and loads nothing.
        symbolTree->setExpanded(index, !symbolTree->isExpanded(index));
        return;
    }
    // Opening this row would hand on an empty id, as it carries none, so the popup is just closed
    // and the drawing stays.
    if (index.data(UnsavedSymbolRole).toBool()) {
        symbolPicker->hidePopup();
        return;
    }
    openSymbol(index.data(Qt::UserRole + 1).toString());
}
