#pragma once

// What the fuzz targets of the project readers check: whatever a file holds, the reader ends
// with a clear result, its nets agree with its pins, and the Altium writers take what it made.
#include "io/altiumschexporter.h"
#include "io/altiumschlib.h"
#include "io/compoundfile.h"
#include "model/project.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using ProjectReader = bool (*)(const QString& path, Project* project, QString* error);

[[noreturn]] inline void importBroken(const char* what, const QString& detail)
{
    std::fprintf(stderr, "fuzz: %s: %s\n", what, qPrintable(detail));
    std::abort();
}

// The file the bytes go to, one per process, removed at exit.
inline const QString& fuzzInputPath(const char* suffix)
{
    static QString path;
    if (path.isEmpty()) {
        path = QDir::temp().filePath(QStringLiteral("fuzz_%1").arg(QCoreApplication::applicationPid()) +
                                     QLatin1String(suffix));
        std::atexit([] { QFile::remove(path); });
    }
    return path;
}

// Writes the bytes to a file named with `suffix` and reads it back with `read`.
inline int checkProjectReader(const uint8_t* data, size_t size, const char* suffix, ProjectReader read)
{
    const QString& path = fuzzInputPath(suffix);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    Project project;
    QString error;
    if (!read(path, &project, &error)) {
        if (error.isEmpty() || !project.components.isEmpty() || !project.nets.isEmpty())
            importBroken("failure without a message or with content", error);
        return 0;
    }
    if (project.components.isEmpty())
        importBroken("success without components", QString());
    for (const Component& c : project.components) {
        for (const ComponentPin& pin : c.pins) {
            const int n = project.indexOfNet(pin.net);
            if (n < 0 || !project.nets.at(n).pins.contains(qMakePair(c.refdes, pin.number)))
                importBroken("pin not on its net",
                             c.refdes + QLatin1Char('/') + pin.number + QLatin1Char(' ') + pin.net);
        }
    }
    const QStringList records = altiumSchematicRecords(project, nullptr, QStringLiteral("f.SchLib"));
    writeCompoundFileStreams({{QStringLiteral("FileHeader"), serializeAltiumRecords(records)}});
    writeAltiumSchLib(collectAltiumLibComponents(project, nullptr));
    return 0;
}
