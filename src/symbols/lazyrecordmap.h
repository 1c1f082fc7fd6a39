#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "symbols/recordindex.h"
#include "symbols/startsnapshot.h"

// The records of a start snapshot as they are read: the index of every key with the facts of its
// record (recordindex.h), and the records in chunks of a few dozen that each stand alone. A start
// that asks only for keys and facts makes no record at all; a record asked for is made with the
// others of its chunk.
template <typename Record> class LazyRecordTable
{
public:
    using Records = std::map<QString, Record>;
    // Reads one chunk of records, written in key order; false when it is not whole.
    using DecodeChunk = bool (*)(const QByteArray& chunk, Records& records);

    // `content` as encodeLazyRecords made it: the index, `heads` chunks of the kind's own (what a
    // file says of itself), then the records. Null when it is not whole; `headChunks` gets the
    // kind's own chunks.
    static std::shared_ptr<const LazyRecordTable> open(const QByteArray& content, size_t heads, DecodeChunk decode,
                                                       std::vector<QByteArray>* headChunks = nullptr)
    {
        auto table = std::shared_ptr<LazyRecordTable>(new LazyRecordTable);
        table->m_content = content;
        std::vector<QByteArray> chunks;
        if (!splitSnapshotChunks(table->m_content, &chunks) || chunks.size() < 1 + heads ||
            !table->m_index.read(chunks.front(), qsizetype(chunks.size() - 1 - heads)))
            return nullptr;
        if (headChunks)
            headChunks->assign(chunks.begin() + 1, chunks.begin() + 1 + std::ptrdiff_t(heads));
        table->m_chunks.assign(chunks.begin() + 1 + std::ptrdiff_t(heads), chunks.end());
        table->m_decode = decode;
        return table;
    }

    const RecordIndex& index() const { return m_index; }
    qsizetype chunkCount() const { return qsizetype(m_chunks.size()); }
    qsizetype chunkOf(qsizetype entry) const { return entry / m_index.perChunk(); }
    qsizetype chunkBytes(qsizetype chunk) const { return m_chunks[size_t(chunk)].size(); }
    // The entries of a chunk: [first, end).
    std::pair<qsizetype, qsizetype> entriesOf(qsizetype chunk) const
    {
        const qsizetype first = chunk * m_index.perChunk();
        return {first, std::min(first + m_index.perChunk(), m_index.size())};
    }
    // The records of a chunk, which must be those its index entries name; false otherwise.
    bool decode(qsizetype chunk, Records& records) const
    {
        records.clear();
        if (!m_decode(m_chunks[size_t(chunk)], records))
            return false;
        const auto [first, end] = entriesOf(chunk);
        if (qsizetype(records.size()) != end - first)
            return false;
        qsizetype i = first;
        for (const auto& entry : records) {
            if (QStringView(entry.first) != m_index.key(i++))
                return false;
        }
        return true;
    }

private:
    LazyRecordTable() = default;

    QByteArray m_content; // holds the bytes the chunks share
    RecordIndex m_index;
    std::vector<QByteArray> m_chunks;
    DecodeChunk m_decode = nullptr;
};

namespace lazyrecords {

template <typename Key, typename T, typename F> void forEachEntry(const std::map<Key, T>& map, F&& f)
{
    for (const auto& [key, value] : map)
        f(key, value);
}

template <typename Key, typename T, typename F> void forEachEntry(const QMap<Key, T>& map, F&& f)
{
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        f(it.key(), it.value());
}

// A key's text as a QString without a copy, for lookups in maps keyed by QString; valid while the
// text it views is.
inline QString rawKey(QStringView key)
{
    return QString::fromRawData(reinterpret_cast<const QChar*>(key.data()), key.size());
}

} // namespace lazyrecords

// Content a LazyRecordTable opens: each record's facts (factsOf(record, texts)) in an index, the
// `heads` chunks, then the records `perChunk` at a time (encodeChunk(from, to, count), empty when a
// chunk cannot be kept). Empty when the records cannot be kept exactly.
template <typename Map, typename FactsOf, typename EncodeChunk>
QByteArray encodeLazyRecords(const Map& records, qsizetype perChunk, const std::vector<QByteArray>& heads,
                             FactsOf factsOf, EncodeChunk encodeChunk)
{
    RecordIndexWriter index;
    lazyrecords::forEachEntry(records, [&](const QString& key, const auto& record) {
        RecordFactsTexts texts;
        index.add(key, factsOf(record, texts));
    });
    std::vector<QByteArray> chunks{index.finish(perChunk)};
    if (chunks.front().isEmpty())
        return QByteArray();
    chunks.insert(chunks.end(), heads.cbegin(), heads.cend());
    if (!appendSnapshotChunks(records, size_t(perChunk), encodeChunk, chunks))
        return QByteArray();
    return joinSnapshotChunks(chunks);
}

