/*
 * Loads a netlist JSON document, from a path or from bytes in memory, into a Project, together
 * with the picture and the BOM table that belong to it. A streaming reader is tried first; when it
 * cannot vouch for the document, a tree reader starts over from a cleared project. Both fill the
 * Project and a NetlistFileExtras, which holds the picture name and BOM entries until they can be
 * applied. Content is then settled, checked against bounds, stripped of control characters and
 * merged with BOM data, in that order. Malformed single values fall back to defaults, while a
 * document refused as a whole leaves the project cleared.
 */
#include "model/netlistload.h"

#include "model/inputfile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QVariant>

#include <algorithm>
#include <climits>
#include <cmath>

#include "model/bomcsv.h"
#include "model/componentclasses.h"
#include "model/controlcharacters.h"
#include "model/documentbudget.h"
#include "model/filenumbers.h"
#include "model/netlistsaxreader.h"
#include "model/netnaming.h"
#include "model/pageframe.h"
#include "model/partkeys.h"
#include "model/picturefile.h"
#include "model/project.h"
#include "model/rotationinference.h"
#include "model/uuids.h"

namespace {

// A missing key or a value of another type gives an empty object, so callers can go on looking up
// members without a check at each level.
QJsonObject objectMember(const QJsonObject& o, QLatin1String key)
{
    return o.value(key).toObject();
}

// As objectMember, but for arrays: a loop over a missing or mistyped member simply runs zero
// times.
QJsonArray arrayMember(const QJsonObject& o, QLatin1String key)
{
    return o.value(key).toArray();
}

// The tolerance is relative to the smaller magnitude: 1000 and 1000.0000000005 differ by 5e-10,
// within the allowed 1e-9, and count as equal.
bool nearlyEqual(double a, double b)
{
    // A relative tolerance shrinks to nothing when one side is zero, so a fixed one is used here.
    if (a == 0.0 || b == 0.0)
        return std::abs(a - b) <= 1e-12;
    return std::abs(a - b) <= 1e-12 * std::min(std::abs(a), std::abs(b));
}

bool samePoint(const QPointF& a, const QPointF& b)
{
    return nearlyEqual(a.x(), b.x()) && nearlyEqual(a.y(), b.y());
}

// "a|b|c" keys of older files carry a voltage; the key keeps class and value only.
QString normalizedBomKey(const QString& key)
{
    // Keys with fewer than two bars come back unchanged. For "C|100n |25V" the bars are at 1 and
    // 7, so the class is "C" and the five characters between the bars trim to "100n"; the "25V" is
    // dropped.
    const qsizetype first = key.indexOf(QLatin1Char('|'));
    if (first < 0)
        return key;
    const qsizetype second = key.indexOf(QLatin1Char('|'), first + 1);
    if (second < 0)
        return key;
    return bomGroupKey(key.left(first), key.mid(first + 1, second - first - 1).trimmed());
}

// Records which fields the document named as well as their values. Bit i of `fields` belongs to
// row i of bomMetaTextFields(): "mpn" is row 1 and sets the value 2. A field present with an empty
// text therefore still counts as named and later replaces what a sidecar gave.
BomMetaEntry readBomMetaEntry(const QString& key, const QJsonObject& o)
{
    BomMetaEntry entry;
    entry.key = key;
    const QList<BomMetaTextField>& texts = bomMetaTextFields();
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (o.contains(texts.at(i).key)) {
            entry.meta.*(texts.at(i).field) = jsonText(o.value(texts.at(i).key));
            entry.fields |= 1u << i;
        }
    }
    // Presence alone sets the bit. A "price_snapshot" that is no array reads as an empty list,
    // which then empties the list it is applied to.
    if (o.contains(QLatin1String("price_snapshot"))) {
        entry.meta.priceSnapshots = readPriceSnapshots(arrayMember(o, QLatin1String("price_snapshot")));
        entry.fields |= 1u << BomMetaEntry::kSnapshotsBit;
    }
    return entry;
}

// The named fields of an entry over what `meta` holds.
void applyBomMetaEntry(const BomMetaEntry& entry, BomMeta& meta)
{
    // Walks the same table as readBomMetaEntry, so that bit i means the same field on both sides.
    const QList<BomMetaTextField>& texts = bomMetaTextFields();
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (entry.fields & (1u << i))
            meta.*(texts.at(i).field) = entry.meta.*(texts.at(i).field);
    }
    // The snapshot list is replaced as a whole; old and new snapshots are not merged.
    if (entry.fields & (1u << BomMetaEntry::kSnapshotsBit))
        meta.priceSnapshots = entry.meta.priceSnapshots;
}

// Points of one polyline: an array of points, or an object holding them under "points".
QList<QPointF> polylinePoints(const QJsonValue& v)
{
    // Stays empty for a value that is neither array nor object, which gives a line without points
    // that the caller drops.
    QJsonArray array;
    if (v.isArray())
        array = v.toArray();
    else if (v.isObject())
        array = v.toObject().value(QLatin1String("points")).toArray();
    QList<QPointF> points;
    points.reserve(array.size());
    for (const QJsonValue& pv : array) {
        const QJsonArray p = pv.toArray();
        // An entry with fewer than two elements is left out, while a coordinate that is no number
        // reads as 0 and keeps its point.
        if (p.size() >= 2)
            points.append(QPointF(jsonDouble(p.at(0), 0.0), jsonDouble(p.at(1), 0.0)));
    }
    return points;
}

} // namespace

// The text fields of BomMeta with their JSON keys. A row's position is its bit number in
// BomMetaEntry::fields: the nine rows take bits 0 to 8, and a new row must not land on
// kSnapshotsBit.
const QList<BomMetaTextField>& bomMetaTextFields()
{
    static const QList<BomMetaTextField> fields{
        {QLatin1String("footprint"), &BomMeta::footprint},
        {QLatin1String("mpn"), &BomMeta::mpn},
        {QLatin1String("notes"), &BomMeta::notes},
        {QLatin1String("description"), &BomMeta::description},
        {QLatin1String("datasheet"), &BomMeta::datasheet},
        {QLatin1String("manufacturer_id"), &BomMeta::manufacturerId},
        {QLatin1String("website"), &BomMeta::website},
        {QLatin1String("price_source"), &BomMeta::priceSource},
        {QLatin1String("storage_library"), &BomMeta::storageLibrary},
    };
    return fields;
}

