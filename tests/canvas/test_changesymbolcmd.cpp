#include <QTemporaryDir>
#include <QUndoStack>

#include <gtest/gtest.h>

#include "canvas/changesymbolcmd.h"
#include "helpers_commands.h"
#include "symbols/custompartstore.h"
#include "symbols/symbollibrary.h"

// Binding a placed component to another library symbol.

using namespace cmdtest;

namespace {

SymbolPin symPin(const char* number, double x, double y)
{
    SymbolPin p;
    p.number = QString::fromUtf8(number);
    p.name = QStringLiteral("P") + p.number;
    p.x = x;
    p.y = y;
    p.length = 0.5;
    p.angle = y > 0 ? 270 : 90;
    return p;
}

SymbolDef symbol(const char* libId, QList<SymbolPin> pins)
{
    SymbolDef s;
    s.libId = QString::fromUtf8(libId);
    s.name = s.libId.mid(s.libId.indexOf(QLatin1Char(':')) + 1);
    s.pins = std::move(pins);
    return s;
}

// Two-pin symbols whose pins sit 3.81 mm from the centre (the sheet's parts use 4 mm), so a
// refit moves pins and the wire ends on them.
SymbolLibrary library()
{
    SymbolLibrary lib;
    const QList<SymbolPin> two = {symPin("1", 0, 3.81), symPin("2", 0, -3.81)};
    lib.insert(QStringLiteral("Device:C"), symbol("Device:C", two));
    lib.insert(QStringLiteral("Device:D"), symbol("Device:D", two));
    lib.insert(QStringLiteral("Custom:XYZZY"), symbol("Custom:XYZZY", two));
    lib.insert(QStringLiteral("Custom:ONE"), symbol("Custom:ONE", {symPin("1", 0, 4)}));
    return lib;
}

} // namespace

// The group metadata moves with a class change only while no other part uses it, and never
// overwrites what the new key holds.
TEST(ChangeSymbolCmd, ClassChangeCarriesMetadataOnlyWhenSafe)
{
    struct Case
    {
        const char* name;
        bool othersShareKey;
        bool targetHasMeta;
        const char* expectCapMpn; // MPN under capacitor|1k afterwards
        bool expectResistorKey;
    };
    const Case cases[] = {
        {"sole user, free target", false, false, "RC0603", false},
        {"others share the key", true, false, "", true},
        {"target stored: only empty texts filled", false, true, "KEEP", false},
    };
    SymbolLibrary lib = library();
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        Project p = wiredSheet();
        p.components[2].value = QStringLiteral("10n"); // C1 leaves the capacitor|1k group
        if (!tc.othersShareKey) {
            p.components[1].value = QStringLiteral("2k2");
            p.components[3].value = QStringLiteral("3k3");
        }
        if (tc.targetHasMeta) {
            BomMeta keep;
            keep.mpn = QStringLiteral("KEEP");
            keep.storageLibrary = QStringLiteral("mine");
            p.bomMeta.insert(QStringLiteral("capacitor|1k"), keep);
        }
        const Project before = p;
        QUndoStack stack;
        auto* cmd = new ChangeSymbolCmd(&p, &lib, 0, QStringLiteral("Device:C"), QString(), nullptr);
        EXPECT_EQ(cmd->text(), "Change Symbol -> Device:C");
        EXPECT_EQ(cmd->id(), 16);
        stack.push(cmd);
        EXPECT_EQ(p.components[0].cls, "capacitor");
        EXPECT_EQ(p.components[0].symbolRef, "Device:C");
        EXPECT_EQ(p.bomMeta.value(QStringLiteral("capacitor|1k")).mpn, tc.expectCapMpn);
        EXPECT_EQ(p.bomMeta.contains(QStringLiteral("resistor|1k")), tc.expectResistorKey);
        if (tc.targetHasMeta) {
            const BomMeta kept = p.bomMeta.value(QStringLiteral("capacitor|1k"));
            EXPECT_EQ(kept.footprint, "Resistor_SMD:R_0603"); // was empty: filled
            EXPECT_EQ(kept.storageLibrary, "mine");
        }
        const QByteArray changed = netlistBytes(p);
        stack.undo();
        expectSameDocument(p, before);
        stack.redo();
        EXPECT_EQ(netlistBytes(p), changed);
    }
}

TEST(ChangeSymbolCmd, ClassHintAndDerivedClass)
{
    SymbolLibrary lib = library();
    struct Case
    {
        const char* libId;
        const char* hint;
        const char* expectClass;
    };
    const Case cases[] = {
        {"Device:C", "resistor", "resistor"}, // hint equal to the class: nothing moves
        {"Custom:XYZZY", "", "resistor"},     // no class derivable from the lib id
        {"Custom:XYZZY", " fuse ", "fuse"},
    };
    for (const Case& tc : cases) {
        Project p = wiredSheet();
        QUndoStack stack;
        stack.push(new ChangeSymbolCmd(&p, &lib, 0, tc.libId, tc.hint));
        EXPECT_EQ(p.components[0].cls, tc.expectClass) << tc.libId << tc.hint;
        EXPECT_TRUE(p.bomMeta.contains(QStringLiteral("resistor|1k")));
    }
}

