// A map of records standing in start-snapshot tables answers every question as the same records
// held whole would, making a record (with its chunk) only when one is looked up.

#include "symbols/lazyrecordmap.h"
#include "symbols/recordindex.h"
#include "symbols/startsnapshot.h"
#include "symbols/symbolfacts.h"
#include "symbols/symbolreader.h"
#include "symbols/symbolsnapshot.h"

#include <QDataStream>
#include <QDir>
#include <QIODevice>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

// A record is its text; its facts are the text itself and its length as flags, so a walk's facts
// show whether they came from the index or from a made record.
struct TextTraits
{
    using Record = QString;
    // The text is an owned QString, so facts kept by a walk or filled by a lookup stay usable
    // after the storage they were read from is gone.
    struct Facts
    {
        QString text;
        quint32 flags = 0;
    };
    struct Pool
    {
        // The body is empty, so passing a record's text through a pool changes nothing and the
        // checks below compare plain values.
        void share(QString&) { }
    };

    // toString copies the text out of the view that the index or factsOf supplies.
    static Facts facts(const RecordFacts& facts) { return {facts.texts[0].toString(), facts.flags}; }
    // The text in the returned facts refers to the string held in texts, so the caller has to keep
    // texts alive for as long as it uses the facts.
    static RecordFacts factsOf(const QString& record, RecordFactsTexts& texts)
    {
        texts.texts[0] = record;
        RecordFacts facts;
        facts.texts[0] = texts.texts[0];
        facts.flags = quint32(record.size());
        return facts;
    }
};

using TextMap = LazyRecordMap<TextTraits>;
using TextTable = LazyRecordTable<QString>;
using Plain = std::map<QString, QString>;

// The boundary counts in the tests follow from this size: 63, 64 and 65 records stand just below,
// at and just above one full chunk. Changing it means working those tables out again.
constexpr qsizetype kPerChunk = 64;

// Pairs are written key first with no count in front, so decodeChunk has to read in the same order
// and go on until the bytes run out.
template <typename It> QByteArray encodeChunk(It from, It to)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    for (It it = from; it != to; ++it)
        out << it->first << it->second;
    return bytes;
}

// An empty chunk gives no records and still counts as decoded, because the loop ends before its
// first read.
bool decodeChunk(const QByteArray& chunk, TextTable::Records& records)
{
    QDataStream in(chunk);
    while (!in.atEnd()) {
        QString key;
        QString value;
        in >> key >> value;
        // Bytes that end inside a pair put the stream into an error state. The chunk is then
        // refused as a whole, although pairs read before the break are already in records.
        if (in.status() != QDataStream::Ok)
            return false;
        records.emplace(key, value);
    }
    return true;
}

// Index and chunks are built from the same records: factsOf supplies what the index holds and
// encodeChunk what a lookup decodes. Tests that need the two to disagree build them separately.
QByteArray encode(const Plain& records, qsizetype perChunk = kPerChunk)
{
    return encodeLazyRecords(records, perChunk, {}, TextTraits::factsOf,
                             [](auto from, auto to, size_t) { return encodeChunk(from, to); });
}

// Going through the encoded bytes means that a test using this table also exercises writing and
// opening it. The pointer is null when the content is refused.
std::shared_ptr<const TextTable> tableOf(const Plain& records, qsizetype perChunk = kPerChunk)
{
    return TextTable::open(encode(records, perChunk), 0, decodeChunk);
}

// Padding to four digits makes text order equal number order, so k0009 comes before k0010 and
// entry i of a numbered map sits in chunk i / 64. A negative i puts a sign into the key, which no
// numbered record has.
QString keyAt(int i)
{
    return QStringLiteral("k%1").arg(i, 4, 10, QLatin1Char('0'));
}

// The number in the value is not padded, so the lengths differ: v9 has 2 characters and v10 has 3.
// As the length is also the flags, the flags vary along the map.
Plain numbered(int count, const QString& tag = QStringLiteral("v"))
{
    Plain records;
    for (int i = 0; i < count; ++i)
        records[keyAt(i)] = tag + QString::number(i);
    return records;
}

