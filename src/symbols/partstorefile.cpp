/*
 * Reads a part store from its JSON text and converts stored parts to and from a binary start
 * snapshot. The JSON side never builds a document: PartStoreSax follows the parser's events on a
 * stack of levels, fills one part at a time and hands it to the caller's function when its object
 * closes. The snapshot side writes a head with the library name and part count, then the parts in
 * small chunks that are encoded and decoded independently. encodePartChunk and decodePartChunk
 * must list the same members in the same order, since the data carries no names.
 */
#include "symbols/partstorefile.h"

#include "symbols/partfacts.h"
#include "symbols/startsnapshot.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <vector>

namespace {

using Json = nlohmann::json;

// Events of nlohmann's reader, turned into parts as they come. Each open object or list is a
// level saying what it holds; a value's meaning is its level's and the key before it.
class PartStoreSax : public nlohmann::json_sax<Json>
{
public:
    QString library;
    // Why the reading stopped, empty while all is well. A handler that returns false ends the
    // parse at once, so the first reason is the one kept.
    QString problem;

    // The function is kept by reference, so it must outlive this reader.
    explicit PartStoreSax(const std::function<void(CustomPart&&)>& take)
        : m_take(take)
    { }

    // The scalar events all end in scalar(), which judges a value by the level it stands in. Whole
    // numbers become doubles there, exact up to 2^53, as JSON values in Qt are mostly handled.
    bool null() override { return scalar({Scalar::Null}); }
    bool boolean(bool value) override { return scalar({Scalar::Bool, value}); }
    bool number_integer(number_integer_t value) override { return scalar({Scalar::Number, false, double(value)}); }
    bool number_unsigned(number_unsigned_t value) override { return scalar({Scalar::Number, false, double(value)}); }
    bool number_float(number_float_t value, const string_t&) override { return scalar({Scalar::Number, false, value}); }
    bool string(string_t& value) override { return scalar({Scalar::Text, false, 0.0, &value}); }
    // JSON text has no binary values; the override exists because the base class demands it.
    bool binary(binary_t&) override { return scalar({Scalar::Null}); }

    bool key(string_t& value) override
    {
        // The key stays with its level until the next one arrives. A nested object or list that
        // closes later can therefore still be filed under it in its parent.
        m_levels.back().key = QString::fromStdString(value);
        return true;
    }

    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override
    {
        problem = QStringLiteral("not JSON: %1").arg(QString::fromUtf8(e.what()));
        return false;
    }

private:
    // A value that is no object or list, as the reader hands it over.
    struct Scalar
    {
        enum Kind { Null, Bool, Number, Text } kind;
        bool truth = false;
        double number = 0.0;
        // Points at the parser's own string and is valid only during the event, so whoever keeps
        // the text has to copy it.
        const std::string* text = nullptr;

        QString string() const
        {
            return kind == Text ? QString::fromUtf8(text->data(), qsizetype(text->size())) : QString();
        }
        QJsonValue json() const
        {
            switch (kind) {
            case Bool:
                return truth;
            case Number:
                return number;
            case Text:
                return string();
            case Null:
                break;
            }
            return QJsonValue(QJsonValue::Null);
        }
    };

    enum class Holds {
        Top,       // the file's object
        Parts,     // "parts": MPN -> part object
        Part,      // one part's members
        Pins,      // "pins": pin objects
        Pin,       // one pin's name and number
        Snapshots, // "priceSnapshot": price objects
        Build,     // inside a price object, kept as JSON for its own reader
        Skip,      // a member nobody reads
    };
    struct Level
    {
        Holds holds;
        QString key;
        QJsonValue built; // for Build: the object or list being made
    };

    // One text for each spelling: the parts of a library repeat their symbol file, footprints
    // and pin names thousands of times, and sharing them saves an allocation each.
    QString shared(const std::string& text)
    {
        // The lookup wraps the parser's buffer without copying it. A text seen for the first time
        // is inserted under a deep copy, because the buffer does not outlast the event.
        const QByteArray key = QByteArray::fromRawData(text.data(), qsizetype(text.size()));
        auto it = m_texts.constFind(key);
        if (it == m_texts.constEnd())
            it = m_texts.insert(QByteArray(text.data(), qsizetype(text.size())), QString::fromUtf8(key));
        return it.value();
    }

