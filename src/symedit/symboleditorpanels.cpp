// The three panels of the symbol editor (Properties, Pins, Shapes) and the wiring of their
// controls.
#include "symboleditor.h"

#include "model/componentclasses.h"
#include "model/partkeys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Each entry carries its TextAnchor value as item data, so a reader should take currentData() and
// not the row number, which only matches the enum if both happen to be in the same order. Adding
// the first entry to an empty combo makes it current, so a fresh combo stands at Top until
// something else is set.
QComboBox* makeAnchorCombo(QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->addItem(QObject::tr("Top"), int(TextAnchor::Top));
    combo->addItem(QObject::tr("Bottom"), int(TextAnchor::Bottom));
    combo->addItem(QObject::tr("Left"), int(TextAnchor::Left));
    combo->addItem(QObject::tr("Right"), int(TextAnchor::Right));
    combo->addItem(QObject::tr("Free"), int(TextAnchor::Free));
    return combo;
}

// Passing the parent to the constructor installs the form as that widget's layout, so the parent
// must not already have one. The growth policy lets line edits and combos fill the width of the
// row, while fields with a fixed horizontal size keep it.
QFormLayout* makeForm(QWidget* parent)
{
    auto* form = new QFormLayout(parent);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return form;
}

// A line edit with a check box beside it, in one row of a form.
QWidget* rowWithCheck(QWidget* field, QCheckBox* check)
{
    // The row starts without a parent. The layout makes both controls its children, and the form
    // takes the row over in addRow(), so the whole chain is deleted with the panel. A row that is
    // never added to a form would have to be deleted by the caller.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // Only the field gets a stretch factor, so it takes the spare width and the check box stays at
    // its natural size beside it.
    layout->addWidget(field, 1);
    layout->addWidget(check);
    return row;
}

} // namespace

