// Small hostile files, generated here, through the real executable under a 2
// GiB address-space cap: each one either works within the cap or ends with a
// clear message, never with an abort, a hang, a partial success or a file
// written where it should not be.
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include "helpers_executable.h"
#include "helpers_kicad.h"
#include "model/helpers_png.h"
#include "model/zipreader.h"
#include "model/zipwriter.h"

namespace {

using clitest::bytesOf;
using clitest::writeBytes;

constexpr qint64 kAddressSpace = qint64(2) << 30;
constexpr int kTimeoutMs = 180000;

QByteArray netlistOf(int parts, const QByteArray& extra = QByteArray())
{
    QByteArray json = "{" + extra + "\"components\": [";
    for (int i = 0; i < parts; ++i) {
        const QByteArray x = QByteArray::number(100 + 100 * (i % 100));
        const QByteArray y = QByteArray::number(100 + 100 * (i / 100));
        json += (i ? "," : "") + QByteArray("{\"refdes\": \"R") + QByteArray::number(i + 1) +
            "\", \"class\": \"resistor\", \"refval\": \"10k\", \"layout\": "
            "{\"xy\": [" +
            x + ", " + y + "]}, \"pins\": [{\"number\": \"1\", \"x\": " + x + ", \"y\": " + y + ", \"net\": \"N" +
            QByteArray::number(i) + "\"}, {\"number\": \"2\", \"x\": " + x + ", \"y\": " + y + ", \"net\": \"N" +
            QByteArray::number(i + 1) + "\"}]}";
    }
    return json + "]}";
}

// `parts` components of one pin each, as small as a netlist can name them.
QByteArray onePinParts(int parts)
{
    QByteArray json = "{\"components\": [";
    json.reserve(parts * 48);
    for (int i = 0; i < parts; ++i)
        json += (i ? ",{\"refdes\": \"R" : "{\"refdes\": \"R") + QByteArray::number(i + 1) +
            "\", \"pins\": [{\"number\": \"1\"}]}";
    return json + "]}";
}

// A project archive whose `sheets` sheets name the entries given by `netlistOf`
// and `backdropOf` (empty: none) for each sheet index.
template <typename Netlist, typename Backdrop>
bool writeArchive(const QString& path, int sheets, const QHash<QString, QByteArray>& entries, Netlist netlistOf,
                  Backdrop backdropOf)
{
    QByteArray manifest = "{\"version\": 1, \"sheets\": [";
    for (int i = 0; i < sheets; ++i) {
        manifest += (i ? "," : "") + QByteArray("{\"name\": \"S") + QByteArray::number(i) + "\", \"netlist\": \"" +
            netlistOf(i).toUtf8() + "\"";
        if (const QString backdrop = backdropOf(i); !backdrop.isEmpty())
            manifest += ", \"backdrop\": \"" + backdrop.toUtf8() + "\"";
        manifest += "}";
    }
    manifest += "]}";
    ZipWriter zip(path);
    zip.addFile(QStringLiteral("project.json"), manifest);
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        zip.addFile(it.key(), it.value());
    QString error;
    return zip.finish(&error);
}

struct Expect
{
    int status;          // 0, or the failure status
    const char* message; // in stdout or stderr; may be empty
};

void check(const clitest::ProcessRun& r, const Expect& e)
{
    EXPECT_EQ(r.status, e.status) << r.out.toStdString() << "\n" << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QLatin1String(e.message)) || r.err.contains(QLatin1String(e.message)))
        << "expected \"" << e.message << "\" in:\n"
        << r.out.toStdString() << "\n"
        << r.err.toStdString();
}

// A file the test writes, and the run of the program on it ("%1" in `args` names the file).
struct FileCase
{
    const char* what;
    const char* file;
    QByteArray bytes;
    QStringList args;
    Expect expect;
};

class HostileFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_exe = clitest::installPrivateCopy(m_dir.path());
        ASSERT_FALSE(m_exe.isEmpty());
        ASSERT_TRUE(QDir().mkpath(tmp()));
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }
    // The runs' temporary folder (TMPDIR), which holds their settings folder
    // "home".
    QString tmp() const { return m_dir.filePath(QStringLiteral("tmp")); }

    clitest::ProcessRun run(const QStringList& args) const
    {
        return clitest::runProcess(m_exe, args, clitest::headlessEnvironment(tmp() + QStringLiteral("/home")),
                                   m_dir.path(), -1, kTimeoutMs, kAddressSpace);
    }

    // Writes the case's file and runs the program on it as the case says.
    void runFileCase(const FileCase& c) const
    {
        const QString file = path(QLatin1String(c.file));
        ASSERT_TRUE(writeBytes(file, c.bytes));
        QStringList args = c.args;
        args.replaceInStrings(QStringLiteral("%1"), file);
        Expect expect = c.expect;
        const QByteArray message = QByteArray(expect.message).replace("%1", file.toUtf8());
        expect.message = message.constData();
        check(run(args), expect);
    }

    // What the runs left in the temporary folder besides their settings.
    QStringList leftInTmp() const
    {
        QStringList left = QDir(tmp()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        left.removeAll(QStringLiteral("home"));
        // Qt's own runtime folder, made when XDG_RUNTIME_DIR is not set.
        left.removeIf([](const QString& name) { return name.startsWith(QLatin1String("runtime-")); });
        return left;
    }

    QTemporaryDir m_dir;
    QString m_exe;
};

} // namespace

