#include "cli/importltspicemode.h"

#include "cli/headlesssession.h"
#include "cli/loaddocument.h"
#include "cli/projectreport.h"
#include "io/ltspicefile.h"
#include "model/project.h"
#include "session/projectarchive.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

int runImportLtspice(const QString& path)
{
    if (ltspiceFileKind(path) == LtspiceFileKind::None) {
        const QString suffix = QFileInfo(path).suffix().toLower();
        writeModeLine(stderr,
                      QStringLiteral("--import-ltspice: unknown extension '") + suffix +
                          QStringLiteral("' (expected .asc or .net)"));
        return 64;
    }
    // The road the window and --load-test take (the drawing fitted to the grid, its parts given
    // their symbols, the sheet landed), so that every mode reports the one sheet a file gives.
    HeadlessSession headless;
    QString error;
    if (!loadHeadlessDocument(headless.session(), path, &error) || !headless.session().project()) {
        writeModeLine(stderr, QStringLiteral("import-ltspice FAILED: ") + error);
        return 2;
    }
    Project& project = *headless.session().project();
    writeModeLine(stdout, QStringLiteral("import-ltspice OK: ") + path);
    const auto counts = [](const Project& p) {
        return QStringLiteral("components=%1 nets=%2 pins=%3 segments=%4")
            .arg(p.components.size())
            .arg(p.nets.size())
            .arg(p.pinCount())
            .arg(segmentCount(p));
    };
    writeModeLine(stdout, counts(project));

    // The archive is written and read back in a private folder of its own, made under an
    // unguessable name (a fixed name in the shared temporary folder could be a link someone
    // planted) and removed when the run ends: the mode checks the round trip and keeps no copy.
    QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("kelvora-import-XXXXXX")));
    if (!folder.isValid()) {
        writeModeLine(stderr,
                      QStringLiteral("import-ltspice: round-trip save failed: cannot create a folder in %1: %2")
                          .arg(QDir::tempPath(), folder.errorString()));
        return 3;
    }
    // The landed sheet is the project's only one: the archive holds it as its first.
    project.storeActiveSheet();
    ProjectArchive archive;
    archive.project = &project;
    archive.path = folder.filePath(QStringLiteral("imported.scprj"));
    if (!archive.save(&error)) {
        writeModeLine(stderr, QStringLiteral("import-ltspice: round-trip save failed: ") + error);
        return 3;
    }
    Project readBack;
    if (!ProjectArchive::open(archive.path, &readBack, nullptr, &error)) {
        writeModeLine(stderr, QStringLiteral("import-ltspice: round-trip read-back failed: ") + error);
        return 3;
    }
    if (counts(readBack) != counts(project)) {
        writeModeLine(stderr,
                      QStringLiteral("import-ltspice: round-trip changed the project: saved %1, read back %2")
                          .arg(counts(project), counts(readBack)));
        return 3;
    }
    writeModeLine(stdout, QStringLiteral("round-trip OK: saved as a project and read back alike"));
    return 0;
}