// Makes one snapshot for each array element, so the list keeps the array's length and order. An
// element that is no object becomes a snapshot of defaults.
QList<PriceSnapshot> readPriceSnapshots(const QJsonArray& array)
{
    QList<PriceSnapshot> list;
    list.reserve(array.size());
    for (const QJsonValue& v : array) {
        const QJsonObject o = v.toObject();
        PriceSnapshot s;
        s.source = jsonText(o.value(QLatin1String("source")));
        s.price = jsonDouble(o.value(QLatin1String("price")), 0.0);
        s.currency = jsonText(o.value(QLatin1String("currency")));
        // A missing, fractional or out-of-range stock becomes -1, which keeps it apart from a
        // stored stock of 0.
        s.stock = jsonInt(o.value(QLatin1String("stock")), -1);
        s.url = jsonText(o.value(QLatin1String("url")));
        for (const QJsonValue& bv : arrayMember(o, QLatin1String("breaks"))) {
            const QJsonObject bo = bv.toObject();
            PriceBreak b;
            b.quantity = jsonInt(bo.value(QLatin1String("q")), 1);
            b.unitPrice = jsonDouble(bo.value(QLatin1String("p")), 0.0);
            s.breaks.append(b);
        }
        list.append(s);
    }
    return list;
}

// No conversion takes place: a JSON number 5 gives a null string here, not "5". Where numbers are
// welcome as text, as in pin numbers, jsonPinNumberText is used instead.
QString jsonText(const QJsonValue& v)
{
    return v.isString() ? v.toString() : QString();
}

// A number written as a JSON string, such as "1.5", is not parsed and gives the fallback.
double jsonDouble(const QJsonValue& v, double fallback)
{
    return v.isDouble() ? v.toDouble() : fallback;
}

int jsonInt(const QJsonValue& v, int fallback)
{
    if (!v.isDouble())
        return fallback;
    const double d = v.toDouble();
    // The range must be tested before the cast, because converting a double that does not fit an
    // int is undefined behaviour in C++.
    if (d != std::floor(d) || d < double(INT_MIN) || d > double(INT_MAX))
        return fallback;
    return int(d);
}

// The numbers 0 and 1 and the texts "true" and "false" are not taken as booleans; they give the
// fallback.
bool jsonBool(const QJsonValue& v, bool fallback)
{
    return v.isBool() ? v.toBool() : fallback;
}

// Pin numbers may stand in the file as text or as plain numbers, and both must give the same text
// so that a net's pin entry can match a component's pin: "7" and 7 both become "7". Null, missing,
// array and object values give a null string.
QString jsonPinNumberText(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        // Integers keep every digit; other numbers take their shortest round-trip form.
        if (v.toVariant().userType() == QMetaType::LongLong)
            return QString::number(v.toInteger());
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return QString();
    }
}

// Fewer than two elements, or no array at all, gives the origin. The result alone cannot tell a
// missing point from a stored [0, 0], so callers that need the difference look at the key or the
// type first.
QPointF pointFromJson(const QJsonValue& v)
{
    const QJsonArray a = v.toArray();
    if (a.size() < 2)
        return QPointF();
    return QPointF(jsonDouble(a.at(0), 0.0), jsonDouble(a.at(1), 0.0));
}

// Case and surrounding blanks do not matter: " Top " reads as Top. An empty or unknown word reads
// as None rather than failing the load.
PinEdge parsePinEdge(const QString& text)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("top"))
        return PinEdge::Top;
    if (t == QLatin1String("bottom"))
        return PinEdge::Bottom;
    if (t == QLatin1String("left"))
        return PinEdge::Left;
    if (t == QLatin1String("right"))
        return PinEdge::Right;
    return PinEdge::None;
}

// Rebuilds a polyline from horizontal and vertical steps, inserting a corner where a step is
// diagonal and dropping points that repeat their predecessor. The first point is kept as it is. A
// line of identical points shrinks to one point, so callers must check the length of the result.
QList<QPointF> orthogonalizePolyline(const QList<QPointF>& points)
{
    QList<QPointF> out;
    if (points.isEmpty())
        return out;
    // Each step adds at most a corner and its end point, so twice the input length is enough.
    out.reserve(points.size() * 2);
    out.append(points.first());
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QPointF p = points.at(i);
        // Compared with the last point written, not the last one read, so a run of repeated points
        // collapses into one.
        const QPointF q = out.last();
        if (samePoint(p, q))
            continue;
        const double dx = std::abs(q.x() - p.x());
        const double dy = std::abs(q.y() - p.y());
        // A step within half a scene unit of straight is left slightly slanted.
        if (dx < 0.5 || dy < 0.5) {
            // From (0, 0) to (20, 0.3) dy is 0.3, so the end point is added alone; a corner would
            // leave a stub 0.3 long.
            out.append(p);
            continue;
        }
        // The longer direction is run first. From (0, 0) to (10, 4) dx is the larger, so the
        // corner is (10, 0) and the line then turns to (10, 4); from (0, 0) to (4, 10) the corner
        // is (0, 10).
        const QPointF corner = dx >= dy ? QPointF(p.x(), q.y()) : QPointF(q.x(), p.y());
        // This test and the next keep zero-length steps out. The tolerance of samePoint grows with
        // the coordinates, reaching 10 units at 1e13, so a corner can match its neighbour even
        // though both distances are at least 0.5.
        if (!samePoint(corner, q))
            out.append(corner);
        if (!samePoint(p, out.last()))
            out.append(p);
    }
    return out;
}

// Fills a newly made pin. hasDetectedWireXy is set here but never reset, so a pin used before
// would keep its old flag.
void readPinJson(const QJsonObject& o, ComponentPin& pin)
{
    pin.number = jsonPinNumberText(o.value(QLatin1String("number")));
    pin.net = jsonText(o.value(QLatin1String("net")));
    pin.x = jsonDouble(o.value(QLatin1String("x")), 0.0);
    pin.y = jsonDouble(o.value(QLatin1String("y")), 0.0);
    pin.wireXy = pointFromJson(o.value(QLatin1String("wire_xy")));
    pin.edge = parsePinEdge(jsonText(o.value(QLatin1String("edge"))));
    pin.autoRouted = jsonBool(o.value(QLatin1String("auto_routed")), false);
    pin.noConnect = jsonBool(o.value(QLatin1String("no_connect")), false);
    // The flag follows the key, not the value, because the point itself reads as the origin when
    // malformed.
    if (o.contains(QLatin1String("detected_wire_xy"))) {
        pin.detectedWireXy = pointFromJson(o.value(QLatin1String("detected_wire_xy")));
        pin.hasDetectedWireXy = true;
    }
}

