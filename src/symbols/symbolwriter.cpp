#include "symbols/symbolwriter.h"

#include "model/angles.h"
#include "model/atomicwrite.h"
#include "model/controlcharacters.h"
#include "model/libid.h"
#include "model/partkeys.h"
#include "symbols/configfolder.h"

#include "symbols/pintype.h"
#include "symbols/symbolreader.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTextStream>

#include <cmath>

namespace {

// Canvas layout of a component's labels: the gap per unit of label distance and the height of
// one label line, both in canvas units.
constexpr double kLabelGapPerMm = 5.0;
constexpr double kLabelLineHeight = 18.0;
constexpr double kDefaultStrokeWidth = 0.254;

void line(QTextStream& out, int depth, const QString& text)
{
    for (int i = 0; i < depth; ++i)
        out << '\t';
    out << text << '\n';
}

QString point(QPointF p)
{
    return SymbolWriter::formatNumber(p.x()) + QLatin1Char(' ') + SymbolWriter::formatNumber(p.y());
}

// Alpha of a shape colour as the fraction KiCad expects, computed in single precision. Nine
// digits make the float exact again: the reader scales by 255 and truncates, and with six
// digits about half of all alphas would come back one lower on every save.
QString alphaFraction(const QColor& colour)
{
    const float fraction = float(colour.alpha()) / 255.0f;
    return QString::number(double(fraction), 'g', 9);
}

QString colourLine(const QColor& colour, const QString& alpha)
{
    return QStringLiteral("(color %1 %2 %3 %4)")
        .arg(QString::number(colour.red()), QString::number(colour.green()), QString::number(colour.blue()), alpha);
}

void writeFontEffects(QTextStream& out, int depth)
{
    line(out, depth, QStringLiteral("(effects"));
    line(out, depth + 1, QStringLiteral("(font"));
    line(out, depth + 2, QStringLiteral("(size 1.27 1.27)"));
    line(out, depth + 1, QStringLiteral(")"));
    line(out, depth, QStringLiteral(")"));
}

void writePrimitive(QTextStream& out, int depth, const SymbolPrimitive& primitive)
{
    switch (primitive.kind) {
    case SymbolPrimitive::Line:
    case SymbolPrimitive::Polyline:
        SymbolWriter::writePolyline(out, depth, primitive);
        break;
    case SymbolPrimitive::Rectangle:
        SymbolWriter::writeRectangle(out, depth, primitive);
        break;
    case SymbolPrimitive::Circle:
        SymbolWriter::writeCircle(out, depth, primitive);
        break;
    case SymbolPrimitive::Arc:
        SymbolWriter::writeArc(out, depth, primitive);
        break;
    case SymbolPrimitive::Text:
        SymbolWriter::writeText(out, depth, primitive);
        break;
    default:
        break;
    }
}

// Whether symbolBounds has anything to measure; a zero-size rectangle can still be a real one.
bool measurable(const QList<SymbolPrimitive>& primitives, const QList<SymbolPin>& pins)
{
    if (!pins.isEmpty())
        return true;
    for (const SymbolPrimitive& primitive : primitives) {
        if (!primitive.points.isEmpty())
            return true;
    }
    return false;
}

bool isFlatUnit(const SymbolUnit& unit)
{
    return (unit.unit == 0 || unit.unit == 1) && (unit.bodyStyle == 0 || unit.bodyStyle == 1);
}

bool samePrimitive(const SymbolPrimitive& a, const SymbolPrimitive& b)
{
    return a.kind == b.kind && a.points == b.points && a.radius == b.radius && a.textAngle == b.textAngle &&
        a.text == b.text && a.strokeWidth == b.strokeWidth && a.strokeColour == b.strokeColour &&
        a.strokeColourSet == b.strokeColourSet && a.fillType == b.fillType && a.fillColour == b.fillColour;
}

bool samePin(const SymbolPin& a, const SymbolPin& b)
{
    return a.name == b.name && a.number == b.number && a.x == b.x && a.y == b.y && a.angle == b.angle &&
        a.length == b.length && a.electricalType == b.electricalType && a.shape == b.shape && a.visible == b.visible;
}

// The entries of a flat list that no unit-1 sub-symbol accounts for. The reader appends the
// sub-symbols' entries to the flat list in file order, so they form a subsequence of it; the
// rest stood outside every sub-symbol in the file.
template <typename T, typename Same> QList<T> looseEntries(const QList<T>& flat, const QList<T>& fromUnits, Same same)
{
    if (flat.size() <= fromUnits.size())
        return {};
    QList<T> loose;
    qsizetype next = 0;
    for (const T& entry : flat) {
        if (next < fromUnits.size() && same(entry, fromUnits[next]))
            ++next;
        else
            loose.append(entry);
    }
    return loose;
}

QList<SymbolPrimitive> looseFlatPrimitives(const SymbolDef& s)
{
    QList<SymbolPrimitive> fromUnits;
    for (const SymbolUnit& unit : s.units) {
        if (isFlatUnit(unit))
            fromUnits += unit.primitives;
    }
    return looseEntries(s.primitives, fromUnits, samePrimitive);
}

QList<SymbolPin> looseFlatPins(const SymbolDef& s)
{
    QList<SymbolPin> fromUnits;
    for (const SymbolUnit& unit : s.units) {
        if (isFlatUnit(unit))
            fromUnits += unit.pins;
    }
    return looseEntries(s.pins, fromUnits, samePin);
}

// Where the Reference and Value fields go when the symbol fixes them itself (a set offset or
// the Free anchor) or only names a side of the body for them.
struct FieldPlacement
{
    bool referenceKnown = false;
    QPointF reference;
    bool valueKnown = false;
    QPointF value;
};

FieldPlacement placeFields(const SymbolDef& s)
{
    FieldPlacement p;
    // Offsets are canvas units (tenths of a mm, Y down); the file wants mm with Y up.
    auto toFile = [](QPointF canvas) { return QPointF(canvas.x() / 10.0, -canvas.y() / 10.0); };
    if (s.refdesOffsetSet || (s.refdesAnchorSet && s.refdesAnchor == TextAnchor::Free)) {
        p.referenceKnown = true;
        p.reference = toFile(s.refdesOffset);
    }
    if (s.valueOffsetSet || (s.valueAnchorSet && s.valueAnchor == TextAnchor::Free)) {
        p.valueKnown = true;
        p.value = toFile(s.valueOffset);
    }
    const bool placeReference = s.refdesAnchorSet && !p.referenceKnown;
    const bool placeValue = s.valueAnchorSet && !p.valueKnown;
    if (!placeReference && !placeValue)
        return p;

    QRectF bounds;
    if (measurable(s.primitivesForUnit(1, 1), s.pinsForUnit(1, 1)))
        bounds = s.boundingRectForUnit(1, 1);
    else if (measurable(s.primitives, s.pins))
        bounds = s.boundingRect();
    else
        return p;
    const QRectF canvas = QRectF(QPointF(bounds.left() * 10.0, -bounds.top() * 10.0),
                                 QPointF(bounds.right() * 10.0, -bounds.bottom() * 10.0))
                              .normalized();
    const double gap = kLabelGapPerMm * ((s.labelDistSet && s.labelDist > 0.0) ? s.labelDist : 1.0);

    if (placeReference && placeValue && s.refdesAnchor == s.valueAnchor) {
        p.reference = toFile(stackedFieldPosition(canvas, gap, kLabelLineHeight, s.refdesAnchor, 0, 2));
        p.value = toFile(stackedFieldPosition(canvas, gap, kLabelLineHeight, s.valueAnchor, 1, 2));
    } else {
        if (placeReference)
            p.reference = toFile(stackedFieldPosition(canvas, gap, kLabelLineHeight, s.refdesAnchor, 0, 1));
        if (placeValue)
            p.value = toFile(stackedFieldPosition(canvas, gap, kLabelLineHeight, s.valueAnchor, 0, 1));
    }
    p.referenceKnown = p.referenceKnown || placeReference;
    p.valueKnown = p.valueKnown || placeValue;
    return p;
}

void writeStoredProperty(QTextStream& out, const SymbolProperty& prop, const FieldPlacement& placement)
{
    // KiCad refuses a whole library over one field without a name.
    if (prop.name.isEmpty())
        return;
    QPointF position(prop.x, prop.y);
    double rotation = prop.rotation;
    if (prop.name == QLatin1String("Reference") && placement.referenceKnown) {
        position = placement.reference;
        rotation = 0.0;
    } else if (prop.name == QLatin1String("Value") && placement.valueKnown) {
        position = placement.value;
        rotation = 0.0;
    }
    SymbolWriter::writeProperty(out, 3, prop.name, prop.value, position, rotation, prop.hidden, prop.justify,
                                prop.colourSet, prop.colour);
}

void writeHiddenField(QTextStream& out, const QString& name, const QString& value)
{
    SymbolWriter::writeProperty(out, 3, name, value, QPointF(0, 0), 0.0, true, QString(), false, QColor());
}

void writeLabelDist(QTextStream& out, const SymbolDef& s)
{
    writeHiddenField(out, QStringLiteral("_labelDist"), QString::number(s.labelDist, 'g', 6));
}

bool isLabelDistName(const QString& name)
{
    return name == QLatin1String("_labelDist") || name == QLatin1String("_labelDistTop") ||
        name == QLatin1String("_labelDistBottom") || name == QLatin1String("_labelDistLeft") ||
        name == QLatin1String("_labelDistRight");
}

void writeOrderedProperties(QTextStream& out, const SymbolDef& s, const FieldPlacement& placement)
{
    bool labelDistSeen = false;
    bool labelDistWritten = false;
    bool descriptionWritten = false;
    bool keywordsWritten = false;
    for (const QString& name : s.propertyOrder) {
        // Anchors and offsets are already expressed by the Reference and Value positions.
        if (name == QLatin1String("_refdesOffset") || name == QLatin1String("_valueOffset") ||
            name == QLatin1String("_refdesAnchor") || name == QLatin1String("_valueAnchor"))
            continue;
        if (isLabelDistName(name)) {
            if (!labelDistSeen && s.labelDistSet) {
                writeLabelDist(out, s);
                labelDistWritten = true;
            }
            labelDistSeen = true;
            continue;
        }
        const auto it = s.properties.constFind(name);
        if (it == s.properties.constEnd())
            continue;
        SymbolProperty prop = it.value();
        prop.name = name;
        writeStoredProperty(out, prop, placement);
        if (name == QLatin1String("Description") || name == QLatin1String("ki_description"))
            descriptionWritten = true;
        else if (name == QLatin1String("ki_keywords"))
            keywordsWritten = true;
    }
    if (!labelDistWritten && s.labelDistSet)
        writeLabelDist(out, s);
    // A description or keywords inherited through "extends" live in no field of their own;
    // without these the rewritten symbol, which has no extends clause, would lose them.
    if (!descriptionWritten && !s.description.isEmpty())
        writeHiddenField(out, QStringLiteral("Description"), s.description);
    if (!keywordsWritten && !s.keywords.isEmpty())
        writeHiddenField(out, QStringLiteral("ki_keywords"), s.keywords);
}

void writeDefaultProperties(QTextStream& out, const SymbolDef& s, const FieldPlacement& placement)
{
    struct Row
    {
        const char* name;
        QString value;
        QPointF position;
        double rotation;
        bool hidden;
        bool colourAllowed;
    };
    const Row rows[] = {
        {"Reference", QStringLiteral("U"), QPointF(2.032, 0), 90, false, true},
        {"Value", s.name, QPointF(0, 0), 90, false, true},
        {"Footprint", QString(), QPointF(-1.778, 0), 90, true, true},
        {"Datasheet", QStringLiteral("~"), QPointF(0, 0), 0, true, true},
        {"Description", s.description, QPointF(0, 0), 0, true, true},
        {"ki_keywords", s.keywords, QPointF(0, 0), 0, true, false},
        {"ki_fp_filters", QString(), QPointF(0, 0), 0, true, false},
    };
    for (const Row& row : rows) {
        SymbolProperty prop =
            propertyOrDefault(s, QString::fromLatin1(row.name), row.value, row.position, row.hidden, row.rotation);
        if (!row.colourAllowed)
            prop.colourSet = false;
        writeStoredProperty(out, prop, placement);
    }
    const auto voltage = s.properties.constFind(QStringLiteral("Voltage"));
    if (voltage != s.properties.constEnd() && !voltage.value().value.trimmed().isEmpty()) {
        SymbolProperty prop = voltage.value();
        prop.name = QStringLiteral("Voltage");
        writeStoredProperty(out, prop, placement);
    }
    if (s.labelDistSet)
        writeLabelDist(out, s);
}

// A failure at any stage leaves the previous file untouched.
bool saveText(const QString& path, const QString& text, QString* error)
{
    return saveBytesAtomically(
        path, text.toUtf8(),
        [&](SaveStep step, const QString& reason) {
            return step == SaveStep::Open ? QStringLiteral("cannot open %1 for writing: %2").arg(path, reason)
                                          : QStringLiteral("cannot write %1: %2").arg(path, reason);
        },
        error);
}

void warn(const QString& text)
{
    qWarning().noquote() << text;
}

} // namespace

