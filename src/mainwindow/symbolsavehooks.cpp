// SymbolEditorController as the editor's host: what a saved symbol or a price choice changes in
// the part store, the BOM data and the placed components.
#include "mainwindow/symboleditorcontroller.h"

#include "canvas/changesymbolcmd.h"
#include "canvas/componenteditcmds.h"
#include "canvas/editbommetacmd.h"
#include "canvas/editcomponentvaluecmd.h"
#include "canvas/schematicscene.h"
#include "model/classtosymbol.h"
#include "model/componentclasses.h"
#include "model/libid.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "session/projectsession.h"
#include "symbols/libraryworkspace.h"
#include "symbols/partbinding.h"
#include "symbols/symbollibrary.h"

#include <QUndoStack>

#include <cmath>

namespace {

// The methods below match components by this id, so a component without a symbol of its own counts
// as a user of its class's symbol.
QString effectiveLibId(const Component& component)
{
    const QString own = component.symbolRef.trimmed();
    return own.isEmpty() ? ClassToSymbol::symbolForClass(component.cls) : own;
}

// The symbol name of a lib id: the trimmed text after the first ":", empty when the lib id
// starts with one or has none.
QString symbolNameOf(const QString& libId)
{
    const LibId id = LibId::parse(libId);
    return id.hasNickname() ? id.name().trimmed() : QString();
}

// Every component list of the document: the active sheet's and each stored sheet's.
QList<QList<Component>*> allComponentLists(Project& project)
{
    // The active sheet is taken from project.components and its entry in sheets is skipped, so
    // that it is not visited twice. The pointers lead into the project itself: edits through them
    // are direct, and they hold only while the sheet list is not changed.
    QList<QList<Component>*> lists{&project.components};
    for (int i = 0; i < project.sheets.size(); ++i) {
        if (i != project.currentSheet)
            lists.append(&project.sheets[i].components);
    }
    return lists;
}

} // namespace

const Project* SymbolEditorController::document() const
{
    return m_session.project();
}

CustomPart SymbolEditorController::customPartFor(const QString& mpn)
{
    return m_session.libraries().customPartFor(mpn.trimmed());
}

// The common path for changing a part that is already stored: take a copy, let the callback edit
// it, put it back and save. A blank or unknown number returns false without calling the callback,
// so callers can use the result to decide on a refresh.
bool SymbolEditorController::editStoredPart(const QString& mpn, const std::function<void(CustomPart&)>& edit)
{
    const QString key = mpn.trimmed();
    if (key.isEmpty())
        return false;
    LibraryWorkspace& libraries = m_session.libraries();
    libraries.ensureCustomParts();
    CustomPartStore& store = libraries.partStore();
    if (!store.contains(key))
        return false;
    CustomPart part = store.get(key);
    edit(part);
    store.put(part);
    store.save();
    return true;
}

// Replaces the whole pin list. Nothing happens if no part of that number is stored.
void SymbolEditorController::updateStoredPartForSymbol(const QString& mpn, const QList<QPair<QString, QString>>& pins)
{
    editStoredPart(mpn, [&](CustomPart& part) {
        part.pins.clear();
        for (const auto& [name, number] : pins)
            part.pins.append({name, number});
    });
}

// Unlike editStoredPart, this creates the part when the number is not stored yet. Only a blank
// number is refused.
void SymbolEditorController::writeStoredPartFields(const QString& mpn, const PartFields& fields, const QString& libId)
{
    const QString key = mpn.trimmed();
    if (key.isEmpty())
        return;
    LibraryWorkspace& libraries = m_session.libraries();
    libraries.ensureCustomParts();
    CustomPartStore& store = libraries.partStore();
    if (!store.contains(key)) {
        CustomPart part;
        part.mpn = key;
        // The symbol link is set on a new part only, and only from an id with a library nickname.
        // A bare name such as "LM317" leaves it empty, and an existing part keeps the link it has.
        if (LibId::parse(libId.trimmed()).hasNickname())
            part.symbolLibId = libId.trimmed();
        store.put(part);
    }
    // A new part has been put in the store by now, so the key exists when its fields are updated.
    store.updateFields(key, fields.footprint, fields.datasheet, fields.description, fields.value, fields.manufacturerId,
                       QString(), QString(), {}, fields.voltage);
    store.save();
    refresh(int(ProjectSession::Refresh::Bom));
}

