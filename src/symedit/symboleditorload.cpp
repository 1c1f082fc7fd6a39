// Opening a symbol in the editor (from a file, from the library, or a blank one), the
// unsaved-changes question, and saving into a .kicad_sym library.
#include "model/libid.h"
#include "symboleditor.h"

#include "model/componentclasses.h"
#include "model/filenames.h"
#include "model/partkeys.h"
#include "symbols/configfolder.h"
#include "symbols/symbolclasses.h"
#include "symbols/symbollibrary.h"
#include "symbols/symbolreader.h"
#include "symbols/symbolwriter.h"
#include "symedit/defaultsymbol.h"
#include "symedit/symbolnaming.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QScopedValueRollback>
#include <QStatusBar>
#include <QTextEdit>
#include <QUndoStack>

namespace {

// Sets a flag for the rest of a scope.
struct FlagScope
{
    // Keeps the value found before setting the flag, so scopes can nest: one opened while the flag
    // is already true puts back true, and the outer scope still restores the first value.
    explicit FlagScope(bool& f)
        : flag(f)
        , saved(f)
    {
        flag = true;
    }
    // Restoring in the destructor covers the early returns too, such as those loadFromFile takes
    // when a file does not parse or holds no symbols.
    ~FlagScope() { flag = saved; }
    bool& flag;
    bool saved;
};

} // namespace

// The trimmed library name is sanitised as a file stem before the suffix is added, so the text
// typed into the Library field ends up as one file name directly inside symbolsDirectory().
QString SymbolEditor::libraryFilePath(const QString& libraryName) const
{
    return QDir(symbolsDirectory()).filePath(sanitizeFileStem(libraryName.trimmed()) + QStringLiteral(".kicad_sym"));
}

// Compares folders in canonical form, so symbolic links and relative parts do not hide an
// installed library. The folder is resolved rather than the file, because canonicalFilePath() is
// empty for a file that does not exist yet, as with a first save. `error` may be null when the
// caller wants just the answer.
bool SymbolEditor::refuseSystemLibrary(const QString& path, QString* error) const
{
    const QString dir = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    // A folder that does not exist has no canonical path and cannot lie in an installed one;
    // onSave creates it afterwards.
    if (dir.isEmpty())
        return false;
    for (const QString& folder : systemSymbolFolders()) {
        const QString system = QFileInfo(folder).canonicalFilePath();
        // The slash keeps the match to whole folder names: with /usr/symbols installed,
        // /usr/symbols/extra is refused but /usr/symbols2 is not.
        if (!system.isEmpty() && (dir == system || dir.startsWith(system + QLatin1Char('/')))) {
            if (error)
                *error = tr("%1 is one of KiCad's installed libraries, which are never written. Choose a library "
                            "of your own in the Library field and save again.")
                             .arg(QFileInfo(path).fileName());
            return true;
        }
    }
    return false;
}

