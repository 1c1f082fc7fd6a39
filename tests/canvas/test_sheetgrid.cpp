// The grid an edit asks what lies near an area: whatever it answers is checked against the
// sheet, so it may name too much but must never leave out a part, pin or wire that is there,
// also after the parts and wires it files have moved.
#include "canvas/sheetgrid.h"

#include "helpers_canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace {

Project gridSheet()
{
    Project p;
    for (int i = 0; i < 12; ++i) {
        const QPointF at(100.0 * (i % 4), 150.0 * (i / 4));
        p.components.append(makeComponent(QStringLiteral("U%1").arg(i + 1), QStringLiteral("ic"), at,
                                          {at + QPointF(-30, 0), at + QPointF(30, 0)}));
    }
    p.nets = {
        makeNet(QStringLiteral("A"), {{{-30, 0}, {-30, 40}, {270, 40}, {270, 0}}, {{70, 150}}}),
        // A bus longer than the grid files in cells, and a polyline with no points.
        makeNet(QStringLiteral("GND"), {{{-1e6, 500}, {1e6, 500}}, {}, {{130, 300}, {130, 500}}}),
        makeNet(QStringLiteral("B"), {{{30, 300}, {130, 300}}}),
    };
    return p;
}

bool meets(const QRectF& box, const QRectF& area)
{
    return box.right() >= area.left() && box.left() <= area.right() && box.bottom() >= area.top() &&
        box.top() <= area.bottom();
}

// What a walk over the sheet finds in `area`.
QList<int> componentsIn(const Project& p, const QRectF& area)
{
    QList<int> out;
    for (int c = 0; c < p.components.size(); ++c) {
        if (meets(QRectF(p.components.at(c).xy, p.components.at(c).xy), area))
            out.append(c);
    }
    return out;
}

QList<QPair<int, int>> pinsIn(const Project& p, const QRectF& area)
{
    QList<QPair<int, int>> out;
    for (int c = 0; c < p.components.size(); ++c) {
        for (int k = 0; k < p.components.at(c).pins.size(); ++k) {
            const QPointF w = p.components.at(c).pins.at(k).wireXy;
            if (meets(QRectF(w, w), area))
                out.append({c, k});
        }
    }
    return out;
}

QList<QPair<int, int>> polylinesIn(const Project& p, const QRectF& area)
{
    QList<QPair<int, int>> out;
    for (int n = 0; n < p.nets.size(); ++n) {
        for (int s = 0; s < p.nets.at(n).segments.size(); ++s) {
            const QList<QPointF>& points = p.nets.at(n).segments.at(s);
            if (points.isEmpty())
                continue;
            QRectF box(points.first(), points.first());
            for (const QPointF& q : points)
                box = box.united(QRectF(q, q));
            if (meets(box, area))
                out.append({n, s});
        }
    }
    return out;
}

template <typename T> void expectCovers(const QList<T>& answer, const QList<T>& walked, const char* what)
{
    EXPECT_TRUE(std::is_sorted(answer.begin(), answer.end())) << what;
    EXPECT_TRUE(std::adjacent_find(answer.begin(), answer.end()) == answer.end()) << what << " names one twice";
    for (const T& t : walked)
        EXPECT_TRUE(answer.contains(t)) << what << " leaves out " << t.first << "," << t.second;
}

void expectCoversInts(const QList<int>& answer, const QList<int>& walked)
{
    EXPECT_TRUE(std::is_sorted(answer.begin(), answer.end()));
    for (int c : walked)
        EXPECT_TRUE(answer.contains(c)) << "leaves out component " << c;
}

} // namespace

TEST(SheetGrid, AnswersCoverWhatLiesInTheAreaAfterMovesAndRewrites)
{
    Project p = gridSheet();
    SheetGrid grid;
    grid.build(p);
    ASSERT_TRUE(grid.isBuilt());
    const double inf = std::numeric_limits<double>::infinity();
    const QRectF areas[] = {
        {-40, -10, 20, 20},     // one pin of U1
        {0, 0, 0, 0},           // a point: U1's position
        {60, 140, 20, 20},      // A's one-point polyline
        {-500, 480, 100, 40},   // the long bus far from its ends
        {129, 299, 2, 2},       // B and the GND drop meeting
        {-1e7, -1e7, 2e7, 2e7}, // more cells than are filed
        {QPointF(-inf, -inf), QPointF(inf, inf)},
        {5000, 5000, 10, 10}, // nothing there
    };
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const QRectF& area : areas) {
            SCOPED_TRACE(QStringLiteral("area %1,%2 %3x%4")
                             .arg(area.x())
                             .arg(area.y())
                             .arg(area.width())
                             .arg(area.height())
                             .toStdString());
            expectCoversInts(grid.componentsNear(area), componentsIn(p, area));
            expectCovers(grid.pinsNear(area), pinsIn(p, area), "pins");
            expectCovers(grid.polylinesNear(area), polylinesIn(p, area), "polylines");
        }
    };
    check("as built");

    // U1 moves far away and back near U6; A's first polyline follows it; the bus shrinks to
    // a few cells and B grows across the sheet.
    p.components[0].xy = QPointF(4000, 4000);
    for (ComponentPin& pin : p.components[0].pins)
        pin.wireXy += QPointF(4000, 4000);
    grid.updateComponent(p, 0);
    p.nets[0].segments[0] = {{3970, 4000}, {3970, 4040}, {270, 4040}, {270, 0}};
    grid.updatePolyline(p, 0, 0);
    p.nets[1].segments[0] = {{-100, 500}, {300, 500}};
    grid.updatePolyline(p, 1, 0);
    p.nets[2].segments[0] = {{30, 300}, {1e6, 300}};
    grid.updatePolyline(p, 2, 0);
    check("after moves");
    EXPECT_FALSE(grid.componentsNear(QRectF(-40, -10, 80, 20)).contains(0)) << "U1 still filed where it was";

    p.components[0].xy = QPointF(110, 160);
    for (ComponentPin& pin : p.components[0].pins)
        pin.wireXy += QPointF(110, 160) - QPointF(4000, 4000);
    grid.updateComponent(p, 0);
    check("after moving back");

    // An update that does not fit what was filed empties the grid rather than answer wrong.
    p.components.append(makeComponent(QStringLiteral("U99"), QStringLiteral("ic"), {0, 0}));
    grid.updateComponent(p, 12);
    EXPECT_FALSE(grid.isBuilt());
}
