// What the user made stays through the real executable's starts and loads: a user library's
// part numbers are byte for byte what the user wrote after any number of starts, and a stored
// part holding data the user entered is never removed by loading or saving another document.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "helpers_executable.h"

namespace {

using clitest::bytesOf;
using clitest::writeBytes;

// A netlist of two connectors, nothing in it the store knows.
const QByteArray kConnectors = R"({"components": [
 {"refdes": "J1", "class": "connector", "refval": "CONN_01x02", "layout": {"xy": [254, 254]},
  "pins": [{"number": "1", "x": 25.4, "y": 25.4, "net": "A"}, {"number": "2", "x": 25.4, "y": 27.94, "net": "B"}]},
 {"refdes": "J2", "class": "connector", "refval": "CONN_01x02", "layout": {"xy": [508, 254]},
  "pins": [{"number": "1", "x": 50.8, "y": 25.4, "net": "A"}, {"number": "2", "x": 50.8, "y": 27.94, "net": "B"}]}],
 "nets": [{"name": "A", "pins": [["J1", "1"], ["J2", "1"]]}, {"name": "B", "pins": [["J1", "2"], ["J2", "2"]]}]})";

// Runs a private copy of the executable over a home directory kept inside a temporary directory,
// so that a test can seed the store's files, start the program several times and read back what is
// left on disk. SetUp has to fill m_exe before run() is used, and the framework calls it ahead of
// the test body. Tests write below config(), and storedParts() reads from the same place, which
// lies in the home that run() hands to the process. Results are judged by exit status and file
// contents alone.
class PartStoreStarts : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs with an unusable
    // directory or an empty executable path.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_exe = clitest::installPrivateCopy(m_dir.path());
        ASSERT_FALSE(m_exe.isEmpty());
    }

    // Only builds the name; nothing is created or checked for existence.
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString home() const { return path(QStringLiteral("home")); }
    QString config() const { return home() + QStringLiteral("/Tavimet Systems/kelvora"); }

    // The home stays the same from call to call, so what one run stores is what the next one
    // finds.
    clitest::ProcessRun run(const QStringList& args) const
    {
        return clitest::runHeadless(m_exe, args, home(), m_dir.path());
    }

    // Text that is not valid JSON, or that has no parts object, gives an empty object and no
    // error. A check that a part is absent therefore means something only beside a check that
    // another one is present.
    QJsonObject storedParts(const QString& library) const
    {
        return QJsonDocument::fromJson(bytesOf(config() + QStringLiteral("/custom_parts/") + library + ".json"))
            .object()
            .value(QStringLiteral("parts"))
            .toObject();
    }

private:
    QTemporaryDir m_dir;
    QString m_exe;
};

} // namespace

