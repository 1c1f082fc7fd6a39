// Part data of components: where an edit of footprint, Mfr ID, datasheet, description, website
// or MPN goes (BOM metadata or stored part), and the Update MPN form.
#include "mainwindow/panelcommitcontroller.h"

#include "canvas/componenteditcmds.h"
#include "canvas/editbommetacmd.h"
#include "canvas/editcomponentvaluecmd.h"
#include "canvas/schematicscene.h"
#include "canvas/undomacro.h"
#include "model/classtosymbol.h"
#include "model/componentclasses.h"
#include "model/controlcharacters.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "panels/bomdock.h"
#include "panels/bommodel.h"
#include "session/projectsession.h"
#include "symbols/libraryworkspace.h"
#include "symbols/partbinding.h"
#include "symbols/symbollibrary.h"

#include <QMessageBox>
#include <QSet>
#include <QUndoStack>

namespace {

// BOM column of a part-data field to its BomMetaField code; -1 for a column without one.
int fieldForColumn(int column)
{
    // Columns 5 and 106 are mapped by onBomMetaEditRequested itself. Column 7, the website, lands
    // in the default, so a caller that gets -1 makes no metadata edit for it.
    switch (column) {
    case 4:
        return BomMetaField(0); // footprint
    case 6:
        return BomMetaField(5); // manufacturer id
    case 8:
        return BomMetaField(4); // datasheet
    case 9:
        return BomMetaField(3); // description
    default:
        return -1;
    }
}

// The description (9) and the notes (106) are free text; every other column holds a name or value.
TextKind columnKind(int column)
{
    return column == 9 || column == 106 ? TextKind::FreeText : TextKind::Name;
}

} // namespace

// Sorts the components into two lists, names edited through onBomPartFieldEditRequested and BOM
// metadata keys edited here. Each name or key is listed once, so ten components sharing one part
// cause one edit. Each name gets a macro of its own inside that handler, while all metadata keys
// share the macro opened below.
void PanelCommitController::applyPropMetaField(const QList<int>& indices, int bomCol, const QString& typedNewValue,
                                               const QString& macroText)
{
    const QString newValue = typedText(typedNewValue, columnKind(bomCol));
    if (!ready())
        return;
    const int field = fieldForColumn(bomCol);
    // Column 7 stops here, although onBomPartFieldEditRequested would accept it.
    if (field < 0)
        return;
    Project* project = m_session.project();
    // Has to come before the loop, because the choice between the two lists rests on which parts
    // the store holds.
    m_session.libraries().ensureCustomParts();
    const CustomPartStore& store = m_session.libraries().partStore();

    QStringList metaKeys;
    QStringList storedNames;
    for (int index : indices) {
        if (!inRange(index))
            continue;
        const Component& c = project->components.at(index);
        const QString sym = componentSymbolName(c);
        const QString mpn = c.ownMpn.trimmed();
        // A component that stands for a stored part edits that part (and its entries), whatever
        // its symbol is called.
        const QString stored = storedPartKeyOf(c, store);
        // A part of its own that the store does not know is described by its BOM line.
        const bool metaWay = stored.isEmpty() && (sym.isEmpty() || (!mpn.isEmpty() && mpn != sym));
        // With no stored part, symbol X and own MPN Y take the metadata way, while a blank own MPN
        // or one equal to X goes by the name X. An empty symbol name forces the metadata way, so a
        // name taken into storedNames is never empty.
        const QString name = stored.isEmpty() ? sym : stored;
        if (metaWay) {
            const QString key = componentBomKey(c);
            if (!metaKeys.contains(key))
                metaKeys.append(key);
        } else if (!storedNames.contains(name)) {
            storedNames.append(name);
        }
    }

    // Runs only after both lists are complete, so an edit made here cannot change where a later
    // component's edit goes.
    for (const QString& name : std::as_const(storedNames))
        onBomPartFieldEditRequested(name, bomCol, newValue);

    if (metaKeys.isEmpty())
        return;
    UndoMacro macro(m_session.undoStack(), macroText);
    for (const QString& key : std::as_const(metaKeys)) {
        if (bomMetaEditChanges(*project, key, field, newValue))
            macro.push(new EditBomMetaCmd(project, key, field, newValue));
    }
    macro.finish();
    writeBackKeys(metaKeys);
}

