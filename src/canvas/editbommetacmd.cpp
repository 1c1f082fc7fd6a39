/*
 * Holds two undoable text edits, one on a field of a project's BOM entry and one on a field of a
 * part in the store. Both note the old state when constructed, not at redo, so a command has to be
 * made in the state it will be applied to. Each redo and undo reads the entry or part afresh,
 * changes the one field and writes it back, which keeps later changes to other fields. Where
 * nothing existed before, undo removes the whole entry or part.
 */
#include "canvas/editbommetacmd.h"

#include <QDebug>

#include "model/project.h"
#include "symbols/custompartstore.h"

namespace {

// Gives a pointer into the caller's meta, valid only as long as that object, or null for a number
// that names no field, so callers test it before use.
QString* fieldOf(BomMeta& meta, int field)
{
    switch (field) {
    case BomFootprint:
        return &meta.footprint;
    case BomMpn:
        return &meta.mpn;
    case BomNotes:
        return &meta.notes;
    case BomDescription:
        return &meta.description;
    case BomDatasheet:
        return &meta.datasheet;
    case BomManufacturerId:
        return &meta.manufacturerId;
    default:
        return nullptr;
    }
}

} // namespace

QString bomFieldLabel(int field)
{
    switch (field) {
    case BomFootprint:
        return QStringLiteral("Footprint");
    case BomMpn:
        return QStringLiteral("MPN");
    case BomNotes:
        return QStringLiteral("Notes");
    case BomDescription:
        return QStringLiteral("Description");
    case BomDatasheet:
        return QStringLiteral("Datasheet");
    case BomManufacturerId:
        return QStringLiteral("Mfr ID");
    default:
        return {};
    }
}

bool bomMetaEditChanges(const Project& project, const QString& key, int field, const QString& newText)
{
    const auto it = project.bomMeta.constFind(key);
    // Blank text for a missing key is no change. EditBomMetaCmd::redo doesn't test this itself and
    // would insert an entry.
    if (it == project.bomMeta.constEnd())
        return !newText.isEmpty();
    BomMeta meta = it.value();
    const QString* text = fieldOf(meta, field);
    return text && *text != newText;
}

EditBomMetaCmd::EditBomMetaCmd(Project* project, const QString& key, int field, const QString& newText,
                               QUndoCommand* parent)
    : QUndoCommand(parent)
    , project(project)
    , key(key)
    , field(field)
    , newText(newText)
{
    setText(QStringLiteral("Edit BOM %1 (%2)").arg(bomFieldLabel(field), key));
    if (!project)
        return;
    const auto it = project->bomMeta.constFind(key);
    existed = it != project->bomMeta.constEnd();
    if (existed) {
        BomMeta meta = it.value();
        if (const QString* text = fieldOf(meta, field))
            oldText = *text;
    }
}

void EditBomMetaCmd::redo()
{
    if (!project)
        return;
    if (field == BomMpn)
        qDebug("[mpn-trace] EditBomMetaCmd Mpn key=\"%s\" -> \"%s\"", key.toUtf8().constData(),
               newText.toUtf8().constData());
    // A missing key yields a default entry, which the insert below then creates.
    BomMeta meta = project->bomMeta.value(key);
    if (QString* text = fieldOf(meta, field))
        *text = newText;
    project->bomMeta.insert(key, meta);
    project->dirty = true;
}

void EditBomMetaCmd::undo()
{
    if (!project)
        return;
    if (existed) {
        BomMeta meta = project->bomMeta.value(key);
        if (QString* text = fieldOf(meta, field))
            *text = oldText;
        project->bomMeta.insert(key, meta);
    } else {
        project->bomMeta.remove(key);
    }
    project->dirty = true;
}

EditStoredPartCmd::EditStoredPartCmd(Project* project, CustomPartStore* store, const QString& mpn,
                                     QString CustomPart::*field, const QString& newText, QUndoCommand* parent)
    : QUndoCommand(parent)
    , project(project)
    , store(store)
    , mpn(mpn)
    , field(field)
    , newText(newText)
{
    setText(QStringLiteral("Edit stored part %1").arg(mpn));
    if (!store)
        return;
    existed = store->contains(mpn);
    oldPart = store->get(mpn);
}

// The answer rests on the state saved at construction, not on the store's present content, so it
// is the same before and after redo, and undo acts exactly when redo did. A missing part counts as
// a change even with empty text.
bool EditStoredPartCmd::changes() const
{
    return store && field && !mpn.trimmed().isEmpty() && (!existed || oldPart.*field != newText);
}

void EditStoredPartCmd::redo()
{
    if (!changes())
        return;
    CustomPart part = store->get(mpn);
    // A part with a blank mpn takes the command's, so that what is stored carries the mpn undo
    // asks for.
    if (part.mpn.trimmed().isEmpty())
        part.mpn = mpn;
    part.*field = newText;
    store->put(part);
    store->save();
    if (project)
        project->dirty = true;
}

void EditStoredPartCmd::undo()
{
    if (!changes())
        return;
    if (existed) {
        // Only this field goes back: what else the part learned since stays.
        CustomPart part = store->get(mpn);
        part.*field = oldPart.*field;
        store->put(part);
    } else {
        store->remove(mpn);
    }
    store->save();
    if (project)
        project->dirty = true;
}
