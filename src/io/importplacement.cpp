/*
 * Finds places on a sheet for imported parts and for whole imported drawings, in scene units that
 * grow rightward and downward. Loose parts are sorted by class and reference and laid into rows of
 * cells, while a merged drawing is shifted as one piece by whole grid steps so that its wiring
 * stays intact. Both roads measure symbols through the same scene bounds, and a component's point
 * moves together with its pins. The functions keep no state between calls and change just the
 * imported project they are given. An A4 page that proves too small gives way to A3.
 */
#include "io/importplacement.h"

#include <QHash>

#include <algorithm>
#include <cmath>

#include "io/importpreparation.h"
#include "model/bomcsv.h"
#include "model/componentclasses.h"
#include "model/gridsnap.h"
#include "model/pageframe.h"
#include "model/project.h"
#include "symbols/symbolfit.h"
#include "symbols/symbollibrary.h"

namespace {

// One scene unit is 0.1 mm (254 units are 25.4 mm), so the 1.27 mm grid has a step of 12.7 units.
constexpr double kGrid = kConnectionGrid;
constexpr double kPageMargin = 254.0;  // 25.4 mm inside the paper's edge
constexpr double kTitleBlock = 457.2;  // KiCad's title block and border along the bottom
constexpr double kLabelRoom = 127.0;   // beside a symbol for its reference and value
constexpr double kCellGap = 25.4;      // between two cells
constexpr double kClassGap = 50.8;     // before the first part of another class
constexpr double kUnknownSize = 101.6; // a part without a symbol takes this square
// Serves both as the margin tested for overlap and as the distance a drawing is moved to, so a
// drawing placed by it passes the overlap test. The two uses have to stay equal.
constexpr double kFreeSpaceGap = 101.6;

QString packingClassKey(const Component& c)
{
    // Power ports after the parts, which they label.
    return (isPowerClass(c.cls) ? QStringLiteral("1") : QStringLiteral("0")) + c.cls.trimmed().toLower();
}

// A part's symbol with its pins where it stands, else its point.
QRectF partBounds(const Component& c, const SymbolLibrary* library)
{
    QRectF bounds = componentSceneBounds(c, library);
    // A QRectF of zero width and height is null, and united() ignores null rectangles. The tiny
    // size makes a single point count.
    if (bounds.isNull())
        bounds = QRectF(c.xy, QSizeF(1e-6, 1e-6));
    for (const ComponentPin& pin : c.pins)
        bounds = bounds.united(QRectF(pin.wireXy, QSizeF(1e-6, 1e-6)));
    return bounds;
}

// Moves the whole drawing of the working set by `shift` (whole grid steps): moveDrawingTo places
// the top left of the parts' points and wires, which lies inside what drawingBounds counts.
void shiftDrawing(Project& project, const QPointF& shift)
{
    // Gathers the same points as moveDrawingTo, because that function takes a target corner and
    // not a shift. Its corner and this one have to agree, or the drawing would move by something
    // other than `shift`.
    QRectF points;
    const auto point = [&points](const QPointF& p) {
        const QRectF r(p, QSizeF(1e-6, 1e-6));
        points = points.isNull() ? r : points.united(r);
    };
    for (const Component& c : std::as_const(project.components)) {
        point(c.xy);
        for (const ComponentPin& pin : c.pins)
            point(pin.wireXy);
    }
    for (const Net& net : std::as_const(project.nets)) {
        for (const QList<QPointF>& line : net.segments) {
            for (const QPointF& p : line)
                point(p);
        }
    }
    if (!points.isNull() && !shift.isNull())
        moveDrawingTo(project, points.topLeft() + shift);
}

} // namespace