// Parses into a local map first, so a file that cannot be read or is empty returns false with the
// open symbol untouched. Past those two checks nothing fails, and form, canvas, units and undo
// state are all replaced. Unsaved changes are not asked about here; openSymbol and onLoad do that
// before they call.
bool SymbolEditor::loadFromFile(const QString& path, QString* error, const QString& key, int unit)
{
    FlagScope guard(loading);
    SymbolMap symbols;
    QString parseError;
    if (!parseSymbolLibraryFile(path, symbols, &parseError)) {
        if (error)
            *error = parseError;
        return false;
    }
    if (symbols.isEmpty()) {
        if (error)
            *error = tr("No symbols in %1").arg(path);
        return false;
    }
    // An exact key wins. Failing that, the part of the key after the library name is compared, so
    // a symbol is still found when the file's keys carry another library name. An empty key, as
    // onLoad passes, takes the first symbol of the map.
    auto chosen = key.isEmpty() ? symbols.constEnd() : symbols.constFind(key);
    if (chosen == symbols.constEnd() && !key.isEmpty()) {
        const QString wantedLeaf = LibId::parse(key).name();
        for (auto it = symbols.constBegin(); it != symbols.constEnd(); ++it) {
            if (LibId::parse(it.key()).name() == wantedLeaf || it->name == wantedLeaf) {
                chosen = it;
                break;
            }
        }
    }
    if (chosen == symbols.constEnd())
        chosen = symbols.constBegin();
    // Refers into the local map, which therefore has to live until the class is worked out from
    // `def` further down.
    const SymbolDef& def = chosen.value();

    m_currentLibId = chosen.key();
    symedit::EditableSymbol es = symedit::fromSymbolDef(def);
    if (es.units.isEmpty()) {
        // A symbol without sub-symbols keeps its drawing and pins as unit 1.
        SymbolUnit record;
        record.primitives = def.primitives;
        record.pins = def.pins;
        es.units = {record};
    }
    properties = es.properties;
    propertyOrder = es.propertyOrder;
    isPower = es.isPower;
    keywords = es.keywords;

    const auto voltage = properties.constFind(QStringLiteral("Voltage"));
    voltageEdit->setText(voltage != properties.constEnd() ? voltage->value : QString());
    {
        // The box is ticked when the symbol has no Voltage, so a voltage typed later is written as
        // visible. Its signal is blocked, since this is the file's state and not an edit.
        const QSignalBlocker block(voltageShowCheck);
        voltageShowCheck->setChecked(voltage == properties.constEnd() || !voltage->hidden);
    }
    symbolName = es.name;
    mpnEdit->setText(es.name);
    referencePrefix = es.refPrefix;
    // The field shows the prefix with a question mark, R as \"R?\", and buildSymbol takes the mark
    // off again. A missing prefix is shown as \"U?\" while referencePrefix stays empty.
    const QString refText = (es.refPrefix.isEmpty() ? QStringLiteral("U") : es.refPrefix) + QLatin1Char('?');
    prefixEdit->setText(refText);
    scene->setLabelTexts(refText, es.name);
    scene->setLabelVisibility(showRefCheck->isChecked(), showValueCheck->isChecked());

    // With `loading` set, onLibraryTextChanged returns at once, so filling the combo neither marks
    // the form modified nor replaces the target path, which is to be the file actually opened.
    refreshLibraryCombo(es.library);
    descriptionEdit->setPlainText(es.description);
    targetPathEdit->setText(path);
    applyLoadedValueColor(es);
    // The datasheet the file gives is shown: a save writes what the field shows.
    datasheetEdit->setText(symbolDatasheet());
    applyStoredPartToForm(es.name);

    applyPinLabelSettings(es);
    scene->setBodyGuideStyle(false);

    units = es.units;
    unitCount = std::max(es.unitCount, 1);
    hasAlternateBodyStyle = es.hasAlternateBodyStyle;
    perUnitMode = es.perUnitMode;
    unitCountConfirmed = false;
    // A unit outside 1 to unitCount falls back to 1: asking for unit 5 of a four-unit symbol shows
    // unit 1. It needs unitCount, which is raised to at least 1 above.
    editUnit = unit >= 1 && unit <= unitCount ? unit : 1;
    editBodyStyle = 1;
    collectUnitPins();
    shapeIdsByUnit.clear();

    // The canvas passes through half-loaded states while the symbol and then its unit are put on
    // it. Table refreshes are held back meanwhile, and fillPinTable runs once near the end, when
    // pins and units agree.
    pinTableRefreshBlocked = true;
    scene->loadSymbol(es);
    showUnit(editUnit, editBodyStyle);
    pinTableRefreshBlocked = false;
    placeUnitPins();
    fillUnitCombo();

    // Both anchors are kept as the symbol gives them, also when they differ; the combos only
    // show them.
    scene->setLabelAnchors(es.refdesAnchor, es.valueAnchor);
    scene->setLabelOffsets(es.refdesOffset, es.refdesOffsetSet, es.valueOffset, es.valueOffsetSet);
    selectComboItemByData(refAnchorCombo, int(es.refdesAnchor));
    selectComboItemByData(valueAnchorCombo, int(es.valueAnchor));
    selectComboItemByData(labelAnchorCombo, int(es.refdesAnchor));
    {
        const QSignalBlocker block(labelDistSpin);
        labelDistSpin->setValue(es.labelDistSet ? es.labelDist : 1.0);
    }

    // The class is guessed from the symbol just for an editor with no bound component. The library
    // id is tried first, then the definition itself; when neither gives a class, or the combo
    // lacks it, the index becomes -1 and nothing is selected.
    if (boundRefdes.trimmed().isEmpty()) {
        QString cls = classFromLibId(m_currentLibId);
        if (cls.isEmpty())
            cls = classFromSymbolDef(def);
        classCombo->setCurrentIndex(cls.isEmpty() ? -1 : classCombo->findText(displayClassName(cls)));
    }

    sourceFilePath = path;
    // What the status line said was of the symbol before.
    statusLine->clearMessage();
    // The clean state is set after all the filling above, which may have touched the stack or the
    // modified flag. The stack is cleared before its index is read, so undo cannot reach back into
    // the previous symbol and isModified() starts out false.
    undoStack->clear();
    cleanIndex = undoStack->index();
    modified = false;
    savedLabelLayout = canvasLabelLayout();
    bodyFollowsPinNames = false;
    updateWindowTitle();
    fillPinTable();
    refreshSymbolList();
    fitSymbolInView();
    return true;
}