namespace SymbolWriter {

QString formatNumber(double value)
{
    // A non-finite number would make the file unreadable for KiCad.
    if (!std::isfinite(value))
        return QStringLiteral("0");
    QString text = QString::number(value, 'g', 6);
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

QString quoted(const QString& text)
{
    QString result;
    result.reserve(text.size() + 2);
    result += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\t':
            result += QLatin1String("\\t");
            break;
        case '\n':
            result += QLatin1String("\\n");
            break;
        case '\r':
            result += QLatin1String("\\r");
            break;
        case '"':
            result += QLatin1String("\\\"");
            break;
        case '\\':
            result += QLatin1String("\\\\");
            break;
        default:
            // Any other control character is written as the bytes of its UTF-8 form in KiCad's
            // hex escapes: raw, it would end a record or mean something else to a reader.
            if (isControlCharacter(c)) {
                for (const char byte : QString(c).toUtf8())
                    result +=
                        QStringLiteral("\\x%1").arg(uint(static_cast<unsigned char>(byte)), 2, 16, QLatin1Char('0'));
            } else {
                result += c;
            }
            break;
        }
    }
    result += QLatin1Char('"');
    return result;
}

QString justifyKeywords(const QString& text)
{
    static const QStringList known = {QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("top"),
                                      QStringLiteral("bottom"), QStringLiteral("mirror")};
    QStringList words;
    for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        const QString lower = word.toLower();
        if (known.contains(lower) && !words.contains(lower))
            words.append(lower);
    }
    return words.join(QLatin1Char(' '));
}