struct Walked
{
    QString key;
    QString text;
    quint32 flags = 0;
    // The defaulted comparison covers key, text and flags, so one vector comparison checks the
    // order, the number of entries and their facts together.
    bool operator==(const Walked&) const = default;
};

std::vector<Walked> walk(const TextMap& map)
{
    std::vector<Walked> out;
    map.forEach([&out](QStringView key, const TextTraits::Facts& facts) {
        // The key arrives as a view, so it is copied before it is kept beyond the callback.
        out.push_back({key.toString(), facts.text, facts.flags});
    });
    return out;
}

// The flags are worked out here from the value's length, the rule factsOf uses: v12 gives 3. The
// order is that of std::map, which the lazy map's walk has to match.
std::vector<Walked> walkOf(const Plain& records)
{
    std::vector<Walked> out;
    for (const auto& [key, value] : records)
        out.push_back({key, value, quint32(value.size())});
    return out;
}

// Every way of asking the map, checked against the same records held whole.
void expectSameAs(const TextMap& map, const Plain& expected, const std::vector<QString>& alsoAbsent = {})
{
    // The order of the checks matters. Size, walk, keys and lookups come first, while records may
    // still be unmade; the finds further down make them, and from then on the index would no
    // longer be answering alone.
    EXPECT_EQ(map.size(), qsizetype(expected.size()));
    EXPECT_EQ(walk(map), walkOf(expected));
    QStringList keys;
    for (const auto& entry : expected)
        keys.append(entry.first);
    EXPECT_EQ(map.keys(), keys);
    // One Lookup serves the whole ascending run of keys, so its answers are also checked when it
    // has answered before. The absent keys below get a fresh one each.
    TextMap::Lookup lookup(map);
    for (const auto& [key, value] : expected) {
        TextTraits::Facts facts;
        EXPECT_TRUE(lookup.find(key, &facts)) << key.toStdString();
        EXPECT_EQ(facts.text, value) << key.toStdString();
        EXPECT_TRUE(map.contains(key)) << key.toStdString();
    }
    for (const QString& key : alsoAbsent) {
        // Callers may pass keys that do exist, such as the key just looked up or one removed and
        // inserted again. Those are skipped here and checked as present by the other loops.
        if (expected.count(key))
            continue;
        EXPECT_FALSE(map.contains(key)) << key.toStdString();
        EXPECT_EQ(map.find(key), nullptr) << key.toStdString();
        EXPECT_FALSE(TextMap::Lookup(map).find(key)) << key.toStdString();
    }
    // Finding each expected key makes the chunks that are left, which is what lets the unmade
    // count below be zero.
    for (const auto& [key, value] : expected) {
        const QString* found = map.find(key);
        ASSERT_NE(found, nullptr) << key.toStdString();
        EXPECT_EQ(*found, value);
    }
    EXPECT_EQ(map.unmade(), 0);
    EXPECT_EQ(map.all().toStdMap(), expected);
}

} // namespace