QRectF drawingBounds(const Project& project, const SymbolLibrary* library)
{
    QRectF bounds;
    const auto take = [&bounds](const QRectF& r) { bounds = bounds.isNull() ? r : bounds.united(r); };
    const auto point = [&take](const QPointF& p) { take(QRectF(p, QSizeF(1e-6, 1e-6))); };
    for (const Component& c : project.components) {
        const QRectF symbol = componentSceneBounds(c, library);
        if (!symbol.isNull())
            take(symbol);
        point(c.xy);
        for (const ComponentPin& pin : c.pins)
            point(pin.wireXy);
    }
    for (const Net& net : project.nets) {
        for (const QList<QPointF>& line : net.segments) {
            for (const QPointF& p : line)
                point(p);
        }
        // A label position of (0, 0) means that none is set; counting it would stretch the bounds
        // to the page's origin.
        if (!net.labelPos.isNull())
            point(net.labelPos);
        for (const NetLabel& more : net.moreLabels)
            point(more.pos);
        for (const QPointF& marker : net.noConnects)
            point(marker);
    }
    // A text counts by its anchor point alone, so its written extent may reach past the bounds.
    for (const TextAnnotation& text : project.textAnnotations)
        point(QPointF(text.x, text.y));
    return bounds;
}

QRectF pageRect(const QString& pageSize)
{
    return pageFrame(pageSize);
}

QString pageSizeHolding(const QRectF& bounds)
{
    // The first match wins, so the result is the smallest page just as long as the list runs from
    // small to large. Null bounds fit the first size.
    for (const QString& size : isoPageSizes()) {
        if (bounds.isNull() || pageRect(size).contains(bounds))
            return size;
    }
    return QString();
}