// Sets the voltage of the components on all sheets that use the saved symbol or carry its name. A
// blank voltage changes nothing, so saving a symbol cannot clear a component's voltage this way.
void SymbolEditorController::applySavedSymbolToComponents(const QString& libId, const QString& voltage)
{
    Project* project = m_session.project();
    const QString id = libId.trimmed();
    const QString volts = voltage.trimmed();
    if (!project || id.isEmpty() || volts.isEmpty())
        return;
    const QString name = symbolNameOf(id);
    bool changed = false;
    for (QList<Component>* components : allComponentLists(*project)) {
        for (Component& c : *components) {
            // The component's own part number stands for it, or its symbol name if it has none.
            // After saving "Lib:LM317", a component numbered "LM317" matches even if it is drawn
            // with another symbol. If the saved id has no nickname, name is empty and only the id
            // test can match.
            const QString own = c.ownMpn.trimmed().isEmpty() ? componentSymbolName(c) : c.ownMpn.trimmed();
            const bool matches = effectiveLibId(c) == id || (!name.isEmpty() && own == name);
            if (matches && c.voltage != volts) {
                c.voltage = volts;
                changed = true;
            }
        }
    }
    // The components were changed without the undo stack, so the document has to be marked as
    // edited by hand, and only if a voltage really changed.
    if (changed)
        m_session.markDirectEdit();
    refresh(int(ProjectSession::Refresh::Bom));
    refresh(int(ProjectSession::Refresh::Properties));
}

// Gives the component the number as its own and copies its BOM data to the entry of that number,
// all in one undo step.
void SymbolEditorController::holdPartNumber(const QString& reference, const QString& mpn)
{
    Project* project = m_session.project();
    QUndoStack* stack = m_session.undoStack();
    const int index = reference.trimmed().isEmpty() ? -1 : componentIndex(reference.trimmed());
    const QString number = mpn.trimmed();
    if (!project || !stack || index < 0 || number.isEmpty())
        return;
    const Component component = project->components.at(index);
    // A stored part of that number binds the component to it by its own number the next time the
    // part store is read, and its BOM data are then read under that number: done here, with its
    // BOM entry, so that no data stay behind. A number that is the symbol's name moves nothing.
    const bool stored = project->partStore && project->partStore->contains(number);
    const bool readsAs = partNumberOf(component, project->bomMeta, project->partStore) == number;
    // Two cases need no work: the component already has this number of its own, or it already
    // reads as this number and no other stored part would take it over. So "BC547" on a symbol
    // named "BC547" is left alone, while the same number stored for a component on symbol "Q_NPN"
    // goes on.
    if (component.ownMpn.trimmed() == number || (readsAs && (!stored || number == componentSymbolName(component))))
        return;
    // The BOM entry its data are in until now, read before the number moves it.
    const BomMeta was = project->bomMeta.value(componentBomKey(component));
    // Commands built with the macro as parent belong to it and are not run yet. Pushing the macro
    // runs them in the order they were built: the number first, then the BOM fields.
    auto* macro = new QUndoCommand(tr("Keep part %1").arg(number));
    if (component.ownMpn.trimmed() != number)
        new UpdateMpnCmd(project, index, number, {}, macro);
    // Under its own number the part reads its BOM entry by that number.
    const BomMeta now = project->bomMeta.value(number);
    // Each row pairs a field's text in the old entry with its text in the new one. The part number
    // row uses the number itself as the old text, so the new entry gets it if it has none.
    const struct
    {
        int field;
        QString was;
        QString now;
    } fields[] = {{BomMpn, number, now.mpn},
                  {BomFootprint, was.footprint, now.footprint},
                  {BomNotes, was.notes, now.notes},
                  {BomDescription, was.description, now.description},
                  {BomDatasheet, was.datasheet, now.datasheet},
                  {BomManufacturerId, was.manufacturerId, now.manufacturerId}};
    for (const auto& f : fields) {
        // Only gaps are filled. An old footprint "SOT-23" is copied to a blank one, but a new
        // entry that already says "TO-92" keeps it.
        if (!f.was.trimmed().isEmpty() && f.now.trimmed().isEmpty())
            new EditBomMetaCmd(project, number, f.field, f.was, macro);
    }
    if (macro->childCount() > 0)
        stack->push(macro);
    else
        delete macro;
}