// Every sheet naming one entry reads it once, and each such sheet is charged
// to the project's budget; distinct entries add up against the archive's
// budget, which is refused by name before the pictures are decoded.
TEST_F(HostileFiles, ArchivesAreReadUnderOneBudget)
{
    const QByteArray backdrop = blankPng(4000, 4000); // 64 MiB decoded
    const QString one = QStringLiteral("schematics/s.netlist.json");
    const struct
    {
        const char* what;
        int sheets;
        QHash<QString, QByteArray> entries;
        std::function<QString(int)> netlist;
        std::function<QString(int)> backdrop;
        Expect expect;
    } cases[] = {
        {"256 sheets naming one large backdrop",
         256,
         {{one, netlistOf(2)}, {"schematics/b.png", backdrop}},
         [&](int) { return one; },
         [](int) { return QStringLiteral("schematics/b.png"); },
         {0, "open-project OK"}},
        {"16 sheets naming one large netlist",
         16,
         {{one, netlistOf(5000)}},
         [&](int) { return one; },
         [](int) { return QString(); },
         {0, "open-project OK"}},
        // Each sheet holds its own copy once opened and saved: charged per sheet, as a save is.
        {"64 sheets naming one large netlist",
         64,
         {{one, netlistOf(5000)}},
         [&](int) { return one; },
         [](int) { return QString(); },
         {2, "the project is too large to open: 105,000 components; at most 100,000 can be opened"}},
        {"4,000 sheets naming one 2,000-part netlist",
         4000,
         {{one, netlistOf(2000)}},
         [&](int) { return one; },
         [](int) { return QString(); },
         {2, "the project is too large to open: 102,000 components; at most 100,000 can be opened"}},
        {"eight distinct large backdrops",
         8,
         {{one, netlistOf(2)},
          {"schematics/0.png", backdrop + "0"},
          {"schematics/1.png", backdrop + "1"},
          {"schematics/2.png", backdrop + "2"},
          {"schematics/3.png", backdrop + "3"},
          {"schematics/4.png", backdrop + "4"},
          {"schematics/5.png", backdrop + "5"},
          {"schematics/6.png", backdrop + "6"},
          {"schematics/7.png", backdrop + "7"}},
         [&](int) { return one; },
         [](int i) { return QStringLiteral("schematics/%1.png").arg(i); },
         {2, "goes past the input limit of 256 MiB decoded"}},
        {"a sheet of 1,000,000 one-pin parts",
         1,
         {{one, onePinParts(1000000)}},
         [&](int) { return one; },
         [](int) { return QString(); },
         {2, "the project is too large to open: 1,000,000 components; at most 100,000 can be opened"}},
        {"a header claiming a 30000 x 30000 backdrop",
         1,
         {{one, netlistOf(2)}, {"schematics/b.png", blankPng(30000, 30000, false)}},
         [&](int) { return one; },
         [](int) { return QStringLiteral("schematics/b.png"); },
         {2, "schematics/b.png goes past the input limit"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString archive = path(QStringLiteral("in.scprj"));
        ASSERT_TRUE(writeArchive(archive, c.sheets, c.entries, c.netlist, c.backdrop));
        check(run({"--open-project", archive}), c.expect);
        EXPECT_EQ(leftInTmp(), QStringList()) << "an open extracts nothing to disk";
    }
}

// Nothing is written under a fixed name in the shared temporary folder, and
// what killed runs of earlier versions left there is cleaned at start-up, while
// anything else is kept.
TEST_F(HostileFiles, SharedTemporaryFolderHoldsNoFixedNames)
{
    const QString victim = path(QStringLiteral("victim.txt"));
    ASSERT_TRUE(writeBytes(victim, "keep me"));
    ASSERT_TRUE(QFile::link(victim, tmp() + QStringLiteral("/imported.scprj")));
    const QString asc = path(QStringLiteral("amp.asc"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KELVORA_SOURCE_DIR "/tests/cli/data/golden/inputs/amp.asc"), asc));

    // Old enough to be from a killed run; one as fresh as a run in progress; two
    // of other shapes.
    const QDateTime hourAgo = QDateTime::currentDateTime().addSecs(-3600);
    const auto plant = [&](const QString& file, const QDateTime& when) {
        EXPECT_TRUE(writeBytes(tmp() + QLatin1Char('/') + file, "{}"));
        for (QString p = tmp() + QLatin1Char('/') + file; p != tmp(); p = QFileInfo(p).path()) {
            struct utimbuf times
            {
                time_t(when.toSecsSinceEpoch()), time_t(when.toSecsSinceEpoch())
            };
            ::utime(QFile::encodeName(p).constData(), &times);
        }
    };
    plant(QStringLiteral("kelvora-aB3dE6/0/sheet.netlist.json"), hourAgo);
    plant(QStringLiteral("kelvora-aB3dE6/1/sheet.bom.csv"), hourAgo);
    plant(QStringLiteral("kelvora-Fresh1/0/sheet.netlist.json"), QDateTime::currentDateTime());
    plant(QStringLiteral("kelvora-Other1/notes.txt"), hourAgo);
    plant(QStringLiteral("kelvora-Other2/0/photo.png"), hourAgo);
    // The working folders of a schematic's embedded symbols and of a bundle's symbol check.
    plant(QStringLiteral("kelvora-symbols-aB3dE6/lib1.kicad_sym"), hourAgo);
    plant(QStringLiteral("kelvora-symbols-aB3dE6/lib2.kicad_sym.Xy12Zw"), hourAgo);
    plant(QStringLiteral("kelvora-symbols-Fresh1/lib1.kicad_sym"), QDateTime::currentDateTime());
    plant(QStringLiteral("kelvora-symbols-Other1/notes.txt"), hourAgo);
    plant(QStringLiteral("cse_sym_aB3dE6/bundle.kicad_sym"), hourAgo);
    plant(QStringLiteral("cse_sym_Other1/bundle.kicad_sym/lib1.kicad_sym"), hourAgo);

    const clitest::ProcessRun r = run({"--import-ltspice", asc});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(bytesOf(victim), "keep me");
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("round-trip OK: saved as a project and read back alike\n")))
        << r.out.toStdString();

    const QStringList left = leftInTmp();
    for (const char* removed : {"kelvora-aB3dE6", "kelvora-symbols-aB3dE6", "cse_sym_aB3dE6"})
        EXPECT_FALSE(left.contains(QLatin1String(removed))) << removed;
    for (const char* kept : {"kelvora-Fresh1", "kelvora-Other1", "kelvora-Other2", "imported.scprj",
                             "kelvora-symbols-Fresh1", "kelvora-symbols-Other1", "cse_sym_Other1"})
        EXPECT_TRUE(left.contains(QLatin1String(kept))) << kept;
    EXPECT_EQ(left.filter(QStringLiteral("kelvora-import-")), QStringList()) << "the round trip keeps no copy";

    // A schematic's embedded symbols pass through a private folder that is gone when the run ends.
    if (const QString demos = kicadDemosFolder(); !demos.isEmpty()) {
        const clitest::ProcessRun sch = run({"--load-test", QDir(demos).filePath("ecc83/ecc83-pp.kicad_sch")});
        ASSERT_EQ(sch.status, 0) << sch.err.toStdString();
        const QStringList after = leftInTmp().filter(QStringLiteral("kelvora-symbols-"));
        EXPECT_EQ(after, QStringList({"kelvora-symbols-Fresh1", "kelvora-symbols-Other1"}));
    }
}