void writeHeader(QTextStream& out)
{
    line(out, 0, QStringLiteral("(kicad_symbol_lib"));
    line(out, 1, QStringLiteral("(version 20231120)"));
    line(out, 1, QStringLiteral("(generator kelvora_local)"));
}

void writeProperty(QTextStream& out, int depth, const QString& name, const QString& value, QPointF position,
                   double rotation, bool hidden, const QString& justify, bool colourSet, const QColor& colour)
{
    line(out, depth, QStringLiteral("(property ") + quoted(name) + QLatin1Char(' ') + quoted(value));
    line(out, depth + 1,
         QStringLiteral("(at ") + point(position) + QLatin1Char(' ') + formatNumber(rotation) + QLatin1Char(')'));
    line(out, depth + 1, QStringLiteral("(effects"));
    line(out, depth + 2, QStringLiteral("(font"));
    line(out, depth + 3, QStringLiteral("(size 1.27 1.27)"));
    if (colourSet && colour.isValid())
        line(out, depth + 3, colourLine(colour, formatNumber(colour.alphaF())));
    line(out, depth + 2, QStringLiteral(")"));
    // Only known keywords are written: the stored text came from a file and must not be able
    // to add structure of its own.
    const QString words = justifyKeywords(justify);
    if (!words.isEmpty())
        line(out, depth + 2, QStringLiteral("(justify ") + words + QLatin1Char(')'));
    if (hidden)
        line(out, depth + 2, QStringLiteral("hide"));
    line(out, depth + 1, QStringLiteral(")"));
    line(out, depth, QStringLiteral(")"));
}