// Switches the editor to a library symbol, or to a blank one when `libId` is empty. The definition
// in the loaded library just supplies the file's path; the symbol itself is parsed anew from disk
// by loadFromFile.
void SymbolEditor::openSymbol(const QString& libId)
{
    if (symbolPicker)
        symbolPicker->hidePopup();
    // Picking the symbol that is already open changes nothing. Reloading it would drop the edits
    // made since.
    if (!libId.isEmpty() && libId == m_currentLibId.trimmed())
        return;
    // The old symbol stays open when the user cancels, so the list is refreshed to go with it
    // rather than with the entry just picked.
    if (!confirmDiscardChanges()) {
        refreshSymbolList();
        return;
    }
    if (libId.isEmpty()) {
        startNewSymbol();
        return;
    }
    const SymbolDef* def = m_mainWindow && library ? library->find(libId) : nullptr;
    if (def && !def->sourceFile.isEmpty() && QFileInfo::exists(def->sourceFile)) {
        QString error;
        if (!loadFromFile(def->sourceFile, &error, libId, 1)) {
            QMessageBox::warning(this, tr("Open symbol"), tr("Could not open '%1': %2").arg(libId, error));
            refreshSymbolList();
        }
        return;
    }
    QMessageBox::warning(this, tr("Open symbol"), tr("'%1' has no on-disk .kicad_sym file to open.").arg(libId));
    refreshSymbolList();
}

