// ZipReader: archives written by Python's zipfile, and a table of broken or hostile archives.
#include "model/zipformat.h"
#include "model/zipreader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

#include <zlib.h>

namespace {

QByteArray patterned(int size, quint32 seed, bool compressible)
{
    QByteArray out(size, '\0');
    for (int i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        out[i] = compressible ? char('a' + (i / 7 + (seed >> 30)) % 26) : char(seed >> 24);
    }
    return out;
}

QByteArray deflateRawBytes(const QByteArray& data)
{
    z_stream zs{};
    deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&zs, uLong(data.size()))), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.truncate(int(zs.total_out));
    deflateEnd(&zs);
    return out;
}

void putLe16(QByteArray& b, qint64 at, quint16 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

void putLe32(QByteArray& b, qint64 at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// A hand-made archive, independent of ZipWriter, with the positions of its records so that a
// case can damage one field.
struct RawEntry
{
    QByteArray name;
    QByteArray data;
    bool deflate = false;
    quint16 flags = 0;
    int cutTo = -1; // keep only this many bytes of the (compressed) data
};

struct RawArchive
{
    QByteArray bytes;
    QList<qint64> local;   // local header positions
    QList<qint64> central; // central record positions
    QList<qint64> dataPos; // first data byte of each entry
    qint64 end = 0;        // end record position
};

RawArchive buildZip(const QList<RawEntry>& entries, const QByteArray& comment = {})
{
    RawArchive a;
    QByteArray directory;
    QList<QByteArray> records;
    for (const RawEntry& e : entries) {
        QByteArray stored = e.deflate ? deflateRawBytes(e.data) : e.data;
        if (e.cutTo >= 0)
            stored.truncate(e.cutTo);
        const quint32 crc = zipCrc32(e.data);
        const qint64 at = a.bytes.size();
        a.local.append(at);
        QByteArray h(30, '\0');
        putLe32(h, 0, 0x04034b50);
        putLe16(h, 4, 20);
        putLe16(h, 6, e.flags);
        putLe16(h, 8, e.deflate ? 8 : 0);
        putLe32(h, 14, crc);
        putLe32(h, 18, quint32(stored.size()));
        putLe32(h, 22, quint32(e.data.size()));
        putLe16(h, 26, quint16(e.name.size()));
        a.bytes += h + e.name;
        a.dataPos.append(a.bytes.size());
        a.bytes += stored;

        QByteArray c(46, '\0');
        putLe32(c, 0, 0x02014b50);
        putLe16(c, 4, 20);
        putLe16(c, 6, 20);
        putLe16(c, 8, e.flags);
        putLe16(c, 10, e.deflate ? 8 : 0);
        putLe32(c, 16, crc);
        putLe32(c, 20, quint32(stored.size()));
        putLe32(c, 24, quint32(e.data.size()));
        putLe16(c, 28, quint16(e.name.size()));
        putLe32(c, 42, quint32(at));
        records.append(c + e.name);
    }
    const qint64 directoryOffset = a.bytes.size();
    for (const QByteArray& r : records) {
        a.central.append(a.bytes.size());
        a.bytes += r;
    }
    a.end = a.bytes.size();
    QByteArray end(22, '\0');
    putLe32(end, 0, 0x06054b50);
    putLe16(end, 8, quint16(entries.size()));
    putLe16(end, 10, quint16(entries.size()));
    putLe32(end, 12, quint32(a.end - directoryOffset));
    putLe32(end, 16, quint32(directoryOffset));
    putLe16(end, 20, quint16(comment.size()));
    a.bytes += end + comment;
    return a;
}

std::unique_ptr<ZipReader> readerOn(const QByteArray& bytes)
{
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    return std::make_unique<ZipReader>(std::move(buffer));
}

const QByteArray kText = "R1,10k,0603\nR2,4k7,0603\n";

RawArchive textAndDeflated()
{
    return buildZip({{"bom.csv", kText}, {"netlist.json", patterned(50000, 1, true), true}});
}

struct HostileCase
{
    const char* label;
    std::function<QByteArray()> make;
    QString openError = {}; // empty: the archive opens
    QString entry = {};     // read with read(), unless stored
    QString readError = {}; // text the read error must contain; empty: the read succeeds
    bool stored = false;    // read with readStored()
};

QList<HostileCase> hostileCases()
{
    const QString noEnd = QStringLiteral("no end of central directory record");
    return {
        {"empty file", [] { return QByteArray(); }, noEnd},
        {"shorter than an end record", [] { return QByteArray("PK\x05\x06", 4); }, noEnd},
        {"not a zip", [] { return QByteArray(4000, 'z'); }, noEnd},
        {"truncated file",
         [] {
             auto a = textAndDeflated();
             return a.bytes.left(a.bytes.size() / 2);
         },
         noEnd},
        {"end record behind more than 64 KiB of junk", [] { return textAndDeflated().bytes + QByteArray(70000, '\0'); },
         noEnd},
        {"directory offset past the end",
         [] {
             auto a = textAndDeflated();
             putLe32(a.bytes, a.end + 16, 0x7FFFFFF0);
             return a.bytes;
         },
         QStringLiteral("lies outside the archive")},
        {"directory offset 0xFFFFFFFF (ZIP64 marker)",
         [] {
             auto a = textAndDeflated();
             putLe32(a.bytes, a.end + 16, 0xFFFFFFFF);
             return a.bytes;
         },
         QStringLiteral("lies outside the archive")},
        {"record count 0xFFFF",
         [] {
             auto a = textAndDeflated();
             putLe16(a.bytes, a.end + 10, 0xFFFF);
             return a.bytes;
         },
         QStringLiteral("too short for 65535 entries")},
        {"bad directory signature",
         [] {
             auto a = textAndDeflated();
             a.bytes[a.central[1]] = 'X';
             return a.bytes;
         },
         QStringLiteral("bad signature in central directory record 1")},
        {"directory name runs past the end record",
         [] {
             auto a = textAndDeflated();
             putLe16(a.bytes, a.central[1] + 28, 0xFFFF);
             return a.bytes;
         },
         QStringLiteral("runs past the directory")},
        {"zero entries",
         [] { return buildZip({}).bytes; },
         {},
         QStringLiteral("bom.csv"),
         QStringLiteral("entry not found: bom.csv")},
        {"trailing comment",
         [] {
             return buildZip({{"bom.csv", kText}}, "made by hand").bytes;
         },
         {},
         QStringLiteral("bom.csv")},
        {"longest comment",
         [] {
             return buildZip({{"bom.csv", kText}}, QByteArray(0xFFFF, 'c')).bytes;
         },
         {},
         QStringLiteral("bom.csv")},
        {"comment holding an end record signature",
         [] {
             QByteArray fake(22, '\0');
             putLe32(fake, 0, 0x06054b50);
             putLe32(fake, 16, 0x7FFFFFF0);
             return buildZip({{"bom.csv", kText}}, "x" + fake + "y").bytes;
         },
         {},
         QStringLiteral("bom.csv")},
        {"bad CRC in the directory",
         [] {
             auto a = textAndDeflated();
             putLe32(a.bytes, a.central[0] + 16, 0x12345678);
             return a.bytes;
         },
         {},
         QStringLiteral("bom.csv"),
         QStringLiteral("CRC-32 mismatch for bom.csv")},
        {"damaged stored data",
         [] {
             auto a = textAndDeflated();
             a.bytes[a.dataPos[0] + 3] = '#';
             return a.bytes;
         },
         {},
         QStringLiteral("bom.csv"),
         QStringLiteral("CRC-32 mismatch")},
        {"bad CRC of a deflated entry",
         [] {
             auto a = textAndDeflated();
             putLe32(a.bytes, a.central[1] + 16, 0);
             return a.bytes;
         },
         {},
         QStringLiteral("netlist.json"),
         QStringLiteral("CRC-32 mismatch")},
        {"truncated deflate stream",
         [] {
             return buildZip({{"netlist.json", patterned(50000, 1, true), true, 0, 100}}).bytes;
         },
         {},
         QStringLiteral("netlist.json"),
         QStringLiteral("truncated deflate stream")},
        {"corrupt deflate stream",
         [] {
             auto a = textAndDeflated();
             for (int i = 0; i < 8; ++i)
                 a.bytes[a.dataPos[1] + i] = char(0xFF);
             return a.bytes;
         },
         {},
         QStringLiteral("netlist.json"),
         QStringLiteral("inflate failed (zlib -3)")},
        {"declared size 0xFFFFFFFF",
         [] {
             auto a = textAndDeflated();
             putLe32(a.bytes, a.central[1] + 24, 0xFFFFFFFF);
             return a.bytes;
         },
         {},
         QStringLiteral("netlist.json"),
         QStringLiteral("too large")},
        {"inflates past its declared size",
         [] {
             auto a = buildZip({{"bomb.bin", QByteArray(8 << 20, '\0'), true}});
             putLe32(a.bytes, a.central[0] + 24, 1000);
             return a.bytes;
         },
         {},
         QStringLiteral("bomb.bin"),
         QStringLiteral("exceeds the declared size of 1000 bytes")},
        {"inflates short of its declared size",
         [] {
             auto a = textAndDeflated();
             putLe32(a.bytes, a.central[1] + 24, 60000);
             return a.bytes;
         },
         {},
         QStringLiteral("netlist.json"),
         QStringLiteral("size mismatch for netlist.json: 50000 bytes, 60000 declared")},
        {"compressed size 0xFFFFFFFF",
         [] {
             auto a = textAndDeflated();
             putLe32(a.bytes, a.central[1] + 20, 0xFFFFFFFF);
             return a.bytes;
         },
         {},
         QStringLiteral("netlist.json"),
         QStringLiteral("short file body")},
        {"stored sizes disagree",
         [] {
             auto a = textAndDeflated();
             putLe32(a.bytes, a.central[0] + 20, 5);
             return a.bytes;
         },
         {},
         QStringLiteral("bom.csv"),
         QStringLiteral("has compressed size 5")},
        {"local header offset past the end",
         [] {
             auto a = textAndDeflated();
             putLe32(a.bytes, a.central[0] + 42, 0xFFFFFFF0);
             return a.bytes;
         },
         {},
         QStringLiteral("bom.csv"),
         QStringLiteral("short local header")},
        {"local header offset pointing into data",
         [] {
             auto a = textAndDeflated();
             putLe32(a.bytes, a.central[0] + 42, 40);
             return a.bytes;
         },
         {},
         QStringLiteral("bom.csv"),
         QStringLiteral("bad local header signature")},
        {"local name length pointing past the end",
         [] {
             auto a = textAndDeflated();
             putLe16(a.bytes, a.local[1] + 26, 0xFFFF);
             return a.bytes;
         },
         {},
         QStringLiteral("netlist.json"),
         QStringLiteral("short file body")},
        {"encrypted entry",
         [] {
             auto a = buildZip({{"secret.txt", kText, false, 0x0001}});
             return a.bytes;
         },
         {},
         QStringLiteral("secret.txt"),
         QStringLiteral("encrypted")},
        {"unsupported method",
         [] {
             auto a = textAndDeflated();
             putLe16(a.bytes, a.central[1] + 10, 12);
             return a.bytes;
         },
         {},
         QStringLiteral("netlist.json"),
         QStringLiteral("unsupported compression method 12")},
        {"stored-only read of a deflated entry",
         [] { return textAndDeflated().bytes; },
         {},
         QStringLiteral("netlist.json"),
         QStringLiteral("unsupported compression method 8"),
         true},
        {"entry that is not there",
         [] { return textAndDeflated().bytes; },
         {},
         QStringLiteral("Netlist.json"),
         QStringLiteral("entry not found: Netlist.json")},
    };
}

TEST(ZipReader, HostileArchivesGiveClearErrors)
{
    for (const HostileCase& c : hostileCases()) {
        SCOPED_TRACE(c.label);
        const QByteArray bytes = c.make();
        auto reader = readerOn(bytes);
        if (!c.openError.isEmpty()) {
            EXPECT_FALSE(reader->ok());
            EXPECT_TRUE(reader->errorString().contains(c.openError)) << reader->errorString().toStdString();
            EXPECT_TRUE(reader->index().isEmpty());
            QString error;
            EXPECT_TRUE(reader->read(QStringLiteral("bom.csv"), &error).isEmpty());
            EXPECT_EQ(error, QStringLiteral("zip not open"));
            continue;
        }
        ASSERT_TRUE(reader->ok()) << reader->errorString().toStdString();
        EXPECT_TRUE(reader->errorString().isEmpty());
        QString error;
        const QByteArray data = c.stored ? reader->readStored(c.entry, &error) : reader->read(c.entry, &error);
        if (c.readError.isEmpty()) {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            EXPECT_EQ(data, kText);
        } else {
            EXPECT_TRUE(data.isEmpty());
            EXPECT_TRUE(error.contains(c.readError)) << error.toStdString();
        }
        // Every entry the index lists can be read or fails cleanly, and a null error is fine.
        for (const QString& name : reader->entryNames())
            reader->read(name, nullptr);
    }
}

TEST(ZipReader, ListsHostileNamesAsStoredAndWritesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString inner = dir.filePath(QStringLiteral("in/deeper"));
    ASSERT_TRUE(QDir().mkpath(inner));
    const QString path = inner + QStringLiteral("/evil.zip");
    const QList<QByteArray> names = {"../escape.txt",      "../../etc/passwd", "/tmp/absolute.txt",
                                     "C:\\Windows\\x.txt", "a/../../b.txt",    "dir/"};
    QList<RawEntry> entries;
    for (const QByteArray& n : names)
        entries.append({n, "payload " + n});
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(buildZip(entries).bytes);
    }
    ZipReader reader(path);
    ASSERT_TRUE(reader.ok()) << reader.errorString().toStdString();
    QStringList expected;
    for (const QByteArray& n : names)
        expected.append(QString::fromUtf8(n));
    expected.sort();
    EXPECT_EQ(reader.entryNames(), expected);
    for (const QByteArray& n : names)
        EXPECT_EQ(reader.read(QString::fromUtf8(n), nullptr), "payload " + n);

    QStringList found;
    QDir top(dir.path());
    for (const QFileInfo& fi : top.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        found.append(fi.fileName());
    EXPECT_EQ(found, QStringList{QStringLiteral("in")});
    EXPECT_EQ(QDir(inner).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("evil.zip")});
}

TEST(ZipReader, DecodesNamesByTheUtf8Flag)
{
    struct Case
    {
        const char* label;
        QByteArray raw;
        quint16 flags;
        QString expected;
    };
    const Case cases[] = {
        {"UTF-8 with the flag",
         "Gr\xc3\xb6\xc3\x9f"
         "e.csv",
         0x0800, QStringLiteral("Gr\u00f6\u00dfe.csv")},
        {"UTF-8 without the flag",
         "\xc2\xb5"
         "F.txt",
         0, QStringLiteral("\u00b5F.txt")},
        {"code page 437 without the flag", "\x84\x94\x81.txt", 0, QStringLiteral("\u00e4\u00f6\u00fc.txt")},
        {"invalid UTF-8 despite the flag", "a\xff.txt", 0x0800, QStringLiteral("a\ufffd.txt")},
        {"ASCII", "plain/name.txt", 0, QStringLiteral("plain/name.txt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto reader = readerOn(buildZip({{c.raw, "x", false, c.flags}}).bytes);
        ASSERT_TRUE(reader->ok());
        EXPECT_EQ(reader->entryNames(), QStringList{c.expected});
        EXPECT_EQ(reader->read(c.expected, nullptr), QByteArray("x"));
    }
}

TEST(ZipReader, OpenFailuresForFiles)
{
    QTemporaryDir dir;
    ZipReader missing(dir.filePath(QStringLiteral("none.zip")));
    EXPECT_FALSE(missing.ok());
    EXPECT_TRUE(missing.errorString().startsWith(QStringLiteral("cannot open"))) << missing.errorString().toStdString();
    QString error;
    EXPECT_TRUE(missing.readStored(QStringLiteral("project.json"), &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("zip not open"));

    ZipReader folder(dir.path());
    EXPECT_FALSE(folder.ok());
}

// Python's zipfile writes every archive in one run (the interpreter can be slow to start); a
// target without tell() makes it stream, with data descriptors after the data.
const char* kPythonWrite = R"(
import sys, json, base64, zipfile
class Unseekable:
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()
for archive in json.loads(sys.stdin.read()):
    with open(archive["path"], "wb") as f:
        with zipfile.ZipFile(Unseekable(f) if archive["streamed"] else f, "w") as z:
            for e in archive["entries"]:
                info = zipfile.ZipInfo(e["name"], date_time=(2024, 5, 17, 12, 30, 0))
                info.compress_type = zipfile.ZIP_DEFLATED if archive["deflate"] else zipfile.ZIP_STORED
                z.writestr(info, base64.b64decode(e["data"]))
)";

TEST(ZipReader, ReadsArchivesWrittenByPython)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed; archives from Python's zipfile are not checked";

    const QList<QPair<QString, QByteArray>> entries = {
        {QStringLiteral("project.json"), R"({"version":1})"},
        {QStringLiteral("schematics/Main.netlist.json"), patterned(300000, 5, true)},
        {QStringLiteral("schematics/Main.png"), patterned(40000, 9, false)},
        {QStringLiteral("empty.txt"), QByteArray()},
        {QStringLiteral("folder/"), QByteArray()},
        {QStringLiteral("schematics/Widerst\u00e4nde \u00b5\u03a9.bom.csv"), "R1,10k\n"},
    };
    QJsonArray list;
    for (const auto& e : entries)
        list.append(QJsonObject{{"name", e.first}, {"data", QString::fromLatin1(e.second.toBase64())}});

    struct Case
    {
        const char* label;
        bool deflate;
        bool streamed;
    };
    const Case cases[] = {
        {"stored", false, false}, {"deflated", true, false}, {"deflated with data descriptors", true, true}};
    QTemporaryDir dir;
    auto pathOf = [&dir](const Case& c) { return dir.filePath(QString::fromLatin1(c.label) + QStringLiteral(".zip")); };
    QJsonArray specs;
    for (const Case& c : cases)
        specs.append(
            QJsonObject{{"path", pathOf(c)}, {"deflate", c.deflate}, {"streamed", c.streamed}, {"entries", list}});
    QProcess py;
    py.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(kPythonWrite)});
    py.write(QJsonDocument(specs).toJson());
    py.closeWriteChannel();
    ASSERT_TRUE(py.waitForFinished(60000));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString path = pathOf(c);
        ZipReader reader(path);
        ASSERT_TRUE(reader.ok()) << reader.errorString().toStdString();
        ASSERT_EQ(reader.index().size(), entries.size());
        for (const auto& e : entries) {
            SCOPED_TRACE(e.first.toStdString());
            ASSERT_TRUE(reader.index().contains(e.first));
            const quint16 flags = reader.index().value(e.first).flags;
            EXPECT_EQ(bool(flags & 0x0008), c.streamed);
            // Python marks names beyond ASCII as UTF-8, which is how they decode here.
            EXPECT_EQ(bool(flags & 0x0800), e.first.contains(QStringLiteral("Widerst")));
            QString error;
            EXPECT_EQ(reader.read(e.first, &error), e.second) << error.toStdString();
            EXPECT_TRUE(error.isEmpty());
            const QByteArray stored = reader.readStored(e.first, &error);
            if (c.deflate && !e.first.endsWith(QLatin1Char('/'))) {
                EXPECT_EQ(error, QStringLiteral("unsupported compression method 8"));
            } else {
                EXPECT_EQ(stored, e.second);
            }
        }
    }
}

} // namespace
