#include "editablesymbol.h"

#include "model/libid.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace symedit {

namespace {

QRectF bodyFromShapes(const QList<SymbolPrimitive>& primitives)
{
    for (const SymbolPrimitive& p : primitives) {
        if (p.kind == SymbolPrimitive::Rectangle && p.points.size() >= 2)
            return QRectF(p.points[0], p.points[1]).normalized();
    }
    // Every point of every shape, a circle adding its centre plus and minus its radius.
    return symbolBounds(primitives, {});
}

SymbolProperty defaultProperty(const QString& name, const QString& value, QPointF at, bool hidden)
{
    SymbolProperty p;
    p.name = name;
    p.value = value;
    p.x = at.x();
    p.y = at.y();
    p.rotation = 0.0;
    p.hidden = hidden;
    p.colour = QColor(0, 0, 0);
    p.colourSet = false;
    return p;
}

} // namespace

EditablePin editablePinFromSymbolPin(const SymbolPin& pin, int unit, int bodyStyle)
{
    EditablePin e;
    e.number = pin.number;
    e.name = pin.name.isEmpty() ? QStringLiteral("~") : pin.name;
    e.position = QPointF(pin.x, pin.y);
    e.orientation = pin.angle;
    e.length = pin.length;
    e.electricalType = pin.electricalType;
    e.graphicStyle = pin.shape;
    e.visible = pin.visible;
    e.unit = unit;
    e.bodyStyle = bodyStyle;
    return e;
}

SymbolPin symbolPinFromEditablePin(const EditablePin& pin)
{
    SymbolPin p;
    p.name = pin.name.isEmpty() ? QStringLiteral("~") : pin.name;
    p.number = pin.number;
    p.x = pin.position.x();
    p.y = pin.position.y();
    p.angle = normalizedDegrees(pin.orientation);
    p.length = pin.length < 0.0 ? 2.54 : pin.length;
    p.electricalType = pin.electricalType;
    p.shape = pin.graphicStyle;
    p.visible = pin.visible;
    return p;
}

bool samePrimitive(const SymbolPrimitive& a, const SymbolPrimitive& b)
{
    return a.kind == b.kind && a.points == b.points && a.radius == b.radius && a.textAngle == b.textAngle &&
        a.text == b.text && a.strokeWidth == b.strokeWidth && a.strokeColour == b.strokeColour &&
        a.strokeColourSet == b.strokeColourSet && a.fillType == b.fillType && a.fillColour == b.fillColour;
}

EditableSymbol fromSymbolDef(const SymbolDef& def)
{
    EditableSymbol es;
    es.name = def.name;
    es.description = def.description;
    es.refdesAnchor = def.refdesAnchor;
    es.valueAnchor = def.valueAnchor;
    es.refdesOffset = def.refdesOffset;
    es.valueOffset = def.valueOffset;
    es.refdesOffsetSet = def.refdesOffsetSet;
    es.valueOffsetSet = def.valueOffsetSet;
    es.labelDist = def.labelDist;
    es.labelDistSet = def.labelDistSet;
    es.propertyOrder = def.propertyOrder;
    es.properties = def.properties;
    es.isPower = def.power;
    es.keywords = def.keywords;
    es.pinNameOffset = def.pinNameOffset;
    es.hidePinNumbers = def.pinNumbersHidden;
    es.hidePinNames = def.pinNamesHidden;
    es.refdesAnchorSet = def.refdesAnchorSet;
    es.valueAnchorSet = def.valueAnchorSet;
    es.units = def.units;
    es.hasAlternateBodyStyle = def.hasAlternateBodyStyle;

    es.unitCount = def.unitCount > 0 ? def.unitCount : 1;
    es.editUnit = 1;
    es.editBodyStyle = 1;
    es.perUnitMode = def.hasUnitGraphics();

    const LibId id = LibId::parse(def.libId);
    if (id.hasNickname())
        es.library = id.nickname();
    const auto reference = def.properties.constFind(QStringLiteral("Reference"));
    if (reference != def.properties.constEnd())
        es.refPrefix = reference.value().value;

    es.primitives = def.units.isEmpty() ? def.primitives : def.primitivesForUnit(1, 1);
    const QList<SymbolPin> pins = def.units.isEmpty() ? def.pins : def.unitPins(1, 1);
    es.body = bodyFromShapes(es.primitives);
    for (const SymbolPin& pin : pins)
        es.pins.append(editablePinFromSymbolPin(pin, 1, 0));
    return es;
}