// An output that exists and is no regular file (a FIFO, a device, or a link to
// one) is refused with a message and left as it was; the run does not block on
// it.
TEST_F(HostileFiles, OutputsThatAreNoRegularFileAreRefused)
{
    const QString netlist = path(QStringLiteral("in.netlist.json"));
    ASSERT_TRUE(writeBytes(netlist, netlistOf(3)));
    const QString symbol = path(QStringLiteral("in.kicad_sym"));
    ASSERT_TRUE(writeBytes(symbol,
                           "(kicad_symbol_lib (version 20231120) (symbol \"R\" "
                           "(pin passive line (at 0 0 0) "
                           "(length 2.54) (name \"~\") (number \"1\"))))"));
    const QString fifo = path(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), path(QStringLiteral("null.scprj"))));
    ASSERT_TRUE(QFile::link(fifo, path(QStringLiteral("fifo.kicad_sym"))));

    const struct
    {
        const char* what;
        QStringList args;
    } cases[] = {
        {"project saved onto a FIFO", {"--load-test", netlist, "--save-project", fifo}},
        {"project saved onto a link to /dev/null", {"--load-test", netlist, "--save-project", path("null.scprj")}},
        {"symbol written onto a link to a FIFO", {"--rewrite-symbol", symbol, path("fifo.kicad_sym")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const clitest::ProcessRun r = run(c.args);
        EXPECT_GT(r.status, 0) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains("not a regular file") || r.out.contains("not a regular file"))
            << r.out.toStdString() << "\n"
            << r.err.toStdString();
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        EXPECT_TRUE(QFileInfo(path("null.scprj")).isSymLink());
    }
}

