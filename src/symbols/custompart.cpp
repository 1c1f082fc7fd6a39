/*
 * Converts a part to and from its JSON object and tells whether it carries data beyond its symbol.
 * Reading text goes through a table of keys and members, which textMember() searches as well,
 * while toJson() names its keys one by one; a new text member therefore needs an entry in both.
 * Missing or wrongly typed values become defaults instead of errors. The part number is not
 * written into the object, so the caller has to keep it and hand it to fromJson().
 */
#include "symbols/custompart.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace {

// An integer member, or `fallback` when it is missing, not a number, fractional or out of range.
int intOr(const QJsonValue& value, int fallback)
{
    if (!value.isDouble())
        return fallback;
    const double d = value.toDouble();
    // The range is tested before the cast because converting a double outside int's range is
    // undefined. 12.0 gives 12, while 12.5 and 3e9 give the fallback.
    if (!std::isfinite(d) || std::floor(d) != d || d < std::numeric_limits<int>::min() ||
        d > std::numeric_limits<int>::max())
        return fallback;
    return int(d);
}

QJsonObject snapshotToJson(const PriceSnapshot& s)
{
    QJsonArray breaks;
    for (const PriceBreak& b : s.breaks) {
        QJsonObject o;
        o.insert(QStringLiteral("quantity"), b.quantity);
        o.insert(QStringLiteral("unitPrice"), b.unitPrice);
        breaks.append(o);
    }
    QJsonObject o;
    o.insert(QStringLiteral("source"), s.source);
    // The price member is stored as "unitPrice", the key priceSnapshotFromJson() reads; if the two
    // differed, prices would load as 0.
    o.insert(QStringLiteral("unitPrice"), s.price);
    o.insert(QStringLiteral("currency"), s.currency);
    o.insert(QStringLiteral("stock"), s.stock);
    o.insert(QStringLiteral("url"), s.url);
    o.insert(QStringLiteral("breaks"), breaks);
    return o;
}

// Pairs a JSON key with a pointer to member, so that one loop can fill every listed text field of
// a part.
struct TextMember
{
    QLatin1StringView key;
    QString CustomPart::*member;
};

const TextMember kTextMembers[] = {
    {QLatin1StringView("symbolFile"), &CustomPart::symbolFile},
    {QLatin1StringView("symbolLibId"), &CustomPart::symbolLibId},
    {QLatin1StringView("refDesPrefix"), &CustomPart::refDesPrefix},
    {QLatin1StringView("class"), &CustomPart::cls},
    {QLatin1StringView("footprint"), &CustomPart::footprint},
    {QLatin1StringView("datasheet"), &CustomPart::datasheet},
    {QLatin1StringView("description"), &CustomPart::description},
    {QLatin1StringView("value"), &CustomPart::value},
    {QLatin1StringView("voltage"), &CustomPart::voltage},
    {QLatin1StringView("manufacturer"), &CustomPart::manufacturer},
    {QLatin1StringView("manufacturerId"), &CustomPart::manufacturerId},
    {QLatin1StringView("website"), &CustomPart::website},
    {QLatin1StringView("priceSource"), &CustomPart::priceSource},
    {QLatin1StringView("storageLibrary"), &CustomPart::storageLibrary},
};

} // namespace

// The result is applied to a part as part.*member. Keys match exactly, case included, and an
// unlisted one such as "mpn" or "pins" gives null, which the caller must test for.
QString CustomPart::*CustomPart::textMember(QStringView key)
{
    for (const TextMember& m : kTextMembers) {
        if (key == m.key)
            return m.member;
    }
    return nullptr;
}

PriceSnapshot CustomPart::priceSnapshotFromJson(const QJsonObject& o)
{
    PriceSnapshot s;
    s.source = o.value(QStringLiteral("source")).toString();
    s.price = o.value(QStringLiteral("unitPrice")).toDouble(0.0);
    s.currency = o.value(QStringLiteral("currency")).toString();
    // A missing or malformed stock count becomes -1, which keeps it apart from a stored 0.
    s.stock = intOr(o.value(QStringLiteral("stock")), -1);
    s.url = o.value(QStringLiteral("url")).toString();
    const QJsonArray breaks = o.value(QStringLiteral("breaks")).toArray();
    for (const QJsonValue& v : breaks) {
        // An entry that is not an object reads as an empty one, so it still adds a break, with
        // quantity 1 and price 0.
        const QJsonObject bo = v.toObject();
        PriceBreak b;
        b.quantity = intOr(bo.value(QStringLiteral("quantity")), 1);
        b.unitPrice = bo.value(QStringLiteral("unitPrice")).toDouble(0.0);
        s.breaks.append(b);
    }
    return s;
}