void writePin(QTextStream& out, int depth, const SymbolPin& pin)
{
    // KiCad reads only the four right angles for a pin and refuses the whole library over any
    // other, so a pin at another angle is written at the nearest right angle.
    const int angle = nearestQuarterTurn(pin.angle);
    line(out, depth,
         QStringLiteral("(pin ") + pinElectricalTypeName(pin.electricalType) + QLatin1Char(' ') +
             pinShapeName(pin.shape));
    line(out, depth + 1,
         QStringLiteral("(at ") + point(QPointF(pin.x, pin.y)) + QLatin1Char(' ') + QString::number(angle) +
             QLatin1Char(')'));
    line(out, depth + 1, QStringLiteral("(length ") + formatNumber(pin.length) + QLatin1Char(')'));
    if (!pin.visible)
        line(out, depth + 1, QStringLiteral("hide"));
    line(out, depth + 1, QStringLiteral("(name ") + quoted(pin.name.isEmpty() ? QStringLiteral("~") : pin.name));
    writeFontEffects(out, depth + 2);
    line(out, depth + 1, QStringLiteral(")"));
    line(out, depth + 1, QStringLiteral("(number ") + quoted(pin.number));
    writeFontEffects(out, depth + 2);
    line(out, depth + 1, QStringLiteral(")"));
    line(out, depth, QStringLiteral(")"));
}

