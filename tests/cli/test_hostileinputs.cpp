// Inputs that are no ordinary file, through the real executable: each reader ends at once with a
// message naming the file and why, whatever the file is (a device that never ends, a FIFO no one
// writes to, a folder, a file over the size cap).
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "helpers_executable.h"

TEST(HostileInputs, EveryReaderRefusesWhatIsNoBoundedFile)
{
    QTemporaryDir dir;
    const QString exe = clitest::installPrivateCopy(dir.path());
    ASSERT_FALSE(exe.isEmpty());
    const QProcessEnvironment env = clitest::headlessEnvironment(dir.filePath("home"));

    // Each kind under each name a reader is chosen by.
    const auto make = [&](const QString& kind, const QString& name) {
        const QString path = dir.filePath(kind + "/" + name);
        QDir().mkpath(dir.filePath(kind));
        if (kind == "zero")
            EXPECT_TRUE(QFile::link("/dev/zero", path));
        else if (kind == "fifo")
            EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == "folder")
            EXPECT_TRUE(QDir().mkpath(path));
        else { // a sparse file just over the cap: no disk space used
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            EXPECT_TRUE(f.resize((qint64(512) << 20) + 1));
        }
        return path;
    };
    const struct
    {
        const char* kind;
        const char* why;
    } kinds[] = {{"zero", "is not a regular file"},
                 {"fifo", "is not a regular file"},
                 {"folder", "is not a regular file"},
                 {"huge", "is larger than 512 MiB"}};
    const struct
    {
        const char* name;
        QStringList args; // "%1" stands for the file
    } readers[] = {
        {"in.netlist.json", {"--load-test", "%1"}},
        {"in.scprj", {"--open-project", "%1"}},
        {"in.kicad_sym", {"--rewrite-symbol", "%1", "out.kicad_sym"}},
    };
    for (const auto& k : kinds) {
        for (const auto& r : readers) {
            const QString path = make(k.kind, r.name);
            QStringList args = r.args;
            args.replaceInStrings("%1", path);
            SCOPED_TRACE(std::string(k.kind) + " " + r.name);
            const clitest::ProcessRun run = clitest::runProcess(exe, args, env, dir.path());
            EXPECT_GT(run.status, 0) << run.out.toStdString();
            EXPECT_TRUE(run.err.contains(k.why) || run.out.contains(k.why)) << run.out.toStdString() << "\n"
                                                                            << run.err.toStdString();
            EXPECT_FALSE(QFile::exists(dir.filePath("out.kicad_sym")));
        }
    }
}
