/*
 * Exercises two containers: a symbol library that holds records under "Library:Name" keys, and the
 * by-name property map of a symbol. The library tests write small files into a temporary folder,
 * load them, then compare the records, the list of sources, the returned flag and the exact error
 * text. Several tests first edit a record in memory and use that edit as a marker: it is gone if
 * the file was read again and still there if it was not. Steps within a test build on each other,
 * since the library, the files and often the error string carry over from one check to the next.
 */
#include "symbols/symbollibrary.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture object for each test, so each has its own temporary folder and
// files cannot leak between tests.
class SymbolLibraryTest : public ::testing::Test
{
protected:
    // Creates missing parent folders and replaces an existing file. The QFile closes when the
    // function returns, so the text is on disk before the caller loads the returned path.
    QString write(const QString& relativePath, const QByteArray& text)
    {
        const QString path = dir.filePath(relativePath);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        // EXPECT rather than ASSERT, because ASSERT does a bare return and would not compile in a
        // function that returns a value.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        return path;
    }

    // The text holds bare names only; the part of the key before the colon comes from the file
    // name, so "R" written to A.kicad_sym is found as "A:R". No description is written, so a
    // freshly read record has an empty one. Names go in unescaped and must not contain quotes.
    static QByteArray library(const QStringList& names)
    {
        QByteArray text = "(kicad_symbol_lib (version 20211014)\n";
        for (const QString& n : names)
            text += "  (symbol \"" + n.toUtf8() + "\" (property \"Value\" \"" + n.toUtf8() + "\" (at 0 0 0)))\n";
        return text + ")\n";
    }

    QTemporaryDir dir;
};

// The lib id starts with "Other:" so that it differs from the key the tests insert under, which
// shows which of the two is kept.
SymbolDef named(const QString& name)
{
    SymbolDef s;
    s.name = name;
    s.libId = QStringLiteral("Other:") + name;
    return s;
}

} // namespace

TEST_F(SymbolLibraryTest, InsertFindRemove)
{
    SymbolLibrary lib;
    EXPECT_EQ(lib.find("A:R"), nullptr);
    EXPECT_EQ(lib.findForEdit("A:R"), nullptr);
    EXPECT_FALSE(lib.remove("A:R"));

    // An empty key is ignored rather than stored.
    lib.insert(QString(), named("R"));
    EXPECT_TRUE(lib.symbols().isEmpty());

    lib.insert("A:R", named("R"));
    const SymbolDef* r = lib.find("A:R");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->libId, "A:R"); // the key wins over the record's own lib id
    EXPECT_EQ(r->name, "R");
    EXPECT_EQ(lib.find("a:r"), nullptr); // keys are exact
    EXPECT_EQ(lib.find(" A:R"), nullptr);

    EXPECT_TRUE(lib.remove("A:R"));
    EXPECT_FALSE(lib.remove("A:R"));
    // Only loads add sources; a record inserted by hand leaves the list empty.
    EXPECT_TRUE(lib.sources().isEmpty());
}

TEST_F(SymbolLibraryTest, FindForEditLeavesCopiesAlone)
{
    SymbolLibrary lib;
    lib.insert("A:R", named("R"));
    // The copy must be taken before findForEdit, as the test is about a write through that pointer
    // not reaching a copy that already exists.
    const SymbolLibrary copy = lib;
    SymbolDef* edit = lib.findForEdit("A:R");
    ASSERT_NE(edit, nullptr);
    edit->description = "changed";
    EXPECT_EQ(lib.find("A:R")->description, "changed");
    EXPECT_TRUE(copy.find("A:R")->description.isEmpty());
}

TEST_F(SymbolLibraryTest, LoadDirectoryTwiceReplacesWithoutGrowing)
{
    write("libs/A.kicad_sym", library({"R", "C"}));
    write("libs/B.kicad_sym", library({"L"}));
    SymbolLibrary lib;
    QString error;
    const QString folder = dir.filePath("libs");
    EXPECT_TRUE(lib.loadDirectory(folder, &error));
    EXPECT_TRUE(error.isEmpty());
    // Keys come back sorted, so C precedes R although the file lists R first.
    EXPECT_EQ(lib.symbols().keys(), (QStringList{"A:C", "A:R", "B:L"}));
    EXPECT_EQ(lib.sources(), QStringList{folder});

    // The count of 3 alone could not tell a replaced record from a skipped one; the lost edit can.
    lib.findForEdit("A:R")->description = "edited";
    EXPECT_TRUE(lib.loadDirectory(folder, &error));
    EXPECT_EQ(lib.symbols().size(), 3);
    EXPECT_TRUE(lib.find("A:R")->description.isEmpty());
    EXPECT_EQ(lib.sources(), QStringList{folder});

    // A folder with a broken file still loads the good ones and reports the broken one.
    write("mixed/Bad.kicad_sym", "(kicad_symbol_lib");
    write("mixed/Good.kicad_sym", library({"X"}));
    error.clear();
    EXPECT_TRUE(lib.loadDirectory(dir.filePath("mixed"), &error));
    EXPECT_EQ(error, dir.filePath("mixed/Bad.kicad_sym") + ": unexpected EOF inside list");
    EXPECT_NE(lib.find("Good:X"), nullptr);
    // The folder with one broken file still counts as a source, next to the first folder.
    EXPECT_EQ(lib.sources().size(), 2);
}

