// Feeds arbitrary bytes to the BOM CSV readers: the record splitter, the sheet sidecar and the
// BOM list import (every layout is told apart by the header these bytes give). Fields read back
// as written, and no part exceeds the budget or keeps a control character.
#include "model/bomcsv.h"
#include "model/project.h"

#include "importcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString header;
    const QList<QStringList> records = readCsvRecords(decodeCsvBytes(bytes), &header);
    csvSeparatorOf(header);
    normalizedCsvHeader(header);
    for (const QStringList& record : records) {
        for (const QString& field : record) {
            splitRefdes(field);
            classForBomReference(field);
            // What the writer quotes (and guards against formulas), the splitter gives back.
            if (splitCsvLine(csvField(field)) != QStringList{field})
                importBroken("field does not read back as written", field);
        }
    }

    const QString& path = fuzzInputPath(".bom.csv");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(bytes);
    }
    QString error;
    Project sidecar;
    if (!loadBomCsvSidecar(path, sidecar, nullptr, &error) && error.isEmpty())
        importBroken("sidecar failure without a message", QString());
    Project list;
    error.clear();
    if (!importBomListCsv(path, list, nullptr, &error) && error.isEmpty())
        importBroken("list failure without a message", QString());
    if (list.components.size() > kMaxBomReferences)
        importBroken("more parts than the reference budget", QString::number(list.components.size()));
    for (const Component& c : list.components) {
        if (holdsControlCharacters(c.refdes) || holdsControlCharacters(c.value) || holdsControlCharacters(c.cls))
            importBroken("control character in a part", c.refdes);
    }
    return 0;
}
