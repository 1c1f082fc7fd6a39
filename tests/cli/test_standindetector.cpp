// The stand-in detector shipped beside the executable, run as the image import runs it: what it
// hands over, and how it writes into an output folder where others may have planted links.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "helpers_executable.h"

namespace {

using clitest::writeBytes;

const QString kScript = QStringLiteral(KELVORA_BIN_DIR "/scripts/test_mono_paddle_vl_v4.py");
const QByteArray kDetections = R"({"boxes": [{"class": "resistor", "refdes": "R1", "bbox": [1, 2, 3, 4]}]})";

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

} // namespace

class StandInDetector : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QFile::exists(kScript));
        ASSERT_TRUE(QDir().mkpath(out()));
        ASSERT_TRUE(writeBytes(dir.filePath("page.png"), "not looked at"));
        ASSERT_TRUE(writeBytes(dir.filePath("page.refdes.json"), kDetections));
        ASSERT_TRUE(writeBytes(victim(), "the victim's own bytes"));
    }
    QString out() const { return dir.filePath("out"); }
    QString target() const { return out() + "/page.refdes.json"; }
    QString victim() const { return dir.filePath("victim.txt"); }
    clitest::ProcessRun run(qint64 fileSizeLimit = -1) const
    {
        return clitest::runProcess(QStringLiteral("/usr/bin/python3"),
                                   {kScript, dir.filePath("page.png"), "--out-dir", out(), "--device", "cpu"},
                                   QProcessEnvironment::systemEnvironment(), dir.path(), fileSizeLimit);
    }
    // Everything in the output folder but the target: what a run left behind.
    QStringList leftovers() const
    {
        QStringList names = QDir(out()).entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        names.removeAll("page.refdes.json");
        return names;
    }

    QTemporaryDir dir;
};

// Links planted at the names the detector writes (the target itself, or the fixed ".part" name
// an earlier version used) are never followed: the victim keeps its bytes and the target is a
// regular file holding the detections.
TEST_F(StandInDetector, PlantedLinksAreNeverFollowed)
{
    struct Case
    {
        const char* name;
        const char* link; // beside the target, pointing at the victim
    };
    for (const Case& c : {Case{"link at the target", "page.refdes.json"},
                          Case{"link at the old temporary name", "page.refdes.json.part"}}) {
        SCOPED_TRACE(c.name);
        QFile::remove(target());
        QFile::remove(out() + "/page.refdes.json.part");
        ASSERT_TRUE(QFile::link(victim(), out() + "/" + c.link));
        const clitest::ProcessRun r = run();
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.endsWith("PROGRESS 75\n")) << r.out.toStdString();
        EXPECT_EQ(readBytes(victim()), "the victim's own bytes");
        const QFileInfo written(target());
        EXPECT_FALSE(written.isSymLink());
        EXPECT_EQ(QJsonDocument::fromJson(readBytes(target())), QJsonDocument::fromJson(kDetections));
    }
}

// A target that is not a regular file is refused and left as it was; a full disk keeps the old
// target whole. Neither failure leaves a temporary file behind or reports success.
TEST_F(StandInDetector, FailedWritesKeepWhatWasThere)
{
    // A folder in the target's place.
    ASSERT_TRUE(QDir().mkpath(target()));
    clitest::ProcessRun r = run();
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.err, "Cannot write " + target() + ": it is not a regular file\n");
    EXPECT_TRUE(QFileInfo(target()).isDir());
    EXPECT_EQ(leftovers(), QStringList());
    ASSERT_TRUE(QDir(target()).removeRecursively());

    // A FIFO: opening it would block the import for ever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(target()).constData(), 0600), 0);
    r = run();
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.err, "Cannot write " + target() + ": it is not a regular file\n");
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(target()).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_TRUE(QFile::remove(target()));

    // A disk that fills up after 10 bytes.
    ASSERT_TRUE(writeBytes(target(), "an earlier run's detections"));
    r = run(10);
    EXPECT_EQ(r.status, 5);
    EXPECT_TRUE(r.err.startsWith("Cannot write " + target() + ": ")) << r.err.toStdString();
    EXPECT_EQ(readBytes(target()), "an earlier run's detections");
    EXPECT_EQ(leftovers(), QStringList());
}
