// "--phase3-test" through the real executable: outputs, messages and exit statuses.
#include "helpers_executable.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <zlib.h>

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// Starts the built executable with "--phase3-test" and compares its exit status, both output
// streams and the files it writes with expected bytes. Each test puts a sidecar, and a picture
// where one is needed, into the fixture's temporary directory, passes the paths as arguments and
// reads the outputs back from there. A run that succeeds ends with 0 and reports on stdout; one
// that fails ends with 2 and explains itself on stderr. The picture builders make files whose
// headers claim huge sizes, for runs held to a limited address space.
struct RunResult
{
    // Neither 0 nor 2, the statuses the tests expect, so a result that was never filled in cannot
    // pass.
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the built executable without any usable display platform (see
// applicationlessEnvironment): these runs must finish before an application object exists.
RunResult runKelvora(const QStringList& args)
{
    const clitest::ProcessRun r =
        clitest::runProcess(QStringLiteral(KELVORA_BIN_DIR "/kelvora"), args, clitest::applicationlessEnvironment());
    // Back to local 8-bit bytes, the same encoding the fixture's bytes() gives, so that messages
    // holding paths can be compared exactly.
    return {r.status, r.out.toLocal8Bit(), r.err.toLocal8Bit()};
}

// Truncating matters where a loop reuses a name: a shorter sidecar must not keep the tail of a
// longer one. The ASSERT leaves only this function, so after a failed open the calling test goes
// on with the failure recorded.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A file that cannot be opened reads as a marker text, which keeps it apart from an empty file and
// makes a comparison with expected contents fail.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Lines end in CR LF, and with no parts this line is the whole BOM.
const QByteArray kHeader = "refdes_group,class,refval,qty,footprint,mpn,notes\r\n";

// Lays out length, type, data and checksum in the order PNG requires. The type must be four
// characters long, since exactly four bytes are read from it.
QByteArray pngChunk(const char* type, const QByteArray& data)
{
    QByteArray chunk;
    const quint32 length = quint32(data.size());
    // Most significant byte first: the 13 bytes of an IHDR give 00 00 00 0d. The length counts the
    // data only, not the type or the checksum.
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk += char((length >> shift) & 0xff);
    // The checksum covers type and data but not the length, so these two are joined first. For
    // IEND, which has no data, it covers just the four letters.
    const QByteArray body = QByteArray(type, 4) + data;
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size())));
    chunk += body;
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk += char((crc >> shift) & 0xff);
    return chunk;
}

// A one-bit grey PNG of white paper: a few kilobytes however many pixels it claims.
QByteArray paperPng(quint32 width, quint32 height)
{
    QByteArray header;
    for (const quint32 v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header += char((v >> shift) & 0xff);
    header += QByteArray("\x01\x00\x00\x00\x00", 5); // 1 bit, grey, deflate, no filter, no interlace
    // One filter byte, then one bit per pixel rounded up to whole bytes: a width of 7071 gives
    // 7078 / 8 = 884 bytes and a row of 885. Set bits are white.
    QByteArray row(1 + int((width + 7) / 8), char(0xff));
    // The fill also set the filter byte; 0 means the row is stored unfiltered.
    row[0] = 0;
    QByteArray raw;
    // A 10000 x 10000 page takes 1251 x 10000 bytes, about 12.5 MB, before compression. That
    // memory is used by the test process, not by the limited child.
    raw.reserve(row.size() * int(height));
    for (quint32 y = 0; y < height; ++y)
        raw += row;
    const QByteArray zlib = qCompress(raw, 9).mid(4); // qCompress puts the length before the zlib stream
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", zlib) +
        pngChunk("IEND", {});
}

// A small real JPEG whose frame header claims width x height.
QByteArray jpegClaiming(quint16 width, quint16 height)
{
    std::vector<uchar> bytes;
    cv::imencode(".jpg", cv::Mat(64, 64, CV_8UC3, cv::Scalar::all(255)), bytes);
    QByteArray jpeg(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    // The marker of a baseline frame header. Two marker bytes, two length bytes and one precision
    // byte come before the height, which puts the height at offset 5 and the width at 7.
    const qsizetype frame = jpeg.indexOf(QByteArray("\xff\xc0", 2));
    // Without the marker the picture keeps its true 64 x 64 size, and a test expecting the claimed
    // size in the message then fails.
    if (frame >= 0) {
        // High byte first: 14142 is 0x373e and is written as 37 3e.
        jpeg[frame + 5] = char(height >> 8);
        jpeg[frame + 6] = char(height & 0xff);
        jpeg[frame + 7] = char(width >> 8);
        jpeg[frame + 8] = char(width & 0xff);
    }
    return jpeg;
}

// The built executable in a process held to 2 GB of address space.
RunResult runKelvoraIn2GB(const QStringList& args)
{
    // The cast comes before the shift because 2 << 30 is 2147483648, one more than a 32-bit int
    // holds.
    const clitest::ProcessRun r =
        clitest::runProcess(QStringLiteral(KELVORA_BIN_DIR "/kelvora"), args, clitest::applicationlessEnvironment(),
                            QString(), -1, 120000, qint64(2) << 30);
    return {r.status, r.out.toLocal8Bit(), r.err.toLocal8Bit()};
}

} // namespace

// Each test gets a fixture object and so a directory of its own. Names such as b.csv can recur
// between tests without one seeing another's output.
class Phase3TestMode : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    // The path itself as the program prints it in its messages, not the file's contents; those
    // come from readBytes().
    QByteArray bytes(const QString& name) const { return path(name).toLocal8Bit(); }
    QTemporaryDir dir;
};