// Fills a newly made component: candidates, extra fields and pins are appended, so a used one
// would keep its old lists. Some defaults build on members read earlier, and settleReadComponent
// has to come last.
void readComponentJson(const QJsonObject& o, Component& c)
{
    c.refdes = jsonText(o.value(QLatin1String("refdes")));
    c.cls = jsonText(o.value(QLatin1String("class")));
    const QJsonValue refval = o.value(QLatin1String("refval"));
    // Keeps a null or missing value apart from an empty text. A value of another type, such as a
    // number, reads as empty text with valueNull false.
    c.valueNull = refval.isUndefined() || refval.isNull();
    c.value = c.valueNull ? QString() : jsonText(refval);
    c.voltage = jsonText(o.value(QLatin1String("voltage")));
    c.conf = jsonDouble(o.value(QLatin1String("conf")), 0.0);
    c.detIndex = jsonInt(o.value(QLatin1String("det_index")), -1);
    c.userAdded = jsonBool(o.value(QLatin1String("user_added")), false);
    c.userEdited = jsonBool(o.value(QLatin1String("user_edited")), false);
    c.fetchStatus = jsonText(o.value(QLatin1String("fetch_status")));
    c.mouserUrlOverride = jsonText(o.value(QLatin1String("mouser_url_override")));
    c.symbolRef = jsonText(o.value(QLatin1String("symbol_ref")));
    c.deviceName = jsonText(o.value(QLatin1String("device_name")));
    c.ownMpn = jsonText(o.value(QLatin1String("own_mpn")));
    c.uuid = jsonText(o.value(QLatin1String("uuid")));

    // The two corners may be stored in either order: [30, 40, 10, 20] becomes the rectangle from
    // (10, 20) to (30, 40). Fewer than four numbers give an empty rectangle.
    const QJsonArray bbox = arrayMember(o, QLatin1String("raw_bbox"));
    if (bbox.size() >= 4) {
        const QPointF a(jsonDouble(bbox.at(0), 0.0), jsonDouble(bbox.at(1), 0.0));
        const QPointF b(jsonDouble(bbox.at(2), 0.0), jsonDouble(bbox.at(3), 0.0));
        c.rawBbox = QRectF(a, b).normalized();
    } else {
        c.rawBbox = QRectF();
    }
    c.rawOrientation = jsonText(o.value(QLatin1String("raw_orientation")));
    for (const QJsonValue& v : arrayMember(o, QLatin1String("ocr_candidates"))) {
        // Candidates are stored trimmed, and those that are blank are dropped.
        const QString text = jsonText(v).trimmed();
        if (!text.isEmpty())
            c.ocrCandidates.append(text);
    }

    const QJsonObject layout = objectMember(o, QLatin1String("layout"));
    c.xy = pointFromJson(layout.value(QLatin1String("xy")));
    c.rotation = jsonInt(layout.value(QLatin1String("rotation")), 0);
    c.mirrored = jsonBool(layout.value(QLatin1String("mirrored")), false);
    // Units and body styles count from 1, so 0, negative and unreadable values become 1. The upper
    // limits are not applied here; numbersWithinBound refuses the document for those.
    c.unit = qMax(1, jsonInt(layout.value(QLatin1String("unit")), 1));
    c.bodyStyle = qMax(1, jsonInt(layout.value(QLatin1String("body_style")), 1));
    c.orientation = jsonText(layout.value(QLatin1String("orientation")));

    // Without "anchors" the component keeps the anchors and offsets it was made with, and each
    // offset is also replaced only when its own key is present.
    if (o.contains(QLatin1String("anchors"))) {
        const QJsonObject anchors = objectMember(o, QLatin1String("anchors"));
        c.refdesAnchor = parseLabelSide(jsonText(anchors.value(QLatin1String("refdes"))), TextAnchor::Top);
        c.valueAnchor = parseLabelSide(jsonText(anchors.value(QLatin1String("value"))), TextAnchor::Top);
        if (anchors.contains(QLatin1String("refdes_offset")))
            c.refdesOffset = pointFromJson(anchors.value(QLatin1String("refdes_offset")));
        if (anchors.contains(QLatin1String("value_offset")))
            c.valueOffset = pointFromJson(anchors.value(QLatin1String("value_offset")));
    }

    // Unset visibility follows the class: power symbols hide their reference.
    c.showRefdes = !isPowerClass(c.cls);
    c.showValue = true;
    // The two Set flags record that the file named the switch. They become true even when the
    // stored value is no boolean, in which case the default above stays in force.
    c.showRefdesSet = false;
    c.showValueSet = false;
    if (o.contains(QLatin1String("label_visibility"))) {
        const QJsonObject vis = objectMember(o, QLatin1String("label_visibility"));
        if (vis.contains(QLatin1String("show_refdes"))) {
            c.showRefdes = jsonBool(vis.value(QLatin1String("show_refdes")), c.showRefdes);
            c.showRefdesSet = true;
        }
        if (vis.contains(QLatin1String("show_value"))) {
            c.showValue = jsonBool(vis.value(QLatin1String("show_value")), c.showValue);
            c.showValueSet = true;
        }
    }
    if (o.contains(QLatin1String("label_layout"))) {
        const QJsonObject ll = objectMember(o, QLatin1String("label_layout"));
        c.labelSide = parseLabelSide(jsonText(ll.value(QLatin1String("side"))), TextAnchor::Top);
        c.labelDistanceMm = jsonDouble(ll.value(QLatin1String("distance_mm")), 1.0);
        c.labelLayoutSet = true;
    } else {
        // Without a stored layout the label side follows the reference's anchor, so "anchors" has
        // to be read before this point.
        c.labelSide = c.refdesAnchor;
        c.labelDistanceMm = 1.0;
        c.labelLayoutSet = false;
    }

    c.mpnField = jsonText(o.value(QLatin1String("mpn_field")));
    for (const QJsonValue& v : arrayMember(o, QLatin1String("extra_fields"))) {
        // A field is stored as a [name, text] style pair: shorter arrays are dropped, further
        // elements are ignored, and an element that is no text reads as empty.
        const QJsonArray pair = v.toArray();
        if (pair.size() >= 2)
            c.extraFields.append({jsonText(pair.at(0)), jsonText(pair.at(1))});
    }
    c.doNotPopulate = jsonBool(o.value(QLatin1String("dnp")), false);
    const QJsonObject texts = objectMember(o, QLatin1String("field_texts"));
    // Pairs each key with the address of the member it fills, so reference and value share one
    // reader. A key that is absent leaves its member untouched; one that is present gets 1.27 mm
    // for a missing height or width.
    for (const auto& [key, text] : {std::pair{"refdes", &c.refdesText}, std::pair{"value", &c.valueText}}) {
        if (!texts.contains(QLatin1String(key)))
            continue;
        const QJsonObject t = objectMember(texts, QLatin1String(key));
        text->angle = jsonInt(t.value(QLatin1String("angle")), 0);
        text->heightMm = jsonDouble(t.value(QLatin1String("height_mm")), 1.27);
        text->widthMm = jsonDouble(t.value(QLatin1String("width_mm")), 1.27);
        text->justify = jsonText(t.value(QLatin1String("justify")));
    }

    const QJsonArray pins = arrayMember(o, QLatin1String("pins"));
    c.pins.reserve(pins.size());
    for (const QJsonValue& v : pins) {
        // Entries that are no objects are passed over, so the list may end up shorter than the
        // space reserved for it.
        if (!v.isObject())
            continue;
        ComponentPin pin;
        readPinJson(v.toObject(), pin);
        c.pins.append(pin);
    }

    // Whether a rotation was stored is passed separately, since a missing one has already been
    // read as 0 and looks the same as a stored 0.
    settleReadComponent(c, layout.contains(QLatin1String("rotation")));
}

