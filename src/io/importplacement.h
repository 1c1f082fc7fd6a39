#pragma once

#include <QList>
#include <QRectF>
#include <QString>

class Project;
class SymbolLibrary;
struct Component;

// Where imported parts go on a sheet, for every import road: parts without a place are packed on
// the 1.27 mm grid inside the page frame, and an import merged into a sheet that already holds
// a drawing moves into free space below it, so that no pin of one lands on another's.

// A page ("A4" or "A3", landscape), in scene units from the origin, where KiCad's sheets begin.
QRectF pageRect(const QString& pageSize);
// Everything a sheet's working set draws: symbols, pins, wires, labels and texts (scene units);
// null when it draws nothing.
QRectF drawingBounds(const Project& project, const SymbolLibrary* library);
// The smaller of A4 and A3 whose page holds `bounds`; empty when neither does.
QString pageSizeHolding(const QRectF& bounds);

// The part of a page ("A4" or "A3", landscape; scene units) that parts are packed into: the
// frame less a margin, and less KiCad's title block along the bottom.
QRectF placementArea(const QString& pageSize);

// Scene bounds of a component's symbol with its pins, where the component stands; null when
// `library` lacks its symbol.
QRectF componentSceneBounds(const Component& component, const SymbolLibrary* library);

// Gives the components at `indexes` places in `area`, in reading order from its top left corner:
// grouped by class (power ports last), by reference within a class, each in a cell that fits its
// symbol and labels. Every position is on the 1.27 mm grid, so pins on a symbol's grid are too.
// A part beyond the area's height continues below it rather than off to the side.
void packComponents(Project& importSet, const QList<int>& indexes, const SymbolLibrary* library, const QRectF& area);

// When `incoming`'s drawing overlaps what `target`'s working set holds, moves all of it (by
// whole grid steps) below that drawing, its left edge at the area's; nothing otherwise.
void moveIntoFreeSpace(const Project& target, Project& incoming, const SymbolLibrary* library, const QRectF& area);
