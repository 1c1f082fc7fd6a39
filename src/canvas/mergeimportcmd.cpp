/*
 * Merges imported components, nets and BOM entries into a project and takes them out again. redo
 * records the project's nets, pin nets, anonymous net counter and uuid before it appends and names
 * nets; undo removes the appended components and writes the recorded state back. Both rely on the
 * index of the first appended component and on the BOM maps, which redo fills afresh at each run.
 */
#include "canvas/mergeimportcmd.h"

#include <QCoreApplication>

#include "model/netjoin.h"
#include "model/project.h"

MergeImportCmd::MergeImportCmd(Project* project, QList<Component> components, QList<Net> nets,
                               QMap<QString, BomMeta> bomMeta, const QString& text, QUndoCommand* parent)
    : QUndoCommand(parent)
    , project(project)
    , components(std::move(components))
    , nets(std::move(nets))
    , bomMeta(std::move(bomMeta))
{
    setText(text.isEmpty() ? QCoreApplication::translate("MergeImportCmd", "Import image") : text);
}

void MergeImportCmd::redo()
{
    if (!project)
        return;

    savedNets = project->nets;
    savedPinNets.clear();
    for (const Component& comp : project->components) {
        QStringList pinNets;
        for (const ComponentPin& pin : comp.pins)
            pinNets.append(pin.net);
        savedPinNets.append(pinNets);
    }
    savedNextAnonNetId = project->nextAnonNetId;
    savedUuid = project->uuid;
    saved = true;

    // Must come before the append: afterwards the lists may no longer be empty, and the sheet's
    // uuid would not be taken.
    if (project->uuid.isEmpty() && project->components.isEmpty() && project->nets.isEmpty())
        project->uuid = sheetUuid;
    firstComponent = int(project->components.size());
    project->components.append(components);
    appendJoiningByName(project->nets, nets);

    replacedMeta.clear();
    metaExisted.clear();
    for (auto it = bomMeta.constBegin(); it != bomMeta.constEnd(); ++it) {
        // An entry the project holds already wins over the imported one; its value is noted so
        // that undo can write it back.
        const auto own = project->bomMeta.constFind(it.key());
        const bool existed = own != project->bomMeta.constEnd();
        metaExisted.insert(it.key(), existed);
        if (existed)
            replacedMeta.insert(it.key(), own.value());
        else
            project->bomMeta.insert(it.key(), it.value());
    }

    project->assignNetNames();
    project->dirty = true;
}

void MergeImportCmd::undo()
{
    if (!project)
        return;

    if (firstComponent >= 0) {
        // The index stays fixed because later components shift down: with 5 own and 3 imported
        // ones, index 5 is removed three times.
        for (int i = 0; i < components.size() && firstComponent < project->components.size(); ++i)
            project->components.removeAt(firstComponent);
    }
    for (auto it = metaExisted.constBegin(); it != metaExisted.constEnd(); ++it) {
        if (it.value())
            project->bomMeta.insert(it.key(), replacedMeta.value(it.key()));
        else
            project->bomMeta.remove(it.key());
    }

    if (saved) {
        project->nets = savedNets;
        // Pin nets are matched by component position, so the appended components must be gone by
        // now.
        for (int c = 0; c < project->components.size() && c < savedPinNets.size(); ++c) {
            QList<ComponentPin>& pins = project->components[c].pins;
            for (int k = 0; k < pins.size() && k < savedPinNets.at(c).size(); ++k)
                pins[k].net = savedPinNets.at(c).at(k);
        }
        project->nextAnonNetId = savedNextAnonNetId;
        project->uuid = savedUuid;
    } else {
        project->assignNetNames();
    }
    project->dirty = true;
}
