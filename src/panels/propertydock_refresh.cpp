// Refresh of the properties panel: the form for one component, for several and for none.
#include "panels/propertydock.h"

#include "canvas/schematicscene.h"
#include "model/angles.h"
#include "model/classtosymbol.h"
#include "model/componentclasses.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "symbols/custompartstore.h"
#include "symbols/partbinding.h"
#include "symbols/symbollibrary.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <optional>

namespace {

// KiCad writes "~" for an empty field; anything else is shown trimmed.
QString withoutTilde(const QString& text)
{
    const QString t = text.trimmed();
    return t == QLatin1String("~") ? QString() : t;
}

// The datasheet link shown for part data: the datasheet, else the website.
QString shownDatasheet(const QString& datasheet, const QString& website)
{
    const QString d = withoutTilde(datasheet);
    return d.isEmpty() ? website.trimmed() : d;
}

// The letter of a unit: A for 1 .. Z for 26, then round again.
QChar unitLetter(int unit)
{
    return unit <= 26 ? QChar(64 + unit) : QChar(65 + (unit - 1) % 26);
}

// The first value when every component gives the same one.
template <typename T, typename F> std::optional<T> commonValue(const QList<const Component*>& components, F valueOf)
{
    if (components.isEmpty())
        return std::nullopt;
    const T first = valueOf(*components.first());
    for (const Component* c : components) {
        if (!(valueOf(*c) == first))
            return std::nullopt;
    }
    return first;
}

bool sameDistance(double a, double b)
{
    return qFuzzyCompare(a + 1.0, b + 1.0);
}

void selectItemWithData(QComboBox* combo, int data, bool firstWhenMissing)
{
    if (!combo)
        return;
    const int index = combo->findData(data);
    combo->setCurrentIndex(index < 0 && firstWhenMissing ? 0 : index);
}

} // namespace

void PropertyDock::refresh()
{
    refreshing = true;
    selection.clear();
    if (sceneRef && doc)
        selection = sceneRef->selectedComponentIndices();

    // Reselecting the same single component keeps the tab the user chose; another switches back.
    const int single = selection.size() == 1 ? selection.first() : -1;
    if (pinTabRequested) {
        pinTabRequested = false;
        lastSingleComponent = single;
    } else if (single >= 0) {
        if (single != lastSingleComponent && tabWidget)
            tabWidget->setCurrentIndex(propertiesTabIndex);
        lastSingleComponent = single;
    }

    if (sceneRef && doc && selection.isEmpty() && showWireSegment()) {
        refreshing = false;
        return;
    }
    container->show();
    netPanel->hide();

    if (!selection.isEmpty() && doc) {
        applyEnableRule(true);
        if (selection.size() == 1)
            fillSingle(single);
        else
            fillMultiple();
    } else {
        fillEmpty();
        applyEnableRule(false);
    }
    // Long footprints and links read from their start, where they differ.
    for (QLineEdit* edit : {refdesEdit, valueEdit, voltageEdit, footprintEdit, mpnEdit, mfgIdEdit, datasheetEdit})
        edit->setCursorPosition(0);
    refreshing = false;
}

const SymbolDef* PropertyDock::symbolFor(const Component& c) const
{
    const QString libId = c.symbolRef.isEmpty() ? ClassToSymbol::symbolForClass(c.cls) : c.symbolRef;
    return libraryRef && !libId.isEmpty() ? libraryRef->find(libId) : nullptr;
}

void PropertyDock::setTriState(QCheckBox* box, int state)
{
    if (state < 0) {
        box->setTristate(true);
        box->setCheckState(Qt::PartiallyChecked);
    } else {
        box->setTristate(false);
        box->setChecked(state == 1);
    }
}