TEST_F(SymbolLibraryTest, FailedLoadsKeepRecordsAndSources)
{
    SymbolLibrary lib;
    lib.insert("Keep:K", named("K"));
    // Two different failures: an unclosed list, and a well-formed list with the wrong root.
    write("bad/One.kicad_sym", "(");
    write("bad/Two.kicad_sym", "(nope)");
    QString error;
    EXPECT_FALSE(lib.loadDirectory(dir.filePath("bad"), &error));
    // One message per failing file, in name order and joined by a newline. The checks below reuse
    // the same string, so their exact matches also show that a new failure replaces the old text.
    EXPECT_EQ(error,
              dir.filePath("bad/One.kicad_sym") + ": unexpected EOF inside list\n" + dir.filePath("bad/Two.kicad_sym") +
                  ": no (kicad_symbol_lib ...) root");
    EXPECT_EQ(lib.symbols().keys(), QStringList{"Keep:K"});
    EXPECT_TRUE(lib.sources().isEmpty());

    EXPECT_FALSE(lib.loadDirectory(dir.filePath("missing"), &error));
    EXPECT_EQ(error, "directory does not exist: " + dir.filePath("missing"));

    EXPECT_FALSE(lib.loadFile(dir.filePath("bad/Two.kicad_sym"), &error));
    EXPECT_EQ(error, dir.filePath("bad/Two.kicad_sym") + ": no (kicad_symbol_lib ...) root");
    EXPECT_TRUE(lib.sources().isEmpty());
}

TEST_F(SymbolLibraryTest, LoadFileAndReload)
{
    const QString path = write("Lib.kicad_sym", library({"A", "B"}));
    SymbolLibrary lib;
    QString error;
    EXPECT_TRUE(lib.loadFile(path, &error));
    EXPECT_EQ(lib.sources(), QStringList{path});
    // Loading again adds nothing new, so the file is not listed twice.
    EXPECT_TRUE(lib.loadFile(path, &error));
    EXPECT_EQ(lib.sources(), QStringList{path});

    // A symbol deleted from the file stays until someone removes it; new ones are added.
    write("Lib.kicad_sym", library({"A", "C"}));
    EXPECT_TRUE(lib.reloadFile(path, &error));
    EXPECT_NE(lib.find("Lib:B"), nullptr);
    EXPECT_NE(lib.find("Lib:C"), nullptr);
    EXPECT_EQ(lib.sources(), QStringList{path});
    EXPECT_TRUE(error.isEmpty());
}

TEST_F(SymbolLibraryTest, LoadFirstUsableDirectory)
{
    const QString missing = dir.filePath("missing");
    const QString empty = dir.filePath("empty");
    const QString good = QFileInfo(write("good/G.kicad_sym", library({"X"}))).absolutePath();
    QDir().mkpath(empty);

    {
        SymbolLibrary lib;
        QString error;
        // The missing folder is skipped without a message, the empty one leaves its message, and
        // the third is returned.
        EXPECT_EQ(lib.loadFirstUsableDirectory({missing, empty, good}, &error), good);
        EXPECT_EQ(error, "no .kicad_sym files in " + empty); // a later success clears nothing
        EXPECT_EQ(lib.sources(), QStringList{good});
        EXPECT_NE(lib.find("G:X"), nullptr);

        // Nothing new from the good folder a second time, and nothing after it.
        QString again;
        // The folder is readable, but G:X is already held, so it yields nothing new and counts as
        // unusable.
        EXPECT_EQ(lib.loadFirstUsableDirectory({good}, &again), QString());
        EXPECT_EQ(again, "no candidate symbol directory yielded any symbols");
    }
    {
        SymbolLibrary lib;
        QString error;
        EXPECT_EQ(lib.loadFirstUsableDirectory({missing}, &error), QString());
        // The general message appears when no candidate left a more specific one, as the empty
        // folder does below.
        EXPECT_EQ(error, "no candidate symbol directory yielded any symbols");
    }
    {
        SymbolLibrary lib;
        QString error;
        EXPECT_EQ(lib.loadFirstUsableDirectory({empty}, &error), QString());
        EXPECT_EQ(error, "no .kicad_sym files in " + empty);
    }
}

