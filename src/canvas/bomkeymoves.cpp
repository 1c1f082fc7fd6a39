/*
 * Keeps BOM metadata in step with part keys so that a command can move an entry and later take the
 * move back. A caller asks whether another component still uses the key, captures the source and
 * target keys, and then merges; restoring both captures reverses the merge, which is why they must
 * be taken first.
 */
#include "canvas/bomkeymoves.h"

#include "model/partkeys.h"
#include "model/project.h"

BomKeyState captureBomKey(const Project& project, const QString& key)
{
    BomKeyState state;
    state.key = key;
    const auto it = project.bomMeta.constFind(key);
    state.existed = it != project.bomMeta.constEnd();
    if (state.existed)
        state.meta = it.value();
    return state;
}

void restoreBomKey(Project& project, const BomKeyState& state)
{
    if (state.existed)
        project.bomMeta.insert(state.key, state.meta);
    else
        project.bomMeta.remove(state.key);
}

bool bomKeyUsedByOthers(const Project& project, const QString& key, int exceptIndex)
{
    // An index outside the list, such as -1, leaves no component out.
    for (int i = 0; i < project.components.size(); ++i) {
        if (i != exceptIndex && componentBomKey(project.components.at(i)) == key)
            return true;
    }
    return false;
}

bool mergeBomMetaInto(Project& project, const QString& from, const QString& to)
{
    if (from == to)
        return false;
    const auto source = project.bomMeta.constFind(from);
    if (source == project.bomMeta.constEnd())
        return false;
    // Copied first, because removing the entry invalidates the iterator it is read through.
    const BomMeta moved = source.value();
    project.bomMeta.remove(from);

    const auto target = project.bomMeta.find(to);
    if (target == project.bomMeta.end()) {
        project.bomMeta.insert(to, moved);
        return true;
    }
    BomMeta& kept = target.value();
    auto fill = [](QString& field, const QString& value) {
        if (field.isEmpty())
            field = value;
    };
    // With mpn "A" and no notes kept, and "B" and "x" moved, the result is "A" and "x".
    fill(kept.footprint, moved.footprint);
    fill(kept.mpn, moved.mpn);
    fill(kept.manufacturerId, moved.manufacturerId);
    fill(kept.notes, moved.notes);
    fill(kept.description, moved.description);
    fill(kept.datasheet, moved.datasheet);
    fill(kept.website, moved.website);
    fill(kept.priceSource, moved.priceSource);
    if (kept.priceSnapshots.isEmpty())
        kept.priceSnapshots = moved.priceSnapshots;
    return true;
}
