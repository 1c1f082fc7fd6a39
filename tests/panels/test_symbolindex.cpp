/*
 * Tests the light index of KiCad symbol libraries against the full reader, then on malformed
 * input. One helper runs both over the same file and compares the results symbol by symbol, for a
 * bundled library and a sample of installed ones. The other test writes small files into a
 * temporary folder, indexes them one by one and then indexes the folder as a whole, so its last
 * checks depend on the files written before.
 */
#include "panels/symbolindex.h"
#include "symbols/symbolreader.h"

#include "helpers_library.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The index must list what the full reader reads: names, units, texts and properties.
void expectIndexMatchesReader(const QString& path)
{
    SCOPED_TRACE(path.toStdString());
    IndexedSymbolLibrary index;
    QString error;
    // A failed ASSERT leaves only this helper; the calling test goes on to its next file.
    ASSERT_TRUE(indexSymbolLibraryFile(path, index, &error)) << error.toStdString();
    SymbolMap symbols;
    ASSERT_TRUE(parseSymbolLibraryFile(path, symbols, &error)) << error.toStdString();
    // Equal counts, with each indexed symbol then found in the map, also catch symbols that the
    // index leaves out.
    ASSERT_EQ(index.symbols.size(), symbols.size());
    for (const IndexedSymbol& indexed : std::as_const(index.symbols)) {
        // The index stores bare names, while the reader's map is keyed by nickname and name, as in
        // Device:R.
        const QString libId = index.nickname + QLatin1Char(':') + indexed.name;
        const auto it = symbols.constFind(libId);
        ASSERT_NE(it, symbols.constEnd()) << libId.toStdString();
        EXPECT_EQ(indexed.unitCount, it->unitCount) << libId.toStdString();
        EXPECT_EQ(indexed.description, it->description) << libId.toStdString();
        EXPECT_EQ(indexed.keywords, it->keywords) << libId.toStdString();
        QMap<QString, QString> properties;
        for (auto p = it->properties.constBegin(); p != it->properties.constEnd(); ++p)
            properties.insert(p.key(), p.value().value);
        EXPECT_EQ(indexed.properties, properties) << libId.toStdString();
    }
}

TEST(SymbolIndex, AgreesWithTheReaderOnRealLibraries)
{
    // Runs before the skip below, so the comparison is made even where KiCad is not installed.
    expectIndexMatchesReader(QStringLiteral(KELVORA_SOURCE_DIR "/config/symbols/Device.kicad_sym"));
    const QDir installed(QStringLiteral("/usr/share/kicad/symbols"));
    const QStringList files = installed.entryList({QStringLiteral("*.kicad_sym")}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        GTEST_SKIP() << "KiCad symbols are not installed";
    // Every seventh library: some thirty files, derived symbols and multi-unit parts among them.
    for (qsizetype i = 0; i < files.size(); i += 7)
        expectIndexMatchesReader(installed.filePath(files[i]));
    // Named outright because the step of seven may pass over them.
    for (const char* name : {"Amplifier_Operational.kicad_sym", "power.kicad_sym", "74xx.kicad_sym"})
        expectIndexMatchesReader(installed.filePath(QString::fromLatin1(name)));
}

TEST(SymbolIndex, HostileFiles)
{
    QTemporaryDir dir;
    struct Case
    {
        QByteArray text;
        bool ok;
        int symbols;
    };
    // Brackets and escaped quotes inside a string do not count as structure, a repeated name gives
    // one symbol, and a unit number too large for an int or a base that is missing or the symbol
    // itself does not fail the file. A wrong root, unbalanced brackets or an open string does, and
    // leaves no symbols.
    const Case cases[] = {
        {"(kicad_symbol_lib (symbol \"A\" (property \"Value\" \"A ) \\\" (\")))", true, 1},
        {"(kicad_symbol_lib (symbol \"A\") (symbol \"A\" (property \"K\" \"2\")))", true, 1},
        {"(kicad_symbol_lib (symbol (symbol \"A_x_1\")))", true, 1},
        {"(kicad_symbol_lib (symbol \"A\" (symbol \"A_99999999999_1\")))", true, 1},
        {"(kicad_symbol_lib (symbol \"A\" (extends \"A\")) (symbol \"B\" (extends \"Z\")))", true, 2},
        {"(other (symbol \"A\"))", false, 0},
        {"", false, 0},
        {"(kicad_symbol_lib (symbol \"A\"", false, 0},
        {"(kicad_symbol_lib))", false, 0},
        {"(kicad_symbol_lib (symbol \"A))", false, 0},
        {QByteArray(100000, '('), false, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.left(80).toStdString());
        const QString path = dir.filePath(QStringLiteral("L%1.kicad_sym").arg(++n));
        ASSERT_TRUE(writeTextFile(path, c.text));
        IndexedSymbolLibrary library;
        QString error;
        EXPECT_EQ(indexSymbolLibraryFile(path, library, &error), c.ok) << error.toStdString();
        EXPECT_EQ(library.symbols.size(), c.symbols);
        // The nickname comes from the file name and is set even when indexing fails.
        EXPECT_EQ(library.nickname, QStringLiteral("L%1").arg(n));
        EXPECT_EQ(error.isEmpty(), c.ok);
    }
    IndexedSymbolLibrary library;
    QString error;
    EXPECT_FALSE(indexSymbolLibraryFile(dir.path(), library, &error));
    EXPECT_FALSE(indexSymbolLibraryFile(dir.filePath("missing.kicad_sym"), library, &error));

    // The folder index keeps the files that index, in name order.
    const QList<IndexedSymbolLibrary> folder = indexSymbolFolder(dir.path());
    // Of the eleven files written, L1 to L5 index and the other six are left out.
    ASSERT_EQ(folder.size(), 5);
    EXPECT_EQ(folder[0].nickname, "L1");
    // Told to stop before it starts, it takes no file (a closed palette does not wait for it).
    const std::atomic<bool> stop{true};
    EXPECT_TRUE(indexSymbolFolder(dir.path(), &stop).isEmpty());
}

} // namespace