void PropertyDock::fillSingle(int index)
{
    if (index < 0 || index >= doc->components.size())
        return;
    const Component& c = doc->components.at(index);
    const SymbolDef* symbol = symbolFor(c);
    const QString symName = componentSymbolName(c);
    const CustomPartStore* store = doc->partStore;

    QString reference = c.refdes.isEmpty() ? QStringLiteral("?") : c.refdes;
    if (symbol && symbol->unitCount > 1 && c.unit >= 1)
        reference += unitLetter(c.unit);
    statusLabel->setText(QStringLiteral("SELECTED: %1").arg(reference));

    refdesEdit->setText(c.refdes);
    refdesEdit->setReadOnly(false);
    classCombo->setCurrentIndex(classCombo->findText(displayClassName(c.cls), Qt::MatchExactly));
    const QString deviceName = doc->deviceNameFor(c);
    deviceNameEdit->setText(deviceName);

    // A blank value shows what the part is instead; a stock symbol has nothing better to show.
    QString value = c.value;
    const QString trimmedValue = c.value.trimmed();
    if (trimmedValue.isEmpty() || trimmedValue == QLatin1String("~"))
        value = usesStockLibrarySymbol(c) ? QString() : (symName.isEmpty() ? c.cls : symName);
    valueEdit->setText(value);
    voltageEdit->setText(c.voltage);

    // Part data comes from the stored part when the component's MPN names one.
    const QString mpn = componentMpn(c);
    const BomMeta meta = doc->bomMeta.value(componentBomKey(c));
    const bool fromStore =
        !mpn.isEmpty() && !(usesStockLibrarySymbol(c) && mpn == symName) && store && store->contains(mpn);
    QString footprint, datasheet, website, description, mfgId;
    if (fromStore) {
        const CustomPart part = store->get(mpn);
        footprint = part.footprint;
        datasheet = part.datasheet;
        website = part.website;
        description = part.description;
        mfgId = part.manufacturerId;
    } else {
        footprint = meta.footprint;
        datasheet = meta.datasheet;
        website = meta.website;
        description = meta.description;
        mfgId = meta.manufacturerId;
    }
    footprintEdit->setText(footprint);

    const QString ownMpn = c.ownMpn.trimmed();
    QString shownMpn;
    if (symName.isEmpty()) {
        shownMpn = meta.mpn;
        mpnEdit->setReadOnly(false);
        mpnEdit->setToolTip(tr("Type an MPN and press Fetch."));
    } else {
        // The part's own number or its BOM entry's; a symbol name or storage key is none.
        shownMpn = partNumberOf(c, doc->bomMeta, store);
        mpnEdit->setReadOnly(true);
        if (!ownMpn.isEmpty() && store && store->contains(ownMpn) && ownMpn != symName)
            mpnEdit->setToolTip(
                tr("MPN was set via Update MPN (keep symbol). Use Change Component or Update MPN to change it."));
        else
            mpnEdit->setToolTip(tr("MPN is locked to the bound symbol. Use Change Component to swap the part."));
    }
    mpnEdit->setText(shownMpn);
    mpnEdit->setPlaceholderText(mpnEdit->isReadOnly() ? tr("No MPN") : QString());
    mfgIdEdit->setText(mfgId);

    const QString status = c.fetchStatus.trimmed();
    fetchStatusLabel->setText(status);
    fetchStatusLabel->setVisible(!status.isEmpty());
    if (status.startsWith(QLatin1String("Failed")))
        fetchStatusLabel->setStyleSheet(QStringLiteral("color: #c0392b;"));
    else if (status == QLatin1String("Fetched"))
        fetchStatusLabel->setStyleSheet(QStringLiteral("color: #27ae60;"));
    else
        fetchStatusLabel->setStyleSheet(QStringLiteral("color: gray;"));

    const QString datasheetText = shownDatasheet(datasheet, website);
    datasheetEdit->setText(datasheetText);

    const int rotation = normalizedDegrees(c.rotation);
    selectItemWithData(rotationCombo, rotation, true);
    setTriState(mirroredCheck, c.mirrored ? 1 : 0);
    symbolLabel->setText(c.symbolRef.isEmpty() ? tr("(unbound)") : c.symbolRef);
    descriptionEdit->setPlainText(description);

    fillPinTable(c, symbol);
    fillLabelsPage({&c});

    shown.reference = c.refdes;
    shown.cls = c.cls;
    shown.deviceName = deviceName;
    shown.value = value;
    shown.voltage = c.voltage;
    shown.footprint = footprint;
    shown.mpn = shownMpn;
    shown.mfgId = mfgId;
    shown.datasheet = datasheetText;
    shown.description = description;
    shown.mouserUrl = c.mouserUrlOverride;
    shown.rotation = rotation;
    shown.mirrored = c.mirrored;
    shown.labelSide = int(c.labelSide);
    shown.labelDistance = c.labelDistanceMm;
    shown.showRefdes = c.showRefdes ? 1 : 0;
    shown.showValue = c.showValue ? 1 : 0;
    fillPinLabelControls(symbol);
}