// Stock symbols get a per-instance part number unless the store knows the part; undo gives back
// the old one untrimmed.
TEST(ChangeSymbolCmd, StockSymbolGetsAPerInstancePartNumber)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CustomPartStore store;
    ASSERT_TRUE(store.setDirectory(dir.path()));
    CustomPart stored;
    stored.mpn = QStringLiteral("BAT54");
    store.put(stored);

    SymbolLibrary lib = library();
    struct Case
    {
        const char* libId;
        const char* refdes;
        const char* ownMpn;
        const char* expect;
    };
    const Case cases[] = {
        {"Device:D", "D1", " old ", "D-D1"},
        {"Device:D", "", "", "D-X"},
        {"Device:D", "D1", "BAT54", "BAT54"},     // a stored part keeps its number
        {"Custom:XYZZY", "D1", " old ", " old "}, // not a stock library
        {"Custom:ONE", "D1", "", ""},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(std::string(tc.libId) + " " + tc.refdes + " '" + tc.ownMpn + "'");
        Project p = wiredSheet();
        p.partStore = &store;
        p.components[4].refdes = QString::fromUtf8(tc.refdes);
        p.components[4].ownMpn = QString::fromUtf8(tc.ownMpn);
        const Project before = p;
        QUndoStack stack;
        stack.push(new ChangeSymbolCmd(&p, &lib, 4, tc.libId, QString()));
        EXPECT_EQ(p.components[4].ownMpn, tc.expect);
        stack.undo();
        expectSameDocument(p, before);
        EXPECT_EQ(p.components[4].ownMpn, tc.ownMpn);

        // The decision stands when the store changes before the redo.
        CustomPart named;
        named.mpn = QStringLiteral("D");
        store.put(named);
        stack.redo();
        EXPECT_EQ(p.components[4].ownMpn, tc.expect);
        store.remove(QStringLiteral("D"));
    }
}

TEST(ChangeSymbolCmd, PinsFollowNumbersAndComeBackOnUndo)
{
    SymbolLibrary lib = library();
    Project p = wiredSheet();
    const Project before = p;
    QUndoStack stack;
    stack.push(new ChangeSymbolCmd(&p, &lib, 0, QStringLiteral("Custom:ONE"), QString()));
    ASSERT_EQ(p.components[0].pins.size(), 1);
    EXPECT_EQ(p.components[0].pins[0].net, "N_TOP");
    EXPECT_EQ(p.components[0].pins[0].name, "P1");
    EXPECT_TRUE(p.components[0].pins[0].hasDetectedWireXy);
    stack.undo();
    expectSameDocument(p, before);

    // The refit moves R1's pins and the wire ends on them; undo puts every end back.
    stack.push(new ChangeSymbolCmd(&p, &lib, 0, QStringLiteral("Device:C"), QString()));
    EXPECT_NEAR(p.components[0].pins[0].wireXy.y(), 100 - 38.1, 1e-9);
    EXPECT_NEAR(p.nets[0].segments[0].first().y(), 100 - 38.1, 1e-9);
    stack.undo();
    expectSameDocument(p, before);
}

// A class edited after the redo (outside the stack) survives the undo with its metadata, while
// the lib id, part number and pins go back.
TEST(ChangeSymbolCmd, ClassEditedMeanwhileStays)
{
    SymbolLibrary lib = library();
    Project p = wiredSheet();
    p.components[1].value = QStringLiteral("2k2");
    p.components[3].value = QStringLiteral("3k3");
    const Project before = p;
    QUndoStack stack;
    stack.push(new ChangeSymbolCmd(&p, &lib, 0, QStringLiteral("Device:C"), QString()));
    ASSERT_TRUE(p.bomMeta.contains(QStringLiteral("capacitor|1k")));
    p.components[0].cls = QStringLiteral("fuse");
    stack.undo();
    EXPECT_EQ(p.components[0].cls, "fuse");
    EXPECT_TRUE(p.bomMeta.contains(QStringLiteral("capacitor|1k")));
    EXPECT_EQ(p.components[0].symbolRef, before.components[0].symbolRef);
    EXPECT_EQ(p.components[0].ownMpn, before.components[0].ownMpn);
    EXPECT_EQ(p.components[0].pins.size(), 2);

    // Out of range: nothing happens, not even the dirty flag.
    p.dirty = false;
    const Project now = p;
    ChangeSymbolCmd stale(&p, &lib, 9, QStringLiteral("Device:C"), QString());
    stale.redo();
    stale.undo();
    EXPECT_TRUE(p == now);
}

// A lib id the library does not hold (or no library at all) changes nothing and leaves no step.
TEST(ChangeSymbolCmd, ALibIdTheLibraryLacksChangesNothing)
{
    SymbolLibrary lib = library();
    const struct
    {
        const char* libId;
        SymbolLibrary* library;
    } cases[] = {{"Nope:X", &lib}, {"", &lib}, {"Device:C", nullptr}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.libId);
        Project p = wiredSheet();
        p.dirty = false;
        const Project before = p;
        QUndoStack stack;
        stack.push(new ChangeSymbolCmd(&p, tc.library, 0, QString::fromUtf8(tc.libId), QStringLiteral("fuse")));
        EXPECT_EQ(stack.count(), 0);
        EXPECT_TRUE(p == before);
    }
}