TEST_F(Phase3TestMode, WithoutAnImageTheSidecarBecomesBomAndScaffold)
{
    struct Case
    {
        const char* name;
        QByteArray sidecar;
        // Whether a third path is passed. The scaffold must exist afterwards exactly when it is.
        bool netlist;
        QByteArray bom;
        // The count in the "loaded" message, which may exceed the parts in the BOM: the first case
        // loads 3, but its gnd gets no row.
        int components;
    };
    // R2 and R1 share class and value, so they become one sorted row with quantity 2. In the
    // ill-typed case the class 3 turns into "?", the refdes 7 into text, the null value into an
    // empty field, and the bare 4 is dropped. Boxes that are not an array count as none.
    const Case cases[] = {
        {"bare array", R"([{"class":"resistor","refdes":"R2","refval":"10k"},
                           {"class":"resistor","refdes":"R1","refval":"10k"},
                           {"class":"gnd","refdes":"#PWR1"}])",
         false, kHeader + "R1;R2,resistor,10k,2,,,\r\n", 3},
        {"boxes object", R"({"boxes":[{"class":"capacitor","refdes":"C1"}]})", true, kHeader + "C1,capacitor,,1,,,\r\n",
         1},
        {"ill-typed members", R"({"boxes":[{"class":3,"refdes":7,"refval":null}, 4]})", true, kHeader + "7,?,,1,,,\r\n",
         1},
        {"no boxes", R"({"boxes":{}})", true, kHeader, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path("s.refdes.json"), c.sidecar);
        // The cases share one directory, so a scaffold left by an earlier case would spoil the
        // existence check. The BOM needs no such step, as each case expects different contents.
        QFile::remove(path("n.json"));
        QStringList args{"--phase3-test", path("s.refdes.json"), path("b.csv")};
        if (c.netlist)
            args << path("n.json");
        const RunResult r = runKelvora(args);
        EXPECT_EQ(r.status, 0) << r.err.constData();
        QByteArray expected = "phase3-test: loaded " + QByteArray::number(c.components) + " components from " +
            bytes("s.refdes.json") + "\n" + "phase3-test: BOM written to " + bytes("b.csv") + "\n";
        if (c.netlist)
            expected += "phase3-test: netlist scaffold written to " + bytes("n.json") + "\n";
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(r.err, QByteArray());
        EXPECT_EQ(readBytes(path("b.csv")), c.bom);
        EXPECT_EQ(QFile::exists(path("n.json")), c.netlist);
    }
}

TEST_F(Phase3TestMode, ScaffoldHasTemplatePinsButNoNets)
{
    // The box is 10 wide and 40 high, which is what makes the orientation vertical.
    writeBytes(path("s.json"), R"([{"class":"resistor","refdes":"R1","bbox":[0,0,10,40]}])");
    const RunResult r = runKelvora({"--phase3-test", path("s.json"), path("b.csv"), path("n.json")});
    ASSERT_EQ(r.status, 0) << r.err.constData();
    const QByteArray netlist = readBytes(path("n.json"));
    EXPECT_TRUE(netlist.contains("\"raw_orientation\": \"vertical\""));
    // Pin 2 sits in the middle of the bottom side: x is (0 + 10) / 2 = 5 and y is 40.
    EXPECT_TRUE(netlist.contains("\"number\": \"2\",\n          \"x\": 5.0,\n          \"y\": 40.0,"));
    // With no picture there are no wires to follow, so edge and net stay null and the list of nets
    // is empty.
    EXPECT_TRUE(netlist.contains("\"edge\": null,\n          \"net\": null"));
    EXPECT_TRUE(netlist.endsWith("\"nets\": []\n}"));
}

