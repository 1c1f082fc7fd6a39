// The checked writer never puts a regular file in place of something that is not one: a folder,
// a FIFO, a device, or a link to any of them is refused with a message and left as it was; a
// link to a regular file is written through and stays a link. The files of one set replace their
// targets together or not at all.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

#include <gtest/gtest.h>

#include <QScopeGuard>

#include <iostream>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "helpers_files.h"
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

// The program's own files (its caches) are written as new files of the owner's alone under the
// name itself: a link planted at the name is replaced, and nothing is written where it points.
TEST(CheckedFileWriter, APrivateFileTakesTheNameItselfAndIsTheOwnersAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString victim = dir.filePath("victim.txt");
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the user's");
    }
    const QString nowhere = dir.filePath("nowhere.txt");
    const struct
    {
        const char* name;
        QString linkTo; // empty: a plain file anyone may write stands there
    } cases[] = {
        {"link-to-a-file", victim},
        {"dangling-link", nowhere},
        {"open-file", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        if (c.linkTo.isEmpty()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("old");
            f.close();
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0);
        } else {
            ASSERT_TRUE(QFile::link(c.linkTo, path));
        }
        QString error;
        ASSERT_TRUE(saveBinaryAtomically(
            path, "cache", [](SaveStep, const QString& reason) { return reason; }, &error, WriteTarget::PrivateFile))
            << error.toStdString();
        struct stat st;
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(bytesOf(path), "cache");
    }
    EXPECT_EQ(bytesOf(victim), "the user's");
    EXPECT_FALSE(QFileInfo::exists(nowhere));
    // What is no regular file is refused as before.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("folder")));
    EXPECT_FALSE(saveBinaryAtomically(
        dir.filePath("folder"), "cache", [](SaveStep, const QString& reason) { return reason; }, nullptr,
        WriteTarget::PrivateFile));
    EXPECT_TRUE(QFileInfo(dir.filePath("folder")).isDir());
}

// Sets or clears the immutable flag of a file, which even the superuser cannot rename over;
// false where the file system or the user cannot.
bool setImmutable(const QString& path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

// A set whose last file cannot be written (a full disk, a target that is a folder) replaces none
// of its targets and leaves no temporary file; one whose last target refuses to be replaced once
// the first was puts the first back and says so; a set that can be written replaces them all.
TEST(CheckedFileSet, ReplacesEveryTargetOrNone)
{
    const struct
    {
        const char* what;
        bool projectIsFolder;
        rlim_t fileSizeLimit; // 0: none
        bool immutableProject;
        bool written;
        const char* reason;
    } cases[] = {
        {"the disk fills up on the last file", false, 4096, false, false, "File too large"},
        {"the last target is a folder", true, 0, false, false, "not a regular file"},
        {"the last target refuses the rename", false, 0, true, false, "; the files replaced before it were put back"},
        {"every file fits", false, 0, false, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString doc = dir.filePath("board.doc");
        const QString project = dir.filePath("board.project");
        ASSERT_TRUE(writeFileBytes(doc, "old document"));
        if (c.projectIsFolder)
            ASSERT_TRUE(QDir().mkpath(project));
        else
            ASSERT_TRUE(writeFileBytes(project, "old project"));
        const auto mutableAgain = qScopeGuard([&] {
            if (c.immutableProject)
                setImmutable(project, false);
        });

        bool written = false;
        QString failedPath;
        QString reason;
        {
            std::optional<FileSizeLimit> limit;
            if (c.fileSizeLimit > 0)
                limit.emplace(c.fileSizeLimit);
            CheckedFileSet files;
            CheckedFileWriter& first = files.add(doc);
            CheckedFileWriter& last = files.add(project, true);
            written = first.write("new document") && last.write(QByteArray(8192, 'p'));
            // Made unreplaceable once written, as a file can become between the checks and the renames.
            if (c.immutableProject && !setImmutable(project, true)) {
                std::cout << "skipped \"" << c.what << "\": no immutable files here\n";
                continue;
            }
            written = written && files.commit();
            const CheckedFileWriter* failed = files.failed() ? files.failed() : &last;
            failedPath = failed->path();
            reason = failed->errorString();
        }
        EXPECT_EQ(written, c.written);
        if (c.written) {
            EXPECT_EQ(readFileBytes(doc), "new document");
            EXPECT_EQ(readFileBytes(project), QByteArray(8192, 'p'));
        } else {
            EXPECT_EQ(failedPath, project);
            EXPECT_TRUE(reason.contains(QLatin1String(c.reason))) << reason.toStdString();
            EXPECT_EQ(readFileBytes(doc), "old document");
            if (!c.projectIsFolder) {
                EXPECT_EQ(readFileBytes(project), "old project");
            }
        }
        const QStringList left =
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        EXPECT_EQ(left, QStringList({"board.doc", "board.project"})) << "no temporary file is left";
    }
}