// Builds the Properties panel and returns it without a parent, so the caller must place it
// somewhere that takes ownership. It also creates controls that it does not lay out itself: the
// two hide boxes, the pin name offset and the two default anchor combos. buildPinsPanel() uses
// those pointers directly, so this method has to run first. Apart from the unit controls and the
// price button, the signals are connected later, in connectPinControls() and
// connectShapeControls().
QWidget* SymbolEditor::buildPropertiesPanel()
{
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);

    auto* device = new QGroupBox(tr("Device"));
    QFormLayout* deviceForm = makeForm(device);
    symbolPicker = new QComboBox;
    symbolPicker->setObjectName(QStringLiteral("symedit_symbolPicker"));
    symbolPicker->setMinimumWidth(220);
    symbolPicker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    symbolPicker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    symbolPicker->setMinimumContentsLength(24);
    symbolPicker->setToolTip(tr("Pick a symbol from the library to edit it, or choose \"Create New Component...\" "
                                "to author a fresh symbol."));
    // The picker starts disabled because its model is still empty at this point. Whoever fills the
    // model has to enable it as well.
    symbolPicker->setEnabled(false);
    // A tree replaces the combo's usual flat popup list so that entries can be nested and
    // expanded. Its minimum width of 320 is larger than the picker's 220, which leaves room for
    // indented names when the popup opens.
    symbolTree = new QTreeView;
    symbolTree->setHeaderHidden(true);
    symbolTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    symbolTree->setItemsExpandable(true);
    symbolTree->setRootIsDecorated(true);
    symbolTree->setSelectionMode(QAbstractItemView::SingleSelection);
    symbolTree->setMinimumWidth(320);
    symbolTree->setMinimumHeight(360);
    // The model belongs to the editor, not to the combo, so it lives as long as the editor does.
    // The combo takes ownership of the tree in setView() and gives it this same model, so filling
    // symbolModel once serves both.
    symbolModel = new QStandardItemModel(this);
    symbolPicker->setModel(symbolModel);
    symbolPicker->setView(symbolTree);
    symbolPickerLabel = new QLabel;
    deviceForm->addRow(symbolPickerLabel, symbolPicker);
    // The row label is created without text, so this call has to come after symbolPickerLabel
    // exists.
    showPickerLabel();

    classCombo = new QComboBox;
    classCombo->setObjectName(QStringLiteral("symedit_classCombo"));
    classCombo->setEditable(false);
    classCombo->setInsertPolicy(QComboBox::NoInsert);
    classCombo->addItems(builtinClassNames());
    // addItems() on an empty combo selects row 0. Setting -1 clears that, so an unset class shows
    // as blank and is not mistaken for the first class in the list. Code that reads the index must
    // therefore expect -1.
    classCombo->setCurrentIndex(-1);
    classCombo->setToolTip(tr("Component class. Shows the friendly label but stores the internal class string. "
                              "Editable for a standalone symbol; locked when opened from a placed component (it is "
                              "an identity field)."));
    deviceForm->addRow(tr("Class:"), classCombo);

    libraryCombo = new QComboBox;
    libraryCombo->setObjectName(QStringLiteral("symedit_libraryCombo"));
    libraryCombo->setEditable(true);
    // Pressing Enter on a typed name does not add it to the list. The new name exists only as the
    // edit text, so it has to be read with currentText(), since the current index may still point
    // to an older entry or to none.
    libraryCombo->setInsertPolicy(QComboBox::NoInsert);
    libraryCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    libraryCombo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    libraryCombo->setToolTip(tr("Pick an existing library or type a new name. The symbol is saved into "
                                "<library>.kicad_sym."));
    // Fills the list starting from customLibraryNickname. The call needs libraryCombo to be set
    // already, so it cannot move above the combo's creation.
    refreshLibraryCombo(customLibraryNickname);
    deviceForm->addRow(tr("Library:"), libraryCombo);
    layout->addWidget(device);

    auto* fields = new QGroupBox(tr("Symbol properties"));
    QFormLayout* form = makeForm(fields);
    mpnEdit = new QLineEdit;
    mpnEdit->setObjectName(QStringLiteral("symedit_mpnEdit"));
    mpnEdit->setPlaceholderText(newSymbolMpnHint());
    mpnEdit->setToolTip(tr("The part's manufacturer part number. Becomes the symbol name and the library id leaf. "
                           "Required to create a new component."));
    form->addRow(tr("MPN:"), mpnEdit);

    // "U" is real text and not a placeholder, so a new symbol has a reference prefix even if the
    // user never touches this field. The MPN and Value fields show hints only and read as empty
    // until something is typed.
    prefixEdit = new QLineEdit(QStringLiteral("U"));
    prefixEdit->setObjectName(QStringLiteral("symedit_prefixEdit"));
    showRefCheck = new QCheckBox(tr("Show"));
    showRefCheck->setObjectName(QStringLiteral("symedit_showRefCheck"));
    showRefCheck->setChecked(false);
    showRefCheck->setToolTip(tr("Show the Reference label (acts on the bound component when opened from a placed "
                                "one)."));
    form->addRow(tr("Reference:"), rowWithCheck(prefixEdit, showRefCheck));

    valueEdit = new QLineEdit;
    valueEdit->setObjectName(QStringLiteral("symedit_valueEdit"));
    valueEdit->setPlaceholderText(tr("Schematic value (e.g. 10k)"));
    valueEdit->setToolTip(tr("The schematic Value shown on the sheet. Independent of the Name/MPN (e.g. a "
                             "resistor's \"10k\")."));
    showValueCheck = new QCheckBox(tr("Show"));
    showValueCheck->setObjectName(QStringLiteral("symedit_showValueCheck"));
    showValueCheck->setChecked(false);
    showValueCheck->setToolTip(tr("Show the Value label (acts on the bound component when opened from a placed one)."));
    form->addRow(tr("Value:"), rowWithCheck(valueEdit, showValueCheck));

    voltageEdit = new QLineEdit;
    voltageEdit->setObjectName(QStringLiteral("symedit_voltageEdit"));
    voltageEdit->setPlaceholderText(tr("Voltage rating (e.g. 100V)"));
    voltageEdit->setToolTip(tr("Voltage rating shown on its own line under the value. Editable only here; placed "
                               "instances of this symbol follow on Save."));
    voltageShowCheck = new QCheckBox(tr("Show"));
    voltageShowCheck->setObjectName(QStringLiteral("symedit_voltageShowCheck"));
    // Unlike the Reference and Value boxes, this one starts checked, so a voltage that is typed in
    // is shown unless the user turns it off.
    voltageShowCheck->setChecked(true);
    voltageShowCheck->setToolTip(tr("Show the voltage under the value on the canvas AND as a visible field in the "
                                    "exported KiCad schematic. Unchecked hides it in both (the data is kept)."));
    form->addRow(tr("Voltage:"), rowWithCheck(voltageEdit, voltageShowCheck));

    footprintEdit = new QLineEdit;
    footprintEdit->setObjectName(QStringLiteral("symedit_footprintEdit"));
    footprintEdit->setPlaceholderText(tr("<lib>:<MPN> or footprint name"));
    form->addRow(tr("Footprint:"), footprintEdit);
    mfrIdEdit = new QLineEdit;
    mfrIdEdit->setObjectName(QStringLiteral("symedit_mfrIdEdit"));
    mfrIdEdit->setPlaceholderText(tr("e.g. JLCPCB / LCSC part id"));
    mfrIdEdit->setToolTip(tr("Manufacturer / supplier order id (e.g. a JLCPCB or LCSC part number)."));
    form->addRow(tr("Mfr ID:"), mfrIdEdit);
    datasheetEdit = new QLineEdit;
    datasheetEdit->setObjectName(QStringLiteral("symedit_datasheetEdit"));
    datasheetEdit->setPlaceholderText(tr("Datasheet URL"));
    form->addRow(tr("Datasheet:"), datasheetEdit);
    descriptionEdit = new QTextEdit;
    descriptionEdit->setObjectName(QStringLiteral("symedit_descriptionEdit"));
    // A text edit would otherwise grow to take the spare height of the panel and push the fields
    // below it down.
    descriptionEdit->setMaximumHeight(60);
    form->addRow(tr("Description:"), descriptionEdit);

    unitCountSpin = new QSpinBox;
    unitCountSpin->setObjectName(QStringLiteral("symedit_unitCountSpin"));
    // The spin box clamps to this range, so a count of 0 becomes 1 and a count of 120 becomes 99.
    // Code that sets a larger count from a symbol would silently lose the units above 99.
    unitCountSpin->setRange(1, 99);
    unitCountSpin->setValue(1);
    unitCountSpin->setToolTip(tr("Number of interchangeable units (gates / parts) in this symbol."));
    unitCountSpin->setEnabled(false);
    form->addRow(tr("Number of units:"), unitCountSpin);
    editUnitCombo = new QComboBox;
    editUnitCombo->setObjectName(QStringLiteral("symedit_editUnitCombo"));
    editUnitCombo->setToolTip(tr("Which unit the canvas below is editing. Read-only."));
    editUnitCombo->setEnabled(false);
    form->addRow(tr("Edit unit:"), editUnitCombo);
    layout->addWidget(fields);

    // The two hide boxes and the offset spin box have no parent yet. buildPinsPanel() puts them
    // into its rows, and only then are they owned by a widget.
    hidePinNumbersCheck = new QCheckBox(tr("Hide pin numbers"));
    hidePinNumbersCheck->setObjectName(QStringLiteral("symedit_hidePinNumbersCheck"));
    hidePinNumbersCheck->setToolTip(tr("Hide ALL pin numbers on this symbol (every instance)."));
    hidePinNamesCheck = new QCheckBox(tr("Hide pin names"));
    hidePinNamesCheck->setObjectName(QStringLiteral("symedit_hidePinNamesCheck"));
    hidePinNamesCheck->setToolTip(tr("Hide ALL pin names on this symbol (every instance)."));
    pinNameOffsetSpin = new QDoubleSpinBox;
    pinNameOffsetSpin->setObjectName(QStringLiteral("symedit_pinNameOffsetSpin"));
    pinNameOffsetSpin->setRange(0.0, 10.0);
    pinNameOffsetSpin->setSingleStep(0.127);
    // The default of two decimals would round a step of 0.127 to 0.13. With four, one step up from
    // 0 gives 0.127 and the next gives 0.254.
    pinNameOffsetSpin->setDecimals(4);
    pinNameOffsetSpin->setSuffix(QStringLiteral(" mm"));
    pinNameOffsetSpin->setValue(0.0);
    pinNameOffsetSpin->setToolTip(tr("Distance each pin NAME is offset from the pin. 0 = name on the pin."));

    // Connected after the starting values are set, so building the panel does not call the slots.
    // Both controls are disabled, but that only stops the user: a change made by code still emits.
    // Raising the count from 1 to 4 calls onUnitCountChanged(), and adding the first entry to the
    // empty unit combo moves its index from -1 to 0 and calls onEditUnitChanged(). Code that fills
    // them without wanting this must block their signals.
    connect(unitCountSpin, &QSpinBox::valueChanged, this, &SymbolEditor::onUnitCountChanged);
    connect(editUnitCombo, &QComboBox::currentIndexChanged, this, &SymbolEditor::onEditUnitChanged);

    // The editor is only a temporary parent for these two combos. buildPinsPanel() moves them to
    // its own panel and hides them there.
    refAnchorCombo = makeAnchorCombo(this);
    refAnchorCombo->setObjectName(QStringLiteral("symedit_refAnchorCombo"));
    valueAnchorCombo = makeAnchorCombo(this);
    valueAnchorCombo->setObjectName(QStringLiteral("symedit_valueAnchorCombo"));

    auto* price = new QGroupBox(tr("Price comparison"));
    auto* priceLayout = new QVBoxLayout(price);
    auto* priceRow = new QHBoxLayout;
    priceStatusLabel = new QLabel(tr("(no MPN)"));
    priceStatusLabel->setObjectName(QStringLiteral("symedit_priceLabel"));
    priceRefreshButton = new QPushButton(tr("Refresh"));
    priceRefreshButton->setObjectName(QStringLiteral("symedit_priceRefresh"));
    priceRefreshButton->setToolTip(tr("Re-query Mouser + DigiKey unit price + stock for the bound component's\nMPN. "
                                      "Requires the matching API keys in Preferences > Keys."));
    // Enabled once there is an MPN to ask about (fillPriceTable).
    priceRefreshButton->setEnabled(false);
    connect(priceRefreshButton, &QPushButton::clicked, this, &SymbolEditor::refreshPriceComparison);
    priceRow->addWidget(priceStatusLabel, 1);
    priceRow->addWidget(priceRefreshButton);
    priceLayout->addLayout(priceRow);
    // The seven columns must stay in step with the seven header labels below, and code that fills
    // a row has to use the same order, with Use in column 0 and Stock in column 6. The table
    // starts with no rows, and cells can be neither typed into nor selected.
    priceTable = new QTableWidget(0, 7);
    priceTable->setObjectName(QStringLiteral("symedit_priceTable"));
    priceTable->setHorizontalHeaderLabels(
        {tr("Use"), tr("Source"), tr("Qty 1"), tr("Qty 2"), tr("Qty 3"), tr("Qty 4"), tr("Stock")});
    priceTable->horizontalHeader()->setStretchLastSection(true);
    priceTable->verticalHeader()->setVisible(false);
    priceTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    priceTable->setSelectionMode(QAbstractItemView::NoSelection);
    priceTable->setMaximumHeight(120);
    priceLayout->addWidget(priceTable);
    layout->addWidget(price);

    // Kept as a hidden child of the editor, so it can hold text without taking part in the layout.
    // Without hide() it would appear in the editor's top left corner, because no layout places it.
    targetPathEdit = new QLineEdit(this);
    targetPathEdit->setObjectName(QStringLiteral("symedit_targetPathEdit"));
    targetPathEdit->hide();
    // The stretch takes the spare height, so the group boxes stay together at the top when the
    // panel is taller than its contents.
    layout->addStretch(1);
    return panel;
}