// Brings older forms of a component up to date. It works on the finished component, pins included,
// so it must run after the other fields are read. A mirrored component without a stored rotation
// keeps the value that was read.
void settleReadComponent(Component& c, bool rotationStored)
{
    // Older files keep the voltage behind the value: "10k|25V".
    if (c.voltage.trimmed().isEmpty() && c.value.contains(QLatin1Char('|'))) {
        // A stored voltage wins, and the value then keeps its bars. Otherwise "10k |25V|X7R" is
        // cut at the first bar: the value becomes "10k", and the rest has its bars turned into
        // blanks and becomes the voltage "25V X7R".
        const qsizetype bar = c.value.indexOf(QLatin1Char('|'));
        QString rest = c.value.mid(bar + 1);
        rest.replace(QLatin1Char('|'), QLatin1Char(' '));
        c.voltage = rest.simplified();
        c.value = c.value.left(bar).trimmed();
    }
    // A trace for components that carry a device name; the load does not depend on it.
    if (!c.deviceName.trimmed().isEmpty()) {
        qDebug("[persist-load] refdes=%s symbolRef=%s deviceName=%s", qUtf8Printable(c.refdes),
               c.symbolRef.isEmpty() ? "(empty)" : qUtf8Printable(c.symbolRef), qUtf8Printable(c.deviceName));
    }
    // Image-pipeline and older files store no rotation: work it out from the pins.
    if (!rotationStored && !c.mirrored)
        inferRotationFromPins(c);
}

// Fills a newly made net, since labels, markers, pins and segments are appended to whatever the
// net already holds.
void readNetJson(const QJsonObject& o, Net& net)
{
    net.name = jsonText(o.value(QLatin1String("name")));
    net.userNamed = jsonBool(o.value(QLatin1String("user_named")), false);
    net.showLabel = jsonBool(o.value(QLatin1String("show_label")), false);
    net.labelGlobal = jsonBool(o.value(QLatin1String("label_global")), false);
    net.labelPos = pointFromJson(o.value(QLatin1String("label_pos")));
    for (const QJsonValue& v : arrayMember(o, QLatin1String("more_labels"))) {
        if (!v.isObject())
            continue;
        const QJsonObject m = v.toObject();
        net.moreLabels.append({pointFromJson(m.value(QLatin1String("pos"))),
                               jsonBool(m.value(QLatin1String("global")), false),
                               jsonText(m.value(QLatin1String("text")))});
    }

    // The type is checked first because pointFromJson would turn a text or a number into a marker
    // at the origin.
    for (const QJsonValue& v : arrayMember(o, QLatin1String("no_connects"))) {
        if (v.isArray())
            net.noConnects.append(pointFromJson(v));
    }

    const QJsonArray pins = arrayMember(o, QLatin1String("pins"));
    net.pins.reserve(pins.size());
    for (const QJsonValue& v : pins) {
        // The second element goes through jsonPinNumberText, so ["R1", 2] and ["R1", "2"] name the
        // same pin.
        const QJsonArray pair = v.toArray();
        if (pair.size() >= 2)
            net.pins.append({jsonText(pair.at(0)), jsonPinNumberText(pair.at(1))});
    }

    for (const QJsonValue& v : arrayMember(o, QLatin1String("segments"))) {
        const QList<QPointF> points = polylinePoints(v);
        if (points.size() < 2)
            continue;
        // Straightening can shorten a line: two identical points leave one, which is no wire. The
        // length is therefore checked again after the call.
        QList<QPointF> line = orthogonalizePolyline(points);
        if (line.size() >= 2)
            net.segments.append(std::move(line));
    }
}

// Builds the name from the netlist's own stem and gives a null string unless a regular file of
// that name exists. The document has no say in which table is read.
QString existingBomSidecarPath(const QString& path, const QString& folder)
{
    const QString candidate = QDir(folder).filePath(netlistFileStem(path) + QStringLiteral(".bom.csv"));
    return QFileInfo(candidate).isFile() ? candidate : QString();
}

// Looks for the picture the document names, then for a PNG with the netlist's stem, and gives a
// null string when neither qualifies. The fallback is also tried when the named picture was turned
// down.
QString existingImageSidecarPath(const QString& path, const QString& named, const QString& folder)
{
    // Only regular files: a device or pipe named in a file must not stall the load.
    if (!named.isEmpty()) {
        // QDir::filePath returns an absolute name unchanged, and a relative one can climb out with
        // "..", so joining alone does not keep the candidate inside the folder.
        const QString candidate = QDir(folder).filePath(named);
        // Only a picture inside the netlist's folder, links resolved: a document must not pull
        // any picture on the disk into a project saved from it.
        const QString real = QFileInfo(candidate).canonicalFilePath();
        // Both sides are made canonical so that a folder reached through a link still matches its
        // own files. canonicalFilePath is empty for a path that does not exist, and an empty
        // prefix would match any path, hence the emptiness tests that follow.
        const QString home = QFileInfo(folder).canonicalFilePath();
        // The slash at the end of the prefix matters: without it "/data/a" would also accept
        // "/data/ab/x.png". The root folder already ends in one and gets no second.
        if (QFileInfo(candidate).isFile() && !real.isEmpty() && !home.isEmpty() &&
            real.startsWith(home.endsWith(QLatin1Char('/')) ? home : home + QLatin1Char('/')))
            return candidate;
    }
    const QString fallback = QDir(folder).filePath(netlistFileStem(path) + QStringLiteral(".png"));
    return QFileInfo(fallback).isFile() ? fallback : QString();
}

