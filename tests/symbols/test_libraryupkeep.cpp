// Upkeep of the symbols folder: the migration of legacy per-symbol files and the reconciliation
// of "fetched" with the top level. Every original file must survive somewhere.

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "helpers_workspace.h"
#include "symbols/libraryupkeep.h"
#include "symbols/symbolreader.h"

namespace {

// A per-symbol file of the old layout, naming its library in a list of its own.
QByteArray legacyFile(const QString& symbol, const QString& nickname, const QString& footprint = QString())
{
    // The reference is the same in each file; the footprint is added on request, so that two files
    // defining the same symbol can be told apart after a merge.
    FixtureFields fields{{QStringLiteral("Reference"), QStringLiteral("U")}};
    if (!footprint.isEmpty())
        fields.append({QStringLiteral("Footprint"), footprint});
    QByteArray text = fixtureLibrary({fixtureSymbol(symbol, fields)});
    // The marker line goes in right after the first line break, since indexOf() gives the position
    // of the break and the insert wants the one behind it. In a text without a break, indexOf()
    // gives -1 and the marker would land at position 0, before the opening bracket.
    text.insert(text.indexOf('\n') + 1, QStringLiteral("  (kelvora_lib_name \"%1\")\n").arg(nickname).toUtf8());
    return text;
}

// A library without the nickname marker, which is what keeps the migration from taking it for a
// legacy file. The tests use it both for libraries that exist already and for single-symbol
// downloads.
QByteArray plainLibrary(const QStringList& names)
{
    QList<QByteArray> symbols;
    for (const QString& n : names)
        symbols.append(fixtureSymbol(n, {{QStringLiteral("Reference"), QStringLiteral("U")}}));
    return fixtureLibrary(symbols);
}

// Works in the sandbox's symbols folder: tests lay out files with put(), run one upkeep function
// on dir(), then compare names, raw bytes or parsed symbols. Paths are relative to that folder, so
// "fetched/X" and "_premigration_bak/X" reach its subfolders.
class LibraryUpkeep : public SandboxTest
{
protected:
    QString dir() const { return sandbox.symbolsDir(); }
    QString file(const QString& relative) const { return dir() + QLatin1Char('/') + relative; }
    // ASSERT_TRUE needs a function returning void and leaves just this helper: after a failed
    // write the test is marked as failed but goes on.
    void put(const QString& relative, const QByteArray& bytes) const { ASSERT_TRUE(writeAll(file(relative), bytes)); }
    QStringList names(const QString& relative = QString()) const
    {
        // Lists plain files sorted by name, so the result can be compared with a literal list.
        // Subfolders do not appear, which is why a backup folder never disturbs a check of the top
        // level.
        return QDir(relative.isEmpty() ? dir() : file(relative)).entryList(QDir::Files, QDir::Name);
    }
    SymbolMap parse(const QString& relative) const
    {
        SymbolMap symbols;
        QString error;
        // EXPECT rather than ASSERT, because a function with a return value cannot use ASSERT.
        // When parsing fails, the caller gets whatever is in the map. Keys have the form "file
        // stem:symbol", such as "Parts:R".
        EXPECT_TRUE(parseSymbolLibraryFile(file(relative), symbols, &error)) << error.toStdString();
        return symbols;
    }
};

TEST_F(LibraryUpkeep, ReadLibraryNickname)
{
    // The reader looks at a limited window at the start of the file. 70000 spaces push the text
    // behind them out of it, so the three padded cases expect an empty nickname although the whole
    // text does hold a quoted name.
    const QByteArray pad(70000, ' ');
    const struct
    {
        // The label goes to SCOPED_TRACE, as the same file name is used for each case and a
        // failure would not otherwise say which text it was. The first case also has spaces around
        // the name, which must be trimmed.
        const char* what;
        QByteArray text;
        QString expected;
    } cases[] = {
        {"property", legacyFile(QStringLiteral("R"), QStringLiteral("  My Parts ")), QStringLiteral("My Parts")},
        {"no marker", plainLibrary({QStringLiteral("R")}), QString()},
        {"marker as a field name", QByteArray("(property \"kelvora_lib_name\" \"Parts\")"), QString()},
        {"quotes only after the window", QByteArray("(kelvora_lib_name ") + pad + "\"X\")", QString()},
        {"no closing quote in the window", QByteArray("(kelvora_lib_name \"X") + pad + "\")", QString()},
        {"marker after the window", pad + QByteArray("(kelvora_lib_name \"X\")"), QString()},
        {"UTF-8", QByteArray("kelvora_lib_name \"B\xc3\xa9la\""), QStringLiteral("B\u00e9la")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put(QStringLiteral("f.kicad_sym"), c.text);
        EXPECT_EQ(readLibraryNickname(file(QStringLiteral("f.kicad_sym"))), c.expected);
    }
    // A file that cannot be opened gives an empty name, just like one without a marker. QString
    // compares null and empty as equal, so callers cannot count on a difference here.
    EXPECT_EQ(readLibraryNickname(file(QStringLiteral("missing.kicad_sym"))), QString());
}

TEST_F(LibraryUpkeep, MigrationLeavesAFolderWithoutLegacyFilesAlone)
{
    // Two symbols and no marker: the kind of library a user normally has, which must come through
    // byte for byte.
    put(QStringLiteral("Parts.kicad_sym"), plainLibrary({QStringLiteral("A"), QStringLiteral("B")}));
    const auto before = snapshotTree(dir(), true);
    MessageCapture log;
    migrateLegacySymbolFiles(dir());
    // A folder that does not exist must be passed over without a message and without being created
    // inside the symbols folder.
    migrateLegacySymbolFiles(sandbox.path(QStringLiteral("nowhere")));
    EXPECT_EQ(snapshotTree(dir(), true), before);
    EXPECT_TRUE(log.all().isEmpty());
}

TEST_F(LibraryUpkeep, MigrationConsolidatesAndBacksUpEveryLegacyFile)
{
    // A and B both define R for the library "Parts" and differ in the footprint, so the merged
    // file shows which definition won.
    const QByteArray a = legacyFile(QStringLiteral("R"), QStringLiteral("Parts"), QStringLiteral("fromA"));
    const QByteArray b = legacyFile(QStringLiteral("R"), QStringLiteral("Parts"), QStringLiteral("fromB"));
    const QByteArray c = legacyFile(QStringLiteral("X"), QStringLiteral("My Parts"));
    const QByteArray oldBak("an older copy of B");
    put(QStringLiteral("A.kicad_sym"), a);
    put(QStringLiteral("B.kicad_sym"), b);
    // A backup lying beside a legacy file has to move along with it. It holds text found nowhere
    // else, and its content is not a library, so it can only be carried over as bytes.
    put(QStringLiteral("B.kicad_sym.bak"), oldBak);
    put(QStringLiteral("C.kicad_sym"), c);

    MessageCapture log;
    migrateLegacySymbolFiles(dir());

    // The nickname "My Parts" becomes the file stem My_Parts. The three sources and the old .bak
    // are gone from the top level.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("My_Parts.kicad_sym"), QStringLiteral("Parts.kicad_sym")}));
    const SymbolMap parts = parse(QStringLiteral("Parts.kicad_sym"));
    // Two definitions of R end up as one entry, and the one from B, the later file name, replaces
    // that from A. ASSERT is needed because first() on an empty map is undefined.
    ASSERT_EQ(parts.keys(), QStringList{QStringLiteral("Parts:R")});
    EXPECT_EQ(parts.first().properties.value(QStringLiteral("Footprint")).value, QStringLiteral("fromB"));
    EXPECT_EQ(parse(QStringLiteral("My_Parts.kicad_sym")).keys(), QStringList{QStringLiteral("My_Parts:X")});

    EXPECT_EQ(readAll(file(QStringLiteral("_premigration_bak/A.kicad_sym"))), a);
    EXPECT_EQ(readAll(file(QStringLiteral("_premigration_bak/B.kicad_sym"))), b);
    EXPECT_EQ(readAll(file(QStringLiteral("_premigration_bak/B.kicad_sym.bak"))), oldBak);
    EXPECT_EQ(readAll(file(QStringLiteral("_premigration_bak/C.kicad_sym"))), c);
    // Three files are counted, not four: B.kicad_sym.bak is carried along but is no legacy file
    // itself.
    EXPECT_TRUE(
        log.contains(QStringLiteral("[lib-migrate] starting: 3 legacy file(s) in ") + QDir(dir()).absolutePath()));
    EXPECT_TRUE(log.contains(QStringLiteral("[lib-migrate] wrote Parts.kicad_sym (1 symbol(s))")));
    EXPECT_TRUE(log.contains(QStringLiteral("[lib-migrate] backed up A.kicad_sym -> _premigration_bak/")));
    EXPECT_TRUE(log.contains(QStringLiteral("[lib-migrate] complete: 2 library file(s) consolidated")));

    // The consolidated files carry no marker, so the next start finds nothing to migrate.
    const auto after = snapshotTree(dir(), true);
    // A second capture, so that the messages of the first run do not count against the silent
    // second one.
    MessageCapture again;
    migrateLegacySymbolFiles(dir());
    EXPECT_EQ(snapshotTree(dir(), true), after);
    EXPECT_TRUE(again.all().isEmpty());
}

TEST_F(LibraryUpkeep, MigrationKeepsTheOldTextOfAFileItRewrites)
{
    // This file is a legacy source and, by its nickname, also the target of the consolidation. It
    // must not be moved away after the write, or the new library would vanish with it.
    const QByteArray own = legacyFile(QStringLiteral("Q"), QStringLiteral("Parts"));
    const QByteArray other = legacyFile(QStringLiteral("R"), QStringLiteral("Parts"));
    put(QStringLiteral("Parts.kicad_sym"), own);
    put(QStringLiteral("Z.kicad_sym"), other);

    migrateLegacySymbolFiles(dir());

    EXPECT_EQ(names(), QStringList{QStringLiteral("Parts.kicad_sym")});
    EXPECT_EQ(parse(QStringLiteral("Parts.kicad_sym")).keys(),
              (QStringList{QStringLiteral("Parts:Q"), QStringLiteral("Parts:R")}));
    // The backup has to hold the text from before the consolidation, so it must be taken before
    // the new content replaces the file under the same name.
    EXPECT_EQ(readAll(file(QStringLiteral("_premigration_bak/Parts.kicad_sym"))), own);
    EXPECT_EQ(readAll(file(QStringLiteral("_premigration_bak/Z.kicad_sym"))), other);
}

TEST_F(LibraryUpkeep, MigrationMergesIntoAnExistingLibraryOfTheSameName)
{
    // The existing library carries no marker and is no legacy file, yet its symbols have to be
    // read and written back together with R: Q1 and Q2 plus R make three.
    put(QStringLiteral("Parts.kicad_sym"), plainLibrary({QStringLiteral("Q1"), QStringLiteral("Q2")}));
    put(QStringLiteral("A.kicad_sym"), legacyFile(QStringLiteral("R"), QStringLiteral("Parts")));
    migrateLegacySymbolFiles(dir());
    EXPECT_EQ(parse(QStringLiteral("Parts.kicad_sym")).keys(),
              (QStringList{QStringLiteral("Parts:Q1"), QStringLiteral("Parts:Q2"), QStringLiteral("Parts:R")}));
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("A.kicad_sym"))));
}

