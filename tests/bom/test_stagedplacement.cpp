/*
 * Checks where components without a position land when a staged bill of materials is placed on a
 * sheet. placeStagedComponents() changes the project in place: it takes pins from the symbol
 * library and gives unplaced components a spot at about the given height or below.
 * belowSheetContent() supplies such a height from what is already drawn.
 */
#include <QSet>

#include <cmath>
#include <memory>

#include "bom/stagedplacement.h"
#include "helpers_bom.h"
#include "model/project.h"
#include "symbols/libraryworkspace.h"

namespace {

class StagedPlacementTest : public BomTest
{ };

// Grid steps are 25.4 units, and the tolerance absorbs rounding in the division: 50.8 gives 2
// steps and passes, 60 gives about 2.36 and fails.
bool onGrid(double v)
{
    const double steps = v / 25.4;
    return std::abs(steps - std::round(steps)) < 1e-6;
}

TEST_F(StagedPlacementTest, PinlessComponentsTakeTheirSymbolsPinsAndAPlaceOnTheGrid)
{
    const std::unique_ptr<LibraryWorkspace> workspace = shippedWorkspace();
    Project set;
    // Forty parts are enough to force a second row, which is checked further down.
    for (int i = 1; i <= 40; ++i)
        set.components.append(component("resistor", QStringLiteral("R%1").arg(i), "10k", "Device:R"));
    set.components.append(component("ic", "U1", "X", "Missing:Part"));
    Component placed = component("capacitor", "C1", "1u", "Device:C");
    placed.xy = QPointF(1000, 1000);
    set.components.append(placed);

    placeStagedComponents(set, workspace->library(), 300);

    QSet<QPair<double, double>> spots;
    for (const Component& c : std::as_const(set.components)) {
        spots.insert({c.xy.x(), c.xy.y()});
        if (c.refdes == QLatin1String("C1"))
            continue;
        EXPECT_TRUE(onGrid(c.xy.x()) && onGrid(c.xy.y())) << c.refdes.toStdString();
        // A component may sit up to four grid steps above the requested 300, so the limit is
        // 198.4.
        EXPECT_GE(c.xy.y(), 300.0 - 25.4 * 4) << c.refdes.toStdString();
        if (c.refdes.startsWith(QLatin1Char('R'))) {
            ASSERT_EQ(c.pins.size(), 2) << c.refdes.toStdString();
            // The pins sit where the symbol puts them around the component.
            for (const ComponentPin& pin : c.pins)
                EXPECT_LT(QLineF(pin.wireXy, c.xy).length(), 60.0) << c.refdes.toStdString();
        }
    }
    EXPECT_EQ(spots.size(), set.components.size()); // nothing stacked
    const QSet<double> rows = [&] {
        QSet<double> ys;
        for (int i = 0; i < 40; ++i)
            ys.insert(set.components.at(i).xy.y());
        return ys;
    }();
    EXPECT_GT(rows.size(), 1); // long BOMs wrap into several rows

    EXPECT_TRUE(set.components.at(40).pins.isEmpty());        // no symbol to take pins from
    EXPECT_EQ(set.components.at(41).xy, QPointF(1000, 1000)); // already placed: stays
    EXPECT_EQ(set.components.at(41).pins.size(), 2);
}

TEST_F(StagedPlacementTest, BelowSheetContent)
{
    Project sheet;
    EXPECT_EQ(belowSheetContent(sheet), 0.0);
    Component c = component("resistor", "R1", "10k");
    c.xy = QPointF(100, 500);
    ComponentPin pin;
    pin.wireXy = QPointF(100, 540);
    c.pins.append(pin);
    sheet.components.append(c);
    // The lowest point is the pin at 540, not the component at 500. The grid lines around it are
    // 533.4 and 558.8, so the result is at least 558.8.
    const double below = belowSheetContent(sheet);
    EXPECT_GT(below, 540.0);
    EXPECT_TRUE(onGrid(below));
    Net net;
    // Wires count as content too: this one ends at 900, below every pin.
    net.segments.append({QPointF(0, 0), QPointF(0, 900)});
    sheet.nets.append(net);
    EXPECT_GT(belowSheetContent(sheet), 900.0);
}

} // namespace