void writePolyline(QTextStream& out, int depth, const SymbolPrimitive& primitive)
{
    if (primitive.points.size() < 2)
        return;
    QStringList pts;
    pts.reserve(primitive.points.size());
    for (const QPointF& p : primitive.points)
        pts.append(QStringLiteral("(xy ") + point(p) + QLatin1Char(')'));
    line(out, depth, QStringLiteral("(polyline"));
    line(out, depth + 1, QStringLiteral("(pts"));
    line(out, depth + 2, pts.join(QLatin1Char(' ')));
    line(out, depth + 1, QStringLiteral(")"));
    writeStroke(out, depth + 1, primitive.strokeWidth, primitive.strokeColour, primitive.strokeColourSet);
    writeFill(out, depth + 1, primitive.fillType, primitive.fillColour);
    line(out, depth, QStringLiteral(")"));
}

void writeRectangle(QTextStream& out, int depth, const SymbolPrimitive& primitive)
{
    if (primitive.points.size() < 2)
        return;
    line(out, depth, QStringLiteral("(rectangle"));
    line(out, depth + 1, QStringLiteral("(start ") + point(primitive.points[0]) + QLatin1Char(')'));
    line(out, depth + 1, QStringLiteral("(end ") + point(primitive.points[1]) + QLatin1Char(')'));
    writeStroke(out, depth + 1, primitive.strokeWidth, primitive.strokeColour, primitive.strokeColourSet);
    writeFill(out, depth + 1, primitive.fillType, primitive.fillColour);
    line(out, depth, QStringLiteral(")"));
}

void writeCircle(QTextStream& out, int depth, const SymbolPrimitive& primitive)
{
    if (primitive.points.isEmpty())
        return;
    line(out, depth, QStringLiteral("(circle"));
    line(out, depth + 1, QStringLiteral("(center ") + point(primitive.points[0]) + QLatin1Char(')'));
    line(out, depth + 1, QStringLiteral("(radius ") + formatNumber(primitive.radius) + QLatin1Char(')'));
    writeStroke(out, depth + 1, primitive.strokeWidth, primitive.strokeColour, primitive.strokeColourSet);
    writeFill(out, depth + 1, primitive.fillType, primitive.fillColour);
    line(out, depth, QStringLiteral(")"));
}

void writeArc(QTextStream& out, int depth, const SymbolPrimitive& primitive)
{
    if (primitive.points.size() < 3)
        return;
    line(out, depth, QStringLiteral("(arc"));
    line(out, depth + 1, QStringLiteral("(start ") + point(primitive.points[0]) + QLatin1Char(')'));
    line(out, depth + 1, QStringLiteral("(mid ") + point(primitive.points[1]) + QLatin1Char(')'));
    line(out, depth + 1, QStringLiteral("(end ") + point(primitive.points[2]) + QLatin1Char(')'));
    writeStroke(out, depth + 1, primitive.strokeWidth, primitive.strokeColour, primitive.strokeColourSet);
    writeFill(out, depth + 1, primitive.fillType, primitive.fillColour);
    line(out, depth, QStringLiteral(")"));
}