    // Members that most parts of a library share (a part's own texts are read as they come).
    static bool repeats(QString CustomPart::*member)
    {
        return member == &CustomPart::symbolFile || member == &CustomPart::refDesPrefix || member == &CustomPart::cls ||
            member == &CustomPart::footprint || member == &CustomPart::manufacturer ||
            member == &CustomPart::priceSource || member == &CustomPart::storageLibrary ||
            member == &CustomPart::voltage;
    }

    bool fail(const QString& why)
    {
        problem = why;
        return false;
    }

    // Takes the name from m_part, so it is right only once open() has entered the part.
    QString partProblem(const QString& what) const { return QStringLiteral("part \"%1\": %2").arg(m_part.mpn, what); }

    // Adds `value` to the list or object being built at the top level.
    void addBuilt(const QJsonValue& value)
    {
        // toArray and toObject hand out copies, so the changed container is put back into the
        // level. An object files the value under the last key seen there; a list has no use for
        // the key.
        Level& level = m_levels.back();
        if (level.built.isArray()) {
            QJsonArray array = level.built.toArray();
            array.append(value);
            level.built = array;
        } else {
            QJsonObject object = level.built.toObject();
            object.insert(level.key, value);
            level.built = object;
        }
    }

    // Places a plain value according to the innermost level. Unknown members are passed over,
    // while a wrong type in a member that matters stops the whole file, so that a damaged part is
    // not taken over half read.
    bool scalar(const Scalar& value)
    {
        if (m_levels.empty())
            return fail(QStringLiteral("not a JSON object"));
        Level& level = m_levels.back();
        switch (level.holds) {
        // A "library" that is no text is ignored and leaves the name empty. "parts" must be an
        // object: even null is refused.
        case Holds::Top:
            if (level.key == QLatin1String("library") && value.kind == Scalar::Text)
                library = value.string();
            else if (level.key == QLatin1String("parts"))
                return fail(QStringLiteral("\"parts\" is not an object"));
            return true;
        case Holds::Parts:
            m_part = CustomPart();
            m_part.mpn = level.key;
            return fail(QStringLiteral("part \"%1\" is not an object").arg(level.key));
        // Null counts as not given: a text member keeps what it had and a list stays empty. A
        // number or a truth value where a text belongs is an error.
        case Holds::Part:
            if (QString CustomPart::*member = CustomPart::textMember(level.key)) {
                if (value.kind == Scalar::Text)
                    m_part.*member = repeats(member) ? shared(*value.text) : value.string();
                else if (value.kind != Scalar::Null)
                    return fail(partProblem(QStringLiteral("\"%1\" is not a text").arg(level.key)));
            } else if (level.key == QLatin1String("usedSiteSymbol")) {
                // Older files and hand edits carry all sorts of values here; only a real false counts.
                m_part.usedSiteSymbol = value.kind == Scalar::Bool ? value.truth : true;
            } else if (isList(level.key) && value.kind != Scalar::Null) {
                return fail(partProblem(QStringLiteral("\"%1\" is not a list").arg(level.key)));
            }
            return true;
        // Null is refused here as well, unlike null in place of the whole list.
        case Holds::Pins:
        case Holds::Snapshots:
            return fail(partProblem(
                QStringLiteral("\"%1\" holds an entry that is not an object")
                    .arg(level.holds == Holds::Pins ? QStringLiteral("pins") : QStringLiteral("priceSnapshot"))));
        // A pin is read leniently: a name or number that is not a text becomes empty instead of
        // failing the file.
        case Holds::Pin:
            if (level.key == QLatin1String("name"))
                m_pin.name = value.kind == Scalar::Text ? shared(*value.text) : QString();
            else if (level.key == QLatin1String("number"))
                m_pin.number = value.kind == Scalar::Text ? shared(*value.text) : QString();
            return true;
        case Holds::Build:
            addBuilt(value.json());
            return true;
        case Holds::Skip:
            return true;
        }
        return true;
    }