// Numbers that cannot be taken, files cut short and pictures outside a
// netlist's folder are errors naming the file and the field, never a silent
// default or a partial success (an LTspice drawing, which may end without a
// line break, excepted).
TEST_F(HostileFiles, BadNumbersAndTruncatedFilesAreErrors)
{
    const QByteArray asc = bytesOf(QStringLiteral(KELVORA_SOURCE_DIR "/tests/cli/data/golden/inputs/amp.asc"));
    const QByteArray net = bytesOf(QStringLiteral(KELVORA_SOURCE_DIR "/tests/cli/data/golden/inputs/amp.NET"));
    ASSERT_FALSE(asc.isEmpty());
    ASSERT_FALSE(net.isEmpty());
    const QByteArray pin = "(symbol \"R\" (pin passive line (at %1 0 0) (length "
                           "%2) (name \"~\") (number \"1\")))";
    const auto symbolWith = [&](const char* x, const char* length) {
        return "(kicad_symbol_lib (version 20231120) " + QByteArray(pin).replace("%1", x).replace("%2", length) + ")";
    };
    cv::Mat sheet(300, 400, CV_8UC3, cv::Scalar(255, 255, 255));
    cv::rectangle(sheet, {150, 100}, {250, 200}, cv::Scalar(0, 0, 0), 3);
    std::vector<uchar> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", sheet, jpeg));
    const QByteArray cutJpeg(reinterpret_cast<const char*>(jpeg.data()), qsizetype(jpeg.size() * 2 / 3));
    const QString sidecar = path(QStringLiteral("sheet.refdes.json"));
    ASSERT_TRUE(writeBytes(sidecar, R"({"boxes":[{"class":"resistor","refdes":"R1","bbox":[150,100,250,200]}]})"));
    const auto component = [](const char* xy) {
        return "{\"components\": [{\"refdes\": \"R1\", \"class\": \"resistor\", "
               "\"layout\": {\"xy\": " +
            QByteArray(xy) + "}}]}";
    };
    const FileCase cases[] = {
        {"NaN pin position",
         "nan.kicad_sym",
         symbolWith("nan", "2.54"),
         {"--rewrite-symbol", "%1", "out.kicad_sym"},
         {2, "pin \"1\" x: nan is not a finite number"}},
        {"overflowing pin position",
         "inf.kicad_sym",
         symbolWith("1e400", "2.54"),
         {"--rewrite-symbol", "%1", "out.kicad_sym"},
         {2, "pin \"1\" x: inf is not a finite number"}},
        {"negative pin length",
         "neg.kicad_sym",
         symbolWith("0", "-2.54"),
         {"--rewrite-symbol", "%1", "out.kicad_sym"},
         {2, "pin \"1\" length: -2.54 is negative"}},
        {"component at 1e308",
         "far.netlist.json",
         component("[1e308, 0]"),
         {"--load-test", "%1"},
         {2, "component \"R1\" layout xy x: 1e+308 is out of range"}},
        {"negative-size text",
         "text.netlist.json",
         "{\"text_annotations\": [{\"text\": \"t\", \"x\": 0, \"y\": 0, "
         "\"size_mm\": -1}]}",
         {"--load-test", "%1"},
         {2, "text annotation size_mm: -1 is negative"}},
        // A text past the bound is refused before anything lays it out (a 100 MB one once took
        // 52 s and 1.5 GB, with thousands of allocation failures from the text layout).
        {"text annotation past the text bound",
         "longtext.netlist.json",
         "{\"text_annotations\": [{\"text\": \"ok\", \"x\": 0, \"y\": 0}, {\"text\": \"" + QByteArray(100001, 'x') +
             "\", \"x\": 0, \"y\": 0}]}",
         {"--load-test", "%1"},
         {2, "Text too long in '%1': text annotation 2: 100001 characters long (at most 100000)"}},
        {"KiCad label past the text bound",
         "longtext.kicad_sch",
         "(kicad_sch (version 20231120) (generator \"eeschema\") (paper \"A4\") (wire (pts (xy 10 10) (xy 20 10))) "
         "(label \"" +
             QByteArray(100001, 'y') + "\" (at 10 10 0)))",
         {"--load-test", "%1"},
         {2,
          "The drawing holds a text longer than a project can hold: net name: 100001 characters long (at most "
          "100000)"}},
        // What loads saves: points at the readers' own limit stay within it when the load puts
        // them on the grid (the nearest grid value lies past it).
        {"points at the readers' limit",
         "edge.netlist.json",
         "{\"nets\": [{\"name\": \"A\", \"label_pos\": [-1e7, 0], \"segments\": [[[-1e7, 0], [-1e7, 254]]]}], "
         "\"text_annotations\": [{\"text\": \"edge\", \"x\": -1e7, \"y\": 1e7}]}",
         {"--load-test", "%1", "--save-project", "edge.scprj"},
         {0, "save-project OK"}},
        // LTspice and text editors write drawings whose last line has no line break: a drawing
        // is read to its end, its last line too.
        {"drawing without a line break after its last line",
         "cut.asc",
         asc.left(asc.lastIndexOf("SYMATTR") + 10),
         {"--import-ltspice", "%1"},
         {0, "components=5 nets=5"}},
        {"netlist cut inside its last card",
         "cut.net",
         net.left(net.indexOf("R2") + 4),
         {"--import-ltspice", "%1"},
         {2, "looks truncated"}},
        {"picture cut inside its scan",
         "cut.jpg",
         cutJpeg,
         {"--phase3-test", sidecar, path("out.bom.csv"), "--phase3-image", "%1"},
         {2, "cut.jpg ends before its picture does; the file looks truncated"}},
        {"detection box past any picture",
         "far.refdes.json",
         "[{\"class\": \"resistor\", \"bbox\": [0, 0, 1e300, 5]}]",
         {"--phase3-test", "%1", "out.bom.csv"},
         {2, "box 1 bbox[2]: 1e+300 is out of range"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(runFileCase(c));
        for (const char* out : {"out.kicad_sym", "out.bom.csv"})
            EXPECT_FALSE(QFile::exists(path(QLatin1String(out)))) << out;
    }
}

namespace {

// A KiCad schematic whose one symbol "Odd:<name>" (a library that is not installed) has unit
// `libraryUnit`, placed as unit `placedUnit` at (at, at) mm.
QByteArray kicadSchematicWithUnits(const char* name, const char* libraryUnit, const char* placedUnit, const char* at)
{
    QByteArray text = R"((kicad_sch (version 20231120) (generator "eeschema") (paper "A4")
 (lib_symbols
  (symbol "Odd:@N" (property "Reference" "U" (at 0 0 0)) (property "Value" "@N" (at 0 0 0))
   (symbol "@N_@L_1" (rectangle (start -2.54 2.54) (end 2.54 -2.54) (stroke (width 0.254)) (fill (type none)))
    (pin passive line (at -5.08 0 0) (length 2.54) (name "A") (number "1"))
    (pin passive line (at 5.08 0 180) (length 2.54) (name "B") (number "2")))))
 (symbol (lib_id "Odd:@N") (at @A @A 0) (unit @P)
  (property "Reference" "U1" (at @A @A 0)) (property "Value" "@N" (at @A @A 0)))
)
)";
    return text.replace("@N", name).replace("@L", libraryUnit).replace("@P", placedUnit).replace("@A", at);
}

// The user's symbol libraries as one text (empty when there are none).
QByteArray userLibraryText(const QString& home)
{
    QByteArray all;
    QDirIterator it(home, {QStringLiteral("*.kicad_sym")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        all += bytesOf(it.next());
    return all;
}

} // namespace

// A number past what its reader or a document takes is refused where it comes in, by name, and
// nothing of it reaches the user's library or a saved file; what does save opens again, and the
// program starts as before afterwards.
TEST_F(HostileFiles, NumbersPastTheirBoundsNeverReachTheLibraryOrASave)
{
    const QString divider = QStringLiteral(KELVORA_SOURCE_DIR "/tests/cli/data/golden/inputs/divider.netlist.json");
    const QByteArray hugeUnitLibrary = R"((kicad_symbol_lib (version 20231120) (generator "eeschema")
  (symbol "WIDE" (property "Reference" "U" (at 0 0 0)) (property "Value" "WIDE" (at 0 0 0))
   (symbol "WIDE_999999999_1" (pin passive line (at -5.08 0 0) (length 2.54) (name "A") (number "1")))))
)";
    const FileCase cases[] = {
        {"embedded symbol of unit 3,000,000",
         "units.kicad_sch",
         kicadSchematicWithUnits("HUGEUNITS", "3000000", "1", "50"),
         {"--load-test", "%1", "--save-project", "out.scprj"},
         {2, "embedded symbols of \"Odd\": symbol \"HUGEUNITS\": unit: 3000000 is out of range (at most 676)"}},
        {"placed as unit 2,000,000,000",
         "placed.kicad_sch",
         kicadSchematicWithUnits("HUGEPLACED", "1", "2000000000", "50"),
         {"--load-test", "%1", "--save-project", "out.scprj"},
         {2, "symbol U1 > unit: 2000000000 is out of range (at most 676)"}},
        {"library symbol of unit 999,999,999",
         "wide.kicad_sym",
         hugeUnitLibrary,
         {"--rewrite-symbol", "%1", "out.kicad_sym"},
         {2, "symbol \"WIDE\": unit: 999999999 is out of range (at most 676)"}},
        {"LTspice wire at 2^31",
         "far.asc",
         "Version 4\nSHEET 1 880 680\nWIRE 0 0 2147483648 0\nSYMBOL res 0 -16 R0\nSYMATTR InstName R1\n",
         {"--load-test", "%1", "--save-project", "out.scprj"},
         {2, ".asc line 3: 2147483648 is out of range"}},
        {"KiCad part near the reader's limit lands and saves",
         "edge.kicad_sch",
         kicadSchematicWithUnits("EDGE", "1", "1", "999990"),
         {"--load-test", "%1", "--save-project", "out.scprj"},
         {0, "save-project OK"}},
        {"edit moving a part by 1e300",
         "divider.netlist.json",
         bytesOf(divider),
         {"--load-test", "%1", "--test-edit", "select R1; move 1e300 0; save out.netlist.json"},
         {0, "test-edit final state"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(runFileCase(c));
        const struct
        {
            const char* output;
            const char* reopen;
        } outputs[] = {{"out.scprj", "--open-project"}, {"out.netlist.json", "--load-test"}, {"out.kicad_sym", ""}};
        for (const auto& o : outputs) {
            const QString output = path(QLatin1String(o.output));
            if (!QFile::exists(output))
                continue;
            EXPECT_EQ(c.expect.status, 0) << o.output << " written by a refused run";
            if (*o.reopen)
                check(run({QLatin1String(o.reopen), output}), {0, "OK"});
            for (const char* number : {"3000000", "2000000000", "999999999", "1e+300"})
                EXPECT_FALSE(bytesOf(output).contains(number)) << o.output << " holds " << number;
            QFile::remove(output);
        }
    }
    const QByteArray library = userLibraryText(tmp() + QStringLiteral("/home"));
    EXPECT_TRUE(library.contains("EDGE")) << "the symbol of a library not installed is kept";
    for (const char* refused : {"HUGEUNITS", "HUGEPLACED", "WIDE"})
        EXPECT_FALSE(library.contains(refused)) << refused << " reached the user's library";
    const clitest::ProcessRun start = run({"--load-test", divider});
    check(start, {0, "load-test OK"});
    EXPECT_FALSE(start.err.contains("left out")) << start.err.toStdString();
}

// A library file in the user's folder that cannot be used (a symbol of a unit no symbol has, a
// file that does not parse) is left out with a warning naming it; the program starts without its
// symbols, headless and in the window.
TEST_F(HostileFiles, UnusableUserLibrariesAreLeftOutAtStart)
{
    const QString symbols = tmp() + QStringLiteral("/home/Tavimet Systems/kelvora/symbols");
    ASSERT_TRUE(QDir().mkpath(symbols));
    ASSERT_TRUE(writeBytes(symbols + QStringLiteral("/Wide.kicad_sym"),
                           R"((kicad_symbol_lib (version 20231120) (generator "eeschema")
  (symbol "WIDE" (symbol "WIDE_2000000000_1" (pin passive line (at 0 0 0) (length 2.54) (name "A") (number "1")))))
)"));
    ASSERT_TRUE(writeBytes(symbols + QStringLiteral("/Cut.kicad_sym"), "(kicad_symbol_lib (version 20231120) (symbol"));
    const QString divider = QStringLiteral(KELVORA_SOURCE_DIR "/tests/cli/data/golden/inputs/divider.netlist.json");
    const struct
    {
        const char* what;
        QStringList args;
        const char* message;
    } cases[] = {
        {"headless", {"--load-test", divider}, "load-test OK"},
        {"window", {"--no-recent", "--first-paint-quit"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const clitest::ProcessRun r = run(c.args);
        check(r, {0, c.message});
        EXPECT_TRUE(r.err.contains(QStringLiteral("warning: Symbol library left out: %1/Wide.kicad_sym: symbol "
                                                  "\"WIDE\": unit: 2000000000 is out of range (at most 676)")
                                       .arg(symbols)))
            << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("warning: Symbol library left out: %1/Cut.kicad_sym").arg(symbols)))
            << r.err.toStdString();
    }
}

// A start that leaves a user library out (a file that does not parse today) prunes none of its
// stored parts: once the file is back, they still have their maker, footprint and prices. A part
// store file that cannot be read whole is named in a warning and left byte for byte as it was.
TEST_F(HostileFiles, StoredDataSurvivesStartsThatCannotReadIt)
{
    const QString config = tmp() + QStringLiteral("/home/Tavimet Systems/kelvora");
    const QString symbols = config + QStringLiteral("/symbols");
    const QString parts = config + QStringLiteral("/custom_parts");
    ASSERT_TRUE(QDir().mkpath(symbols));
    ASSERT_TRUE(QDir().mkpath(parts));
    const QByteArray library = R"((kicad_symbol_lib (version 20231120) (generator "eeschema")
  (symbol "CHIP1" (property "Reference" "U" (at 0 0 0)) (property "Value" "CHIP1" (at 0 0 0))
    (symbol "CHIP1_1_1" (pin passive line (at 0 0 0) (length 2.54) (name "A") (number "1")))))
)";
    const QString libraryFile = symbols + QStringLiteral("/Mine.kicad_sym");
    const QString store = parts + QStringLiteral("/Mine.json");
    ASSERT_TRUE(writeBytes(libraryFile, library));
    ASSERT_TRUE(writeBytes(store, R"({"version": 1, "library": "Mine", "parts": {"CHIP1": {
 "symbolLibId": "Mine:CHIP1", "manufacturer": "Acme", "manufacturerId": "ACME-1",
 "footprint": "Package_SO:SOIC-8_3.9x4.9mm_P1.27mm", "value": "CHIP1", "priceSource": "Mouser",
 "priceSnapshot": [{"source": "Mouser", "unitPrice": 1.25, "currency": "USD", "stock": 40, "url": "", "breaks": []}]}}})"));
    const QString divider = QStringLiteral(KELVORA_SOURCE_DIR "/tests/cli/data/golden/inputs/divider.netlist.json");
    const auto storedChip = [&store] {
        return QJsonDocument::fromJson(bytesOf(store)).object().value("parts").toObject().value("CHIP1").toObject();
    };
    const QJsonObject before = storedChip();
    ASSERT_EQ(before.value("manufacturerId").toString(), QStringLiteral("ACME-1"));

    // One start with the library cut short, a project saved on it, then the library back.
    ASSERT_TRUE(writeBytes(libraryFile, library.left(60)));
    const clitest::ProcessRun cut = run({"--load-test", divider, "--save-project", path("p.scprj")});
    check(cut, {0, "save-project OK"});
    EXPECT_TRUE(cut.err.contains("warning: Symbol library left out: " + libraryFile)) << cut.err.toStdString();
    ASSERT_TRUE(writeBytes(libraryFile, library));
    check(run({"--load-test", divider}), {0, "load-test OK"});
    const QJsonObject after = storedChip();
    for (const char* field : {"manufacturer", "manufacturerId", "footprint", "priceSource", "priceSnapshot"})
        EXPECT_EQ(after.value(field), before.value(field)) << field;

    // Store files of the wrong shape: named on every road, and never rewritten.
    const struct
    {
        const char* file;
        QByteArray bytes;
        const char* reason;
    } broken[] = {
        {"kelvora.json", R"({"library": "kelvora", "parts": {"LM358": 5}})", "part \"LM358\" is not an object"},
        {"Typed.json", R"({"parts": {"NE555": {"footprint": 8}}})", "part \"NE555\": \"footprint\" is not a text"},
        {"Cut.json", R"({"parts": {"X1": {"value": "1k"})", "not JSON: "},
    };
    for (const auto& b : broken)
        ASSERT_TRUE(writeBytes(parts + QLatin1Char('/') + QLatin1String(b.file), b.bytes));
    for (const QStringList& args : {QStringList{"--load-test", divider, "--save-project", path("q.scprj")},
                                    QStringList{"--no-recent", "--first-paint-quit"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const clitest::ProcessRun r = run(args);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        for (const auto& b : broken) {
            const QString file = parts + QLatin1Char('/') + QLatin1String(b.file);
            EXPECT_TRUE(r.err.contains(QStringLiteral("warning: Part store file left out: %1: %2").arg(file, b.reason)))
                << r.err.toStdString();
            EXPECT_EQ(bytesOf(file), b.bytes) << b.file;
        }
    }
}

// A user library of `count` symbols, each with its own description beginning with `text`.
QByteArray userLibraryOf(int count, const QByteArray& text)
{
    QByteArray library = "(kicad_symbol_lib (version 20231120) (generator \"kicad_symbol_editor\")\n";
    for (int i = 0; i < count; ++i) {
        const QByteArray name = "PART" + QByteArray::number(i);
        library += "  (symbol \"" + name + "\" (property \"Reference\" \"U\" (at 0 0 0))\n    (property \"Value\" \"" +
            name + "\" (at 0 2.54 0))\n    (property \"Description\" \"" + text + " " + name + " " +
            QByteArray(1900, 'd') + "\" (at 0 0 0) (effects hide))\n    (symbol \"" + name +
            "_1_1\" (pin passive line (at -7.62 0 0) (length 2.54) (name \"A\") (number \"1\"))))\n";
    }
    return library + ")\n";
}

// The part store of such a library: each symbol's part, with a maker and a text of its own.
QByteArray userPartsOf(int count, const QByteArray& text)
{
    QByteArray parts = "{\"version\": 1, \"library\": \"Mine\", \"parts\": {";
    for (int i = 0; i < count; ++i) {
        const QByteArray name = "PART" + QByteArray::number(i);
        parts += (i ? ",\n" : "\n") + QByteArray("\"") + name + "\": {\"symbolLibId\": \"Mine:" + name +
            "\", \"manufacturer\": \"Acme\", \"value\": \"" + name + "\", \"description\": \"" + text + " " + name +
            " " + QByteArray(400, 's') + "\"}";
    }
    return parts + "}}\n";
}

// Writes `bytes` (as long as the file) over `path` in place and puts its times back, as `cp -p`,
// `rsync -t --inplace` and `unzip -o` do.
bool editInPlaceKeepingTimes(const QString& path, const QByteArray& bytes)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat before;
    if (::stat(name.constData(), &before) != 0 || qint64(before.st_size) != bytes.size())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    const timespec times[2] = {before.st_atim, before.st_mtim};
    return ::utimensat(AT_FDCWD, name.constData(), times, 0) == 0;
}