void writeText(QTextStream& out, int depth, const SymbolPrimitive& primitive)
{
    const QPointF anchor = primitive.points.isEmpty() ? QPointF(0, 0) : primitive.points[0];
    line(out, depth, QStringLiteral("(text ") + quoted(primitive.text));
    line(out, depth + 1,
         QStringLiteral("(at ") + point(anchor) + QLatin1Char(' ') + formatNumber(primitive.textAngle) +
             QLatin1Char(')'));
    writeFontEffects(out, depth + 1);
    line(out, depth, QStringLiteral(")"));
}

void writeStroke(QTextStream& out, int depth, double width, const QColor& colour, bool colourSet)
{
    line(out, depth, QStringLiteral("(stroke"));
    line(out, depth + 1,
         QStringLiteral("(width ") + formatNumber(width > 0.0 ? width : kDefaultStrokeWidth) + QLatin1Char(')'));
    line(out, depth + 1, QStringLiteral("(type default)"));
    if (colourSet && colour.isValid())
        line(out, depth + 1, colourLine(colour, alphaFraction(colour)));
    line(out, depth, QStringLiteral(")"));
}

void writeFill(QTextStream& out, int depth, int fillType, const QColor& colour)
{
    static const char* const keywords[] = {"none", "outline", "background", "color"};
    const char* keyword = (fillType >= 0 && fillType <= 3) ? keywords[fillType] : "none";
    line(out, depth, QStringLiteral("(fill"));
    line(out, depth + 1, QStringLiteral("(type %1)").arg(QLatin1String(keyword)));
    if (fillType == SymbolPrimitive::FillColour && colour.isValid())
        line(out, depth + 1, colourLine(colour, alphaFraction(colour)));
    line(out, depth, QStringLiteral(")"));
}

void writeSymbol(QTextStream& out, const SymbolDef& s)
{
    line(out, 1, QStringLiteral("(symbol ") + quoted(s.name));
    if (s.power)
        line(out, 3, QStringLiteral("(power)"));
    if (s.pinNumbersHidden) {
        line(out, 3, QStringLiteral("(pin_numbers"));
        line(out, 4, QStringLiteral("hide"));
        line(out, 3, QStringLiteral(")"));
    }
    line(out, 3, QStringLiteral("(pin_names"));
    line(out, 4, QStringLiteral("(offset ") + formatNumber(s.pinNameOffset) + QLatin1Char(')'));
    if (s.pinNamesHidden)
        line(out, 4, QStringLiteral("hide"));
    line(out, 3, QStringLiteral(")"));
    line(out, 3, QStringLiteral("(exclude_from_sim no)"));
    line(out, 3, s.power ? QStringLiteral("(in_bom no)") : QStringLiteral("(in_bom yes)"));
    line(out, 3, QStringLiteral("(on_board yes)"));

    const FieldPlacement placement = placeFields(s);
    if (s.propertyOrder.isEmpty())
        writeDefaultProperties(out, s, placement);
    else
        writeOrderedProperties(out, s, placement);

    if (!s.units.isEmpty()) {
        for (const SymbolUnit& unit : s.units) {
            line(out, 3,
                 QStringLiteral("(symbol ") +
                     quoted(QStringLiteral("%1_%2_%3")
                                .arg(s.name, QString::number(unit.unit), QString::number(unit.bodyStyle))));
            for (const SymbolPrimitive& primitive : unit.primitives)
                writePrimitive(out, 4, primitive);
            for (const SymbolPin& pin : unit.pins)
                writePin(out, 4, pin);
            line(out, 3, QStringLiteral(")"));
        }
        // Shapes and pins a file gave outside its sub-symbols belong to unit 1; without a
        // block of their own they would be lost.
        const QList<SymbolPrimitive> loosePrimitives = looseFlatPrimitives(s);
        const QList<SymbolPin> loosePins = looseFlatPins(s);
        if (!loosePrimitives.isEmpty() || !loosePins.isEmpty()) {
            line(out, 3, QStringLiteral("(symbol ") + quoted(s.name + QStringLiteral("_1_1")));
            for (const SymbolPrimitive& primitive : loosePrimitives)
                writePrimitive(out, 4, primitive);
            for (const SymbolPin& pin : loosePins)
                writePin(out, 4, pin);
            line(out, 3, QStringLiteral(")"));
        }
    } else {
        line(out, 3, QStringLiteral("(symbol ") + quoted(s.name + QStringLiteral("_0_1")));
        for (const SymbolPrimitive& primitive : s.primitives)
            writePrimitive(out, 4, primitive);
        line(out, 3, QStringLiteral(")"));
        line(out, 3, QStringLiteral("(symbol ") + quoted(s.name + QStringLiteral("_1_1")));
        for (const SymbolPin& pin : s.pins)
            writePin(out, 4, pin);
        line(out, 3, QStringLiteral(")"));
    }
    line(out, 2, QStringLiteral(")"));
}