TEST(LazyRecordMap, ALookupMakesOnlyTheChunkOfItsKeyAtEveryChunkBoundary)
{
    const struct
    {
        int count;
        int entry; // -1: a key no record has
        // The first find makes the whole chunk of its key, so this is that chunk's size. With 130
        // records the chunks hold 64, 64 and 2: entry 127 makes 64 records and entry 128 makes 2.
        // An absent key makes none.
        qsizetype madeAfter;
    } cases[] = {
        {0, -1, 0},     {1, 0, 1},     {63, 0, 63},   {63, 62, 63},   {64, 63, 64},
        {64, -1, 0},    {65, 63, 64},  {65, 64, 1},   {65, 0, 64},    {128, 64, 64},
        {128, 127, 64}, {130, 128, 2}, {130, 129, 2}, {130, 127, 64}, {130, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " records, entry " << c.entry);
        const Plain records = numbered(c.count);
        const auto table = tableOf(records);
        ASSERT_TRUE(table);
        // The division rounds up: 64 records give 127 / 64 = 1 chunk, 65 give 128 / 64 = 2, and 0
        // give 63 / 64 = 0.
        EXPECT_EQ(table->chunkCount(), (c.count + kPerChunk - 1) / kPerChunk);
        TextMap map;
        map.addTable(table);
        EXPECT_EQ(map.size(), c.count);
        EXPECT_EQ(map.unmade(), c.count);
        // k0000x sorts between k0000 and k0001, inside the range of the first chunk when there is
        // one. The index has to turn it down by itself, without making that chunk to look.
        const QString key = c.entry < 0 ? QStringLiteral("k0000x") : keyAt(c.entry);
        const QString* found = map.find(key);
        if (c.entry < 0) {
            EXPECT_EQ(found, nullptr);
        } else {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(*found, records.at(key));
        }
        EXPECT_EQ(map.unmade(), c.count - c.madeAfter);
        // Asking again, or for a neighbour of the same chunk, makes nothing more.
        if (c.entry >= 0) {
            // An entry that starts a chunk has its predecessor in the chunk before, so it is asked
            // for again itself. Entry 64 stays 64, while entry 127 gives 126.
            const int neighbour = c.entry % kPerChunk == 0 ? c.entry : c.entry - 1;
            ASSERT_NE(map.find(keyAt(neighbour)), nullptr);
            EXPECT_EQ(map.unmade(), c.count - c.madeAfter);
        }
        // The extra keys lie around the records: the empty key and a sort before them and k9999
        // after them. The looked-up key is checked as absent in the rows where no record has it.
        expectSameAs(map, records, {key, QString(), QStringLiteral("k9999"), QStringLiteral("a")});
    }
}

TEST(LazyRecordMap, KeysFactsAndLookupsAnswerWithoutMakingAnyRecord)
{
    Plain records = numbered(200);
    // Keys past the Basic Latin block and past the BMP keep the index's order equal to the map's.
    records[QStringLiteral("k\u00e9")] = QStringLiteral("accent");
    // Its second code unit, 0xFF21, is higher than any surrogate. By UTF-16 code units, as QString
    // compares, the astral key therefore sorts before this one, though its code point is higher.
    // An index ordered by code point would miss one of them.
    records[QStringLiteral("k\uff21")] = QStringLiteral("fullwidth");
    records[QString::fromUtf8("k\xF0\x9F\x98\x80")] = QStringLiteral("astral");
    // An upper-case K sorts before the other keys, so the first entry of the index is one with an
    // empty text and flags of 0.
    records[QStringLiteral("K")] = QString();
    const auto table = tableOf(records);
    ASSERT_TRUE(table);
    TextMap map;
    map.addTable(table);
    const qsizetype all = qsizetype(records.size());

    EXPECT_EQ(map.size(), all);
    EXPECT_FALSE(map.isEmpty());
    for (const auto& entry : records)
        EXPECT_TRUE(map.contains(entry.first));
    // The trailing space makes this a longer key that begins with an existing one, so a comparison
    // of beginnings alone would accept it.
    EXPECT_FALSE(map.contains(QStringLiteral("k0000 ")));
    EXPECT_EQ(walk(map), walkOf(records));
    EXPECT_EQ(map.keys().size(), all);
    TextMap::Lookup lookup(map);
    TextTraits::Facts facts;
    ASSERT_TRUE(lookup.find(QStringLiteral("k\uff21"), &facts));
    EXPECT_EQ(facts.text, QStringLiteral("fullwidth"));
    // The flags are the text's length, and fullwidth has 9 letters.
    EXPECT_EQ(facts.flags, 9u);
    // Far back and far ahead of the last answer.
    ASSERT_TRUE(lookup.find(keyAt(3), &facts));
    EXPECT_EQ(facts.text, QStringLiteral("v3"));
    EXPECT_TRUE(lookup.find(keyAt(199)));
    // The key would stand directly after k0199, the lookup's last answer, so a search that starts
    // from there must still report it missing.
    EXPECT_FALSE(lookup.find(QStringLiteral("k0199a")));
    // This has to come before expectSameAs, whose finds make the records.
    EXPECT_EQ(map.unmade(), all);

    expectSameAs(map, records);
}