SymbolDef toSymbolDef(const EditableSymbol& es)
{
    SymbolDef def;
    def.name = es.name;
    def.libId = QStringLiteral("%1:%2").arg(es.library, es.name);
    def.description = es.description;
    def.unitCount = es.unitCount < 1 ? 1 : es.unitCount;
    def.hasAlternateBodyStyle = es.hasAlternateBodyStyle;
    def.refdesAnchor = es.refdesAnchor;
    def.valueAnchor = es.valueAnchor;
    def.refdesOffset = es.refdesOffset;
    def.valueOffset = es.valueOffset;
    def.refdesOffsetSet = es.refdesOffsetSet;
    def.valueOffsetSet = es.valueOffsetSet;
    def.pinNameOffset = es.pinNameOffset;
    def.pinNumbersHidden = es.hidePinNumbers;
    def.pinNamesHidden = es.hidePinNames;
    def.refdesAnchorSet = es.refdesAnchorSet;
    def.valueAnchorSet = es.valueAnchorSet;
    def.propertyOrder = es.propertyOrder;
    def.properties = es.properties;
    def.power = es.isPower;
    def.keywords = es.keywords;
    def.labelDist = es.labelDist;
    def.labelDistSet = es.labelDistSet;

    auto value = def.properties.find(QStringLiteral("Value"));
    if (!es.name.trimmed().isEmpty() && value != def.properties.end())
        value->value = es.name;
    auto reference = def.properties.find(QStringLiteral("Reference"));
    if (!es.refPrefix.trimmed().isEmpty() && reference != def.properties.end())
        reference->value = es.refPrefix;

    if (!es.primitives.isEmpty()) {
        def.primitives = es.primitives;
    } else if (!es.body.isNull()) {
        def.primitives.append(bodyRectangle(es.body));
    }
    for (const EditablePin& pin : es.pins)
        def.pins.append(symbolPinFromEditablePin(pin));

    if (!def.properties.contains(QStringLiteral("Reference"))) {
        const QString prefix = es.refPrefix.isEmpty() ? QStringLiteral("U") : es.refPrefix;
        def.properties.insert(QStringLiteral("Reference"),
                              defaultProperty(QStringLiteral("Reference"), prefix, QPointF(2.032, 0), false));
    }
    value = def.properties.find(QStringLiteral("Value"));
    if (value == def.properties.end())
        def.properties.insert(QStringLiteral("Value"),
                              defaultProperty(QStringLiteral("Value"), es.name, QPointF(0, 0), false));
    else if (value->value.isEmpty())
        value->value = es.name;
    if (!es.description.isEmpty() && !def.properties.contains(QStringLiteral("Description")))
        def.properties.insert(QStringLiteral("Description"),
                              defaultProperty(QStringLiteral("Description"), es.description, QPointF(0, 0), true));

    if (!es.units.isEmpty()) {
        def.units = es.units;
        // The flat lists stand for unit 1 in its normal body style. When the canvas showed
        // another unit they hold that unit's pins and shapes, which the writer would otherwise
        // add to unit 1 as well.
        if (es.editUnit != 1 || es.editBodyStyle != 1) {
            def.primitives = def.primitivesForUnit(1, 1);
            def.pins = def.pinsForUnit(1, 1);
        }
    }
    return def;
}

QString unitName(int unit)
{
    if (unit == 0)
        return QCoreApplication::translate("SymbolEditor", "All");
    if (unit >= 1 && unit <= 26)
        return QString(QChar(u'A' + unit - 1));
    return QString::number(unit);
}

