/*
 * Holds one sheet at a time in the working set and whole copies of the sheets in the list. A
 * switch of sheets calls storeActiveSheet and then loadSheet: loading overwrites the working set
 * without saving it, so edits not stored first are lost. currentSheet ties the working set to its
 * entry, and neither call touches dirty.
 */
#include "model/project.h"

void Project::clear()
{
    image = QImage();
    imagePath.clear();
    netlistPath.clear();
    bomCsvPath.clear();
    components.clear();
    nets.clear();
    bomMeta.clear();
    textAnnotations.clear();
    uuid.clear();
    sheets.clear();
    currentSheet = 0;
    nextAnonNetId = 1;
    pageSize = QStringLiteral("A4");
    titleBlock = TitleBlock();
    dirty = false;
}

QHash<QString, int> Project::netIndexByName() const
{
    QHash<QString, int> index;
    index.reserve(nets.size());
    // Runs from the last net to the first because insert replaces an existing key: for nets A, B,
    // A the entry for A is first 2, then 0, the index indexOfNet gives.
    for (int n = int(nets.size()) - 1; n >= 0; --n)
        index.insert(nets.at(n).name, n);
    return index;
}

int Project::indexOfNet(const QString& name) const
{
    for (int i = 0; i < nets.size(); ++i) {
        if (nets.at(i).name == name)
            return i;
    }
    return -1;
}

int Project::pinCount() const
{
    int count = 0;
    for (const Component& c : components)
        count += int(c.pins.size());
    return count;
}

void Project::ensureFirstSheet(const QString& name)
{
    if (!sheets.isEmpty())
        return;
    SheetEntry entry;
    entry.name = name;
    entry.image = image;
    entry.imagePath = imagePath;
    entry.components = components;
    entry.nets = nets;
    entry.bomMeta = bomMeta;
    entry.textAnnotations = textAnnotations;
    entry.uuid = uuid;
    sheets.append(entry);
    currentSheet = 0;
}

void Project::storeActiveSheet()
{
    // Without sheets the default index 0 fails this check too, and the working set stays the only
    // copy.
    if (currentSheet < 0 || currentSheet >= sheets.size())
        return;
    SheetEntry& entry = sheets[currentSheet];
    entry.image = image;
    entry.imagePath = imagePath;
    entry.components = components;
    entry.nets = nets;
    entry.bomMeta = bomMeta;
    entry.textAnnotations = textAnnotations;
    entry.uuid = uuid;
}

void Project::loadSheet(int index)
{
    if (index < 0 || index >= sheets.size())
        return;
    const SheetEntry& entry = sheets.at(index);
    image = entry.image;
    imagePath = entry.imagePath;
    components = entry.components;
    nets = entry.nets;
    bomMeta = entry.bomMeta;
    textAnnotations = entry.textAnnotations;
    uuid = entry.uuid;
    currentSheet = index;
}
