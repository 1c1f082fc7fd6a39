// Feeds arbitrary bytes to the ".epw" reader: as text, and as a file, so that inputs beginning
// with "PK" also reach the ZIP-wrapped branch.
#include "fetch/epwfile.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    parseEpw(QString::fromUtf8(bytes), &error);

    static QTemporaryDir dir;
    if (!dir.isValid())
        return 0;
    const QString path = dir.filePath(QStringLiteral("input.epw"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(bytes);
    file.close();
    loadEpwFile(path, &error);
    return 0;
}