QString libraryText(const SymbolMap& symbols, const QString& libraryName)
{
    Q_UNUSED(libraryName);
    QString text;
    QTextStream out(&text);
    out.setRealNumberPrecision(6);
    writeHeader(out);
    for (const SymbolDef& symbol : symbols)
        writeSymbol(out, symbol);
    line(out, 0, QStringLiteral(")"));
    out.flush();
    return text;
}

QString symbolText(const SymbolDef& symbol, const QString& libraryName)
{
    Q_UNUSED(libraryName);
    QString text;
    QTextStream out(&text);
    out.setRealNumberPrecision(6);
    writeHeader(out);
    writeSymbol(out, symbol);
    line(out, 0, QStringLiteral(")"));
    out.flush();
    return text;
}

bool refuseSystemLibrary(const QString& path, QString* error)
{
    if (!isSystemSymbolFile(path))
        return false;
    const QString text = systemLibraryWriteRefusal(path);
    if (error)
        *error = text;
    warn(text);
    return true;
}

void backupFile(const QString& path)
{
    if (!QFileInfo::exists(path) || isSystemSymbolFile(path))
        return;
    const QString backup = path + QStringLiteral(".bak");
    if (QFileInfo::exists(backup))
        QFile::remove(backup);
    if (!QFile::copy(path, backup))
        qWarning("SymbolWriter: could not write backup %s (continuing)", qPrintable(backup));
}

namespace {

// No library is written holding a text its reader would refuse: it would never load again.
template <typename Symbols> bool refuseOverlongText(const Symbols& symbols, const QString& path, QString* error)
{
    for (const SymbolDef& symbol : symbols) {
        if (const QString problem = symbolTextProblem(symbol); !problem.isEmpty()) {
            if (error)
                *error =
                    QStringLiteral("Cannot write %1: symbol \"%2\" holds a text longer than a library may hold: %3")
                        .arg(path, symbol.name.left(40), problem);
            return true;
        }
    }
    return false;
}

} // namespace

bool writeLibrary(const SymbolMap& symbols, const QString& libraryName, const QString& path, QString* error)
{
    if (refuseSystemLibrary(path, error) || refuseOverlongText(symbols, path, error))
        return false;
    const bool exists = QFileInfo::exists(path);
    if (exists) {
        SymbolMap old;
        QString parseError;
        if (parseSymbolLibraryFile(path, old, &parseError)) {
            const qsizetype oldCount = old.size();
            const qsizetype newCount = symbols.size();
            if (oldCount > 0 && newCount < oldCount - 1) {
                const QString message = QStringLiteral("refusing to shrink %1 from %2 to %3 symbols (possible "
                                                       "clobber); aborting write")
                                            .arg(path, QString::number(oldCount), QString::number(newCount));
                warn(message);
                if (error)
                    *error = message;
                backupFile(path);
                return false;
            }
        }
        backupFile(path);
    }
    return saveText(path, libraryText(symbols, libraryName), error);
}

bool writeSymbolFile(const SymbolDef& symbol, const QString& libraryName, const QString& path, QString* error)
{
    if (refuseSystemLibrary(path, error) || refuseOverlongText(QList<SymbolDef>{symbol}, path, error))
        return false;
    return saveText(path, symbolText(symbol, libraryName), error);
}

bool mergeSymbol(const SymbolDef& symbol, const QString& libraryName, const QString& path, QString* error)
{
    return mergeSymbols({symbol}, libraryName, path, error);
}

