// The colours the nets of a sheet are drawn in: nets side by side never look alike, nets apart
// keep their own colours, and a net renamed beside another takes a colour of its own.
#include "canvas/itempainting.h"
#include "canvas/netcolouring.h"
#include "canvas/schematicscene.h"

#include "helpers_canvas.h"

#include "model/project.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

int hueDistance(const QColor& a, const QColor& b)
{
    const int d = std::abs(a.hsvHue() - b.hsvHue()) % 360;
    return std::min(d, 360 - d);
}

// Two net names whose own colours are of nearly the same hue, as chance gives some on any sheet.
std::pair<QString, QString> lookAlikes()
{
    for (int i = 0; i < 200; ++i) {
        for (int j = i + 1; j < 200; ++j) {
            const QString a = QStringLiteral("SIG%1").arg(i);
            const QString b = QStringLiteral("SIG%1").arg(j);
            if (hueDistance(netColor(a), netColor(b)) <= 5)
                return {a, b};
        }
    }
    return {};
}

// Two nets with a horizontal wire each, `gap` scene units apart, and a part on the first.
Project sheetOf(const QString& first, const QString& second, double gap)
{
    Project p;
    p.components = {makeComponent("R1", "resistor", {130, 0}, {{100, 0}, {160, 0}})};
    p.components[0].pins[0].net = first;
    p.nets = {makeNet(first, {{{0, 0}, {100, 0}}}, {{"R1", "1"}}), makeNet(second, {{{0, gap}, {100, gap}}})};
    return p;
}

} // namespace

TEST(NetColouring, NetsSideBySideStandApartAndNetsApartKeepTheirOwnColours)
{
    const auto [first, second] = lookAlikes();
    ASSERT_FALSE(first.isEmpty());
    const struct
    {
        const char* name;
        double gap;
        bool apart;
    } cases[] = {{"side by side", 25.4, false}, {"5 mm apart", 50.0, false}, {"far apart", 2000.0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QHash<QString, QColor> colours = colourNets(sheetOf(first, second, c.gap));
        ASSERT_EQ(colours.size(), 2);
        // The first in name order keeps its own colour either way.
        EXPECT_EQ(colours.value(first), netColor(first));
        if (c.apart)
            EXPECT_EQ(colours.value(second), netColor(second));
        else
            EXPECT_GE(hueDistance(colours.value(first), colours.value(second)), 30);
    }

    // Fixed colours stay whatever stands beside them; colours already shown stay too.
    const QHash<QString, QColor> fixed = colourNets(sheetOf(first, QStringLiteral("GND"), 25.4));
    EXPECT_EQ(fixed.value(QStringLiteral("GND")), netColor(QStringLiteral("GND")));
    const QHash<QString, QColor> kept = colourNets(sheetOf(first, second, 25.4), {{second, netColor(second)}});
    EXPECT_EQ(kept.value(second), netColor(second));
    EXPECT_GE(hueDistance(kept.value(first), kept.value(second)), 30);
}

TEST(NetColouring, ANetRenamedBesideAnotherTakesAColourOfItsOwn)
{
    const auto [first, second] = lookAlikes();
    ASSERT_FALSE(first.isEmpty());
    Project p = sheetOf(first, QStringLiteral("OTHER"), 25.4);
    SchematicScene scene;
    scene.rebuildFromProject(&p);
    const QColor shown = scene.netColour(first);
    // The user renames the neighbour to a name whose own colour is the first net's.
    p.nets[1].name = second;
    EXPECT_EQ(scene.netColour(first), shown);
    EXPECT_GE(hueDistance(scene.netColour(second), shown), 30);
    // A name the sheet has no net of gets its own colour, and colours nothing anew.
    EXPECT_EQ(scene.netColour(QStringLiteral("NOT_ON_THIS_SHEET")), netColor(QStringLiteral("NOT_ON_THIS_SHEET")));
}

// Nets are found by where they lie, so a net must see a neighbour however far its own wires
// reach: beside the far end of a long run, across the origin, on a sheet of many nets.
TEST(NetColouring, ANeighbourIsSeenWhereverTheNetsReach)
{
    const auto [first, second] = lookAlikes();
    ASSERT_FALSE(first.isEmpty());
    const struct
    {
        const char* name;
        QPointF from, to; // the first net's wire
        QPointF near;     // where the second net's short wire starts
    } cases[] = {
        {"beside the far end of a run across the sheet", {0, 0}, {100000, 0}, {99990, 30}},
        {"beside the far end of a run over a few cells", {0, 0}, {1200, 0}, {1190, 30}},
        {"across the origin", {-400, -400}, {-10, -10}, {20, 20}},
        {"a vertical run", {500, -3000}, {500, 3000}, {530, 2990}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Project p;
        p.nets = {makeNet(first, {{c.from, c.to}}), makeNet(second, {{c.near, c.near + QPointF(10, 0)}})};
        // Many small nets far from both, so the two are not alone on the sheet.
        for (int i = 0; i < 400; ++i) {
            const QPointF at(-50000.0 - 300.0 * (i % 20), 50000.0 + 300.0 * (i / 20));
            p.nets.append(makeNet(QStringLiteral("FILL%1").arg(i), {{at, at + QPointF(20, 0)}}));
        }
        const QHash<QString, QColor> colours = colourNets(p);
        EXPECT_EQ(colours.value(first), netColor(first));
        EXPECT_GE(hueDistance(colours.value(first), colours.value(second)), 30);
    }
}
