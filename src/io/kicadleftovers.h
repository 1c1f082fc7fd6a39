#pragma once

#include <QString>

class KicadSheetElements;
class Project;
class SexprRef;

// What a sheet's buses leave behind when the project, which holds no buses, reads it: the labels
// that stood on a bus (on no wire or pin that was read) and the wire ends that met a bus or a bus
// entry and now end loose. One line for the reader's notes; empty when the sheet has no bus or
// nothing was left. `project` is the sheet as read (scene units).
QString kicadBusLeftovers(const KicadSheetElements& elements, const Project& project);

// A sheet symbol as the user knows it: its name and the file it draws, "name (file.kicad_sch)".
QString kicadSubSheetName(const SexprRef& sheet);

// What the hierarchical sub-sheets a root is read without leave behind: the wire ends that ended
// on their sheet pins and now end loose, by sheet and pin. One line for the reader's notes; empty
// when none.
QString kicadSubSheetLeftovers(const KicadSheetElements& elements, const Project& project);
