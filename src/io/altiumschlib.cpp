/*
 * Turns the components of a project into Altium schematic library records and packs them into a
 * compound file. collectAltiumLibComponents reduces the placed components to one
 * AltiumLibComponent per library reference, altiumLibPins and altiumBodyRecords turn each part
 * into pins and shapes, altiumLibComponentData serializes them, and writeAltiumSchLib gives each
 * component a storage of its own. The pin and body functions also serve placed parts: an owner
 * index of 0 or more and a `place` function turn library records into child records on a sheet.
 * Text travels as QString with one character per byte until appendRecord writes it, so values from
 * outside must first pass through altiumTextFields.
 */
#include "io/altiumschlib.h"

#include <QHash>
#include <QtEndian>

#include <functional>

#include <algorithm>
#include <cmath>

#include "io/compoundfile.h"
#include "io/kicadschtext.h"
#include "model/angles.h"
#include "model/filenumbers.h"
#include "model/project.h"
#include "symbols/symboldef.h"
#include "symbols/symbollibrary.h"

namespace {

constexpr double kMmPerUnit = 0.254;
// In 10-mil units. Used for generated pins and for symbol pins whose length rounds to zero or
// less.
constexpr int kDefaultPinLength = 30;
// Pin conglomerate bits beside the quarter turn: the name and the number are shown.
constexpr int kShowName = 8;
// Both flags lie above the two low bits that hold the direction, so the three can be or-ed
// together: a pin pointing left (2) with both shown gives 2 + 8 + 16 = 26.
constexpr int kShowNumber = 16;

// Takes 64 bits so that list sizes and pin counts pass without narrowing, as well as plain ints.
QString num(qint64 v)
{
    return QString::number(v);
}

// Millimetres to 10-mil units, halves away from zero; out-of-range values are held at a
// bound no sheet reaches rather than overflowing.
int libUnits(double mm)
{
    // 2.54 mm gives 10 units; 0.127 mm is exactly half a unit and gives 1, and -0.127 mm gives -1.
    const double v = mm / kMmPerUnit;
    // NaN must be caught here: std::clamp would pass it on, and std::lround has no defined result
    // for it. Infinities also become 0 rather than the bound.
    if (!std::isfinite(v))
        return 0;
    return int(std::lround(std::clamp(v, -1e9, 1e9)));
}

// Both axes keep their sign, so symbol coordinates must already have Y pointing up.
QPoint libPoint(const QPointF& mm)
{
    return {libUnits(mm.x()), libUnits(mm.y())};
}

// Where a body point goes: nowhere else in the library, onto the sheet for a placed part.
using PlacePoint = std::function<QPoint(const QPoint&)>;

// The fields that make a body record: its type, then its owner (a placed part's index, its
// part and display mode; in the library only the part).
QStringList bodyHead(const char* record, int ownerIndex, int part)
{
    QStringList fields;
    fields.reserve(24);
    fields << QString::fromLatin1(record);
    if (ownerIndex >= 0)
        fields << QStringLiteral("OwnerIndex=") + num(ownerIndex);
    // Written for library and placed records alike. Only the index and the display mode depend on
    // `ownerIndex`, where 0 is a valid owner and a negative value means none.
    fields << QStringLiteral("OwnerPartId=") + num(part);
    if (ownerIndex >= 0)
        fields << QStringLiteral("OwnerPartDisplayMode=0");
    return fields;
}

// The record of one shape, or an empty text for a shape Altium gets none for.
QString shapeRecord(const SymbolPrimitive& shape, int ownerIndex, const PlacePoint& place, int part)
{
    switch (shape.kind) {
    case SymbolPrimitive::Line:
    case SymbolPrimitive::Polyline:
    case SymbolPrimitive::Arc: {
        // Altium's polyline record carries a point list; its line record has two fixed ends.
        // An arc goes through its start, middle and end.
        const qsizetype count = shape.kind == SymbolPrimitive::Arc ? 3 : shape.points.size();
        // This check guards the at(i) calls below: an arc reads three points whatever the list
        // holds, a line or polyline needs at least two to show anything.
        if (shape.points.size() < (shape.kind == SymbolPrimitive::Arc ? 3 : 2))
            return {};
        QStringList fields = bodyHead("RECORD=6", ownerIndex, part);
        fields << QStringLiteral("LineWidth=1") << QStringLiteral("Color=128")
               << QStringLiteral("LocationCount=%1").arg(count);
        // The point fields count from 1 while the list counts from 0: a line from (0,0) to (10,0)
        // gives LocationCount=2, X1=0, Y1=0, X2=10, Y2=0.
        for (qsizetype i = 0; i < count; ++i) {
            // Rounding comes before placing, so `place` works on whole units and a shape rounds
            // the same way wherever its part stands.
            const QPoint p = place(libPoint(shape.points.at(i)));
            fields << QStringLiteral("X%1=%2").arg(i + 1).arg(p.x()) << QStringLiteral("Y%1=%2").arg(i + 1).arg(p.y());
        }
        return joinAltiumFields(fields);
    }
    case SymbolPrimitive::Rectangle: {
        if (shape.points.size() < 2)
            return {};
        const QPoint a = place(libPoint(shape.points.at(0)));
        const QPoint b = place(libPoint(shape.points.at(1)));
        // Tested after rounding: a rectangle thinner than the grid can collapse to a line, and
        // then gets no record.
        if (a.x() == b.x() || a.y() == b.y())
            return {};
        QStringList fields = bodyHead("RECORD=14", ownerIndex, part);
        // The two points may be any pair of opposite corners, and `place` may swap them again by
        // turning or mirroring. Sorting makes Location the lower left: (20,-20) and (-20,20) give
        // Location (-20,-20) and Corner (20,20).
        fields << QStringLiteral("Location.X=") + num(std::min(a.x(), b.x()))
               << QStringLiteral("Location.Y=") + num(std::min(a.y(), b.y()))
               << QStringLiteral("Corner.X=") + num(std::max(a.x(), b.x()))
               << QStringLiteral("Corner.Y=") + num(std::max(a.y(), b.y())) << QStringLiteral("LineWidth=1")
               << QStringLiteral("Color=128") << QStringLiteral("AreaColor=11599871")
               << (shape.fillType != SymbolPrimitive::FillNone ? QStringLiteral("IsSolid=T")
                                                               : QStringLiteral("IsSolid=F"));
        return joinAltiumFields(fields);
    }
    case SymbolPrimitive::Circle: {
        // Only the centre goes through `place`, never the radius, so `place` may shift, turn or
        // mirror but must not scale. A radius below half a unit rounds to 0 and drops the circle.
        const int r = libUnits(shape.radius);
        if (shape.points.isEmpty() || r < 1)
            return {};
        const QPoint c = place(libPoint(shape.points.at(0)));
        QStringList fields = bodyHead("RECORD=11", ownerIndex, part);
        fields << QStringLiteral("Location.X=") + num(c.x()) << QStringLiteral("Location.Y=") + num(c.y())
               << QStringLiteral("Radius=") + num(r) << QStringLiteral("SecondaryRadius=") + num(r)
               << QStringLiteral("LineWidth=1") << QStringLiteral("Color=128") << QStringLiteral("AreaColor=11599871")
               << QStringLiteral("IsSolid=F");
        return joinAltiumFields(fields);
    }
    default:
        // The empty text tells altiumBodyRecords to skip the shape.
        return {};
    }
}

} // namespace

