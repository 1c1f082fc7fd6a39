// Feeds arbitrary bytes as an edit script ("--test-edit") to a headless session on a small
// document: every run ends with one of the script's statuses, never a crash, and undoing every
// command it left on the stack gives back the components as they were loaded. The session reads
// its configuration, settings and symbol library from a private folder, and a "save" is sent
// there too, so no run touches a file outside it.
#include "cli/headlesssession.h"
#include "cli/testeditscript.h"
#include "editsample.h"
#include "model/project.h"
#include "session/projectsession.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QUndoStack>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// Longer scripts add nothing a fuzzer can reach and make each run slow.
constexpr size_t kMaxScriptBytes = 4096;

[[noreturn]] void broken(const char* what, const QString& detail)
{
    std::fprintf(stderr, "fuzz_editscript: %s: %s\n", what, qPrintable(detail));
    std::abort();
}

struct Fixture
{
    QTemporaryDir dir;
    QString netlist;
    QString library; // the symbol library "libpin" rewrites
    QByteArray libraryBytes;
    int quietStdout = -1;
    int realStdout = -1;
    // Kept from run to run: a new session reads every symbol library, which costs more than
    // most scripts. Each run loads the document afresh (which clears the undo stack); a run that
    // leaves the library changed gets a new session.
    std::unique_ptr<HeadlessSession> headless;
};

Fixture* fixture = nullptr;

bool copyFolder(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + source.mid(from.size());
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(source, target))
            return false;
    }
    return true;
}

// Every "save" writes into the private folder whatever path the script names.
QString confined(const QByteArray& bytes)
{
    static const QRegularExpression save(QStringLiteral("^\\s*save(\\s|$)"), QRegularExpression::CaseInsensitiveOption);
    QStringList parts = QString::fromUtf8(bytes).split(QLatin1Char(';'));
    for (QString& part : parts) {
        if (save.match(part).hasMatch())
            part = QStringLiteral("save ") + fixture->dir.filePath(QStringLiteral("saved.netlist.json"));
    }
    return parts.join(QLatin1Char(';'));
}

struct Placement
{
    QString refdes;
    QPointF xy;
    int rotation = 0;
    bool mirrored = false;
    bool operator==(const Placement&) const = default;
};

QList<Placement> placements(const Project& project)
{
    QList<Placement> out;
    for (const Component& c : project.components)
        out.append({c.refdes, c.xy, c.rotation, c.mirrored});
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: a static application torn down at exit outlives Qt's own thread data.
    new QApplication(*argc, *argv);
    static Fixture f;
    fixture = &f;
    if (!f.dir.isValid())
        broken("no temporary folder", QString());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, f.dir.filePath(QStringLiteral("settings")));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, f.dir.filePath(QStringLiteral("settings")));
    const QString appConfig = f.dir.filePath(QStringLiteral("app/config"));
    if (!copyFolder(QCoreApplication::applicationDirPath() + QStringLiteral("/config"), appConfig))
        broken("cannot copy the configuration folder", appConfig);
    ProjectSession::setApplicationFolder(f.dir.filePath(QStringLiteral("app")));
    f.library = appConfig + QStringLiteral("/symbols/Device.kicad_sym");
    QFile library(f.library);
    if (!library.open(QIODevice::ReadOnly))
        broken("no Device library", f.library);
    f.libraryBytes = library.readAll();

    f.netlist = f.dir.filePath(QStringLiteral("doc.netlist.json"));
    QString error;
    if (!edittest::sampleDocument().saveNetlistJson(f.netlist, f.dir.filePath(QStringLiteral("doc.bom.csv")), &error))
        broken("cannot write the document", error);
    // The script echoes every command; the fuzzer's own report stays on standard error.
    std::fflush(stdout);
    f.realStdout = dup(1);
    f.quietStdout = ::open("/dev/null", O_WRONLY);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxScriptBytes)
        return 0;
    const QString script = confined(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));

    if (!fixture->headless)
        fixture->headless = std::make_unique<HeadlessSession>();
    HeadlessSession& headless = *fixture->headless;
    QString error;
    if (!headless.session().loadNetlist(fixture->netlist, &error))
        broken("the document does not load", error);
    const QList<Placement> loaded = placements(*headless.session().project());

    std::fflush(stdout);
    dup2(fixture->quietStdout, 1);
    const int status = runTestEditScript({&headless.session(), headless.scene(), {}}, script);
    std::fflush(stdout);
    dup2(fixture->realStdout, 1);

    if (status != 0 && status != 4 && status != 5)
        broken("unexpected status", QString::number(status));
    const Project* project = headless.session().project();
    if (!project)
        broken("the document is gone", QString());

    QUndoStack* stack = headless.session().undoStack();
    while (stack->canUndo())
        stack->undo();
    if (placements(*headless.session().project()) != loaded)
        broken("undo does not give back the loaded components", script);

    // "libpin" rewrites the library file: the next run starts from the shipped one, in a session
    // that reads it again.
    QFile library(fixture->library);
    if (!library.open(QIODevice::ReadOnly) || library.readAll() != fixture->libraryBytes) {
        library.close();
        QFile::remove(fixture->library);
        if (!library.open(QIODevice::WriteOnly) || library.write(fixture->libraryBytes) != fixture->libraryBytes.size())
            broken("cannot restore the library", fixture->library);
        fixture->headless.reset();
    }
    return 0;
}
