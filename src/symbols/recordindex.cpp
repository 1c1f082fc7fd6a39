/*
 * Writes, checks and searches a sorted index of records, held as one block of bytes: a head of
 * three numbers, fixed-size entries, then a shared UTF-16 text that entries point into by offset
 * and length. The writer takes records in ascending key order and yields the bytes at the end; the
 * reader accepts them only after checking sizes, ranges and order, which the lookups then rely on.
 * Numbers and entries are copied as they lie in memory, so both sides need the same byte order and
 * Entry layout.
 */
#include "symbols/recordindex.h"

#include <cstring>
#include <limits>

namespace {

// Ahead of the entries: how many, records per chunk, length of the texts.
constexpr qsizetype kHeadBytes = 3 * qsizetype(sizeof(quint32));

} // namespace

// The texts are views into m_blob, not copies: they hold only until the index is read again or
// destroyed. `i` must be within 0 .. size() - 1.
RecordFacts RecordIndex::facts(qsizetype i) const
{
    const Entry& e = m_entries[size_t(i)];
    RecordFacts facts;
    for (int t = 0; t < RecordFacts::kTexts; ++t)
        facts.texts[size_t(t)] = QStringView(m_blob).sliced(e.textAt[size_t(t)], e.textLength[size_t(t)]);
    facts.flags = e.flags;
    return facts;
}

qsizetype RecordIndex::lowerBound(QStringView key) const
{
    // Keys before `low` are smaller than the wanted one, keys from `high` on are not. With A, C, E
    // and key D: middle 1 moves low to 2, middle 2 moves high to 2, and 2 is returned. The result
    // may be size(), and the key found there need not be equal.
    qsizetype low = 0;
    qsizetype high = size();
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (this->key(middle).compare(key) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

bool RecordIndex::read(const QByteArray& chunk, qsizetype recordChunks)
{
    // Emptied first, so a failed read leaves no entries of an earlier one behind.
    m_entries.clear();
    m_blob.clear();
    quint32 head[3] = {};
    if (chunk.size() < kHeadBytes)
        return false;
    std::memcpy(head, chunk.constData(), sizeof head);
    const quint64 count = head[0];
    const quint64 perChunk = head[1];
    const quint64 blobUnits = head[2];
    const quint64 entryBytes = count * sizeof(Entry);
    // The exact size is checked before anything is allocated, so a damaged count cannot ask for
    // more memory than the chunk accounts for. The division rounds up: 250 records at 100 per
    // chunk need 3 chunks.
    if (perChunk == 0 || quint64(chunk.size()) != quint64(kHeadBytes) + entryBytes + blobUnits * sizeof(char16_t) ||
        quint64(recordChunks) != (count + perChunk - 1) / perChunk)
        return false;
    std::vector<Entry> entries(static_cast<size_t>(count));
    std::memcpy(entries.data(), chunk.constData() + kHeadBytes, size_t(entryBytes));
    QString blob(qsizetype(blobUnits), Qt::Uninitialized);
    std::memcpy(blob.data(), chunk.constData() + kHeadBytes + entryBytes, size_t(blobUnits * sizeof(char16_t)));
    // Added in 64 bits: offset 4294967295 plus length 2 would wrap to 1 in 32 bits and seem to
    // fit.
    const auto fits = [blobUnits](quint32 at, quint32 length) { return quint64(at) + length <= blobUnits; };
    for (const Entry& e : entries) {
        if (!fits(e.keyAt, e.keyLength))
            return false;
        for (int t = 0; t < RecordFacts::kTexts; ++t) {
            if (!fits(e.textAt[size_t(t)], e.textLength[size_t(t)]))
                return false;
        }
    }
    // The members are set before the order check because key() reads from them, so a failure there
    // has to clear them again.
    m_entries = std::move(entries);
    m_blob = std::move(blob);
    m_perChunk = qsizetype(perChunk);
    // Lookups halve the range: keys out of order would hide records.
    for (qsizetype i = 1; i < size(); ++i) {
        if (key(i - 1).compare(key(i)) >= 0) {
            m_entries.clear();
            m_blob.clear();
            return false;
        }
    }
    return true;
}

quint32 RecordIndexWriter::textAt(QStringView text)
{
    // An empty text needs no room: offset 0 with length 0 fits even an empty blob. Other texts are
    // stored once and shared by the entries that repeat them.
    if (text.isEmpty())
        return 0;
    const QString key = text.toString();
    auto it = m_texts.constFind(key);
    if (it == m_texts.constEnd()) {
        it = m_texts.insert(key, quint32(m_blob.size()));
        m_blob.append(text);
    }
    return it.value();
}

void RecordIndexWriter::add(QStringView key, const RecordFacts& facts)
{
    // Keys must rise strictly, so a duplicate also spoils the index. Nothing here sets m_valid
    // back, and one bad record makes finish() return no bytes at all.
    if (!m_entries.empty()) {
        const RecordIndex::Entry& last = m_entries.back();
        if (QStringView(m_blob).sliced(last.keyAt, last.keyLength).compare(key) >= 0)
            m_valid = false;
    }
    if (!key.isValidUtf16() || m_blob.size() + key.size() > std::numeric_limits<quint32>::max() / 2)
        m_valid = false;
    RecordIndex::Entry entry;
    entry.keyAt = quint32(m_blob.size());
    entry.keyLength = quint32(key.size());
    m_blob.append(key);
    for (int t = 0; t < RecordFacts::kTexts; ++t) {
        const QStringView text = facts.texts[size_t(t)];
        if (!text.isValidUtf16())
            m_valid = false;
        entry.textAt[size_t(t)] = textAt(text);
        entry.textLength[size_t(t)] = quint32(text.size());
    }
    entry.flags = facts.flags;
    m_entries.push_back(entry);
}

QByteArray RecordIndexWriter::finish(qsizetype perChunk) const
{
    if (!m_valid || perChunk < 1)
        return QByteArray();
    // The same order as read() takes them; the last is a length in UTF-16 units, not bytes. A
    // perChunk below 1 was refused above, as read() divides by it.
    const quint32 head[3] = {quint32(m_entries.size()), quint32(perChunk), quint32(m_blob.size())};
    QByteArray bytes;
    bytes.reserve(kHeadBytes + qsizetype(m_entries.size() * sizeof(RecordIndex::Entry)) +
                  m_blob.size() * qsizetype(sizeof(char16_t)));
    bytes.append(reinterpret_cast<const char*>(head), sizeof head);
    bytes.append(reinterpret_cast<const char*>(m_entries.data()),
                 qsizetype(m_entries.size() * sizeof(RecordIndex::Entry)));
    bytes.append(reinterpret_cast<const char*>(m_blob.constData()), m_blob.size() * qsizetype(sizeof(char16_t)));
    return bytes;
}
