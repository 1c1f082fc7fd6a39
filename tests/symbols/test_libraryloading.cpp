// Start-up loading of the libraries for each layout of the configuration folder, the listing of
// library files, and the reloads.

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

#include "helpers_workspace.h"
#include "model/classtosymbol.h"
#include "model/project.h"
#include "symbols/libraryworkspace.h"

namespace {

const QString kSystemFolder = QStringLiteral("/usr/share/kicad/symbols");

// The symbols carry nothing but a Reference property of U, enough to be loaded and to be given a
// stored part.
QByteArray smallLibrary(const QStringList& names)
{
    QList<QByteArray> symbols;
    for (const QString& n : names)
        symbols.append(fixtureSymbol(n, {{QStringLiteral("Reference"), QStringLiteral("U")}}));
    return fixtureLibrary(symbols);
}

class LibraryLoading : public SandboxTest
{
protected:
    // Gives paths below the application folder, whereas sandbox.path and sandbox.write start at
    // the sandbox root, where the same folder is called app.
    QString app(const QString& relative) const { return sandbox.appDir() + QLatin1Char('/') + relative; }
};

TEST_F(LibraryLoading, EachFolderLayoutResolvesAsDocumented)
{
    const bool systemKiCad = QFileInfo(kSystemFolder).isDir();
    // The symbols folder and the mapping file are expected separately, because they are looked up
    // separately and may come from different configuration folders.
    const struct
    {
        const char* what;
        // Fills a fresh sandbox for the row. Its paths start at the sandbox root, so app/config
        // lies beside the executable and config is what the program reaches as ../config.
        std::function<void(const ConfigSandbox&)> setUp;
        QString symbolsDir; // resolved, relative to the application folder; empty: none found
        QString mapFile;    // relative to the application folder; empty: none found
        bool systemFallback;
    } rows[] = {
        {"config beside the executable",
         [](const ConfigSandbox& s) { s.copyShippedConfig(QStringLiteral("app/config")); },
         QStringLiteral("config/symbols"), QStringLiteral("config/class_to_symbol.json"), false},
        {"only ../config", [](const ConfigSandbox& s) { s.copyShippedConfig(QStringLiteral("config")); },
         QStringLiteral("../config/symbols"), QStringLiteral("../config/class_to_symbol.json"), false},
        {"config without symbols, ../config with symbols",
         [](const ConfigSandbox& s) {
             s.copyShippedConfig(QStringLiteral("config"));
             // The nearer folder has a mapping file but no symbols folder. The mapping is
             // therefore taken from here while the symbols come from ../config.
             s.write(QStringLiteral("app/config/class_to_symbol.json"), QByteArray("{\"resistor\": \"Mine:R\"}"));
         },
         QStringLiteral("../config/symbols"), QStringLiteral("config/class_to_symbol.json"), false},
        {"a file named config beside the executable",
         [](const ConfigSandbox& s) {
             // A plain file of that name must not end the search, so both the symbols and the
             // mapping come from ../config.
             s.write(QStringLiteral("app/config"), QByteArray("not a folder"));
             s.copyShippedConfig(QStringLiteral("config"));
         },
         QStringLiteral("../config/symbols"), QStringLiteral("../config/class_to_symbol.json"), false},
        {"empty config/symbols with KiCad installed",
         [](const ConfigSandbox& s) {
             // The folder exists and is reported as the resolved one, yet it holds no library, so
             // the symbols themselves come from the system folder.
             s.makeDir(QStringLiteral("app/config/symbols"));
             s.write(QStringLiteral("app/config/class_to_symbol.json"), QByteArray("{\"resistor\": \"Device:R\"}"));
         },
         QStringLiteral("config/symbols"), QStringLiteral("config/class_to_symbol.json"), true},
        {"no configuration folder at all", [](const ConfigSandbox&) {}, QString(), QString(), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.systemFallback && !systemKiCad) {
            // A missing installation counts as a failure and not as a skip, and the loop goes on
            // so that the rows which don't need it are still checked.
            ADD_FAILURE() << "KiCad's symbol libraries are not installed in " << kSystemFolder.toStdString();
            continue;
        }
        ConfigSandbox box;
        row.setUp(box);
        // The mapping is reached through static calls and not through the workspace, so this runs
        // before each row's load. The resistor check below is meant to rest on the file of this
        // row.
        ClassToSymbol::loadFile(QString(), nullptr);
        // Taken after the row's files are in place and before a workspace exists, so that a later
        // difference can come only from the program's own writing.
        const auto before = snapshotTree(box.root(), true);

        LibraryWorkspace ws(box.appDir());
        // The capture has to exist before the load, whose messages are what the row checks.
        MessageCapture log;
        ws.loadSymbolLibraries();

        ASSERT_NE(ws.library(), nullptr);
        const QString symbolsDir =
            row.symbolsDir.isEmpty() ? QString() : box.appDir() + QLatin1Char('/') + row.symbolsDir;
        // The comparison is on the spelling, so a folder found one level up keeps its ../ in the
        // result. The log is compared with the absolute path instead.
        EXPECT_EQ(LibraryWorkspace::resolveSymbolsDir(box.appDir()), symbolsDir);
        EXPECT_TRUE(log.contains(
            QStringLiteral("[custompart-path] symbols dir (load source) = ") +
            (symbolsDir.isEmpty() ? QStringLiteral("(none found)") : QFileInfo(symbolsDir).absoluteFilePath())));
        // Whatever the layout, the part store is the user's.
        EXPECT_EQ(ws.partStore().directory(), box.partsDir());
        EXPECT_TRUE(log.contains(QStringLiteral("[custompart-path] custom_parts dir = ") +
                                 QFileInfo(box.partsDir()).absoluteFilePath()));
        if (row.mapFile.isEmpty()) {
            // The message names both places that were tried, the nearer one first, so a user can
            // see where the file was expected.
            EXPECT_TRUE(log.contains(QStringLiteral("class-to-symbol mapping file not found in any of: "
                                                    "%1/config/class_to_symbol.json, %1/../config/class_to_symbol.json")
                                         .arg(box.appDir())));
        } else {
            EXPECT_TRUE(log.contains(QStringLiteral("class-to-symbol config: ") + box.appDir() + QLatin1Char('/') +
                                     row.mapFile));
            // A class from the mapping is asked for as well, since the log line alone would not
            // show that the file's content was taken in.
            EXPECT_FALSE(ClassToSymbol::symbolForClass(QStringLiteral("resistor")).isEmpty());
        }

        if (row.systemFallback) {
            // The system folder stands alone in the sources, even in the row where an empty
            // config/symbols was resolved.
            EXPECT_EQ(ws.library()->sources(), QStringList{kSystemFolder});
            EXPECT_TRUE(
                log.contains(QStringLiteral("symbol library source: %1 (fallback - system KiCad)").arg(kSystemFolder)));
            EXPECT_NE(ws.library()->find(QStringLiteral("Device:R")), nullptr);
            // Read-only: no stored part, no library file, nothing at all written into the sandbox.
            EXPECT_TRUE(ws.partStore().mpns().isEmpty());
            // The tree is compared with the one from before the load, so a stored part, a backup
            // or a new folder would show up here.
            EXPECT_EQ(snapshotTree(box.root(), true), before);
            EXPECT_EQ(ws.pruneOrphanCustomParts(), 0);
        } else {
            EXPECT_EQ(ws.library()->sources(), QStringList{symbolsDir});
            EXPECT_TRUE(log.contains(QStringLiteral("symbol library source: %1 (per-library files, stem=libName)")
                                         .arg(QFileInfo(symbolsDir).absoluteFilePath())));
            const SymbolDef* r = ws.library()->find(QStringLiteral("Device:R"));
            ASSERT_NE(r, nullptr);
            // The symbol's source must be the file in the resolved folder. This tells a local
            // Device library from the installed one, which has a symbol of the same name.
            EXPECT_EQ(r->sourceFile, QFileInfo(symbolsDir + QStringLiteral("/Device.kicad_sym")).absoluteFilePath());
        }
        if (symbolsDir.isEmpty()) {
            EXPECT_TRUE(LibraryWorkspace::onDiskLibraryNames(box.appDir()).isEmpty());
        }
        EXPECT_TRUE(log.contains(QStringLiteral("symbols loaded: %1").arg(ws.library()->symbols().size())));
    }
}

TEST_F(LibraryLoading, NothingAvailableLeavesAnEmptyLibrary)
{
    LibraryWorkspace ws(sandbox.appDir());
    // Neither folder is created, and naming them keeps an installed KiCad from being used as the
    // fallback on the machine that runs the test.
    ws.setSystemSymbolFolders({sandbox.path(QStringLiteral("sys1")), sandbox.path(QStringLiteral("sys2"))});
    MessageCapture log;
    ws.loadSymbolLibraries();
    // The library object exists even when no source was found, so callers can ask it for symbols
    // and get none.
    ASSERT_NE(ws.library(), nullptr);
    EXPECT_TRUE(ws.library()->symbols().isEmpty());
    EXPECT_TRUE(log.contains(
        QStringLiteral(
            "no symbol library available. tried local: %1/config/symbols, %1/../config/symbols and stock: %2, %3")
            .arg(sandbox.appDir(), sandbox.path(QStringLiteral("sys1")), sandbox.path(QStringLiteral("sys2")))));
    EXPECT_EQ(log.starting(QStringLiteral("  detail: ")).size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("symbols loaded: 0")));
}