// Edits one BOM entry given by its key. One command is enough, so no macro is opened.
void PanelCommitController::onBomMetaEditRequested(const QString& key, int column, const QString& typedNewValue)
{
    const QString newValue = typedText(typedNewValue, columnKind(column));
    if (!ready())
        return;
    int field = -1;
    switch (column) {
    case 5:
        field = BomMetaField(1);
        break;
    case 106:
        field = BomMetaField(2); // notes
        break;
    default:
        field = fieldForColumn(column);
        break;
    }
    // The field test comes first, so that bomMetaEditChanges is never asked about -1.
    if (field < 0 || !bomMetaEditChanges(*m_session.project(), key, field, newValue))
        return;
    m_session.undoStack()->push(new EditBomMetaCmd(m_session.project(), key, field, newValue));
    // QUndoStack::push runs the command at once, so this call has to follow it to pass on the
    // edited entry rather than the old one.
    m_session.libraries().writeBomMetaToCustomPart(key);
}

// Edits one field of a part given by name, in the stored part and in the BOM entries of its
// components. The column is resolved twice, to a member of CustomPart for the store and to a field
// code for the entries.
void PanelCommitController::onBomPartFieldEditRequested(const QString& mpn, int column, const QString& typedNewValue)
{
    const QString newValue = typedText(typedNewValue, columnKind(column));
    if (!ready())
        return;
    const QString key = mpn.trimmed();
    if (key.isEmpty())
        return;
    // A pointer to member lets one command type write whichever field the column stands for.
    // Unsupported columns return from the switch, so it is set whenever the code below runs.
    QString CustomPart::*partField = nullptr;
    switch (column) {
    case 4:
        partField = &CustomPart::footprint;
        break;
    case 6:
        partField = &CustomPart::manufacturerId;
        break;
    case 7:
        // The website has no field code, so the key list below stays empty and only the stored
        // part can change.
        partField = &CustomPart::website;
        break;
    case 8:
        partField = &CustomPart::datasheet;
        break;
    case 9:
        partField = &CustomPart::description;
        break;
    default:
        return;
    }
    Project* project = m_session.project();
    LibraryWorkspace& libraries = m_session.libraries();
    libraries.ensureCustomParts();
    CustomPartStore& store = libraries.partStore();

    // The components the edit is about: those that stand for the stored part (by their own MPN or
    // their symbol's name), and those on a symbol of that name that stand for none. A part only
    // ever seen on stock-library symbols never becomes a stored part.
    QList<const Component*> members;
    bool standsForStored = false;
    bool stockOnly = true;
    for (const Component& c : std::as_const(project->components)) {
        const QString stored = storedPartKeyOf(c, store);
        const bool stands = stored == key;
        // A component on a symbol named A that stands for stored part B is left out of an edit of
        // A, and belongs to an edit of B.
        if (!stands && !(stored.isEmpty() && componentSymbolName(c) == key))
            continue;
        // These pointers refer into the project's component list and hold only while that list is
        // unchanged. They are last used before the first command is pushed.
        members.append(&c);
        standsForStored = standsForStored || stands;
        stockOnly = stockOnly && !stands && usesStockLibrarySymbol(c);
    }
    // Without members the flag would still be true from its start value. Clearing it lets an edit
    // of a name that no component uses reach the store.
    stockOnly = stockOnly && !members.isEmpty();

    // The part's BOM entries: each member's own and, for a member of the stored part, the
    // class-and-value entry that binding fills from the store and a save writes back into it;
    // only those that exist, so that a partial entry of its own never hides its group's MPN.
    // Edited together in one step, the store and every entry agree after redo and after undo.
    const int field = fieldForColumn(column);
    QStringList keys;
    if (field >= 0) {
        for (const Component* c : std::as_const(members)) {
            QStringList own{componentBomKey(*c)};
            if (storedPartKeyOf(*c, store) == key) {
                own.append(componentGroupKey(*c));
                own.removeIf([&](const QString& k) { return !project->bomMeta.contains(k); });
                // If only the class-and-value entry exists, only that one is edited. If neither
                // exists, the component's own key is put back so that the edit still has a target.
                if (own.isEmpty())
                    own.append(componentBomKey(*c));
            }
            for (const QString& k : std::as_const(own)) {
                if (!keys.contains(k))
                    keys.append(k);
            }
        }
    }
    UndoMacro macro(m_session.undoStack(), QStringLiteral("Edit BOM field"));
    // When every member sits on a stock-library symbol and none stands for the stored part, only
    // the BOM entries are edited.
    if (!stockOnly) {
        auto* edit = new EditStoredPartCmd(project, &store, key, partField, newValue);
        // A confirmed cell that still holds the stored text rewrites nothing.
        if (edit->changes())
            macro.push(edit);
        else
            delete edit;
    }
    // For a column without a field code the list is empty, so -1 never reaches the command.
    for (const QString& partKey : std::as_const(keys)) {
        if (bomMetaEditChanges(*project, partKey, field, newValue))
            macro.push(new EditBomMetaCmd(project, partKey, field, newValue));
    }
    macro.finish();
    refreshDocks();
}

