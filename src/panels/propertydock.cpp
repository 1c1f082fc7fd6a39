/*
 * Builds the property panel: tabs for the selected components, a separate panel for a net, and the
 * connections from their fields to the slots that commit edits. The constructor builds only the
 * first tab; Pins and Labels stay empty until one of them is opened, when buildPages() builds,
 * connects and fills both. Until then their widgets are null, and pinTable serves as the mark that
 * they exist. The refreshing flag tells a fill by code from an edit by the user. The setters store
 * what they are given and call refresh(), so the panel follows at once.
 */
#include "panels/propertydock.h"

#include "model/componentclasses.h"
#include "model/textanchor.h"
#include "panels/elidinglabel.h"
#include "panels/weburl.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The form is returned without a parent; makeFormPage() adds it to a page's layout, which takes it
// over. Rows can still be added after that.
QFormLayout* makeForm()
{
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Left unset, this policy comes from the style, and on some platforms the fields would then
    // stay at their preferred width instead of filling the dock.
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return form;
}

// A page with the form on top and the spare height below it.
QWidget* makeFormPage(QWidget* parent, QFormLayout* form)
{
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);
    layout->addLayout(form);
    layout->addStretch(1);
    return page;
}

// A tab's page that gets its contents later, as one widget filling it.
QWidget* makeDeferredPage(QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    // The contents bring a margin of 6 pixels themselves. A margin here would add to it and set
    // these pages further in than the first one.
    layout->setContentsMargins(0, 0, 0, 0);
    return page;
}

// The contents must be the first widget added to the page: showDeferredPage() takes item 0 of the
// layout.
void fillDeferredPage(QWidget* page, QWidget* contents)
{
    page->layout()->addWidget(contents);
}

// A page already on screen shows its new contents now instead of on the next turn of the event
// loop. Called once they are filled: a table filled while shown but not yet laid out would fit
// its last column to the width it had before.
void showDeferredPage(QWidget* page)
{
    // Item 0 exists only after fillDeferredPage(). Of the two pages only the one in the current
    // tab can be visible, so the other is left to be shown when its tab is opened.
    if (page->isVisible())
        page->layout()->itemAt(0)->widget()->show();
}

// The focus chain is a ring, so the walk starts at the page and ends when it comes round to it
// again; with no suitable field the focus stays where it was. Labels drop out for want of Tab
// focus. Since a field must be visible to count, the page's contents have to be shown before this
// is called.
void focusFirstField(QWidget* page)
{
    for (QWidget* w = page->nextInFocusChain(); w != page; w = w->nextInFocusChain()) {
        if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) {
            w->setFocus();
            return;
        }
    }
}

QHBoxLayout* makeRow(int spacing)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

QLineEdit* makeEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

} // namespace

// The order matters: connectEdits() uses the first page's widgets, deviceNameEdit and the net
// panel without testing them, so all of these are built before it. refresh() comes last and gives
// the finished panel its first state.
PropertyDock::PropertyDock(QWidget* parent)
    : QDockWidget(tr("Properties"), parent)
{
    // The window's saved dock state finds the dock by this name.
    setObjectName(QStringLiteral("PropertyDock"));
    setAllowedAreas(Qt::AllDockWidgetAreas);

    auto* content = new QWidget(this);
    content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);

    statusLabel = new ElidingLabel(tr("No selection."), content);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    layout->addWidget(statusLabel);

    container = new QWidget(content);
    auto* containerLayout = new QVBoxLayout(container);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    containerLayout->setSpacing(6);
    tabWidget = new QTabWidget(container);
    containerLayout->addWidget(tabWidget, 1);
    layout->addWidget(container);

    // Only the first page is on screen at first; a page nobody looks at costs nothing until then.
    propertiesTabIndex = tabWidget->addTab(buildPropertiesPage(), tr("Properties"));
    pinsPage = makeDeferredPage(tabWidget);
    pinsTabIndex = tabWidget->addTab(pinsPage, tr("Pins"));
    labelsPage = makeDeferredPage(tabWidget);
    labelsPage->setObjectName(QStringLiteral("labelsPage"));
    tabWidget->addTab(labelsPage, tr("Labels"));
    // Connected after the tabs were added, because adding the first one already makes it current
    // and emits this signal. The pages are built once; from then on pinTable is set and the
    // handler returns at once.
    connect(tabWidget, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == propertiesTabIndex || pinTable)
            return;
        QWidget* page = tabWidget->widget(index);
        buildPages();
        // Leaving a page that held the focus, the tab handed it to this one, which had no field
        // to take it yet; its first field takes it now, as it would have.
        if (QApplication::focusWidget() == page)
            focusFirstField(page);
    });

    // Filled by refresh and committed by its slot, but never shown.
    deviceNameEdit = makeEdit(container, "deviceNameEdit");
    deviceNameEdit->setToolTip(tr("Device name in <lib_name>:<mpn> form. Edit to override; clear to auto-compose "
                                  "from the bound symbol + MPN."));
    deviceNameEdit->hide();

    // The net panel stands below the tabs, not in one of them. It is built without a parent, and
    // the content widget takes it over here.
    netPanel = buildNetPanel();
    netPanel->setParent(content);
    layout->addWidget(netPanel);
    netPanel->hide();
    layout->addStretch(1);
    setWidget(content);

    connectEdits();
    refresh();
}

