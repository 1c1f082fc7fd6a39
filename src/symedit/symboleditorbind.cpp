// Binding the editor to a placed component, the symbol generated for a component, the stored
// part's fields in the form, and the updates a save hands to the main window.
#include "model/partkeys.h"
#include "symboleditor.h"

#include "model/componentclasses.h"
#include "model/project.h"
#include "symbols/symbollibrary.h"
#include "symedit/defaultsymbol.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTextEdit>
#include <QUndoStack>

#include <cmath>

namespace {

// Returns a pointer into the project's own component list, so it must not be kept past a change to
// that list. A null project or an unmatched reference gives nullptr, and if two components share a
// reference the first one wins.
const Component* componentWithReference(const Project* project, const QString& reference)
{
    if (!project)
        return nullptr;
    for (const Component& component : project->components) {
        if (component.refdes == reference)
            return &component;
    }
    return nullptr;
}

// Only a truly empty string falls through to the fallback; one made of spaces counts as set, so a
// caller that wants blanks skipped must trim first.
QString firstNonEmpty(const QString& preferred, const QString& fallback)
{
    return preferred.isEmpty() ? fallback : preferred;
}

} // namespace

// Text fields become read-only rather than disabled, so their content can still be selected and
// copied, while combos, check box and button are disabled outright. Each pointer is tested, so
// this can run when some of the widgets do not exist.
void SymbolEditor::setFieldsLocked(bool locked)
{
    fieldsLocked = locked;
    for (QLineEdit* edit : {mpnEdit, prefixEdit, valueEdit, voltageEdit, footprintEdit, mfrIdEdit, datasheetEdit}) {
        if (edit)
            edit->setReadOnly(locked);
    }
    if (descriptionEdit)
        descriptionEdit->setReadOnly(locked);
    // The list type is spelled out because the widgets have different classes and a bare brace
    // list could not settle on one element type.
    for (QWidget* widget : std::initializer_list<QWidget*>{voltageShowCheck, libraryCombo, symbolPicker,
                                                           priceRefreshButton, classCombo}) {
        if (widget)
            widget->setEnabled(!locked);
    }
}