bool CustomPart::holdsOwnData() const
{
    // Blank text and a lone "~", KiCad's mark for an empty field, count as nothing.
    const auto says = [](const QString& text) {
        const QString t = text.trimmed();
        return !t.isEmpty() && t != QLatin1String("~");
    };
    // Value, voltage, class, symbol and pins are not asked about: a part with only those gives
    // false.
    return says(manufacturer) || says(manufacturerId) || says(footprint) || says(datasheet) || says(description) ||
        says(website) || says(priceSource) || !priceSnapshot.isEmpty();
}

QJsonObject CustomPart::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("symbolFile"), symbolFile);
    o.insert(QStringLiteral("symbolLibId"), symbolLibId);
    o.insert(QStringLiteral("refDesPrefix"), refDesPrefix);
    o.insert(QStringLiteral("footprint"), footprint);
    o.insert(QStringLiteral("datasheet"), datasheet);
    o.insert(QStringLiteral("description"), description);
    o.insert(QStringLiteral("value"), value);
    o.insert(QStringLiteral("manufacturer"), manufacturer);
    o.insert(QStringLiteral("manufacturerId"), manufacturerId);
    o.insert(QStringLiteral("website"), website);
    o.insert(QStringLiteral("priceSource"), priceSource);
    // Class, voltage and storage library are left out when blank, and fromJson() reads a missing
    // key as empty text. Only the class is trimmed on writing.
    if (!cls.trimmed().isEmpty())
        o.insert(QStringLiteral("class"), cls.trimmed());
    if (!voltage.trimmed().isEmpty())
        o.insert(QStringLiteral("voltage"), voltage);
    if (!storageLibrary.trimmed().isEmpty())
        o.insert(QStringLiteral("storageLibrary"), storageLibrary);

    QJsonArray snapshots;
    for (const PriceSnapshot& s : priceSnapshot)
        snapshots.append(snapshotToJson(s));
    o.insert(QStringLiteral("priceSnapshot"), snapshots);
    o.insert(QStringLiteral("usedSiteSymbol"), usedSiteSymbol);

    QJsonArray pinArray;
    for (const CustomPartPin& p : pins) {
        QJsonObject po;
        po.insert(QStringLiteral("name"), p.name);
        po.insert(QStringLiteral("number"), p.number);
        pinArray.append(po);
    }
    o.insert(QStringLiteral("pins"), pinArray);
    return o;
}

CustomPart CustomPart::fromJson(const QString& mpn, const QJsonObject& o)
{
    CustomPart p;
    p.mpn = mpn;
    // toString() gives empty text for anything but a JSON string, so a voltage written as the
    // number 5 is read as empty.
    for (const TextMember& m : kTextMembers)
        p.*m.member = o.value(m.key).toString();

    const QJsonArray snapshots = o.value(QStringLiteral("priceSnapshot")).toArray();
    for (const QJsonValue& v : snapshots)
        p.priceSnapshot.append(priceSnapshotFromJson(v.toObject()));

    // Older files and hand edits carry all sorts of values here; only a real false counts.
    const QJsonValue used = o.value(QStringLiteral("usedSiteSymbol"));
    // A missing key, 0 and the text "false" all give true.
    p.usedSiteSymbol = used.isBool() ? used.toBool() : true;

    const QJsonArray pinArray = o.value(QStringLiteral("pins")).toArray();
    for (const QJsonValue& v : pinArray) {
        const QJsonObject po = v.toObject();
        // Pin numbers are text, as in "A1". A number written as plain 3 instead of "3" reads as
        // empty, but the pin is still added, so the count holds.
        p.pins.append({po.value(QStringLiteral("name")).toString(), po.value(QStringLiteral("number")).toString()});
    }
    return p;
}