PropertyDock::~PropertyDock() = default;

// Every widget here is a child of the page and goes with it. Nothing is connected yet, so setting
// up the initial values runs no slot; connectEdits() follows once all the fields exist.
QWidget* PropertyDock::buildPropertiesPage()
{
    auto* form = makeForm();
    QWidget* page = makeFormPage(tabWidget, form);

    refdesEdit = makeEdit(page, "refdesEdit");
    form->addRow(tr("Reference:"), refdesEdit);

    classCombo = new QComboBox(page);
    classCombo->setObjectName(QStringLiteral("classCombo"));
    classCombo->setEditable(false);
    classCombo->setInsertPolicy(QComboBox::NoInsert);
    classCombo->addItems(builtinClassNames());
    // Adding items to an empty combo box selects the first one. Without this the panel would name
    // a class before any component is selected.
    classCombo->setCurrentIndex(-1);
    form->addRow(tr("Class:"), classCombo);

    auto* valueRow = makeRow(6);
    valueEdit = makeEdit(page, "valueEdit");
    voltageEdit = makeEdit(page, "voltageEdit");
    voltageEdit->setToolTip(tr("Voltage rating shown on its own line under the value on the sheet."));
    valueRow->addWidget(valueEdit, 1);
    valueRow->addWidget(new QLabel(tr("Voltage:"), page));
    valueRow->addWidget(voltageEdit, 1);
    form->addRow(tr("Value:"), valueRow);

    auto* footprintRow = makeRow(4);
    footprintEdit = makeEdit(page, "footprintEdit");
    footprintBrowseButton = new QPushButton(page);
    footprintBrowseButton->setObjectName(QStringLiteral("footprintBrowseButton"));
    footprintBrowseButton->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    footprintBrowseButton->setFixedWidth(28);
    footprintBrowseButton->setToolTip(tr("Choose a footprint from the linked footprint libraries"));
    footprintRow->addWidget(footprintEdit, 1);
    footprintRow->addWidget(footprintBrowseButton, 0);
    form->addRow(tr("Footprint:"), footprintRow);

    auto* mpnColumn = new QVBoxLayout;
    mpnColumn->setContentsMargins(0, 0, 0, 0);
    mpnColumn->setSpacing(1);
    auto* mpnRow = makeRow(4);
    mpnEdit = makeEdit(page, "mpnEdit");
    // Locked to the part, it shows so (see eventFilter).
    mpnEdit->installEventFilter(this);
    fetchButton = new QPushButton(tr("Fetch"), page);
    fetchButton->setObjectName(QStringLiteral("fetchButton"));
    fetchButton->setToolTip(tr("Fetch symbol + datasheet from Component Search Engine for this MPN"));
    mpnRow->addWidget(mpnEdit, 1);
    mpnRow->addWidget(fetchButton);
    mpnColumn->addLayout(mpnRow);
    fetchStatusLabel = new ElidingLabel(page);
    fetchStatusLabel->setObjectName(QStringLiteral("fetchStatusLabel"));
    // The status line is set smaller than the field above it: a 10 pt font becomes 8.5 pt.
    QFont small = fetchStatusLabel->font();
    if (small.pointSizeF() > 0) // a font sized in pixels has no point size to scale
        small.setPointSizeF(small.pointSizeF() * 0.85);
    fetchStatusLabel->setFont(small);
    fetchStatusLabel->setStyleSheet(QStringLiteral("color: gray;"));
    // While hidden it takes no height, so the MPN row is no taller than its neighbours until there
    // is a status to show.
    fetchStatusLabel->hide();
    mpnColumn->addWidget(fetchStatusLabel);
    form->addRow(tr("MPN:"), mpnColumn);

    mfgIdEdit = makeEdit(page, "mfgIdEdit");
    mfgIdEdit->setPlaceholderText(tr("e.g. JLCPCB / LCSC part id"));
    form->addRow(tr("Mfr ID:"), mfgIdEdit);

    auto* datasheetRow = makeRow(4);
    datasheetEdit = makeEdit(page, "datasheetEdit");
    // Only with this policy does the field emit customContextMenuRequested, which connectEdits()
    // ties to onDatasheetContextMenu. Otherwise the standard editing menu would open and the slot
    // would never run.
    datasheetEdit->setContextMenuPolicy(Qt::CustomContextMenu);
    webButton = new QPushButton(tr("Web"), page);
    webButton->setObjectName(QStringLiteral("webButton"));
    webButton->setToolTip(tr("Open the Datasheet URL in the system default browser"));
    // The field starts empty and textChanged comes only with a change, so the button needs its
    // disabled state set by hand.
    webButton->setEnabled(false);
    datasheetRow->addWidget(datasheetEdit, 1);
    datasheetRow->addWidget(webButton, 0);
    form->addRow(tr("Datasheet:"), datasheetRow);

    descriptionEdit = new QPlainTextEdit(page);
    descriptionEdit->setObjectName(QStringLiteral("descriptionEdit"));
    descriptionEdit->setPlaceholderText(tr("Part description"));
    // By default Tab would insert a tab character into the text. Moving on instead makes the box
    // behave like the line edits, and leaving it is also what commits the description.
    descriptionEdit->setTabChangesFocus(true);
    // Room for four lines of the current font plus 8 pixels: a line spacing of 16 gives 4 * 16 + 8
    // = 72 pixels. The fixed vertical policy below keeps the form from stretching it.
    descriptionEdit->setFixedHeight(4 * descriptionEdit->fontMetrics().lineSpacing() + 8);
    descriptionEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The box commits when the focus leaves it.
    descriptionEdit->installEventFilter(this);
    form->addRow(tr("Description:"), descriptionEdit);

    auto* symbolRow = makeRow(4);
    symbolLabel = new ElidingLabel(page);
    symbolLabel->setObjectName(QStringLiteral("symbolLabel"));
    symbolLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    symbolLabel->setToolTip(tr("Symbol library ID (libName:symName)"));
    openComponentButton = new QPushButton(tr("Open Component"), page);
    openComponentButton->setObjectName(QStringLiteral("openComponentButton"));
    openComponentButton->setToolTip(tr("Open this component's bound .kicad_sym in the Component Editor"));
    symbolRow->addWidget(symbolLabel, 1);
    symbolRow->addWidget(openComponentButton, 0);
    form->addRow(tr("Symbol:"), symbolRow);

    auto* buttonRow = makeRow(6);
    changeComponentButton = new QPushButton(tr("Change Component..."), page);
    changeComponentButton->setObjectName(QStringLiteral("changeComponentButton"));
    changeComponentButton->setToolTip(tr("Swap this component's symbol to a different library symbol"));
    updateMpnButton = new QPushButton(tr("Update MPN..."), page);
    updateMpnButton->setObjectName(QStringLiteral("updateMpnButton"));
    updateMpnButton->setToolTip(tr("Edit this component's part data (MPN, footprint, datasheet, description, etc.) "
                                   "and save it. No network lookup is performed."));
    buttonRow->addWidget(changeComponentButton);
    buttonRow->addWidget(updateMpnButton);
    buttonRow->addStretch();
    form->addRow(QString(), buttonRow);

    auto* orientationRow = makeRow(12);
    rotationCombo = new QComboBox(page);
    rotationCombo->setObjectName(QStringLiteral("rotationCombo"));
    // Each entry carries its angle as an integer beside the text, so the fourth has index 3, text
    // "270" and data 270. The first item added also becomes the current one, which reaches no slot
    // because the combo box is connected later.
    for (int degrees : {0, 90, 180, 270})
        rotationCombo->addItem(QString::number(degrees), degrees);
    mirroredCheck = new QCheckBox(tr("Mirrored"), page);
    mirroredCheck->setObjectName(QStringLiteral("mirroredCheck"));
    orientationRow->addWidget(rotationCombo);
    orientationRow->addWidget(mirroredCheck);
    orientationRow->addStretch();
    form->addRow(tr("Rotation:"), orientationRow);
    return page;
}

