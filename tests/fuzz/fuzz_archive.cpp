// Feeds arbitrary bytes to ProjectArchive::open through a file. Each input is opened twice: as
// it is, and with the CRC-32 of every entry recomputed, so that mutated entry contents get past
// the checksum and reach the manifest, view-state and netlist readers.
#include "model/project.h"
#include "model/zipformat.h"
#include "session/idestate.h"
#include "session/projectarchive.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

void writeLe32(QByteArray& bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

// Recomputes the CRC-32 in the central directory (and the local header) of every stored entry
// whose records lie inside the input. Returns false when nothing changed.
bool fixCrcs(QByteArray& zip)
{
    using namespace zipformat;
    if (zip.size() < kEndRecordSize)
        return false;
    const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0 || end + kEndRecordSize > zip.size())
        return false;
    const int count = readLe16(zip.constData() + end + 10);
    qsizetype pos = readLe32(zip.constData() + end + 16);
    bool changed = false;
    for (int i = 0; i < count; ++i) {
        if (pos < 0 || pos + kCentralHeaderSize > end)
            break;
        const char* r = zip.constData() + pos;
        if (readLe32(r) != kCentralHeaderSignature)
            break;
        const qsizetype size = readLe32(r + 20);
        const qsizetype local = readLe32(r + 42);
        const qsizetype next = pos + kCentralHeaderSize + readLe16(r + 28) + readLe16(r + 30) + readLe16(r + 32);
        if (readLe16(r + 10) == kMethodStored && local + kLocalHeaderSize <= zip.size()) {
            const char* h = zip.constData() + local;
            const qsizetype data = local + kLocalHeaderSize + readLe16(h + 26) + readLe16(h + 28);
            if (data + size <= zip.size()) {
                const quint32 crc = zipCrc32(zip.mid(data, size));
                if (crc != readLe32(r + 16)) {
                    writeLe32(zip, pos + 16, crc);
                    writeLe32(zip, local + 14, crc);
                    changed = true;
                }
            }
        }
        pos = next;
    }
    return changed;
}

void openOnce(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(bytes);
    file.close();
    Project project;
    IdeState ide;
    QString error;
    ProjectArchive::open(path, &project, &ide, &error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        return 0;
    const QString path = dir.filePath(QStringLiteral("input.scprj"));
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    openOnce(path, bytes);
    if (fixCrcs(bytes))
        openOnce(path, bytes);
    return 0;
}
