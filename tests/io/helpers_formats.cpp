/*
 * Supplies test fixtures, log capture and independent readers for compound files and Altium record
 * streams. The compound-file reader loads the sector table first, then the directory, then the
 * small-stream area, and last walks the directory tree to collect stream contents by path; a
 * separate check judges the shape of that tree. The same file can also go through Python's
 * olefile, which yields a digest per stream to compare with. Parse failures come back as a message
 * in the caller's error string.
 */
#include "helpers_formats.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

QString writeFixture(const QDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // EXPECT is used because the fatal ASSERT macros need a function returning void. A failed
    // write marks the test as failed, and the path is returned all the same.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    EXPECT_EQ(file.write(bytes), bytes.size());
    return path;
}

// ---- LogCatcher ----
namespace {

std::mutex& logMutex()
{
    static std::mutex m;
    return m;
}
// A Qt message handler is a plain function that carries no object, so the list, its lock and the
// former handler live in function statics. There is one slot for each, so the lifetimes of two
// catchers must not overlap.
QStringList& caught()
{
    static QStringList list;
    return list;
}
QtMessageHandler& previousHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}
void catchMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    // Messages may come from any thread, hence the lock. They are kept and not passed on to the
    // former handler.
    std::lock_guard<std::mutex> lock(logMutex());
    caught().append(text);
}

} // namespace

LogCatcher::LogCatcher()
{
    // The list is emptied before the handler is installed, so that nothing logged during this
    // catcher's life is wiped.
    caught().clear();
    previousHandler() = qInstallMessageHandler(catchMessage);
}

LogCatcher::~LogCatcher()
{
    qInstallMessageHandler(previousHandler());
}

QStringList LogCatcher::messages() const
{
    // The list is returned as a copy made under the lock, so the caller can go through it while
    // logging continues.
    std::lock_guard<std::mutex> lock(logMutex());
    return caught();
}

bool LogCatcher::contains(const QString& text) const
{
    // This matches a whole message, not a part of one.
    return messages().contains(text);
}