    static bool isList(const QString& key)
    {
        return key == QLatin1String("pins") || key == QLatin1String("priceSnapshot");
    }

    // Chooses what the new level holds from its parent and the parent's key, then pushes it.
    // Whatever is not recognised becomes Skip, and a level inside Skip is Skip again, so an
    // unknown member is passed over to any depth without its content being mistaken for a part's.
    bool open(bool object)
    {
        if (m_levels.empty()) {
            if (!object)
                return fail(QStringLiteral("not a JSON object"));
            m_levels.push_back({Holds::Top, {}, {}});
            return true;
        }
        // This reference points into m_levels and is void after the push_back below, which may
        // move the levels.
        const Level& level = m_levels.back();
        Holds holds = Holds::Skip;
        QJsonValue built;
        switch (level.holds) {
        case Holds::Top:
            if (level.key == QLatin1String("parts")) {
                if (!object)
                    return fail(QStringLiteral("\"parts\" is not an object"));
                holds = Holds::Parts;
            }
            break;
        case Holds::Parts:
            // Starting from a fresh part keeps members of the previous one from showing through
            // where this one leaves them out.
            m_part = CustomPart();
            m_part.mpn = level.key;
            if (!object)
                return fail(QStringLiteral("part \"%1\" is not an object").arg(level.key));
            holds = Holds::Part;
            break;
        case Holds::Part:
            // An object or list can never stand for a text, so it fails here just as a number does
            // in scalar().
            if (CustomPart::textMember(level.key))
                return fail(partProblem(QStringLiteral("\"%1\" is not a text").arg(level.key)));
            if (isList(level.key)) {
                if (object)
                    return fail(partProblem(QStringLiteral("\"%1\" is not a list").arg(level.key)));
                // The entries are appended to m_part as they close, so a list given twice in one
                // part ends up joined, whereas a repeated text member keeps its last value.
                holds = level.key == QLatin1String("pins") ? Holds::Pins : Holds::Snapshots;
            }
            break;
        case Holds::Pins:
            if (!object)
                return fail(partProblem(QStringLiteral("\"pins\" holds an entry that is not an object")));
            m_pin = CustomPartPin();
            holds = Holds::Pin;
            break;
        case Holds::Snapshots:
            if (!object)
                return fail(partProblem(QStringLiteral("\"priceSnapshot\" holds an entry that is not an object")));
            // A price object is collected as JSON whole, because CustomPart::priceSnapshotFromJson
            // reads it from a QJsonObject once it closes.
            holds = Holds::Build;
            built = QJsonObject();
            break;
        case Holds::Build:
            holds = Holds::Build;
            built = object ? QJsonValue(QJsonObject()) : QJsonValue(QJsonArray());
            break;
        case Holds::Pin:
        case Holds::Skip:
            break;
        }
        m_levels.push_back({holds, {}, built});
        return true;
    }

    // Finishes the innermost level and passes its result on. The level is popped first, so that
    // m_levels.back() is then its parent; that is looked at only for Build, which always lies
    // inside Snapshots or another Build.
    bool close()
    {
        const Level level = std::move(m_levels.back());
        m_levels.pop_back();
        switch (level.holds) {
        case Holds::Part:
            // A part under a blank key is dropped and not counted. Any other is moved out, and
            // m_part is not used again until open() resets it.
            if (!m_part.mpn.trimmed().isEmpty()) {
                m_take(std::move(m_part));
                ++m_taken;
            }
            break;
        case Holds::Pin:
            m_part.pins.append(m_pin);
            break;
        case Holds::Build:
            // For {"a":[1,2]} the list level gathers 1 and 2; when it closes, its parent is the
            // object, whose key is still "a", and addBuilt files the list there. When the object
            // closes, its parent is Snapshots and the finished price goes to the part.
            if (m_levels.back().holds == Holds::Snapshots)
                m_part.priceSnapshot.append(CustomPart::priceSnapshotFromJson(level.built.toObject()));
            else
                addBuilt(level.built);
            break;
        default:
            break;
        }
        return true;
    }

public:
    // Counts parts handed over, so an MPN that appears twice in the file counts twice, even if the
    // receiver keeps one of them.
    qsizetype taken() const { return m_taken; }

private:
    const std::function<void(CustomPart&&)>& m_take;
    qsizetype m_taken = 0;
    // Lives as long as one reading, so texts are shared within a file, not between files.
    QHash<QByteArray, QString> m_texts;
    std::vector<Level> m_levels;
    // One part and one pin are enough, since neither can contain another of its kind.
    CustomPart m_part;
    CustomPartPin m_pin;
};

} // namespace