// A user library and its part store of 2,500 parts edited in place to texts of the same length,
// their times put back, are read as they are now: when the next start writes the part store (a
// symbol the library gained gets its part), every part keeps its new text.
TEST_F(HostileFiles, StartSnapshotsAnswerOnlyForTheirFile)
{
    const QString config = tmp() + QStringLiteral("/home/Tavimet Systems/kelvora");
    const QString library = config + QStringLiteral("/symbols/Mine.kicad_sym");
    const QString store = config + QStringLiteral("/custom_parts/Mine.json");
    constexpr int kParts = 2500;
    ASSERT_TRUE(writeBytes(library, userLibraryOf(kParts, "library text old")));
    ASSERT_TRUE(writeBytes(store, userPartsOf(kParts, "store text old")));
    ASSERT_GE(bytesOf(library).size(), 5 << 20);
    QProcessEnvironment env = clitest::headlessEnvironment(tmp() + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), tmp() + QStringLiteral("/cache"));
    const QString divider = QStringLiteral(KELVORA_SOURCE_DIR "/tests/cli/data/golden/inputs/divider.netlist.json");
    const auto start = [&] {
        return clitest::runProcess(m_exe, {"--load-test", divider}, env, m_dir.path(), -1, kTimeoutMs, kAddressSpace);
    };
    check(start(), {0, "load-test OK"});
    const QStringList copies =
        QDir(tmp() + QStringLiteral("/cache/Tavimet Systems/kelvora/snapshots")).entryList(QDir::Files);
    ASSERT_EQ(copies.filter(QStringLiteral("symbols-")).size(), 1) << copies.join(' ').toStdString();
    ASSERT_EQ(copies.filter(QStringLiteral("parts-")).size(), 1) << copies.join(' ').toStdString();
    check(start(), {0, "load-test OK"});

    QByteArray parts = bytesOf(store);
    ASSERT_EQ(parts.count("store text old"), kParts);
    ASSERT_TRUE(editInPlaceKeepingTimes(store, parts.replace("store text old", "store text new")));
    // The library gains a symbol the ordinary way (written anew), which the start gives a part.
    QByteArray grown = userLibraryOf(kParts, "library text new");
    grown.insert(grown.lastIndexOf(')'),
                 "  (symbol \"NEWPART\" (property \"Reference\" \"U\" (at 0 0 0))\n"
                 "    (symbol \"NEWPART_1_1\" (pin passive line (at 0 0 0) (length 2.54) "
                 "(name \"A\") (number \"1\"))))\n");
    ASSERT_TRUE(writeBytes(library, grown));
    check(start(), {0, "load-test OK"});
    const QByteArray after = bytesOf(store);
    EXPECT_TRUE(after.contains("\"NEWPART\"")) << "the start wrote the part store";
    EXPECT_EQ(after.count("store text old"), 0);
    EXPECT_EQ(after.count("store text new"), kParts);
}

