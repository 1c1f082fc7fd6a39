/*
 * Runs a table of edit commands through push, undo, redo and undo again, comparing a serialised
 * project and a symbol library file at each stop. Each table entry holds a factory that builds its
 * command from a project made afresh for that case, while one fixture with the library, its file
 * and the part store serves all cases. The snapshot taken before the push is the reference for the
 * undos, and the one taken right after it is the reference for the redo.
 */
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QUndoStack>

#include <functional>

#include <gtest/gtest.h>

#include "canvas/autoroutenetscmd.h"
#include "canvas/changesymbolcmd.h"
#include "canvas/componenteditcmds.h"
#include "canvas/createnetcmd.h"
#include "canvas/deletecmd.h"
#include "canvas/editbommetacmd.h"
#include "canvas/editcomponentvaluecmd.h"
#include "canvas/editlibrarypinnamecmd.h"
#include "canvas/mirrorcmd.h"
#include "canvas/movecmd.h"
#include "canvas/movelabelcmd.h"
#include "canvas/netlabelcmds.h"
#include "canvas/placecomponentcmd.h"
#include "canvas/renamenetcmd.h"
#include "canvas/rotatecmd.h"
#include "canvas/wiredrawcmd.h"
#include "canvas/wireeditcmds.h"
#include "helpers_commands.h"
#include "symbols/custompartstore.h"
#include "symbols/symbollibrary.h"
#include "symbols/symbolwriter.h"
#include "testsettings.h"

// Every edit command undoes to the very bytes of the netlist file it started from, and redoes to
// the very bytes of its first redo.

using namespace cmdtest;

namespace {

// The length is fixed at 1.27. In the symbols below the angle points from the pin's position back
// towards the body: a pin at x 7.62 takes 180 and one at x -7.62 takes 0.
SymbolPin symPin(const char* number, const char* name, double x, double y, int angle)
{
    SymbolPin p;
    p.number = QString::fromUtf8(number);
    p.name = QString::fromUtf8(name);
    p.x = x;
    p.y = y;
    p.angle = angle;
    p.length = 1.27;
    return p;
}

// A library file with a two-pin symbol and a dual op-amp, loaded into a SymbolLibrary.
struct Fixture
{
    // Declared first, so it is destroyed last: the folder is removed only after the library and
    // the store that use files in it are gone.
    QTemporaryDir dir;
    SymbolLibrary library;
    CustomPartStore store;
    QString libraryFile;