namespace {

// What the tree would make, charged to the budget before anything is made of it.
bool chargeTree(const QJsonObject& root, DocumentBudget& budget)
{
    using Kind = DocumentBudget::Kind;
    // Length of an array member, 0 when it is missing or of another type.
    const auto size = [](const QJsonObject& o, const char* key) {
        return qint64(o.value(QLatin1String(key)).toArray().size());
    };
    for (const QJsonValue& v : arrayMember(root, QLatin1String("components"))) {
        const QJsonObject c = v.toObject();
        // Charged for each array element, even one that is no object and will be skipped on
        // reading, so the count can exceed what is finally made.
        budget.charge(Kind::Components);
        budget.charge(Kind::Pins, size(c, "pins"));
        budget.charge(Kind::Values, size(c, "ocr_candidates"));
        // Charged by the same rule readComponentJson applies, so that arrays too short to become a
        // field cost nothing.
        for (const QJsonValue& field : c.value(QLatin1String("extra_fields")).toArray())
            budget.charge(Kind::Values, field.toArray().size() >= 2 ? 1 : 0);
    }
    for (const QJsonValue& v : arrayMember(root, QLatin1String("nets"))) {
        const QJsonObject n = v.toObject();
        budget.charge(Kind::Nets);
        budget.charge(Kind::Values, size(n, "pins"));
        for (const QJsonValue& label : n.value(QLatin1String("more_labels")).toArray())
            budget.charge(Kind::Values, label.isObject() ? 1 : 0);
        for (const QJsonValue& marker : n.value(QLatin1String("no_connects")).toArray())
            budget.charge(Kind::Values, marker.isArray() ? 1 : 0);
        for (const QJsonValue& segment : n.value(QLatin1String("segments")).toArray()) {
            // Accepts the same two forms of a segment as polylinePoints. The points are counted as
            // stored, before orthogonalizePolyline drops repeats or adds corners.
            const QJsonValue points = segment.isObject() ? segment.toObject().value(QLatin1String("points")) : segment;
            budget.charge(Kind::WirePoints, points.toArray().size());
        }
    }
    budget.charge(Kind::Texts, size(root, "text_annotations"));
    const QJsonObject bom = objectMember(root, QLatin1String("bom_meta"));
    for (auto it = bom.constBegin(); it != bom.constEnd(); ++it) {
        budget.charge(Kind::BomEntries);
        // A snapshot costs one value plus one for each price break, so a snapshot with three
        // breaks costs 4.
        for (const QJsonValue& snapshot : it.value().toObject().value(QLatin1String("price_snapshot")).toArray())
            budget.charge(Kind::Values, 1 + size(snapshot.toObject(), "breaks"));
    }
    // The budget is asked once, after the whole tree is counted.
    return !budget.exceeded();
}

// The document's own content: components, nets, texts and the project state.
void readNetlistContent(const QJsonObject& root, Project& project)
{
    const QJsonArray components = arrayMember(root, QLatin1String("components"));
    // Reserving by the document's own count is acceptable because readNetlistTree has charged
    // these arrays to the budget before calling here.
    project.components.reserve(components.size());
    for (const QJsonValue& v : components) {
        if (!v.isObject())
            continue;
        Component c;
        // A new component is needed for each object, as readComponentJson appends to its lists.
        readComponentJson(v.toObject(), c);
        project.components.append(std::move(c));
    }

    const QJsonArray nets = arrayMember(root, QLatin1String("nets"));
    project.nets.reserve(nets.size());
    for (const QJsonValue& v : nets) {
        if (!v.isObject())
            continue;
        Net n;
        readNetJson(v.toObject(), n);
        project.nets.append(std::move(n));
    }

    const QJsonValue texts = root.value(QLatin1String("text_annotations"));
    if (texts.isArray()) {
        for (const QJsonValue& v : texts.toArray()) {
            if (!v.isObject())
                continue;
            const QJsonObject o = v.toObject();
            TextAnnotation t;
            t.x = jsonDouble(o.value(QLatin1String("x")), 0.0);
            t.y = jsonDouble(o.value(QLatin1String("y")), 0.0);
            t.text = jsonText(o.value(QLatin1String("text")));
            t.rotation = jsonInt(o.value(QLatin1String("rotation")), 0);
            // 2.54 mm stands in for a missing or non-numeric size. A negative size is kept here
            // and refused later by numbersWithinBound.
            t.sizeMm = jsonDouble(o.value(QLatin1String("size_mm")), 2.54);
            project.textAnnotations.append(t);
        }
    }

    const QJsonValue stateValue = root.value(QLatin1String("project_state"));
    if (stateValue.isObject()) {
        const QJsonObject state = stateValue.toObject();
        // The fallback of -1 fails the test below just as a stored 0 or negative counter does, and
        // the project then keeps the counter it has.
        const int next = jsonInt(state.value(QLatin1String("next_anon_net_id")), -1);
        if (next > 0)
            project.nextAnonNetId = next;
        // An empty result means that the page size was not usable, and the project's own one
        // stays.
        const QString page = normalizedPageSize(jsonText(state.value(QLatin1String("page_size"))));
        if (!page.isEmpty())
            project.pageSize = page;
        const QJsonObject title = objectMember(state, QLatin1String("title_block"));
        project.titleBlock.title = jsonText(title.value(QLatin1String("title")));
        project.titleBlock.date = jsonText(title.value(QLatin1String("date")));
        project.titleBlock.revision = jsonText(title.value(QLatin1String("rev")));
        project.titleBlock.company = jsonText(title.value(QLatin1String("company")));
        for (const QJsonValue& comment : arrayMember(title, QLatin1String("comments"))) {
            // Comments beyond the title block's limit are dropped without a warning; the first
            // ones are kept in their order.
            if (project.titleBlock.comments.size() < TitleBlock::kMaxComments)
                project.titleBlock.comments.append(jsonText(comment));
        }
        // Taken as it stands; settleNetlistContent checks its form afterwards for both readers.
        project.uuid = jsonText(state.value(QLatin1String("sheet_uuid")));
    }
}

// What either reader's content needs before use.
void settleNetlistContent(Project& project)
{
    // What is no uuid is no link to a board: a new one is written in its place.
    project.uuid = normalizedUuid(project.uuid);
    for (Component& c : project.components)
        c.uuid = normalizedUuid(c.uuid);
    // Keep anonymous numbers unique after reloading, even when the stored counter lags behind.
    for (const Net& n : project.nets) {
        // Only names of the form "N$" plus a number matter to the counter.
        if (!n.name.startsWith(QLatin1String("N$")))
            continue;
        bool ok = false;
        // With a counter of 5, "N$12" moves it to 13 so that the next anonymous net cannot repeat
        // a loaded name. "N$12a" does not parse and is ignored. At INT_MAX the counter stays
        // there, since adding one would overflow.
        const int number = QStringView(n.name).mid(2).toInt(&ok, 10);
        if (ok && number >= project.nextAnonNetId)
            project.nextAnonNetId = number == INT_MAX ? INT_MAX : number + 1;
    }
}

// True for NaN, for infinities, for magnitudes above the file limit and, where asked, for values
// below zero. The limit itself and zero are accepted.
bool badNumber(double v, bool mayBeNegative = true)
{
    return !std::isfinite(v) || std::abs(v) > kMaxFileSceneUnits || (!mayBeNegative && v < 0.0);
}

bool badPoint(const QPointF& p)
{
    return badNumber(p.x()) || badNumber(p.y());
}

// Checks just the upper ends; readComponentJson has already raised both counts to at least 1.
bool badCounts(const Component& c)
{
    return c.unit > kMaxSymbolUnits || c.bodyStyle > kMaxBodyStyles;
}

// Every number at once, with no message built: the common case of a sound document.
bool documentNumbersGood(const QList<Component>& components, const QList<Net>& nets, const QList<TextAnnotation>& texts)
{
    // The lambdas are needed because numbersWithinBound is overloaded, and its bare name would not
    // tell the algorithm which version to take.
    return std::all_of(components.cbegin(), components.cend(),
                       [](const Component& c) { return numbersWithinBound(c); }) &&
        std::all_of(nets.cbegin(), nets.cend(), [](const Net& n) { return numbersWithinBound(n); }) &&
        std::all_of(texts.cbegin(), texts.cend(), [](const TextAnnotation& t) { return numbersWithinBound(t); });
}

} // namespace

