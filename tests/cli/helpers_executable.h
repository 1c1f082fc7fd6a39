#pragma once

// Runs of the real executable: a private copy beside a copy of its configuration folder, with
// settings of its own, so that a run writes nothing outside the test's folder.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace clitest {

// Writes a whole file, its folder made first; false on failure.
bool writeBytes(const QString& path, const QByteArray& bytes);
// A whole file's bytes; empty when it cannot be read.
QByteArray bytesOf(const QString& path);

bool copyTree(const QString& from, const QString& to);

// Copies the built executable (`program` in the build's binary folder: the shipped "kelvora"
// unless told) to "<folder>/app/kelvora" with the modules it opens beside itself, and the
// configuration folder beside it unless one is there already; returns the executable's path,
// empty when a copy failed.
QString installPrivateCopy(const QString& folder, const QString& program = QStringLiteral("kelvora"));

struct ProcessRun
{
    int status = -1; // -1 when the process crashed or did not finish
    QString out;
    QString err;
};

// This process's environment, made headless (offscreen, no display), settings under settingsHome.
QProcessEnvironment headlessEnvironment(const QString& settingsHome);

// An environment whose display platform does not exist: creating any QApplication aborts the
// process, so a clean exit shows that a run finished before one was created.
QProcessEnvironment applicationlessEnvironment();

// Runs exe with env from workingDir (the current folder when empty); a run that does not finish
// in timeoutMs (two minutes unless given) is killed and counts as a failure. A non-negative fileSizeLimit caps every file
// the run writes at that many bytes, as a full disk would (the forked child sets RLIMIT_FSIZE
// and ignores SIGXFSZ, so a write past the limit fails with EFBIG instead of killing it).
// A non-negative addressSpaceLimit caps the run's virtual memory (RLIMIT_AS), so that an input
// that would take more ends the run with an allocation failure instead of filling the machine;
// builds with AddressSanitizer, which reserves terabytes of address space, ignore it.
ProcessRun runProcess(const QString& exe, const QStringList& args, const QProcessEnvironment& env,
                      const QString& workingDir = QString(), qint64 fileSizeLimit = -1, int timeoutMs = 120000,
                      qint64 addressSpaceLimit = -1);

// Runs exe headless (offscreen, no display) with its settings under settingsHome, from
// workingDir.
ProcessRun runHeadless(const QString& exe, const QStringList& args, const QString& settingsHome,
                       const QString& workingDir);

} // namespace clitest