// Finds the components by exact reference, then either renames one or sets the value of all.
// Columns other than the reference column and column 2 change nothing.
void PanelCommitController::onBomComponentEditRequested(const QStringList& refdeses, int column,
                                                        const QString& typedNewValue)
{
    const QString newValue = typedText(typedNewValue, columnKind(column));
    if (!ready() || refdeses.isEmpty())
        return;
    Project* project = m_session.project();
    QList<int> matches;
    for (int i = 0; i < project->components.size(); ++i) {
        if (refdeses.contains(project->components.at(i).refdes))
            matches.append(i);
    }
    if (matches.isEmpty())
        return;
    QUndoStack* stack = m_session.undoStack();
    // The count covers the whole row, so a row listing R1 and R2 has two matches and is not
    // renamed either.
    if (column == BomModel::ReferenceEditColumn) {
        // A reference held twice is ambiguous: neither is renamed.
        if (matches.size() == 1 && project->components.at(matches.first()).refdes != newValue)
            stack->push(new EditComponentRefdesCmd(project, matches.first(), newValue));
        return;
    }
    if (column != 2)
        return;
    UndoMacro macro(stack, QStringLiteral("Edit value (BOM)"));
    for (int index : std::as_const(matches)) {
        const Component& c = project->components.at(index);
        // A component with valueNull set gets the command even if its value text already equals
        // the new one.
        if (c.value != newValue || c.valueNull)
            macro.push(new EditComponentValueCmd(project, index, newValue));
    }
}

// Writes the form's fields straight into the store and saves it, with no undo command. The
// manufacturer is set on the local copy, and the other fields go through updateFields.
void PanelCommitController::updateStoredPartFromFields(const QString& mpn, const QString& mfgId,
                                                       const QString& footprint, const QString& datasheet,
                                                       const QString& description, const QString& manufacturer,
                                                       const QString& website)
{
    const QString key = mpn.trimmed();
    if (key.isEmpty())
        return;
    CustomPartStore& store = m_session.libraries().partStore();
    CustomPart part = store.get(key);
    if (part.mpn.trimmed().isEmpty())
        part.mpn = key;
    // A blank manufacturer leaves the stored one as it is.
    if (!manufacturer.trimmed().isEmpty())
        part.manufacturer = manufacturer.trimmed();
    // Has to precede updateFields, which finds the part by its key, so that a new part is already
    // there. Putting this copy back later would overwrite the updated fields.
    store.put(part);
    store.updateFields(key, footprint, datasheet, description, QString(), mfgId, website, QString(), {}, QString());
    store.save();
}

