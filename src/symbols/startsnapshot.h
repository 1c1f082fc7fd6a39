#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QPointF>
#include <QString>

#include <cstring>
#include <functional>
#include <map>
#include <type_traits>
#include <vector>

// Binary copies of the large files a start reads (a user's symbol library, a part store), kept in
// the user's cache folder. Parsing 20,000 symbols or parts from text takes most of a second; the
// copy is read in a fraction of that. A copy is taken only when it provably is its file: the file
// has the size, modification and change times, file number and device it had, its bytes have the
// digest of the bytes the copy was made from, and the program is the one that made it. Copying
// tools put a modification time back (cp -p, rsync -t), never the change time; the digest answers
// for an edit made within one tick of the clock and for one that kept every time. The copies
// live in a folder only the user may write; one that is not the user's alone, damaged or foreign
// is passed over and the file is read as usual.

// What a file looked like, as far as telling a change goes.
struct SnapshotStamp
{
    qint64 size = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    quint64 inode = 0;
    quint64 device = 0;

    bool isValid() const { return size >= 0; }
    bool operator==(const SnapshotStamp&) const = default;
};

// The stamp of a regular file; invalid for anything else.
SnapshotStamp snapshotStampOf(const QString& path);

// A 64-bit digest of bytes (XXH3 of each 4 MiB piece, then of those), for a file's content and a
// copy's own; the pieces of a large one are digested on several threads.
quint64 snapshotDigest(const char* data, qsizetype size);
// The digest of the file at `path` as it is now, its pieces read on several threads; false when
// it cannot be read whole or is not the file `stamp` describes.
bool fileDigest(const QString& path, const SnapshotStamp& stamp, quint64* digest);

// Files at least this large get a copy: below it the text is read about as fast.
inline constexpr qint64 kSnapshotMinBytes = qint64(1) << 20;

// Builds the content of a copy: values in the machine's byte order, texts and colours once each
// in tables ahead of the values that name them.
class SnapshotWriter
{
public:
    template <typename T> void put(T value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        const qsizetype at = m_body.size();
        m_body.resize(at + qsizetype(sizeof(T)));
        std::memcpy(m_body.data() + at, &value, sizeof(T));
    }
    void putText(const QString& text);
    void putColour(const QColor& colour);
    void putPoint(const QPointF& point)
    {
        put(point.x());
        put(point.y());
    }
    // Whether a text can be kept: one that is not valid UTF-16 would not come back the same
    // through a file, so content holding one gets no copy.
    bool isValid() const { return m_valid; }
    QByteArray finish() const;

private:
    QByteArray m_body;
    QHash<QString, quint32> m_textIndex;
    std::vector<QString> m_texts;
    std::vector<QColor> m_colours;
    bool m_valid = true;
};

// Reads what a SnapshotWriter wrote. Every read is checked against the bytes left and the tables;
// after a failed one, ok() is false and every value read is a default.
class SnapshotReader
{
public:
    explicit SnapshotReader(const QByteArray& content);

    template <typename T> T get()
    {
        static_assert(std::is_trivially_copyable_v<T>);
        T value{};
        if (!m_ok || m_end - m_at < qsizetype(sizeof(T))) {
            m_ok = false;
            return value;
        }
        std::memcpy(&value, m_at, sizeof(T));
        m_at += sizeof(T);
        return value;
    }
    bool getBool() { return get<quint8>() != 0; }
    QString getText();
    QColor getColour();
    QPointF getPoint()
    {
        const double x = get<double>();
        return QPointF(x, get<double>());
    }
    // A count of items that each take at least `itemBytes` of what is left; fails when they
    // could not fit.
    qsizetype getCount(qsizetype itemBytes);
    void fail() { m_ok = false; }
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_at == m_end; }

private:
    QByteArray m_content;
    const char* m_at = nullptr;
    const char* m_end = nullptr;
    std::vector<QString> m_texts;
    std::vector<QColor> m_colours;
    bool m_ok = true;
};

// Content made of chunks that each stand alone (tables and all), so that several threads can read
// one copy: the count, each size, then the chunks.
QByteArray joinSnapshotChunks(const std::vector<QByteArray>& chunks);
// The chunks of such content, sharing its bytes; false when it is not whole.
bool splitSnapshotChunks(const QByteArray& content, std::vector<QByteArray>* chunks);
// Runs read(i) for each of `count` chunks on up to four threads, each thread with memory filled in
// ahead for what it reads (`bytesFor(i)`); false when a read fails or runs out of memory.
bool readSnapshotChunks(size_t count, const std::function<size_t(size_t)>& bytesFor,
                        const std::function<bool(size_t)>& read);

// Appends the entries of `map`, in key order, as chunks of up to `perChunk` entries each:
// encode(from, to, count) gives a chunk's content, empty when it cannot be kept (then false).
template <typename Map, typename Encode>
bool appendSnapshotChunks(const Map& map, size_t perChunk, Encode encode, std::vector<QByteArray>& chunks)
{
    for (auto from = map.cbegin(); from != map.cend();) {
        auto to = from;
        size_t count = 0;
        while (to != map.cend() && count < perChunk) {
            ++to;
            ++count;
        }
        chunks.push_back(encode(from, to, count));
        if (chunks.back().isEmpty())
            return false;
        from = to;
    }
    return true;
}

// Decodes the chunks from `first` on, each into a map of its own by decode(bytes, map) on up to
// four threads (the entries take about `growth` times their chunk), then moves the entries into
// `into` in key order, the nodes as they are. False when a chunk is not whole.
template <typename Key, typename T, typename Decode>
bool decodeSnapshotChunks(const std::vector<QByteArray>& chunks, size_t first, size_t growth, Decode decode,
                          std::map<Key, T>& into)
{
    into.clear();
    if (first > chunks.size())
        return false;
    std::vector<std::map<Key, T>> read(chunks.size() - first);
    if (!readSnapshotChunks(
            read.size(), [&](size_t i) { return size_t(chunks[first + i].size()) * growth; },
            [&](size_t i) { return decode(chunks[first + i], read[i]); }))
        return false;
    // The chunks follow one another in key order: each node goes at the end.
    for (auto& chunk : read) {
        while (!chunk.empty())
            into.insert(into.end(), chunk.extract(chunk.begin()));
    }
    return true;
}

// The content of the copy of `source` of that kind when the copy exists, is the user's alone, is
// whole, was made from the file as `stamp` describes it and the file's bytes still have the
// digest they had then; empty otherwise.
QByteArray readSnapshot(const QString& kind, const QString& source, const SnapshotStamp& stamp);
// Whether a copy of `source` exists at all, matching or not: a cheap guess at what a load will do.
bool snapshotMayExist(const QString& kind, const QString& source);
// Keeps `content` as the copy of `source` as it looked at `stamp`, made from bytes whose digest
// is `digest`, through the checked writer as a file of the user's alone in a folder of the
// user's alone. A copy that cannot be written is only a slower next start: nothing is reported.
void writeSnapshot(const QString& kind, const QString& source, const SnapshotStamp& stamp, quint64 digest,
                   const QByteArray& content);