// Builds both pages whichever was opened, since the single mark pinTable stands for the two of
// them. Earlier refreshes had no widgets to fill here, so the new ones are then brought up to the
// present selection: pin table, symbol settings, label settings and enabled state.
void PropertyDock::buildPages()
{
    if (pinTable)
        return;
    // The former value is restored at the end instead of plain false, so that a call made in the
    // middle of a refresh does not end that refresh's guard too early.
    const bool wasRefreshing = refreshing;
    refreshing = true;
    buildPinsPage(pinsPage);
    buildLabelsPage(labelsPage);
    // The slots are connected before the fills below, so these already send signals. With
    // refreshing set, the pin table's row handler emits no pinRowActivated for them.
    connectPageEdits();

    // What the last refresh would have put there.
    const QList<const Component*> components = selectedComponents();
    // Both counts are needed: with two entries selected of which only one yields a component,
    // components.size() is 1 but the selection is not single, and the pin table stays empty.
    const bool single = components.size() == 1 && selection.size() == 1;
    if (single)
        fillPinTable(*components.first(), symbolFor(*components.first()));
    // The pin label controls belong to one library symbol. With none or several components
    // selected there is no such symbol, and they are given null.
    fillPinLabelControls(single ? symbolFor(*components.first()) : nullptr);
    fillLabelsPage(components);
    // applyEnableRule() passes over these four while they are null, so a rule applied before the
    // pages were built has to be made up for here.
    const bool on = !selection.isEmpty() && doc;
    for (QWidget* w :
         std::initializer_list<QWidget*>{labelAnchorCombo, labelDistanceSpin, showRefdesCheck, showValueCheck})
        w->setEnabled(on);
    showDeferredPage(pinsPage);
    showDeferredPage(labelsPage);
    refreshing = wasRefreshing;
}