// Parts reach `take` while the text is still being read. When this returns false, those before the
// fault have been handed over already, and the caller has to discard them if it wants all or
// nothing. `library` and `parts` are set only on success, `problem` only on failure.
bool readPartStoreText(const QByteArray& text, QString* library, qsizetype* parts,
                       const std::function<void(CustomPart&&)>& take, QString* problem)
{
    PartStoreSax sax(take);
    // The parser also refuses anything but white space after the closing brace.
    const bool read = Json::sax_parse(text.cbegin(), text.cend(), &sax);
    if (!read || !sax.problem.isEmpty()) {
        *problem = sax.problem.isEmpty() ? QStringLiteral("not JSON") : sax.problem;
        return false;
    }
    *library = sax.library;
    *parts = sax.taken();
    return true;
}

// Every member of these records is written below; a member added to one must be added there too.
static_assert(sizeof(CustomPart) == 416 && sizeof(CustomPartPin) == 48 && sizeof(PriceSnapshot) == 112 &&
                  sizeof(PriceBreak) == 16,
              "a stored part changed: keep its snapshot in step with it");

namespace {

// The text members of a part in the order a snapshot holds them.
constexpr QString CustomPart::*kSnapshotTexts[] = {
    &CustomPart::symbolFile,  &CustomPart::symbolLibId,    &CustomPart::refDesPrefix,   &CustomPart::cls,
    &CustomPart::footprint,   &CustomPart::datasheet,      &CustomPart::description,    &CustomPart::value,
    &CustomPart::voltage,     &CustomPart::manufacturer,   &CustomPart::manufacturerId, &CustomPart::website,
    &CustomPart::priceSource, &CustomPart::storageLibrary,
};

} // namespace