// Fills the form in layers: the stored part's data first, then the data of the component's BOM
// group, then the symbol's or the component's own. It reads symbolName, referencePrefix and
// properties, so these must already describe the symbol being edited. An empty reference only
// refreshes the picker and its label and leaves the fields alone.
void SymbolEditor::bindToComponent(const QString& reference)
{
    // The rollback puts back the earlier value on every return path, so this also nests inside a
    // caller that has already set loading.
    const QScopedValueRollback<bool> guard(loading, true);
    boundRefdes = reference.trimmed();
    refreshSymbolList();
    showPickerLabel();
    if (boundRefdes.isEmpty())
        return;
    // Both are disabled before the component is looked up, so they stay disabled even when the
    // reference matches nothing. defineNewSymbol enables them again through setFieldsLocked.
    if (symbolPicker)
        symbolPicker->setEnabled(false);
    if (libraryCombo)
        libraryCombo->setEnabled(false);

    // A null project makes the lookup return null, so project can be used without a test once
    // component is known to be set.
    const Project* project = m_mainWindow && m_host ? m_host->document() : nullptr;
    const Component* component = componentWithReference(project, boundRefdes);
    if (!component)
        return;
    // The key is built from class and value, not from the reference, so components alike in both
    // share one entry. A missing key yields an empty BomMeta, and the fallbacks below then find
    // nothing in it.
    const QString bomKey = bomGroupKey(component->cls, component->value);
    const BomMeta meta = project->bomMeta.value(bomKey);

    // A symbol with prefix "R" shows "R?", and one without a prefix shows "U?". The baseline is
    // read back from the field afterwards, so runSaveHooks can tell an edit by plain text
    // comparison.
    prefixEdit->setText((referencePrefix.isEmpty() ? QStringLiteral("U") : referencePrefix) + QLatin1Char('?'));
    prefixEdit->setReadOnly(false);
    // The field shows the symbol's prefix; the part's own reference changes only when it is edited.
    boundPrefixText = prefixEdit->text();
    boundSymbolName = symbolName.trimmed().isEmpty() ? component->value : symbolName;
    // A number already held is kept; the group's number only fills a gap.
    if (boundPartMpn.isEmpty())
        boundPartMpn = meta.mpn.trimmed();
    const QString partMpn = boundPartMpn;
    mpnEdit->setReadOnly(true);
    showBoundPartNumber();

    // Without a part number no lookup is made, and the blank part lets each field fall through to
    // the group's data.
    const CustomPart stored = partMpn.isEmpty() ? CustomPart() : m_host->customPartFor(partMpn);
    const bool storedValid = !stored.mpn.trimmed().isEmpty();

    const QString footprint = firstNonEmpty(stored.footprint, meta.footprint);
    // symbolDatasheet already drops its own "~", so the test that follows is there for a "~"
    // coming from the stored part or the group.
    QString datasheet = firstNonEmpty(firstNonEmpty(stored.datasheet, meta.datasheet), symbolDatasheet());
    if (datasheet.trimmed() == QLatin1String("~"))
        datasheet.clear();
    // Cleared first so that a page remembered for an earlier part cannot match this one. When no
    // datasheet is known, the website is shown instead and noted here, and runSaveHooks uses that
    // note to keep it from being saved as a datasheet.
    datasheetSource.clear();
    if (datasheet.trimmed().isEmpty()) {
        datasheet = firstNonEmpty(stored.website.trimmed(), meta.website.trimmed());
        datasheetSource = datasheet;
    }
    const QString description = firstNonEmpty(stored.description, meta.description);
    footprintEdit->setText(footprint);
    datasheetEdit->setText(datasheet);
    descriptionEdit->setPlainText(description);
    valueEdit->setText(component->valueNull ? QString() : component->value);
    voltageEdit->setText(stored.voltage.trimmed().isEmpty() ? component->voltage : stored.voltage);
    mfrIdEdit->setText(stored.manufacturerId.trimmed().isEmpty() ? meta.manufacturerId : stored.manufacturerId);

    if (scene) {
        scene->setLabelTexts(boundRefdes, valueEdit->text());
        scene->setLabelVisibility(component->showRefdes, component->showValue);
    }

    // This comes after showBoundPartNumber has filled the price table, so stored snapshots are
    // shown on top of that result. Empty stored data leaves both as they are.
    if (!stored.priceSource.trimmed().isEmpty())
        priceSource = stored.priceSource;
    if (!stored.priceSnapshot.isEmpty())
        showPriceSnapshots(stored.priceSnapshot);

    // These are the baselines for the next save: runSaveHooks falls back on the two flags when a
    // check box is missing.
    rememberedClass = component->cls;
    rememberedShowRef = component->showRefdes;
    rememberedShowValue = component->showValue;
    // findText gives -1 for a class the combo does not list, which leaves nothing selected; a save
    // then passes an empty class.
    classCombo->setCurrentIndex(classCombo->findText(displayClassName(component->cls.trimmed())));
    showRefCheck->setChecked(component->showRefdes);
    showValueCheck->setChecked(component->showValue);
    // The symbol's label side is no order to the part: a save passes one on only when it changed.
    rememberedAnchor = labelAnchorCombo->currentIndex() >= 0 ? labelAnchorCombo->currentData().toInt() : -1;
    rememberedLabelDistance = labelDistSpin->value();
    updateWindowTitle();

    qDebug("[editor-open] refdes=%s bomKey=%s mpn=%s footprint=\"%s\" datasheet=\"%s\" description=\"%s\" "
           "(cpeValid=%d)",
           boundRefdes.toUtf8().constData(), bomKey.toUtf8().constData(), meta.mpn.toUtf8().constData(),
           footprint.toUtf8().constData(), datasheet.toUtf8().constData(), description.toUtf8().constData(),
           storedValid ? 1 : 0);
}