void PropertyDock::fillMultiple()
{
    const QList<const Component*> cs = selectedComponents();
    // Several parts may come from several stored parts; only their BOM entries are compared.
    const auto metaText = [this](QString BomMeta::*field) {
        return [this, field](const Component& c) { return doc->bomMeta.value(componentBomKey(c)).*field; };
    };
    const auto text = [&cs](auto valueOf) { return commonValue<QString>(cs, valueOf).value_or(QString()); };

    statusLabel->setText(QStringLiteral("SELECTED: %1 components").arg(selection.size()));
    refdesEdit->clear();
    refdesEdit->setEnabled(false);
    deviceNameEdit->clear();
    symbolLabel->setText(tr("(multi-select)"));

    const QString cls = text([](const Component& c) { return c.cls; });
    const QString value = text([](const Component& c) { return c.value; });
    const QString voltage = text([](const Component& c) { return c.voltage; });
    classCombo->setCurrentIndex(cls.isEmpty() ? -1 : classCombo->findText(displayClassName(cls), Qt::MatchExactly));
    valueEdit->setText(value);
    voltageEdit->setText(voltage);

    const QString footprint = text(metaText(&BomMeta::footprint));
    const QString mpn = text([this](const Component& c) { return partNumberOf(c, doc->bomMeta, doc->partStore); });
    const QString mfgId = text(metaText(&BomMeta::manufacturerId));
    const QString datasheet = shownDatasheet(text(metaText(&BomMeta::datasheet)), text(metaText(&BomMeta::website)));
    const QString description = text(metaText(&BomMeta::description));
    footprintEdit->setText(footprint);
    mpnEdit->setText(mpn);
    mpnEdit->setPlaceholderText(QString());
    // A number typed here goes to every selected part's BOM entry; a part whose number is its
    // own would not take it, so such a selection cannot type one.
    QStringList own;
    for (const Component* c : std::as_const(cs)) {
        if (!bomEntryHoldsPartNumber(*c, doc->partStore))
            own.append(c->refdes);
    }
    mpnEdit->setReadOnly(!own.isEmpty());
    mpnEdit->setToolTip(own.isEmpty() ? tr("The MPN typed here is given to every selected part.")
                                      : tr("The part number of %1 is the part's own: select one part at a time and use "
                                           "Update MPN... to change it.")
                                            .arg(own.join(QStringLiteral(", "))));
    mfgIdEdit->setText(mfgId);
    fetchStatusLabel->clear();
    fetchStatusLabel->hide();
    datasheetEdit->setText(datasheet);
    descriptionEdit->setPlainText(description);

    const std::optional<int> rotation =
        commonValue<int>(cs, [](const Component& c) { return normalizedDegrees(c.rotation); });
    if (rotation)
        selectItemWithData(rotationCombo, *rotation, true);
    else
        rotationCombo->setCurrentIndex(-1);
    const std::optional<bool> mirrored = commonValue<bool>(cs, [](const Component& c) { return c.mirrored; });
    setTriState(mirroredCheck, mirrored ? int(*mirrored) : -1);

    clearPinTable();
    fillLabelsPage(cs);

    const std::optional<int> side = commonValue<int>(cs, [](const Component& c) { return int(c.labelSide); });
    const double firstDistance = cs.isEmpty() ? 1.0 : cs.first()->labelDistanceMm;
    bool distancesAgree = true;
    for (const Component* c : std::as_const(cs))
        distancesAgree = distancesAgree && sameDistance(c->labelDistanceMm, firstDistance);
    const std::optional<bool> showRefdes = commonValue<bool>(cs, [](const Component& c) { return c.showRefdes; });
    const std::optional<bool> showValue = commonValue<bool>(cs, [](const Component& c) { return c.showValue; });

    shown = Shown();
    shown.cls = cls;
    shown.value = value;
    shown.voltage = voltage;
    shown.footprint = footprint;
    shown.mpn = mpn;
    shown.mfgId = mfgId;
    shown.datasheet = datasheet;
    shown.description = description;
    shown.rotation = rotation.value_or(-1);
    shown.mirrored = mirrored.value_or(false);
    shown.labelSide = side.value_or(-1);
    shown.labelDistance = distancesAgree ? firstDistance : -1.0;
    shown.showRefdes = showRefdes ? int(*showRefdes) : -1;
    shown.showValue = showValue ? int(*showValue) : -1;
    fillPinLabelControls(nullptr);
}

void PropertyDock::fillEmpty()
{
    statusLabel->setText(tr("No selection."));
    for (QLineEdit* edit :
         {refdesEdit, deviceNameEdit, valueEdit, voltageEdit, footprintEdit, mpnEdit, mfgIdEdit, datasheetEdit})
        edit->clear();
    descriptionEdit->clear();
    fetchStatusLabel->clear();
    fetchStatusLabel->hide();
    symbolLabel->clear();
    classCombo->setCurrentIndex(-1);
    rotationCombo->setCurrentIndex(0);
    setTriState(mirroredCheck, 0);
    fillLabelsPage({});
    clearPinTable();
    shown = Shown();
    fillPinLabelControls(nullptr);
}

void PropertyDock::fillLabelsPage(const QList<const Component*>& cs)
{
    if (!labelAnchorCombo)
        return;
    // A free-standing label matches no side and shows none.
    const std::optional<int> side = commonValue<int>(cs, [](const Component& c) { return int(c.labelSide); });
    if (side)
        selectItemWithData(labelAnchorCombo, *side, false);
    else
        labelAnchorCombo->setCurrentIndex(-1);
    labelDistanceSpin->setValue(cs.isEmpty() ? 1.0 : cs.first()->labelDistanceMm);
    // Nothing selected shows both boxes clear; several that differ show the mixed state.
    const auto flagState = [&cs](bool Component::*flag) {
        if (cs.isEmpty())
            return 0;
        const std::optional<bool> common = commonValue<bool>(cs, [flag](const Component& c) { return c.*flag; });
        return common ? int(*common) : -1;
    };
    setTriState(showRefdesCheck, flagState(&Component::showRefdes));
    setTriState(showValueCheck, flagState(&Component::showValue));
}

QList<const Component*> PropertyDock::selectedComponents() const
{
    QList<const Component*> cs;
    if (!doc)
        return cs;
    for (int index : selection) {
        if (index >= 0 && index < doc->components.size())
            cs << &doc->components.at(index);
    }
    return cs;
}