// Tests the same numbers as documentNumberProblem, which relies on this answer to skip its own
// search. A number added to one must be added to the other: missing here, it is never looked at;
// missing there, the refusal ends with an empty message and the document passes.
bool numbersWithinBound(const Component& c)
{
    // Two opposite corners are enough for the box, because its other two corners share their
    // coordinates. Distances and text sizes may be zero but not negative.
    if (badPoint(c.xy) || badPoint(c.refdesOffset) || badPoint(c.valueOffset) || badPoint(c.rawBbox.topLeft()) ||
        badPoint(c.rawBbox.bottomRight()) || badNumber(c.labelDistanceMm, false) || badCounts(c) ||
        badNumber(c.refdesText.heightMm, false) || badNumber(c.refdesText.widthMm, false) ||
        badNumber(c.valueText.heightMm, false) || badNumber(c.valueText.widthMm, false))
        return false;
    return std::none_of(c.pins.cbegin(), c.pins.cend(), [](const ComponentPin& pin) {
        // The detected wire point is tested whether or not hasDetectedWireXy is set.
        return badNumber(pin.x) || badNumber(pin.y) || badPoint(pin.wireXy) || badPoint(pin.detectedWireXy);
    });
}

// Runs on segments after they were straightened. The corners added there take their coordinates
// from neighbouring points, so they bring in no new values to refuse.
bool numbersWithinBound(const Net& n)
{
    if (badPoint(n.labelPos))
        return false;
    for (const NetLabel& label : n.moreLabels) {
        if (badPoint(label.pos))
            return false;
    }
    if (std::any_of(n.noConnects.cbegin(), n.noConnects.cend(), badPoint))
        return false;
    for (const QList<QPointF>& segment : n.segments) {
        if (std::any_of(segment.cbegin(), segment.cend(), badPoint))
            return false;
    }
    return true;
}

// The position may be negative, the size may not.
bool numbersWithinBound(const TextAnnotation& t)
{
    return !badNumber(t.x) && !badNumber(t.y) && !badNumber(t.sizeMm, false);
}

// Gives an empty string when the numbers are in bounds, else a message for the first bad one,
// searched in the order components, nets, texts. The quick test comes first so that a sound
// document pays for no label strings.
QString documentNumberProblem(const QList<Component>& components, const QList<Net>& nets,
                              const QList<TextAnnotation>& texts)
{
    if (documentNumbersGood(components, nets, texts))
        return QString();
    const auto bad = [](double v, bool mayBeNegative = true) { return badNumber(v, mayBeNegative); };
    // Puts the place before the reason, as in: component "C3" label distance, a colon, then the
    // text from fileNumberProblem.
    const auto problem = [](const QString& what, double v, bool mayBeNegative = true) {
        return what + QStringLiteral(": ") + fileNumberProblem(v, kMaxFileSceneUnits, mayBeNegative);
    };
    // Reports x before y and gives an empty string when both are in bounds, which lets the callers
    // below test and return in one step.
    const auto pointProblem = [&](const QString& what, const QPointF& p) {
        if (bad(p.x()))
            return problem(what + QStringLiteral(" x"), p.x());
        if (bad(p.y()))
            return problem(what + QStringLiteral(" y"), p.y());
        return QString();
    };
    for (const Component& c : components) {
        const QString who = QStringLiteral("component \"%1\"").arg(c.refdes);
        if (const QString count = fileCountProblem(c.unit, kMaxSymbolUnits); !count.isEmpty())
            return who + QStringLiteral(" unit: ") + count;
        if (const QString count = fileCountProblem(c.bodyStyle, kMaxBodyStyles); !count.isEmpty())
            return who + QStringLiteral(" body style: ") + count;
        // Both corners of the box report under the same name, so the message does not tell them
        // apart.
        for (const auto& [what, p] : {std::pair{QStringLiteral(" layout xy"), c.xy},
                                      std::pair{QStringLiteral(" reference offset"), c.refdesOffset},
                                      std::pair{QStringLiteral(" value offset"), c.valueOffset},
                                      std::pair{QStringLiteral(" raw_bbox"), c.rawBbox.topLeft()},
                                      std::pair{QStringLiteral(" raw_bbox"), c.rawBbox.bottomRight()}}) {
            if (QString found = pointProblem(who + what, p); !found.isEmpty())
                return found;
        }
        if (bad(c.labelDistanceMm, false))
            return problem(who + QStringLiteral(" label distance"), c.labelDistanceMm, false);
        for (const auto& [what, v] : {std::pair{" reference text height", c.refdesText.heightMm},
                                      std::pair{" reference text width", c.refdesText.widthMm},
                                      std::pair{" value text height", c.valueText.heightMm},
                                      std::pair{" value text width", c.valueText.widthMm}}) {
            if (bad(v, false))
                return problem(who + QLatin1String(what), v, false);
        }
        for (const ComponentPin& pin : c.pins) {
            const QString where = who + QStringLiteral(" pin \"%1\"").arg(pin.number);
            // The pin's own position has an empty name, so its message reads: component "U1" pin
            // "3" x. The other two points add the name of their key.
            for (const auto& [what, p] : {std::pair{QStringLiteral(""), QPointF(pin.x, pin.y)},
                                          std::pair{QStringLiteral(" wire_xy"), pin.wireXy},
                                          std::pair{QStringLiteral(" detected_wire_xy"), pin.detectedWireXy}}) {
                if (QString found = pointProblem(where + what, p); !found.isEmpty())
                    return found;
            }
        }
    }
    for (const Net& n : nets) {
        const QString who = QStringLiteral("net \"%1\"").arg(n.name);
        if (QString found = pointProblem(who + QStringLiteral(" label_pos"), n.labelPos); !found.isEmpty())
            return found;
        for (const NetLabel& label : n.moreLabels) {
            if (QString found = pointProblem(who + QStringLiteral(" more_labels"), label.pos); !found.isEmpty())
                return found;
        }
        for (const QPointF& marker : n.noConnects) {
            if (QString found = pointProblem(who + QStringLiteral(" no_connects"), marker); !found.isEmpty())
                return found;
        }
        for (const QList<QPointF>& segment : n.segments) {
            for (const QPointF& p : segment) {
                if (QString found = pointProblem(who + QStringLiteral(" segment point"), p); !found.isEmpty())
                    return found;
            }
        }
    }
    for (const TextAnnotation& t : texts) {
        if (QString found = pointProblem(QStringLiteral("text annotation"), QPointF(t.x, t.y)); !found.isEmpty())
            return found;
        if (bad(t.sizeMm, false))
            return problem(QStringLiteral("text annotation size_mm"), t.sizeMm, false);
    }
    return QString();
}

