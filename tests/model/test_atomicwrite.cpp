// The checked writer never puts a regular file in place of something that is not one: a folder,
// a FIFO, a device, or a link to any of them is refused with a message and left as it was; a
// link to a regular file is written through and stays a link.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "model/atomicwrite.h"

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(CheckedFileWriter, RefusesTargetsThatAreNoRegularFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(dir.filePath("folder")));

    const struct
    {
        const char* name;
        const char* linkTo; // empty: the name itself is the special file
    } cases[] = {
        {"fifo", ""},
        {"folder", ""},
        {"link-to-fifo", "fifo"},
        {"link-to-folder", "folder"},
        {"link-to-null", "/dev/null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        if (*c.linkTo) {
            const QString target = QString(c.linkTo).startsWith('/') ? QString(c.linkTo) : dir.filePath(c.linkTo);
            ASSERT_TRUE(QFile::link(target, path));
        }
        const QFileInfo before(path);
        QString error;
        EXPECT_FALSE(saveBinaryAtomically(
            path, "replaced",
            [&](SaveStep step, const QString& reason) {
                EXPECT_EQ(step, SaveStep::Open);
                return path + ": " + reason;
            },
            &error));
        EXPECT_TRUE(error.contains("not a regular file")) << error.toStdString();
        const QFileInfo after(path);
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.isDir(), before.isDir());
        EXPECT_FALSE(after.isFile());
    }
    const QStringList left =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    EXPECT_EQ(left, QStringList({"fifo", "folder", "link-to-fifo", "link-to-folder", "link-to-null"}))
        << "no temporary file is left";
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(CheckedFileWriter, WritesThroughALinkToARegularFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString real = dir.filePath("real.txt");
    const QString link = dir.filePath("link.txt");
    {
        QFile f(real);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    ASSERT_TRUE(QFile::link(real, link));

    CheckedFileWriter writer(link);
    ASSERT_TRUE(writer.open()) << writer.errorString().toStdString();
    ASSERT_TRUE(writer.write("new"));
    ASSERT_TRUE(writer.commit()) << writer.errorString().toStdString();

    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(bytesOf(real), "new");

    // A plain new file and a dangling link's name are written as before.
    const QString fresh = dir.filePath("fresh.txt");
    EXPECT_TRUE(saveBinaryAtomically(
        fresh, "fresh", [](SaveStep, const QString& reason) { return reason; }, nullptr));
    EXPECT_EQ(bytesOf(fresh), "fresh");
}
