#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringView>

#include <array>
#include <vector>

// What the upkeep of a start asks of a record without reading it whole: two texts and a word of
// flags, whose meaning each kind of record gives (symbolfacts.h, partfacts.h).
struct RecordFacts
{
    static constexpr int kTexts = 2;
    std::array<QStringView, kTexts> texts;
    quint32 flags = 0;
};

// Holds texts a record's facts were worked out into, for as long as the facts are used.
struct RecordFactsTexts
{
    std::array<QString, RecordFacts::kTexts> texts;
};

// The index of a start snapshot's records (lazyrecordmap.h): every key in order with the facts of
// its record and the number of records per chunk, so that one key's record is found without
// reading any other chunk. Read with every offset and length checked and the keys checked to be
// in strictly ascending order: an index that is not whole is no index.
class RecordIndex
{
public:
    // False, leaving the index empty, when `chunk` is not a whole index for `recordChunks` chunks
    // of records.
    bool read(const QByteArray& chunk, qsizetype recordChunks);

    qsizetype size() const { return qsizetype(m_entries.size()); }
    qsizetype perChunk() const { return m_perChunk; }
    QStringView key(qsizetype i) const
    {
        const Entry& e = m_entries[size_t(i)];
        return QStringView(m_blob).sliced(e.keyAt, e.keyLength);
    }
    RecordFacts facts(qsizetype i) const;
    // The first entry whose key is not below `key`; size() when there is none.
    qsizetype lowerBound(QStringView key) const;
    // The entry of `key`; -1 when there is none.
    qsizetype indexOf(QStringView key) const
    {
        const qsizetype i = lowerBound(key);
        return i < size() && this->key(i) == key ? i : -1;
    }

private:
    friend class RecordIndexWriter;
    struct Entry
    {
        quint32 keyAt = 0;
        quint32 keyLength = 0;
        std::array<quint32, RecordFacts::kTexts> textAt{};
        std::array<quint32, RecordFacts::kTexts> textLength{};
        quint32 flags = 0;
    };
    static_assert(sizeof(Entry) == 7 * sizeof(quint32));

    std::vector<Entry> m_entries;
    QString m_blob; // the keys and fact texts
    qsizetype m_perChunk = 1;
};

// Builds an index, key by key in strictly ascending order; texts the facts repeat (a symbol's
// library file) are kept once.
class RecordIndexWriter
{
public:
    void add(QStringView key, const RecordFacts& facts);
    // Empty when a text could not be kept exactly (not valid UTF-16) or the keys were not in order.
    QByteArray finish(qsizetype perChunk) const;

private:
    quint32 textAt(QStringView text);

    std::vector<RecordIndex::Entry> m_entries;
    QString m_blob;
    QHash<QString, quint32> m_texts;
    bool m_valid = true;
};