TEST_F(Phase3TestMode, FailuresReportOnStderrWithStatus2)
{
    writeBytes(path("null.json"), "null");
    writeBytes(path("empty.json"), "");
    writeBytes(path("ok.json"), "[]");
    // An ordinary file used as a directory in "blocker/b.csv", which makes opening the BOM fail
    // with "Not a directory".
    writeBytes(path("blocker"), "x");
    writeBytes(path("notapicture.png"), "text");
    struct Case
    {
        const char* name;
        QStringList args;
        // Only the start is compared, because the JSON library adds its own wording after the
        // position in the empty sidecar case. The other cases give the whole line, newline
        // included.
        QByteArray errPrefix;
    };
    // In the last case both the sidecar and the picture are bad, and the sidecar's error is
    // expected: it is read first.
    const Case cases[] = {
        {"null sidecar",
         {"--phase3-test", path("null.json"), path("b.csv")},
         "phase3-test FAILED: phase3::loadSidecar: top-level JSON must be object or array in " + bytes("null.json") +
             "\n"},
        {"empty sidecar",
         {"--phase3-test", path("empty.json"), path("b.csv")},
         "phase3-test FAILED: phase3::loadSidecar: JSON parse error in " + bytes("empty.json") +
             ": [json.exception.parse_error.101] parse error at line 1, column 1"},
        {"missing sidecar",
         {"--phase3-test", path("none.json"), path("b.csv")},
         "phase3-test FAILED: phase3::loadSidecar: cannot open " + bytes("none.json") + "\n"},
        {"unwritable BOM",
         {"--phase3-test", path("ok.json"), path("blocker/b.csv")},
         "phase3-test FAILED: phase3::emitBom: cannot write " + bytes("blocker/b.csv") + ": Not a directory\n"},
        {"unreadable image",
         {"--phase3-test", path("ok.json"), path("b.csv"), "--phase3-image", path("notapicture.png")},
         "phase3-test FAILED: cv::imread failed: " + bytes("notapicture.png") + "\n"},
        {"missing sidecar with image",
         {"--phase3-test", path("none.json"), path("b.csv"), "--phase3-image", path("notapicture.png")},
         "phase3-test FAILED: phase3::loadSidecar: cannot open " + bytes("none.json") + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = runKelvora(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.startsWith(c.errPrefix)) << r.err.constData();
        EXPECT_TRUE(r.err.endsWith("\n"));
        // Only the mode's own messages are ruled out, since a run with an image may already have
        // printed progress lines such as "[3a] loading sidecar".
        EXPECT_FALSE(r.out.contains("phase3-test:")) << r.out.constData();
    }
    // Holds for the unreadable image too, where the sidecar was valid: a failed run leaves no BOM
    // behind.
    EXPECT_FALSE(QFile::exists(path("b.csv")));
}

// The pipeline is a module beside the executable: a kelvora without it still starts, and a run
// that needs the pipeline says which file is missing instead of crashing.
TEST_F(Phase3TestMode, MissingPipelineModuleIsNamed)
{
    writeBytes(path("ok.json"), "[]");
    ASSERT_TRUE(QDir().mkpath(path("alone")));
    const QString alone = path("alone/kelvora");
    // QFile::copy carries the permissions over, so the copy can be run. It is alone in its
    // directory, away from the module beside the original.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KELVORA_BIN_DIR "/kelvora"), alone));
    const QByteArray missing = "phase3-test FAILED: phase3::loadImagePipeline: the image pipeline module " +
        bytes("alone") + "/kelvora_imagepipeline.so is missing; it belongs beside the executable\n";
    // The file page.png is never created, yet both runs must give the same message: the missing
    // module is reported before the picture is looked at.
    const QStringList runs[] = {
        {"--phase3-test", path("ok.json"), path("b.csv")},
        {"--phase3-test", path("ok.json"), path("b.csv"), "--phase3-image", path("page.png")},
    };
    for (const QStringList& args : runs) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const clitest::ProcessRun r = clitest::runProcess(alone, args, clitest::applicationlessEnvironment());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.toLocal8Bit(), missing);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
    // Help does not need the pipeline, so it must work from the same lone copy.
    EXPECT_EQ(clitest::runProcess(alone, {"--help"}, clitest::applicationlessEnvironment()).status, 0);
    EXPECT_FALSE(QFile::exists(path("b.csv")));
}