QString documentNumberProblem(const Project& doc)
{
    return documentNumberProblem(doc.components, doc.nets, doc.textAnnotations);
}

namespace {

// Control characters out of every name, reference and value the document brought, before a BOM
// sidecar looks its references up.
void scrubNetlistDocument(ControlCharacterScrub& scrub, Project& project, NetlistFileExtras& extras)
{
    // Part keys are cleaned together with the project, before normalizedBomKey sees them, so that
    // a stray character cannot split one part into two entries. The caller's scrub object gathers
    // both and words one warning.
    scrub.strip(project);
    for (BomMetaEntry& entry : extras.bomEntries) {
        scrub.strip(entry.key, QStringLiteral("part key"));
        scrub.strip(entry.meta);
    }
}

QString bomSidecarLeftOut(const QString& reason)
{
    return QStringLiteral("The BOM beside the netlist could not be read: %1. The netlist was loaded without its BOM "
                          "data.")
        .arg(reason);
}

// The BOM data of the document's own "bom_meta" over what a BOM sidecar gave, then the nets'
// user-named flags and names.
// The document's own BOM entries over what the project holds: the fields each entry names.
void applyBomEntries(const NetlistFileExtras& extras, Project& project)
{
    // Several keys can fall together: "C|100n|25V" and "C|100n|50V" both reduce to class C and
    // value 100n. The entries are laid over each other in list order, so for each field the last
    // one naming it wins. Applying the same list again over its own result changes nothing, which
    // the loaders make use of.
    for (const BomMetaEntry& entry : extras.bomEntries) {
        const QString key = normalizedBomKey(entry.key);
        BomMeta meta = project.bomMeta.value(key);
        applyBomMetaEntry(entry, meta);
        project.bomMeta.insert(key, meta);
    }
}

// The closing steps of both loaders. The entries are applied a second time here, after a sidecar
// may have overwritten some of their fields.
void finishNetlistDocument(const NetlistFileExtras& extras, Project& project)
{
    applyBomEntries(extras, project);

    for (Net& n : project.nets) {
        // A file may lack the flag. A name that does not look automatic is taken as chosen by the
        // user, and this is settled before assignNetNames runs.
        if (!n.userNamed && !isAutoNetName(n.name))
            n.userNamed = true;
    }
    project.assignNetNames();
    // Comes last so that changes made while loading do not count as edits.
    project.dirty = false;
}

QString tooLargeError(const QString& name, const DocumentBudget& budget)
{
    return QStringLiteral("Too large to open '%1': %2").arg(name, budget.errorString());
}

// The document's content and extras, by the one-pass reader where it is sure and by the tree
// otherwise; false with `error` set, and the project cleared, when the bytes are no document
// or one past the budget.
bool readNetlistDocument(const QByteArray& bytes, const QString& name, Project& project, NetlistFileExtras& extras,
                         DocumentBudget& budget, QString* error)
{
    // The budget belongs to the caller and may already carry charges from other documents. The
    // copy lets the tree reader start from the same point instead of paying twice for what the
    // streaming reader had charged.
    const DocumentBudget before = budget;
    const StreamedRead streamed = readNetlistStreaming(bytes, project, extras, budget);
    // Being over budget is final: the tree reader is not tried.
    if (streamed == StreamedRead::TooLarge) {
        project.clear();
        if (error)
            *error = tooLargeError(name, budget);
        return false;
    }
    if (streamed != StreamedRead::Read) {
        // The streaming reader may have stopped halfway, so project, extras and budget all go back
        // to their starting state before the second reader runs.
        project.clear();
        extras = NetlistFileExtras();
        budget = before;
        if (!readNetlistTree(bytes, name, project, extras, budget, error)) {
            project.clear();
            return false;
        }
    }
    settleNetlistContent(project);
    return true;
}

} // namespace

// Parses the whole document into memory, charges its contents to the budget and only then builds
// anything from it. The name serves the error messages alone. Clearing the project after a
// failure, and settling it after a success, is left to the caller.
bool readNetlistTree(const QByteArray& bytes, const QString& name, Project& project, NetlistFileExtras& extras,
                     DocumentBudget& budget, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    // Valid JSON whose top level is an array is refused too, since there would be no members to
    // read.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        if (error)
            *error = QStringLiteral("JSON parse error in '%1': %2").arg(name, parseError.errorString());
        return false;
    }
    const QJsonObject root = doc.object();
    if (!chargeTree(root, budget)) {
        if (error)
            *error = tooLargeError(name, budget);
        return false;
    }
    readNetlistContent(root, project);
    // Just the name as the document gives it; loadNetlistJson decides whether a picture may be
    // read under it.
    extras.image = jsonText(root.value(QLatin1String("image")));
    const QJsonValue bomValue = root.value(QLatin1String("bom_meta"));
    if (bomValue.isObject()) {
        const QJsonObject bom = bomValue.toObject();
        // QJsonObject iterates in ascending key order, so where two keys reduce to one part, the
        // later key in that order is applied last. Entries that are no objects are skipped.
        for (auto it = bom.constBegin(); it != bom.constEnd(); ++it) {
            if (it.value().isObject())
                extras.bomEntries.append(readBomMetaEntry(it.key(), it.value().toObject()));
        }
    }
    return true;
}

