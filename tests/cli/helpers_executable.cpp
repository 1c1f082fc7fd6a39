/*
 * Installs a private copy of the program and runs it as a child process with a chosen environment,
 * working folder and limits, returning its status and output. installPrivateCopy comes first and
 * uses copyTree for the configuration; runHeadless then passes headlessEnvironment to runProcess,
 * which can also be called directly with limits or another environment. No state is kept between
 * calls except the files on disk, so a later install into the same folder builds on the first.
 */
#include "helpers_executable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>

namespace clitest {

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool copyTree(const QString& from, const QString& to)
{
    const QDir source(from);
    if (!source.exists() || !QDir().mkpath(to))
        return false;
    // Without QDir::Hidden the listing leaves out hidden entries, so they are not copied.
    const QFileInfoList entries = source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        // QFile::copy does not overwrite, so a target that already holds one of the files makes
        // the whole copy fail. What was copied before a failure stays in place.
        if (entry.isDir() ? !copyTree(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

QString installPrivateCopy(const QString& folder, const QString& program)
{
    const QString app = folder + QStringLiteral("/app");
    const QString exe = app + QStringLiteral("/kelvora");
    if (!QDir().mkpath(app))
        return QString();
    // The executable alone marks the install as done: a second call with the same folder copies no
    // modules and ignores `program`. Use a new folder to test another program.
    if (!QFileInfo::exists(exe)) {
        if (!QFile::copy(QStringLiteral(KELVORA_BIN_DIR "/") + program, exe))
            return QString();
        QFile(exe).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The modules the program opens beside itself on first use (image codecs, web page).
        const QDir bin(QStringLiteral(KELVORA_BIN_DIR));
        for (const QString& module : bin.entryList({QStringLiteral("kelvora_*.so")}, QDir::Files)) {
            if (!QFile::copy(bin.filePath(module), app + QLatin1Char('/') + module))
                return QString();
        }
    }
    if (!QFileInfo::exists(app + QStringLiteral("/config")) &&
        !copyTree(QStringLiteral(KELVORA_BIN_DIR "/config"), app + QStringLiteral("/config")))
        return QString();
    return exe;
}

QProcessEnvironment headlessEnvironment(const QString& settingsHome)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), settingsHome);
    // Files a mode writes to the temporary folder stay in the test's own folder.
    env.insert(QStringLiteral("TMPDIR"), QFileInfo(settingsHome).absolutePath());
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

QProcessEnvironment applicationlessEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

ProcessRun runProcess(const QString& exe, const QStringList& args, const QProcessEnvironment& env,
                      const QString& workingDir, qint64 fileSizeLimit, int timeoutMs, qint64 addressSpaceLimit)
{
    QProcess proc;
#if defined(__SANITIZE_ADDRESS__)
    addressSpaceLimit = -1;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    addressSpaceLimit = -1;
#endif
#endif
    if (fileSizeLimit >= 0 || addressSpaceLimit >= 0) {
        // Runs in the child between fork and exec: only async-signal-safe calls.
        proc.setChildProcessModifier([fileSizeLimit, addressSpaceLimit] {
            struct rlimit limit;
            // Resource limits and an ignored signal both survive exec, so what is set in the child
            // here still holds once the program runs.
            if (fileSizeLimit >= 0) {
                limit.rlim_cur = rlim_t(fileSizeLimit);
                // Lowering the hard limit too keeps an unprivileged child from raising its soft
                // limit again.
                limit.rlim_max = rlim_t(fileSizeLimit);
                ::setrlimit(RLIMIT_FSIZE, &limit);
                ::signal(SIGXFSZ, SIG_IGN);
            }
            if (addressSpaceLimit >= 0) {
                limit.rlim_cur = rlim_t(addressSpaceLimit);
                limit.rlim_max = rlim_t(addressSpaceLimit);
                ::setrlimit(RLIMIT_AS, &limit);
            }
        });
    }
    proc.setProcessEnvironment(env);
    if (!workingDir.isEmpty())
        proc.setWorkingDirectory(workingDir);
    proc.start(exe, args);
    ProcessRun r;
    // QProcess goes on reading both pipes while it waits, so a run with much output does not block
    // on a full pipe. The wait also returns false when the program could not be started; that case
    // is reported here as well, with status -1 and no output.
    if (!proc.waitForFinished(timeoutMs)) {
        proc.kill();
        proc.waitForFinished();
        ADD_FAILURE() << "kelvora did not finish: " << args.join(' ').toStdString();
        return r;
    }
    // After a crash the status stays -1, but the output written until then is still returned.
    if (proc.exitStatus() == QProcess::NormalExit)
        r.status = proc.exitCode();
    r.out = QString::fromLocal8Bit(proc.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(proc.readAllStandardError());
    return r;
}

ProcessRun runHeadless(const QString& exe, const QStringList& args, const QString& settingsHome,
                       const QString& workingDir)
{
    return runProcess(exe, args, headlessEnvironment(settingsHome), workingDir);
}

} // namespace clitest