namespace {

// Parts per chunk: a part asked for is made with the others of its chunk, so chunks are small;
// each stands alone, so that several threads can read them.
constexpr qsizetype kChunkParts = 64;

// Writes the parts in [from, to). `count` must be exactly their number, because the decoder reads
// that many and then expects the end of the data.
QByteArray encodePartChunk(QMap<QString, CustomPart>::const_iterator from, QMap<QString, CustomPart>::const_iterator to,
                           size_t count)
{
    SnapshotWriter out;
    out.put(quint32(count));
    for (auto it = from; it != to; ++it) {
        const CustomPart& part = it.value();
        // The map key is stored beside the part's own mpn, so the two come back as they were even
        // where they differ.
        out.putText(it.key());
        out.putText(part.mpn);
        for (QString CustomPart::*member : kSnapshotTexts)
            out.putText(part.*member);
        out.put(quint8(part.usedSiteSymbol));
        // Lists are preceded by their length, and sizes and integers are cast to fixed widths, so
        // the layout does not depend on the platform's int or qsizetype.
        out.put(quint32(part.pins.size()));
        for (const CustomPartPin& pin : part.pins) {
            out.putText(pin.name);
            out.putText(pin.number);
        }
        out.put(quint32(part.priceSnapshot.size()));
        for (const PriceSnapshot& offer : part.priceSnapshot) {
            out.putText(offer.source);
            out.put(offer.price);
            out.putText(offer.currency);
            out.put(qint32(offer.stock));
            out.putText(offer.url);
            out.put(quint32(offer.breaks.size()));
            for (const PriceBreak& b : offer.breaks) {
                out.put(qint32(b.quantity));
                out.put(b.unitPrice);
            }
        }
    }
    // A writer that became invalid along the way gives an empty array instead of a partial chunk.
    return out.isValid() ? out.finish() : QByteArray();
}

// The counterpart of encodePartChunk. `parts` must come in empty, as its final size is compared
// with the count; after a false return it may hold the parts read so far.
bool decodePartChunk(const QByteArray& content, std::map<QString, CustomPart>& parts)
{
    SnapshotReader in(content);
    const qsizetype size = in.getCount(4 * 16 + 9);
    // Every loop here also stops once the reader has failed, so a damaged count does not keep it
    // making empty records.
    for (qsizetype i = 0; i < size && in.ok(); ++i) {
        QString key = in.getText();
        CustomPart part;
        part.mpn = in.getText();
        for (QString CustomPart::*member : kSnapshotTexts)
            part.*member = in.getText();
        part.usedSiteSymbol = in.getBool();
        const qsizetype pins = in.getCount(8);
        part.pins.reserve(pins);
        for (qsizetype p = 0; p < pins && in.ok(); ++p) {
            CustomPartPin pin;
            pin.name = in.getText();
            pin.number = in.getText();
            part.pins.append(std::move(pin));
        }
        const qsizetype offers = in.getCount(32);
        part.priceSnapshot.reserve(offers);
        for (qsizetype o = 0; o < offers && in.ok(); ++o) {
            PriceSnapshot offer;
            offer.source = in.getText();
            offer.price = in.get<double>();
            offer.currency = in.getText();
            offer.stock = in.get<qint32>();
            offer.url = in.getText();
            const qsizetype breaks = in.getCount(12);
            offer.breaks.reserve(breaks);
            for (qsizetype b = 0; b < breaks && in.ok(); ++b) {
                PriceBreak priceBreak;
                priceBreak.quantity = in.get<qint32>();
                priceBreak.unitPrice = in.get<double>();
                offer.breaks.append(priceBreak);
            }
            part.priceSnapshot.append(std::move(offer));
        }
        // Written in key order: each goes at the end.
        if (in.ok())
            parts.emplace_hint(parts.end(), std::move(key), std::move(part));
    }
    // Data left over means the layout did not match. The size check catches repeated keys:
    // emplace_hint ignores a second part under the same key, so 64 announced parts with one repeat
    // leave 63 and the chunk is refused.
    return in.ok() && in.atEnd() && qsizetype(parts.size()) == size;
}

} // namespace

QByteArray encodePartStoreSnapshot(const QString& library, qsizetype count, const QMap<QString, CustomPart>& parts)
{
    // The first chunk after the index holds what the file says of itself.
    SnapshotWriter out;
    out.putText(library);
    // The count is stored as given, not taken from the map, as the two can differ when the file
    // repeats an MPN.
    out.put(qint64(count));
    if (!out.isValid())
        return QByteArray();
    // The facts are worked out here, while the whole part is at hand, so that a later start can
    // read them without decoding its chunk.
    return encodeLazyRecords(
        parts, kChunkParts, {out.finish()},
        [](const CustomPart& part, RecordFactsTexts&) { return partRecordFacts(part); }, encodePartChunk);
}

// Opens a snapshot without filling a map of parts; decodePartChunk goes along for making them.
// Null means the content was refused, and `library` and `count` must then not be used: they may
// have been set from a damaged head.
std::shared_ptr<const PartRecordTable> openPartStoreSnapshot(const QByteArray& content, QString* library,
                                                             qsizetype* count)
{
    std::vector<QByteArray> heads;
    // The 1 matches the single head that encodePartStoreSnapshot puts before the chunks, read
    // below as heads.front().
    std::shared_ptr<const PartRecordTable> table = PartRecordTable::open(content, 1, decodePartChunk, &heads);
    if (!table)
        return nullptr;
    SnapshotReader head(heads.front());
    *library = head.getText();
    *count = qsizetype(head.get<qint64>());
    if (!head.ok() || !head.atEnd())
        return nullptr;
    return table;
}

// For callers that want a plain map: opens the snapshot and makes its records at once instead of
// on demand. A refused snapshot reaches makeAllRecords as a null table.
bool decodePartStoreSnapshot(const QByteArray& content, QString* library, qsizetype* count,
                             QMap<QString, CustomPart>* parts)
{
    return makeAllRecords<PartRecordTraits>(openPartStoreSnapshot(content, library, count), parts);
}
