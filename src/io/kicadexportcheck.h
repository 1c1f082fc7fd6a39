#pragma once

#include <QString>

class Project;
struct KicadExportLayout;

// The KiCad writer's check before it writes: the file a layout describes, read as KiCad reads
// it, must connect exactly what the model connects. Two ways the file can differ are looked for:
//   a join: items of two of the model's nets (or a net and a pin on none) meet in the file. Any
//     contact counts, a point on the middle of a wire included, so that no reader of the file
//     can join what the model keeps apart;
//   a split: pins of one net are not joined in the file by its wires (at their ends, or through
//     a junction or label on them), its labels (one text, one scope) or its power pins' names.
// Returns an empty text when the file agrees with the model, else the first difference as a
// short message naming the nets and a point in millimetres.
QString kicadConnectivityFault(const Project& project, const KicadExportLayout& layout);