// False means that the document was refused, with the project cleared and `error` set if given.
// Trouble with the picture or the BOM table beside the netlist only produces a warning, and the
// result is still true.
bool loadNetlistJson(const QString& path, Project& project, QString* error, QString* warning)
{
    project.clear();

    // Judged before the file is opened, so that a path found unsuitable is never opened at all.
    if (const QString problem = inputFileProblem(path); !problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot open '%1': %2").arg(path, file.errorString());
        return false;
    }
    // A usual document is read as it streams in, never held whole; anything else is read again
    // whole, by the tree, which also words every error.
    NetlistFileExtras extras;
    // Each file starts with a new budget here, unlike loadNetlistJsonBytes, where the caller
    // passes one in.
    DocumentBudget budget;
    const StreamedRead streamed = readNetlistStreaming(&file, kMaxInputFileBytes, project, extras, budget);
    if (streamed == StreamedRead::TooLarge) {
        project.clear();
        if (error)
            *error = tooLargeError(path, budget);
        return false;
    }
    if (streamed == StreamedRead::Read) {
        settleNetlistContent(project);
    } else {
        // Throws away what the streaming reader left behind. Nothing was charged before this file,
        // so a new budget is the right starting point.
        project.clear();
        extras = NetlistFileExtras();
        budget = DocumentBudget();
        // The streaming reader has moved the file position; without going back, the tree reader
        // would see only the remainder.
        file.seek(0);
        const QByteArray bytes = readAtMost(&file, kMaxInputFileBytes);
        // Checked ahead of size and content, because a read that broke off would otherwise show up
        // as a misleading JSON parse error.
        if (file.error() != QFileDevice::NoError) {
            if (error)
                *error = QStringLiteral("Cannot read '%1': %2").arg(path, file.errorString());
            return false;
        }
        // This can only trigger if readAtMost hands back more than the limit for a longer file, so
        // the two depend on each other. The shift by 20 in the message turns bytes into MiB:
        // 67108864 becomes 64.
        if (bytes.size() > kMaxInputFileBytes) {
            if (error)
                *error = QStringLiteral("%1 is larger than %2 MiB").arg(path).arg(kMaxInputFileBytes >> 20);
            return false;
        }
        if (!readNetlistTree(bytes, path, project, extras, budget, error)) {
            project.clear();
            return false;
        }
        settleNetlistContent(project);
    }
    file.close();

    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    // Done before the picture and the BOM table are touched, so a refused document costs no
    // further reading. When both kinds of problem exist, the number is the one reported.
    if (const DocumentBoundProblems problems = documentBoundProblems(project);
        !problems.numbers.isEmpty() || !problems.texts.isEmpty()) {
        project.clear();
        if (error) {
            *error = problems.numbers.isEmpty()
                ? QStringLiteral("Text too long in '%1': %2").arg(path, problems.texts)
                : QStringLiteral("Number out of range in '%1': %2").arg(path, problems.numbers);
        }
        return false;
    }
    project.netlistPath = info.absoluteFilePath();

    const QString imagePath = existingImageSidecarPath(path, extras.image, folder);
    if (!imagePath.isEmpty()) {
        // A picture that cannot be taken leaves the sheet without a backdrop, and says so: the
        // netlist itself is whole.
        QString problem;
        // Takes at most kMaxBackdropPixels. A null image brings its reason in `problem`, which is
        // written straight into the warning; later messages are appended, so this one has to stay
        // the first.
        const QImage image = readBackdropPicture(imagePath, kMaxBackdropPixels, &problem);
        if (!image.isNull()) {
            // Picture and path are set together, so a picture that failed leaves no path behind.
            project.image = image;
            project.imagePath = QFileInfo(imagePath).absoluteFilePath();
        } else if (warning) {
            *warning =
                QStringLiteral("The picture could not be read: %1. The netlist was loaded without it.").arg(problem);
        }
    }

    // Kept until the end of the load, where its warning follows those about the picture and the
    // BOM table.
    ControlCharacterScrub scrub;
    scrubNetlistDocument(scrub, project, extras);

    const QString bomPath = existingBomSidecarPath(path, folder);
    // A sidecar that does not read only leaves the BOM data out, and says why. Its lines go to the
    // entries the document gives its parts, which are in place first; those entries' own fields
    // still win afterwards.
    applyBomEntries(extras, project);
    // The sidecar has not been read yet, so this judges the document's own BOM texts. Over-long
    // text here refuses the load, whereas a sidecar that fails costs only its own data.
    if (const QString problem = bomMetaTextProblem(project.bomMeta); !problem.isEmpty()) {
        project.clear();
        if (error)
            *error = QStringLiteral("Text too long in '%1': %2").arg(path, problem);
        return false;
    }
    if (!bomPath.isEmpty()) {
        // A sidecar that reads without error but reports no rows leaves bomCsvPath unset.
        int bomRows = 0;
        QString bomError;
        if (!loadBomCsvSidecar(bomPath, project, &bomRows, &bomError, warning))
            appendWarning(warning, bomSidecarLeftOut(bomError));
        else if (bomRows > 0)
            project.bomCsvPath = QFileInfo(bomPath).absoluteFilePath();
    }

    // Lays the document's own fields over whatever the sidecar has just written.
    finishNetlistDocument(extras, project);
    appendWarning(warning, scrub.warning());
    return true;
}

// The in-memory counterpart of loadNetlistJson, with the same checks in the same order. It reads
// no picture and sets no netlist, picture or BOM paths. `name` and `bomName` only label messages
// here or are handed on, and the budget is the caller's, so several documents can share one limit.
bool loadNetlistJsonBytes(const QByteArray& json, const QByteArray& bomCsv, const QString& name, Project& project,
                          DocumentBudget& budget, QString* error, QString* warning, const QString& bomName)
{
    project.clear();
    NetlistFileExtras extras;
    // readNetlistDocument has already cleared the project and worded the error.
    if (!readNetlistDocument(json, name, project, extras, budget, error))
        return false;
    // The content was settled inside readNetlistDocument, so the bounds apply to the values the
    // project will really hold.
    if (const DocumentBoundProblems problems = documentBoundProblems(project);
        !problems.numbers.isEmpty() || !problems.texts.isEmpty()) {
        project.clear();
        if (error) {
            *error = problems.numbers.isEmpty()
                ? QStringLiteral("Text too long in '%1': %2").arg(name, problems.texts)
                : QStringLiteral("Number out of range in '%1': %2").arg(name, problems.numbers);
        }
        return false;
    }
    ControlCharacterScrub scrub;
    scrubNetlistDocument(scrub, project, extras);
    // Puts the document's parts in place before the table is read, as in loadNetlistJson;
    // finishNetlistDocument applies them once more afterwards.
    applyBomEntries(extras, project);
    if (const QString problem = bomMetaTextProblem(project.bomMeta); !problem.isEmpty()) {
        project.clear();
        if (error)
            *error = QStringLiteral("Text too long in '%1': %2").arg(name, problem);
        return false;
    }
    // Empty bytes mean that there is no table, and no warning is given for that. The row count is
    // not needed, as no path is recorded.
    if (!bomCsv.isEmpty()) {
        QString bomError;
        if (!loadBomCsvSidecarBytes(bomCsv, bomName, project, nullptr, &bomError, warning))
            appendWarning(warning, bomSidecarLeftOut(bomError));
    }
    finishNetlistDocument(extras, project);
    appendWarning(warning, scrub.warning());
    return true;
}