TEST_F(Phase3TestMode, WithAnImageTheWholePipelineRuns)
{
    // One vertical resistor between two wire stubs on a white page.
    cv::Mat page(200, 200, CV_8UC3, cv::Scalar::all(255));
    // The upper wire covers y 20 to 60 and the lower one 120 to 180, meeting the body drawn
    // between them. The sidecar's box spans y 50 to 130, so a stretch of each wire lies outside it
    // and can be traced.
    cv::rectangle(page, cv::Rect(99, 20, 2, 41), cv::Scalar::all(0), cv::FILLED);
    cv::rectangle(page, cv::Rect(89, 60, 22, 60), cv::Scalar::all(0), 2);
    cv::rectangle(page, cv::Rect(99, 120, 2, 61), cv::Scalar::all(0), cv::FILLED);
    ASSERT_TRUE(cv::imwrite(path("sheet.png").toStdString(), page));
    writeBytes(path("s.json"),
               R"({"boxes":[{"class":"resistor","refdes":"R1","refval":"1k","bbox":[87,50,113,130]}]})");

    const RunResult plain =
        runKelvora({"--phase3-test", path("s.json"), path("b.csv"), "--phase3-image", path("sheet.png")});
    ASSERT_EQ(plain.status, 0) << plain.err.constData();
    EXPECT_TRUE(plain.out.startsWith("[3a] loading sidecar: " + bytes("s.json") + "\n"));
    EXPECT_TRUE(plain.out.contains("\nphase3-test: image pipeline complete -- 1 components, "));
    // The number of wire pieces is left open; only the text around it is fixed.
    EXPECT_TRUE(plain.out.endsWith(" wire CCs\nphase3-test: BOM written to " + bytes("b.csv") + "\n"))
        << plain.out.constData();
    EXPECT_EQ(readBytes(path("b.csv")), kHeader + "R1,resistor,1k,1,,,\r\n");

    // Just a name at this point. The run has to create the directory itself for the PNG checks
    // below to pass.
    const QString debug = path("debug");
    const RunResult full = runKelvora({"--phase3-test", path("s.json"), path("b2.csv"), path("n.json"),
                                       "--phase3-image", path("sheet.png"), "--phase3-debug-dir", debug});
    ASSERT_EQ(full.status, 0) << full.err.constData();
    EXPECT_TRUE(full.out.endsWith("phase3-test: BOM written to " + bytes("b2.csv") +
                                  "\n"
                                  "phase3-test: netlist written to " +
                                  bytes("n.json") +
                                  "\n"
                                  "phase3-test: wire-graph debug PNGs (3c-prelim_*.png + 3d_*.png) written to " +
                                  debug.toLocal8Bit() + "\n"))
        << full.out.constData();
    EXPECT_TRUE(readBytes(path("n.json")).startsWith("{\n  \"components\": ["));
    EXPECT_TRUE(QFile::exists(debug + "/3c-prelim_01_binary.png"));
    EXPECT_TRUE(QFile::exists(debug + "/3d_04_labels.png"));
}

// A picture claiming more pixels than the pipeline handles is refused from its header with the
// limit named, never decoded; one just under the limit runs. Each run is held to 2 GB of address
// space, where decoding a bomb would abort.
TEST_F(Phase3TestMode, PictureBombsAreRefusedFromTheirHeader)
{
    writeBytes(path("s.json"), R"({"boxes":[{"class":"resistor","refdes":"R1","bbox":[87,50,113,130]}]})");
    writeBytes(path("claims200mp.jpg"), jpegClaiming(14142, 14142));
    writeBytes(path("claims100mp.png"), paperPng(10000, 10000));
    // 7071 x 7071 is 49,999,041 pixels, just within 50 million; 7072 x 7072 would be 50,013,184
    // and over it.
    writeBytes(path("justunder.png"), paperPng(7071, 7071));
    struct Case
    {
        const char* picture;
        const char* size;
    };
    for (const Case& c : {Case{"claims200mp.jpg", "14142 x 14142"}, Case{"claims100mp.png", "10000 x 10000"}}) {
        SCOPED_TRACE(c.picture);
        const RunResult r =
            runKelvoraIn2GB({"--phase3-test", path("s.json"), path("b.csv"), "--phase3-image", path(c.picture)});
        EXPECT_EQ(r.status, 2) << r.err.constData();
        // The whole of stderr is compared, so a run that failed for lack of memory instead would
        // not pass.
        EXPECT_EQ(r.err,
                  "phase3-test FAILED: phase3::decodeSchematicImage: " + bytes(c.picture) + " is " + c.size +
                      " pixels, more than the limit of 50 megapixels\n");
    }
    // The control for the two refusals: under the same memory limit an allowed picture goes
    // through, so the limit alone does not explain them. The page is blank, but the BOM row comes
    // from the sidecar, with an empty value as none was given.
    const RunResult under =
        runKelvoraIn2GB({"--phase3-test", path("s.json"), path("b.csv"), "--phase3-image", path("justunder.png")});
    EXPECT_EQ(under.status, 0) << under.err.constData();
    EXPECT_EQ(readBytes(path("b.csv")), kHeader + "R1,resistor,,1,,,\r\n");
}