// Builds the Pins panel around the pin table and returns it without a parent. It takes over
// controls made by buildPropertiesPanel(), so calling it before that method would use pointers
// that are not set yet.
QWidget* SymbolEditor::buildPinsPanel()
{
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(6, 6, 6, 6);

    // The order of the labels fixes the meaning of each column: 0 is the number, 1 the name and so
    // on up to 6 for the unit. onPinTableEdited() is told only a row and a column, so moving a
    // label means changing the code that reads and fills the cells too.
    pinTable = new QTableWidget(0, 7);
    pinTable->setObjectName(QStringLiteral("symedit_pinTable"));
    pinTable->setHorizontalHeaderLabels(
        {tr("Number"), tr("Name"), tr("Type"), tr("Graphic"), tr("Rot"), tr("Visible"), tr("Unit")});
    pinTable->horizontalHeader()->setStretchLastSection(true);
    pinTable->verticalHeader()->setVisible(false);
    pinTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Editing starts on a double click or the edit key. A single click therefore only selects the
    // row, which is what the Remove button and the selection slot work from.
    pinTable->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    layout->addWidget(pinTable, 1);

    // The anchor combos and the label distance are not placed in any layout. They stay alive as
    // children of the panel because their values and signals are still used. The explicit hide()
    // matters: a child that was never hidden is shown together with its parent, and these would
    // land on top of the table in the corner.
    refAnchorCombo->setParent(panel);
    refAnchorCombo->hide();
    valueAnchorCombo->setParent(panel);
    valueAnchorCombo->hide();
    labelAnchorCombo = makeAnchorCombo(panel);
    labelAnchorCombo->setObjectName(QStringLiteral("symedit_labelAnchorCombo"));
    labelAnchorCombo->hide();
    labelDistSpin = new QDoubleSpinBox(panel);
    labelDistSpin->setObjectName(QStringLiteral("symedit_labelDistSpin"));
    labelDistSpin->setRange(0.0, 25.4);
    labelDistSpin->setSingleStep(0.254);
    // Three decimals are enough to hold the step exactly: one step up from 1.0 gives 1.254, where
    // the default of two would round it to 1.25.
    labelDistSpin->setDecimals(3);
    labelDistSpin->setSuffix(QStringLiteral(" mm"));
    labelDistSpin->setValue(1.0);
    labelDistSpin->hide();

    auto* settings = new QHBoxLayout;
    settings->addWidget(new QLabel(tr("Pin length (mm):")));
    pinLengthSpin = new QDoubleSpinBox;
    pinLengthSpin->setObjectName(QStringLiteral("symedit_pinLengthSpin"));
    pinLengthSpin->setRange(0.0, 50.0);
    pinLengthSpin->setSingleStep(0.127);
    pinLengthSpin->setDecimals(4);
    // The start value is set before connectPinControls() attaches onGlobalPinLengthChanged(),
    // provided the panels are built first, so it does not reach any pins. One step up from here
    // gives 2.667.
    pinLengthSpin->setValue(2.54);
    pinLengthSpin->setToolTip(tr("Stub length applied to ALL pins. 0 = no visible stub. Round-trips via (length N) "
                                 "on each pin in the .kicad_sym."));
    settings->addWidget(pinLengthSpin);
    settings->addSpacing(16);
    settings->addWidget(new QLabel(tr("Pin name offset:")));
    settings->addWidget(pinNameOffsetSpin);
    settings->addStretch();
    // The settings row has no parent while it is being filled. Adding it to the panel's layout is
    // what makes its labels and spin boxes children of the panel, including the offset spin box
    // made by buildPropertiesPanel().
    layout->addLayout(settings);
    // The hide boxes sit on a row of their own, so the panel stays usable at the side area's width.
    auto* hideRow = new QHBoxLayout;
    hideRow->addWidget(hidePinNumbersCheck);
    hideRow->addWidget(hidePinNamesCheck);
    hideRow->addStretch();
    layout->addLayout(hideRow);

    auto* buttons = new QHBoxLayout;
    addPinButton = new QPushButton(tr("Add"));
    addPinButton->setObjectName(QStringLiteral("symedit_addPinButton"));
    removePinButton = new QPushButton(tr("Remove"));
    removePinButton->setObjectName(QStringLiteral("symedit_removePinButton"));
    buttons->addWidget(addPinButton);
    buttons->addWidget(removePinButton);
    buttons->addStretch();
    layout->addLayout(buttons);
    return panel;
}