// Resets everything that belongs to a symbol or to a bound component, without asking about unsaved
// changes; openSymbol asks before it calls this. A field added to the editor has to be cleared
// here too, or it carries over into the new symbol.
void SymbolEditor::startNewSymbol()
{
    if (!scene)
        return;
    // With the binding gone, buildSymbol takes the symbol's name from the MPN field instead of
    // boundSymbolName.
    boundRefdes.clear();
    boundSymbolName.clear();
    showPickerLabel();
    symbolName.clear();
    referencePrefix.clear();
    sourceFilePath.clear();
    m_currentLibId.clear();
    propertyOrder.clear();
    properties.clear();
    keywords.clear();
    isPower = false;

    {
        FlagScope guard(loading);
        mpnEdit->setReadOnly(false);
        mpnEdit->clear();
        mpnEdit->setPlaceholderText(newSymbolMpnHint());
        prefixEdit->setReadOnly(false);
        prefixEdit->setText(QStringLiteral("U?"));
        refreshLibraryCombo(QString());
        descriptionEdit->clear();
        footprintEdit->clear();
        datasheetEdit->clear();
        voltageEdit->clear();
        const QSignalBlocker block(voltageShowCheck);
        voltageShowCheck->setChecked(true);
        // Nothing of the previous symbol stays: its class, prices, label layout and pin labels.
        const QSignalBlocker classBlock(classCombo);
        classCombo->setCurrentIndex(-1);
        generatedClass.clear();
        datasheetSource.clear();
        priceSource.clear();
        fillPriceTable(QString());
    }
    const symedit::EditableSymbol blank = symedit::blankSymbol();
    applyPinLabelSettings(blank);
    applyLoadedValueColor(blank);
    scene->setLabelTexts(prefixEdit->text(), QString());
    scene->setLabelAnchors(blank.refdesAnchor, blank.valueAnchor);
    scene->setLabelOffsets(blank.refdesOffset, false, blank.valueOffset, false);
    selectComboItemByData(refAnchorCombo, int(blank.refdesAnchor));
    selectComboItemByData(valueAnchorCombo, int(blank.valueAnchor));
    selectComboItemByData(labelAnchorCombo, int(blank.refdesAnchor));
    {
        const QSignalBlocker block(labelDistSpin);
        labelDistSpin->setValue(blank.labelDist);
    }
    const QString library = libraryCombo->currentText().trimmed();
    // The path follows whatever library the refreshed combo shows. With no library it stays empty,
    // and onSave then opens a file dialog.
    targetPathEdit->setText(library.isEmpty() ? QString() : libraryFilePath(library));

    units.clear();
    unitCount = 1;
    hasAlternateBodyStyle = false;
    perUnitMode = false;
    unitCountConfirmed = false;
    editUnit = 1;
    editBodyStyle = 1;
    pins.clear();
    shapeIdsByUnit.clear();

    pinTableRefreshBlocked = true;
    scene->loadSymbol(blank);
    pinTableRefreshBlocked = false;
    statusLine->clearMessage();
    scene->setBodyGuideStyle(false);
    fillUnitCombo();
    fillPinTable();
    onScenePrimitivesChanged();

    // Same order as in loadFromFile: the scene and form updates come first, then the empty stack's
    // index becomes the clean mark, so an untouched new symbol closes without a question.
    undoStack->clear();
    cleanIndex = undoStack->index();
    modified = false;
    savedLabelLayout = canvasLabelLayout();
    // Drawn here from its first pin: the body grows with the pins and their names.
    bodyFollowsPinNames = true;
    updateWindowTitle();
    refreshSymbolList();
    fitSymbolInView();
}

// Returns true when the caller may replace or close the symbol. Closing the box with Escape counts
// as Cancel.
bool SymbolEditor::confirmDiscardChanges()
{
    if (!isModified())
        return true;
    const auto answer =
        QMessageBox::question(this, tr("Unsaved changes"), tr("This symbol has unsaved changes. Save first?"),
                              QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Discard)
        return true;
    if (answer != QMessageBox::Save)
        return false;
    onSave();
    // onSave returns no result, so the modified state tells the outcome: it is still set when the
    // save failed or was cancelled in one of its own dialogs, and the caller then has to stop.
    return !isModified();
}