// Compares the form with the component and its BOM entry and turns each difference into a command.
// A blank form field means "leave as it is", so this method cannot clear a value.
void SymbolEditorController::applyEditorMetaToComponent(const QString& reference, const PartFields& fields)
{
    Project* project = m_session.project();
    QUndoStack* stack = m_session.undoStack();
    const int index = reference.trimmed().isEmpty() ? -1 : componentIndex(reference.trimmed());
    if (!project || !stack || index < 0)
        return;
    const Component component = project->components.at(index);
    // The entry the part's readers (BOM panel, exports) take its data from.
    const QString key = componentBomKey(component);
    const BomMeta meta = project->bomMeta.value(key);

    // One undo step, and none at all when the form matches the component.
    auto* macro = new QUndoCommand(tr("Edit component meta"));
    auto metaField = [&](int field, const QString& given, const QString& current) {
        if (!given.isEmpty() && given != current)
            new EditBomMetaCmd(project, key, field, given, macro);
    };
    metaField(BomFootprint, fields.footprint, meta.footprint);
    metaField(BomDescription, fields.description, meta.description);
    metaField(BomDatasheet, fields.datasheet, meta.datasheet);
    metaField(BomManufacturerId, fields.manufacturerId, meta.manufacturerId);
    if (!fields.voltage.isEmpty() && fields.voltage != component.voltage)
        new EditComponentVoltageCmd(project, index, fields.voltage, macro);
    // A component marked as having no value takes the form's text even if it equals the text in
    // its value field, since the mark itself has to go.
    const bool valueChanged = !fields.value.isEmpty() && (component.valueNull || fields.value != component.value);
    if (valueChanged)
        new EditComponentValueCmd(project, index, fields.value, macro);
    // Counted before the push: from then on the stack owns the macro and may delete it, so the
    // code below must not ask it again.
    const int pushed = macro->childCount();
    if (pushed > 0)
        stack->push(macro);
    else
        delete macro;

    // The value is part of the class-and-value key, so after a value change the key is built from
    // the new value. Otherwise the key read before the edit is used.
    if (valueChanged)
        m_session.libraries().writeBomMetaToCustomPart(bomGroupKey(component.cls, fields.value));
    else if (pushed > 0)
        m_session.libraries().writeBomMetaToCustomPart(key);
    refresh(int(ProjectSession::Refresh::Properties));
    refresh(int(ProjectSession::Refresh::Bom));
}

// Changes the letters of a reference and keeps its number if that is free. The return value is the
// reference the component has afterwards, so the caller can go on finding it; when nothing can be
// done, that is the one passed in.
QString SymbolEditorController::applyRefdesPrefixFromEditor(const QString& reference, const QString& prefix)
{
    Project* project = m_session.project();
    QUndoStack* stack = m_session.undoStack();
    const QString ref = reference.trimmed();
    const QString wanted = prefix.trimmed();
    if (!project || !stack || ref.isEmpty() || wanted.isEmpty())
        return reference;
    const int index = componentIndex(ref);
    if (index < 0)
        return reference;

    // Walks back over the trailing digits only. "R12" splits into "R" and "12", "U1_2" into "U1_"
    // and "2", and "IC3A" has no number at all.
    qsizetype digitsStart = ref.size();
    while (digitsStart > 0 && ref.at(digitsStart - 1).isDigit())
        --digitsStart;
    const QString letters = ref.left(digitsStart);
    const QString digits = ref.mid(digitsStart);
    if (letters == wanted)
        return ref;

    // With prefix "U", "R12" becomes "U12". A reference without digits leaves the candidate empty
    // and gets its number from nextRefdesForPrefix below.
    QString candidate = digits.isEmpty() ? QString() : wanted + digits;
    if (!candidate.isEmpty()) {
        for (int i = 0; i < project->components.size(); ++i) {
            // The component itself is skipped; a match on another one clears the candidate, which
            // leads to a new number instead of a duplicate reference.
            if (i != index && project->components.at(i).refdes == candidate) {
                candidate.clear();
                break;
            }
        }
    }
    if (candidate.isEmpty())
        candidate = nextRefdesForPrefix(*project, wanted);
    if (candidate.isEmpty() || candidate == ref)
        return ref;
    stack->push(new EditComponentRefdesCmd(project, index, candidate));
    refresh(int(ProjectSession::Refresh::Properties));
    refresh(int(ProjectSession::Refresh::Bom));
    return candidate;
}

