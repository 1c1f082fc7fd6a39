/*
 * Renames a library pin through an undoable command and compares both places the name lives: the
 * symbol held in memory and the bytes of its library file. Small two-unit symbols are built in
 * code and either written to a temporary folder and loaded back, or inserted straight into the
 * library. Pushing the command applies it, and a second library then reads the file afresh, so the
 * check does not lean on the first one's memory.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUndoStack>

#include <gtest/gtest.h>

#include "canvas/editlibrarypinnamecmd.h"
#include "symbols/symbollibrary.h"
#include "symbols/symbolwriter.h"

// Renaming a pin of a library symbol, in memory and in its library file.

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file, so two failed
// reads would compare equal.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

SymbolPin symPin(const char* number, const char* name, double y)
{
    SymbolPin p;
    p.number = QString::fromUtf8(number);
    p.name = QString::fromUtf8(name);
    p.x = -5.08;
    p.y = y;
    return p;
}

// A two-unit symbol: unit 1 with pins 1 and 2, unit 2 with pin 3, a common unit with pin 4.
SymbolDef amp(const QString& libId)
{
    SymbolDef s;
    s.libId = libId;
    s.name = QStringLiteral("AMP");
    s.unitCount = 2;
    SymbolUnit common;
    common.unit = 0;
    common.pins = {symPin("4", "V+", 5.08)};
    SymbolUnit a;
    a.unit = 1;
    a.pins = {symPin("1", "IN", 0), symPin("2", "OUT", -2.54)};
    SymbolUnit b;
    b.unit = 2;
    b.pins = {symPin("3", "IN2", 0)};
    s.units = {common, a, b};
    // The flat list holds the common pin and then unit 1's: index 0 is pin 4, 1 is pin 1, 2 is pin
    // 2. Pin 3 of unit 2 is not in it, so 3 is one past the end.
    s.pins = common.pins + a.pins;
    SymbolProperty ref;
    ref.name = QStringLiteral("Reference");
    ref.value = QStringLiteral("U");
    s.properties.insert(ref.name, ref);
    return s;
}

} // namespace

TEST(EditLibraryPinNameCmd, RewritesAndRestoresTheLibraryFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Lib.kicad_sym"));
    SymbolMap map;
    map.insert(QStringLiteral("Lib:AMP"), amp(QStringLiteral("Lib:AMP")));
    // Same pins and names as AMP, so a rename that reached beyond its own symbol would show up
    // here.
    map.insert(QStringLiteral("Lib:OTHER"), amp(QStringLiteral("Lib:OTHER")));
    map[QStringLiteral("Lib:OTHER")].name = QStringLiteral("OTHER");
    QString error;
    ASSERT_TRUE(SymbolWriter::writeLibrary(map, QStringLiteral("Lib"), path, &error)) << error.toStdString();
    SymbolLibrary lib;
    ASSERT_TRUE(lib.loadFile(path, &error)) << error.toStdString();
    const QByteArray original = readAll(path);
    // Also proves the read worked, since the later byte comparisons would mean little against an
    // empty array.
    ASSERT_TRUE(original.contains("\"IN\""));

    QUndoStack stack;
    // Entry 1 of the flat list is unit 1's first pin (entry 0 is the common pin).
    auto* cmd = new EditLibraryPinNameCmd(&lib, QStringLiteral("Lib:AMP"), 1, QStringLiteral("INP"));
    // The text counts from one: index 1 reads as pin 2, although that pin's number is "1".
    EXPECT_EQ(cmd->text(), "Edit pin 2 name");
    EXPECT_EQ(cmd->id(), 18);
    EXPECT_EQ(cmd->sourceFile(), path);
    stack.push(cmd);
    EXPECT_EQ(lib.find(QStringLiteral("Lib:AMP"))->pins[1].name, "INP");
    const QByteArray renamed = readAll(path);
    EXPECT_NE(renamed, original);

    // What the file holds now reads back with the new name, on the right pin.
    SymbolLibrary reread;
    ASSERT_TRUE(reread.loadFile(path, &error));
    const SymbolDef* s = reread.find(QStringLiteral("Lib:AMP"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->pinsForUnit(1, 1).at(1).name, "INP");
    // The common pin comes first for either unit, so position 1 is the unit's own first pin.
    EXPECT_EQ(s->pinsForUnit(2, 1).at(1).name, "IN2");
    EXPECT_EQ(reread.find(QStringLiteral("Lib:OTHER"))->pins[1].name, "IN");

    stack.undo();
    EXPECT_EQ(lib.find(QStringLiteral("Lib:AMP"))->pins[1].name, "IN");
    // Undo must give back the same bytes, not merely an equivalent library.
    EXPECT_EQ(readAll(path), original);
    stack.redo();
    EXPECT_EQ(readAll(path), renamed);
}

TEST(EditLibraryPinNameCmd, NicknameFallbackAndSymbolsWithoutFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Custom.kicad_sym"));
    SymbolLibrary lib;
    SymbolDef bare = amp(QStringLiteral("AMP"));
    bare.sourceFile = path;
    lib.insert(QStringLiteral("AMP"), bare);
    lib.insert(QStringLiteral("Mem:AMP"), amp(QStringLiteral("Mem:AMP"))); // loaded from no file

    QUndoStack stack;
    stack.push(new EditLibraryPinNameCmd(&lib, QStringLiteral("AMP"), 0, QStringLiteral("VCC")));
    SymbolLibrary reread;
    QString error;
    ASSERT_TRUE(reread.loadFile(path, &error)) << error.toStdString();
    // The id "AMP" has no nickname, so the symbol reads back under the file's base name, Custom.
    ASSERT_NE(reread.find(QStringLiteral("Custom:AMP")), nullptr);
    EXPECT_EQ(reread.find(QStringLiteral("Custom:AMP"))->pins[0].name, "VCC");

    stack.push(new EditLibraryPinNameCmd(&lib, QStringLiteral("Mem:AMP"), 2, QStringLiteral("Q")));
    EXPECT_EQ(lib.find(QStringLiteral("Mem:AMP"))->pins[2].name, "Q");
    // The second rename lives in memory only: no further file appears.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"Custom.kicad_sym"}));

    // A stale index or lib id, or no library, changes nothing.
    const SymbolMap before = lib.symbols();
    // These never go on a stack, so the loop calls them directly and deletes them itself.
    for (auto* stale : {new EditLibraryPinNameCmd(&lib, QStringLiteral("Mem:AMP"), 3, "X"),
                        new EditLibraryPinNameCmd(&lib, QStringLiteral("Gone:AMP"), 0, "X"),
                        new EditLibraryPinNameCmd(nullptr, QStringLiteral("Mem:AMP"), 0, "X")}) {
        stale->redo();
        // Undo after a redo that found nothing to rename must be harmless too.
        stale->undo();
        delete stale;
    }
    EXPECT_EQ(lib.symbols().keys(), before.keys());
    EXPECT_EQ(lib.find(QStringLiteral("Mem:AMP"))->pins[0].name, "V+");
}
