// "--phase3-test" through the real executable: outputs, messages and exit statuses.
#include "helpers_executable.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

struct RunResult
{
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
    return {r.status, r.out.toLocal8Bit(), r.err.toLocal8Bit()};
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

const QByteArray kHeader = "refdes_group,class,refval,qty,footprint,mpn,notes\r\n";

} // namespace

class Phase3TestMode : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QByteArray bytes(const QString& name) const { return path(name).toLocal8Bit(); }
    QTemporaryDir dir;
};

TEST_F(Phase3TestMode, WithoutAnImageTheSidecarBecomesBomAndScaffold)
{
    struct Case
    {
        const char* name;
        QByteArray sidecar;
        bool netlist;
        QByteArray bom;
        int components;
    };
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
    writeBytes(path("s.json"), R"([{"class":"resistor","refdes":"R1","bbox":[0,0,10,40]}])");
    const RunResult r = runKelvora({"--phase3-test", path("s.json"), path("b.csv"), path("n.json")});
    ASSERT_EQ(r.status, 0) << r.err.constData();
    const QByteArray netlist = readBytes(path("n.json"));
    EXPECT_TRUE(netlist.contains("\"raw_orientation\": \"vertical\""));
    EXPECT_TRUE(netlist.contains("\"number\": \"2\",\n          \"x\": 5.0,\n          \"y\": 40.0,"));
    EXPECT_TRUE(netlist.contains("\"edge\": null,\n          \"net\": null"));
    EXPECT_TRUE(netlist.endsWith("\"nets\": []\n}"));
}

TEST_F(Phase3TestMode, FailuresReportOnStderrWithStatus2)
{
    writeBytes(path("null.json"), "null");
    writeBytes(path("empty.json"), "");
    writeBytes(path("ok.json"), "[]");
    writeBytes(path("blocker"), "x");
    writeBytes(path("notapicture.png"), "text");
    struct Case
    {
        const char* name;
        QStringList args;
        QByteArray errPrefix;
    };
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
        EXPECT_FALSE(r.out.contains("phase3-test:")) << r.out.constData();
    }
    EXPECT_FALSE(QFile::exists(path("b.csv")));
}

TEST_F(Phase3TestMode, WithAnImageTheWholePipelineRuns)
{
    // One vertical resistor between two wire stubs on a white page.
    cv::Mat page(200, 200, CV_8UC3, cv::Scalar::all(255));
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
    EXPECT_TRUE(plain.out.endsWith(" wire CCs\nphase3-test: BOM written to " + bytes("b.csv") + "\n"))
        << plain.out.constData();
    EXPECT_EQ(readBytes(path("b.csv")), kHeader + "R1,resistor,1k,1,,,\r\n");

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