// Reads the `pins` list, not the canvas, so it has to run after buildSymbol, which brings that
// list up to date. Returns true when no number repeats or the user accepts the repeats.
bool SymbolEditor::confirmRepeatedPinNumbers()
{
    QStringList lines;
    for (const symedit::RepeatedPinNumber& repeated : symedit::repeatedPinNumbers(pins)) {
        QStringList units;
        for (int unit : repeated.units)
            units.append(symedit::unitName(unit));
        lines.append(tr("Pin %1: %n pins, units %2", nullptr, int(repeated.units.size()))
                         .arg(repeated.number, units.join(QStringLiteral(", "))));
    }
    if (lines.isEmpty())
        return true;
    const int shown = 12;
    if (lines.size() > shown) {
        // The rest is counted before the list is cut: 15 repeated numbers show 12 lines and \"and
        // 3 more\".
        const qsizetype more = lines.size() - shown;
        lines.resize(shown);
        lines.append(tr("and %n more", nullptr, int(more)));
    }
    const auto answer = QMessageBox::warning(
        this, tr("Repeated pin numbers"),
        tr("More than one pin of this symbol has the same number:\n\n%1\n\nKiCad joins pins of one number to one "
           "pad of the footprint. Save anyway?")
            .arg(lines.join(QLatin1Char('\n'))),
        QMessageBox::Save | QMessageBox::Cancel, QMessageBox::Cancel);
    return answer == QMessageBox::Save;
}