    // The checks are EXPECT because a constructor cannot use gtest's ASSERT macros, which return
    // from the function. A failed step is reported and the setup carries on.
    Fixture()
    {
        EXPECT_TRUE(dir.isValid());
        // Settings are redirected into the temporary folder before any library is loaded or the
        // store gets its directory, so the test does not depend on the user's own.
        isolateUserSettings(dir.filePath("settings"));

        SymbolDef cap;
        cap.name = QStringLiteral("C_Small");
        cap.pins = {symPin("1", "~", 0, 3.81, 270), symPin("2", "~", 0, -3.81, 90)};
        SymbolProperty ref;
        ref.name = QStringLiteral("Reference");
        ref.value = QStringLiteral("C");
        cap.properties.insert(ref.name, ref);

        SymbolDef amp;
        amp.name = QStringLiteral("DUAL");
        amp.unitCount = 2;
        SymbolUnit a;
        a.unit = 1;
        a.pins = {symPin("1", "OUT", 7.62, 0, 180), symPin("2", "IN-", -7.62, 2.54, 0),
                  symPin("3", "IN+", -7.62, -2.54, 0)};
        // The second unit starts as a copy and replaces its whole pin list: numbers 7, 6 and 5
        // stand where 1, 2 and 3 do, with the same names and positions.
        SymbolUnit b = a;
        b.unit = 2;
        b.pins = {symPin("7", "OUT", 7.62, 0, 180), symPin("6", "IN-", -7.62, 2.54, 0),
                  symPin("5", "IN+", -7.62, -2.54, 0)};
        amp.units = {a, b};
        // The capacitor already holds its own copy of this property with "C", so reusing the
        // variable does not change it.
        ref.value = QStringLiteral("U");
        amp.properties.insert(ref.name, ref);

        SymbolMap map;
        map.insert(QStringLiteral("Lab:C_Small"), cap);
        map.insert(QStringLiteral("Lab:DUAL"), amp);
        libraryFile = dir.filePath(QStringLiteral("Lab.kicad_sym"));
        QString error;
        // The symbols are written out and read back so that the library is backed by a real file,
        // whose bytes the test can compare. The "Lab:" prefix of the keys matches the library name
        // passed here, and the cases look the symbols up by those ids.
        EXPECT_TRUE(SymbolWriter::writeLibrary(map, QStringLiteral("Lab"), libraryFile, &error)) << error.toStdString();
        EXPECT_TRUE(library.loadFile(libraryFile, &error)) << error.toStdString();
        EXPECT_TRUE(store.setDirectory(dir.filePath(QStringLiteral("parts"))));
        CustomPart part;
        part.mpn = QStringLiteral("DUAL");
        part.footprint = QStringLiteral("Package_SO:SOIC-8");
        store.put(part);
    }
};

// A file that cannot be opened reads as empty, so one that vanished would differ from a snapshot
// that had content.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(UndoRoundTrip, EveryCommandRestoresTheNetlistBytes)
{
    Fixture fx;
    using Make = std::function<QUndoCommand*(Project*)>;
    struct Case
    {
        const char* name;
        // A factory is needed because the commands take net names, pins and segments from a
        // project that does not exist yet when the table is built. The caller takes ownership of
        // the returned command.
        Make make;
    };
    SymbolLibrary* lib = &fx.library;
    // Points into the library and is used only by the PlaceComponent case, which comes before the
    // case that renames a pin of this symbol. Keep that order if cases are added.
    const SymbolDef* amp = lib->find(QStringLiteral("Lab:DUAL"));
    ASSERT_NE(amp, nullptr);
    const QList<Case> cases = {
        {"EditBomMeta", [](Project* p) { return new EditBomMetaCmd(p, "capacitor|1k", BomNotes, "n"); }},
        {"EditComponentRefdes", [](Project* p) { return new EditComponentRefdesCmd(p, 0, "R7"); }},
        {"EditComponentClass", [](Project* p) { return new EditComponentClassCmd(p, 0, "fuse"); }},
        {"EditComponentValue", [](Project* p) { return new EditComponentValueCmd(p, 2, "100n"); }},
        {"EditComponentDeviceName", [](Project* p) { return new EditComponentDeviceNameCmd(p, 1, "dev"); }},
        {"EditComponentMouserUrl", [](Project* p) { return new EditComponentMouserUrlCmd(p, 1, "https://m"); }},
        {"EditComponentLabelVis", [](Project* p) { return new EditComponentLabelVisCmd(p, 3, 0, false); }},
        {"EditComponentLabelLayout", [](Project* p) { return new EditComponentLabelLayoutCmd(p, 3, 1, 2.0); }},
        {"MoveLabel",
         [](Project* p) {
             return new MoveLabelCmd(p, 3, ComponentLabel::Value, TextAnchor::Free, {3, 4});
         }},
        {"UpdateMpn",
         [](Project* p) {
             return new UpdateMpnCmd(p, 4, "1N4148", {pin("A", "", {1, 2})});
         }},
        {"EditComponentVoltage", [](Project* p) { return new EditComponentVoltageCmd(p, 2, "50V"); }},
        {"WireDraw to a free pin",
         [](Project* p) {
             return new WireDrawCmd(p, p->components[4].pins[0].net, {{700, 60}, {900, 0}}, true);
         }},
        {"WireDraw pin off another net",
         [](Project* p) {
             return new WireDrawCmd(p, p->nets[0].name, {{100, 60}, {50, 60}, {50, 140}, {100, 140}}, false);
         }},
        {"WireDraw net to net",
         [](Project* p) {
             return new WireDrawCmd(p, p->nets[0].name, {{300, 60}, {500, 60}}, false, p->nets[2].name);
         }},
        // A run on no pin: automatic naming hands the new net an anonymous number, which undo
        // must take back.
        {"WireDraw on a new pinless net",
         [](Project* p) {
             return new WireDrawCmd(p, "N$9", {{900, 900}, {950, 950}}, true);
         }},
        {"WireDelete", [](Project* p) { return new WireDeleteCmd(p, p->nets[2].name, 1); }},
        {"WireEdit",
         [](Project* p) {
             // The old polyline is read from the project while the command is being built, before
             // its first redo can change it.
             return new WireEditCmd(p, p->nets[1].name, 0, p->nets[1].segments[0], {{100, 140}, {130, 200}});
         }},
        {"RenameNet", [](Project* p) { return new RenameNetCmd(p, p->nets[1].name, "SIG"); }},
        {"RenameNet merging", [](Project* p) { return new RenameNetCmd(p, p->nets[0].name, p->nets[3].name); }},
        {"MoveNetLabel",
         [](Project* p) {
             return new MoveNetLabelCmd(p, p->nets[0].name, {}, {40, 40});
         }},
        {"SetNetShowLabel", [](Project* p) { return new SetNetShowLabelCmd(p, p->nets[2].name, true, true); }},
        {"PlaceComponent",
         [amp](Project* p) {
             return new PlaceComponentCmd(p, amp, "Lab:DUAL", {1200, 400}, 90, true, 0);
         }},
        {"ChangeSymbol", [lib](Project* p) { return new ChangeSymbolCmd(p, lib, 2, "Lab:C_Small", QString()); }},
        {"EditLibraryPinName", [lib](Project*) { return new EditLibraryPinNameCmd(lib, "Lab:DUAL", 1, "INV"); }},
        {"AutoRouteNets",
         [](Project* p) {
             return new AutoRouteNetsCmd(p, {p->nets[0].name, p->nets[2].name, "missing"});
         }},
        {"CreateNet",
         [](Project* p) {
             return new CreateNetCmd(p, "NEW", {{"R1", "2"}, {"C1", "1"}, {"D1", "2"}});
         }},
        {"Move",
         [](Project* p) {
             // The lists run in parallel: component 0 goes from 100 to 120 and component 1 from
             // 300 to 320 in x, both staying at y 100.
             return new MoveCmd(p, {0, 1}, {{100, 100}, {300, 100}}, {{120, 100}, {320, 100}});
         }},
        {"Delete",
         [](Project* p) {
             return new DeleteCmd(p, {1, 3});
         }},
        {"Rotate", [](Project* p) { return new RotateCmd(p, {0}, 90); }},
        {"Mirror", [](Project* p) { return new MirrorCmd(p, {2}, 0); }},
    };

    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        // The sheet as a loaded document has it: automatic net names, a part store attached.
        Project p = wiredSheet();
        // The flags are cleared before the names are assigned, and both happen before the first
        // snapshot, so renaming is not mistaken for the command's work.
        for (Net& n : p.nets)
            n.userNamed = false;
        p.assignNetNames();
        p.partStore = &fx.store;
        // Cleared last in the setup, so that a dirty flag seen after the push comes from the
        // command.
        p.dirty = false;
        const QByteArray before = netlistBytes(p);
        const QByteArray libraryBefore = fileBytes(fx.libraryFile);

        // Declared after the project, so the stack and the commands it owns, which hold pointers
        // to the project, are destroyed first.
        QUndoStack stack;
        // Pushing runs the command's redo at once and hands its ownership to the stack, so the
        // next snapshot shows the first redo.
        stack.push(tc.make(&p));
        const QByteArray redone = netlistBytes(p);
        const QByteArray libraryRedone = fileBytes(fx.libraryFile);
        // Either the netlist or the library file may differ, since EditLibraryPinName ignores the
        // project it is given. Without this check a command that did nothing would pass every
        // comparison below.
        EXPECT_TRUE(redone != before || libraryRedone != libraryBefore) << "the command changed nothing";
        // The flag must match the netlist exactly: an edit that reaches only the library file has
        // to leave the project clean.
        EXPECT_EQ(p.dirty, redone != before);

        stack.undo();
        EXPECT_EQ(netlistBytes(p), before);
        EXPECT_EQ(fileBytes(fx.libraryFile), libraryBefore);
        stack.redo();
        EXPECT_EQ(netlistBytes(p), redone);
        EXPECT_EQ(fileBytes(fx.libraryFile), libraryRedone);
        // The second undo starts from what the repeated redo left, so it catches a command whose
        // saved state is spoilt by running twice. Ending on an undo also matters because the next
        // case works on the same library.
        stack.undo();
        EXPECT_EQ(netlistBytes(p), before);
    }
}