// ---- Compound files ----
namespace {

quint16 u16(const QByteArray& b, qsizetype at)
{
    // The three readers here do no bounds check; the caller must know that the bytes at the offset
    // exist.
    return qFromLittleEndian<quint16>(b.constData() + at);
}
qint32 i32(const QByteArray& b, qsizetype at)
{
    return qFromLittleEndian<qint32>(b.constData() + at);
}
quint64 u64(const QByteArray& b, qsizetype at)
{
    return qFromLittleEndian<quint64>(b.constData() + at);
}

// Sector numbers along a chain, or false when it leaves the table or loops.
bool walkChain(const QList<qint32>& table, qint32 first, QList<qint32>* chain)
{
    // The table maps a sector to its successor, and -2 ends the chain. With the table {1, 2, -2}
    // and first 0 the chain is 0, 1, 2. A first of -2 is a valid empty chain, while other negative
    // numbers fail. The set of seen sectors is what stops a loop.
    chain->clear();
    QSet<qint32> seen;
    for (qint32 s = first; s != -2;) {
        if (s < 0 || s >= table.size() || seen.contains(s))
            return false;
        seen.insert(s);
        chain->append(s);
        s = table.at(s);
    }
    return true;
}

QByteArray gather(const QByteArray& source, const QList<qint32>& chain, qsizetype unit, qsizetype offset)
{
    // For file sectors the offset is 512, as the header comes before sector 0: sector 3 starts at
    // 512 + 3 * 512 = 2048. Mini sectors are 64 bytes and start at 0 of the mini stream. A unit
    // past the end of the source adds fewer bytes or none, so the result can be shorter than the
    // chain suggests.
    QByteArray out;
    for (const qint32 s : chain)
        out.append(source.mid(offset + qsizetype(s) * unit, unit));
    return out;
}

int compareNames(const QString& a, const QString& b)
{
    // Compound files order names by length first and then by upper-case code units, so "Z" comes
    // before "AA".
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const ushort x = a.at(i).toUpper().unicode();
        const ushort y = b.at(i).toUpper().unicode();
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

} // namespace

bool readCfb(const QByteArray& bytes, CfbFile* file, QString* error)
{
    const auto fail = [&](const QString& why) {
        *error = why;
        return false;
    };
    if (bytes.size() < 512 || !bytes.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")))
        return fail(QStringLiteral("no compound-file signature"));
    // The sizes are stored as powers of two: 9 stands for 512-byte sectors and 6 for 64-byte mini
    // sectors. The fixed numbers in the rest of the function rely on this check.
    if (u16(bytes, 26) != 3 || u16(bytes, 30) != 9 || u16(bytes, 32) != 6)
        return fail(QStringLiteral("not version 3 with 512-byte sectors"));
    if (bytes.size() % 512 != 0)
        return fail(QStringLiteral("size is not a whole number of sectors"));
    file->fatSectors = i32(bytes, 44);
    file->firstDirSector = i32(bytes, 48);
    file->firstMiniFatSector = i32(bytes, 60);
    const qint32 miniFatSectors = i32(bytes, 64);
    const qint32 firstDifat = i32(bytes, 68);
    file->difatSectors = i32(bytes, 72);
    // The header takes the first 512 bytes and is not counted, so a file of 1536 bytes has sectors
    // 0 and 1.
    const qsizetype sectors = bytes.size() / 512 - 1;

    QList<qint32> fatSectorList;
    // The header has room for 109 FAT sector numbers; the rest are in DIFAT sectors. With 130 FAT
    // sectors, 109 come from here and 21 from the first DIFAT sector.
    for (int i = 0; i < 109 && fatSectorList.size() < file->fatSectors; ++i)
        fatSectorList.append(i32(bytes, 76 + 4 * i));
    qint32 difat = firstDifat;
    for (int d = 0; d < file->difatSectors; ++d) {
        if (difat < 0 || difat >= sectors)
            return fail(QStringLiteral("broken DIFAT chain"));
        const qsizetype base = 512 + qsizetype(difat) * 512;
        for (int slot = 0; slot < 127 && fatSectorList.size() < file->fatSectors; ++slot)
            fatSectorList.append(i32(bytes, base + 4 * slot));
        // A DIFAT sector holds 127 numbers, and its last four bytes name the next one.
        difat = i32(bytes, base + 508);
    }
    if (fatSectorList.size() != file->fatSectors)
        return fail(QStringLiteral("FAT sector list is short"));
    QList<qint32> fat;
    for (const qint32 s : fatSectorList) {
        if (s < 0 || s >= sectors)
            return fail(QStringLiteral("FAT sector out of range"));
        for (int k = 0; k < 128; ++k)
            fat.append(i32(bytes, 512 + qsizetype(s) * 512 + 4 * k));
    }
    // A FAT sector is marked -3 in the table itself. This is tested once the table is complete,
    // because the mark of one FAT sector may be stored in another.
    for (const qint32 s : fatSectorList) {
        if (fat.value(s) != -3)
            return fail(QStringLiteral("FAT sector not marked as such"));
    }

    QList<qint32> chain;
    if (!walkChain(fat, file->firstDirSector, &chain))
        return fail(QStringLiteral("broken directory chain"));
    const QByteArray dir = gather(bytes, chain, 512, 512);
    for (qsizetype at = 0; at + 128 <= dir.size(); at += 128) {
        CfbFileEntry e;
        // The length is in bytes and includes the closing zero: "Root Entry" has 10 characters and
        // so 22 bytes. The limit of 64 leaves room for 31 characters.
        const int nameBytes = u16(dir, at + 64);
        if (nameBytes < 2 || nameBytes > 64 || nameBytes % 2)
            return fail(QStringLiteral("bad name length"));
        for (int k = 0; k < nameBytes / 2 - 1; ++k)
            e.name.append(QChar(u16(dir, at + 2 * k)));
        if (u16(dir, at + nameBytes - 2) != 0)
            return fail(QStringLiteral("name without terminator"));
        e.type = static_cast<unsigned char>(dir.at(at + 66));
        const int colour = static_cast<unsigned char>(dir.at(at + 67));
        if (colour > 1)
            return fail(QStringLiteral("bad colour"));
        e.red = colour == 0;
        e.left = i32(dir, at + 68);
        e.right = i32(dir, at + 72);
        e.child = i32(dir, at + 76);
        e.start = i32(dir, at + 116);
        e.size = u64(dir, at + 120);
        file->entries.append(e);
    }
    if (file->entries.isEmpty() || file->entries.first().type != 5)
        return fail(QStringLiteral("no root entry"));

    QList<qint32> miniFat;
    // The mini FAT is itself stored in ordinary sectors, and its chain must be as long as the
    // header says.
    if (miniFatSectors > 0) {
        if (!walkChain(fat, file->firstMiniFatSector, &chain) || chain.size() != miniFatSectors)
            return fail(QStringLiteral("broken mini FAT chain"));
        const QByteArray raw = gather(bytes, chain, 512, 512);
        for (qsizetype at = 0; at + 4 <= raw.size(); at += 4)
            miniFat.append(i32(raw, at));
    }
    QByteArray miniStream;
    // The root entry's start and size describe the mini stream, which holds the contents of the
    // small streams. A negative start means there is none.
    if (file->entries.first().start >= 0) {
        if (!walkChain(fat, file->entries.first().start, &chain))
            return fail(QStringLiteral("broken mini stream chain"));
        miniStream = gather(bytes, chain, 512, 512).left(qsizetype(file->entries.first().size));
    }

    // Streams by path, walking each storage's tree.
    std::function<bool(qint32, const QString&, int)> walk = [&](qint32 index, const QString& prefix, int depth) {
        // A negative index is an absent link and counts as success. The depth limit makes links
        // that run in a circle end in failure instead of endless recursion.
        if (index < 0)
            return true;
        if (index >= file->entries.size() || depth > 64)
            return false;
        const CfbFileEntry& e = file->entries.at(index);
        if (!walk(e.left, prefix, depth + 1) || !walk(e.right, prefix, depth + 1))
            return false;
        const QString path = prefix + e.name;
        // A storage's children form a tree of their own and take its name as a path prefix, so a
        // stream B in storage A is listed as "A/B".
        if (e.type == 1)
            return walk(e.child, path + QLatin1Char('/'), depth + 1);
        if (e.type != 2)
            return false;
        QList<qint32> c;
        QByteArray data;
        // An empty stream has no sectors, so its start is not looked at. Below 4096 bytes the data
        // is in the mini stream, from 4096 on in ordinary sectors.
        if (e.size == 0) {
            data = QByteArray();
        } else if (e.size < 4096) {
            if (!walkChain(miniFat, e.start, &c))
                return false;
            data = gather(miniStream, c, 64, 0);
        } else {
            if (!walkChain(fat, e.start, &c))
                return false;
            data = gather(bytes, c, 512, 512);
        }
        // Chains yield whole units, so 100 bytes arrive as two mini sectors of 64 and are cut to
        // 100 below. Fewer bytes than the entry promises is an error.
        if (quint64(data.size()) < e.size)
            return false;
        file->streams.insert(path, data.left(qsizetype(e.size)));
        return true;
    };
    if (!walk(file->entries.first().child, QString(), 0))
        return fail(QStringLiteral("broken stream"));
    return true;
}

QString cfbTreeProblems(const CfbFile& file)
{
    QStringList problems;
    // Counts how often the tree links lead to an entry, to find entries that are orphaned or
    // linked twice.
    QList<int> reached(file.entries.size(), 0);
    // Black height of a subtree, or -1 after a problem; in-order names appended to `order`.
    std::function<int(qint32, QStringList&, int)> check = [&](qint32 index, QStringList& order, int depth) -> int {
        if (index < 0)
            return 0;
        if (index >= file.entries.size() || depth > 64) {
            problems << QStringLiteral("link out of range or too deep");
            return -1;
        }
        ++reached[index];
        const CfbFileEntry& e = file.entries.at(index);
        for (const qint32 c : {e.left, e.right}) {
            if (e.red && c >= 0 && c < file.entries.size() && file.entries.at(c).red)
                problems << QStringLiteral("red entry %1 has a red child").arg(e.name);
        }
        // The name is added between the two subtrees, which gives `order` the sequence the tree
        // claims to be sorted in.
        const int left = check(e.left, order, depth + 1);
        order << e.name;
        const int right = check(e.right, order, depth + 1);
        if (left < 0 || right < 0)
            return -1;
        if (left != right)
            problems << QStringLiteral("black heights differ under %1").arg(e.name);
        // A missing child has height 0 and red entries add nothing, so both sides of an entry must
        // pass the same number of black ones.
        return left + (e.red ? 0 : 1);
    };
    for (const CfbFileEntry& storage : file.entries) {
        if (storage.type != 1 && storage.type != 5)
            continue;
        if (storage.child >= 0 && storage.child < file.entries.size() && file.entries.at(storage.child).red)
            problems << QStringLiteral("tree under %1 has a red root").arg(storage.name);
        QStringList order;
        check(storage.child, order, 0);
        // Neighbours must be strictly ascending, so two equal names in one storage are reported as
        // well.
        for (qsizetype i = 0; i + 1 < order.size(); ++i) {
            if (compareNames(order.at(i), order.at(i + 1)) >= 0)
                problems << QStringLiteral("%1 before %2 under %3").arg(order.at(i), order.at(i + 1), storage.name);
        }
    }
    // Entry 0 is the root, which no tree links to. An unused entry (type 0) must not be reached,
    // any other exactly once.
    for (qsizetype i = 1; i < file.entries.size(); ++i) {
        const int expected = file.entries.at(i).type == 0 ? 0 : 1;
        if (reached.at(i) != expected)
            problems << QStringLiteral("entry %1 reached %2 times").arg(i).arg(reached.at(i));
    }
    return problems.join(QLatin1String("; "));
}

// ---- olefile ----
namespace {

QString pythonWithOlefile()
{
    // The interpreters are probed once per process and the answer is kept, an empty one included,
    // since starting Python is slow.
    static const QString found = [] {
        // Debian's python3-olefile installs for the system interpreter.
        QStringList candidates{QStringLiteral("/usr/bin/python3")};
        const QString onPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (!onPath.isEmpty())
            candidates << onPath;
        for (const QString& python : candidates) {
            QProcess p;
            p.start(python, {QStringLiteral("-c"), QStringLiteral("import olefile")});
            if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
                return python;
        }
        return QString();
    }();
    return found;
}

// With raise_defects at DEFECT_INCORRECT olefile raises on defects it could otherwise pass over,
// which ends the script with a non-zero exit code. Streams are printed as path, tab and hex
// digest.
const char* const kListStreams = R"(
import hashlib, sys, olefile
ole = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)
for entry in ole.listdir(streams=True, storages=False):
    data = ole.openstream(entry).read()
    print("/".join(entry) + "\t" + hashlib.sha256(data).hexdigest())
ole.close()
)";

} // namespace