// Reads boundRefdes, boundPartMpn and boundSymbolName, so all three must be set before the call.
void SymbolEditor::showBoundPartNumber()
{
    // The field shows the part's own number: the name of the symbol it is drawn with ("R") is none.
    mpnEdit->setText(boundPartMpn);
    mpnEdit->setPlaceholderText(tr("No MPN"));
    mpnEdit->setToolTip(
        (boundPartMpn.isEmpty() ? tr("%1 has no manufacturer part number.").arg(boundRefdes)
                                : tr("The manufacturer part number (MPN) of %1.").arg(boundRefdes)) +
        QLatin1Char(' ') +
        tr("It is set in the main Properties panel. The part is drawn with the symbol %1.").arg(boundSymbolName));
    // The part is priced by its own number: the name of the symbol it sits on is none.
    fillPriceTable(boundPartMpn);
}

// Takes over a part number changed elsewhere while the editor is open. An unchanged number returns
// early, which avoids refilling the price table; otherwise only the number, its hints, the prices
// and the title follow, and the other fields keep their text.
void SymbolEditor::followBoundPartMpn(const QString& mpn)
{
    if (boundRefdes.isEmpty() || !mpnEdit || mpn.trimmed() == boundPartMpn)
        return;
    const QScopedValueRollback<bool> guard(loading, true);
    boundPartMpn = mpn.trimmed();
    showBoundPartNumber();
    updateWindowTitle();
}

// The wording depends on boundRefdes alone, so call this again whenever that changes.
void SymbolEditor::showPickerLabel()
{
    if (!symbolPickerLabel)
        return;
    if (boundRefdes.isEmpty()) {
        symbolPickerLabel->setText(tr("Name (MPN):"));
        symbolPickerLabel->setToolTip(QString());
    } else {
        symbolPickerLabel->setText(tr("Symbol:"));
        symbolPickerLabel->setToolTip(
            tr("The library symbol %1 is drawn with. Its part number is in the MPN field.").arg(boundRefdes));
    }
}