TEST_F(LibraryUpkeep, MigrationKeepsFilesWhoseSymbolsFoundNoHome)
{
    // The library to consolidate into exists but cannot be read: it is not overwritten, and
    // the legacy file stays for the next start.
    const QByteArray broken("(kicad_symbol_lib (symbol \"Q\"");
    const QByteArray legacy = legacyFile(QStringLiteral("R"), QStringLiteral("Parts"));
    // Taken as a path, this nickname would point one folder above the symbols folder. No library
    // can be written for it, so its source file has to stay in place.
    const QByteArray escaping = legacyFile(QStringLiteral("E"), QStringLiteral("../evil"));
    // The marker can be read, so the file counts as legacy, but the outer bracket is never closed
    // and loading it fails.
    const QByteArray unreadable("(kicad_symbol_lib (kelvora_lib_name \"Gone\")");
    put(QStringLiteral("Parts.kicad_sym"), broken);
    put(QStringLiteral("A.kicad_sym"), legacy);
    put(QStringLiteral("E.kicad_sym"), escaping);
    put(QStringLiteral("U.kicad_sym"), unreadable);
    // An older, different backup of A is kept too.
    put(QStringLiteral("_premigration_bak/A.kicad_sym"), QByteArray("older"));

    MessageCapture log;
    migrateLegacySymbolFiles(dir());

    // Three files stay as they were: the target that cannot be read, and the two sources whose
    // symbols could not be written anywhere.
    EXPECT_EQ(readAll(file(QStringLiteral("Parts.kicad_sym"))), broken);
    EXPECT_EQ(readAll(file(QStringLiteral("A.kicad_sym"))), legacy);
    EXPECT_EQ(readAll(file(QStringLiteral("E.kicad_sym"))), escaping);
    // A file that does not load contributes nothing; its backup is enough.
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("U.kicad_sym"))));
    EXPECT_EQ(readAll(file(QStringLiteral("_premigration_bak/U.kicad_sym"))), unreadable);
    EXPECT_EQ(readAll(file(QStringLiteral("_premigration_bak/A.kicad_sym"))), QByteArray("older"));
    // The plain backup name is taken by different content, so the new backup gets the suffix ".1"
    // and neither text is lost.
    EXPECT_EQ(readAll(file(QStringLiteral("_premigration_bak/A.kicad_sym.1"))), legacy);
    EXPECT_EQ(names().filter(QStringLiteral("evil")), QStringList());
    // This is where "../evil" would have led from app/config/symbols.
    EXPECT_FALSE(QFileInfo::exists(sandbox.path(QStringLiteral("app/config/evil.kicad_sym"))));
    // One failure for "Parts", whose file cannot be read, and one for "../evil". U is not among
    // them, since it failed earlier, while loading.
    EXPECT_EQ(log.starting(QStringLiteral("[lib-migrate] FAILED to write ")).size(), 2);
    EXPECT_EQ(log.starting(QStringLiteral("[lib-migrate] skip U.kicad_sym: load failed (")).size(), 1);
}