// Records by key, some made and the rest standing in snapshot tables until asked for. Every
// operation answers as a map holding all of them would; a lookup makes the record asked for (with
// the rest of its chunk), and all() makes every one. Walks that need only keys and facts
// (forEach, Lookup) make none. A key lives in one place only: made, or in one table.
//
// `Traits` gives the kind: Record; Facts, its view of a record's RecordFacts, made by
// facts(RecordFacts); factsOf(record, texts), a made record's RecordFacts; and Pool, which
// share(record)s what records repeat as they are made.
//
// Lookups change what is made but not what is held: like a const lookup they are for the thread
// that owns the map alone. A pointer a lookup gives stays valid until the map is next changed
// (insert, remove, a load); making other records does not move it.
template <typename Traits> class LazyRecordMap
{
public:
    using Record = typename Traits::Record;
    using Facts = typename Traits::Facts;
    using Map = QMap<QString, Record>;
    using Records = std::map<QString, Record>;
    using Table = LazyRecordTable<Record>;

    LazyRecordMap() = default;
    LazyRecordMap(const LazyRecordMap& other)
        : m_made(other.m_made)
        , m_tables(other.m_tables)
        , m_lazy(other.m_lazy)
        , m_pool(other.m_pool)
    {
        keepOwnMap();
    }
    LazyRecordMap& operator=(const LazyRecordMap& other)
    {
        if (this != &other) {
            m_made = other.m_made;
            m_tables = other.m_tables;
            m_lazy = other.m_lazy;
            m_pool = other.m_pool;
            keepOwnMap();
        }
        return *this;
    }
    LazyRecordMap(LazyRecordMap&&) noexcept = default;
    LazyRecordMap& operator=(LazyRecordMap&&) noexcept = default;

    qsizetype size() const { return m_made.size() + m_lazy; }
    bool isEmpty() const { return size() == 0; }
    // How many records are still only in their tables.
    qsizetype unmade() const { return m_lazy; }

    bool contains(QStringView key) const
    {
        return m_made.contains(lazyrecords::rawKey(key)) || (m_lazy > 0 && liveEntry(key).source);
    }

    // Null when no record has that key.
    const Record* find(const QString& key) const
    {
        auto it = m_made.constFind(key);
        if (it != m_made.constEnd())
            return &it.value();
        if (m_lazy == 0)
            return nullptr;
        const Slot slot = liveEntry(key);
        if (!slot.source)
            return nullptr;
        make(*slot.source, slot.source->table->chunkOf(slot.entry));
        it = m_made.constFind(key);
        return it == m_made.constEnd() ? nullptr : &it.value();
    }

    // The record to change in place; the map is unshared first.
    Record* findForEdit(const QString& key)
    {
        if (!find(key))
            return nullptr;
        return &m_made.find(key).value();
    }

    // Stores `record` under `key` in place of any record of that key.
    void insert(const QString& key, Record record)
    {
        hide(key);
        m_made[key] = std::move(record);
    }

    bool remove(const QString& key)
    {
        const bool hidden = hide(key);
        return m_made.remove(key) > 0 || hidden;
    }

    void clear()
    {
        m_made.clear();
        m_tables.clear();
        m_lazy = 0;
    }

    // Every key in ascending order.
    QStringList keys() const
    {
        QStringList keys;
        keys.reserve(size());
        forEach([&keys](QStringView key, const Facts&) { keys.append(key.toString()); });
        return keys;
    }

    // Every record, each made now if it was not yet.
    const Map& all() const
    {
        makeAll();
        return m_made;
    }
    Map& allForEdit()
    {
        makeAll();
        m_made.detach();
        return m_made;
    }

    // Records read from a file whole, in place of those of equal keys (as a later file's are).
    void addRecords(Records&& records)
    {
        if (records.empty())
            return;
        if (m_lazy > 0) {
            for (const auto& entry : records)
                hide(entry.first);
        }
        if (m_made.isEmpty()) {
            m_made = Map(std::move(records));
        } else if (records.size() >= size_t(m_made.size())) {
            // The nodes of the smaller map move into the larger one; merging keeps what is there,
            // so the new records take the old ones in.
            Records held = std::move(m_made).toStdMap();
            records.merge(held);
            m_made = Map(std::move(records));
        } else {
            for (auto& [key, record] : records)
                m_made[key] = std::move(record);
        }
        records.clear();
        keepOwnMap();
    }
    void addRecords(const Map& records) { addRecords(Records(records.toStdMap())); }

    // A table standing for a file's records, in place of records of equal keys (as a later
    // file's are).
    void addTable(const std::shared_ptr<const Table>& table)
    {
        if (!table || table->index().size() == 0)
            return;
        const RecordIndex& index = table->index();
        if (!m_made.isEmpty()) {
            for (auto it = m_made.begin(); it != m_made.end();) {
                if (index.indexOf(it.key()) >= 0)
                    it = m_made.erase(it);
                else
                    ++it;
            }
        }
        for (Source& earlier : m_tables)
            hideShared(earlier, index);
        m_tables.push_back({table, std::vector<quint8>(size_t(index.size()), 0), index.size()});
        m_lazy += index.size();
        keepOwnMap();
    }

    // Calls f(key, facts) for every record in ascending key order, making none. f may look records
    // up (which makes them) but not change the map.
    template <typename F> void forEach(F&& f) const
    {
        auto made = m_made.cbegin();
        std::vector<qsizetype> at(m_tables.size(), 0);
        for (;;) {
            int from = -1; // the table the next key comes from; -1: the made records
            QStringView next;
            bool any = false;
            if (made != m_made.cend()) {
                next = made.key();
                any = true;
            }
            for (size_t t = 0; t < m_tables.size(); ++t) {
                const Source& source = m_tables[t];
                qsizetype& i = at[t];
                while (i < source.table->index().size() && source.gone[size_t(i)])
                    ++i;
                if (i == source.table->index().size())
                    continue;
                const QStringView key = source.table->index().key(i);
                if (!any || key.compare(next) < 0) {
                    next = key;
                    from = int(t);
                    any = true;
                }
            }
            if (!any)
                return;
            const qsizetype before = m_made.size();
            if (from < 0) {
                RecordFactsTexts texts;
                const Facts facts = Traits::facts(Traits::factsOf(made.value(), texts));
                ++made;
                f(next, facts);
            } else {
                const Source& source = m_tables[size_t(from)];
                const Facts facts = Traits::facts(source.table->index().facts(at[size_t(from)]));
                ++at[size_t(from)];
                f(next, facts);
            }
            // Records made meanwhile left their tables for the made ones: go on from after this key.
            if (m_made.size() != before)
                made = m_made.upperBound(lazyrecords::rawKey(next));
        }
    }

    // Answers for keys asked in mostly ascending order, each in a step or two from the last answer:
    // what a walk over another sorted set of keys asks. Makes no record.
    class Lookup
    {
    public:
        explicit Lookup(const LazyRecordMap& map)
            : m_map(map)
            , m_made(map.m_made.cbegin())
            , m_at(map.m_tables.size(), 0)
        { }

        // Whether a record has `key`, with its facts, which stay valid until the next find.
        bool find(QStringView key, Facts* facts = nullptr)
        {
            const Map& made = m_map.m_made;
            if (!made.isEmpty()) {
                const QString raw = lazyrecords::rawKey(key);
                bool found = false;
                for (int step = 0; step < 4 && m_made != made.cend(); ++step) {
                    const int order = m_made.key().compare(raw);
                    if (order == 0) {
                        found = true;
                        break;
                    }
                    if (order > 0)
                        break;
                    ++m_made;
                }
                if (!found) {
                    m_made = made.lowerBound(raw);
                    found = m_made != made.cend() && m_made.key() == raw;
                }
                if (found) {
                    if (facts)
                        *facts = Traits::facts(Traits::factsOf(m_made.value(), m_texts));
                    return true;
                }
            }
            for (size_t t = 0; t < m_map.m_tables.size(); ++t) {
                const Source& source = m_map.m_tables[t];
                const RecordIndex& index = source.table->index();
                qsizetype& i = m_at[t];
                bool found = false;
                for (int step = 0; step < 4 && i < index.size(); ++step) {
                    const int order = index.key(i).compare(key);
                    if (order == 0) {
                        found = true;
                        break;
                    }
                    if (order > 0)
                        break;
                    ++i;
                }
                if (!found) {
                    i = index.lowerBound(key);
                    found = i < index.size() && index.key(i) == key;
                }
                if (found && !source.gone[size_t(i)]) {
                    if (facts)
                        *facts = Traits::facts(index.facts(i));
                    return true;
                }
            }
            return false;
        }

    private:
        const LazyRecordMap& m_map;
        typename Map::const_iterator m_made;
        std::vector<qsizetype> m_at;
        RecordFactsTexts m_texts;
    };

private:
    struct Source
    {
        std::shared_ptr<const Table> table;
        std::vector<quint8> gone; // per entry: made, removed or replaced
        qsizetype live = 0;
    };
    struct Slot
    {
        Source* source = nullptr;
        qsizetype entry = -1;
    };

    // While records stand in tables the made map is this map's alone: making one then never
    // detaches it, so pointers handed out stay valid.
    void keepOwnMap()
    {
        if (m_lazy > 0)
            m_made.detach();
    }

    Slot liveEntry(QStringView key) const
    {
        for (Source& source : m_tables) {
            if (source.live == 0)
                continue;
            const qsizetype i = source.table->index().indexOf(key);
            if (i >= 0 && !source.gone[size_t(i)])
                return {&source, i};
        }
        return {};
    }

    void drop(Source& source, qsizetype entry) const
    {
        source.gone[size_t(entry)] = 1;
        --source.live;
        --m_lazy;
    }

    bool hide(QStringView key)
    {
        if (m_lazy == 0)
            return false;
        const Slot slot = liveEntry(key);
        if (!slot.source)
            return false;
        drop(*slot.source, slot.entry);
        return true;
    }

    // Drops the live entries of `earlier` whose keys `index` has; both are in key order.
    void hideShared(Source& earlier, const RecordIndex& index)
    {
        const RecordIndex& old = earlier.table->index();
        qsizetype i = 0;
        qsizetype j = 0;
        while (i < old.size() && j < index.size()) {
            const int order = old.key(i).compare(index.key(j));
            if (order < 0) {
                ++i;
            } else if (order > 0) {
                ++j;
            } else {
                if (!earlier.gone[size_t(i)])
                    drop(earlier, i);
                ++i;
                ++j;
            }
        }
    }

    // Moves the live records of a chunk into the made ones. A chunk that does not read is left
    // out with a warning: its copy passed every check when it was taken, so only a fault of the
    // program that wrote it gets here.
    void take(Source& source, qsizetype chunk, Records& records, bool whole) const
    {
        const auto [first, end] = source.table->entriesOf(chunk);
        if (!whole) {
            qWarning("[snapshot] a chunk of a start snapshot could not be read; %d records left out", int(end - first));
            for (qsizetype i = first; i < end; ++i) {
                if (!source.gone[size_t(i)])
                    drop(source, i);
            }
            return;
        }
        auto node = records.begin();
        for (qsizetype i = first; i < end; ++i, ++node) {
            if (source.gone[size_t(i)])
                continue;
            drop(source, i);
            m_pool.share(node->second);
            m_made[node->first] = std::move(node->second);
        }
    }

    void make(Source& source, qsizetype chunk) const
    {
        Records records;
        const bool whole = source.table->decode(chunk, records);
        take(source, chunk, records, whole);
    }

    // Makes every record left, the chunks read on several threads.
    void makeAll() const
    {
        if (m_lazy == 0) {
            m_tables.clear();
            return;
        }
        struct Job
        {
            Source* source;
            qsizetype chunk;
        };
        std::vector<Job> jobs;
        for (Source& source : m_tables) {
            for (qsizetype c = 0; source.live > 0 && c < source.table->chunkCount(); ++c) {
                const auto [first, end] = source.table->entriesOf(c);
                if (std::any_of(source.gone.cbegin() + first, source.gone.cbegin() + end,
                                [](quint8 gone) { return gone == 0; }))
                    jobs.push_back({&source, c});
            }
        }
        std::vector<Records> read(jobs.size());
        std::vector<char> whole(jobs.size(), 0);
        // The records take about three times their chunk.
        if (!readSnapshotChunks(
                jobs.size(), [&](size_t i) { return size_t(jobs[i].source->table->chunkBytes(jobs[i].chunk)) * 3; },
                [&](size_t i) {
                    whole[i] = jobs[i].source->table->decode(jobs[i].chunk, read[i]);
                    return true;
                }))
            throw std::bad_alloc();
        for (size_t i = 0; i < jobs.size(); ++i)
            take(*jobs[i].source, jobs[i].chunk, read[i], whole[i]);
        m_tables.clear();
        m_lazy = 0;
    }

    mutable Map m_made;
    mutable std::vector<Source> m_tables;
    mutable qsizetype m_lazy = 0;
    mutable typename Traits::Pool m_pool;
};

// Every record of `table` at once; false, leaving `records` empty, when a chunk does not read.
template <typename Traits>
bool makeAllRecords(const std::shared_ptr<const LazyRecordTable<typename Traits::Record>>& table,
                    QMap<QString, typename Traits::Record>* records)
{
    records->clear();
    if (!table)
        return false;
    LazyRecordMap<Traits> all;
    all.addTable(table);
    if (all.all().size() != table->index().size())
        return false;
    *records = all.all();
    return true;
}
