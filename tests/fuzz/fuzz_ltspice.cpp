// Feeds arbitrary bytes to the LTspice schematic reader and, when it reads them, writes the
// result as Altium records and compound files in memory: whatever a file holds, the reader
// ends with a clear result, its nets agree with its pins, and the writers take what it made.
#include "io/altiumschexporter.h"
#include "io/altiumschlib.h"
#include "io/compoundfile.h"
#include "io/ltspiceascimporter.h"
#include "model/project.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

const QString& inputPath()
{
    static const QString path = [] {
        const QString p =
            QDir::temp().filePath(QStringLiteral("fuzz_ltspice_%1.asc").arg(QCoreApplication::applicationPid()));
        std::atexit([] { QFile::remove(inputPath()); });
        return p;
    }();
    return path;
}

[[noreturn]] void broken(const char* what, const QString& detail)
{
    std::fprintf(stderr, "fuzz_ltspice: %s: %s\n", what, qPrintable(detail));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        QFile file(inputPath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    Project project;
    QString error;
    if (!importLtspiceAsc(inputPath(), &project, &error)) {
        if (error.isEmpty() || !project.components.isEmpty() || !project.nets.isEmpty())
            broken("failure without a message or with content", error);
        return 0;
    }
    if (project.components.isEmpty())
        broken("success without components", QString());
    for (const Component& c : project.components) {
        for (const ComponentPin& pin : c.pins) {
            const int n = project.indexOfNet(pin.net);
            if (n < 0 || !project.nets.at(n).pins.contains(qMakePair(c.refdes, pin.number)))
                broken("pin not on its net", c.refdes + QLatin1Char('/') + pin.number + QLatin1Char(' ') + pin.net);
        }
    }
    const QStringList records = altiumSchematicRecords(project, nullptr, QStringLiteral("f.SchLib"));
    writeCompoundFileStreams({{QStringLiteral("FileHeader"), serializeAltiumRecords(records)}});
    writeAltiumSchLib(collectAltiumLibComponents(project, nullptr));
    return 0;
}
