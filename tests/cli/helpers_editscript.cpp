/*
 * Gives edit-script tests private settings and configuration, and captures what a callable prints.
 * An IsolatedApp changes process-wide state, so it has to exist before the code under test reads
 * its settings. captureOutput swaps the process's own descriptors around one call, and
 * linesStartingWith picks lines out of the text it returns.
 */
#include "helpers_editscript.h"

#include "canvas/displayflags.h"
#include "session/projectsession.h"
#include "testsettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace edittest {

IsolatedApp::IsolatedApp()
{
    EXPECT_TRUE(dir.isValid());
    isolateUserSettings(dir.filePath("settings"));
    EXPECT_TRUE(copyTree(QStringLiteral(KELVORA_BIN_DIR "/config"), dir.filePath("app/config")));
    ProjectSession::setApplicationFolder(dir.filePath("app"));
    // These flags are shared by the whole process, so values set by an earlier test would
    // otherwise carry over into this one.
    canvasDisplayFlags() = CanvasDisplayFlags();
}

IsolatedApp::~IsolatedApp()
{
    ProjectSession::setApplicationFolder(QString());
}

QString IsolatedApp::writeSample() const
{
    const QString netlist = path("doc.netlist.json");
    QString error;
    EXPECT_TRUE(sampleDocument().saveNetlistJson(netlist, path("doc.bom.csv"), &error)) << error.toStdString();
    return netlist;
}

Captured captureOutput(const std::function<int()>& run)
{
    QTemporaryFile outFile;
    QTemporaryFile errFile;
    Captured c;
    if (!outFile.open() || !errFile.open()) {
        ADD_FAILURE() << "cannot create capture files";
        return c;
    }
    // Text still buffered by stdio would otherwise be flushed into the capture files later.
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = dup(1);
    const int savedErr = dup(2);
    dup2(outFile.handle(), 1);
    dup2(errFile.handle(), 2);
    c.status = run();
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
    // Descriptors 1 and 2 shared these files' offsets, which now stand at the end of the output;
    // reading starts over from the beginning.
    outFile.seek(0);
    errFile.seek(0);
    c.out = QString::fromLocal8Bit(outFile.readAll());
    c.err = QString::fromLocal8Bit(errFile.readAll());
    return c;
}

QStringList linesStartingWith(const QString& text, const QString& start)
{
    QStringList found;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.startsWith(start))
            found.append(line);
    }
    return found;
}

} // namespace edittest