// Builds the Shapes panel and returns it without a parent. The four drawing buttons must exist
// before this is called, because they are only moved into the Draw group here. Most of the other
// controls are connected in connectShapeControls(), and the Text colour button in
// connectPinControls().
QWidget* SymbolEditor::buildShapesPanel()
{
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);

    auto* draw = new QGroupBox(tr("Draw"));
    auto* drawLayout = new QVBoxLayout(draw);
    drawLayout->setContentsMargins(6, 6, 6, 6);
    auto* drawRow = new QHBoxLayout;
    for (QToolButton* b : {rectButton, polylineButton, arcButton, circleButton}) {
        // Moving a button to a new parent hides it, but placing it in the row lets it show again
        // with the panel. The text-only style displays each button's own text even if it also has
        // an icon.
        b->setParent(draw);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        drawRow->addWidget(b);
    }
    drawRow->addStretch();
    drawLayout->addLayout(drawRow);
    // The copy tools get a row of their own, so the panel stays usable at the side area's width.
    auto* copyRow = new QHBoxLayout;
    copyShapeButton = new QPushButton(tr("Copy shape from..."));
    copyShapeButton->setToolTip(tr("Add the graphics of another library symbol to this canvas.\nExisting shapes, "
                                   "pins, name and properties are left unchanged."));
    copyComponentButton = new QPushButton(tr("Copy component from..."));
    copyComponentButton->setToolTip(tr("Add the drawn shape AND pins of another library symbol to this\ncanvas (copy "
                                       "a component from the palette). Existing shapes, pins,\nname and properties "
                                       "are left unchanged."));
    replaceComponentButton = new QPushButton(tr("Replace component from..."));
    replaceComponentButton->setToolTip(
        tr("Replace this symbol's body AND pins with the shape of another\nlibrary symbol. Existing pins keep their "
           "context (name, type) and\nare re-placed onto the new symbol by pin NUMBER; pins with no slot\non the new "
           "symbol are stacked off to the side as detached extras."));
    // They pick from the main window's library, so they wait for one (setMainWindow).
    for (QPushButton* b : {copyShapeButton, copyComponentButton, replaceComponentButton}) {
        b->setEnabled(false);
        copyRow->addWidget(b);
    }
    connect(copyShapeButton, &QPushButton::clicked, this, &SymbolEditor::onCopyShapeFrom);
    connect(copyComponentButton, &QPushButton::clicked, this, &SymbolEditor::onCopyComponentFrom);
    connect(replaceComponentButton, &QPushButton::clicked, this, &SymbolEditor::onReplaceComponentFrom);
    copyRow->addStretch();
    drawLayout->addLayout(copyRow);
    layout->addWidget(draw);

    auto* shapes = new QGroupBox(tr("Primitives"));
    auto* shapesLayout = new QVBoxLayout(shapes);
    shapesLayout->setContentsMargins(6, 6, 6, 6);
    auto* note = new QLabel(tr("Imported + newly-drawn shapes. Selecting a row selects the\nprimitive on the canvas; "
                               "Delete removes it (undoable)."));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: gray;"));
    shapesLayout->addWidget(note);
    primitiveList = new QListWidget;
    primitiveList->setObjectName(QStringLiteral("symedit_primitiveList"));
    // Several rows can be selected at once with Ctrl or Shift, so the code behind the list and the
    // style controls has to cope with none, one or many shapes.
    primitiveList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    shapesLayout->addWidget(primitiveList, 1);

    // Two rows, so the Shapes panel stays usable at the width of the tabbed side area.
    auto* styleRow = new QHBoxLayout;
    styleRow->addWidget(new QLabel(tr("Fill:")));
    fillCombo = new QComboBox;
    fillCombo->setObjectName(QStringLiteral("symedit_fillCombo"));
    // The item data repeats the row number, 0 to 3. If an entry is added or moved, keep each
    // number with its own fill style, since code may read either one.
    fillCombo->addItem(tr("None"), 0);
    fillCombo->addItem(tr("Outline"), 1);
    fillCombo->addItem(tr("Background"), 2);
    fillCombo->addItem(tr("Color"), 3);
    fillCombo->setToolTip(tr("Fill style for the selected closed shape (rectangle, circle,\nclosed polyline)."));
    styleRow->addWidget(fillCombo);
    fillColorButton = new QPushButton(tr("Pick..."));
    fillColorButton->setToolTip(tr("Pick a fill colour for the selection."));
    styleRow->addWidget(fillColorButton);
    styleRow->addSpacing(12);
    styleRow->addWidget(new QLabel(tr("Line:")));
    lineColorSwatch = new QLabel;
    lineColorSwatch->setObjectName(QStringLiteral("symedit_lineColorSwatch"));
    lineColorSwatch->setFixedSize(22, 22);
    lineColorSwatch->setToolTip(tr("Current line (stroke) colour."));
    // Black matches what the Default button applies, so the swatch is right before any colour has
    // been picked.
    lineColorSwatch->setStyleSheet(QStringLiteral("QLabel { background: #000000; border: 1px solid #444; }"));
    styleRow->addWidget(lineColorSwatch);
    lineColorButton = new QPushButton(tr("Pick..."));
    lineColorButton->setToolTip(tr("Pick a line (stroke) colour."));
    styleRow->addWidget(lineColorButton);
    lineColorDefaultButton = new QPushButton(tr("Default"));
    lineColorDefaultButton->setObjectName(QStringLiteral("symedit_lineColorDefaultButton"));
    lineColorDefaultButton->setToolTip(tr("Reset line colour to black."));
    styleRow->addWidget(lineColorDefaultButton);
    styleRow->addStretch();
    shapesLayout->addLayout(styleRow);

    // Fill colours kept for reuse, across symbols and sessions.
    auto* paletteLine = new QHBoxLayout;
    savePaletteButton = new QPushButton(tr("Save to palette"));
    savePaletteButton->setObjectName(QStringLiteral("symedit_savePaletteButton"));
    savePaletteButton->setToolTip(tr("Keep the current fill colour in the palette beside this button."));
    paletteLine->addWidget(savePaletteButton);
    // The row starts empty. Its layout is kept in a member so that colour entries can be added and
    // removed later without rebuilding the panel, and the stretch gives it all the width beside
    // the button.
    paletteRow = new QWidget;
    paletteRow->setObjectName(QStringLiteral("symedit_paletteRow"));
    paletteLayout = new QHBoxLayout(paletteRow);
    paletteLayout->setContentsMargins(0, 0, 0, 0);
    paletteLayout->setSpacing(4);
    paletteLine->addWidget(paletteRow, 1);
    shapesLayout->addLayout(paletteLine);

    auto* widthRow = new QHBoxLayout;
    widthRow->addWidget(new QLabel(tr("Line width:")));
    lineWidthSpin = new QDoubleSpinBox;
    lineWidthSpin->setObjectName(QStringLiteral("symedit_lineWidthSpin"));
    lineWidthSpin->setRange(0.0, 5.0);
    lineWidthSpin->setSingleStep(0.0254);
    // Must come before setValue(), which rounds to the decimals in force at that moment. With the
    // default of two, 0.1524 would be stored as 0.15. With four it is kept, and one step up gives
    // 0.1778.
    lineWidthSpin->setDecimals(4);
    lineWidthSpin->setSuffix(QStringLiteral(" mm"));
    lineWidthSpin->setValue(0.1524);
    lineWidthSpin->setToolTip(tr("Stroke width (mm) of the selected shape's outline."));
    widthRow->addWidget(lineWidthSpin);
    widthRow->addSpacing(12);
    widthRow->addWidget(new QLabel(tr("Text:")));
    valueColorSwatch = new QLabel;
    valueColorSwatch->setObjectName(QStringLiteral("symedit_valueColorSwatch"));
    valueColorSwatch->setFixedSize(22, 22);
    valueColorSwatch->setStyleSheet(QStringLiteral("QLabel { background: #000000; border: 1px solid #000000; }"));
    valueColorSwatch->setToolTip(tr("Current Value-text colour."));
    widthRow->addWidget(valueColorSwatch);
    valueColorButton = new QPushButton(tr("Pick..."));
    valueColorButton->setToolTip(tr("Set the colour of the Value text (e.g. the \"GND\" label) as it appears in "
                                    "KiCad."));
    widthRow->addWidget(valueColorButton);
    widthRow->addStretch();
    shapesLayout->addLayout(widthRow);
    // The stretch goes to this group and, inside it, to the primitive list, so extra height
    // lengthens the list while the Draw group and the style rows keep their size.
    layout->addWidget(shapes, 1);
    return panel;
}