TEST_F(LibraryUpkeep, ReconciliationNeedsTheFetchedFolder)
{
    // LM358 stands both in Lib and in a file of its own, which would make the latter a stray
    // download if "fetched" existed. Without that folder nothing is moved, and it is not created
    // either.
    put(QStringLiteral("Lib.kicad_sym"), plainLibrary({QStringLiteral("LM358"), QStringLiteral("TL072")}));
    put(QStringLiteral("LM358.kicad_sym"), plainLibrary({QStringLiteral("LM358")}));
    const auto before = snapshotTree(dir(), true);
    reconcileLibraryFolders(dir());
    EXPECT_EQ(snapshotTree(dir(), true), before);
}

TEST_F(LibraryUpkeep, ReconciliationHoistsChosenLibraries)
{
    // Four fetched files, two of which are to go up: the first, which has no file at the top level
    // yet, and Parts, which has one with other symbols. Lonely, with one symbol and no
    // counterpart, stays.
    put(QStringLiteral("fetched/kelvora.kicad_sym"), plainLibrary({QStringLiteral("OPA1"), QStringLiteral("OPA2")}));
    put(QStringLiteral("fetched/Parts.kicad_sym"), plainLibrary({QStringLiteral("NEW")}));
    put(QStringLiteral("fetched/Lonely.kicad_sym"), plainLibrary({QStringLiteral("L1")}));
    // The fetched text is cut off while the top-level file of the same name is sound, so it is the
    // fetched side that makes this pair be skipped.
    put(QStringLiteral("fetched/Broken.kicad_sym"), QByteArray("(kicad_symbol_lib"));
    put(QStringLiteral("Broken.kicad_sym"), plainLibrary({QStringLiteral("B1")}));
    put(QStringLiteral("Parts.kicad_sym"), plainLibrary({QStringLiteral("OLD1"), QStringLiteral("OLD2")}));

    MessageCapture log;
    reconcileLibraryFolders(dir());

    EXPECT_EQ(parse(QStringLiteral("kelvora.kicad_sym")).keys(),
              (QStringList{QStringLiteral("kelvora:OPA1"), QStringLiteral("kelvora:OPA2")}));
    // Merged, not replaced: the fetched symbol joins the two that were there.
    EXPECT_EQ(parse(QStringLiteral("Parts.kicad_sym")).keys(),
              (QStringList{QStringLiteral("Parts:NEW"), QStringLiteral("Parts:OLD1"), QStringLiteral("Parts:OLD2")}));
    // A hoisted file leaves "fetched", so that a library is not left in two places. The skipped
    // one stays, as its content has arrived nowhere else.
    EXPECT_EQ(names(QStringLiteral("fetched")),
              (QStringList{QStringLiteral("Broken.kicad_sym"), QStringLiteral("Lonely.kicad_sym")}));
    EXPECT_TRUE(log.contains(QStringLiteral("[lib-reconcile] hoisted kelvora.kicad_sym -> ") +
                             file(QStringLiteral("kelvora.kicad_sym")) + QStringLiteral(" (fetched copy removed)")));
    EXPECT_TRUE(log.contains(
        QStringLiteral("[lib-reconcile] complete: 2 chosen-library file(s) hoisted from fetched/ to top level")));
    EXPECT_EQ(log.starting(QStringLiteral("[lib-reconcile] skip Broken.kicad_sym (parse failed: ")).size(), 1);
}

