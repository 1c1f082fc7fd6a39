// Every part of each installed KiCad demo sheet pasted again in one step, on top of the parts it
// copies and apart from them, against the same parts placed one by one.
#include "canvas/placecomponentcmd.h"
#include "cli/headlesssession.h"
#include "cli/loaddocument.h"
#include "helpers_kicad.h"
#include "model/classtosymbol.h"
#include "model/componentclasses.h"
#include "model/netlistjson.h"
#include "model/project.h"
#include "session/projectsession.h"
#include "symbols/symbollibrary.h"

#include <QUndoStack>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The document as the netlist file writes it; with `pinsSorted` each net lists its pins sorted.
QByteArray documentBytes(Project project, bool pinsSorted)
{
    if (pinsSorted) {
        for (Net& net : project.nets)
            std::sort(net.pins.begin(), net.pins.end());
    }
    project.dirty = false;
    return netlistJsonBytes(project);
}

} // namespace

// The pasted sheet is the sheet the parts make placed one by one (up to the order in which a net
// lists its pins, where a pasted pin joined its net by name, as a power port's or a hidden power
// input's does, before earlier parts touched it); undo gives the demo's sheet back exactly, redo
// the pasted sheet.
TEST(KicadDemoPaste, PastingEveryPartEndsAsPlacingThemOneByOne)
{
    const QStringList sheets = kicadDemoSheets();
    if (sheets.isEmpty())
        GTEST_SKIP() << "KiCad demos not installed (/usr/share/kicad/demos)";
    int pasted = 0;
    for (const QString& sheet : sheets) {
        SCOPED_TRACE(sheet.toStdString());
        FreshConfigFolder machine;
        HeadlessSession headless;
        QString error;
        // A root of sub-sheets alone holds no parts.
        if (!loadHeadlessDocument(headless.session(), sheet, &error))
            continue;
        const Project demo = *headless.session().project();
        const SymbolLibrary* library = headless.session().library();
        ASSERT_NE(library, nullptr);
        for (const QPointF offset : {QPointF(0, 0), QPointF(0, 100000)}) {
            SCOPED_TRACE(offset.y() == 0 ? "on top" : "apart");
            Project oneByOne = demo;
            Project stepped = demo;
            QUndoStack single;
            QUndoStack stack;
            NextFreeReferences singleReferences(oneByOne.components);
            NextFreeReferences steppedReferences(stepped.components);
            auto* step = new PlacementStepCmd(&stepped, QStringLiteral("Paste components"));
            for (const Component& c : demo.components) {
                const QString libId = c.symbolRef.isEmpty() ? ClassToSymbol::symbolForClass(c.cls) : c.symbolRef;
                const SymbolDef* symbol = libId.isEmpty() ? nullptr : library->find(libId);
                if (!symbol)
                    continue;
                PlacementFields fields;
                fields.cls = c.cls;
                fields.value = c.value;
                fields.refdes = singleReferences.next(c.cls);
                auto* place = new PlaceComponentCmd(&oneByOne, symbol, libId, c.xy + offset, c.rotation, c.mirrored,
                                                    fields, c.unit);
                single.push(place);
                singleReferences.added(place->component().refdes);
                fields.refdes = steppedReferences.next(c.cls);
                steppedReferences.added(
                    step->place(symbol, libId, c.xy + offset, c.rotation, c.mirrored, fields, c.unit)
                        ->component()
                        .refdes);
            }
            step->finish();
            stack.push(step);
            ++pasted;
            EXPECT_EQ(stepped.components.size(), oneByOne.components.size());
            const QByteArray placedOneByOne = documentBytes(oneByOne, true);
            const QByteArray pastedSheet = documentBytes(stepped, false);
            EXPECT_EQ(documentBytes(stepped, true), placedOneByOne);
            stack.undo();
            EXPECT_EQ(documentBytes(stepped, false), documentBytes(demo, false));
            stack.redo();
            EXPECT_EQ(documentBytes(stepped, false), pastedSheet);
        }
    }
    EXPECT_GT(pasted, 20);
}