TEST(LazyRecordMap, EditsOverUnmadeRecordsLeaveWhatTheSameEditsLeaveOnAWholeMap)
{
    // Each step is done to a map standing in tables and to a plain map of the same records.
    enum Kind { Insert, Remove, Find, Table, Copy };
    // The kind decides which fields count: Insert uses key and value, Remove and Find the key, and
    // Table uses value as the tag of its records. Copy uses none of them.
    struct Step
    {
        Kind kind;
        QString key;
        QString value;
        int tableCount = 0; // Table: numbered(tableCount, value)
    };
    const auto ins = [](int i, const char* v) { return Step{Insert, keyAt(i), QString::fromLatin1(v)}; };
    const auto rem = [](int i) { return Step{Remove, keyAt(i), {}}; };
    const auto fnd = [](int i) { return Step{Find, keyAt(i), {}}; };
    const auto tab = [](int count, const char* tag) { return Step{Table, {}, QString::fromLatin1(tag), count}; };
    const Step copy{Copy, {}, {}};
    // In the case of a later table over unmade and made records, the 80 records tagged b replace
    // k0000 to k0079, the inserted "mine" at k0005 among them. k0080 to k0099 keep their a values,
    // so the last find gives a90.
    const struct
    {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"replace unmade at each chunk edge", {tab(130, "a"), ins(0, "x"), ins(63, "y"), ins(64, "z"), ins(129, "w")}},
        {"remove unmade, then look up its chunk", {tab(130, "a"), rem(63), rem(64), fnd(62), fnd(65), rem(129)}},
        {"remove a made record", {tab(65, "a"), fnd(10), rem(10), rem(11), rem(10)}},
        {"remove what is not there", {tab(10, "a"), rem(50), rem(-1)}},
        {"insert new keys among unmade", {tab(70, "a"), ins(200, "n"), ins(-5, "m"), Step{Insert, "k0003a", "mid"}}},
        {"remove then insert again", {tab(70, "a"), rem(5), ins(5, "back"), fnd(5), rem(5), ins(5, "again")}},
        {"later table over unmade and made", {tab(100, "a"), fnd(70), ins(5, "mine"), tab(80, "b"), fnd(90)}},
        {"later table over a partly removed one", {tab(130, "a"), rem(3), rem(100), tab(20, "b"), rem(10)}},
        {"three tables, the middle partly made", {tab(30, "a"), tab(140, "b"), fnd(130), tab(66, "c"), rem(65)}},
        {"everything removed", {tab(3, "a"), rem(0), rem(1), rem(2)}},
        {"empty table adds nothing", {tab(5, "a"), tab(0, "b"), fnd(1)}},
        {"a copy goes its own way", {tab(130, "a"), fnd(1), copy, rem(2), ins(70, "c"), fnd(120), tab(10, "d")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextMap map;
        Plain model;
        // Holds the keys of the steps and of the tables, removed ones included, so that the final
        // check also asks for those that must be gone. Table and Copy steps add the empty key,
        // which no record has.
        std::vector<QString> touched;
        // What the map and model held at each copy, to see the copy was not changed by later steps.
        std::vector<std::pair<TextMap, Plain>> copies;
        for (const Step& step : c.steps) {
            switch (step.kind) {
            case Insert:
                map.insert(step.key, step.value);
                model[step.key] = step.value;
                break;
            case Remove:
                // The result has to say whether a record was there. In the case that removes entry
                // 10 twice, the second call must return false even though the table's index once
                // named it.
                EXPECT_EQ(map.remove(step.key), model.erase(step.key) > 0) << step.key.toStdString();
                break;
            case Find: {
                const QString* found = map.find(step.key);
                const auto it = model.find(step.key);
                if (it == model.end()) {
                    EXPECT_EQ(found, nullptr);
                } else {
                    ASSERT_NE(found, nullptr);
                    EXPECT_EQ(*found, it->second);
                }
                break;
            }
            case Table: {
                const Plain records = numbered(step.tableCount, step.value);
                // A later table wins over what the map already holds for the same keys, whether
                // unmade, made or inserted. The model follows by assigning every record of the
                // table.
                map.addTable(tableOf(records));
                for (const auto& [key, value] : records) {
                    model[key] = value;
                    touched.push_back(key);
                }
                break;
            }
            case Copy:
                // The copy is taken while part of the map is still unmade, so both sides go on to
                // make records from the same tables.
                copies.emplace_back(map, model);
                break;
            }
            touched.push_back(step.key);
            // Checking after each step catches a key counted twice when tables overlap: 30 records
            // followed by 140 leave 140, not 170.
            ASSERT_EQ(map.size(), qsizetype(model.size()));
        }
        // The map is checked before its copies, and the check makes its records. The copies must
        // then still give their own answers: the copied map keeps a2 and a70 after the original
        // has removed and replaced them.
        expectSameAs(map, model, touched);
        for (const auto& [copied, copiedModel] : copies)
            expectSameAs(copied, copiedModel, touched);
    }
}

TEST(LazyRecordMap, AWalkThatLooksRecordsUpSeesEveryKeyOnceAndPointersStay)
{
    const Plain records = numbered(200);
    TextMap map;
    map.addTable(tableOf(records));
    // The inserted key sorts between k0100 and k0101, so the walk has to merge a record of the
    // map's own into the middle of a table's chunk.
    map.insert(QStringLiteral("k0100a"), QStringLiteral("mine"));
    Plain expected = records;
    expected[QStringLiteral("k0100a")] = QStringLiteral("mine");

    // Taken before the walk, this makes just the first of the four chunks. The pointer is compared
    // again at the end, once the others are made.
    const QString* first = map.find(keyAt(0));
    ASSERT_NE(first, nullptr);
    std::vector<Walked> seen;
    map.forEach([&](QStringView key, const TextTraits::Facts& facts) {
        seen.push_back({key.toString(), facts.text, facts.flags});
        // Every third key makes its chunk in the middle of the walk.
        if (seen.size() % 3 == 0) {
            // The walk goes on over a chunk that has just changed from unmade to made, and must
            // neither repeat nor skip its keys. A failed ASSERT here leaves the callback but not
            // the walk.
            const QString* found = map.find(key.toString());
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(*found, facts.text);
        }
    });
    EXPECT_EQ(seen, walkOf(expected));
    // The walk's own finds reach all four chunks. Even the last, with 8 records, holds the 195th,
    // 198th and 201st keys seen.
    EXPECT_EQ(map.unmade(), 0);
    // Making the other chunks moved no record already handed out.
    EXPECT_EQ(*first, QStringLiteral("v0"));
    EXPECT_EQ(first, map.find(keyAt(0)));
    expectSameAs(map, expected);
}

TEST(LazyRecordMap, ASnapshotCutShortOrWithAnIndexThatDisagreesIsRefused)
{
    const Plain records = numbered(130);
    // The uncut content is shown to open first; without that, the refusals below would prove
    // nothing about the cuts.
    const QByteArray whole = encode(records);
    ASSERT_TRUE(TextTable::open(whole, 0, decodeChunk));

    // Cut anywhere, the content is no table.
    for (qsizetype length = 0; length < whole.size(); length += (length < 64 ? 1 : 97)) {
        // Lengths 0 to 63 are all tried, then steps of 97 follow: 64, 161, 258 and so on, always
        // short of the full size.
        SCOPED_TRACE(length);
        EXPECT_FALSE(TextTable::open(whole.left(length), 0, decodeChunk));
    }
    // More head chunks asked for than the content has beside the index.
    EXPECT_FALSE(TextTable::open(encode(numbered(0)), 1, decodeChunk));

    // Writes an index alone, so that it can be altered or joined to chunks made from other
    // records.
    const auto indexOf = [](const Plain& keys, qsizetype perChunk) {
        RecordIndexWriter writer;
        for (const auto& [key, value] : keys) {
            RecordFactsTexts texts;
            // The facts refer to texts, which therefore has to live until add returns.
            writer.add(key, TextTraits::factsOf(value, texts));
        }
        return writer.finish(perChunk);
    };
    const auto chunksOf = [](const Plain& entries, size_t perChunk) {
        std::vector<QByteArray> chunks;
        appendSnapshotChunks(
            entries, perChunk, [](auto from, auto to, size_t) { return encodeChunk(from, to); }, chunks);
        return chunks;
    };
    const auto join = [](QByteArray index, std::vector<QByteArray> chunks) {
        // The index goes in front of the record chunks, where open looks for it when told there
        // are 0 head chunks.
        chunks.insert(chunks.begin(), index);
        return joinSnapshotChunks(chunks);
    };

    // The index counts more or fewer records than the chunks hold.
    EXPECT_FALSE(TextTable::open(join(indexOf(numbered(130), 64), chunksOf(numbered(128), 64)), 0, decodeChunk));
    // Both pairs also differ in their number of chunks: 130 records need 3 where 128 fill 2, and
    // 64 fill 1 where 65 need 2.
    EXPECT_FALSE(TextTable::open(join(indexOf(numbered(64), 64), chunksOf(numbered(65), 64)), 0, decodeChunk));
    // Records per chunk of zero.
    {
        QByteArray index = indexOf(numbered(3), 1);
        const quint32 zero = 0;
        // Overwrites four bytes with four, so the index keeps its length and the rest of its
        // layout, and only the altered number can be the reason for the refusal.
        index.replace(4, 4, reinterpret_cast<const char*>(&zero), 4);
        EXPECT_FALSE(TextTable::open(join(index, chunksOf(numbered(3), 1)), 0, decodeChunk));
    }
    // A key whose text runs past the index's texts.
    {
        QByteArray index = indexOf(numbered(3), 64);
        // 1 << 30 is 1073741824, far beyond the few bytes of text that three short keys and values
        // take up.
        const quint32 far = 1u << 30;
        index.replace(12, 4, reinterpret_cast<const char*>(&far), 4);
        EXPECT_FALSE(TextTable::open(join(index, chunksOf(numbered(3), 64)), 0, decodeChunk));
    }
    // Keys out of order: two entries swapped in place.
    {
        QByteArray index = indexOf(numbered(3), 64);
        // An entry takes seven 4-byte numbers, 28 bytes, and the entries start at byte 12. The
        // second is therefore at byte 40 and the third at byte 68.
        const qsizetype entry = 7 * 4;
        // The second entry is saved before the third is written over it. After the swap the keys
        // read k0000, k0002, k0001.
        const QByteArray second = index.mid(12 + entry, entry);
        index.replace(12 + entry, entry, index.mid(12 + 2 * entry, entry));
        index.replace(12 + 2 * entry, entry, second);
        EXPECT_FALSE(TextTable::open(join(index, chunksOf(numbered(3), 64)), 0, decodeChunk));
    }

    // An index that frames well over chunks naming other keys: the chunk that disagrees is left
    // out when first asked for, the others still answer.
    Plain other = numbered(130);
    // k0070x takes the sorted place of k0070, so the count stays 130 and the chunk borders do not
    // move. Only the middle chunk, entries 64 to 127, disagrees with the index.
    other.erase(keyAt(70));
    other[QStringLiteral("k0070x")] = QStringLiteral("stray");
    const auto table = TextTable::open(join(indexOf(records, 64), chunksOf(other, 64)), 0, decodeChunk);
    // Opening succeeds because the counts match; the keys inside a chunk are compared when that
    // chunk is made.
    ASSERT_TRUE(table);
    TextMap map;
    map.addTable(table);
    EXPECT_EQ(map.find(keyAt(70)), nullptr);
    // The stray key is in the chunk's bytes but not in the index, and the index decides what the
    // map contains.
    EXPECT_EQ(map.find(QStringLiteral("k0070x")), nullptr);
    ASSERT_NE(map.find(keyAt(0)), nullptr);
    // Leaving out the middle chunk keeps 64 + 2 = 66 of the 130 records. Entries 64 and 127 go
    // with it although their own records were right, because a chunk is dropped whole.
    Plain kept;
    for (int i = 0; i < 64; ++i)
        kept[keyAt(i)] = records.at(keyAt(i));
    kept[keyAt(128)] = records.at(keyAt(128));
    kept[keyAt(129)] = records.at(keyAt(129));
    expectSameAs(map, kept, {keyAt(70), keyAt(64), keyAt(127)});

    QMap<QString, QString> made;
    // Making everything at once is stricter than the lookups: one disagreeing chunk fails the call
    // and nothing is handed over, not even the records of the good chunks.
    EXPECT_FALSE(makeAllRecords<TextTraits>(table, &made));
    EXPECT_TRUE(made.isEmpty());
    EXPECT_TRUE(makeAllRecords<TextTraits>(tableOf(records), &made));
    EXPECT_EQ(made.toStdMap(), records);
}

// Symbols of installed KiCad libraries, kept as snapshot tables: the facts the start's upkeep
// reads from the index are those of the symbols read from the file, and a lookup makes only its
// chunk, the symbol equal to the file's.
TEST(LazyRecordMap, InstalledSymbolsAnswerTheirFactsFromTheIndexAlone)
{
    const QString folder = QStringLiteral("/usr/share/kicad/symbols");
    const QStringList names{QStringLiteral("Device.kicad_sym"), QStringLiteral("Amplifier_Audio.kicad_sym")};
    SymbolRecords records;
    SymbolMap parsed;
    for (const QString& name : names) {
        const QString path = QDir(folder).filePath(name);
        if (!QFile::exists(path))
            GTEST_SKIP() << "KiCad's symbol libraries are not installed";
        SymbolMap symbols;
        QString error;
        ASSERT_TRUE(parseSymbolLibraryFile(path, symbols, &error)) << error.toStdString();
        // Each library becomes a table of its own, so chunks are counted from the start of each
        // library and not across both.
        const auto table = openSymbolRecords(encodeSymbolRecords(symbols.toStdMap()));
        ASSERT_TRUE(table);
        records.addTable(table);
        parsed.insert(symbols);
    }
    // More than 128 symbols guarantee several chunks, so that making one of them later can be told
    // from making them all.
    ASSERT_GT(parsed.size(), 2 * kPerChunk);
    EXPECT_EQ(records.size(), parsed.size());

    // The iterator advances in step with the walk, which works because both run in key order.
    auto expected = parsed.cbegin();
    records.forEach([&](QStringView libId, const SymbolFacts& facts) {
        ASSERT_NE(expected, parsed.cend());
        EXPECT_EQ(libId, expected.key());
        RecordFactsTexts texts;
        // The facts to compare with come from the symbol read from the file, through the same two
        // conversions that lead into and out of an index entry.
        const SymbolFacts own = SymbolRecordTraits::facts(symbolRecordFacts(expected.value(), texts));
        EXPECT_EQ(facts.sourceFile, own.sourceFile) << expected.key().toStdString();
        EXPECT_EQ(facts.partNumber, own.partNumber) << expected.key().toStdString();
        EXPECT_EQ(facts.flags, own.flags) << expected.key().toStdString();
        ++expected;
    });
    // Reaching the end shows that the walk left no symbol out; the assertion inside the callback
    // covers the opposite case of one too many.
    EXPECT_EQ(expected, parsed.cend());
    EXPECT_EQ(records.unmade(), parsed.size());

    // The first of the larger library, whose first chunk is full.
    const auto first = std::as_const(parsed).lowerBound(QStringLiteral("Device:"));
    // Device: sorts after Amplifier_Audio:, so the distance to the end counts the Device symbols
    // alone. More than 64 of them means that their first chunk is full.
    ASSERT_GT(qsizetype(std::distance(first, parsed.cend())), kPerChunk);
    const QString middle = first.key();
    const SymbolDef* symbol = records.find(middle);
    ASSERT_NE(symbol, nullptr);
    // The first Device symbol stands in a full chunk, so finding it makes 64 records and leaves
    // the other library untouched.
    EXPECT_EQ(records.unmade(), parsed.size() - kPerChunk);
    // value returns a copy, and binding it to a const reference keeps that copy alive to the end
    // of the test.
    const SymbolDef& file = parsed.value(middle);
    EXPECT_EQ(symbol->libId, file.libId);
    EXPECT_EQ(symbol->name, file.name);
    EXPECT_EQ(symbol->sourceFile, file.sourceFile);
    EXPECT_EQ(symbol->pins.size(), file.pins.size());
    EXPECT_EQ(symbol->units.size(), file.units.size());
    EXPECT_EQ(symbol->properties.size(), file.properties.size());
    EXPECT_EQ(records.all().keys(), parsed.keys());
}