OleListing readWithOlefile(const QString& path)
{
    OleListing out;
    const QString python = pythonWithOlefile();
    if (python.isEmpty())
        return out;
    // `available` tells a machine without olefile from a file that olefile refuses, which leaves
    // `opened` false and the reason in `output`.
    out.available = true;
    QProcess p;
    p.start(python, {QStringLiteral("-c"), QString::fromLatin1(kListStreams), path});
    if (!p.waitForFinished(60000)) {
        out.output = QStringLiteral("olefile did not finish");
        return out;
    }
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    out.output = QString::fromUtf8(p.readAllStandardError());
    out.opened = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString name = line.section(QLatin1Char('\t'), 0, 0);
        // The hex text is turned into raw bytes, the form that sha256() below returns.
        out.digests.insert(name, QByteArray::fromHex(line.section(QLatin1Char('\t'), 1).toLatin1()));
    }
    return out;
}

QByteArray sha256(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

// ---- Altium records ----
QList<AltiumRecord> parseAltiumStream(const QByteArray& stream, QString* error)
{
    QList<AltiumRecord> records;
    qsizetype at = 0;
    while (at < stream.size()) {
        if (at + 4 > stream.size()) {
            *error = QStringLiteral("truncated length at %1").arg(at);
            return {};
        }
        // The length covers the text and its closing zero but not these four bytes: "|A=1" is
        // stored with length 5 and takes 9 bytes. The smallest length is therefore 1, for the zero
        // alone.
        const qint32 length = qFromLittleEndian<qint32>(stream.constData() + at);
        at += 4;
        if (length < 1 || at + length > stream.size() || stream.at(at + length - 1) != '\0') {
            *error = QStringLiteral("bad record at %1").arg(at);
            // Any bad record drops those read before it, so the caller gets either the whole
            // stream or an empty list with a message.
            return {};
        }
        // Latin-1 maps one byte to one character, so the original bytes of a UTF-8 field can be
        // recovered below and decoded properly.
        const QString text = QString::fromLatin1(stream.mid(at, length - 1));
        at += length;
        if (!text.startsWith(QLatin1Char('|'))) {
            *error = QStringLiteral("record without leading bar: ") + text;
            return {};
        }
        AltiumRecord record;
        AltiumRecord unicode;
        for (const QString& field : text.mid(1).split(QLatin1Char('|'))) {
            // The first equals sign splits the field, so "A=B=C" has the value "B=C". A field
            // without one becomes a key with an empty value. Keys are upper-cased, so look them up
            // that way.
            const qsizetype eq = field.indexOf(QLatin1Char('='));
            const QString key = field.left(eq).toUpper();
            const QString value = eq < 0 ? QString() : field.mid(eq + 1);
            // Altium keeps what its code page lacks as UTF-8 under the same name with "%UTF8%"
            // before it; readers take that one.
            if (key.startsWith(QLatin1String("%UTF8%")))
                unicode.insert(key.mid(6), QString::fromUtf8(value.toLatin1()));
            else
                record.insert(key, value);
        }
        // Merging after the loop lets the UTF-8 value win whichever of the two fields came first.
        record.insert(unicode);
        records.append(record);
    }
    return records;
}