TEST_F(LibraryLoading, LocalLoadReportsSoftWarningsAndFallsBackWhenItAddsNothing)
{
    sandbox.write(QStringLiteral("app/config/symbols/good.kicad_sym"), smallLibrary({QStringLiteral("A")}));
    // The opening parenthesis is never closed, so this file fails to parse while the one beside it
    // loads.
    sandbox.write(QStringLiteral("app/config/symbols/bad.kicad_sym"), QByteArray("(kicad_symbol_lib"));
    {
        // The block ends the first workspace before the files change, so the second one below has
        // to read the folder anew.
        LibraryWorkspace ws(sandbox.appDir());
        MessageCapture log;
        ws.loadSymbolLibraries();
        EXPECT_NE(ws.library()->find(QStringLiteral("good:A")), nullptr);
        EXPECT_EQ(log.starting(QStringLiteral("symbol library source: ")).size(), 1);
        // One unreadable file gives one soft warning and doesn't stop the good library from being
        // the source.
        EXPECT_EQ(log.starting(QStringLiteral("  (soft warnings) ")).size(), 1);
        // The program's own symbol gets its stored part, in the user's store.
        EXPECT_TRUE(ws.partStore().contains(QStringLiteral("A")));
        // The store's file takes the name of the symbol's library, good, and not that of the part.
        EXPECT_TRUE(QFileInfo::exists(sandbox.partsDir() + QStringLiteral("/good.json")));
    }

    // Only the broken file is left, so the local load adds no symbol. That counts as a failed load
    // and leads to the fallback, unlike the single bad file above.
    QFile::remove(sandbox.path(QStringLiteral("app/config/symbols/good.kicad_sym")));
    sandbox.write(QStringLiteral("sys/Sys.kicad_sym"), smallLibrary({QStringLiteral("S1"), QStringLiteral("S2")}));
    LibraryWorkspace ws(sandbox.appDir());
    // The first folder is never created, so this also checks that the search goes on to the next
    // one in the list.
    ws.setSystemSymbolFolders({sandbox.path(QStringLiteral("missing")), sandbox.path(QStringLiteral("sys"))});
    MessageCapture log;
    ws.loadSymbolLibraries();
    EXPECT_EQ(log.starting(QStringLiteral("local symbol library load failed: ")).size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("symbol library source: %1 (fallback - system KiCad)")
                                 .arg(sandbox.path(QStringLiteral("sys")))));
    EXPECT_EQ(ws.library()->symbols().keys(), (QStringList{QStringLiteral("Sys:S1"), QStringLiteral("Sys:S2")}));
    // Symbols from a system folder get no stored parts, in memory or on disk, whereas the local
    // symbol A above did.
    EXPECT_FALSE(ws.partStore().contains(QStringLiteral("S1")));
    EXPECT_FALSE(QFileInfo::exists(sandbox.partsDir() + QStringLiteral("/Sys.json")));
}

