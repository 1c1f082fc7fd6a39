#include "symbols/symbolsnapshot.h"

#include <QHash>
#include <utility>
#include <vector>

#include "symbols/startsnapshot.h"
#include "symbols/symbolfacts.h"

// Every member of these records is written below; a member added to one must be added there too.
static_assert(sizeof(SymbolPin) == 80 && sizeof(SymbolPrimitive) == 112 && sizeof(SymbolUnit) == 56 &&
                  sizeof(SymbolProperty) == 120 && sizeof(SymbolDef) == 368,
              "a symbol record changed: keep symbolsnapshot.cpp in step with it");

namespace {

// Marks an empty list, which has no data to be shared.
constexpr quint32 kEmptyList = 0xffffffffu;

// Lists are written in full where first met and by number after that, so that lists the
// records share stay shared when read back.
class ListWriter
{
public:
    template <typename List, typename WriteItems> void put(SnapshotWriter& out, const List& list, WriteItems items)
    {
        if (list.isEmpty()) {
            out.put(kEmptyList);
            return;
        }
        const auto key = std::make_pair(static_cast<const void*>(list.constData()), list.size());
        auto it = m_seen.constFind(key);
        if (it != m_seen.constEnd()) {
            out.put(it.value());
            return;
        }
        const quint32 number = quint32(m_seen.size());
        m_seen.insert(key, number);
        out.put(number);
        out.put(quint32(list.size()));
        for (const auto& item : list)
            items(item);
    }

private:
    QHash<std::pair<const void*, qsizetype>, quint32> m_seen;
};

template <typename List> class ListReader
{
public:
    template <typename ReadItem> List get(SnapshotReader& in, qsizetype itemBytes, ReadItem item)
    {
        const quint32 number = in.get<quint32>();
        if (!in.ok() || number == kEmptyList)
            return List();
        if (number < m_lists.size())
            return m_lists[number];
        if (number != m_lists.size()) {
            in.fail();
            return List();
        }
        const qsizetype count = in.getCount(itemBytes);
        List list;
        list.reserve(count);
        for (qsizetype i = 0; i < count && in.ok(); ++i)
            list.append(item());
        m_lists.push_back(list);
        return list;
    }

private:
    std::vector<List> m_lists;
};

class Encoder
{
public:
    SnapshotWriter out;

    void symbol(const SymbolDef& s)
    {
        out.putText(s.libId);
        out.putText(s.name);
        out.putText(s.sourceFile);
        out.putText(s.description);
        out.putText(s.keywords);
        out.put(qint32(s.unitCount));
        out.put(quint8(s.hasAlternateBodyStyle));
        out.put(quint32(s.units.size()));
        for (const SymbolUnit& unit : s.units) {
            out.put(qint32(unit.unit));
            out.put(qint32(unit.bodyStyle));
            primitives(unit.primitives);
            pins(unit.pins);
        }
        primitives(s.primitives);
        pins(s.pins);
        out.put(quint32(s.properties.size()));
        for (const SymbolProperty& p : s.properties) {
            out.putText(p.name);
            out.putText(p.value);
            out.putText(p.justify);
            out.put(p.x);
            out.put(p.y);
            out.put(p.rotation);
            out.putColour(p.colour);
            out.put(quint8(p.hidden));
            out.put(quint8(p.colourSet));
        }
        m_names.put(out, s.propertyOrder, [this](const QString& name) { out.putText(name); });
        out.put(s.pinNameOffset);
        out.put(quint8(s.pinNumbersHidden));
        out.put(quint8(s.pinNamesHidden));
        out.put(quint8(s.power));
        out.put(qint32(s.refdesAnchor));
        out.put(qint32(s.valueAnchor));
        out.put(quint8(s.refdesAnchorSet));
        out.put(quint8(s.valueAnchorSet));
        out.putPoint(s.refdesOffset);
        out.putPoint(s.valueOffset);
        out.put(quint8(s.refdesOffsetSet));
        out.put(quint8(s.valueOffsetSet));
        out.putPoint(s.referencePos);
        out.putPoint(s.valuePos);
        out.put(quint8(s.referencePosSet));
        out.put(quint8(s.valuePosSet));
        out.put(s.labelDist);
        out.put(quint8(s.labelDistSet));
    }

private:
    void pins(const QList<SymbolPin>& list)
    {
        m_pins.put(out, list, [this](const SymbolPin& pin) {
            out.putText(pin.name);
            out.putText(pin.number);
            out.put(pin.x);
            out.put(pin.y);
            out.put(pin.length);
            out.put(pin.angle);
            out.put(quint8(pin.electricalType));
            out.put(pin.shape);
            out.put(quint8(pin.visible));
        });
    }

    void primitives(const QList<SymbolPrimitive>& list)
    {
        m_primitives.put(out, list, [this](const SymbolPrimitive& p) {
            m_points.put(out, p.points, [this](const QPointF& point) { out.putPoint(point); });
            out.putText(p.text);
            out.put(p.radius);
            out.put(p.textAngle);
            out.put(p.strokeWidth);
            out.putColour(p.strokeColour);
            out.putColour(p.fillColour);
            out.put(p.kind);
            out.put(p.fillType);
            out.put(quint8(p.strokeColourSet));
        });
    }

    ListWriter m_pins;
    ListWriter m_primitives;
    ListWriter m_points;
    ListWriter m_names;
};

class Decoder
{
public:
    explicit Decoder(const QByteArray& content)
        : in(content)
    { }

    SnapshotReader in;