// Works in three stages: the generated symbol's data go into the form, bindToComponent lays the
// part's data over them, and then the canvas, pins and label settings are loaded. The binding has
// to come second because it reads the symbol name and prefix set in the first stage and replaces
// the generated name in the MPN field with the part's number.
void SymbolEditor::defineForComponent(const Component& component, QString* targetPath)
{
    const symedit::EditableSymbol generated = symedit::defaultSymbolForComponent(component);
    {
        const QScopedValueRollback<bool> guard(loading, true);
        symbolName = generated.name;
        mpnEdit->setText(generated.name);
        referencePrefix = generated.refPrefix;
        prefixEdit->setText((generated.refPrefix.isEmpty() ? QStringLiteral("U") : generated.refPrefix) +
                            QLatin1Char('?'));
        refreshLibraryCombo(generated.library);
        descriptionEdit->setPlainText(generated.description);
        applyLoadedValueColor(generated);
        applyPinLabelSettings(generated);

        // The previous symbol's properties must be gone before the binding below, or
        // symbolDatasheet could offer that symbol's datasheet for this part.
        generatedClass = component.cls;
        sourceFilePath.clear();
        m_currentLibId.clear();
        properties.clear();
        propertyOrder.clear();
        keywords.clear();
        isPower = false;
        voltageEdit->clear();
        const QSignalBlocker block(voltageShowCheck);
        voltageShowCheck->setChecked(true);
    }

    bindToComponent(component.refdes);

    const QScopedValueRollback<bool> guard(loading, true);
    units.clear();
    unitCount = 1;
    hasAlternateBodyStyle = false;
    perUnitMode = false;
    unitCountConfirmed = false;
    editUnit = 1;
    editBodyStyle = 1;
    // Every generated pin goes into unit 1, in line with the single unit and the edit unit set
    // above.
    pins = generated.pins;
    for (symedit::EditablePin& pin : pins)
        pin.unit = 1;
    shapeIdsByUnit.clear();
    // Raised while the scene loads, because the pins are not tied to their canvas items until the
    // loop below has copied the ids; fillPinTable runs once at the end.
    pinTableRefreshBlocked = true;
    scene->setBodyGuideStyle(true);
    scene->loadSymbol(generated);
    // The canvas made one item per pin, in the list's order.
    const QList<EditorPinItem*>& items = scene->pinItemList();
    // Pins and items are paired by index, so neither list may be reordered before this point. The
    // double bound stops at the shorter list.
    for (qsizetype i = 0; i < pins.size() && i < items.size(); ++i)
        pins[i].itemId = items.at(i)->itemId();
    pinTableRefreshBlocked = false;
    fillUnitCombo();

    // These anchors are replaced a few lines down by the component's label side, used for both
    // labels; the offsets are not set again.
    scene->setLabelAnchors(generated.refdesAnchor, generated.valueAnchor);
    scene->setLabelOffsets(generated.refdesOffset, generated.refdesOffsetSet, generated.valueOffset,
                           generated.valueOffsetSet);
    // Overrides the baseline bindToComponent took from the combo, so that saving with the side
    // untouched sends no label side to the part.
    const int side = int(component.labelSide);
    rememberedAnchor = side;
    selectComboItemByData(labelAnchorCombo, side);
    selectComboItemByData(refAnchorCombo, side);
    selectComboItemByData(valueAnchorCombo, side);
    scene->setLabelAnchors(component.labelSide, component.labelSide);
    {
        const QSignalBlocker block(labelDistSpin);
        // A distance set on the component wins, then the generated symbol's, then 1.0.
        labelDistSpin->setValue(component.labelLayoutSet     ? component.labelDistanceMm
                                    : generated.labelDistSet ? generated.labelDist
                                                             : 1.0);
    }
    // Read back from the spin box, which rounds and clamps what it is given. With two decimals,
    // 1.234 becomes 1.23, and comparing against the raw number would look like a user change at
    // the next save.
    rememberedLabelDistance = labelDistSpin->value();

    rememberedClass = component.cls;
    rememberedShowRef = component.showRefdes;
    rememberedShowValue = component.showValue;
    {
        const QSignalBlocker a(classCombo);
        const QSignalBlocker b(showRefCheck);
        const QSignalBlocker c(showValueCheck);
        classCombo->setCurrentIndex(classCombo->findText(displayClassName(component.cls.trimmed())));
        showRefCheck->setChecked(component.showRefdes);
        showValueCheck->setChecked(component.showValue);
    }

    const QString target = QDir(symbolsDirectory()).filePath(defaultFileName(component));
    targetPathEdit->setText(target);
    if (targetPath)
        *targetPath = target;

    // Clearing drops all earlier steps, so undo cannot go back past the generated symbol, and the
    // clean index is then taken from the empty stack.
    undoStack->clear();
    cleanIndex = undoStack->index();
    modified = false;
    // Must follow the label setup above, since runSaveHooks compares the canvas with this snapshot
    // to decide whether placed parts are rebound.
    savedLabelLayout = canvasLabelLayout();
    bodyFollowsPinNames = true;
    fillPinTable();
    onScenePrimitivesChanged();
    updateWindowTitle();
    refreshSymbolList();
    fitSymbolInView();
}

// Reuses the component path to build the symbol from the seed and then undoes the binding.
// boundRefdes must be cleared before showPickerLabel, and setFieldsLocked(false) reverts the
// read-only MPN field and the disabled picker and library combo the binding left.
void SymbolEditor::defineNewSymbol(const Component& seed)
{
    defineForComponent(seed);
    const QScopedValueRollback<bool> guard(loading, true);
    boundRefdes.clear();
    boundSymbolName.clear();
    showPickerLabel();
    setFieldsLocked(false);
    mpnEdit->setToolTip(QString());
    mpnEdit->setPlaceholderText(newSymbolMpnHint());
    mpnEdit->setText(symbolName);
    fillPriceTable(formPartNumber());
    unlockLibraryChoice();
    updateWindowTitle();
    refreshSymbolList();
}