// Where the reference and value labels sit and whether they show.
void PropertyDock::buildLabelsPage(QWidget* target)
{
    auto* form = makeForm();
    QWidget* page = makeFormPage(target, form);

    labelAnchorCombo = new QComboBox(page);
    labelAnchorCombo->setObjectName(QStringLiteral("labelAnchorCombo"));
    // The anchor is kept as item data, so the order of the entries is free and need not match the
    // values of the enum.
    labelAnchorCombo->addItem(tr("Top"), int(TextAnchor::Top));
    labelAnchorCombo->addItem(tr("Bottom"), int(TextAnchor::Bottom));
    labelAnchorCombo->addItem(tr("Left"), int(TextAnchor::Left));
    labelAnchorCombo->addItem(tr("Right"), int(TextAnchor::Right));
    form->addRow(tr("Label anchor:"), labelAnchorCombo);

    labelDistanceSpin = new QDoubleSpinBox(page);
    labelDistanceSpin->setObjectName(QStringLiteral("labelDistanceSpin"));
    labelDistanceSpin->setRange(0.0, 25.0);
    labelDistanceSpin->setSingleStep(0.1);
    labelDistanceSpin->setDecimals(2);
    labelDistanceSpin->setSuffix(QStringLiteral(" mm"));
    // Set before connectPageEdits() runs, so this starting value is not taken for an edit.
    labelDistanceSpin->setValue(1.0);
    // A typed distance commits once, not once per keystroke.
    labelDistanceSpin->setKeyboardTracking(false);
    labelDistanceSpin->setToolTip(tr("Distance of the refdes / value labels from the symbol body edge."));
    form->addRow(tr("Label distance:"), labelDistanceSpin);

    auto* displayRow = makeRow(12);
    showRefdesCheck = new QCheckBox(tr("Show refdes"), page);
    showRefdesCheck->setObjectName(QStringLiteral("showRefdesCheck"));
    showRefdesCheck->setToolTip(tr("Show this component's reference designator on the canvas. Power / GND / VCC parts "
                                   "default to OFF."));
    showValueCheck = new QCheckBox(tr("Show value"), page);
    showValueCheck->setObjectName(QStringLiteral("showValueCheck"));
    showValueCheck->setToolTip(tr("Show this component's value / refval on the canvas."));
    displayRow->addWidget(showRefdesCheck);
    displayRow->addWidget(showValueCheck);
    displayRow->addStretch();
    form->addRow(tr("Display:"), displayRow);
    fillDeferredPage(target, page);
}

