// Every file the executable writes, on a full disk: the run ends with a failure status naming the
// cause, and the files of an earlier good run are still there byte for byte. The disk is filled
// by the file-size limit of the forked run (EFBIG past it), so no privileges are needed.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "helpers_executable.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

using clitest::bytesOf;

const QString kInputs = QStringLiteral(KELVORA_SOURCE_DIR "/tests/cli/data/golden/inputs");
const QString kDeviceLibrary = QStringLiteral(KELVORA_SOURCE_DIR "/config/symbols/Device.kicad_sym");

} // namespace

TEST(FullDisk, EveryWriterKeepsThePreviousFile)
{
    QTemporaryDir dir;
    const QString exe = clitest::installPrivateCopy(dir.path());
    ASSERT_FALSE(exe.isEmpty());
    ASSERT_TRUE(QFile::copy(kInputs + "/divider.netlist.json", dir.filePath("divider.netlist.json")));
    ASSERT_TRUE(QFile::copy(kDeviceLibrary, dir.filePath("Device.kicad_sym")));
    {
        QFile sidecar(dir.filePath("page.refdes.json"));
        ASSERT_TRUE(sidecar.open(QIODevice::WriteOnly));
        sidecar.write(R"([{"class": "resistor", "refdes": "R1", "refval": "10k", "bbox": [10, 10, 34, 90]}])");
    }
    const QProcessEnvironment env = clitest::headlessEnvironment(dir.filePath("home"));

    const struct
    {
        const char* what;
        QStringList args;
        QStringList outputs; // relative to the folder
    } cases[] = {
        {"symbol rewrite", {"--rewrite-symbol", "Device.kicad_sym", "Out.kicad_sym"}, {"Out.kicad_sym"}},
        {"KiCad export",
         {"--load-test", "divider.netlist.json", "--export-kicad", "kicad"},
         {"kicad/divider.netlist.kicad_sch", "kicad/divider.netlist.kicad_pro"}},
        {"Altium export",
         {"--load-test", "divider.netlist.json", "--export-altium", "altium"},
         {"altium/divider.netlist.SchDoc", "altium/divider.netlist.SchLib", "altium/divider.netlist.PrjPcb"}},
        {"project save", {"--load-test", "divider.netlist.json", "--save-project", "p.scprj"}, {"p.scprj"}},
        {"image pipeline BOM and netlist",
         {"--phase3-test", "page.refdes.json", "page.bom.csv", "page.netlist.json"},
         {"page.bom.csv", "page.netlist.json"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const clitest::ProcessRun good = clitest::runProcess(exe, c.args, env, dir.path());
        ASSERT_EQ(good.status, 0) << good.err.toStdString();
        QList<QByteArray> before;
        for (const QString& output : c.outputs) {
            before.append(bytesOf(dir.filePath(output)));
            EXPECT_FALSE(before.last().isEmpty()) << output.toStdString();
        }
        for (const qint64 limit : {qint64(0), qint64(100)}) {
            const clitest::ProcessRun full = clitest::runProcess(exe, c.args, env, dir.path(), limit);
            EXPECT_GT(full.status, 0) << "limit " << limit << "\n" << full.out.toStdString();
            EXPECT_TRUE(full.err.contains("File too large")) << "limit " << limit << "\n" << full.err.toStdString();
            EXPECT_FALSE(full.err.contains("Unknown error")) << full.err.toStdString();
            for (int i = 0; i < c.outputs.size(); ++i)
                EXPECT_EQ(bytesOf(dir.filePath(c.outputs.at(i))), before.at(i)) << c.outputs.at(i).toStdString();
            // Nothing half-written is left beside the outputs.
            for (const QString& output : c.outputs) {
                const QFileInfo info(dir.filePath(output));
                const QStringList beside = info.dir().entryList({info.fileName() + "*"}, QDir::Files | QDir::Hidden);
                EXPECT_EQ(beside, QStringList{info.fileName()});
            }
        }
    }
}

// The files of one export are replaced together: when the library cannot be written (a folder
// stands where it belongs) the document of the earlier export is still there as it was.
TEST(FullDisk, AnExportReplacesAllItsFilesOrNone)
{
    QTemporaryDir dir;
    const QString exe = clitest::installPrivateCopy(dir.path());
    ASSERT_FALSE(exe.isEmpty());
    ASSERT_TRUE(QFile::copy(kInputs + "/divider.netlist.json", dir.filePath("divider.netlist.json")));
    const QProcessEnvironment env = clitest::headlessEnvironment(dir.filePath("home"));
    const QStringList args{"--load-test", "divider.netlist.json", "--export-altium", "altium"};
    ASSERT_EQ(clitest::runProcess(exe, args, env, dir.path()).status, 0);
    const QString doc = dir.filePath("altium/divider.netlist.SchDoc");
    const QString lib = dir.filePath("altium/divider.netlist.SchLib");
    const QByteArray before = bytesOf(doc);
    ASSERT_FALSE(before.isEmpty());
    // The second export is of another drawing under the same name: its document differs.
    ASSERT_TRUE(QFile::remove(dir.filePath("divider.netlist.json")));
    ASSERT_TRUE(QFile::copy(kInputs + "/full.netlist.json", dir.filePath("divider.netlist.json")));
    ASSERT_TRUE(QFile::remove(lib));
    ASSERT_TRUE(QDir().mkdir(lib));
    const clitest::ProcessRun blocked = clitest::runProcess(exe, args, env, dir.path());
    EXPECT_GT(blocked.status, 0) << blocked.out.toStdString();
    EXPECT_TRUE(blocked.err.contains("could not write altium/divider.netlist.SchLib: the target exists and is not a "
                                     "regular file"))
        << blocked.err.toStdString();
    EXPECT_EQ(bytesOf(doc), before);
    EXPECT_EQ(QDir(dir.filePath("altium")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"divider.netlist.PrjPcb", "divider.netlist.SchDoc", "divider.netlist.SchLib"}))
        << "nothing half-written is left";
    // Once the library can be written, the whole set is the new drawing's.
    ASSERT_TRUE(QDir().rmdir(lib));
    ASSERT_EQ(clitest::runProcess(exe, args, env, dir.path()).status, 0);
    EXPECT_NE(bytesOf(doc), before);
    EXPECT_FALSE(bytesOf(lib).isEmpty());
}

// In a shared folder (sticky bit) where one old file of the set belongs to another user, that file
// cannot be replaced: the export finds out before it replaces any, says so, and the old set stays
// whole. Run as an unprivileged user, which only the superuser can arrange.
TEST(FullDisk, AnExportInASharedFolderLeavesTheOldSetWhole)
{
    const QString setpriv = QStringLiteral("/usr/bin/setpriv");
    if (::geteuid() != 0 || !QFileInfo(setpriv).isExecutable())
        GTEST_SKIP() << "needs the superuser and setpriv to run the export as another user";
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::setPermissions(dir.path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                          QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup));
    const QString exe = clitest::installPrivateCopy(dir.path());
    ASSERT_FALSE(exe.isEmpty());
    ASSERT_TRUE(QFile::copy(kInputs + "/divider.netlist.json", dir.filePath("divider.netlist.json")));
    const QString home = dir.filePath("home");
    const QString shared = dir.filePath("altium");
    for (const QString& folder : {home, shared}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), folder == shared ? 01777 : 0777), 0);
    }
    const QProcessEnvironment env = clitest::headlessEnvironment(home);
    const QStringList asNobody{"--reuid=65534", "--regid=65534",        "--clear-groups",  exe,
                               "--load-test",   "divider.netlist.json", "--export-altium", "altium"};
    const clitest::ProcessRun first = clitest::runProcess(setpriv, asNobody, env, dir.path());
    ASSERT_EQ(first.status, 0) << first.err.toStdString();
    const QStringList set{"divider.netlist.PrjPcb", "divider.netlist.SchDoc", "divider.netlist.SchLib"};
    QList<QByteArray> before;
    for (const QString& name : set)
        before.append(bytesOf(dir.filePath("altium/" + name)));
    // The library now belongs to someone else, who lets everyone write it (so that only the
    // rename over it fails); the drawing to export differs.
    const QByteArray lib = QFile::encodeName(dir.filePath("altium/divider.netlist.SchLib"));
    ASSERT_EQ(::chown(lib.constData(), 0, 0), 0);
    ASSERT_EQ(::chmod(lib.constData(), 0666), 0);
    ASSERT_TRUE(QFile::remove(dir.filePath("divider.netlist.json")));
    ASSERT_TRUE(QFile::copy(kInputs + "/full.netlist.json", dir.filePath("divider.netlist.json")));

    const clitest::ProcessRun blocked = clitest::runProcess(setpriv, asNobody, env, dir.path());
    EXPECT_EQ(blocked.status, 3) << blocked.out.toStdString();
    EXPECT_TRUE(blocked.err.contains("altium/divider.netlist.SchLib: the file belongs to another user in a shared "
                                     "folder and cannot be replaced; no file of the set was replaced"))
        << blocked.err.toStdString();
    for (int i = 0; i < set.size(); ++i)
        EXPECT_EQ(bytesOf(dir.filePath("altium/" + set.at(i))), before.at(i)) << set.at(i).toStdString();
    EXPECT_EQ(QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), set)
        << "nothing half-written is left";
}