// Only stored text that is not blank replaces what the form shows, so a sparse stored part does
// not wipe fields already filled in. The website goes into the datasheet field only if that is
// still empty, and is then noted in datasheetSource as in bindToComponent.
void SymbolEditor::applyStoredPartToForm(const QString& name)
{
    if (!m_mainWindow || !m_host)
        return;
    const QString mpn = name.trimmed();
    const CustomPart stored = mpn.isEmpty() ? CustomPart() : m_host->customPartFor(mpn);
    datasheetSource.clear();
    if (!stored.mpn.trimmed().isEmpty()) {
        auto overwrite = [](QLineEdit* edit, const QString& text) {
            if (edit && !text.trimmed().isEmpty())
                edit->setText(text);
        };
        overwrite(footprintEdit, stored.footprint);
        if (!stored.datasheet.trimmed().isEmpty()) {
            datasheetEdit->setText(stored.datasheet);
        } else if (datasheetEdit->text().trimmed().isEmpty() && !stored.website.trimmed().isEmpty()) {
            datasheetEdit->setText(stored.website.trimmed());
            datasheetSource = stored.website.trimmed();
        }
        if (!stored.description.trimmed().isEmpty())
            descriptionEdit->setPlainText(stored.description);
        overwrite(mfrIdEdit, stored.manufacturerId);
        overwrite(valueEdit, stored.value);
        overwrite(voltageEdit, stored.voltage);
    }
    // Taken over even when empty, unlike in bindToComponent, so the source of an earlier part does
    // not linger.
    priceSource = stored.priceSource;
    fillPriceTable(formPartNumber());
    if (!stored.priceSnapshot.isEmpty())
        showPriceSnapshots(stored.priceSnapshot);
}