void PropertyDock::buildPinsPage(QWidget* target)
{
    auto* page = new QWidget(target);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);
    // From this assignment on the pages count as built, for buildPages() as well as for the tab
    // handler. The seven columns match the seven header labels below; fillPinTable() supplies the
    // rows.
    pinTable = new QTableWidget(0, 7, page);
    pinTable->setObjectName(QStringLiteral("pinTable"));
    pinTable->setHorizontalHeaderLabels(
        {tr("Number"), tr("Name"), tr("Type"), tr("Rot"), tr("Visible"), tr("Unit"), tr("Nets")});
    pinTable->horizontalHeader()->setStretchLastSection(true);
    pinTable->verticalHeader()->hide();
    pinTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    // This only keeps text editors from opening. A checkable item can still be clicked on or off,
    // and cellChanged reports it.
    pinTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(pinTable, 1);

    // Settings of the library symbol, so of every instance of it: written to its library file.
    auto* labelRow = makeRow(6);
    pinNameOffsetSpin = new QDoubleSpinBox(page);
    pinNameOffsetSpin->setObjectName(QStringLiteral("pinNameOffsetSpin"));
    pinNameOffsetSpin->setRange(0.0, 10.0);
    pinNameOffsetSpin->setSingleStep(0.127);
    // A spin box rounds to its decimals, two by default, which would turn one step of 0.127 into
    // 0.13. Four decimals hold the steps exactly: 0.127, 0.254, 0.381.
    pinNameOffsetSpin->setDecimals(4);
    pinNameOffsetSpin->setSuffix(QStringLiteral(" mm"));
    // A typed offset is written once, not once per keystroke.
    pinNameOffsetSpin->setKeyboardTracking(false);
    pinNameOffsetSpin->setToolTip(tr("Distance each pin NAME is offset from the pin. 0 = name on the pin."));
    hidePinNumbersCheck = new QCheckBox(tr("Hide pin numbers"), page);
    hidePinNumbersCheck->setObjectName(QStringLiteral("hidePinNumbersCheck"));
    hidePinNumbersCheck->setToolTip(tr("Hide ALL pin numbers on this symbol (every instance). A symbol of KiCad's "
                                       "installed libraries becomes this part's own copy."));
    hidePinNamesCheck = new QCheckBox(tr("Hide pin names"), page);
    hidePinNamesCheck->setObjectName(QStringLiteral("hidePinNamesCheck"));
    hidePinNamesCheck->setToolTip(tr("Hide ALL pin names on this symbol (every instance). A symbol of KiCad's "
                                     "installed libraries becomes this part's own copy."));
    labelRow->addWidget(new QLabel(tr("Pin name offset:"), page));
    labelRow->addWidget(pinNameOffsetSpin);
    labelRow->addStretch();
    layout->addLayout(labelRow);
    // On a row of their own: side by side with the offset they would make the panel wider than
    // its first page, and the canvas would give way when the page is first shown.
    auto* hideRow = makeRow(12);
    hideRow->addWidget(hidePinNumbersCheck);
    hideRow->addWidget(hidePinNamesCheck);
    hideRow->addStretch();
    layout->addLayout(hideRow);
    fillDeferredPage(target, page);
}