// Compares `mpn` exactly as given, without trimming, so callers must pass the name as the store
// has it.
void PanelCommitController::alignEntriesWithStoredPart(const QString& mpn)
{
    Project* project = m_session.project();
    const CustomPartStore& store = m_session.libraries().partStore();
    if (!project || !store.contains(mpn))
        return;
    const CustomPart part = store.get(mpn);
    bool changed = false;
    for (const Component& c : std::as_const(project->components)) {
        if (storedPartKeyOf(c, store) != mpn)
            continue;
        for (const QString& key : {componentBomKey(c), componentGroupKey(c)}) {
            // Uses find rather than operator[], so no entry is created. If both keys are the same,
            // the second pass finds the fields already copied and reports no further change.
            const auto it = project->bomMeta.find(key);
            if (it == project->bomMeta.end())
                continue;
            // Must be a copy, because the next call changes the entry in place.
            const BomMeta before = it.value();
            copyStoredFieldsToMeta(part, it.value());
            changed = changed || it.value() != before;
        }
    }
    // The entries were changed without an undo command, so the session is told directly, and only
    // when one really differs.
    if (changed)
        m_session.markDirectEdit();
}

// Takes one of three ways. A component whose current part is not stored is promoted to a stored
// part if the MPN changed, or has its BOM entry edited if it did not. Otherwise the stored part is
// updated, and the component is moved to another MPN first if that changed.
void PanelCommitController::onUpdateMpnEdited(int componentIndex, const QString& typedNewMpn, const QString& typedMfgId,
                                              const QString& typedFootprint, const QString& typedDatasheet,
                                              const QString& typedDescription, const QString& typedManufacturer,
                                              const QString& typedWebsite)
{
    const QString newMpn = typedText(typedNewMpn);
    const QString mfgId = typedText(typedMfgId);
    const QString footprint = typedText(typedFootprint);
    const QString datasheet = typedText(typedDatasheet);
    const QString description = typedText(typedDescription, TextKind::FreeText);
    const QString manufacturer = typedText(typedManufacturer);
    const QString website = typedText(typedWebsite);
    if (!ready() || !inRange(componentIndex))
        return;
    const QString mpnNew = newMpn.trimmed();
    if (mpnNew.isEmpty())
        return;
    LibraryWorkspace& libraries = m_session.libraries();
    libraries.ensureCustomParts();
    CustomPartStore& store = libraries.partStore();
    Project* project = m_session.project();
    QUndoStack* stack = m_session.undoStack();
    // A copy, because UpdateMpnCmd changes the component in the list while this one is still read
    // for the status text.
    const Component c = project->components.at(componentIndex);

    const QString sym = componentSymbolName(c);
    QString cur = c.ownMpn.trimmed();
    if (cur.isEmpty())
        cur = sym;
    const bool curIsSym = usesStockLibrarySymbol(c) && cur == sym;
    const bool curStored = !cur.isEmpty() && !curIsSym && store.contains(cur);
    const bool changed = cur != mpnNew;
    // A component on stock symbol R without an own MPN has R as its current name, counts as not
    // stored and takes this path, so typing ABC promotes it. With an own MPN that the store holds,
    // it does not.
    const bool pathA = !curStored && (c.hasOwnMpn() || curIsSym);

    if (pathA && changed) {
        QString libId = c.symbolRef;
        if (libId.isEmpty())
            libId = ClassToSymbol::symbolForClass(c.cls);
        const SymbolLibrary* library = m_session.library();
        // Checked before anything is written, so a refusal leaves both the store and the undo
        // stack untouched.
        if (libId.isEmpty() || !library || !library->find(libId)) {
            QMessageBox::information(m_dialogParent, tr("Update MPN"),
                                     tr("This component is not bound to a symbol, so it cannot be promoted to a "
                                        "stored part. Use Fetch to assign a part."));
            return;
        }
        CustomPart part = store.get(mpnNew);
        // A part already stored under the new MPN keeps its data and only has its symbol replaced.
        // An unknown one starts from an empty part.
        if (part.mpn.trimmed().isEmpty()) {
            part = CustomPart();
            part.mpn = mpnNew;
        }
        part.symbolLibId = libId;
        store.put(part);
        stack->beginMacro(QStringLiteral("Promote %1 to MPN %2").arg(c.refdes, mpnNew));
        stack->push(new UpdateMpnCmd(project, componentIndex, mpnNew, {}));
        stack->endMacro();
        updateStoredPartFromFields(mpnNew, mfgId, footprint, datasheet, description, manufacturer, website);
        libraries.pruneCrossKeyedCustomParts();
        // Runs after the fields are written and the store is pruned, so the entries copy the part
        // as it then stands.
        alignEntriesWithStoredPart(mpnNew);
        refreshDocks();
        showStatus(tr("Promoted %1 to stored part %2.").arg(c.refdes.isEmpty() ? tr("component") : c.refdes, mpnNew),
                   5000);
        return;
    }

    if (pathA) {
        // The part's own data, kept in its BOM line.
        const QString key = componentBomKey(c);
        // A copy that must outlive the loop, since the `old` references below point into it while
        // the commands change the real entry. A missing entry gives empty fields, so every field
        // filled in counts as an edit.
        const BomMeta meta = project->bomMeta.value(key);
        UndoMacro macro(stack, QStringLiteral("Edit part data"));
        const struct
        {
            int field;
            const QString& text;
            const QString& old;
        } edits[] = {{BomMetaField(5), mfgId, meta.manufacturerId},
                     {BomMetaField(0), footprint, meta.footprint},
                     {BomMetaField(4), datasheet, meta.datasheet},
                     {BomMetaField(3), description, meta.description}};
        for (const auto& e : edits) {
            // A blank field means keep the old text, so this form cannot clear one. The comparison
            // is untrimmed, so an added trailing space counts as a change.
            if (!e.text.trimmed().isEmpty() && e.text != e.old)
                macro.push(new EditBomMetaCmd(project, key, e.field, e.text));
        }
        macro.finish();
        if (!website.trimmed().isEmpty() && website != meta.website) {
            // Written without a command, hence the markDirectEdit call. operator[] creates the
            // entry if the part has none yet.
            project->bomMeta[key].website = website;
            m_session.markDirectEdit();
        }
        refreshDocks();
        return;
    }

    if (changed) {
        CustomPart target = store.get(mpnNew);
        // An MPN new to the store starts as a copy of the current part's data, and the form's
        // filled-in fields are then applied on top. An MPN already stored keeps its own data as
        // the base.
        if (target.mpn.trimmed().isEmpty()) {
            target = store.get(cur);
            target.mpn = mpnNew;
            store.put(target);
        }
        stack->push(new UpdateMpnCmd(project, componentIndex, mpnNew, {}));
        updateStoredPartFromFields(mpnNew, mfgId, footprint, datasheet, description, manufacturer, website);
        libraries.pruneCrossKeyedCustomParts();
    } else {
        updateStoredPartFromFields(cur, mfgId, footprint, datasheet, description, manufacturer, website);
    }
    // Must name the same part that was just written, which is the new MPN after a change and the
    // current one otherwise.
    alignEntriesWithStoredPart(changed ? mpnNew : cur);
    refreshDocks();
    showStatus(tr("Updated part data for MPN %1.").arg(mpnNew), 4000);
}