QPoint altiumStep(int quarter)
{
    static const QPoint steps[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    // The mask wraps out-of-range turns instead of reading past the table: 5 becomes 1 (up), and
    // -1 becomes 3 (down).
    return steps[quarter & 3];
}

QPoint AltiumPin::connection() const
{
    // A pin at (-20,0) pointing left (2) with length 30 connects at (-50,0).
    return location + altiumStep(quarter) * length;
}

QString kicadUnescaped(const QString& text)
{
    static const QHash<QString, QChar> escapes = {
        {QStringLiteral("dblquote"), QLatin1Char('"')},   {QStringLiteral("quote"), QLatin1Char('\'')},
        {QStringLiteral("lt"), QLatin1Char('<')},         {QStringLiteral("gt"), QLatin1Char('>')},
        {QStringLiteral("backslash"), QLatin1Char('\\')}, {QStringLiteral("slash"), QLatin1Char('/')},
        {QStringLiteral("bar"), QLatin1Char('|')},        {QStringLiteral("colon"), QLatin1Char(':')},
        {QStringLiteral("space"), QLatin1Char(' ')},      {QStringLiteral("dollar"), QLatin1Char('$')},
        {QStringLiteral("tab"), QLatin1Char('\t')},       {QStringLiteral("return"), QLatin1Char('\n')},
        {QStringLiteral("brace"), QLatin1Char('{')},
    };
    // Every escape starts with a brace, so most texts return here without being rebuilt.
    if (!text.contains(QLatin1Char('{')))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('{')) {
            const qsizetype close = text.indexOf(QLatin1Char('}'), i + 1);
            // The longest escape word is "backslash".
            if (close > i && close - i <= 10) {
                // The word must match exactly, in lower case. For an unknown word such as "{foo}"
                // only the brace is copied below, and the scan goes on with the next character, so
                // the text stays as it was.
                const auto it = escapes.constFind(text.mid(i + 1, close - i - 1));
                if (it != escapes.cend()) {
                    out += it.value();
                    // The loop's own increment then steps past the closing brace. Decoded
                    // characters are not scanned again: "{brace}slash}" becomes "{slash}", not
                    // "/".
                    i = close;
                    continue;
                }
            }
        }
        out += text.at(i);
    }
    return out;
}