QList<RepeatedPinNumber> repeatedPinNumbers(const QList<EditablePin>& pins)
{
    // The pins of each number in list order, the numbers in the order they first appear: one
    // pass, so that checking a symbol of thousands of pins stays linear.
    QHash<QString, qsizetype> groupOf;
    QList<QList<qsizetype>> groups;
    for (qsizetype i = 0; i < pins.size(); ++i) {
        const QString number = pins[i].number.trimmed();
        if (number.isEmpty())
            continue;
        const auto found = groupOf.constFind(number);
        if (found == groupOf.constEnd()) {
            groupOf.insert(number, groups.size());
            groups.append(QList<qsizetype>{i});
        } else {
            groups[found.value()].append(i);
        }
    }
    QList<RepeatedPinNumber> repeated;
    for (const QList<qsizetype>& group : std::as_const(groups)) {
        if (group.size() < 2)
            continue;
        // Two pins clash unless each has a body style of its own and the two differ.
        bool clash = false;
        bool styleFree = false;
        QSet<int> styles;
        for (qsizetype i : group) {
            const int style = pins[i].bodyStyle;
            if (style == 0)
                styleFree = true;
            else if (styles.contains(style))
                clash = true;
            else
                styles.insert(style);
        }
        if (!clash && !styleFree)
            continue;
        RepeatedPinNumber entry{pins[group.first()].number.trimmed(), {}};
        for (qsizetype i : group)
            entry.units.append(pins[i].unit);
        repeated.append(entry);
    }
    return repeated;
}

bool pinLess(const EditablePin& a, const EditablePin& b)
{
    bool aNumeric = false;
    bool bNumeric = false;
    const qlonglong av = a.number.toLongLong(&aNumeric, 10);
    const qlonglong bv = b.number.toLongLong(&bNumeric, 10);
    if (aNumeric && bNumeric)
        return av < bv;
    if (!aNumeric && !bNumeric)
        return a.number < b.number;
    return aNumeric;
}

QLineF pinLine(const EditablePin& pin)
{
    const double radians = qDegreesToRadians(double(pin.orientation));
    return QLineF(pin.position,
                  pin.position + QPointF(std::cos(radians), std::sin(radians)) * std::max(0.0, pin.length));
}

bool pinsTouch(const EditablePin& a, const EditablePin& b)
{
    constexpr double kTouching = 0.01; // mm; pins sit on a 1.27 mm grid
    const QLineF la = pinLine(a);
    const QLineF lb = pinLine(b);
    if (la.intersects(lb, nullptr) == QLineF::BoundedIntersection)
        return true;
    // Parallel lines, or one ending on the other: an end within reach of the other line.
    const auto distance = [](const QPointF& p, const QLineF& line) {
        const QPointF d = line.p2() - line.p1();
        const double squared = QPointF::dotProduct(d, d);
        const double t = squared > 0 ? std::clamp(QPointF::dotProduct(p - line.p1(), d) / squared, 0.0, 1.0) : 0.0;
        return QLineF(p, line.p1() + d * t).length();
    };
    return distance(la.p1(), lb) <= kTouching || distance(la.p2(), lb) <= kTouching ||
        distance(lb.p1(), la) <= kTouching || distance(lb.p2(), la) <= kTouching;
}

SymbolPrimitive bodyRectangle(const QRectF& body)
{
    SymbolPrimitive rect;
    rect.kind = SymbolPrimitive::Rectangle;
    const QRectF b = body.normalized();
    rect.points = {b.topLeft(), b.bottomRight()};
    rect.strokeWidth = 0.254;
    rect.strokeColour = QColor(0, 0, 0);
    rect.strokeColourSet = false;
    rect.fillType = SymbolPrimitive::FillNone;
    rect.fillColour = QColor(Qt::transparent);
    return rect;
}

int orientationForSide(int side)
{
    switch (side) {
    case 1:
        return 180;
    case 2:
        return 270;
    case 3:
        return 90;
    default:
        return 0;
    }
}

} // namespace symedit
