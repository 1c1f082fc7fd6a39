// Feeds arbitrary bytes to the part store as one of its library files, and class_to_symbol.json
// to the class table reader: both end with a result, never a crash.
#include "model/classtosymbol.h"
#include "symbols/custompartstore.h"

#include "importcheck.h"

#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString storeFile = dir.filePath(QStringLiteral("Fuzz.json"));
    {
        QFile file(storeFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(bytes);
    }
    CustomPartStore store;
    store.setDirectory(dir.path());
    store.load();
    for (const QString& mpn : {QStringLiteral(""), QStringLiteral("X"), QString::fromUtf8(bytes.left(32))}) {
        if (store.contains(mpn))
            store.get(mpn);
    }

    const QString table = dir.filePath(QStringLiteral("class_to_symbol.json"));
    QFile::remove(table);
    QFile::copy(storeFile, table);
    QString error;
    if (!ClassToSymbol::loadFile(table, &error) && error.isEmpty())
        importBroken("class table failure without a message", QString());
    ClassToSymbol::mappings();
    return 0;
}