QString altiumVisibleText(const QString& raw)
{
    // Unescaping has to come first, because "{bar}", "{return}" and "{tab}" yield characters that
    // the loop below must replace. It also means the result should not be passed through here a
    // second time: a "{slash}" that was meant literally would then turn into "/".
    const QString text = kicadUnescaped(raw);
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        const char16_t u = ch.unicode();
        if (u == u'|') {
            out += QChar(0x00A6);
        } else if (u == u'\r' || u == u'\n' || u == 0x2028 || u == 0x2029) {
            // A carriage return followed by a line feed is one line break and gives one pilcrow,
            // not two.
            if (u == u'\r' && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out += QChar(0x00B6);
        } else if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            // A complete surrogate pair is copied whole. Either half on its own falls to the next
            // branch and becomes U+FFFD, so the text can always be encoded as UTF-8.
            out += ch;
            out += text.at(++i);
        } else if (ch.isSurrogate() || ch.category() == QChar::Other_Control) {
            out += QChar(QChar::ReplacementCharacter);
        } else {
            out += ch;
        }
    }
    return out;
}

QStringList altiumTextFields(const QString& key, const QString& value)
{
    const QString visible = altiumVisibleText(value);
    bool ascii = true;
    QString plain = visible;
    // Works per UTF-16 unit, so a character outside the basic plane leaves two "?" in the plain
    // value. A character from U+0080 to U+00FF stays in it but still calls for the UTF-8 field.
    for (QChar& ch : plain) {
        if (ch.unicode() >= 0x80)
            ascii = false;
        if (ch.unicode() > 0xFF)
            ch = QLatin1Char('?');
    }
    if (ascii)
        return {key + QLatin1Char('=') + visible};
    // Reading the UTF-8 bytes as Latin-1 makes each byte one character, which appendRecord's
    // toLatin1 turns back into the same byte. The letter U+03A9 becomes the two characters U+00CE
    // U+00A9 here and "?" in the plain field.
    return {QStringLiteral("%UTF8%") + key + QLatin1Char('=') + QString::fromLatin1(visible.toUtf8()),
            key + QLatin1Char('=') + plain};
}