// Connects controls from all three panels: the picker from Properties, the table and buttons from
// Pins, and valueColorButton from Shapes. All three build methods must therefore have run before
// it. Call it once, since a second call would make each slot run twice for one change.
void SymbolEditor::connectPinControls()
{
    // The tree's signal passes a model index, which can identify an entry at any depth, while the
    // combo's activated passes only a row number. activated is sent for a choice by the user and
    // not when code sets the current index.
    connect(symbolTree, &QTreeView::clicked, this, &SymbolEditor::onSymbolTreeClicked);
    connect(symbolPicker, &QComboBox::activated, this, &SymbolEditor::onSymbolPickerActivated);
    connect(valueColorButton, &QPushButton::clicked, this, &SymbolEditor::onPickValueColor);
    connect(labelDistSpin, &QDoubleSpinBox::valueChanged, this, &SymbolEditor::onLabelDistChanged);
    connect(showRefCheck, &QCheckBox::toggled, this, &SymbolEditor::onShowRefdesToggled);
    connect(showValueCheck, &QCheckBox::toggled, this, &SymbolEditor::onShowValueToggled);
    // This signal also fires when code changes the class, and it can pass -1 when the selection is
    // cleared. The slot has to accept both, or the caller must block signals while it loads a
    // symbol.
    connect(classCombo, &QComboBox::currentIndexChanged, this, &SymbolEditor::onTransformClassChanged);
    connect(labelAnchorCombo, &QComboBox::currentIndexChanged, this, &SymbolEditor::onLabelAnchorChanged);
    connect(addPinButton, &QPushButton::clicked, this, &SymbolEditor::onAddPin);
    connect(removePinButton, &QPushButton::clicked, this, &SymbolEditor::onRemoveSelectedPin);
    // These settings are saved with the symbol, so changing them marks it modified.
    connect(hidePinNumbersCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (scene)
            scene->setHidePinNumbers(on);
        markFormModified();
    });
    connect(hidePinNamesCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (scene)
            scene->setHidePinNames(on);
        markFormModified();
    });
    connect(pinNameOffsetSpin, &QDoubleSpinBox::valueChanged, this, [this](double mm) {
        if (scene)
            scene->setPinNameOffset(mm);
        markFormModified();
    });
    // The spin box reports each value it passes through, so by default typing 3.81 can send 3,
    // then 3.8, then 3.81, each one going to the slot.
    connect(pinLengthSpin, &QDoubleSpinBox::valueChanged, this, &SymbolEditor::onGlobalPinLengthChanged);
    // cellChanged is sent for cells filled by code as well as for edits by the user. Code that
    // rebuilds the table needs to block its signals, or each cell it writes is handled as an edit.
    connect(pinTable, &QTableWidget::cellChanged, this, &SymbolEditor::onPinTableEdited);
    connect(pinTable, &QTableWidget::itemSelectionChanged, this, &SymbolEditor::onPinTableSelectionChanged);
}