    SymbolDef symbol()
    {
        SymbolDef s;
        s.libId = in.getText();
        s.name = in.getText();
        s.sourceFile = in.getText();
        s.description = in.getText();
        s.keywords = in.getText();
        s.unitCount = in.get<qint32>();
        s.hasAlternateBodyStyle = in.getBool();
        const qsizetype units = in.getCount(16);
        s.units.reserve(units);
        for (qsizetype i = 0; i < units && in.ok(); ++i) {
            SymbolUnit unit;
            unit.unit = in.get<qint32>();
            unit.bodyStyle = in.get<qint32>();
            unit.primitives = primitives();
            unit.pins = pins();
            s.units.append(std::move(unit));
        }
        s.primitives = primitives();
        s.pins = pins();
        const qsizetype properties = in.getCount(40);
        s.properties.reserve(properties);
        for (qsizetype i = 0; i < properties && in.ok(); ++i) {
            SymbolProperty p;
            const QString name = in.getText();
            p.value = in.getText();
            p.justify = in.getText();
            p.x = in.get<double>();
            p.y = in.get<double>();
            p.rotation = in.get<double>();
            p.colour = in.getColour();
            p.hidden = in.getBool();
            p.colourSet = in.getBool();
            s.properties.insert(name, std::move(p));
        }
        s.propertyOrder = m_names.get(in, 4, [this] { return in.getText(); });
        s.pinNameOffset = in.get<double>();
        s.pinNumbersHidden = in.getBool();
        s.pinNamesHidden = in.getBool();
        s.power = in.getBool();
        s.refdesAnchor = TextAnchor(in.get<qint32>());
        s.valueAnchor = TextAnchor(in.get<qint32>());
        s.refdesAnchorSet = in.getBool();
        s.valueAnchorSet = in.getBool();
        s.refdesOffset = in.getPoint();
        s.valueOffset = in.getPoint();
        s.refdesOffsetSet = in.getBool();
        s.valueOffsetSet = in.getBool();
        s.referencePos = in.getPoint();
        s.valuePos = in.getPoint();
        s.referencePosSet = in.getBool();
        s.valuePosSet = in.getBool();
        s.labelDist = in.get<double>();
        s.labelDistSet = in.getBool();
        return s;
    }

private:
    QList<SymbolPin> pins()
    {
        return m_pins.get(in, 36, [this] {
            SymbolPin pin;
            pin.name = in.getText();
            pin.number = in.getText();
            pin.x = in.get<double>();
            pin.y = in.get<double>();
            pin.length = in.get<double>();
            pin.angle = in.get<qint16>();
            pin.electricalType = PinType(in.get<quint8>());
            pin.shape = in.get<quint8>();
            pin.visible = in.getBool();
            return pin;
        });
    }

    QList<SymbolPrimitive> primitives()
    {
        return m_primitives.get(in, 40, [this] {
            SymbolPrimitive p;
            p.points = m_points.get(in, 16, [this] { return in.getPoint(); });
            p.text = in.getText();
            p.radius = in.get<double>();
            p.textAngle = in.get<double>();
            p.strokeWidth = in.get<double>();
            p.strokeColour = in.getColour();
            p.fillColour = in.getColour();
            p.kind = in.get<qint8>();
            p.fillType = in.get<qint8>();
            p.strokeColourSet = in.getBool();
            return p;
        });
    }

    ListReader<QList<SymbolPin>> m_pins;
    ListReader<QList<SymbolPrimitive>> m_primitives;
    ListReader<QList<QPointF>> m_points;
    ListReader<QStringList> m_names;
};

// Symbols per chunk: a symbol asked for is made with the others of its chunk, so chunks are small;
// each stands alone (with its own tables), so that several threads can read them.
constexpr qsizetype kChunkSymbols = 64;

QByteArray encodeChunk(std::map<QString, SymbolDef>::const_iterator from,
                       std::map<QString, SymbolDef>::const_iterator to, size_t count)
{
    Encoder encoder;
    encoder.out.put(quint32(count));
    for (auto it = from; it != to; ++it) {
        encoder.out.putText(it->first);
        encoder.symbol(it->second);
    }
    return encoder.out.isValid() ? encoder.out.finish() : QByteArray();
}

bool decodeChunk(const QByteArray& content, std::map<QString, SymbolDef>& records)
{
    Decoder decoder(content);
    SnapshotReader& in = decoder.in;
    const qsizetype count = in.getCount(64);
    for (qsizetype i = 0; i < count && in.ok(); ++i) {
        QString libId = in.getText();
        SymbolDef symbol = decoder.symbol();
        // Written in key order: each goes at the end.
        if (in.ok())
            records.emplace_hint(records.end(), std::move(libId), std::move(symbol));
    }
    return in.ok() && in.atEnd() && records.size() == size_t(count);
}

} // namespace

QByteArray encodeSymbolRecords(const std::map<QString, SymbolDef>& records)
{
    return encodeLazyRecords(records, kChunkSymbols, {}, symbolRecordFacts, encodeChunk);
}

std::shared_ptr<const SymbolRecordTable> openSymbolRecords(const QByteArray& content)
{
    return SymbolRecordTable::open(content, 0, decodeChunk);
}

bool decodeSymbolRecords(const QByteArray& content, std::map<QString, SymbolDef>& records)
{
    QMap<QString, SymbolDef> all;
    const bool whole = makeAllRecords<SymbolRecordTraits>(openSymbolRecords(content), &all);
    records = std::move(all).toStdMap();
    return whole;
}