QString joinAltiumFields(const QStringList& fields)
{
    // One allocation of the exact size: a large sheet has hundreds of thousands of records.
    qsizetype size = 0;
    for (const QString& field : fields)
        size += field.size() + 1;
    QString record;
    record.reserve(size);
    // The separator goes before each field, the first included: "A=1" and "B=2" give "|A=1|B=2",
    // and an empty list gives an empty text.
    for (const QString& field : fields) {
        record += QLatin1Char('|');
        record += field;
    }
    return record;
}

namespace {

// The length counts the terminating zero but not its own four bytes: "|A=1" is stored as length 5,
// four characters and a zero, 9 bytes in all. This relies on the record holding no character above
// U+00FF.
void appendRecord(QByteArray& out, const QString& record)
{
    char size[4];
    qToLittleEndian(qint32(record.size() + 1), size);
    out.append(size, 4);
    out.append(record.toLatin1());
    out.append('\0');
}

} // namespace

QByteArrayList serializeAltiumRecordPieces(const QStringList& records, qsizetype pieceBytes)
{
    QByteArrayList pieces;
    QByteArray piece;
    for (const QString& record : records) {
        // Latin-1 has one byte per UTF-16 unit.
        const qsizetype bytes = record.size() + 5;
        // The cut falls before the record that would overflow: with a limit of 100, records of 60
        // and 50 bytes land in two pieces. The test for an empty piece lets an oversized record
        // through without first emitting an empty one.
        if (!piece.isEmpty() && piece.size() + bytes > pieceBytes) {
            pieces.append(piece);
            piece = QByteArray();
        }
        if (piece.isEmpty())
            piece.reserve(std::max(pieceBytes, bytes));
        appendRecord(piece, record);
    }
    // The last piece is usually short; without records the list stays empty.
    if (!piece.isEmpty())
        pieces.append(piece);
    return pieces;
}

QByteArray serializeAltiumRecords(const QStringList& records)
{
    // Latin-1 has one byte per UTF-16 unit.
    qsizetype total = 0;
    for (const QString& record : records)
        total += record.size() + 5;
    QByteArray out;
    out.reserve(total);
    for (const QString& record : records)
        appendRecord(out, record);
    return out;
}

QString altiumLibReference(const QString& libId)
{
    if (libId.isEmpty())
        return QStringLiteral("UNBOUND");
    QString reference = libId;
    // Each replacement is one character for one, so "Device:R" becomes "Device_R".
    for (QChar& ch : reference) {
        if (ch == QLatin1Char('!') || ch == QLatin1Char('/') || ch == QLatin1Char(':') || ch == QLatin1Char('\\') ||
            ch == QLatin1Char('|') || ch.category() == QChar::Other_Control)
            ch = QLatin1Char('_');
    }
    return reference.left(31);
}

namespace {

// The numbers of a component's generated pins, in pin order: "1", "2" when it has none.
QStringList generatedPinNumbers(const Component& component)
{
    QStringList numbers;
    for (qsizetype i = 0; i < component.pins.size(); ++i) {
        const QString& number = component.pins.at(i).number;
        // A pin without a number takes its position counted from 1: "A" and a blank give "A" and
        // "2".
        numbers.append(number.isEmpty() ? QString::number(i + 1) : number);
    }
    if (numbers.isEmpty())
        numbers = {QStringLiteral("1"), QStringLiteral("2")};
    return numbers;
}

// Units of 0 or less count as part 1, and the upper bound limits the loops over parts that follow
// from it.
int partOf(const Component& component)
{
    return std::clamp(component.unit, 1, kMaxSymbolUnits);
}

} // namespace

AltiumLibComponent altiumLibComponentOf(const Component& component, const SymbolLibrary* library)
{
    AltiumLibComponent out;
    out.libReference = altiumLibReference(component.symbolRef);
    out.description = component.cls;
    const int part = partOf(component);
    // Numbers are kept even when a symbol is found below; altiumLibPins only turns to them when
    // there is none.
    if (part == 1)
        out.pinNumbers = generatedPinNumbers(component);
    else
        out.otherPartPins.insert(part, generatedPinNumbers(component));
    // The definition is borrowed, not copied, so it must stay alive for as long as the returned
    // component is used.
    if (library && !component.symbolRef.isEmpty())
        out.symbol = library->find(component.symbolRef);
    // A component placed as unit 3 of a symbol with two units still gets three parts, so its own
    // part always exists.
    out.parts = std::max(part, out.symbol ? std::clamp(out.symbol->unitCount, 1, kMaxSymbolUnits) : 1);
    return out;
}