QWidget* PropertyDock::buildNetPanel()
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("netPanel"));
    auto* form = new QFormLayout(panel);
    form->setContentsMargins(0, 0, 0, 0);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);

    netNameEdit = makeEdit(panel, "netNameEdit");
    form->addRow(tr("Net name:"), netNameEdit);
    exportNetLabelCheck = new QCheckBox(tr("Export net label"), panel);
    exportNetLabelCheck->setObjectName(QStringLiteral("exportNetLabelCheck"));
    exportNetLabelCheck->setToolTip(tr("Show this net's name on the canvas and export it as a KiCad label. The label "
                                       "is movable; its text equals the net name."));
    form->addRow(QString(), exportNetLabelCheck);
    endpointsLabel = new ElidingLabel(panel);
    endpointsLabel->setObjectName(QStringLiteral("endpointsLabel"));
    endpointsLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(tr("Endpoints:"), endpointsLabel);
    lengthLabel = new QLabel(panel);
    lengthLabel->setObjectName(QStringLiteral("lengthLabel"));
    lengthLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(tr("Length:"), lengthLabel);
    return panel;
}

// Connects what the constructor built; widgets of the pages built later are left to
// connectPageEdits(), as they are still null here. The line edits use editingFinished, which comes
// on Return or when the focus leaves, so a slot receives a finished text and not every keystroke.
void PropertyDock::connectEdits()
{
    connect(refdesEdit, &QLineEdit::editingFinished, this, &PropertyDock::onRefdesEditingFinished);
    // activated comes only from a choice by the user, so showing another component's class does
    // not run the slot.
    connect(classCombo, &QComboBox::activated, this, [this](int) { onClassEditingFinished(); });
    connect(valueEdit, &QLineEdit::editingFinished, this, &PropertyDock::onValueEditingFinished);
    connect(voltageEdit, &QLineEdit::editingFinished, this, &PropertyDock::onVoltageEditingFinished);
    connect(deviceNameEdit, &QLineEdit::editingFinished, this, &PropertyDock::onDeviceEditingFinished);
    connect(footprintEdit, &QLineEdit::editingFinished, this, &PropertyDock::onFootprintEditingFinished);
    connect(mpnEdit, &QLineEdit::editingFinished, this, &PropertyDock::onMpnEditingFinished);
    connect(mfgIdEdit, &QLineEdit::editingFinished, this, &PropertyDock::onMfgIdEditingFinished);
    connect(datasheetEdit, &QLineEdit::editingFinished, this, &PropertyDock::onDatasheetEditingFinished);
    // textChanged also reports text set by code, so the button follows the field when another
    // component is shown and not only while the user types.
    connect(datasheetEdit, &QLineEdit::textChanged, this,
            [this](const QString& text) { webButton->setEnabled(isWebUrl(text)); });
    connect(datasheetEdit, &QWidget::customContextMenuRequested, this, &PropertyDock::onDatasheetContextMenu);
    // Unlike activated, this signal also comes when code changes the index, so the slot can be
    // entered while the field is being filled.
    connect(rotationCombo, &QComboBox::currentIndexChanged, this, &PropertyDock::onRotationChanged);
    connectCheckState(mirroredCheck, &PropertyDock::onMirrorToggled);
    connect(netNameEdit, &QLineEdit::editingFinished, this, &PropertyDock::onNetNameEditingFinished);
    connect(exportNetLabelCheck, &QCheckBox::toggled, this, &PropertyDock::onNetShowLabelToggled);
    connect(webButton, &QPushButton::clicked, this, &PropertyDock::onDatasheetWebClicked);
    connect(fetchButton, &QPushButton::clicked, this, &PropertyDock::onFetchMpnClicked);
    connect(footprintBrowseButton, &QPushButton::clicked, this, &PropertyDock::onFootprintBrowseClicked);
    connect(openComponentButton, &QPushButton::clicked, this, &PropertyDock::onChangeSymbolClicked);
    connect(changeComponentButton, &QPushButton::clicked, this, &PropertyDock::onChangeComponentClicked);
    connect(updateMpnButton, &QPushButton::clicked, this, &PropertyDock::onUpdateMpnClicked);
}

// Check states rather than toggles: a box showing mixed values is already "checked", so its
// first click (mixed to checked) would toggle nothing.
void PropertyDock::connectCheckState(QCheckBox* box, void (PropertyDock::*slot)(bool))
{
    connect(box, &QCheckBox::stateChanged, this, [this, slot](int state) {
        // The partial state stands for mixed values and has no bool to pass on, so showing it
        // commits nothing. From there a click gives Checked and passes true; Unchecked passes
        // false.
        if (state != Qt::PartiallyChecked)
            (this->*slot)(state == Qt::Checked);
    });
}