TEST_F(SymbolLibraryTest, ReloadIfChangedReadsOnlyFilesWrittenSince)
{
    const QString a = write("libs/A.kicad_sym", library({"R"}));
    const QString b = write("libs/B.kicad_sym", library({"L"}));
    SymbolLibrary lib;
    QString error;
    ASSERT_TRUE(lib.loadDirectory(dir.filePath("libs"), &error));
    lib.findForEdit("A:R")->description = "in memory";

    // Starts as true so that the false below proves the call wrote to it.
    bool reloaded = true;
    EXPECT_TRUE(lib.reloadFileIfChanged(a, &error, &reloaded));
    EXPECT_FALSE(reloaded);
    EXPECT_EQ(lib.find("A:R")->description, "in memory");

    // The extra symbol also changes the file's size, so the two versions differ even if both
    // writes get the same timestamp.
    write("libs/A.kicad_sym", library({"R", "C"}));
    EXPECT_TRUE(lib.reloadFileIfChanged(a, &error, &reloaded));
    EXPECT_TRUE(reloaded);
    EXPECT_TRUE(lib.find("A:R")->description.isEmpty());
    EXPECT_NE(lib.find("A:C"), nullptr);
    // The reload has to remember the state it just read, or this call would read the file again.
    EXPECT_TRUE(lib.reloadFileIfChanged(a, &error, &reloaded));
    EXPECT_FALSE(reloaded);

    // A file this library never read, and one that has gone, are read (and the latter reported).
    const QString c = write("other/New.kicad_sym", library({"N"}));
    EXPECT_TRUE(lib.reloadFileIfChanged(c, &error, &reloaded));
    EXPECT_TRUE(reloaded);
    EXPECT_NE(lib.find("New:N"), nullptr);
    QFile::remove(b);
    EXPECT_FALSE(lib.reloadFileIfChanged(b, &error, &reloaded));
    // The flag reports that a read was tried, not that it worked; the return value tells the
    // latter.
    EXPECT_TRUE(reloaded);
    EXPECT_FALSE(error.isEmpty());
}

// A symbol's properties behave as a map by name: name order whatever the insertion order, one
// entry per name, the key always the property's own name, const lookups adding nothing.
TEST(SymbolProperties, BehaveAsAMapByName)
{
    SymbolProperties props;
    for (const char* name : {"Value", "Datasheet", "Reference", "ki_keywords", "Footprint"}) {
        // The name is left unset, so the key check below passes only if insert fills it in from
        // the key.
        SymbolProperty p;
        p.value = QStringLiteral("first %1").arg(QLatin1String(name));
        props.insert(QString::fromLatin1(name), p);
    }
    // Order is by character code, not alphabetical regardless of case: "V" (86) sorts before "k"
    // (107), so ki_keywords comes last.
    EXPECT_EQ(props.keys(), QStringList({"Datasheet", "Footprint", "Reference", "Value", "ki_keywords"}));
    for (auto it = props.constBegin(); it != props.constEnd(); ++it)
        EXPECT_EQ(it.key(), it->name);

    SymbolProperty replacement;
    replacement.name = QStringLiteral("stale");
    replacement.value = QStringLiteral("10k");
    props.insert(QStringLiteral("Value"), replacement);
    EXPECT_EQ(props.size(), 5);
    EXPECT_EQ(props.value(QStringLiteral("Value")).value, "10k");
    EXPECT_EQ(props.value(QStringLiteral("Value")).name, "Value");

    // The const reference selects the const operator[], which returns an empty property; the
    // non-const one adds an entry, as "Added" shows next.
    const SymbolProperties& view = props;
    EXPECT_TRUE(view[QStringLiteral("Missing")].value.isEmpty());
    EXPECT_FALSE(props.contains(QStringLiteral("Missing")));
    props[QStringLiteral("Added")].value = QStringLiteral("x");
    EXPECT_EQ(props.keys().first(), "Added");
    EXPECT_EQ(props.find(QStringLiteral("Added"))->name, "Added");

    // Returns the number of entries removed, so a second call gives 0.
    EXPECT_EQ(props.remove(QStringLiteral("Datasheet")), 1);
    EXPECT_EQ(props.remove(QStringLiteral("Datasheet")), 0);
    EXPECT_EQ(props.find(QStringLiteral("Datasheet")), props.end());
    EXPECT_EQ(props.keys(), QStringList({"Added", "Footprint", "Reference", "Value", "ki_keywords"}));
}