TEST_F(PartStoreStarts, AUserLibrarysPartNumbersAreNeverWrittenOver)
{
    QByteArray library = "(kicad_symbol_lib (version 20231120) (generator \"eeschema\") (generator_version \"8.0\")\n";
    for (int i = 0; i < 30; ++i) {
        // Padded to six digits, so 12 becomes 000012 and gives the symbol UL000012 the part number
        // PF7-000012-T. Name and part number differ on purpose of the checks at the end, which
        // tell them apart.
        const QByteArray n = QByteArray::number(i).rightJustified(6, '0');
        library += "  (symbol \"UL" + n +
            "\" (exclude_from_sim no) (in_bom yes) (on_board yes)\n"
            "    (property \"Reference\" \"Q\" (at 0 0 0) (effects (font (size 1.27 1.27))))\n"
            "    (property \"Value\" \"UL" +
            n +
            "\" (at 0 0 0) (effects (font (size 1.27 1.27))))\n"
            "    (property \"Footprint\" \"Package_TO_SOT_SMD:SOT-23\" (at 0 0 0) (effects (font (size 1.27 1.27)) "
            "hide))\n"
            "    (property \"MPN\" \"PF7-" +
            n +
            "-T\" (at 0 0 0) (effects (font (size 1.27 1.27)) hide))\n"
            "    (symbol \"UL" +
            n +
            "_1_1\" (pin passive line (at -5.08 0 0) (length 2.54) (name \"~\") (number \"1\"))\n"
            "      (pin passive line (at 5.08 0 180) (length 2.54) (name \"~\") (number \"2\")))\n  )\n";
    }
    library += ")\n";
    const QString file = config() + QStringLiteral("/symbols/PowerFets.kicad_sym");
    ASSERT_TRUE(writeBytes(file, library));
    const QString divider = QStringLiteral(KELVORA_SOURCE_DIR "/tests/cli/data/golden/inputs/divider.netlist.json");

    // Later starts also meet whatever the earlier ones stored, so a rewrite that happens only on
    // the second or third start is caught too.
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        const clitest::ProcessRun r = run({QStringLiteral("--load-test"), divider});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_TRUE(bytesOf(file) == library);
        // A backup beside the library would point to a rewrite even if the bytes came out the
        // same.
        EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".bak")));
    }
    const QJsonObject parts = storedParts(QStringLiteral("PowerFets"));
    // One part for each symbol: a repeated start must not add entries.
    EXPECT_EQ(parts.size(), 30);
    const QJsonObject part = parts.value(QStringLiteral("PF7-000012-T")).toObject();
    EXPECT_EQ(part.value(QStringLiteral("symbolLibId")).toString(), QStringLiteral("PowerFets:UL000012"));
    EXPECT_EQ(part.value(QStringLiteral("footprint")).toString(), QStringLiteral("Package_TO_SOT_SMD:SOT-23"));
    // Parts are keyed by the MPN property, not by the symbol's name or value.
    EXPECT_FALSE(parts.contains(QStringLiteral("UL000012")));
}

TEST_F(PartStoreStarts, LoadingAnotherDocumentKeepsAPartTheUserMade)
{
    // RC0603FR-0710KL as Update MPN leaves it (footprint typed, drawn with Device:R), a part the
    // user typed a maker for, and a stub that says nothing of its own.
    ASSERT_TRUE(
        writeBytes(config() + QStringLiteral("/custom_parts/Device.json"), R"({"version": 1, "library": "Device",
 "parts": {"RC0603FR-0710KL": {"symbolLibId": "Device:R", "footprint": "FP_B"},
           "GRM188R71H104KA93D": {"symbolLibId": "Device:C", "manufacturer": "Murata"},
           "STUB-1": {"symbolLibId": "Device:R"}}})"));
    const QString netlist = path(QStringLiteral("connectors.netlist.json"));
    ASSERT_TRUE(writeBytes(netlist, kConnectors));

    // The first process only loads; the second loads again and saves a project, so the store has
    // been through both before it is read.
    const clitest::ProcessRun load = run({QStringLiteral("--load-test"), netlist});
    ASSERT_EQ(load.status, 0) << load.err.toStdString();
    const clitest::ProcessRun save = run(
        {QStringLiteral("--load-test"), netlist, QStringLiteral("--save-project"), path(QStringLiteral("j.scprj"))});
    ASSERT_EQ(save.status, 0) << save.err.toStdString();

    const QJsonObject parts = storedParts(QStringLiteral("Device"));
    EXPECT_EQ(parts.value(QStringLiteral("RC0603FR-0710KL")).toObject().value(QStringLiteral("footprint")).toString(),
              QStringLiteral("FP_B"));
    EXPECT_EQ(
        parts.value(QStringLiteral("GRM188R71H104KA93D")).toObject().value(QStringLiteral("manufacturer")).toString(),
        QStringLiteral("Murata"));
    // The stub has nothing but a symbolLibId. That it is gone shows the store does remove parts
    // here; without this check, the two above would also pass if nothing were ever removed.
    EXPECT_FALSE(parts.contains(QStringLiteral("STUB-1")));
}