TEST_F(LibraryLoading, FolderUpkeepRunsBeforeTheLoadOnTheUsersFolderOnly)
{
    QByteArray legacy = smallLibrary({QStringLiteral("OLD")});
    // Adds a line after the library's first one, so the library names itself Parts while its file
    // is called OLD.
    legacy.insert(legacy.indexOf('\n') + 1, QByteArray("  (kelvora_lib_name \"Parts\")\n"));
    const QString user = sandbox.userSymbolsDir();
    ASSERT_TRUE(writeAll(user + QStringLiteral("/OLD.kicad_sym"), legacy));
    // The second leftover is a library in a fetched subfolder, whose symbol has to be found under
    // the library name all the same.
    ASSERT_TRUE(writeAll(user + QStringLiteral("/fetched/kelvora.kicad_sym"), smallLibrary({QStringLiteral("NEW")})));
    // The same leftovers in the shipped folder are read as they are.
    sandbox.write(QStringLiteral("app/config/symbols/SHIPPED.kicad_sym"), legacy);
    // The application folder gets the same two kinds of leftovers, so a change to it would show
    // that the upkeep reached beyond the user's folder.
    sandbox.write(QStringLiteral("app/config/symbols/fetched/kelvora.kicad_sym"),
                  smallLibrary({QStringLiteral("NEW")}));
    // Taken after the shipped leftovers are written and before the load, for the comparison at the
    // end.
    const auto shipped = snapshotTree(sandbox.appDir(), true);

    LibraryWorkspace ws(sandbox.appDir());
    ws.loadSymbolLibraries();
    EXPECT_NE(ws.library()->find(QStringLiteral("Parts:OLD")), nullptr);
    EXPECT_NE(ws.library()->find(QStringLiteral("kelvora:NEW")), nullptr);
    // The symbol must not also appear under the file's old name, or it would be offered twice.
    EXPECT_EQ(ws.library()->find(QStringLiteral("OLD:OLD")), nullptr);
    // The backup holds the bytes from before the upkeep, with the added name line still in them.
    EXPECT_EQ(readAll(user + QStringLiteral("/_premigration_bak/OLD.kicad_sym")), legacy);
    EXPECT_EQ(snapshotTree(sandbox.appDir(), true), shipped);
}