// Passes a saved symbol on in a fixed order: the stored part, the components using the symbol, the
// bound component, and finally the library. A non-empty rebindTo means the bound component moves
// to the copy just saved. m_host is used untested, so it must be set.
void SymbolEditor::runSaveHooks(const SymbolDef& def, const QString& libraryName, const QString& path,
                                const QString& prefix, const QString& rebindTo)
{
    // Library "Parts" and symbol "R" give "Parts:R".
    const QString libId = libraryName + QLatin1Char(':') + def.name.trimmed();
    // The part data belong to the part: a bound part with a number of its own keeps it, and the
    // symbol's name never becomes a stored part of its own beside it.
    const QString mpn = !boundRefdes.isEmpty() && !boundPartMpn.isEmpty() ? boundPartMpn : def.name.trimmed();
    if (!mpn.isEmpty()) {
        QList<QPair<QString, QString>> pinPairs;
        // A pin named "~" is passed on with an empty name; other names go through untrimmed.
        for (const SymbolPin& pin : def.pins)
            pinPairs.append({pin.name.trimmed() == QLatin1String("~") ? QString() : pin.name, pin.number});
        m_host->updateStoredPartForSymbol(mpn, pinPairs);
    }

    // With an empty datasheetSource the comparison below matches only an empty datasheet, so
    // nothing is lost; a page address the user has edited no longer matches and is kept.
    PartFields fields = partFields();
    // The product page shown for want of a datasheet is not one.
    if (fields.datasheet == datasheetSource)
        fields.datasheet.clear();
    qDebug("[editor-save] mpn=%s refdes=%s footprint=\"%s\" datasheet=\"%s\" description=\"%s\" value=\"%s\" "
           "mfgId=\"%s\"",
           mpn.toUtf8().constData(), boundRefdes.toUtf8().constData(), fields.footprint.toUtf8().constData(),
           fields.datasheet.toUtf8().constData(), fields.description.toUtf8().constData(),
           fields.value.toUtf8().constData(), fields.manufacturerId.toUtf8().constData());
    m_host->writeStoredPartFields(mpn, fields, libId);
    m_host->applySavedSymbolToComponents(libId, fields.voltage);

    if (!boundRefdes.isEmpty()) {
        const bool rebinding = !rebindTo.isEmpty();
        // The step opened here is closed at the end of this block, so an early return added in
        // between would leave it open.
        if (rebinding) {
            m_host->beginSaveStep(tr("Save %1 as a copy").arg(rebindTo));
            m_host->rebindComponent(boundRefdes, rebindTo);
        }
        m_host->holdPartNumber(boundRefdes, boundPartMpn);
        m_host->applyEditorMetaToComponent(boundRefdes, fields);
        if (!prefix.trimmed().isEmpty() && prefixEdit && prefixEdit->text() != boundPrefixText) {
            // The calls below address the component by reference, so a new one must be taken over
            // at once. The prefix baseline moves on even if no new reference came back, so the
            // same text is not applied again at the next save.
            const QString renamed = m_host->applyRefdesPrefixFromEditor(boundRefdes, prefix.trimmed());
            if (!renamed.isEmpty())
                boundRefdes = renamed;
            boundPrefixText = prefixEdit->text();
        }
        const QString cls = classCombo && classCombo->currentIndex() >= 0
            ? canonicalClassName(classCombo->currentText().trimmed())
            : QString();
        const bool showRef = showRefCheck ? showRefCheck->isChecked() : rememberedShowRef;
        const bool showValue = showValueCheck ? showValueCheck->isChecked() : rememberedShowValue;
        const int anchor =
            labelAnchorCombo && labelAnchorCombo->currentIndex() >= 0 ? labelAnchorCombo->currentData().toInt() : -1;
        const double distance = labelDistSpin ? labelDistSpin->value() : 1.0;
        // The part keeps the labels it has unless its label side or distance was changed here.
        const bool sideChanged = anchor != rememberedAnchor || std::abs(distance - rememberedLabelDistance) > 1e-6;
        m_host->applyEditorTransformToComponent(boundRefdes, cls, showRef, showValue, sideChanged ? anchor : -1,
                                                distance);
        // The baselines move to what was just sent, so a second save without edits reports no
        // change. An empty class leaves the remembered one in place.
        rememberedLabelDistance = distance;
        if (!cls.isEmpty())
            rememberedClass = cls;
        rememberedShowRef = showRef;
        rememberedShowValue = showValue;
        rememberedAnchor = anchor;
        if (rebinding)
            m_host->endSaveStep();
    }

    // The library is registered and its file reloaded before any rebinding to libId below, so keep
    // these calls in this order.
    m_host->registerPartLibrary(libraryName);
    m_host->reloadLibraryFile(path);
    // The placed parts take the symbol's label layout only when the user changed it: a save of
    // other edits (a pin renamed) moves no label on the sheet.
    const LabelLayout labels = canvasLabelLayout();
    if (labels != savedLabelLayout)
        m_host->rebindComponentsToSavedSymbol(libId);
    savedLabelLayout = labels;
    m_host->refreshAfterSymbolSave();
}

// A missing property and a "~" placeholder both come back as an empty string, which lets the
// caller's fallback to the website take effect.
QString SymbolEditor::symbolDatasheet() const
{
    const QString own = properties.value(QStringLiteral("Datasheet")).value.trimmed();
    return own == QLatin1String("~") ? QString() : own;
}

// The values are matched to the fields of LabelLayout by position, so the two orders must stay in
// step. Without a scene the result is a default layout.
SymbolEditor::LabelLayout SymbolEditor::canvasLabelLayout() const
{
    if (!scene)
        return {};
    return {scene->refdesAnchor(),    scene->valueAnchor(),    scene->refdesOffset(),  scene->valueOffset(),
            scene->refdesOffsetSet(), scene->valueOffsetSet(), scene->labelDistance(), scene->labelDistanceSet()};
}