// A user library or part store that cannot be read (mode 000) is named in a warning line, in the
// headless modes and in the window, and never read from a start snapshot made of it earlier; the
// part store file is left as it was. The superuser reads any file, so it runs without that power.
TEST_F(HostileFiles, UnreadableUserFilesAreNamedAtStart)
{
    const QString setpriv = QStringLiteral("/usr/bin/setpriv");
    if (::geteuid() == 0 && !QFileInfo(setpriv).isExecutable())
        GTEST_SKIP() << "the superuser reads files of mode 000; setpriv is needed to run without that power";
    const QString config = tmp() + QStringLiteral("/home/Tavimet Systems/kelvora");
    const QString library = config + QStringLiteral("/symbols/Mine.kicad_sym");
    const QString store = config + QStringLiteral("/custom_parts/Mine.json");
    ASSERT_TRUE(writeBytes(library, userLibraryOf(600, "library text")));
    ASSERT_TRUE(writeBytes(store, userPartsOf(2500, "store text")));
    QProcessEnvironment env = clitest::headlessEnvironment(tmp() + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), tmp() + QStringLiteral("/cache"));
    const QString divider = QStringLiteral(KELVORA_SOURCE_DIR "/tests/cli/data/golden/inputs/divider.netlist.json");
    check(clitest::runProcess(m_exe, {"--load-test", divider}, env, m_dir.path(), -1, kTimeoutMs, kAddressSpace),
          {0, "load-test OK"});
    const QByteArray stored = bytesOf(store);
    ASSERT_EQ(QDir(tmp() + QStringLiteral("/cache/Tavimet Systems/kelvora/snapshots")).entryList(QDir::Files).size(), 2)
        << "both files have their start snapshots";

    for (const QString& file : {library, store})
        ASSERT_TRUE(QFile::setPermissions(file, {}));
    const auto unprivileged = [&](const QStringList& args) {
        if (::geteuid() != 0)
            return clitest::runProcess(m_exe, args, env, m_dir.path(), -1, kTimeoutMs, kAddressSpace);
        return clitest::runProcess(setpriv, QStringList{"--bounding-set=-dac_override,-dac_read_search", m_exe} + args,
                                   env, m_dir.path(), -1, kTimeoutMs, kAddressSpace);
    };
    for (const QStringList& args :
         {QStringList{"--load-test", divider}, QStringList{"--no-recent", "--first-paint-quit"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const clitest::ProcessRun r = unprivileged(args);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_TRUE(
            r.err.contains(QStringLiteral("warning: Symbol library left out: %1: cannot open %1: ").arg(library)))
            << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("warning: Part store file left out: %1: cannot open ").arg(store)))
            << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("no .kicad_sym files"))) << r.err.toStdString();
    }
    ASSERT_TRUE(QFile::setPermissions(store, QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_EQ(bytesOf(store), stored);
}

// Symbols an import makes that its library files cannot take (a configuration folder that cannot
// be written; here a folder stands where each file belongs) are used from memory, and the run
// says so in a warning line naming them: a project saved now names symbols no file holds.
TEST_F(HostileFiles, SymbolsKeptInMemoryOnlyAreWarnedOf)
{
    const QString symbols = tmp() + QStringLiteral("/home/Tavimet Systems/kelvora/symbols");
    for (const char* library : {"kelvora.kicad_sym", "kelvora_generic.kicad_sym"})
        ASSERT_TRUE(QDir().mkpath(symbols + QLatin1Char('/') + QLatin1String(library)));
    const clitest::ProcessRun r =
        run({"--load-test", QStringLiteral(KELVORA_SOURCE_DIR "/tests/cli/data/golden/inputs/amp.asc")});
    check(r, {0, "load-test OK"});
    const QRegularExpression line(QStringLiteral("(^|\n)warning: [^\n]*kept in memory only \\([^\n]*"
                                                 "kelvora_generic:voltage[^\n]*no library file holds"));
    // Named once, though the staging and the landing each tried to write it.
    EXPECT_EQ(r.err.count(line), 1) << r.err.toStdString();
}

// Outside input that cannot be kept as it is ends with a warning and a sound project: a grid in
// an archive's view state that the program does not offer is not used, one it offers moves
// nothing, and net names holding lone surrogates read as U+FFFD stay as many nets as they were
// through a save and an open.
TEST_F(HostileFiles, ArchiveSettingsAndBrokenNamesKeepTheDrawing)
{
    const QString divider = QStringLiteral(KELVORA_SOURCE_DIR "/tests/cli/data/golden/inputs/divider.netlist.json");
    const QString good = path(QStringLiteral("good.scprj"));
    check(run({"--load-test", divider, "--save-project", good}), {0, "save-project OK"});
    // The saved project again with another grid in its ide.json.
    const auto withGrid = [&](const char* grid, const QString& archive) {
        ZipReader reader(good);
        QString error;
        ZipWriter zip(archive);
        for (const QString& name : reader.entryNames()) {
            QByteArray bytes = reader.readStored(name, &error);
            if (name == QLatin1String("ide.json"))
                bytes.replace("\"grid_mm\": ", QByteArray("\"grid_mm\": ") + grid + ", \"was\": ");
            zip.addFile(name, bytes);
        }
        return zip.finish(&error) ? QString() : error;
    };
    for (const char* grid : {"100", "1e12", "-1", "0.01"}) {
        SCOPED_TRACE(grid);
        const QString written = withGrid(grid, path(QStringLiteral("grid.scprj")));
        ASSERT_TRUE(written.isEmpty()) << written.toStdString();
        const clitest::ProcessRun r = run({"--open-project", path(QStringLiteral("grid.scprj"))});
        check(r, {0, "open-project OK"});
        EXPECT_TRUE(r.err.contains("was not used; the drawing keeps the grid of the settings")) << r.err.toStdString();
        // The window opens it too, and an unattended picture of it says the same on standard
        // error instead of waiting on a box nobody answers.
        const clitest::ProcessRun shot = run({path(QStringLiteral("grid.scprj")), "--shot", path("grid.png")});
        EXPECT_EQ(shot.status, 0) << shot.err.toStdString();
        EXPECT_TRUE(shot.err.contains("warning: The project's grid of")) << shot.err.toStdString();
        EXPECT_TRUE(QFileInfo(path("grid.png")).size() > 0);
    }

    // A grid the program offers is the grid of the edits to come: the drawing opens and saves as
    // it was saved, not moved onto it (10 mm once moved every part and dropped wire corners).
    const auto sheetOf = [](const QString& archive) {
        ZipReader reader(archive);
        QString error;
        return reader.read(QStringLiteral("schematics/Sheet1.netlist.json"), &error);
    };
    // What an open of the project as saved gives, whatever it settles on opening (label sides).
    const QString base = path(QStringLiteral("base.scprj"));
    check(run({"--load-test", good, "--save-project", base}), {0, "save-project OK"});
    const QByteArray opened = sheetOf(base);
    ASSERT_FALSE(opened.isEmpty());
    for (const char* grid : {"10", "2.54", "0.635"}) {
        SCOPED_TRACE(grid);
        const QString written = withGrid(grid, path(QStringLiteral("offered.scprj")));
        ASSERT_TRUE(written.isEmpty()) << written.toStdString();
        const QString again = path(QStringLiteral("again.scprj"));
        check(run({"--load-test", path(QStringLiteral("offered.scprj")), "--save-project", again}),
              {0, "save-project OK"});
        EXPECT_EQ(sheetOf(again), opened);
    }

    const QString surrogates = path(QStringLiteral("surrogates.netlist.json"));
    ASSERT_TRUE(writeBytes(surrogates, R"({"components": [
 {"refdes": "R1", "class": "resistor", "refval": "10k", "layout": {"xy": [100, 100]}, "pins": [
  {"number": "1", "x": 100, "y": 80, "net": "A\ud800"}, {"number": "2", "x": 100, "y": 120, "net": "A\udc00"}]}],
 "nets": [{"name": "A\ud800", "pins": [["R1", "1"]]}, {"name": "A\udc00", "pins": [["R1", "2"]]},
          {"name": "A\ufffd", "pins": []}]})"));
    const QString saved = path(QStringLiteral("surrogates.scprj"));
    const clitest::ProcessRun load = run({"--load-test", surrogates, "--save-project", saved});
    check(load, {0, "save-project OK"});
    EXPECT_TRUE(load.err.contains("warning: Characters that were no characters (lone UTF-16 surrogates) were replaced "
                                  "by U+FFFD in 2 texts"))
        << load.err.toStdString();
    const clitest::ProcessRun open = run({"--open-project", saved});
    check(open, {0, "open-project OK"});
    EXPECT_TRUE(open.out.contains(QRegularExpression("nets *: 3\\b"))) << open.out.toStdString();
    ZipReader reader(saved);
    QString error;
    const QByteArray sheet = reader.readStored(QStringLiteral("schematics/Sheet1.netlist.json"), &error);
    EXPECT_FALSE(sheet.contains("\"A?\"")) << sheet.toStdString();
    for (const char* name : {"A\xEF\xBF\xBD\"", "A\xEF\xBF\xBD_2\"", "A\xEF\xBF\xBD_3\""})
        EXPECT_TRUE(sheet.contains(name)) << name;
}