// Collects the label layout, class and label visibility that differ from the component into one
// undo step. A negative labelSide leaves the layout alone, and a blank class keeps the present
// one.
void SymbolEditorController::applyEditorTransformToComponent(const QString& reference, const QString& cls,
                                                             bool showReference, bool showValue, int labelSide,
                                                             double labelDistanceMm)
{
    Project* project = m_session.project();
    QUndoStack* stack = m_session.undoStack();
    const int index = reference.trimmed().isEmpty() ? -1 : componentIndex(reference.trimmed());
    if (!project || !stack || index < 0)
        return;
    const Component component = project->components.at(index);

    auto* macro = new QUndoCommand(tr("Edit component transform"));
    if (labelSide >= 0) {
        // Without labelLayoutSet the layout counts as different even if the numbers agree, so that
        // the choice is recorded as the component's own. Distances within 1e-6 mm are equal: 2.5
        // and 2.5000001 make no command, 2.5 and 2.51 do.
        const bool same = int(component.labelSide) == labelSide && component.labelLayoutSet &&
            std::abs(component.labelDistanceMm - labelDistanceMm) <= 1e-6;
        if (!same)
            new EditComponentLabelLayoutCmd(project, index, labelSide, labelDistanceMm, macro);
    }
    if (!cls.trimmed().isEmpty() && cls.trimmed() != component.cls)
        new EditComponentClassCmd(project, index, cls.trimmed(), macro);
    // A visibility never set on the component is written even if it equals the current state,
    // which makes it explicit. The third argument picks the label: 0 for the reference, 1 for the
    // value.
    if (showReference != component.showRefdes || !component.showRefdesSet)
        new EditComponentLabelVisCmd(project, index, 0, showReference, macro);
    if (showValue != component.showValue || !component.showValueSet)
        new EditComponentLabelVisCmd(project, index, 1, showValue, macro);
    // An empty macro would still show up as an undo step that does nothing, so it is deleted
    // instead; until it is pushed, it belongs to this method.
    if (macro->childCount() > 0)
        stack->push(macro);
    else
        delete macro;

    refresh(int(ProjectSession::Refresh::Properties));
    refresh(int(ProjectSession::Refresh::Bom));
}

// Makes sure a library file of that name exists in the part store's folder. A blank name, or a
// store without a folder, does nothing.
void SymbolEditorController::registerPartLibrary(const QString& library)
{
    const QString name = library.trimmed();
    if (name.isEmpty())
        return;
    LibraryWorkspace& libraries = m_session.libraries();
    // Has to come before the store is asked for its folder, as elsewhere before the store is used.
    libraries.ensureCustomParts();
    const QString folder = libraries.partStore().directory();
    if (!folder.isEmpty())
        CustomPartStore::ensureLibraryFile(folder, name);
}

QString SymbolEditorController::writableLibraryFile(const QString& path) const
{
    return m_session.libraries().writableFileFor(path);
}

void SymbolEditorController::reloadLibraryFile(const QString& path)
{
    if (SymbolLibrary* library = m_session.library()) {
        QString error;
        library->reloadFile(path, &error);
    }
}

// Copies the saved symbol's label placement to the components that use it, on all sheets. The
// components' symbol references are not changed, and nothing goes on the undo stack.
void SymbolEditorController::rebindComponentsToSavedSymbol(const QString& libId)
{
    Project* project = m_session.project();
    const SymbolLibrary* library = m_session.library();
    const QString id = libId.trimmed();
    const SymbolDef* symbol = project && library && !id.isEmpty() ? library->find(id) : nullptr;
    if (!symbol)
        return;
    for (QList<Component>* components : allComponentLists(*project)) {
        for (Component& c : *components) {
            // A component whose label layout was set for itself keeps it; the symbol's placement
            // is only a default for the others.
            if (effectiveLibId(c) != id || c.labelLayoutSet)
                continue;
            c.refdesAnchor = symbol->refdesAnchor;
            c.valueAnchor = symbol->valueAnchor;
            // The anchors above are always taken over, but an offset only if the symbol states
            // one. Otherwise the component keeps its own rather than being reset to the symbol's
            // unset value.
            if (symbol->refdesOffsetSet || symbol->referencePosSet)
                c.refdesOffset = symbol->refdesOffset;
            if (symbol->valueOffsetSet || symbol->valuePosSet)
                c.valueOffset = symbol->valueOffset;
            // Free names no side, so the component's label side then stays as it was.
            if (symbol->refdesAnchor != TextAnchor::Free)
                c.labelSide = symbol->refdesAnchor;
            if (symbol->labelDistSet)
                c.labelDistanceMm = symbol->labelDist;
        }
    }
}

