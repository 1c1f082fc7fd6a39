#include "symbolrecordpool.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

quint64 bits(double v)
{
    return std::bit_cast<quint64>(v);
}

bool sameBits(double a, double b)
{
    return bits(a) == bits(b);
}

// Exact colour equality: QColor's own operator is fuzzy for extended colours.
bool sameColour(const QColor& a, const QColor& b)
{
    if (a.spec() != b.spec())
        return false;
    if (a.spec() == QColor::ExtendedRgb)
        return a.redF() == b.redF() && a.greenF() == b.greenF() && a.blueF() == b.blueF() && a.alphaF() == b.alphaF();
    return a.rgba64() == b.rgba64();
}

bool samePoints(const QList<QPointF>& a, const QList<QPointF>& b)
{
    return a.size() == b.size() &&
        (a.constData() == b.constData() ||
         std::memcmp(a.constData(), b.constData(), size_t(a.size()) * sizeof(QPointF)) == 0);
}

bool samePin(const SymbolPin& a, const SymbolPin& b)
{
    return a.name == b.name && a.number == b.number && sameBits(a.x, b.x) && sameBits(a.y, b.y) &&
        sameBits(a.length, b.length) && a.angle == b.angle && a.electricalType == b.electricalType &&
        a.shape == b.shape && a.visible == b.visible;
}

bool samePrimitive(const SymbolPrimitive& a, const SymbolPrimitive& b)
{
    return a.kind == b.kind && a.fillType == b.fillType && a.strokeColourSet == b.strokeColourSet &&
        sameBits(a.radius, b.radius) && sameBits(a.textAngle, b.textAngle) && sameBits(a.strokeWidth, b.strokeWidth) &&
        samePoints(a.points, b.points) && a.text == b.text && sameColour(a.strokeColour, b.strokeColour) &&
        sameColour(a.fillColour, b.fillColour);
}

size_t hashPoints(const QList<QPointF>& points)
{
    return qHashBits(points.constData(), size_t(points.size()) * sizeof(QPointF));
}

size_t hashPins(const QList<SymbolPin>& pins)
{
    size_t h = 0;
    for (const SymbolPin& p : pins)
        h = qHashMulti(h, p.name, p.number, bits(p.x), bits(p.y), bits(p.length), p.angle, int(p.electricalType),
                       p.shape, p.visible);
    return h;
}

size_t hashPrimitives(const QList<SymbolPrimitive>& primitives)
{
    size_t h = 0;
    for (const SymbolPrimitive& p : primitives)
        h = qHashMulti(h, int(p.kind), int(p.fillType), bits(p.radius), bits(p.strokeWidth), hashPoints(p.points),
                       p.text);
    return h;
}

// Makes `list` share the equal list `pool` holds under `hash`, if any; false when there is none.
template <typename T, typename Same>
bool adoptEqual(const QMultiHash<size_t, QList<T>>& pool, QList<T>& list, size_t hash, Same same)
{
    for (auto it = pool.constFind(hash); it != pool.cend() && it.key() == hash; ++it) {
        const QList<T>& known = it.value();
        if (known.constData() == list.constData())
            return true;
        if (known.size() == list.size() && std::equal(known.cbegin(), known.cend(), list.cbegin(), same)) {
            list = known;
            return true;
        }
    }
    return false;
}

} // namespace

void SymbolRecordPool::share(QList<QPointF>& points)
{
    if (points.isEmpty())
        return;
    const size_t hash = hashPoints(points);
    if (!adoptEqual(m_points, points, hash,
                    [](const QPointF& a, const QPointF& b) { return std::memcmp(&a, &b, sizeof(QPointF)) == 0; }))
        m_points.insert(hash, points);
}

void SymbolRecordPool::share(QList<SymbolPin>& pins)
{
    if (pins.isEmpty())
        return;
    const size_t hash = hashPins(pins);
    if (!adoptEqual(m_pins, pins, hash, samePin))
        m_pins.insert(hash, pins);
}

void SymbolRecordPool::share(QList<SymbolPrimitive>& primitives)
{
    if (primitives.isEmpty())
        return;
    const size_t hash = hashPrimitives(primitives);
    if (adoptEqual(m_primitives, primitives, hash, samePrimitive))
        return;
    // A list new as a whole can still share the points of its shapes.
    for (qsizetype i = 0; i < primitives.size(); ++i) {
        QList<QPointF> points = primitives.at(i).points;
        share(points);
        if (points.constData() != primitives.at(i).points.constData())
            primitives[i].points = std::move(points);
    }
    m_primitives.insert(hash, primitives);
}

void SymbolRecordPool::share(QStringList& names)
{
    if (names.isEmpty())
        return;
    for (const QStringList& known : std::as_const(m_orders)) {
        if (known == names) {
            names = known;
            return;
        }
    }
    m_orders.append(names);
}

void SymbolRecordPool::share(SymbolDef& symbol)
{
    for (SymbolUnit& unit : symbol.units) {
        share(unit.pins);
        share(unit.primitives);
    }
    share(symbol.pins);
    share(symbol.primitives);
    share(symbol.propertyOrder);
}

QString SymbolRecordPool::text(QByteArrayView bytes, bool ascii)
{
    // Longer texts (descriptions, links) are mostly unique; so are the rare non-ASCII ones.
    constexpr qsizetype kLongest = 64;
    constexpr size_t kMostTexts = size_t(1) << 18;
    if (!ascii)
        return QString::fromUtf8(bytes);
    if (bytes.size() > kLongest)
        return QString::fromLatin1(bytes);
    if (m_textSlots.empty())
        m_textSlots.assign(1024, 0);
    const size_t hash = qHashBits(bytes.data(), size_t(bytes.size()));
    const QLatin1StringView latin1(bytes.data(), bytes.size());
    size_t mask = m_textSlots.size() - 1;
    size_t i = hash & mask;
    while (const uint32_t slot = m_textSlots[i]) {
        const Text& known = m_texts[slot - 1];
        if (known.hash == hash && known.text == latin1)
            return known.text;
        i = (i + 1) & mask;
    }
    QString made = QString::fromLatin1(bytes);
    if (m_texts.size() >= kMostTexts)
        return made;
    if ((m_texts.size() + 1) * 2 > m_textSlots.size()) {
        std::vector<uint32_t> bigger(m_textSlots.size() * 2, 0);
        mask = bigger.size() - 1;
        for (const uint32_t slot : m_textSlots) {
            if (!slot)
                continue;
            size_t j = m_texts[slot - 1].hash & mask;
            while (bigger[j])
                j = (j + 1) & mask;
            bigger[j] = slot;
        }
        m_textSlots.swap(bigger);
        i = hash & mask;
        while (m_textSlots[i])
            i = (i + 1) & mask;
    }
    m_texts.push_back({hash, made});
    m_textSlots[i] = uint32_t(m_texts.size());
    return made;
}
