// Real KiCad libraries through the editor's records and back to disk: every symbol keeps its
// sub-symbols, pins, shapes and fields.
#include "helpers_symedit.h"

#include "symbols/symbolreader.h"
#include "symbols/symbolwriter.h"
#include "symedit/editablesymbol.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs one test per library: parse the file, turn each symbol into the editor's record and back,
// write the results to a temporary file, parse that and compare it with the first parse.
// Conversion and writing are thus checked together, and a difference may come from either. A
// library that is not installed skips its case.
struct LibraryCase
{
    const char* library;
    const char* why;
};

// Multi-unit op-amps, De Morgan logic with shared power pins, power symbols, and text shapes.
const LibraryCase kLibraries[] = {
    {"Amplifier_Operational", "multi-unit"},
    {"74xx", "De Morgan"},
    {"power", "power symbols"},
    {"Device", "text shapes"},
    {"4xxx_IEEE", "shared unit-0 pins"},
};

// GoogleTest finds this by the argument's namespace and prints the library name in place of the
// struct's raw bytes.
void PrintTo(const LibraryCase& c, std::ostream* out)
{
    *out << c.library;
}

class LibraryRoundTrip : public ::testing::TestWithParam<LibraryCase>
{ };

TEST_P(LibraryRoundTrip, EverySymbolSurvivesTheEditorRecordsAndASave)
{
    const QString source = kicadSymbolFile(QString::fromLatin1(GetParam().library));
    if (source.isEmpty())
        GTEST_SKIP() << "KiCad's libraries are not installed";
    SymbolMap original;
    QString error;
    ASSERT_TRUE(parseSymbolLibraryFile(source, original, &error)) << error.toStdString();
    // An empty map would let every later comparison pass without checking anything.
    ASSERT_FALSE(original.isEmpty());

    SymbolMap converted;
    for (const SymbolDef& def : original) {
        const SymbolDef back = symedit::toSymbolDef(symedit::fromSymbolDef(def));
        ASSERT_EQ(back.libId, def.libId);
        converted.insert(back.libId, back);
    }
    QTemporaryDir dir;
    // The copy keeps the source's file name but lies in a temporary directory, which is removed
    // when the test ends.
    const QString written = dir.filePath(QFileInfo(source).fileName());
    ASSERT_TRUE(SymbolWriter::writeLibrary(converted, QFileInfo(source).completeBaseName(), written, &error))
        << error.toStdString();
    SymbolMap reloaded;
    ASSERT_TRUE(parseSymbolLibraryFile(written, reloaded, &error)) << error.toStdString();
    // Equal sizes, with each original found by its id below, rule out both lost and added symbols.
    ASSERT_EQ(reloaded.size(), original.size());

    QStringList differences;
    for (const SymbolDef& def : original) {
        ASSERT_TRUE(reloaded.contains(def.libId)) << def.libId.toStdString();
        differences += symbolDifferences(def, reloaded.value(def.libId));
    }
    EXPECT_TRUE(differences.isEmpty()) << GetParam().why << ", " << differences.size() << " differences, first:\n"
                                       << differences.mid(0, 12).join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(KicadLibraries, LibraryRoundTrip, ::testing::ValuesIn(kLibraries),
                         [](const auto& info) { return std::string(info.param.library); });

} // namespace
