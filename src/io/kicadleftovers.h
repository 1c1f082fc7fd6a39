#pragma once

#include <QString>

#include <QLineF>
#include <QList>
#include <QPointF>
#include <QStringList>

class KicadSheetElements;
class Project;
class SexprRef;

// What of a sheet the project holds no place for is needed to say what leaving it out leaves
// behind: its buses, bus entries and the labels near them, and its sub-sheets with their pins
// (scene units). Read from the file before the file goes.
struct KicadLeftoverDrawing
{
    struct SheetPin
    {
        QPointF at;
        QString name;
        int sheet = 0;
    };
    QList<QLineF> buses;
    QList<QPointF> entryEnds; // both ends of each bus entry
    QList<QPointF> labels;    // where the labels stand, when the sheet has buses
    QStringList sheets;       // kicadSubSheetName of each sheet symbol
    QList<SheetPin> sheetPins;
};

KicadLeftoverDrawing readLeftoverDrawing(const KicadSheetElements& elements);

// What a sheet's buses leave behind when the project, which holds no buses, reads it: the labels
// that stood on a bus (on no wire or pin that was read) and the wire ends that met a bus or a bus
// entry and now end loose. One line for the reader's notes; empty when the sheet has no bus or
// nothing was left. `project` is the sheet as read (scene units).
QString kicadBusLeftovers(const KicadLeftoverDrawing& drawing, const Project& project);

// A sheet symbol as the user knows it: its name and the file it draws, "name (file.kicad_sch)".
QString kicadSubSheetName(const SexprRef& sheet);

// What the hierarchical sub-sheets a root is read without leave behind: the wire ends that ended
// on their sheet pins and now end loose, by sheet and pin. One line for the reader's notes; empty
// when none.
QString kicadSubSheetLeftovers(const KicadLeftoverDrawing& drawing, const Project& project);
