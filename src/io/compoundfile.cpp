/*
 * Plans a whole compound file in sector counts before writing any of it. The streams and storages
 * become one flat list of directory entries that refer to each other by position; siblings are
 * linked into trees, small streams are packed into the mini stream, and the FAT is sized to cover
 * everything including itself. The regions are numbered in the order FAT, DIFAT, directory, mini
 * FAT, mini stream, large streams, and the bytes must go out in exactly that order for the numbers
 * to hold. The public functions differ only in how they hand over the streams and whether the
 * bytes end in one array or a caller's sink.
 */
#include "io/compoundfile.h"

#include <QtEndian>

#include <algorithm>

namespace {

constexpr int kSectorSize = 512;
constexpr int kMiniSectorSize = 64;
constexpr int kMiniStreamCutoff = 4096;
constexpr int kHeaderDifatSlots = 109;
constexpr int kDifatSlotsPerSector = kSectorSize / 4 - 1; // the last slot names the next DIFAT sector
constexpr qint32 kFreeSect = -1;
constexpr qint32 kEndOfChain = -2;
constexpr qint32 kFatSect = -3;
constexpr qint32 kDifSect = -4;
// The 64-byte name field of a directory entry holds 32 units, the last of which is the terminating
// zero.
constexpr qsizetype kMaxNameUnits = 31;

void putU16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void putI32(QByteArray& out, qint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void putU64(QByteArray& out, quint64 v)
{
    char b[8];
    qToLittleEndian(v, b);
    out.append(b, 8);
}

// Rounds up: 0 bytes take 0 sectors, 64 bytes take one mini sector and 65 bytes take two.
qsizetype sectorsFor(qsizetype bytes, qsizetype unit)
{
    return (bytes + unit - 1) / unit;
}

void padTo(QByteArray& out, qsizetype multiple)
{
    const qsizetype rest = out.size() % multiple;
    if (rest)
        out.append(multiple - rest, '\0');
}

// A balanced binary search tree over the sorted siblings; the bottom level red and every other
// node black, which keeps the black height equal on every path and never puts red under red.
qint32 linkTree(QList<CfbDirEntry>& entries, const QList<qint32>& sorted, qsizetype lo, qsizetype hi, int depth,
                int bottom)
{
    // The range is half open, so an empty one means no child on this side, written as -1.
    if (lo >= hi)
        return -1;
    // The left half gets the extra sibling when the rest cannot be split evenly: of four, two go
    // left and one right. The halves differ by at most one, so only the bottom level can be
    // incomplete.
    const qsizetype mid = lo + (hi - lo) / 2;
    const qint32 left = linkTree(entries, sorted, lo, mid, depth + 1, bottom);
    const qint32 right = linkTree(entries, sorted, mid + 1, hi, depth + 1, bottom);
    CfbDirEntry& e = entries[sorted.at(mid)];
    // A lone sibling is both root and bottom level, and the root has to stay black, hence the test
    // for depth. With three siblings the middle one is black and the two others are red.
    e.red = depth == bottom && depth > 0;
    e.leftSibling = left;
    e.rightSibling = right;
    return sorted.at(mid);
}

// Depth of the lowest level that linkTree will reach, found by halving as its left side does: 1
// sibling gives 0, 3 give 1, 4 give 2, and none gives -1.
int treeDepth(qsizetype count)
{
    int depth = -1;
    while (count > 0) {
        count /= 2;
        ++depth;
    }
    return depth;
}

// Links the siblings into a red-black tree; returns its root (-1 for none).
qint32 linkSiblings(QList<CfbDirEntry>& entries, QList<qint32> siblings)
{
    // Only the indices are sorted. The entries stay where they are, because the links and the
    // parallel list of pieces refer to them by position.
    std::stable_sort(siblings.begin(), siblings.end(),
                     [&](qint32 a, qint32 b) { return compareCfbNames(entries.at(a).name, entries.at(b).name) < 0; });
    return linkTree(entries, siblings, 0, siblings.size(), 0, treeDepth(siblings.size()));
}

} // namespace

// Length decides before content, so "Z" comes before "AA". Both names are cut as appendCfbDirEntry
// cuts them, so two names that differ only after the 31st unit compare equal and cannot be
// siblings.
int compareCfbNames(const QString& a, const QString& b)
{
    const QString x = a.left(kMaxNameUnits);
    const QString y = b.left(kMaxNameUnits);
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    for (qsizetype i = 0; i < x.size(); ++i) {
        const char16_t u = x.at(i).toUpper().unicode();
        const char16_t v = y.at(i).toUpper().unicode();
        if (u != v)
            return u < v ? -1 : 1;
    }
    return 0;
}

// The fields must add up to 128 bytes, since writeCompound counts four entries to a sector and
// adds no padding after the directory.
void appendCfbDirEntry(QByteArray& out, const CfbDirEntry& entry)
{
    const QString name = entry.name.left(kMaxNameUnits);
    const qsizetype start = out.size();
    for (const QChar ch : name)
        putU16(out, ch.unicode());
    putU16(out, 0);
    // Fills the name field to 64 bytes: a two-unit name takes 4 bytes, its zero 2, and the padding
    // 58.
    out.append(64 - (out.size() - start), '\0');
    // The length is in bytes and includes the terminating zero: "Root Entry" has 10 units and
    // gives 22.
    putU16(out, quint16((name.size() + 1) * 2));
    out.append(char(entry.type));
    out.append(char(entry.red ? 0 : 1));
    putI32(out, entry.leftSibling);
    putI32(out, entry.rightSibling);
    putI32(out, entry.child);
    out.append(16, '\0'); // class id
    putI32(out, 0);       // state bits
    putU64(out, 0);       // creation time
    putU64(out, 0);       // modification time
    putI32(out, entry.startSector);
    putU64(out, entry.size);
}

namespace {

// The file of these streams and storages: its total size to `expect` first, then its bytes to
// `sink` in order, each large stream piece by piece. Stops at the first false from `sink`.
bool writeCompound(const QList<CfbPiecedStream>& rootStreams, const QList<CfbStorage>& storageList,
                   const std::function<void(qsizetype)>& expect, const std::function<bool(const QByteArray&)>& sink)
{
    // An entry's position here is its number in the file, with the root at 0. Entries are only
    // appended, in step with piecesOf, so that positions already handed out stay valid.
    QList<CfbDirEntry> entries;
    CfbDirEntry root;
    root.name = QStringLiteral("Root Entry");
    root.type = 5;
    entries.append(root);

    // The pieces of each entry's data; a small stream's data is also joined into its entry for
    // the mini stream.
    QList<QByteArrayList> piecesOf{QByteArrayList()};
    const auto addStream = [&](const QString& name, const QByteArrayList& pieces) {
        CfbDirEntry e;
        e.name = name;
        e.type = 2;
        for (const QByteArray& piece : pieces)
            e.size += quint64(piece.size());
        // Large streams are left in their pieces, which avoids a joined copy. A single small piece
        // is taken as it is, without a join.
        if (e.size < quint64(kMiniStreamCutoff))
            e.data = pieces.size() == 1 ? pieces.first() : pieces.join();
        e.stream = true;
        entries.append(e);
        piecesOf.append(pieces);
        return qint32(entries.size() - 1);
    };
    QList<qint32> rootLevel;
    for (const CfbPiecedStream& s : rootStreams)
        rootLevel.append(addStream(s.name, s.pieces));
    QList<std::pair<qint32, QList<qint32>>> storages;
    for (const CfbStorage& storage : storageList) {
        CfbDirEntry e;
        e.name = storage.name;
        e.type = 1;
        entries.append(e);
        piecesOf.append(QByteArrayList());
        const qint32 index = qint32(entries.size() - 1);
        rootLevel.append(index);
        QList<qint32> children;
        for (const CfbStream& s : storage.streams)
            children.append(addStream(s.name, {s.data}));
        storages.append({index, children});
    }
    // Each level gets a tree of its own: a storage's streams hang from its child link and never
    // mix with the siblings of the root level.
    entries[0].child = linkSiblings(entries, rootLevel);
    for (const auto& [index, children] : std::as_const(storages))
        entries[index].child = linkSiblings(entries, children);

    // Small streams go into the mini stream, each in a chain of consecutive mini sectors.
    QByteArray miniStream;
    QList<qint32> miniFat;
    qsizetype largeSectors = 0;
    for (CfbDirEntry& e : entries) {
        // An empty stream takes no sector and keeps the default start of -2, the end-of-chain
        // mark.
        if (!e.stream || e.size == 0)
            continue;
        if (e.size >= quint64(kMiniStreamCutoff)) {
            largeSectors += sectorsFor(qsizetype(e.size), kSectorSize);
            continue;
        }
        // The mini FAT has one slot per mini sector, so its size is the number of the next free
        // one. A first stream of 100 bytes gets slots 0 and 1, holding 1 and end of chain, and the
        // next stream starts at 2. Padding the mini stream below keeps its length in step with
        // these slots.
        const qint32 first = qint32(miniFat.size());
        const qsizetype count = sectorsFor(e.data.size(), kMiniSectorSize);
        for (qsizetype i = 0; i < count; ++i)
            miniFat.append(i + 1 < count ? qint32(first + i + 1) : kEndOfChain);
        e.startSector = first;
        miniStream.append(e.data);
        padTo(miniStream, kMiniSectorSize);
    }

    // The directory must fill whole sectors. The unused entries added here have no counterpart in
    // piecesOf, which is harmless because they are not marked as streams and the last loop passes
    // them by.
    while (entries.size() % 4)
        entries.append(CfbDirEntry());
    const qsizetype dirSectors = entries.size() / 4;
    const qsizetype miniFatSectors = sectorsFor(miniFat.size() * 4, kSectorSize);
    const qsizetype miniStreamSectors = sectorsFor(miniStream.size(), kSectorSize);
    const qsizetype content = dirSectors + miniFatSectors + miniStreamSectors + largeSectors;

    // The smallest FAT that maps itself, the DIFAT sectors it needs past the header's 109
    // slots, and every other sector.
    qsizetype fatSectors = 1;
    qsizetype difatSectors = 0;
    // Every added FAT sector needs a slot itself, so the count is repeated until it holds. One FAT
    // sector has 128 slots: 127 content sectors fit with one, while 128 make 129 in total and need
    // two. From the 110th FAT sector on, a DIFAT sector joins the sum.
    for (;;) {
        difatSectors =
            fatSectors > kHeaderDifatSlots ? sectorsFor(fatSectors - kHeaderDifatSlots, kDifatSlotsPerSector) : 0;
        const qsizetype needed = sectorsFor(content + fatSectors + difatSectors, kSectorSize / 4);
        if (needed <= fatSectors)
            break;
        fatSectors = needed;
    }

    // Sector 0 follows the header, so sector n begins at byte (n + 1) * 512.
    const qint32 firstDifat = qint32(fatSectors);
    const qint32 firstDir = qint32(fatSectors + difatSectors);
    const qint32 firstMiniFat = qint32(firstDir + dirSectors);
    const qint32 firstMiniStream = qint32(firstMiniFat + miniFatSectors);
    qint32 nextLarge = qint32(firstMiniStream + miniStreamSectors);

    QList<qint32> fat;
    fat.reserve((fatSectors * kSectorSize) / 4);
    for (qsizetype i = 0; i < fatSectors; ++i)
        fat.append(kFatSect);
    for (qsizetype i = 0; i < difatSectors; ++i)
        fat.append(kDifSect);
    // The size of the FAT is the number of the sector being described, so chains must be added in
    // the order of the regions in the file. A count of 0 adds nothing.
    const auto chain = [&](qsizetype count) {
        const qint32 first = qint32(fat.size());
        for (qsizetype i = 0; i < count; ++i)
            fat.append(i + 1 < count ? qint32(first + i + 1) : kEndOfChain);
    };
    chain(dirSectors);
    chain(miniFatSectors);
    chain(miniStreamSectors);
    for (CfbDirEntry& e : entries) {
        if (!e.stream || e.size < quint64(kMiniStreamCutoff))
            continue;
        // nextLarge has to equal the size of the FAT at this point. The last loop writes the large
        // streams in this same entry order, or the start sectors would point at other data.
        e.startSector = nextLarge;
        const qsizetype count = sectorsFor(qsizetype(e.size), kSectorSize);
        chain(count);
        nextLarge += qint32(count);
    }
    while (fat.size() < fatSectors * (kSectorSize / 4))
        fat.append(kFreeSect);

    // The root entry holds no data of its own: its start and size describe the mini stream, and
    // the size includes the padding of the last mini sector.
    entries[0].startSector = miniStream.isEmpty() ? kEndOfChain : firstMiniStream;
    entries[0].size = quint64(miniStream.size());

    // The 1 is for the header, which has no sector number and no FAT slot.
    if (expect)
        expect(kSectorSize * (1 + fatSectors + difatSectors + content));
    // Everything up to the large streams in one block, then each large stream as given.
    QByteArray out;
    out.reserve(kSectorSize * (1 + fatSectors + difatSectors + dirSectors + miniFatSectors + miniStreamSectors));
    const char signature[] = {'\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1'};
    out.append(signature, 8);
    out.append(16, '\0'); // class id
    putU16(out, 0x003E);  // minor version
    putU16(out, 3);       // major version
    putU16(out, 0xFFFE);  // little-endian
    putU16(out, 9);       // 512-byte sectors
    putU16(out, 6);       // 64-byte mini sectors
    out.append(6, '\0');
    putI32(out, 0); // directory sectors: unused in version 3
    putI32(out, qint32(fatSectors));
    putI32(out, firstDir);
    putI32(out, 0); // transaction signature
    putI32(out, kMiniStreamCutoff);
    putI32(out, miniFatSectors > 0 ? firstMiniFat : kEndOfChain);
    putI32(out, qint32(miniFatSectors));
    putI32(out, difatSectors > 0 ? firstDifat : kEndOfChain);
    putI32(out, qint32(difatSectors));
    // The FAT occupies the first sectors, so the number of each FAT sector is simply its index.
    for (int i = 0; i < kHeaderDifatSlots; ++i)
        putI32(out, i < fatSectors ? i : kFreeSect);

    for (const qint32 v : std::as_const(fat))
        putI32(out, v);
    for (qsizetype d = 0; d < difatSectors; ++d) {
        for (qsizetype slot = 0; slot < kDifatSlotsPerSector; ++slot) {
            // Continues where the header stops: the first DIFAT sector lists FAT sectors from 109
            // on, the second from 236 on.
            const qsizetype fatIndex = kHeaderDifatSlots + d * kDifatSlotsPerSector + slot;
            putI32(out, fatIndex < fatSectors ? qint32(fatIndex) : kFreeSect);
        }
        putI32(out, d + 1 < difatSectors ? qint32(firstDifat + d + 1) : kEndOfChain);
    }
    for (const CfbDirEntry& e : std::as_const(entries))
        appendCfbDirEntry(out, e);
    for (const qint32 v : std::as_const(miniFat))
        putI32(out, v);
    // Fills the last mini FAT sector with free marks. All before it is written in whole sectors
    // and each slot has 4 bytes, so the size reaches a multiple of 512 exactly.
    while (out.size() % kSectorSize)
        putI32(out, kFreeSect);
    out.append(miniStream);
    padTo(out, kSectorSize);
    if (!sink(out))
        return false;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const CfbDirEntry& e = entries.at(i);
        if (!e.stream || e.size < quint64(kMiniStreamCutoff))
            continue;
        for (const QByteArray& piece : piecesOf.at(i)) {
            if (!piece.isEmpty() && !sink(piece))
                return false;
        }
        // The FAT counted whole sectors, so the last one is filled up: a stream of 5000 bytes
        // takes 10 sectors and gets 120 zero bytes, one of 5120 gets none.
        if (const qsizetype rest = qsizetype(e.size % kSectorSize); rest && !sink(QByteArray(kSectorSize - rest, '\0')))
            return false;
    }
    return true;
}

} // namespace

QByteArray writeCompoundFile(const CfbContents& contents)
{
    QList<CfbPiecedStream> rootStreams;
    rootStreams.reserve(contents.rootStreams.size());
    for (const CfbStream& s : contents.rootStreams)
        rootStreams.append({s.name, {s.data}});
    QByteArray out;
    // This sink never refuses, so the result needs no check. The announced size lets the array be
    // reserved once, before the first bytes arrive.
    writeCompound(
        rootStreams, contents.storages, [&](qsizetype size) { out.reserve(size); },
        [&](const QByteArray& bytes) {
            out.append(bytes);
            return true;
        });
    return out;
}

QByteArray writeCompoundFileStreams(const QList<CfbStream>& rootStreams)
{
    return writeCompoundFile({rootStreams, {}});
}

bool writeCompoundFileStreams(const QList<CfbPiecedStream>& rootStreams,
                              const std::function<bool(const QByteArray&)>& sink)
{
    return writeCompound(rootStreams, {}, {}, sink);
}
