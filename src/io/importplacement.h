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

// A page (model/pageframe.h), in scene units from the origin, where KiCad's sheets begin.
QRectF pageRect(const QString& pageSize);
// Everything a sheet's working set draws: symbols, pins, wires, labels and texts (scene units);
// null when it draws nothing.
QRectF drawingBounds(const Project& project, const SymbolLibrary* library);
// The smallest ISO landscape page (A4 to A0) that holds `bounds`; empty when none does.
QString pageSizeHolding(const QRectF& bounds);

// The part of a page ("A4" or "A3", landscape; scene units) that parts are packed into: the
// frame less a margin, and less KiCad's title block along the bottom.
QRectF placementArea(const QString& pageSize);

// Everything a sheet's working set draws: symbols, pins, wires, labels and texts; null when it
// draws nothing.
QRectF drawingBounds(const Project& project, const SymbolLibrary* library);

// Scene bounds of a component's symbol with its pins, where the component stands; null when
// `library` lacks its symbol.
QRectF componentSceneBounds(const Component& component, const SymbolLibrary* library);

// Gives the components at `indexes` places in `area`, in reading order from its top left corner:
// grouped by class (power ports last), by reference within a class, each in a cell that fits its
// symbol and labels. Every position is on the 1.27 mm grid, so pins on a symbol's grid are too;
// pins a part already has move with it. A part beyond the area's height continues below it
// rather than off to the side. Returns the number of parts that reach below the area.
int packComponents(Project& importSet, const QList<int>& indexes, const SymbolLibrary* library, const QRectF& area);

// Where parts packed onto a page went.
struct PagePacking
{
    QString pageSize; // the page they were packed for
    int outside = 0;  // how many of them reach past its frame
};

// Packs the components at `indexes` onto a page of `pageSize`, below `occupied` (scene units;
// null for an empty sheet) where that covers the top of the page. Parts an A4 page cannot hold
// are packed for an A3 page instead, which the result then names.
PagePacking packOntoPage(Project& importSet, const QList<int>& indexes, const SymbolLibrary* library,
                         const QString& pageSize, const QRectF& occupied = QRectF());

// How many of the components at `indexes` reach past the frame of a page of `pageSize`.
int partsOutsidePage(const Project& project, const QList<int>& indexes, const SymbolLibrary* library,
                     const QString& pageSize);

// When `incoming`'s drawing overlaps what `target`'s working set holds, moves all of it (by
// whole grid steps) below that drawing, its left edge at the area's; nothing otherwise.
void moveIntoFreeSpace(const Project& target, Project& incoming, const SymbolLibrary* library, const QRectF& area);

// Where a drawing merged into a sheet went.
struct MergedDrawingPlace
{
    QString pageSize;   // the page it is placed for: the sheet's own, or A3 when that holds more
    bool onPage = true; // false: no page holds both drawings, and the merged one reaches past it
};

// Moves `incoming`'s whole drawing (by whole grid steps) clear of what `target`'s working set
// draws: right of it, else below it, inside the frame of a page of `pageSize`, else of an A3
// page. A drawing already clear of the sheet's and inside the page stays. When no page holds
// both, it goes beside or below the sheet's drawing on an A3 page, wherever more of it lies
// inside the frame.
MergedDrawingPlace placeMergedDrawing(const Project& target, Project& incoming, const SymbolLibrary* library,
                                      const QString& pageSize);
