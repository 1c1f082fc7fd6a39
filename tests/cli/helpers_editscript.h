#pragma once

// Fixtures of the edit-script and drift tests: a small netlist document, a folder with the
// configuration and settings of its own, and capture of what a run writes to stdout/stderr.

#include "editsample.h"
#include "helpers_executable.h"
#include "model/project.h"

#include <QString>
#include <QTemporaryDir>

#include <functional>

namespace edittest {

// Settings and the configuration folder ("config" copied from the build) in a private folder;
// every session reads both from there while this object lives.
class IsolatedApp
{
public:
    IsolatedApp();
    ~IsolatedApp();

    QString path(const QString& name) const { return dir.filePath(name); }
    // Writes sampleDocument() as "doc.netlist.json" (with its BOM) and returns the path.
    QString writeSample() const;

private:
    QTemporaryDir dir;
};

// What a call wrote to the process's standard output and error, and its result.
struct Captured
{
    int status = -1;
    QString out;
    QString err;
};
Captured captureOutput(const std::function<int()>& run);

// The lines of `text` that begin with `start`.
QStringList linesStartingWith(const QString& text, const QString& start);

using clitest::copyTree;

} // namespace edittest
