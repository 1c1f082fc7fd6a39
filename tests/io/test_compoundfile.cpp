// The compound-file writer: sector layout, the mini stream, the directory's red-black trees
// in the format's name order, files past the header's FAT slots, and what Python's olefile and
// the tests' own reader make of the result.
#include <QDir>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include "helpers_formats.h"
#include "io/compoundfile.h"

namespace {

// Builds compound files in memory from generated byte patterns and checks them at two levels: raw
// header and FAT numbers at fixed offsets, and the streams and directory entries a separate reader
// recovers. Most tests pass the written bytes through readBack, which also checks the directory
// tree, and then compare stream contents with the same generated pattern. Two tests also save the
// file to a temporary directory and compare the digests olefile reports, skipping that part where
// olefile is not installed. The tests share no state, so they can run in any order.
QByteArray filled(qsizetype size, char seed)
{
    QByteArray b(size, Qt::Uninitialized);
    // The cast keeps the low byte, so filled(3, 1) holds 1, 8, 15 and longer blocks wrap around.
    // The loop writes every byte, which the uninitialized buffer relies on.
    for (qsizetype i = 0; i < size; ++i)
        b[i] = char(seed + i * 7);
    return b;
}

// Reads as signed, so the format's special sector numbers come out as small negatives: 0xFFFFFFFF
// is -1 (free), 0xFFFFFFFE is -2 (end of chain) and 0xFFFFFFFD is -3 (a FAT sector). The offset is
// not checked against the size.
qint32 at32(const QByteArray& b, qsizetype offset)
{
    return qFromLittleEndian<qint32>(b.constData() + offset);
}

// The expectations do not stop the test, so after a failed read the caller still gets a file,
// possibly with few or no entries.
CfbFile readBack(const QByteArray& bytes)
{
    CfbFile file;
    QString error;
    EXPECT_TRUE(readCfb(bytes, &file, &error)) << error.toStdString();
    EXPECT_EQ(cfbTreeProblems(file), QString());
    return file;
}

TEST(CompoundFile, SmallStreamsShareTheMiniStream)
{
    const QByteArray bytes = writeCompoundFileStreams({{QStringLiteral("A"), filled(100, 1)},
                                                       {QStringLiteral("B"), filled(20, 2)},
                                                       {QStringLiteral("C"), filled(30, 3)}});
    // A takes two 64-byte mini sectors, B and C one each: 256 bytes, which fit one 512-byte
    // sector. With the header, FAT, directory and mini FAT that makes 5 * 512 = 2560.
    EXPECT_EQ(bytes.size(), 2560);
    EXPECT_EQ(at32(bytes, 44), 1); // FAT sectors
    EXPECT_EQ(at32(bytes, 48), 1); // directory
    EXPECT_EQ(at32(bytes, 60), 2); // mini FAT
    EXPECT_EQ(at32(bytes, 64), 1);
    EXPECT_EQ(at32(bytes, 68), -2); // no DIFAT sectors
    // The header's list of FAT sectors starts at offset 76: the FAT is sector 0, and the next slot
    // is unused.
    EXPECT_EQ(at32(bytes, 76), 0);
    EXPECT_EQ(at32(bytes, 80), -1);
    // FAT: itself, then the directory, the mini FAT and the mini stream, one sector each.
    EXPECT_EQ((QList<qint32>{at32(bytes, 512), at32(bytes, 516), at32(bytes, 520), at32(bytes, 524), at32(bytes, 528)}),
              (QList<qint32>{-3, -2, -2, -2, -1}));
    const CfbFile file = readBack(bytes);
    // The root entry describes the mini stream itself: its first regular sector, and its size in
    // whole mini sectors.
    EXPECT_EQ(file.entries.at(0).start, 3);
    EXPECT_EQ(file.entries.at(0).size, 256u);
    // These starts count mini sectors, not file sectors: A fills 0 and 1, so B begins at 2 and C
    // at 3.
    EXPECT_EQ((QList<qint32>{file.entries.at(1).start, file.entries.at(2).start, file.entries.at(3).start}),
              (QList<qint32>{0, 2, 3}));
    EXPECT_EQ(file.streams.value(QStringLiteral("A")), filled(100, 1));
    EXPECT_EQ(file.streams.value(QStringLiteral("C")), filled(30, 3));
}

TEST(CompoundFile, TheCutoffBetweenMiniAndRegularSectors)
{
    // A stream of exactly 4096 bytes already goes to regular sectors; one byte less stays in the
    // mini stream.
    const CfbFile big = readBack(writeCompoundFileStreams({{QStringLiteral("S"), filled(4096, 5)}}));
    EXPECT_EQ(big.entries.at(0).start, -2) << "no mini stream";
    EXPECT_EQ(big.firstMiniFatSector, -2);
    EXPECT_EQ(big.entries.at(1).start, 2) << "after the FAT and the directory";
    EXPECT_EQ(big.streams.value(QStringLiteral("S")), filled(4096, 5));

    const QByteArray bytes = writeCompoundFileStreams({{QStringLiteral("S"), filled(4095, 6)}});
    const CfbFile small = readBack(bytes);
    // 4095 bytes are 63 full mini sectors and 63 bytes of another, so the size is rounded up to 64
    // sectors.
    EXPECT_EQ(small.entries.at(0).size, 64u * 64u);
    EXPECT_EQ(small.entries.at(1).start, 0);
    EXPECT_EQ(at32(bytes, 64), 1) << "64 mini FAT entries fill half a sector";
    EXPECT_EQ(small.streams.value(QStringLiteral("S")), filled(4095, 6));
}

TEST(CompoundFile, EmptyFileAndEmptyStream)
{
    const QByteArray bytes = writeCompoundFile({});
    // Header, FAT and directory only. The directory still fills a whole sector, which is four
    // 128-byte entries: the root and three unused ones of type 0.
    EXPECT_EQ(bytes.size(), 1536);
    EXPECT_EQ(at32(bytes, 60), -2);
    const CfbFile file = readBack(bytes);
    ASSERT_EQ(file.entries.size(), 4);
    EXPECT_EQ(file.entries.at(0).name, QStringLiteral("Root Entry"));
    EXPECT_EQ(file.entries.at(0).start, -2);
    EXPECT_EQ(file.entries.at(0).child, -1);
    EXPECT_EQ(file.entries.at(3).type, 0);

    // An empty stream owns no sector, so its start is the end-of-chain mark, but its directory
    // entry must survive.
    const CfbFile withEmpty = readBack(writeCompoundFileStreams({{QStringLiteral("Empty"), QByteArray()}}));
    EXPECT_EQ(withEmpty.entries.at(1).start, -2);
    EXPECT_EQ(withEmpty.entries.at(1).size, 0u);
    EXPECT_TRUE(withEmpty.streams.contains(QStringLiteral("Empty")));
}

TEST(CompoundFile, LongNamesAreCutTo31Units)
{
    QByteArray out;
    CfbDirEntry e;
    e.name = QString(40, QLatin1Char('n'));
    appendCfbDirEntry(out, e);
    ASSERT_EQ(out.size(), 128);
    // The length is in bytes and counts the terminator: 31 * 2 + 2 = 64, the whole name field. The
    // last kept unit is therefore at offset 60 and the terminating zero at 62.
    EXPECT_EQ(qFromLittleEndian<quint16>(out.constData() + 64), 64);
    EXPECT_EQ(qFromLittleEndian<quint16>(out.constData() + 60), 'n');
    EXPECT_EQ(qFromLittleEndian<quint16>(out.constData() + 62), 0);
    EXPECT_EQ(out.at(67), 1) << "black";
}

TEST(CompoundFile, NameOrder)
{
    // Length decides first, so "B" precedes "AA"; equal lengths compare without regard to case, so
    // "Z" follows "a".
    const struct
    {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"B", "AA", -1},     {"a", "B", -1}, {"abc", "ABC", 0},
        {"Data", "DATA", 0}, {"Z", "a", 1},  {"FileHeader", "Storage", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compareCfbNames(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.order) << c.a << " " << c.b;
        // Swapping the arguments must flip the sign, or the tree's order would depend on which
        // name is asked about first.
        EXPECT_EQ(compareCfbNames(QString::fromLatin1(c.b), QString::fromLatin1(c.a)), -c.order) << c.a << " " << c.b;
    }
    // Both names are cut to 31 units before their lengths are compared; otherwise the longer one
    // would sort last.
    EXPECT_EQ(compareCfbNames(QString(40, QLatin1Char('x')), QString(31, QLatin1Char('X'))), 0);
}

// Sibling sets of every size up to 40, of mixed lengths and letter cases, given in an order
// unrelated to the format's: every tree is ordered and coloured right and every stream reads
// back through the tree.
TEST(CompoundFile, EverySiblingSetIsAValidRedBlackTree)
{
    for (int n = 1; n <= 40; ++n) {
        CfbContents contents;
        for (int i = 0; i < n; ++i) {
            // 17 and 41 share no factor, so k differs for every i below 41 and no name repeats.
            // For i = 0, k is 5 and the name "s5"; for i = 1, k is 22 and the name "Sxx22".
            const int k = (i * 17 + 5) % 41;
            const QString name = (k % 2 ? QStringLiteral("s") : QStringLiteral("S")) +
                QString(k % 5, QLatin1Char('x')) + QString::number(k);
            contents.rootStreams.append({name, filled(10 + k, char(k))});
        }
        CfbStorage storage{QStringLiteral("Store"), {}};
        // Gives zero to six streams, named from D6 downwards, alternating between empty and 5000
        // bytes. The storage itself is empty when n is a multiple of 7.
        for (int i = 0; i < n % 7; ++i)
            storage.streams.append({QStringLiteral("D%1").arg(6 - i), filled(5000 * (i % 2), char(i))});
        contents.storages.append(storage);
        const CfbFile file = readBack(writeCompoundFile(contents));
        for (const CfbStream& s : std::as_const(contents.rootStreams))
            EXPECT_EQ(file.streams.value(s.name), s.data) << n << " " << s.name.toStdString();
        for (const CfbStream& s : std::as_const(storage.streams))
            EXPECT_EQ(file.streams.value(QStringLiteral("Store/") + s.name), s.data) << n;
    }
}

// More than 109 FAT sectors (about 7 MB) need DIFAT sectors beyond the header.
TEST(CompoundFile, LargeFilesUseDifatSectors)
{
    // One FAT sector maps 128 sectors, or 64 KiB, so 9 MiB of data alone needs 144. The 109 header
    // slots are exceeded, and the rest fits a single DIFAT sector.
    const QByteArray data = filled(9 * 1024 * 1024, 9);
    const QByteArray bytes = writeCompoundFileStreams({{QStringLiteral("Big"), data}, {QStringLiteral("Small"), "x"}});
    const CfbFile file = readBack(bytes);
    EXPECT_GT(file.fatSectors, 109);
    EXPECT_EQ(file.difatSectors, 1);
    EXPECT_EQ(file.streams.value(QStringLiteral("Big")), data);
    EXPECT_EQ(file.streams.value(QStringLiteral("Small")), QByteArray("x"));

    QTemporaryDir dir;
    const OleListing ole = readWithOlefile(writeFixture(QDir(dir.path()), QStringLiteral("big.cfb"), bytes));
    // Skipping ends the test here, so the checks with the tests' own reader come first and run
    // without Python too.
    if (!ole.available)
        GTEST_SKIP() << "no python3 with olefile (Debian's python3-olefile)";
    EXPECT_TRUE(ole.opened) << ole.output.toStdString();
    EXPECT_EQ(ole.digests.value(QStringLiteral("Big")), sha256(data));
}

// Streams given in pieces and written through a sink: the same bytes as the file built in one
// block, whatever the pieces (empty ones, a small stream in several, a large one ending inside
// a sector), and a sink that refuses stops the writing.
TEST(CompoundFile, PiecedStreamsWriteTheSameFile)
{
    const QByteArray large = filled(3 * 512 * 1024 + 77, 4);
    const struct
    {
        const char* what;
        QList<QByteArrayList> pieces; // per root stream, named S0, S1, ...
    } cases[] = {
        {"one stream in one piece", {{large}}},
        {"a large stream in uneven pieces with empty ones",
         {{large.first(1000), QByteArray(), large.sliced(1000, 700000), large.sliced(701000)}}},
        {"a small stream in pieces beside a large one",
         {{filled(10, 1), filled(90, 2)}, {large.first(5000), large.sliced(5000, 3)}}},
        {"pieces that add up to exactly the cutoff", {{filled(4000, 3), filled(96, 5)}}},
        {"empty streams", {{}, {QByteArray()}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QList<CfbStream> whole;
        QList<CfbPiecedStream> pieced;
        for (int i = 0; i < c.pieces.size(); ++i) {
            const QString name = QStringLiteral("S%1").arg(i);
            // The joined pieces give the reference file. Two pieces of 4000 and 96 bytes must be
            // treated as one 4096-byte stream, though each alone is below the cutoff.
            whole.append({name, c.pieces.at(i).join()});
            pieced.append({name, c.pieces.at(i)});
        }
        QByteArray written;
        ASSERT_TRUE(writeCompoundFileStreams(pieced, [&](const QByteArray& bytes) {
            written.append(bytes);
            return true;
        }));
        EXPECT_EQ(written, writeCompoundFileStreams(whole));
        const CfbFile file = readBack(written);
        for (const CfbStream& s : std::as_const(whole))
            EXPECT_EQ(file.streams.value(s.name), s.data) << s.name.toStdString();
    }

    int calls = 0;
    // The sink accepts the first call and refuses the second. A count above 2 would mean that the
    // writer went on after the refusal.
    EXPECT_FALSE(writeCompoundFileStreams({{QStringLiteral("S"), {large.first(600000), large.sliced(600000)}}},
                                          [&](const QByteArray&) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2) << "nothing after the refused piece";
}

TEST(CompoundFile, OlefileReadsWhatIsWritten)
{
    CfbContents contents;
    // Sizes fall on both sides of the 4096-byte cutoff, and 64 bytes fill exactly one mini sector.
    contents.rootStreams = {{QStringLiteral("FileHeader"), filled(300, 1)},
                            {QStringLiteral("Storage"), filled(5000, 2)},
                            {QStringLiteral("Additional"), filled(64, 3)}};
    // Both storages hold a stream called "Data", so only the path tells them apart.
    contents.storages = {{QStringLiteral("Device_R"), {{QStringLiteral("Data"), filled(700, 4)}}},
                         {QStringLiteral("device_C"), {{QStringLiteral("Data"), filled(4100, 5)}}},
                         {QStringLiteral("UNBOUND"), {}}};
    QTemporaryDir dir;
    const QString path = writeFixture(QDir(dir.path()), QStringLiteral("t.cfb"), writeCompoundFile(contents));
    const OleListing ole = readWithOlefile(path);
    if (!ole.available)
        GTEST_SKIP() << "no python3 with olefile (Debian's python3-olefile)";
    ASSERT_TRUE(ole.opened) << ole.output.toStdString();
    // UNBOUND holds no stream and so is not listed. The expected order is by character code,
    // capitals first, not the directory's own name order.
    EXPECT_EQ(ole.digests.keys(),
              (QStringList{"Additional", "Device_R/Data", "FileHeader", "Storage", "device_C/Data"}));
    EXPECT_EQ(ole.digests.value(QStringLiteral("device_C/Data")), sha256(filled(4100, 5)));
    EXPECT_EQ(ole.digests.value(QStringLiteral("FileHeader")), sha256(filled(300, 1)));
}

} // namespace