bool mergeSymbols(const QList<SymbolDef>& added, const QString& libraryName, const QString& path, QString* error)
{
    if (refuseSystemLibrary(path, error) || refuseOverlongText(added, path, error))
        return false;
    const QString library = libraryName.isEmpty() ? customLibraryNickname : libraryName;
    SymbolMap symbols;
    if (QFileInfo::exists(path)) {
        QString parseError;
        if (!parseSymbolLibraryFile(path, symbols, &parseError)) {
            const QString message = QStringLiteral("refusing to merge into %1: existing file could not be loaded "
                                                   "(%2); aborting to avoid clobber")
                                        .arg(path, parseError);
            warn(message);
            if (error)
                *error = message;
            return false;
        }
    }
    // A library holds each name once, whatever nickname the file was read under: the symbol of
    // that name is replaced, the others stay.
    QSet<QString> names;
    for (const SymbolDef& symbol : added)
        names.insert(symbol.name);
    for (auto it = symbols.begin(); it != symbols.end();) {
        if (names.contains(it->name) || names.contains(LibId::parse(it.key()).name()))
            it = symbols.erase(it);
        else
            ++it;
    }
    for (const SymbolDef& symbol : added) {
        SymbolDef copy = symbol;
        copy.libId = LibId(library, symbol.name).format();
        symbols.insert(copy.libId, copy);
    }
    return writeLibrary(symbols, libraryName, path, error);
}

bool removeSymbol(const QString& idOrName, const QString& path, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (refuseSystemLibrary(path, error))
        return false;
    if (!QFileInfo::exists(path))
        return fail(QStringLiteral("file does not exist: %1").arg(path));
    SymbolMap symbols;
    QString parseError;
    if (!parseSymbolLibraryFile(path, symbols, &parseError))
        return fail(QStringLiteral("could not load %1: %2").arg(path, parseError));

    QString key;
    bool found = symbols.contains(idOrName);
    if (found) {
        key = idOrName;
    } else {
        for (auto it = symbols.constBegin(); it != symbols.constEnd() && !found; ++it) {
            if (LibId::parse(it.key()).name() == idOrName) {
                key = it.key();
                found = true;
            }
        }
    }
    if (!found)
        return fail(QStringLiteral("symbol not found: %1").arg(idOrName));

    symbols.remove(key);
    if (symbols.isEmpty())
        qWarning("SymbolWriter: removed last symbol from %s; writing empty but valid library", qPrintable(path));
    QString writeError;
    if (!writeLibrary(symbols, QFileInfo(path).completeBaseName(), path, &writeError))
        return fail(writeError);
    return true;
}

} // namespace SymbolWriter

QPointF stackedFieldPosition(const QRectF& rect, double gap, double lineHeight, TextAnchor side, int index, int count)
{
    const double stackedY = rect.center().y() - count * lineHeight / 2.0 + index * lineHeight + lineHeight / 2.0;
    switch (side) {
    case TextAnchor::Left:
        return QPointF(rect.left() - gap, stackedY);
    case TextAnchor::Right:
        return QPointF(rect.right() + gap, stackedY);
    case TextAnchor::Top:
        return QPointF(rect.center().x(), rect.top() - gap - (count - index) * lineHeight + lineHeight / 2.0);
    case TextAnchor::Bottom:
        return QPointF(rect.center().x(), rect.bottom() + gap + index * lineHeight + lineHeight / 2.0);
    default:
        return rect.center();
    }
}

SymbolProperty propertyOrDefault(const SymbolDef& symbol, const QString& name, const QString& defaultValue,
                                 QPointF defaultPosition, bool defaultHidden, double defaultRotation)
{
    const auto it = symbol.properties.constFind(name);
    if (it != symbol.properties.constEnd()) {
        SymbolProperty prop = it.value();
        prop.name = name;
        return prop;
    }
    SymbolProperty prop;
    prop.name = name;
    prop.value = defaultValue;
    prop.x = defaultPosition.x();
    prop.y = defaultPosition.y();
    prop.rotation = defaultRotation;
    prop.hidden = defaultHidden;
    prop.justify.clear();
    prop.colour = QColor();
    prop.colourSet = false;
    return prop;
}