QList<AltiumLibComponent> collectAltiumLibComponents(const Project& project, const SymbolLibrary* library)
{
    QList<AltiumLibComponent> out;
    for (const Component& c : project.components) {
        if (isPowerComponent(c))
            continue;
        const QString reference = altiumLibReference(c.symbolRef);
        // Compared by the compound file's own name rule, since each reference later names a
        // storage there and two storages cannot share a name.
        const auto seen = std::find_if(out.begin(), out.end(), [&](const AltiumLibComponent& e) {
            return compareCfbNames(e.libReference, reference) == 0;
        });
        if (seen == out.end()) {
            out.append(altiumLibComponentOf(c, library));
            continue;
        }
        // A later unit adds its part, and its pins when they are generated.
        const int part = partOf(c);
        // The symbol and the description stay those of the first component; later ones only widen
        // the part count and fill in missing pin numbers.
        seen->parts = std::max(seen->parts, part);
        // The first component of a unit wins. An empty `pinNumbers` means no unit 1 has come yet,
        // because generatedPinNumbers never returns an empty list: if unit 2 comes first, a later
        // unit 1 fills it in.
        if (part > 1 && !seen->otherPartPins.contains(part))
            seen->otherPartPins.insert(part, generatedPinNumbers(c));
        else if (part == 1 && seen->pinNumbers.isEmpty())
            seen->pinNumbers = generatedPinNumbers(c);
    }
    return out;
}

QList<AltiumPin> altiumLibPins(const AltiumLibComponent& component, int part)
{
    QList<AltiumPin> pins;
    if (component.symbol) {
        for (const SymbolPin& sp : component.symbol->pinsForUnit(part, 1)) {
            AltiumPin pin;
            pin.number = sp.number.isEmpty() ? QStringLiteral("1") : sp.number;
            // "~" is KiCad's way of writing an empty name; the name stays empty and
            // altiumPinFields then leaves the field out.
            if (!sp.name.isEmpty() && sp.name != QLatin1String("~"))
                pin.name = sp.name;
            const int towardsBody = normalizedDegrees(sp.angle) / 90;
            const int length = libUnits(sp.length);
            pin.length = length > 0 ? length : kDefaultPinLength;
            // KiCad gives the connection point and the direction towards the body; Altium the
            // body end and the direction out to the connection.
            pin.quarter = (towardsBody + 2) % 4;
            // Built from the rounded connection point and a whole length, so connection() lands
            // exactly on that point again. A pin at x = -5.08 mm, angle 0, length 2.54 mm: the
            // point is -20, the body end -10, the direction 2 (left), and -10 - 10 gives -20.
            pin.location = libPoint(QPointF(sp.x, sp.y)) + altiumStep(towardsBody) * pin.length;
            pins.append(pin);
        }
        return pins;
    }
    const QStringList numbers = component.partPinNumbers(part);
    const qsizetype n = numbers.size();
    // With an odd count the left side takes the extra pin.
    const qsizetype left = (n + 1) / 2;
    for (qsizetype i = 0; i < n; ++i) {
        const bool onLeft = i < left;
        const qsizetype side = onLeft ? left : n - left;
        const qsizetype k = onLeft ? i : i - left;
        AltiumPin pin;
        pin.number = numbers.at(i);
        pin.quarter = onLeft ? 2 : 0;
        pin.length = kDefaultPinLength;
        // Pins stand 20 apart, centred on y = 0, and run downwards on both sides. Three pins give
        // a left side of two at y = 10 and y = -10, and one on the right at y = 0.
        pin.location = QPoint(onLeft ? -20 : 20, int((20 * side - 20) / 2 - 20 * k));
        pins.append(pin);
    }
    return pins;
}