// A user of an earlier version kept the part store beside the executable and saved symbols into
// the shipped folder: the first start finds both, copying the store once into the per-user folder.
TEST_F(LibraryLoading, AStoreAndSymbolsOfAnEarlierVersionBesideTheExecutableAreFound)
{
    // The part OLD1 refers to the symbol EDITED, which the loop writes into the same earlier
    // folder. The store and the symbols thus have to be found together.
    const QByteArray earlierStore = R"({"version": 1, "library": "mylib",
        "parts": {"OLD1": {"footprint": "Package_DIP:DIP-8", "symbolLibId": "My_Symbols:EDITED"}}})";
    const QByteArray userStore = R"({"version": 1, "library": "mylib", "parts": {"NEW1": {"footprint": "X"}}})";
    const struct
    {
        const char* what;
        QString earlierFolder; // relative to the sandbox root
        bool userStoreExists;
        bool plantFifo;
        // The part names after the load. EDITED is in neither store; it comes from the loaded
        // symbol, which gets a stored part of its own. OLD1 or NEW1 shows which of the stores was
        // read.
        QStringList expected;
    } cases[] = {
        {"store in config beside the executable", QStringLiteral("app/config"), false, false, {"EDITED", "OLD1"}},
        {"store in ../config", QStringLiteral("config"), false, false, {"EDITED", "OLD1"}},
        {"a FIFO among the store files is passed over", QStringLiteral("app/config"), false, true, {"EDITED", "OLD1"}},
        {"the per-user store wins", QStringLiteral("app/config"), true, false, {"EDITED", "NEW1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConfigSandbox box;
        box.write(c.earlierFolder + QStringLiteral("/custom_parts/mylib.json"), earlierStore);
        box.write(c.earlierFolder + QStringLiteral("/symbols/My_Symbols.kicad_sym"),
                  smallLibrary({QStringLiteral("EDITED")}));
        // Opening a FIFO for reading waits until someone opens it for writing. Nobody does here,
        // so a copy that tried to read the pipe would hang the test.
        if (c.plantFifo)
            ASSERT_EQ(::mkfifo(QFile::encodeName(box.path(c.earlierFolder + QStringLiteral("/custom_parts/pipe.json"))),
                               0600),
                      0);
        // With a store already in the user's folder, the earlier one must not be merged into it:
        // NEW1 is expected and OLD1 is not.
        if (c.userStoreExists)
            ASSERT_TRUE(writeAll(box.partsDir() + QStringLiteral("/mylib.json"), userStore));
        // The snapshot includes the pipe when one was planted, so the later comparison also shows
        // that it was left in place.
        const auto earlier = snapshotTree(box.path(c.earlierFolder), true);

        LibraryWorkspace ws(box.appDir());
        ws.loadSymbolLibraries();
        EXPECT_NE(ws.library()->find(QStringLiteral("My_Symbols:EDITED")), nullptr);
        EXPECT_EQ(ws.partStore().mpns(), c.expected);
        // The earlier folder keeps its content, so the store is copied and not moved.
        EXPECT_EQ(snapshotTree(box.path(c.earlierFolder), true), earlier);
        if (!c.userStoreExists) {
            EXPECT_EQ(ws.partStore().get(QStringLiteral("OLD1")).footprint, QStringLiteral("Package_DIP:DIP-8"));
            // The pipe is neither read nor recreated among the copied files.
            EXPECT_FALSE(QFileInfo::exists(box.partsDir() + QStringLiteral("/pipe.json")));
        }

        // Copied once: a part the user then removes does not come back at the next start.
        if (ws.partStore().remove(QStringLiteral("OLD1")))
            ASSERT_TRUE(ws.partStore().save());
        // A second workspace on the same folders stands for the next start. The earlier store
        // still lists OLD1, so this fails if the copy is made again. In the row where the user's
        // store wins, OLD1 was never there to remove.
        LibraryWorkspace next(box.appDir());
        next.loadSymbolLibraries();
        EXPECT_FALSE(next.partStore().contains(QStringLiteral("OLD1")));
    }
}

// An earlier version put the user's symbol copies into a library "My_Symbols" of the per-user
// folder. New copies go to "kelvora"; that library is still read, so the parts on it keep their
// symbols, and it keeps every symbol it had.
TEST_F(LibraryLoading, TheMySymbolsLibraryOfAnEarlierVersionIsStillRead)
{
    // One plain name and one with a numbered ending, so that both forms are seen to survive under
    // the earlier library name.
    const QByteArray earlier = smallLibrary({QStringLiteral("LM358"), QStringLiteral("LM358_2")});
    ASSERT_TRUE(writeAll(sandbox.userSymbolsDir() + QStringLiteral("/My_Symbols.kicad_sym"), earlier));
    LibraryWorkspace ws(sandbox.appDir());
    Project project;
    Component part;
    part.refdes = QStringLiteral("U7");
    part.cls = QStringLiteral("opamp");
    part.symbolRef = QStringLiteral("My_Symbols:LM358_2");
    project.components.append(part);
    // The project is attached before the load, so if loading altered the references of its parts,
    // the check on symbolRef below would show it.
    ws.setProject(&project);
    ws.loadSymbolLibraries();
    ASSERT_NE(ws.library()->find(QStringLiteral("My_Symbols:LM358_2")), nullptr);
    EXPECT_EQ(project.components.at(0).symbolRef, QStringLiteral("My_Symbols:LM358_2"));
    // The next start is checked too, since the first load may write to the user's folder and must
    // not lose either symbol there.
    LibraryWorkspace next(sandbox.appDir());
    next.loadSymbolLibraries();
    EXPECT_NE(next.library()->find(QStringLiteral("My_Symbols:LM358")), nullptr);
    EXPECT_NE(next.library()->find(QStringLiteral("My_Symbols:LM358_2")), nullptr);
}

TEST_F(LibraryLoading, OnDiskLibraryNamesIgnoreCase)
{
    // The files are empty, so the names have to come from the file names alone. Both A and a are
    // present, which needs a file system that tells upper from lower case.
    for (const char* name : {"b.kicad_sym", "A.kicad_sym", "a.kicad_sym", "x.y.kicad_sym", "notes.txt"})
        sandbox.write(QStringLiteral("app/config/symbols/") + QString::fromLatin1(name), QByteArray());
    // A folder with the right ending is no library file and must not be listed.
    sandbox.makeDir(QStringLiteral("app/config/symbols/folder.kicad_sym"));
    const QStringList names = LibraryWorkspace::onDiskLibraryNames(sandbox.appDir());
    // Of the five files, notes.txt is left out, and the two that differ only in case both count.
    ASSERT_EQ(names.size(), 4);
    // The order between A and a is left open, so the first two names are compared in lower case.
    // Sorting by case would have put b between them or next to A.
    EXPECT_EQ(QStringList(names.mid(0, 2)).join(QLatin1Char(',')).toLower(), QStringLiteral("a,a"));
    // Just the .kicad_sym ending is cut off, so a dot inside the name stays: x.y.kicad_sym gives
    // x.y.
    EXPECT_EQ(names.mid(2), (QStringList{QStringLiteral("b"), QStringLiteral("x.y")}));
}

TEST_F(LibraryLoading, ReloadRereadsFilesAndTheStoreAndRefreshesViews)
{
    LibraryWorkspace empty(sandbox.appDir());
    // A reload before any load has nothing to work on and must return 0.
    EXPECT_EQ(empty.reloadSymbolsFromDisk(false), 0);

    sandbox.write(QStringLiteral("app/config/symbols/one.kicad_sym"), smallLibrary({QStringLiteral("A")}));
    sandbox.write(QStringLiteral("app/config/symbols/two.kicad_sym"), smallLibrary({QStringLiteral("B")}));
    LibraryWorkspace ws(sandbox.appDir());
    Project project;
    ws.setProject(&project);
    ws.loadSymbolLibraries();
    // The hooks add their names here, so one comparison at the end checks which views were
    // refreshed, how often and in what order.
    QStringList calls;
    QString status;
    ws.hooks.refreshScene = [&] { calls << QStringLiteral("scene"); };
    ws.hooks.refreshPalette = [&] { calls << QStringLiteral("palette"); };
    ws.hooks.refreshBomDock = [&] { calls << QStringLiteral("bom"); };
    ws.hooks.refreshPropertyDock = [&] { calls << QStringLiteral("properties"); };
    ws.hooks.showStatusMessage = [&](const QString& text, int ms) {
        status = text;
        EXPECT_EQ(ms, 5000);
    };

    // Files change on disk: one gains a symbol, one breaks, one is deleted (its symbols stay).
    sandbox.write(QStringLiteral("app/config/symbols/one.kicad_sym"),
                  smallLibrary({QStringLiteral("A"), QStringLiteral("A2")}));
    sandbox.write(QStringLiteral("app/config/symbols/broken.kicad_sym"), QByteArray("(kicad_symbol_lib"));
    QFile::remove(sandbox.path(QStringLiteral("app/config/symbols/two.kicad_sym")));
    // A part saved meanwhile by someone else is picked up.
    ws.partStore().remove(QStringLiteral("A"));
    // The removal just above is not saved, so the store on disk still has A. Finding it again
    // after the reload shows that the store is read from disk and not kept as it is in memory.
    MessageCapture log;
    ws.onReloadSymbols();

    // The count covers files that were read: one.kicad_sym is counted, the broken file is not, and
    // the deleted one is no longer there to read.
    EXPECT_EQ(status,
              QStringLiteral("Reloaded 1 symbol file(s) from ") + sandbox.appDir() + QStringLiteral("/config/symbols"));
    EXPECT_NE(ws.library()->find(QStringLiteral("one:A2")), nullptr);
    // A reload adds and replaces but doesn't take away, so a part placed on the deleted library
    // keeps its symbol until the next start.
    EXPECT_NE(ws.library()->find(QStringLiteral("two:B")), nullptr);
    EXPECT_EQ(log.starting(QStringLiteral("[reload-symbols] broken.kicad_sym: ")).size(), 1);
    EXPECT_TRUE(ws.partStore().contains(QStringLiteral("A")));
    // The symbol that appeared with the reload gets its stored part at once, without another
    // start.
    EXPECT_TRUE(ws.partStore().contains(QStringLiteral("A2")));
    EXPECT_EQ(calls,
              (QStringList{QStringLiteral("scene"), QStringLiteral("palette"), QStringLiteral("bom"),
                           QStringLiteral("properties")}));
}

TEST_F(LibraryLoading, ReloadWithoutASymbolsFolderStillRefreshes)
{
    LibraryWorkspace ws(sandbox.appDir());
    // An empty list rules out the fallback, so there is neither a folder nor a library to read.
    ws.setSystemSymbolFolders({});
    ws.loadSymbolLibraries();
    QString status;
    int scene = 0;
    ws.hooks.refreshScene = [&] { ++scene; };
    ws.hooks.showStatusMessage = [&](const QString& text, int) { status = text; };
    ws.onReloadSymbols();
    EXPECT_EQ(status, QStringLiteral("Reloaded 0 symbol file(s) from (no symbols dir found)"));
    // The view is refreshed once even though no file was read, as the user asked for the reload.
    EXPECT_EQ(scene, 1);
    EXPECT_TRUE(ws.customPartsReady());
}

TEST_F(LibraryLoading, ReloadAfterSaveRereadsTheFilesInUse)
{
    sandbox.write(QStringLiteral("app/config/symbols/lib.kicad_sym"),
                  smallLibrary({QStringLiteral("A"), QStringLiteral("B")}));
    LibraryWorkspace ws(sandbox.appDir());
    Project project;
    ws.setProject(&project);
    ws.loadSymbolLibraries();
    SymbolDef memoryOnly;
    // This symbol was put in by hand and comes from no file, so a project that uses it alone gives
    // the reload nothing to read.
    ws.library()->insert(QStringLiteral("mem:M"), memoryOnly);
    int scene = 0;
    int palette = 0;
    bool closing = false;
    ws.hooks.refreshScene = [&] { ++scene; };
    ws.hooks.refreshPalette = [&] { ++palette; };
    // The hook reads the variable at each call, which lets the test switch closing on and off
    // between reloads.
    ws.hooks.isClosingDown = [&] { return closing; };

    Component onMemory;
    // The spaces around the reference check that it is trimmed before the symbol is looked up;
    // lib:B further down has one at its end.
    onMemory.symbolRef = QStringLiteral(" mem:M ");
    project.components = {onMemory};
    ws.reloadLibraryFilesAfterSave(true);
    EXPECT_EQ(scene + palette, 0); // nothing to re-read, nothing refreshed

    Component a;
    a.symbolRef = QStringLiteral("lib:A");
    Component b;
    b.symbolRef = QStringLiteral("lib:B ");
    // Two parts use the same file and one uses none, so the later count of a single refresh also
    // shows that refreshing doesn't go by the number of parts.
    project.components = {a, b, onMemory};
    sandbox.write(QStringLiteral("app/config/symbols/lib.kicad_sym"),
                  smallLibrary({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    // While the program is closing the call does nothing: lib:C is already in the file but must
    // not appear in the library.
    closing = true;
    ws.reloadLibraryFilesAfterSave(true);
    EXPECT_EQ(ws.library()->find(QStringLiteral("lib:C")), nullptr);
    closing = false;
    // With false the changed file is read again but the views are left alone, so C arrives while
    // both counters stay at 0.
    ws.reloadLibraryFilesAfterSave(false);
    EXPECT_NE(ws.library()->find(QStringLiteral("lib:C")), nullptr);
    EXPECT_EQ(scene + palette, 0);
    // Files unchanged since they were read are neither read again nor refresh the views.
    ws.reloadLibraryFilesAfterSave(true);
    EXPECT_EQ(scene + palette, 0);
    // Adding D changes the file after its last reading, which is what makes the next call read it.
    sandbox.write(QStringLiteral("app/config/symbols/lib.kicad_sym"),
                  smallLibrary({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")}));
    ws.reloadLibraryFilesAfterSave(true);
    EXPECT_NE(ws.library()->find(QStringLiteral("lib:D")), nullptr);
    // The counters stood at 0 until now, so this one refresh belongs to the last call, the first
    // that both found a changed file and was told to refresh.
    EXPECT_EQ(scene, 1);
    EXPECT_EQ(palette, 1);
}

} // namespace