// Commands pushed from here until endSaveStep become one undo step with this text. Each call needs
// its matching endSaveStep, because the stack cannot undo or redo while a macro is open.
void SymbolEditorController::beginSaveStep(const QString& text)
{
    if (QUndoStack* stack = m_session.undoStack())
        stack->beginMacro(text);
}

void SymbolEditorController::endSaveStep()
{
    if (QUndoStack* stack = m_session.undoStack())
        stack->endMacro();
}

// Binds one component to another symbol as an undoable step. The library must already hold libId,
// so a newly written file has to be reloaded before this call.
void SymbolEditorController::rebindComponent(const QString& reference, const QString& libId)
{
    Project* project = m_session.project();
    QUndoStack* stack = m_session.undoStack();
    SymbolLibrary* library = m_session.library();
    const int index = reference.trimmed().isEmpty() ? -1 : componentIndex(reference.trimmed());
    if (!project || !stack || !library || index < 0 || !library->find(libId))
        return;
    // The copy is the same part: the component keeps its class.
    stack->push(new ChangeSymbolCmd(project, library, index, libId, project->components.at(index).cls));
}

// To be called once the library holds the saved symbol, since the palette is refreshed from it.
void SymbolEditorController::refreshAfterSymbolSave()
{
    m_session.symbolsChanged();
    refresh(int(ProjectSession::Refresh::Palette));
}

// Replaces the price list as a whole, so an empty list clears it. This is a direct edit without an
// undo step, hence the mark on the document.
void SymbolEditorController::applyBomPriceSnapshots(const QString& reference, const QList<PriceSnapshot>& snapshots)
{
    Project* project = m_session.project();
    const int index = !project || reference.trimmed().isEmpty() ? -1 : componentIndex(reference.trimmed());
    if (index < 0)
        return;
    const Component& c = project->components.at(index);
    // The entry is created if there is none yet. Components with the same group key share it, so
    // the prices apply to them all.
    project->bomMeta[componentGroupKey(c)].priceSnapshots = snapshots;
    m_session.markDirectEdit();
    refresh(int(ProjectSession::Refresh::Bom));
}

// Sets the source and website in the same shared entry as the snapshots. Both are overwritten even
// when blank, unlike in storePartPriceSnapshot.
void SymbolEditorController::applyBomPriceSource(const QString& reference, const QString& source,
                                                 const QString& website)
{
    Project* project = m_session.project();
    const int index = !project || reference.trimmed().isEmpty() ? -1 : componentIndex(reference.trimmed());
    if (index < 0)
        return;
    const Component& c = project->components.at(index);
    BomMeta& meta = project->bomMeta[componentGroupKey(c)];
    meta.priceSource = source;
    meta.website = website;
    m_session.markDirectEdit();
    refresh(int(ProjectSession::Refresh::Bom));
}

// Updates the stored part rather than the document, so the document is not marked as edited. Blank
// texts and an empty list leave what the part already has.
void SymbolEditorController::storePartPriceSnapshot(const QString& mpn, const QString& source, const QString& website,
                                                    const QList<PriceSnapshot>& snapshots)
{
    const bool edited = editStoredPart(mpn, [&](CustomPart& part) {
        if (!source.trimmed().isEmpty())
            part.priceSource = source.trimmed();
        if (!website.trimmed().isEmpty())
            part.website = website.trimmed();
        if (!snapshots.isEmpty())
            part.priceSnapshot = snapshots;
    });
    // Without a stored part of that number nothing has changed, and the BOM needs no refresh.
    if (edited)
        refresh(int(ProjectSession::Refresh::Bom));
}

// The deletion itself is done by a callback. If none is set the answer is false, the same as for a
// deletion that did not take place.
bool SymbolEditorController::deleteSymbolFromLibrary(const QString& libId)
{
    return deleteLibrarySymbol && deleteLibrarySymbol(libId);
}