TEST_F(LibraryUpkeep, ReconciliationLeavesAFetchedFileWhoseMergeFails)
{
    const QByteArray fetched = plainLibrary({QStringLiteral("NEW")});
    // Here the top-level side is the damaged one. The fetched file parses, so the run gets as far
    // as merging and fails there.
    const QByteArray broken("(kicad_symbol_lib (symbol");
    put(QStringLiteral("fetched/Parts.kicad_sym"), fetched);
    put(QStringLiteral("Parts.kicad_sym"), broken);
    MessageCapture log;
    reconcileLibraryFolders(dir());
    // The fetched copy may be removed only once its symbols are in the top-level file. After a
    // failed merge both files must still have their old bytes.
    EXPECT_EQ(readAll(file(QStringLiteral("fetched/Parts.kicad_sym"))), fetched);
    EXPECT_EQ(readAll(file(QStringLiteral("Parts.kicad_sym"))), broken);
    EXPECT_EQ(log.starting(QStringLiteral("[lib-reconcile] merge NEW into ")).size(), 1);
}

TEST_F(LibraryUpkeep, ReconciliationMovesStrayDownloadsIntoFetched)
{
    const QByteArray lm358 = plainLibrary({QStringLiteral("LM358")});
    const QByteArray tl072 = plainLibrary({QStringLiteral("TL072")});
    // Differs from the top-level file of that name and is not even a library, so overwriting it
    // would show at once.
    const QByteArray fetchedTl072("an earlier download");
    // Lib holds LM358 and TL072, which makes the single-symbol files of those names strays. OWN
    // looks the same, but no other library has its symbol, so it must stay at the top level.
    put(QStringLiteral("Lib.kicad_sym"), plainLibrary({QStringLiteral("LM358"), QStringLiteral("TL072")}));
    put(QStringLiteral("LM358.kicad_sym"), lm358);
    put(QStringLiteral("TL072.kicad_sym"), tl072);
    put(QStringLiteral("OWN.kicad_sym"), plainLibrary({QStringLiteral("OWN")}));
    put(QStringLiteral("fetched/TL072.kicad_sym"), fetchedTl072);

    MessageCapture log;
    reconcileLibraryFolders(dir());

    EXPECT_EQ(names(), (QStringList{QStringLiteral("Lib.kicad_sym"), QStringLiteral("OWN.kicad_sym")}));
    EXPECT_EQ(readAll(file(QStringLiteral("fetched/LM358.kicad_sym"))), lm358);
    EXPECT_EQ(readAll(file(QStringLiteral("fetched/TL072.kicad_sym"))), fetchedTl072);
    // Dropped from the top level because "fetched" has a file of that name: kept in the backup.
    EXPECT_EQ(readAll(file(QStringLiteral("_premigration_bak/TL072.kicad_sym"))), tl072);
    EXPECT_TRUE(log.contains(QStringLiteral("[lib-reconcile] moved stray top-level LM358.kicad_sym -> fetched/")));
    // Both strays are counted, although just LM358 really arrived in "fetched"; TL072 left the top
    // level for the backup folder instead.
    EXPECT_TRUE(log.contains(
        QStringLiteral("[lib-reconcile] complete: 2 stray raw download(s) moved from top level into fetched/")));
}

} // namespace
