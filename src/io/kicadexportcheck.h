#pragma once

#include <QPointF>
#include <QString>

#include <optional>

class Project;
class SymbolLibrary;
struct KicadExportLayout;

// The KiCad writer's check before it writes: the file a layout describes, read as KiCad reads
// it, must connect exactly what the model connects. Two ways the file can differ are looked for:
//   a join: items of two of the model's nets (or a net and a pin on none) meet in the file. Any
//     contact counts, a point on the middle of a wire included, so that no reader of the file
//     can join what the model keeps apart;
//   a split: pins of one net are not joined in the file by its wires (at their ends, or through
//     a junction or label on them), its labels (one text, one scope) or its power pins' names.
// Returns an empty text when the file agrees with the model, else the first difference as a
// short message naming the nets and the point, in the scene units the status bar shows and in
// millimetres.
QString kicadConnectivityFault(const Project& project, const KicadExportLayout& layout);

// The first difference with where it is, for the window to show.
struct KicadConnectivityFault
{
    QString message;
    QPointF at; // scene units
};
std::optional<KicadConnectivityFault> findKicadConnectivityFault(const Project& project,
                                                                 const KicadExportLayout& layout);
// The difference the KiCad writer would refuse `project` for (its layout made as the writer
// makes it); none when the export would write.
std::optional<KicadConnectivityFault> kicadExportFault(const Project& project, const SymbolLibrary* library);