// Connects the two default anchor combos, the drawing buttons and the style controls of the Shapes
// panel. The anchor combos come from buildPropertiesPanel(), so this too must wait until the
// panels are built, and it must run only once.
void SymbolEditor::connectShapeControls()
{
    connect(refAnchorCombo, &QComboBox::currentIndexChanged, this, &SymbolEditor::onDefaultRefdesAnchorChanged);
    connect(valueAnchorCombo, &QComboBox::currentIndexChanged, this, &SymbolEditor::onDefaultValueAnchorChanged);
    // toggled fires when a button is released as well as when it is pressed in. Switching from one
    // tool to another can therefore run two slots, one for the button going off and one for the
    // button coming on.
    connect(rectButton, &QToolButton::toggled, this, &SymbolEditor::onDrawModeRectangle);
    connect(polylineButton, &QToolButton::toggled, this, &SymbolEditor::onDrawModePolyline);
    connect(arcButton, &QToolButton::toggled, this, &SymbolEditor::onDrawModeArc);
    connect(circleButton, &QToolButton::toggled, this, &SymbolEditor::onDrawModeCircle);
    connect(primitiveList, &QListWidget::itemSelectionChanged, this, &SymbolEditor::onShapeListRowChanged);
    // activated is sent only when the user chooses an entry, so code can set the combo to match a
    // selected shape without changing that shape's fill. It is also sent when the same entry is
    // chosen again, which currentIndexChanged would not report.
    connect(fillCombo, &QComboBox::activated, this, &SymbolEditor::onFillComboChanged);
    connect(fillColorButton, &QPushButton::clicked, this, &SymbolEditor::onPickFillColor);
    connect(savePaletteButton, &QPushButton::clicked, this, &SymbolEditor::onSaveColorToPalette);
    connect(lineColorButton, &QPushButton::clicked, this, &SymbolEditor::onPickLineColor);
    // Applies black directly through applyLineColor(), without opening a colour dialog.
    connect(lineColorDefaultButton, &QPushButton::clicked, this, [this] { applyLineColor(QColor(0, 0, 0)); });
    connect(lineWidthSpin, &QDoubleSpinBox::valueChanged, this, &SymbolEditor::onLineWidthChanged);
}