// A netlist's "image" pulls in a picture only from its own folder or below.
TEST_F(HostileFiles, NetlistPicturesComeOnlyFromTheirFolder)
{
    const QByteArray picture = blankPng(8, 8);
    ASSERT_TRUE(writeBytes(path("secret/private.png"), picture));
    ASSERT_TRUE(writeBytes(path("work/pics/own.png"), picture));
    ASSERT_TRUE(QFile::link(path("secret/private.png"), path("work/linked.png")));
    const struct
    {
        const char* what;
        QString image;
        bool taken;
    } cases[] = {
        {"absolute path elsewhere", path("secret/private.png"), false},
        {"climbing out", "../secret/private.png", false},
        {"a link inside pointing out", "linked.png", false},
        {"a picture below the folder", "pics/own.png", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString netlist = path("work/in.netlist.json");
        ASSERT_TRUE(writeBytes(netlist, netlistOf(2, "\"image\": \"" + c.image.toUtf8() + "\", ")));
        const QString archive = path("work/out.scprj");
        QFile::remove(archive);
        const clitest::ProcessRun r = run({"--load-test", netlist, "--save-project", archive});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        ZipReader zip(archive);
        ASSERT_TRUE(zip.ok());
        const QStringList pictures = zip.entryNames().filter(QStringLiteral(".png"));
        EXPECT_EQ(!pictures.isEmpty(), c.taken) << pictures.join(' ').toStdString();
    }
}

// A picture beside a netlist that cannot be read is named in a warning and
// left out; the netlist itself loads. A whole one becomes the backdrop, up to
// the backdrop limit of 50 megapixels, decoded within the run's bounds.
TEST_F(HostileFiles, UnreadablePicturesBesideANetlistAreReported)
{
    cv::Mat sheet(300, 400, CV_8UC3, cv::Scalar(255, 255, 255));
    cv::rectangle(sheet, {150, 100}, {250, 200}, cv::Scalar(0, 0, 0), 3);
    std::vector<uchar> jpeg;
    std::vector<uchar> png;
    ASSERT_TRUE(cv::imencode(".jpg", sheet, jpeg));
    ASSERT_TRUE(cv::imencode(".png", sheet, png));
    const QByteArray wholeJpeg(reinterpret_cast<const char*>(jpeg.data()), qsizetype(jpeg.size()));
    const QByteArray wholePng(reinterpret_cast<const char*>(png.data()), qsizetype(png.size()));
    const struct
    {
        const char* what;
        const char* picture; // in the netlist's folder
        QByteArray bytes;
        QByteArray extra;    // netlist members naming it, if any
        const char* warning; // empty: the picture is the backdrop
        const char* size;    // the backdrop's, when taken
    } cases[] = {
        {"named JPEG cut inside its scan", "scan.jpg", wholeJpeg.left(wholeJpeg.size() * 2 / 3),
         "\"image\": \"scan.jpg\", ", "scan.jpg ends before its picture does; the file looks truncated", ""},
        {"PNG beside it cut inside its data", "in.png", wholePng.left(wholePng.size() / 2), "",
         "in.png ends before its picture does; the file looks truncated", ""},
        {"named PNG claiming too many pixels", "huge.png", blankPng(20000, 20000, false), "\"image\": \"huge.png\", ",
         "huge.png is 20000 x 20000 pixels, more than the limit", ""},
        {"named PNG one row past the limit", "huge.png", blankPng(10000, 5001, false), "\"image\": \"huge.png\", ",
         "huge.png is 10000 x 5001 pixels, more than the limit of 50 megapixels", ""},
        {"named colour PNG of exactly the limit", "page.png", blankPng(10000, 5000), "\"image\": \"page.png\", ", "",
         "10000 x 5000"},
        {"named whole JPEG", "scan.jpg", wholeJpeg, "\"image\": \"scan.jpg\", ", "", "400 x 300"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(path("work")).removeRecursively();
        ASSERT_TRUE(writeBytes(path("work/") + QLatin1String(c.picture), c.bytes));
        const QString netlist = path("work/in.netlist.json");
        ASSERT_TRUE(writeBytes(netlist, netlistOf(3, c.extra)));
        const clitest::ProcessRun r = run({"--load-test", netlist});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QLatin1String("components : 3"))) << r.out.toStdString();
        if (*c.warning == '\0') {
            EXPECT_TRUE(r.out.contains(QLatin1String("image size : ") + QLatin1String(c.size))) << r.out.toStdString();
            EXPECT_FALSE(r.err.contains(QLatin1String("could not be read"))) << r.err.toStdString();
        } else {
            EXPECT_TRUE(r.out.contains(QLatin1String("image size : (no image)"))) << r.out.toStdString();
            EXPECT_TRUE(r.err.contains(QLatin1String("The picture could not be read"))) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QLatin1String(c.warning))) << r.err.toStdString();
        }
    }
}