void SymbolEditor::onLoad()
{
    if (!confirmDiscardChanges())
        return;
    const QString path =
        QFileDialog::getOpenFileName(this, tr("Load .kicad_sym"), symbolsDirectory(), tr("KiCad symbol (*.kicad_sym)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!loadFromFile(path, &error, QString(), 1))
        QMessageBox::warning(this, tr("Load failed"), error);
    refreshSymbolList();
}

void SymbolEditor::onDelete()
{
    if (m_currentLibId.isEmpty() || !m_mainWindow || !m_host) {
        QMessageBox::information(this, tr("Delete symbol"),
                                 tr("This symbol has not been saved to a library yet, so there is nothing to "
                                    "delete."));
        return;
    }
    if (!m_host->deleteSymbolFromLibrary(m_currentLibId))
        return;
    // What was deleted is not offered for saving again.
    cleanIndex = undoStack ? undoStack->index() : 0;
    modified = false;
    updateWindowTitle();
    // close() leads to closeEvent, which asks about unsaved changes, so the clean state above has
    // to be in place first.
    close();
}

// Runs in a fixed order: build and check the symbol, settle the target file, write it, reload the
// library, run the follow-up work on the component and part store, then mark the editor clean. A
// return before the end leaves the clean mark alone, so the symbol still counts as unsaved.
void SymbolEditor::onSave()
{
    resetDrawMode();
    symedit::EditableSymbol symbol;
    QString error;
    if (!buildSymbol(symbol, &error)) {
        QMessageBox::warning(this, tr("Cannot save"), error);
        return;
    }
    if (!confirmRepeatedPinNumbers())
        return;

    QString path = targetPathEdit ? targetPathEdit->text().trimmed() : QString();
    if (path.isEmpty()) {
        // The proposal is built from the symbol's name, so it is sanitised like a library name.
        const QString proposal =
            QDir(symbolsDirectory()).filePath(sanitizeFileStem(symbol.name) + QStringLiteral(".kicad_sym"));
        path = QFileDialog::getSaveFileName(this, tr("Save .kicad_sym"), proposal, tr("KiCad symbol (*.kicad_sym)"));
        if (path.isEmpty())
            return;
    }
    if (!path.endsWith(QStringLiteral(".kicad_sym"), Qt::CaseInsensitive))
        path += QStringLiteral(".kicad_sym");
    // The host may redirect the path, so this comes before the check for installed libraries: that
    // check has to see the file that will really be written.
    if (m_host)
        path = m_host->writableLibraryFile(path);
    // KiCad's installed libraries are never written: the edit becomes a copy in the user's own
    // library, and a bound component moves to that copy.
    bool copying = false;
    if (refuseSystemLibrary(path, nullptr)) {
        const QString copyFile = libraryFilePath(userLibraryNickname);
        const QString prompt =
            tr("%1 belongs to KiCad's installed library %2, which is never changed. The copy is saved in your "
               "library %3%4.\n\nName of the copy:")
                .arg(symbol.name, QFileInfo(path).fileName(), userLibraryNickname,
                     boundRefdes.isEmpty() ? QString() : tr(" and %1 uses it from now on").arg(boundRefdes));
        QString copyName;
        if (!symedit::askSymbolName(this, tr("Save as a copy in my library"), prompt, symbol.name, copyFile, &copyName))
            return;
        symbol.name = copyName;
        path = copyFile;
        copying = true;
    }
    // Also tests the copy's path, since the user's symbols folder could itself lie inside an
    // installed one.
    if (refuseSystemLibrary(path, &error)) {
        QMessageBox::warning(this, tr("Cannot save"), error);
        return;
    }
    // The user's library folder may not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());

    const QFileInfo target(path);
    const QString sourceCanonical =
        sourceFilePath.isEmpty() ? QString() : QFileInfo(sourceFilePath).canonicalFilePath();
    // Canonical paths are compared so that two spellings of one file count as the same. A symbol
    // with no source file has an empty path here, which differs from that of any existing target,
    // so a name already in use there is asked about.
    if (target.exists() && target.canonicalFilePath() != sourceCanonical) {
        SymbolMap existing;
        QString parseError;
        if (parseSymbolLibraryFile(path, existing, &parseError) &&
            existing.contains(target.completeBaseName() + QLatin1Char(':') + symbol.name)) {
            const auto answer = QMessageBox::question(
                this, tr("Replace symbol?"),
                tr("A symbol named \"%1\" already exists in %2. Replace it?").arg(symbol.name, target.fileName()),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
            if (answer != QMessageBox::Yes)
                return;
        }
    }

    // The library is named after the file, not after the combo: My.Parts.kicad_sym gives My.Parts,
    // as completeBaseName() drops just the last suffix.
    symbol.library = target.completeBaseName();
    const SymbolDef def = symedit::toSymbolDef(symbol);
    if (!SymbolWriter::mergeSymbol(def, symbol.library, path, &error)) {
        QMessageBox::warning(this, tr("Save failed"), error);
        return;
    }
    if (m_mainWindow && library) {
        QString reloadError;
        // Reloaded before the save hooks, because pointing a component at a symbol requires the
        // loaded library to hold it.
        library->reloadFile(path, &reloadError);
    }
    const QString libId = symbol.library + QLatin1Char(':') + symbol.name.trimmed();
    if (copying) {
        // From here on the editor holds the copy: later saves go to it without asking.
        const QScopedValueRollback<bool> guard(loading, true);
        symbolName = symbol.name;
        // buildSymbol names a bound symbol from this field, so without the change the next save
        // would use the old name again.
        if (!boundSymbolName.isEmpty())
            boundSymbolName = symbol.name;
        if (boundRefdes.isEmpty())
            mpnEdit->setText(symbol.name);
        targetPathEdit->setText(path);
        refreshLibraryCombo(symbol.library);
    }
    if (copying)
        followMpnField();
    // The last argument is the id the bound component moves to. It is empty for a plain save,
    // where the component keeps its symbol.
    if (m_mainWindow && m_host)
        runSaveHooks(def, symbol.library, path, symbol.refPrefix, copying ? libId : QString());

    sourceFilePath = path;
    m_currentLibId = symbol.library + QLatin1Char(':') + symbol.name;
    cleanIndex = undoStack ? undoStack->index() : 0;
    modified = false;
    unitCountConfirmed = false;
    updateWindowTitle();
    refreshSymbolList();
    // Sent once the editor's own state is settled, so a receiver that asks isModified() gets
    // false. The message box comes last because it blocks until it is dismissed.
    emit symbolSaved(libId, path);
    QMessageBox::information(this, tr("Saved"), tr("Symbol saved to %1").arg(path));
}