QRectF placementArea(const QString& pageSize)
{
    const QSizeF paper = pageFrame(pageSize).size();
    const double left = gridCeil(kPageMargin);
    const double top = gridCeil(kPageMargin);
    // The near edges round up and the far edges down, so the area stays inside the margins. For
    // A4, 2970 by 2100 units, the right edge is 2716 rounded down to 2705.1 and the bottom 1642.8
    // rounded down to 1638.3.
    const double right = gridFloor(paper.width() - kPageMargin);
    const double bottom = gridFloor(paper.height() - kTitleBlock);
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QRectF componentSceneBounds(const Component& component, const SymbolLibrary* library)
{
    const QString libId = component.symbolRef.trimmed();
    const SymbolDef* symbol = library && !libId.isEmpty() ? library->find(libId) : nullptr;
    if (!symbol)
        return {};
    const QRectF mm = symbol->boundingRectForUnit(component.unit, component.bodyStyle);
    if (mm.isNull())
        return {};
    QRectF scene;
    // All four corners are transformed, since rotation and mirroring can turn any of them into the
    // extreme one. The result is the upright box around them: a symbol 20 wide and 40 high, turned
    // by 90 degrees, gives 40 by 20.
    for (const QPointF& corner : {mm.topLeft(), mm.topRight(), mm.bottomLeft(), mm.bottomRight()}) {
        const QPointF p = symbolPinScenePos(component.xy, component.rotation, component.mirrored, corner);
        scene = scene.isNull() ? QRectF(p, QSizeF(1e-6, 1e-6)) : scene.united(QRectF(p, QSizeF(1e-6, 1e-6)));
    }
    return scene;
}

int packComponents(Project& importSet, const QList<int>& indexes, const SymbolLibrary* library, const QRectF& area)
{
    QList<int> order = indexes;
    // The sort is stable, so units that share a class and a reference keep the order in which
    // `indexes` lists them.
    std::stable_sort(order.begin(), order.end(), [&importSet](int a, int b) {
        const Component& ca = importSet.components.at(a);
        const Component& cb = importSet.components.at(b);
        const QString ka = packingClassKey(ca);
        const QString kb = packingClassKey(cb);
        if (ka != kb)
            return ka < kb;
        return refdesLessThan(ca.refdes, cb.refdes);
    });

    double x = area.left();
    double y = area.top();
    double rowHeight = 0;
    QString lastClass;
    int below = 0;
    for (const int index : std::as_const(order)) {
        Component& c = importSet.components[index];
        // Kept because the point is set to the origin for measuring; the pins later move by the
        // difference between the new point and this one.
        const QPointF was = c.xy;
        // The symbol's extent about the component's own point.
        c.xy = QPointF();
        QRectF extent = componentSceneBounds(c, library);
        if (extent.isNull())
            extent = QRectF(-kUnknownSize / 2, -kUnknownSize / 2, kUnknownSize, kUnknownSize);
        // Room for the labels on each side, whichever the symbol puts them on, and the width of
        // a grid step for snapping the point.
        const QRectF cell = extent.adjusted(-kGrid, -kLabelRoom / 2, kLabelRoom, kGrid);
        // The spare step absorbs the rounding of the point below. A part without a symbol has a
        // cell from -63.5 to 177.8 across and -114.3 to 63.5 down, 241.3 by 177.8, which becomes
        // 254 by 190.5 here.
        const double width = gridCeil(cell.width() + kGrid);
        const double height = gridCeil(cell.height() + kGrid);

        const QString cls = packingClassKey(c);
        // A class key starts with "0" or "1" and so is not empty; an empty `lastClass` means that
        // no part has been placed yet. The gap is left out at the start of a row.
        if (!lastClass.isEmpty() && cls != lastClass && x > area.left())
            x += kClassGap;
        lastClass = cls;
        // The first test keeps a part wider than the area in the row it starts, as a new row would
        // give it no more room. On A4, cells 254 wide with gaps of 25.4 fit eight to a row.
        if (x > area.left() && x + width > area.right()) {
            x = area.left();
            y += rowHeight + kCellGap;
            rowHeight = 0;
        }
        // The cell's left and top are offsets from the point, so subtracting them puts the cell's
        // corner at x, y. In an area starting at 254, 254, the part without a symbol gets its
        // point at 317.5, 368.3.
        c.xy = QPointF(gridCeil(x - cell.left()), gridCeil(y - cell.top()));
        const QPointF moved = c.xy - was;
        for (ComponentPin& pin : c.pins) {
            pin.wireXy += moved;
            if (pin.hasDetectedWireXy)
                pin.detectedWireXy += moved;
        }
        // The whole cell is counted, label room and spare step included, so a part can count as
        // below while its symbol still ends inside the area.
        if (y + height > area.bottom())
            ++below;
        x = gridCeil(x + width + kCellGap);
        rowHeight = std::max(rowHeight, height);
    }
    return below;
}

PagePacking packOntoPage(Project& importSet, const QList<int>& indexes, const SymbolLibrary* library,
                         const QString& pageSize, const QRectF& occupied)
{
    // What the sheet already draws keeps its place; the parts go below all of it.
    const auto areaOf = [&occupied](const QString& page) {
        QRectF area = placementArea(page);
        // setTop leaves the bottom edge where it is. When the sheet's drawing reaches below the
        // area, the top passes the bottom, and every part packed then counts as below, which leads
        // an A4 page on to A3.
        if (!occupied.isNull())
            area.setTop(std::max(area.top(), gridCeil(occupied.bottom() + kFreeSpaceGap)));
        return area;
    };
    PagePacking packing;
    packing.pageSize = normalizedPageSize(pageSize);
    if (packing.pageSize.isEmpty())
        packing.pageSize = kPageA4;
    // Packing again for A3 starts afresh: extents are measured about the origin and pins follow
    // from wherever the first pass left them. A page other than A4 is packed once, whatever the
    // count.
    if (packComponents(importSet, indexes, library, areaOf(packing.pageSize)) > 0 && packing.pageSize == kPageA4) {
        packing.pageSize = kPageA3;
        packComponents(importSet, indexes, library, areaOf(packing.pageSize));
    }
    // Measured against the full frame, not the packing area, so a part that reaches into the title
    // block's strip is not counted as outside.
    packing.outside = partsOutsidePage(importSet, indexes, library, packing.pageSize);
    return packing;
}

int partsOutsidePage(const Project& project, const QList<int>& indexes, const SymbolLibrary* library,
                     const QString& pageSize)
{
    const QRectF frame = pageFrame(pageSize);
    int outside = 0;
    for (const int i : indexes) {
        if (i >= 0 && i < project.components.size() && !frame.contains(partBounds(project.components.at(i), library)))
            ++outside;
    }
    return outside;
}

void moveIntoFreeSpace(const Project& target, Project& incoming, const SymbolLibrary* library, const QRectF& area)
{
    const QRectF occupied = drawingBounds(target, library);
    const QRectF arriving = drawingBounds(incoming, library);
    if (occupied.isNull() || arriving.isNull())
        return;
    if (!occupied.adjusted(-kFreeSpaceGap, -kFreeSpaceGap, kFreeSpaceGap, kFreeSpaceGap).intersects(arriving))
        return;
    // These are shifts, not positions. With a drawing that ends at 1000 and an arriving top at
    // 254, 847.6 rounds up to 850.9 and the new top is 1104.9, past the 1101.6 the gap asks for.
    const double top = gridCeil(occupied.bottom() + kFreeSpaceGap - arriving.top());
    const double left = gridCeil(area.left() - arriving.left());
    shiftDrawing(incoming, QPointF(left, top));
}

MergedDrawingPlace placeMergedDrawing(const Project& target, Project& incoming, const SymbolLibrary* library,
                                      const QString& pageSize)
{
    MergedDrawingPlace place;
    place.pageSize = isA3PageSize(pageSize) ? kPageA3 : kPageA4;
    const QRectF occupied = drawingBounds(target, library);
    const QRectF arriving = drawingBounds(incoming, library);
    if (arriving.isNull())
        return place;
    const QRectF keepOut =
        occupied.isNull() ? QRectF() : occupied.adjusted(-kFreeSpaceGap, -kFreeSpaceGap, kFreeSpaceGap, kFreeSpaceGap);
    const auto clear = [&keepOut](const QRectF& r) { return keepOut.isNull() || !keepOut.intersects(r); };
    // A null `keepOut` means an empty sheet, where just the page frame can force a move.
    if (clear(arriving) && pageFrame(place.pageSize).contains(arriving))
        return place;

    // Whole grid steps from where the drawing is, so that its pins stay on the grid.
    const auto stepTo = [&arriving](const QPointF& spot) {
        // Rounding up moves the drawing right or down, away from the sheet's drawing, so the gap
        // can grow by less than a step but not shrink.
        return QPointF(gridCeil(spot.x() - arriving.left()), gridCeil(spot.y() - arriving.top()));
    };
    QStringList pages{place.pageSize};
    if (place.pageSize == kPageA4)
        pages.append(kPageA3);
    for (const QString& page : std::as_const(pages)) {
        const QRectF frame = pageFrame(page);
        QList<QPointF> spots;
        if (occupied.isNull()) {
            spots.append(QPointF(kPageMargin, kPageMargin));
        } else {
            // Right of the sheet's drawing is tried before below it. The max keeps the spot from
            // starting above the page margin when the sheet's own drawing does.
            spots.append(QPointF(occupied.right() + kFreeSpaceGap, std::max(occupied.top(), kPageMargin)));
            spots.append(QPointF(std::max(occupied.left(), kPageMargin), occupied.bottom() + kFreeSpaceGap));
        }
        for (const QPointF& spot : std::as_const(spots)) {
            const QPointF shift = stepTo(spot);
            const QRectF there = arriving.translated(shift);
            // Both tests run on the shifted bounds before anything moves, so a rejected spot
            // leaves `incoming` untouched for the next one.
            if (frame.contains(there) && clear(there)) {
                shiftDrawing(incoming, shift);
                place.pageSize = page;
                return place;
            }
        }
    }
    // No page holds both: the larger page, beside or below the sheet's drawing, wherever more
    // of it lies inside the frame.
    place.onPage = false;
    // A drawing that overlaps nothing stays where it is, with the page size chosen at the start,
    // and is merely reported as not on the page.
    if (occupied.isNull() || clear(arriving))
        return place;
    // The last entry is A3 in either case: the list holds A4 and A3, or A3 alone.
    place.pageSize = pages.last();
    const QRectF frame = pageFrame(place.pageSize);
    // Rectangles that do not meet have an invalid intersection and score 0.
    const auto inside = [&frame](const QRectF& r) {
        const QRectF common = frame.intersected(r);
        return common.isValid() ? common.width() * common.height() : 0.0;
    };
    const QPointF right = stepTo(QPointF(occupied.right() + kFreeSpaceGap, occupied.top()));
    const QPointF below = stepTo(QPointF(occupied.left(), occupied.bottom() + kFreeSpaceGap));
    // On a tie, such as both places lying wholly outside the frame with 0 each, the drawing goes
    // below.
    shiftDrawing(incoming, inside(arriving.translated(right)) > inside(arriving.translated(below)) ? right : below);
    return place;
}