// Readers that once rescanned their input per element finish large inputs
// within the run's bounds.
TEST_F(HostileFiles, LargeRegularInputsStayNearLinear)
{
    QByteArray wires = "Version 4\nSHEET 1 880 680\n";
    // 8 units apart, so that the drawing stays within what a project holds (1 km).
    for (int i = 0; i < 200000; ++i)
        wires += "WIRE " + QByteArray::number(8 * i) + " 0 " + QByteArray::number(8 * i + 32) + " 0\n";
    wires += "SYMBOL res 0 -16 R0\nSYMATTR InstName R1\n";

    QByteArray chain = "* series chain\n";
    for (int i = 0; i < 100000; ++i)
        chain +=
            "R" + QByteArray::number(i + 1) + " n" + QByteArray::number(i) + " n" + QByteArray::number(i + 1) + " 1k\n";
    chain += ".end\n";

    const QByteArray longValue = "{\"components\": [{\"refdes\": \"R1\", "
                                 "\"class\": \"resistor\", \"refval\": \"" +
        QByteArray(50000000, 'x') + "\", \"layout\": {\"xy\": [100, 100]}}]}";

    const struct
    {
        const char* what;
        const char* file;
        QByteArray bytes;
        QStringList args;
        Expect expect;
    } cases[] = {
        {"200,000 overlapping collinear wires",
         "wires.asc",
         wires,
         {"--import-ltspice", "%1"},
         {0, "import-ltspice OK"}},
        // Read and landed as the window lands it; the project it gives holds a BOM entry per
        // resistor, more than an archive is opened with, which the mode's save names.
        {"a series chain of 100,000 resistors",
         "chain.net",
         chain,
         {"--import-ltspice", "%1"},
         {3, "100,001 BOM entries; at most 100,000 can be opened"}},
        // Refused at once, before anything lays the text out.
        {"a 50-million-character value",
         "long.netlist.json",
         longValue,
         {"--load-test", "%1"},
         {2, "component \"R1\" value: 50000000 characters long (at most 100000)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = path(QLatin1String(c.file));
        ASSERT_TRUE(writeBytes(file, c.bytes));
        QStringList args = c.args;
        args.replaceInStrings(QStringLiteral("%1"), file);
        check(run(args), c.expect);
        QFile::remove(file);
    }
}