// Needs the widgets of both pages and must run once only: a second call would connect everything
// again, and each edit would run its slot twice. The test of pinTable at the top of buildPages()
// sees to that.
void PropertyDock::connectPageEdits()
{
    connectCheckState(showRefdesCheck, &PropertyDock::onShowRefdesToggled);
    connectCheckState(showValueCheck, &PropertyDock::onShowValueToggled);
    connect(labelAnchorCombo, &QComboBox::activated, this, &PropertyDock::onLabelSideChanged);
    // valueChanged also reports a value set by code, unlike activated above, so a fill that
    // changes the distance enters the slot too.
    connect(labelDistanceSpin, &QDoubleSpinBox::valueChanged, this, &PropertyDock::onLabelDistanceChanged);
    connect(pinTable, &QTableWidget::cellChanged, this, &PropertyDock::onPinTableCellChanged);
    connect(hidePinNumbersCheck, &QCheckBox::toggled, this, &PropertyDock::onHidePinNumbersToggled);
    connect(hidePinNamesCheck, &QCheckBox::toggled, this, &PropertyDock::onHidePinNamesToggled);
    connect(pinNameOffsetSpin, &QDoubleSpinBox::valueChanged, this, &PropertyDock::onPinNameOffsetChanged);
    // Emits for a move by the user, not for one caused by filling the table. The row is -1 when no
    // cell is current, and selection.first() needs the test for exactly one entry. The row is
    // translated through pinRowComponentPins: if that holds 4 and 2 for rows 0 and 1, row 1 sends
    // 2, and a row without an entry sends -1. Moving to another column of the same row emits
    // again.
    connect(pinTable, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (!refreshing && row >= 0 && selection.size() == 1)
            emit pinRowActivated(selection.first(), pinRowComponentPins.value(row, -1));
    });
}

void PropertyDock::setDocument(Project* document)
{
    doc = document;
    refresh();
}

void PropertyDock::setScene(SchematicScene* scene)
{
    sceneRef = scene;
    refresh();
}

void PropertyDock::setSymbolLibrary(SymbolLibrary* library)
{
    libraryRef = library;
    refresh();
}

// An empty function is allowed and means that there is no chooser; applyEnableRule() then keeps
// the browse button disabled.
void PropertyDock::setFootprintChooser(FootprintChooser chooser)
{
    footprintChooser = std::move(chooser);
    refresh();
}

// As with the chooser, an empty function leaves its button disabled. With an editor set, Update
// MPN also needs exactly one selected entry.
void PropertyDock::setPartDataEditor(PartDataEditor editor)
{
    partDataEditor = std::move(editor);
    refresh();
}

// Three levels of access: most fields need only `on` and so serve several components at once, the
// component actions need exactly one selected entry, and the MPN field is usable regardless. With
// three components selected and `on` true, the value can be edited but Change Component cannot be
// pressed.
void PropertyDock::applyEnableRule(bool on)
{
    const bool one = on && selection.size() == 1;
    for (QWidget* w : std::initializer_list<QWidget*>{
             refdesEdit, classCombo, valueEdit, voltageEdit, footprintEdit, mfgIdEdit, datasheetEdit, descriptionEdit,
             rotationCombo, mirroredCheck, showRefdesCheck, showValueCheck, labelAnchorCombo, labelDistanceSpin}) {
        // The four label controls are null until buildPages() has run, which then sets their state
        // itself.
        if (w)
            w->setEnabled(on);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{deviceNameEdit, openComponentButton, changeComponentButton})
        if (w)
            w->setEnabled(one);
    // A button whose dialog is missing would do nothing.
    if (footprintBrowseButton)
        footprintBrowseButton->setEnabled(on && footprintChooser);
    if (updateMpnButton)
        updateMpnButton->setEnabled(one && partDataEditor);
    // The address is tested here as well as in the textChanged handler, because a selection change
    // that leaves the text the same sends no signal.
    if (webButton && datasheetEdit)
        webButton->setEnabled(on && isWebUrl(datasheetEdit->text()));
    // The MPN field stays usable with nothing selected: Fetch then fetches into the library.
    if (mpnEdit) {
        // Both states are reset on every call, so code that locks the field to a part has to do it
        // after this function, or the lock is lost.
        mpnEdit->setEnabled(true);
        mpnEdit->setReadOnly(false);
    }
}