QStringList altiumPinFields(const AltiumPin& pin, int ownerIndex, int part)
{
    QStringList fields;
    fields.reserve(16);
    fields << QStringLiteral("RECORD=2");
    if (ownerIndex >= 0)
        fields << QStringLiteral("OwnerIndex=") + num(ownerIndex);
    // altiumConnectionDifference computes where a pin connects from Location, PinLength and the
    // two low bits of PinConglomerate, so these have to describe the same pin as connection()
    // does.
    fields << QStringLiteral("OwnerPartId=") + num(part) << QStringLiteral("FormalType=1")
           << QStringLiteral("Electrical=4")
           << QStringLiteral("PinConglomerate=") + num((pin.quarter & 3) | kShowName | kShowNumber)
           << QStringLiteral("PinLength=") + num(pin.length) << QStringLiteral("Location.X=") + num(pin.location.x())
           << QStringLiteral("Location.Y=") + num(pin.location.y());
    if (!pin.name.isEmpty())
        fields << altiumTextFields(QStringLiteral("Name"), pin.name);
    fields << altiumTextFields(QStringLiteral("Designator"), pin.number);
    return fields;
}

QStringList altiumBodyRecords(const AltiumLibComponent& component, int ownerIndex,
                              const std::function<QPoint(const QPoint&)>& place, int part)
{
    // Calling an empty std::function throws, so a missing `place` is replaced by one that returns
    // the point unchanged.
    const PlacePoint at = place ? place : [](const QPoint& p) { return p; };
    QStringList records;
    if (component.symbol) {
        // A symbol that was found but has no drawable shapes gives no records; the square below is
        // only for components without a symbol.
        for (const SymbolPrimitive& shape : component.symbol->primitivesForUnit(part, 1)) {
            const QString record = shapeRecord(shape, ownerIndex, at, part);
            if (!record.isEmpty())
                records << record;
        }
        return records;
    }
    SymbolPrimitive square;
    square.kind = SymbolPrimitive::Rectangle;
    // Given in millimetres because shapeRecord converts back: 20 units are 5.08 mm and round to 20
    // again.
    square.points = {QPointF(-20 * kMmPerUnit, -20 * kMmPerUnit), QPointF(20 * kMmPerUnit, 20 * kMmPerUnit)};
    square.fillType = SymbolPrimitive::FillBackground;
    records << shapeRecord(square, ownerIndex, at, part);
    return records;
}

