// The headless modes count what a sheet shows without building a scene: their counts must be the
// scene's own, on a sheet with T junctions, crossings, stacked pins, repeated references and parts
// the library cannot draw.
#include "canvas/schematicscene.h"
#include "canvas/sheetsummary.h"

#include "helpers_canvas.h"

#include "model/project.h"
#include "symbols/symbollibrary.h"

#include <gtest/gtest.h>

namespace {

Project sheet()
{
    Project p;
    // R1 and a second "R1" (a copied block), a part of a class with no symbol, one without a class.
    p.components = {makeComponent("R1", "resistor", {0, 0}, {{-40, 0}, {40, 0}}),
                    makeComponent("R1", "resistor", {0, 200}, {{-40, 200}, {40, 200}}),
                    makeComponent("U1", "mystery", {300, 0}, {{260, 0}, {260, 40}}),
                    makeComponent("X1", "", {300, 300}, {{260, 300}})};
    p.components[0].symbolRef = QStringLiteral("Device:R");
    p.components[1].symbolRef = QStringLiteral("Device:R");
    p.components[2].symbolRef = QStringLiteral("Nowhere:U");
    // A T on a bus, a wire ending on the middle of another, a plain crossing of two runs, three
    // ends meeting on a pin.
    p.nets = {makeNet("BUS", {{{-40, 0}, {-40, 200}}, {{-40, 100}, {-100, 100}}}, {{"R1", "1"}}),
              makeNet("X", {{{40, 0}, {260, 0}}, {{150, -50}, {150, 50}}}, {{"R1", "2"}, {"U1", "1"}}),
              makeNet("Y", {{{260, 40}, {200, 40}}, {{260, 40}, {260, 80}}, {{260, 40}, {300, 40}}}, {{"U1", "2"}}),
              makeNet("LONE", {{{260, 300}, {260, 340}}}, {{"X1", "1"}})};
    return p;
}

} // namespace

TEST(SheetSummary, CountsWhatTheSceneShows)
{
    SymbolLibrary library;
    SymbolDef resistor;
    resistor.libId = QStringLiteral("Device:R");
    resistor.name = QStringLiteral("R");
    library.insert(resistor.libId, resistor);

    const struct
    {
        const char* name;
        SymbolLibrary* library;
    } cases[] = {{"with a library", &library}, {"without one", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Project p = sheet();
        SchematicScene scene;
        scene.setLibrary(c.library);
        scene.rebuildFromProject(&p);
        const SheetSymbolCounts counts = countSheetSymbols(p, c.library);
        EXPECT_EQ(counts.placed, scene.placedCount());
        EXPECT_EQ(counts.bound, scene.boundCount());
        EXPECT_EQ(counts.unboundClasses, scene.unboundClasses());
        EXPECT_EQ(countSheetJunctions(p), scene.junctionCount());
        EXPECT_GT(scene.junctionCount(), 0);
    }
}
