// Feeds arbitrary bytes to ZipReader: open from memory, list the entries, read every one of them.
#include "model/zipreader.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    ZipReader reader(std::move(buffer));
    if (!reader.ok())
        return 0;
    for (const QString& name : reader.entryNames()) {
        QString error;
        reader.read(name, &error);
        reader.readStored(name, &error);
    }
    return 0;
}