QByteArray altiumLibComponentData(const AltiumLibComponent& component)
{
    // Every part's pins: Altium counts its parts from 1, and "PartCount" one past the last.
    QList<QList<AltiumPin>> pinsOfPart;
    qsizetype pinCount = 0;
    // The pins are gathered before any record is made, because the component record comes first
    // and carries their total. A pin common to all units counts once for each part.
    for (int part = 1; part <= component.parts; ++part) {
        pinsOfPart.append(altiumLibPins(component, part));
        pinCount += pinsOfPart.last().size();
    }
    QStringList records;
    QStringList componentFields{QStringLiteral("RECORD=1")};
    componentFields << altiumTextFields(QStringLiteral("LibReference"), component.libReference)
                    << altiumTextFields(QStringLiteral("ComponentDescription"), component.description)
                    << QStringLiteral("PartCount=") + num(component.parts + 1) << QStringLiteral("DisplayModeCount=1")
                    << QStringLiteral("IndexInSheet=-1") << QStringLiteral("OwnerPartId=-1")
                    << QStringLiteral("CurrentPartId=1") << QStringLiteral("LibraryPath=*")
                    << QStringLiteral("SourceLibraryName=*") << QStringLiteral("SheetPartFileName=*")
                    << QStringLiteral("TargetFileName=*")
                    << altiumTextFields(QStringLiteral("UniqueID"), component.libReference)
                    << QStringLiteral("AreaColor=11599871") << QStringLiteral("Color=128")
                    << QStringLiteral("PartIDLocked=T") << QStringLiteral("AllPinCount=") + num(pinCount);
    records << joinAltiumFields(componentFields);
    // The designator and the value are written once for the whole component, so they carry -1
    // instead of a part number.
    records << joinAltiumFields(
        {QStringLiteral("RECORD=34"), QStringLiteral("OwnerPartId=-1"), QStringLiteral("Location.X=-20"),
         QStringLiteral("Location.Y=25"), QStringLiteral("Color=8388608"), QStringLiteral("FontID=1"),
         QStringLiteral("Name=Designator"), QStringLiteral("ReadOnlyState=1"), QStringLiteral("Text=U?")});
    records << joinAltiumFields({QStringLiteral("RECORD=41"), QStringLiteral("OwnerPartId=-1"),
                                 QStringLiteral("Location.X=-20"), QStringLiteral("Location.Y=-25"),
                                 QStringLiteral("Color=8388608"), QStringLiteral("FontID=1"), QStringLiteral("Text=*"),
                                 QStringLiteral("Name=Value")});
    // Each part's body comes before its pins. The owner index of -1 leaves OwnerIndex out of these
    // records, so OwnerPartId alone ties them to their part.
    for (int part = 1; part <= component.parts; ++part) {
        records << altiumBodyRecords(component, -1, {}, part);
        for (const AltiumPin& pin : pinsOfPart.at(part - 1))
            records << joinAltiumFields(altiumPinFields(pin, -1, part));
    }
    return serializeAltiumRecords(records);
}

QByteArray writeAltiumSchLib(const QList<AltiumLibComponent>& components)
{
    QStringList header{
        QStringLiteral("HEADER=Protel for Windows - Schematic Library Editor Binary File Version 5.0"),
        QStringLiteral("Weight=0"),
        QStringLiteral("MinorVersion=4"),
        QStringLiteral("UniqueID=KELVORALIB"),
        QStringLiteral("FontIdCount=1"),
        QStringLiteral("Size1=10"),
        QStringLiteral("FontName1=Times New Roman"),
        QStringLiteral("UseMBCS=T"),
        QStringLiteral("IsBOC=T"),
        QStringLiteral("SheetStyle=9"),
        QStringLiteral("BorderOn=T"),
        QStringLiteral("SheetNumberSpaceSize=12"),
        QStringLiteral("AreaColor=16317695"),
        QStringLiteral("SnapGridOn=T"),
        QStringLiteral("SnapGridSize=10"),
        QStringLiteral("VisibleGridOn=T"),
        QStringLiteral("VisibleGridSize=10"),
        QStringLiteral("Display_Unit=0"),
        QStringLiteral("CompCount=") + num(components.size()),
    };
    // LibRef, CompDescr and PartCount are numbered from 0 in list order, up to CompCount - 1.
    // PartCount is one past the last part, as in the component's own record.
    for (qsizetype i = 0; i < components.size(); ++i) {
        header << altiumTextFields(QStringLiteral("LibRef%1").arg(i), components.at(i).libReference)
               << altiumTextFields(QStringLiteral("CompDescr%1").arg(i), components.at(i).description)
               << QStringLiteral("PartCount%1=%2").arg(i).arg(components.at(i).parts + 1);
    }
    CfbContents contents;
    // The Storage text is already a joined record with its leading separator, so it skips
    // joinAltiumFields.
    contents.rootStreams = {
        {QStringLiteral("FileHeader"), serializeAltiumRecords({joinAltiumFields(header)})},
        {QStringLiteral("Storage"), serializeAltiumRecords({QStringLiteral("|HEADER=Icon storage|Weight=0")})},
    };
    // Every reference in the list must be distinct, regardless of letter case, as
    // collectAltiumLibComponents leaves them; a list put together elsewhere has to keep to this
    // too.
    for (const AltiumLibComponent& c : components)
        contents.storages.append({c.libReference, {{QStringLiteral("Data"), altiumLibComponentData(c)}}});
    return writeCompoundFile(contents);
}
