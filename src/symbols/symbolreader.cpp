#include "symbolreader.h"

#include "filetext.h"
#include "sexprparser.h"
#include "startsnapshot.h"
#include "symbolfacts.h"
#include "symbolrecordpool.h"
#include "symbolsnapshot.h"

#include "model/angles.h"
#include "model/filenumbers.h"
#include "model/outofmemory.h"
#include "model/prefaultedheap.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using Node = SexprNode;

// An ASCII keyword compared with a token's bytes: a UTF-8 token equals an ASCII word exactly
// when its bytes do, and most comparisons fail on the length alone.
struct L1
{
    const char* text;
    qsizetype size;

    constexpr explicit L1(const char* s)
        : text(s)
        , size(std::char_traits<char>::length(s))
    { }

    friend bool operator==(QByteArrayView a, L1 b)
    {
        return a.size() == b.size && std::memcmp(a.data(), b.text, size_t(b.size)) == 0;
    }
    friend bool operator!=(QByteArrayView a, L1 b) { return !(a == b); }
    friend bool operator==(const QString& a, L1 b) { return a == QLatin1StringView(b.text, b.size); }
};

// Bytes of element i of a list when it is an atom or a string; empty otherwise.
QByteArrayView elementBytes(const Node& node, qsizetype i)
{
    if (i < node.size()) {
        const Node c = node.at(i);
        if (!c.isList())
            return c.bytes();
    }
    return {};
}

// Text of element i of a list when it is an atom or a string; null otherwise.
QString elementText(const Node& node, qsizetype i, SymbolRecordPool& pool)
{
    if (i < node.size()) {
        const Node c = node.at(i);
        if (!c.isList())
            return pool.text(c.bytes(), c.isAscii());
    }
    return QString();
}

std::optional<Node> findList(const Node& node, L1 name)
{
    return node.find(QByteArrayView(name.text, name.size));
}

// A decimal number with a point, in the C locale, as QString::toDouble reads it.
// Plain decimals of up to 15 digits ("-50.8", "1.27"), almost every number of a library:
// an exact integer divided by an exact power of ten is correctly rounded, so this gives the
// same double as the general conversion. False means "not that simple", not "invalid".
template <typename Char> bool simpleDecimal(const Char* p, const Char* const end, double& out)
{
    static constexpr double powersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const auto code = [](Char c) -> char32_t {
        if constexpr (std::is_same_v<Char, QChar>)
            return c.unicode();
        else
            return static_cast<unsigned char>(c);
    };
    bool negative = false;
    if (p < end && (code(*p) == '-' || code(*p) == '+')) {
        negative = code(*p) == '-';
        ++p;
    }
    uint64_t mantissa = 0;
    int digits = 0;
    int fraction = -1;
    for (; p < end; ++p) {
        const char32_t c = code(*p);
        if (c >= '0' && c <= '9') {
            if (++digits > 15)
                return false;
            mantissa = mantissa * 10 + (c - '0');
            if (fraction >= 0)
                ++fraction;
        } else if (c == '.' && fraction < 0) {
            fraction = 0;
        } else {
            return false;
        }
    }
    if (digits == 0)
        return false;
    const double v = double(mantissa) / powersOfTen[fraction < 0 ? 0 : fraction];
    out = negative ? -v : v;
    return true;
}

bool toNumber(QStringView text, double& out)
{
    if (simpleDecimal(text.data(), text.data() + text.size(), out))
        return true;
    if (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()))
        text = text.trimmed();
    char buf[64];
    const qsizetype n = text.size();
    if (n == 0 || n >= qsizetype(sizeof buf))
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c > 0x7F)
            return false;
        buf[i] = char(c);
    }
    const char* begin = buf;
    if (*begin == '+') {
        ++begin;
        if (begin == buf + n || *begin == '-' || *begin == '+')
            return false;
    }
    const auto result = std::from_chars(begin, buf + n, out);
    if (result.ec == std::errc::result_out_of_range && result.ptr == buf + n) {
        // Too large for a double ("1e400") reads as infinite, so that the record's check
        // refuses it instead of it reading as 0; too small reads as 0.
        const char* const end = buf + n;
        const char* exponent = std::find_if(begin, end, [](char c) { return c == 'e' || c == 'E'; });
        const bool tiny = exponent != end && exponent + 1 != end && exponent[1] == '-';
        out = tiny ? 0.0 : (*begin == '-' ? -HUGE_VAL : HUGE_VAL);
        return true;
    }
    return result.ec == std::errc() && result.ptr == buf + n;
}

// A token's text as a number: plain decimals straight from the bytes, anything else through
// the general conversion of its decoded text.
bool toNumber(const Node& token, double& out)
{
    const QByteArrayView b = token.bytes();
    if (simpleDecimal(b.data(), b.data() + b.size(), out))
        return true;
    return toNumber(token.text(), out);
}

// Element i of a list read as a number; false when it is missing, a list or unreadable.
bool numberElement(const Node& node, qsizetype i, double& out)
{
    if (i >= node.size())
        return false;
    const Node c = node.at(i);
    return !c.isList() && toNumber(c, out);
}

// Element i of a list read as a number; missing or unreadable ones read as 0.
double numberAt(const Node& node, qsizetype i)
{
    double v = 0.0;
    if (!numberElement(node, i, v))
        return 0.0;
    return v;
}

QPointF pointOf(const Node& node)
{
    return QPointF(numberAt(node, 1), numberAt(node, 2));
}

// A point list ("start", "xy", ...) needs its head and two numbers.
std::optional<Node> pointList(const Node& node, L1 name)
{
    std::optional<Node> p = findList(node, name);
    return p && p->size() >= 3 ? p : std::nullopt;
}

int clampChannel(double v)
{
    if (!(v > 0.0))
        return 0;
    if (v >= 255.0)
        return 255;
    return int(v);
}

// Stroke and fill colours: channels truncated and clamped, alpha a fraction scaled by 255.
QColor clampedColour(const Node& colour)
{
    const float alpha = float(numberAt(colour, 4)) * 255.0f;
    return QColor(clampChannel(numberAt(colour, 1)), clampChannel(numberAt(colour, 2)),
                  clampChannel(numberAt(colour, 3)), clampChannel(double(alpha)));
}

// Field colours: integer channels, out-of-range ones make the colour invalid (without the
// warning QColor would log for them).
QColor fieldColour(const Node& colour)
{
    int channel[3];
    bool valid = true;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        channel[i] = (i + 1 < colour.size() ? colour.at(i + 1).text() : QString()).toInt(&ok);
        if (!ok)
            channel[i] = 0;
        valid = valid && channel[i] >= 0 && channel[i] <= 255;
    }
    if (!valid)
        return QColor();
    const double alpha = std::clamp(numberAt(colour, 4), 0.0, 1.0);
    QColor c(channel[0], channel[1], channel[2]);
    c.setAlphaF(float(std::isnan(alpha) ? 0.0 : alpha));
    return c;
}

// 1 hidden, 0 shown, -1 when the list says nothing about hiding; `effects` receives the
// list's first "effects" child, so that callers need not search again.
int hideMarker(const Node& node, std::optional<Node>* effects = nullptr)
{
    for (const Node c : node) {
        if (c.kind() == SNode::Atom) {
            if (c.bytes() == L1("hide"))
                return 1;
        } else if (c.isList()) {
            const QByteArrayView head = c.headBytes();
            if (head == L1("hide")) {
                // KiCad reads a (hide) without a value as hidden.
                if (c.size() < 2)
                    return 1;
                return elementBytes(c, 1) == L1("yes") ? 1 : 0;
            }
            if (effects && !*effects && head == L1("effects"))
                *effects = c;
        }
    }
    return -1;
}

// Index of the first text of a field or text list: KiCad 9 files may mark either as private
// with a bare keyword before it, "(property private "Name" "Value" ...)". A quoted "private" is
// text, not the keyword.
qsizetype firstTextIndex(const Node& node, qsizetype texts)
{
    if (node.size() < 2 + texts)
        return 1;
    const Node second = node.at(1);
    if (second.kind() != SNode::Atom || second.bytes() != L1("private"))
        return 1;
    auto it = node.begin();
    ++it;
    ++it;
    for (qsizetype i = 2; i < 2 + texts; ++i, ++it) {
        if ((*it).isList())
            return 1;
    }
    return 2;
}

bool decimalInt(QStringView text, int& out)
{
    if (text.isEmpty())
        return false;
    bool ok = false;
    out = text.toInt(&ok, 10);
    return ok;
}

// A unit or body style of a sub-symbol's name: decimal digits, with a sign. One too large for an
// int reads as the largest, which the range check then refuses, rather than hiding the
// sub-symbol.
bool unitNumber(QStringView text, int& out)
{
    if (decimalInt(text, out))
        return true;
    const QStringView digits = text.startsWith(QLatin1Char('+')) ? text.sliced(1) : text;
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); }))
        return false;
    out = std::numeric_limits<int>::max();
    return true;
}

bool offsetValue(const QString& value, QPointF& out)
{
    const QStringList parts = value.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    double x = 0.0, y = 0.0;
    if (parts.size() != 2 || !toNumber(parts[0], x) || !toNumber(parts[1], y))
        return false;
    out = QPointF(x, y);
    return true;
}

void readStrokeAndFill(const Node& node, SymbolPrimitive& primitive)
{
    SymbolStroke stroke;
    if (const std::optional<Node> list = findList(node, L1("stroke")))
        stroke = readSymbolStroke(*list);
    primitive.strokeWidth = stroke.width;
    primitive.strokeColour = stroke.colour;
    primitive.strokeColourSet = stroke.colourSet;
    SymbolFill fill;
    if (const std::optional<Node> list = findList(node, L1("fill")))
        fill = readSymbolFill(*list);
    primitive.fillType = fill.type;
    primitive.fillColour = fill.colour;
}

bool readSymbolRectangle(const Node& node, SymbolPrimitive& primitive)
{
    const std::optional<Node> start = pointList(node, L1("start"));
    const std::optional<Node> end = pointList(node, L1("end"));
    if (!start || !end)
        return false;
    primitive.kind = SymbolPrimitive::Rectangle;
    primitive.points = {pointOf(*start), pointOf(*end)};
    readStrokeAndFill(node, primitive);
    return true;
}

bool readSymbolCircle(const Node& node, SymbolPrimitive& primitive)
{
    const std::optional<Node> centre = pointList(node, L1("center"));
    const std::optional<Node> radius = findList(node, L1("radius"));
    if (!centre || !radius)
        return false;
    primitive.kind = SymbolPrimitive::Circle;
    primitive.points = {pointOf(*centre)};
    primitive.radius = numberAt(*radius, 1);
    readStrokeAndFill(node, primitive);
    return true;
}

bool readSymbolArc(const Node& node, SymbolPrimitive& primitive)
{
    const std::optional<Node> start = pointList(node, L1("start"));
    const std::optional<Node> mid = pointList(node, L1("mid"));
    const std::optional<Node> end = pointList(node, L1("end"));
    if (!start || !mid || !end)
        return false;
    primitive.kind = SymbolPrimitive::Arc;
    primitive.points = {pointOf(*start), pointOf(*mid), pointOf(*end)};
    readStrokeAndFill(node, primitive);
    return true;
}

bool readSymbolPolyline(const Node& node, SymbolPrimitive& primitive)
{
    const std::optional<Node> pts = findList(node, L1("pts"));
    if (!pts)
        return false;
    QList<QPointF> points;
    points.reserve(pts->size());
    for (const Node xy : *pts) {
        if (xy.isList() && xy.size() >= 3 && xy.headBytes() == L1("xy"))
            points.append(pointOf(xy));
    }
    if (points.size() < 2)
        return false;
    primitive.kind = SymbolPrimitive::Polyline;
    primitive.points = std::move(points);
    readStrokeAndFill(node, primitive);
    return true;
}

bool readSymbolText(const Node& node, SymbolPrimitive& primitive, SymbolRecordPool& pool)
{
    if (node.size() < 2)
        return false;
    primitive.kind = SymbolPrimitive::Text;
    primitive.text = elementText(node, firstTextIndex(node, 1), pool);
    QPointF at;
    if (const std::optional<Node> a = pointList(node, L1("at"))) {
        at = pointOf(*a);
        if (a->size() >= 4)
            primitive.textAngle = numberAt(*a, 3);
    }
    primitive.points = {at};
    return true;
}

// Reads one shape list when `head` names a shape; false when it does not or when the shape
// is malformed.
bool readShape(QByteArrayView head, const Node& node, SymbolPrimitive& primitive, SymbolRecordPool& pool)
{
    if (head == L1("polyline"))
        return readSymbolPolyline(node, primitive);
    if (head == L1("rectangle"))
        return readSymbolRectangle(node, primitive);
    if (head == L1("circle"))
        return readSymbolCircle(node, primitive);
    if (head == L1("arc"))
        return readSymbolArc(node, primitive);
    if (head == L1("text"))
        return readSymbolText(node, primitive, pool);
    return false;
}

bool isShapeHead(QByteArrayView head)
{
    return head == L1("polyline") || head == L1("rectangle") || head == L1("circle") || head == L1("arc") ||
        head == L1("text");
}

bool readSymbolPin(const Node& node, SymbolPin& pin, SymbolRecordPool& pool)
{
    if (node.size() < 3)
        return false;
    auto keyword = [&](qsizetype i) {
        const Node c = node.at(i);
        return c.isList() ? QByteArrayView() : c.bytes();
    };
    pin.electricalType = pinElectricalTypeFromUtf8(keyword(1));
    pin.shape = pinShapeFromUtf8(keyword(2));
    // One pass over the children; the first list of each name counts.
    std::optional<Node> at, length, name, number;
    for (const Node c : node) {
        if (!c.isList())
            continue;
        const QByteArrayView head = c.headBytes();
        if (!at && head == L1("at"))
            at = c;
        else if (!length && head == L1("length"))
            length = c;
        else if (!name && head == L1("name"))
            name = c;
        else if (!number && head == L1("number"))
            number = c;
    }
    if (at) {
        if (at->size() >= 3) {
            pin.x = numberAt(*at, 1);
            pin.y = numberAt(*at, 2);
        }
        if (at->size() >= 4) {
            const double a = normalizedDegrees(std::trunc(numberAt(*at, 3)));
            if (std::isfinite(a))
                pin.angle = int(a);
        }
    }
    if (length) {
        double v = 0.0;
        pin.length = numberElement(*length, 1, v) ? v : 2.54;
    }
    if (name)
        pin.name = elementText(*name, 1, pool);
    if (number)
        pin.number = elementText(*number, 1, pool);
    pin.visible = !readSymbolHidden(node);
    return true;
}

void readSymbolProperty(const Node& node, SymbolDef& symbol, SymbolRecordPool& pool)
{
    if (node.size() < 3)
        return;
    SymbolProperty prop;
    const qsizetype first = firstTextIndex(node, 2);
    prop.name = elementText(node, first, pool);
    prop.value = elementText(node, first + 1, pool);
    if (const std::optional<Node> at = findList(node, L1("at"))) {
        if (at->size() >= 3) {
            prop.x = numberAt(*at, 1);
            prop.y = numberAt(*at, 2);
        }
        if (at->size() >= 4)
            prop.rotation = numberAt(*at, 3);
    }
    prop.hidden = readSymbolHidden(node);
    if (const std::optional<Node> effects = findList(node, L1("effects"))) {
        const std::optional<Node> justify = findList(*effects, L1("justify"));
        // One word is kept as the file's own (shared) text.
        if (justify && justify->size() == 2 && !justify->at(1).isList()) {
            prop.justify = elementText(*justify, 1, pool);
        } else if (justify && justify->size() >= 2) {
            QStringList words;
            auto it = justify->begin();
            for (++it; it != justify->end(); ++it) {
                if (!(*it).isList())
                    words.append((*it).text());
            }
            prop.justify = words.join(QLatin1Char(' '));
        }
        if (const std::optional<Node> font = findList(*effects, L1("font"))) {
            const std::optional<Node> colour = findList(*font, L1("color"));
            if (colour && colour->size() >= 5) {
                prop.colour = fieldColour(*colour);
                prop.colourSet = true;
            }
        }
    }

    const QString name = prop.name;
    const QString value = prop.value;
    const double x = prop.x;
    const double y = prop.y;
    if (!symbol.properties.contains(name))
        symbol.propertyOrder.append(name);
    symbol.properties.insert(name, std::move(prop));

    if (name == L1("Description") || name == L1("ki_description")) {
        symbol.description = value;
    } else if (name == L1("ki_keywords")) {
        symbol.keywords = value;
    } else if (name == L1("Reference")) {
        symbol.referencePos = QPointF(10.0 * x, -10.0 * y);
        symbol.referencePosSet = true;
    } else if (name == L1("Value")) {
        symbol.valuePos = QPointF(10.0 * x, -10.0 * y);
        symbol.valuePosSet = true;
    } else if (name.startsWith(QLatin1Char('_'))) {
        double v = 0.0;
        if (name == L1("_refdesAnchor")) {
            symbol.refdesAnchor = parseLabelSide(value, TextAnchor::Top);
            symbol.refdesAnchorSet = true;
        } else if (name == L1("_valueAnchor")) {
            symbol.valueAnchor = parseLabelSide(value, TextAnchor::Top);
            symbol.valueAnchorSet = true;
        } else if (name == L1("_refdesOffset")) {
            if (offsetValue(value, symbol.refdesOffset))
                symbol.refdesOffsetSet = true;
        } else if (name == L1("_valueOffset")) {
            if (offsetValue(value, symbol.valueOffset))
                symbol.valueOffsetSet = true;
        } else if (name == L1("_labelDist")) {
            if (toNumber(value, v)) {
                symbol.labelDist = v;
                symbol.labelDistSet = true;
            }
        } else if (name == L1("_labelDistTop") || name == L1("_labelDistBottom") || name == L1("_labelDistLeft") ||
                   name == L1("_labelDistRight")) {
            if (toNumber(value, v)) {
                symbol.labelDist = symbol.labelDistSet ? std::max(symbol.labelDist, v) : v;
                symbol.labelDistSet = true;
            }
        }
    }
}

void readSubSymbol(const Node& node, SymbolDef& symbol, SymbolRecordPool& pool)
{
    if (node.size() < 2)
        return;
    // "<name>_<unit>_<body style>"; the text before is not checked against the symbol's name.
    const Node nameToken = node.at(1);
    const QString name = nameToken.isList() ? QString() : nameToken.text();
    const qsizetype last = name.lastIndexOf(QLatin1Char('_'));
    if (last <= 0)
        return;
    const qsizetype previous = name.lastIndexOf(QLatin1Char('_'), last - 1);
    if (previous < 0)
        return;
    SymbolUnit unit;
    if (!unitNumber(QStringView(name).sliced(previous + 1, last - previous - 1), unit.unit) ||
        !unitNumber(QStringView(name).sliced(last + 1), unit.bodyStyle))
        return;

    symbol.unitCount = std::max(symbol.unitCount, unit.unit);
    if (unit.bodyStyle > 1)
        symbol.hasAlternateBodyStyle = true;
    const bool flat = (unit.unit == 0 || unit.unit == 1) && (unit.bodyStyle == 0 || unit.bodyStyle == 1);

    qsizetype pinCount = 0;
    qsizetype shapeCount = 0;
    for (const Node c : node) {
        if (!c.isList())
            continue;
        const QByteArrayView head = c.headBytes();
        if (head == L1("pin"))
            ++pinCount;
        else if (isShapeHead(head))
            ++shapeCount;
    }
    unit.pins.reserve(pinCount);
    unit.primitives.reserve(shapeCount);

    for (const Node c : node) {
        if (!c.isList())
            continue;
        const QByteArrayView head = c.headBytes();
        if (head == L1("pin")) {
            SymbolPin pin;
            if (!readSymbolPin(c, pin, pool))
                continue;
            unit.pins.append(std::move(pin));
        } else if (isShapeHead(head)) {
            SymbolPrimitive primitive;
            if (!readShape(head, c, primitive, pool))
                continue;
            unit.primitives.append(std::move(primitive));
        }
    }
    if (flat) {
        // Most symbols draw unit 1 in one sub-symbol: the flat lists then share its lists
        // instead of holding a second copy of every pin and shape.
        const auto appendShared = [](auto& to, const auto& from) {
            if (to.isEmpty())
                to = from;
            else
                to.append(from);
        };
        appendShared(symbol.pins, unit.pins);
        appendShared(symbol.primitives, unit.primitives);
    }
    symbol.units.append(std::move(unit));
}

void readSymbolWith(const Node& node, SymbolDef& symbol, QString& extendsName, SymbolRecordPool& pool)
{
    if (node.size() < 2)
        return;
    symbol.name = elementText(node, 1, pool);
    // A file symbol without a "pin_names" list has KiCad's default name offset (20 mil).
    symbol.pinNameOffset = 0.508;
    for (const Node c : node) {
        if (!c.isList())
            continue;
        const QByteArrayView head = c.headBytes();
        if (head == L1("property")) {
            readSymbolProperty(c, symbol, pool);
        } else if (head == L1("symbol")) {
            readSubSymbol(c, symbol, pool);
        } else if (head == L1("pin")) {
            SymbolPin pin;
            if (readSymbolPin(c, pin, pool))
                symbol.pins.append(std::move(pin));
        } else if (isShapeHead(head)) {
            SymbolPrimitive primitive;
            if (readShape(head, c, primitive, pool))
                symbol.primitives.append(std::move(primitive));
        } else if (head == L1("extends")) {
            extendsName = elementText(c, 1, pool);
        } else if (head == L1("pin_names")) {
            if (const std::optional<Node> offset = findList(c, L1("offset")))
                symbol.pinNameOffset = numberAt(*offset, 1);
            symbol.pinNamesHidden = readSymbolHidden(c);
        } else if (head == L1("pin_numbers")) {
            symbol.pinNumbersHidden = readSymbolHidden(c);
        } else if (head == L1("power")) {
            symbol.power = true;
        }
    }

    // Properties are added one by one; the list keeps no spare room once the symbol is read.
    symbol.properties.squeeze();
    symbol.propertyOrder.squeeze();

    // Without an anchor of its own, a label sits freely where the field stands in the file.
    if (symbol.referencePosSet && !symbol.refdesAnchorSet && !symbol.refdesOffsetSet) {
        symbol.refdesAnchor = TextAnchor::Free;
        symbol.refdesOffset = symbol.referencePos;
    }
    if (symbol.valuePosSet && !symbol.valueAnchorSet && !symbol.valueOffsetSet) {
        symbol.valueAnchor = TextAnchor::Free;
        symbol.valueOffset = symbol.valuePos;
    }
}

// A library's symbols by lib id, as read.
using LibraryRecords = std::map<QString, SymbolDef>;

// What a symbol that extends another takes from it.
struct Derivation
{
    QString parent;             // lib id
    bool ownPinNames = false;   // the symbol has its own "pin_names" list
    bool ownPinNumbers = false; // ... and its own "pin_numbers" list
};

bool hasDirectList(const Node& node, L1 head)
{
    return findList(node, head).has_value();
}

// The first number of a symbol that is not finite or out of range, as "pin \"1\" length: -2 is
// negative"; empty when every number can be taken. Messages are only built for a number that
// fails: every symbol of every library passes here. Stroke widths may be negative: KiCad's own
// libraries hold -25.4 for "no stroke".
QString symbolNumberProblem(const SymbolDef& symbol)
{
    const auto good = [](double v, bool mayBeNegative = true) {
        return std::isfinite(v) && std::abs(v) <= kMaxFileMillimetres && (mayBeNegative || v >= 0.0);
    };
    const auto problem = [](double v, const QString& what, bool mayBeNegative = true) {
        return what + QStringLiteral(": ") + fileNumberProblem(v, kMaxFileMillimetres, mayBeNegative);
    };
    const auto pinsProblem = [&](const QList<SymbolPin>& pins) {
        for (const SymbolPin& pin : pins) {
            if (good(pin.x) && good(pin.y) && good(pin.length, false))
                continue;
            const QString what = QStringLiteral("pin \"%1\"").arg(pin.number);
            if (!good(pin.x))
                return problem(pin.x, what + QStringLiteral(" x"));
            if (!good(pin.y))
                return problem(pin.y, what + QStringLiteral(" y"));
            if (!good(pin.length, false))
                return problem(pin.length, what + QStringLiteral(" length"), false);
        }
        return QString();
    };
    const auto shapesProblem = [&](const QList<SymbolPrimitive>& shapes) {
        for (const SymbolPrimitive& shape : shapes) {
            for (const QPointF& p : shape.points) {
                if (!good(p.x()))
                    return problem(p.x(), QStringLiteral("shape point x"));
                if (!good(p.y()))
                    return problem(p.y(), QStringLiteral("shape point y"));
            }
            if (!good(shape.radius, false))
                return problem(shape.radius, QStringLiteral("circle radius"), false);
            if (!good(shape.strokeWidth))
                return problem(shape.strokeWidth, QStringLiteral("stroke width"));
            if (!good(shape.textAngle))
                return problem(shape.textAngle, QStringLiteral("text angle"));
        }
        return QString();
    };
    // Units and body styles number palette rows and the parts an import adds for each unit.
    qint64 pins = 0;
    for (const SymbolUnit& unit : symbol.units) {
        if (const QString problem = fileCountProblem(unit.unit, kMaxSymbolUnits); !problem.isEmpty())
            return QStringLiteral("unit: ") + problem;
        if (const QString problem = fileCountProblem(unit.bodyStyle, kMaxBodyStyles); !problem.isEmpty())
            return QStringLiteral("body style: ") + problem;
        if (const QString problem = fileCountProblem(unit.pins.size(), kMaxUnitPins); !problem.isEmpty())
            return QStringLiteral("pins of unit %1: ").arg(unit.unit) + problem;
        pins += unit.pins.size();
    }
    if (const QString problem = fileCountProblem(std::max<qint64>(pins, symbol.pins.size()), kMaxSymbolPins);
        !problem.isEmpty())
        return QStringLiteral("pins: ") + problem;
    QString found = pinsProblem(symbol.pins);
    if (found.isEmpty())
        found = shapesProblem(symbol.primitives);
    for (qsizetype i = 0; found.isEmpty() && i < symbol.units.size(); ++i) {
        found = pinsProblem(symbol.units.at(i).pins);
        if (found.isEmpty())
            found = shapesProblem(symbol.units.at(i).primitives);
    }
    for (auto it = symbol.properties.cbegin(); found.isEmpty() && it != symbol.properties.cend(); ++it) {
        if (good(it->x) && good(it->y) && good(it->rotation))
            continue;
        const QString what = QStringLiteral("field \"%1\"").arg(it.key());
        if (!good(it->x))
            found = problem(it->x, what + QStringLiteral(" x"));
        else if (!good(it->y))
            found = problem(it->y, what + QStringLiteral(" y"));
        else if (!good(it->rotation))
            found = problem(it->rotation, what + QStringLiteral(" rotation"));
    }
    if (!found.isEmpty())
        return found;
    // Label offsets are in canvas units, ten to the millimetre.
    if (!good(symbol.pinNameOffset))
        return problem(symbol.pinNameOffset, QStringLiteral("pin name offset"));
    if (!good(symbol.labelDist, false))
        return problem(symbol.labelDist, QStringLiteral("label distance"), false);
    for (const QPointF& offset : {symbol.refdesOffset / 10.0, symbol.valueOffset / 10.0}) {
        if (!good(offset.x()))
            return problem(offset.x(), QStringLiteral("label offset x"));
        if (!good(offset.y()))
            return problem(offset.y(), QStringLiteral("label offset y"));
    }
    return QString();
}

// The tokens one symbol of a library may take: a symbol of the most pins taken (kMaxSymbolPins,
// about 40 tokens each as KiCad writes them) with room for its drawing. A larger one is refused
// as it is parsed, before its tokens take hundreds of megabytes.
constexpr qsizetype kMaxSymbolTokens = 2'000'000;

// The pin counts of a symbol's list past their bounds, as symbolNumberProblem words them; empty
// when within them. Pins directly in the symbol count for its first unit.
QString pinCountProblem(const Node& node)
{
    qint64 total = 0;
    for (const Node c : node) {
        if (!c.isList())
            continue;
        const QByteArrayView head = c.headBytes();
        if (head == L1("pin")) {
            ++total;
            continue;
        }
        if (head != L1("symbol"))
            continue;
        qint64 pins = 0;
        for (const Node item : c) {
            if (item.isList() && item.headBytes() == L1("pin"))
                ++pins;
        }
        total += pins;
        if (pins > kMaxUnitPins) {
            const QString name = c.size() > 1 && !c.at(1).isList() ? c.at(1).text() : QString();
            const QString unit = name.section(QLatin1Char('_'), -2, -2);
            return QStringLiteral("pins of unit %1: ").arg(unit) + fileCountProblem(pins, kMaxUnitPins);
        }
    }
    return fileCountProblem(total, kMaxSymbolPins).isEmpty()
        ? QString()
        : QStringLiteral("pins: ") + fileCountProblem(total, kMaxSymbolPins);
}

void inherit(SymbolDef& child, const Derivation& derivation, const SymbolDef& parent)
{
    // KiCad writes a derived symbol without pin-name settings and draws it with its parent's.
    if (!derivation.ownPinNames) {
        child.pinNameOffset = parent.pinNameOffset;
        child.pinNamesHidden = parent.pinNamesHidden;
    }
    if (!derivation.ownPinNumbers)
        child.pinNumbersHidden = parent.pinNumbersHidden;
    // The units are the sub-symbols the flat pins and shapes came from; they come along only
    // when the child draws nothing itself, or the two would disagree and a rewrite of the child
    // would write the parent's units in place of its own pins and shapes.
    if (child.primitives.isEmpty() && child.pins.isEmpty() && child.units.isEmpty()) {
        child.units = parent.units;
        child.unitCount = std::max(child.unitCount, parent.unitCount);
        if (parent.hasAlternateBodyStyle)
            child.hasAlternateBodyStyle = true;
    }
    if (child.primitives.isEmpty())
        child.primitives = parent.primitives;
    if (child.pins.isEmpty())
        child.pins = parent.pins;
    if (child.description.isEmpty())
        child.description = parent.description;
    if (child.keywords.isEmpty())
        child.keywords = parent.keywords;
}

} // namespace

bool readSymbolHidden(const SexprNode& node)
{
    std::optional<Node> effects;
    const int own = hideMarker(node, &effects);
    if (own >= 0)
        return own == 1;
    return effects && hideMarker(*effects) == 1;
}

SymbolStroke readSymbolStroke(const SexprNode& node)
{
    SymbolStroke stroke;
    if (const std::optional<Node> width = findList(node, L1("width")))
        stroke.width = numberAt(*width, 1);
    const std::optional<Node> colour = findList(node, L1("color"));
    if (colour && colour->size() >= 5) {
        stroke.colour = clampedColour(*colour);
        stroke.colourSet = true;
    }
    return stroke;
}

SymbolFill readSymbolFill(const SexprNode& node)
{
    SymbolFill fill;
    if (const std::optional<Node> type = findList(node, L1("type"))) {
        // Keywords are matched in any letter case; a non-ASCII one through Unicode's lower case.
        const Node typeNode = *type;
        QByteArrayView t = elementBytes(typeNode, 1);
        QByteArray lower;
        if (std::any_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
            lower = QString::fromUtf8(t).toLower().toUtf8();
            t = lower;
        }
        const auto is = [&t](L1 word) {
            return t.size() == word.size && qstrnicmp(t.data(), word.text, size_t(word.size)) == 0;
        };
        if (is(L1("outline")))
            fill.type = SymbolPrimitive::FillOutline;
        else if (is(L1("background")))
            fill.type = SymbolPrimitive::FillBackground;
        else if (is(L1("color")))
            fill.type = SymbolPrimitive::FillColour;
        else
            fill.type = SymbolPrimitive::FillNone;
    }
    const std::optional<Node> colour = findList(node, L1("color"));
    if (colour && colour->size() >= 5)
        fill.colour = clampedColour(*colour);
    return fill;
}

void readSymbol(const SexprNode& node, SymbolDef& symbol, QString& extendsName)
{
    SymbolRecordPool pool;
    readSymbolWith(node, symbol, extendsName, pool);
}

bool parseSymbolLibraryFile(const QString& path, SymbolMap& symbols, QString* error)
{
    SymbolRecordPool pool;
    return parseSymbolLibraryFile(path, symbols, error, pool);
}

namespace {

// The symbols of one library (or of a run of its elements) as they are read, before parents are
// resolved.
struct LibraryReading
{
    QString nickname;
    SymbolRecordPool* pool = nullptr;
    LibraryRecords symbols;
    std::map<QString, Derivation> derived; // by lib id
    QString numberProblem;                 // the first symbol with a number that is not one

    void visit(const SexprNode& c)
    {
        if (!c.isList() || c.headBytes() != L1("symbol") || !numberProblem.isEmpty())
            return;
        // Counted before anything is made of them: a symbol of 676 units of 1,000 pins each
        // took half a minute and a gigabyte at every start.
        if (const QString problem = pinCountProblem(c); !problem.isEmpty()) {
            const Node name = c.size() > 1 ? c.at(1) : c;
            numberProblem = QStringLiteral("symbol \"%1\": %2").arg(name.isList() ? QString() : name.text(), problem);
            return;
        }
        SymbolDef symbol;
        QString extendsName;
        readSymbolWith(c, symbol, extendsName, *pool);
        QString problem = symbolNumberProblem(symbol);
        if (problem.isEmpty())
            problem = symbolTextProblem(symbol);
        if (!problem.isEmpty()) {
            numberProblem = QStringLiteral("symbol \"%1\": %2").arg(symbol.name.left(40), problem);
            return;
        }
        symbol.libId = nickname + QLatin1Char(':') + symbol.name;
        pool->share(symbol);
        QString libId = symbol.libId;
        // A later symbol of the same name replaces an earlier one, derivation and all.
        if (extendsName.isEmpty())
            derived.erase(libId);
        else
            derived.insert_or_assign(libId,
                                     Derivation{nickname + QLatin1Char(':') + extendsName,
                                                hasDirectList(c, L1("pin_names")),
                                                hasDirectList(c, L1("pin_numbers"))});
        symbols.insert_or_assign(std::move(libId), std::move(symbol));
    }
};

// Resolves each derived symbol from its parent and names the file the symbols came from.
void finishLibrary(LibraryRecords& symbols, const std::map<QString, Derivation>& derived, const QString& sourceFile)
{
    // Parents are taken as they stand when their child is visited, in name order, so a chain
    // resolves fully only when each parent sorts before its child.
    for (const auto& [libId, derivation] : derived) {
        const auto child = symbols.find(libId);
        const auto parent = symbols.find(derivation.parent);
        if (child != symbols.end() && parent != symbols.end() && parent != child)
            inherit(child->second, derivation, parent->second);
    }
    for (auto& [libId, symbol] : symbols)
        symbol.sourceFile = sourceFile;
}

// Moves `records` into `symbols`, replacing equal lib ids. Nodes move as they are when `symbols`
// is empty.
void addRecords(LibraryRecords&& records, SymbolMap& symbols)
{
    if (symbols.isEmpty()) {
        symbols = SymbolMap(std::move(records));
        return;
    }
    if (records.size() >= size_t(symbols.size())) {
        // The nodes of the smaller map move into the larger one; nothing is allocated or copied.
        // Merging keeps what is there, so the new records take the old ones in.
        LibraryRecords held = std::move(symbols).toStdMap();
        records.merge(held);
        symbols = SymbolMap(std::move(records));
        records.clear();
        return;
    }
    for (auto& [libId, symbol] : records)
        symbols.insert(libId, std::move(symbol));
    records.clear();
}

// Reads one library into `records`, which it replaces; with `digest`, also the digest of the
// bytes it read (none when they were read another way).
bool readLibraryFile(const QString& path, LibraryRecords& records, QString* error, SymbolRecordPool& pool,
                     std::optional<quint64>* digest = nullptr)
{
    const QFileInfo info(path);
    LibraryReading reading{info.completeBaseName(), &pool, {}, {}, {}};
    // Each symbol is read as soon as its list is complete, so a large library never exists
    // as one tree; the outcome is the same as reading the whole tree.
    const auto visit = [&reading](const SexprNode& c) { reading.visit(c); };
    FileText text;
    QString message;
    bool found = false;
    // The text is first parsed as it stands; one that turns out to hold carriage returns (written
    // on Windows) is read again without them, as the general reader reads every file.
    for (const FileText::CarriageReturns returns : {FileText::CarriageReturns::Keep, FileText::CarriageReturns::Drop}) {
        reading.symbols.clear();
        reading.derived.clear();
        reading.numberProblem.clear();
        message.clear();
        if (!text.read(path, &message, returns, nullptr, digest != nullptr)) {
            if (error)
                *error = QStringLiteral("%1: %2").arg(path, message);
            return false;
        }
        if (digest)
            *digest = text.digest();
        SexprParser parser(text.data(), text.size());
        parser.setElementTokenLimit(kMaxSymbolTokens);
        const bool parsed = parser.parseStreaming(QLatin1StringView("kicad_symbol_lib"), visit, found, &message);
        if (parser.sawCarriageReturn() && returns == FileText::CarriageReturns::Keep)
            continue;
        if (!parsed) {
            if (error)
                *error = QStringLiteral("%1: %2").arg(path, message);
            return false;
        }
        break;
    }
    if (!found) {
        if (error)
            *error = QStringLiteral("%1: no (kicad_symbol_lib ...) root").arg(path);
        return false;
    }
    if (!reading.numberProblem.isEmpty()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, reading.numberProblem);
        return false;
    }
    finishLibrary(reading.symbols, reading.derived, info.absoluteFilePath());
    records = std::move(reading.symbols);
    return true;
}

} // namespace

bool parseSymbolLibraryFile(const QString& path, SymbolMap& symbols, QString* error, SymbolRecordPool& pool)
{
    LibraryRecords records;
    if (!readLibraryFile(path, records, error, pool))
        return false;
    addRecords(std::move(records), symbols);
    return true;
}

namespace {

// Gives the pages the allocator holds free back to the system (glibc only).
void returnFreedPages()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// Where runs of about `runBytes` of a library's text may begin: guesses, checked as the runs are
// read (SexprParser::parseRun). The first run begins after the "kicad_symbol_lib" head; the others
// at a symbol written on a line of its own with the indentation of the library's first symbol, as
// KiCad writes them. Empty when the text does not open with the plain head: it is read whole.
std::vector<qsizetype> runStarts(const char* data, qsizetype size, qsizetype runBytes)
{
    std::vector<qsizetype> starts;
    const auto isSpace = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\v' || c == '\f'; };
    qsizetype p = 0;
    while (p < size && isSpace(data[p]))
        ++p;
    if (p == size || data[p] != '(')
        return starts;
    ++p;
    while (p < size && isSpace(data[p]))
        ++p;
    const QByteArrayView text(data, size);
    const QByteArrayView head("kicad_symbol_lib");
    if (p + head.size() >= size || !text.sliced(p).startsWith(head))
        return starts;
    p += head.size();
    if (const char next = data[p]; !isSpace(next) && next != '(' && next != ')' && next != '"')
        return starts;
    starts.push_back(p);
    const qsizetype first = text.indexOf(QByteArrayView("(symbol "), p);
    if (first < 0)
        return starts;
    qsizetype lineStart = first;
    while (lineStart > p && (data[lineStart - 1] == ' ' || data[lineStart - 1] == '\t'))
        --lineStart;
    if (lineStart == p || data[lineStart - 1] != '\n')
        return starts;
    // The line feed, the indentation and the head of a symbol.
    const QByteArray marker = QByteArray(data + lineStart - 1, first - lineStart + 1) + "(symbol ";
    const qsizetype indent = first - lineStart + 1;
    for (qsizetype from = p + runBytes; from < size;) {
        const qsizetype found = text.indexOf(marker, from);
        if (found < 0)
            break;
        starts.push_back(found + indent);
        from = found + indent + runBytes;
    }
    return starts;
}

// A few threads, each with a record pool and kept text pages of its own, taking tasks in the
// order they are posted. The destructor waits for every task posted. With one thread or none, a
// task runs on the caller's thread as it is posted: a small load is not worth a thread.
class LoadWorkers
{
public:
    using Task = std::function<void(SymbolRecordPool&)>;

    // Each thread has `prefault` bytes of memory filled in up front for its records.
    LoadWorkers(qsizetype count, size_t prefault)
    {
        if (count <= 1) {
            m_inline.emplace();
            return;
        }
        for (qsizetype t = 0; t < count; ++t)
            m_threads.emplace_back([this, prefault] { run(prefault); });
    }
    ~LoadWorkers()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_ready.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }
    LoadWorkers(const LoadWorkers&) = delete;
    LoadWorkers& operator=(const LoadWorkers&) = delete;

    enum Place { Last, First };
    void post(Task task, Place place = Last)
    {
        if (m_inline) {
            task(m_inline->pool);
            return;
        }
        {
            const std::lock_guard lock(m_mutex);
            if (place == First)
                m_tasks.push_front(std::move(task));
            else
                m_tasks.push_back(std::move(task));
        }
        m_ready.notify_one();
    }

private:
    void run(size_t prefault)
    {
        const PrefaultedHeap heap(prefault);
        SymbolRecordPool pool;
        FileText::KeepPages keepPages;
        for (;;) {
            Task task;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [this] { return m_closed || !m_tasks.empty(); });
                if (m_tasks.empty())
                    return;
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            // The tasks catch their own allocation failures; one that gets here is lost, not
            // allowed to end the process.
            if (ranOutOfMemory([&] { task(pool); }))
                qWarning("[symbols] %s", qPrintable(outOfMemoryMessage()));
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Task> m_tasks;
    bool m_closed = false;
    std::vector<std::thread> m_threads;
    struct Inline
    {
        SymbolRecordPool pool;
        FileText::KeepPages keepPages;
    };
    std::optional<Inline> m_inline;
};

// Bytes of file text held at once across the threads of a load.
class TextBudget
{
public:
    // A file's whole text is held while it is parsed. The largest libraries sort next to one
    // another (FPGA_Xilinx_Virtex5/6/7, 25 MB together), so the bytes held at once are capped;
    // a file larger than the cap is held alone.
    static constexpr qint64 BytesInFlight = qint64(8) << 20;

    void take(qint64 bytes)
    {
        std::unique_lock lock(m_mutex);
        m_freed.wait(lock, [&] { return m_inFlight == 0 || m_inFlight + bytes <= BytesInFlight; });
        m_inFlight += bytes;
    }

    void give(qint64 bytes)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_inFlight -= bytes;
        }
        m_freed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_freed;
    qint64 m_inFlight = 0;
};

// A large library read once and parsed in runs on several threads.
struct SplitLibrary
{
    FileText text;
    std::vector<qsizetype> starts;        // of the runs
    std::vector<LibraryReading> readings; // one per run
    std::vector<char> parsed;             // per run
    std::atomic<qsizetype> left{0};
};

} // namespace

bool loadSymbolDirectory(const QString& folder, SymbolMap& symbols, QString* error, const SymbolLoadSizes& sizes)
{
    SymbolRecords records;
    records.addRecords(LibraryRecords(std::move(symbols).toStdMap()));
    const bool ok = loadSymbolDirectory(folder, records, error, sizes);
    symbols = records.all();
    return ok;
}

bool loadSymbolDirectory(const QString& folder, SymbolRecords& symbols, QString* error, const SymbolLoadSizes& sizes)
{
    const QDir dir(folder);
    if (!dir.exists()) {
        if (error)
            *error = QStringLiteral("directory does not exist: %1").arg(folder);
        return false;
    }
    // Files that cannot be read are listed too: each is left out with a message naming it.
    QFileInfoList files = dir.entryInfoList({QStringLiteral("*.kicad_sym")}, QDir::Files);
    std::sort(files.begin(), files.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.fileName() < b.fileName(); });
    if (files.isEmpty()) {
        if (error)
            *error = QStringLiteral("no .kicad_sym files in %1").arg(folder);
        return false;
    }
    // Files are independent: they are read on several threads, each into a map of its own, and
    // merged in name order, so a lib id found twice ends as a one-by-one load would leave it.
    struct FileResult
    {
        QString path;
        qint64 bytes = 0;
        LibraryRecords symbols;
        QString message;
        bool ok = false;
        SnapshotStamp stamp;           // valid when the file may have a start snapshot
        std::optional<quint64> digest; // of the bytes the records were read from
        // The records of a matching snapshot, made when asked for, in place of `symbols`.
        std::shared_ptr<const SymbolRecordTable> table;
    };
    std::vector<FileResult> results(size_t(files.size()));
    for (qsizetype i = 0; i < files.size(); ++i) {
        results[size_t(i)].path = files[i].absoluteFilePath();
        results[size_t(i)].bytes = std::max<qint64>(files[i].size(), 0);
    }
    const qint64 snapshotBytes = sizes.snapshotBytes;
    const auto wantsSnapshot = [snapshotBytes](const FileResult& r) {
        return snapshotBytes >= 0 && r.bytes >= snapshotBytes;
    };
    // A library whose snapshot matches it is taken from there; the stamp is the one before any
    // read, so a file changed while it is read gets no snapshot of the older text.
    const auto fromSnapshot = [wantsSnapshot](FileResult& r) {
        if (!wantsSnapshot(r))
            return false;
        r.stamp = snapshotStampOf(r.path);
        const QByteArray content = readSnapshot(QStringLiteral("symbols"), r.path, r.stamp);
        if (content.isEmpty())
            return false;
        r.table = openSymbolRecords(content);
        r.ok = r.table != nullptr;
        return r.ok;
    };
    const auto keepSnapshot = [](const FileResult& r) {
        if (!r.ok || !r.stamp.isValid() || !r.digest || !(snapshotStampOf(r.path) == r.stamp))
            return;
        const QByteArray content = encodeSymbolRecords(r.symbols);
        if (!content.isEmpty())
            writeSnapshot(QStringLiteral("symbols"), r.path, r.stamp, *r.digest, content);
    };
    // Largest first, so that the last tasks are the shortest and no thread is left with a long
    // one while the others wait.
    std::vector<size_t> order(results.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return results[a].bytes > results[b].bytes; });

    // A large library is read once and its symbols parsed in runs on every thread; alone on one
    // thread it would keep the others waiting at the end of the load.
    const qint64 splitBytes = sizes.splitBytes;
    const qsizetype runBytes = std::max<qsizetype>(sizes.runBytes, 1);
    const bool anyLarge =
        std::any_of(results.cbegin(), results.cend(), [&](const FileResult& r) { return r.bytes >= splitBytes; });
    // Each thread keeps its records in an allocator arena of its own, with the holes its parses
    // leave; beyond four threads the peak grows faster than the load gets shorter (at six it
    // passes the size of the installed libraries' files).
    const qsizetype threadCount =
        std::min<qsizetype>(anyLarge ? 4 : files.size(), std::clamp(QThread::idealThreadCount(), 1, 4));
    qint64 totalBytes = 0;
    // What the parses will make: a library with a snapshot is likely taken from it, and its
    // records are filled in ahead where they are read.
    qint64 parsedBytes = 0;
    for (const FileResult& r : results) {
        totalBytes += r.bytes;
        if (!wantsSnapshot(r) || !snapshotMayExist(QStringLiteral("symbols"), r.path))
            parsedBytes += r.bytes;
    }
    // A load this large spreads over several threads and gives back its freed pages at the end.
    constexpr qint64 kLargeLoadBytes = qint64(8) << 20;
    TextBudget budget;
    FileText::SharedPages largeTexts;
    // The large libraries go first; once they are read their pages go, before the records of the
    // rest make the load's peak.
    std::atomic<qsizetype> largeLeft{0};
    if (threadCount > 1)
        largeLeft =
            std::count_if(results.cbegin(), results.cend(), [&](const FileResult& r) { return r.bytes >= splitBytes; });
    const auto largeDone = [&largeLeft, &largeTexts] {
        if (--largeLeft == 0)
            largeTexts.drop();
    };
    {
        // Records take about two thirds of the files' size; half of that size is filled in up
        // front, which the records use up, so the load's peak stays where it was.
        const size_t prefault = threadCount > 1 && parsedBytes >= kLargeLoadBytes
            ? size_t(std::min<qint64>(parsedBytes / 2 / threadCount, qint64(32) << 20))
            : 0;
        LoadWorkers workers(threadCount, prefault);
        // A library without the memory to read it is left out, named like any unreadable one.
        const auto outOfMemory = [](FileResult& r) {
            r.ok = false;
            r.symbols = LibraryRecords();
            r.table.reset();
            r.message = QStringLiteral("%1: %2").arg(r.path, outOfMemoryMessage());
        };
        // The runs of a large library put together.
        const auto assemble = [](SplitLibrary& s, FileResult& r) {
            // Later runs win, as a later symbol of the same name does in one pass.
            std::map<QString, Derivation> derived;
            for (LibraryReading& run : s.readings) {
                if (!run.numberProblem.isEmpty()) {
                    r.message = QStringLiteral("%1: %2").arg(r.path, run.numberProblem);
                    return;
                }
                if (!derived.empty()) {
                    for (const auto& [libId, symbol] : run.symbols)
                        derived.erase(libId);
                }
                derived.merge(run.derived);
            }
            // Nodes move from map to map; merging keeps what is there, so the last run goes first.
            for (auto run = s.readings.rbegin(); run != s.readings.rend(); ++run)
                r.symbols.merge(run->symbols);
            s.readings.clear();
            finishLibrary(r.symbols, derived, r.path);
            r.ok = true;
        };
        const auto readWhole = [&budget, outOfMemory, fromSnapshot, keepSnapshot](FileResult& r,
                                                                                  SymbolRecordPool& pool) {
            if (ranOutOfMemory([&] {
                    if (!fromSnapshot(r)) {
                        r.ok = readLibraryFile(r.path, r.symbols, &r.message, pool,
                                               r.stamp.isValid() ? &r.digest : nullptr);
                        keepSnapshot(r);
                    }
                }))
                outOfMemory(r);
            budget.give(r.bytes);
        };
        // The last run read puts the library together, or reads it whole when a run failed.
        const auto finish = [&budget, readWhole, largeDone, assemble, outOfMemory,
                             keepSnapshot](SplitLibrary& s, FileResult& r, SymbolRecordPool& pool) {
            s.text.clear();
            largeDone();
            if (std::find(s.parsed.cbegin(), s.parsed.cend(), 0) != s.parsed.cend()) {
                s.readings.clear();
                readWhole(r, pool);
                return;
            }
            if (ranOutOfMemory([&] {
                    assemble(s, r);
                    keepSnapshot(r);
                }))
                outOfMemory(r);
            s.readings.clear();
            budget.give(r.bytes);
        };
        const auto readRun = [finish](const std::shared_ptr<SplitLibrary>& split, qsizetype k, FileResult& r,
                                      SymbolRecordPool& pool) {
            SplitLibrary& s = *split;
            LibraryReading& reading = s.readings[size_t(k)];
            reading.pool = &pool;
            const qsizetype to = size_t(k + 1) < s.starts.size() ? s.starts[size_t(k + 1)] : s.text.size();
            const auto visit = [&reading](const SexprNode& c) { reading.visit(c); };
            // A run that cannot finish is read again with the whole file, which reports it.
            if (ranOutOfMemory([&] {
                    SexprParser parser(s.text.data(), s.text.size());
                    parser.setElementTokenLimit(kMaxSymbolTokens);
                    s.parsed[size_t(k)] =
                        parser.parseRun(s.starts[size_t(k)], to, visit) && !parser.sawCarriageReturn();
                }))
                s.parsed[size_t(k)] = 0;
            if (--s.left == 0)
                finish(s, r, pool);
        };
        const auto readSplit = [&workers, &largeTexts, &budget, readWhole, readRun, largeDone, runBytes, fromSnapshot,
                                outOfMemory](FileResult& r, SymbolRecordPool& pool) {
            bool taken = false;
            if (ranOutOfMemory([&] { taken = fromSnapshot(r); })) {
                r.ok = false;
                r.table.reset();
            }
            if (taken) {
                largeDone();
                budget.give(r.bytes);
                return;
            }
            std::shared_ptr<SplitLibrary> split;
            qsizetype count = 0;
            const bool noMemory = ranOutOfMemory([&] {
                split = std::make_shared<SplitLibrary>();
                QString ignored;
                if (split->text.read(r.path, &ignored, FileText::CarriageReturns::Keep, &largeTexts,
                                     r.stamp.isValid())) {
                    r.digest = split->text.digest();
                    split->starts = runStarts(split->text.data(), split->text.size(), runBytes);
                }
                count = qsizetype(split->starts.size());
                if (count < 2)
                    return;
                split->readings.resize(size_t(count));
                split->parsed.assign(size_t(count), 0);
                split->left = count;
                const QString nickname = QFileInfo(r.path).completeBaseName();
                for (LibraryReading& reading : split->readings)
                    reading.nickname = nickname;
            });
            if (noMemory || count < 2) {
                // Unreadable, not as KiCad writes libraries, one run, or no memory to split it:
                // read whole, which also gives any message its wording.
                split.reset();
                largeDone();
                readWhole(r, pool);
                return;
            }
            // This thread reads the first run; the others go to any thread before any other task,
            // so that the text is held no longer than it must be. A run that cannot be posted is
            // read here.
            for (qsizetype k = count - 1; k >= 1; --k) {
                if (ranOutOfMemory([&] {
                        workers.post([split, k, &r, readRun](SymbolRecordPool& p) { readRun(split, k, r, p); },
                                     LoadWorkers::First);
                    }))
                    readRun(split, k, r, pool);
            }
            readRun(split, 0, r, pool);
        };
        for (const size_t i : order) {
            FileResult& r = results[i];
            budget.take(r.bytes);
            if (threadCount > 1 && r.bytes >= splitBytes)
                workers.post([&r, readSplit](SymbolRecordPool& pool) { readSplit(r, pool); });
            else
                workers.post([&r, readWhole](SymbolRecordPool& pool) { readWhole(r, pool); });
        }
    }
    // The parses freed their temporaries between the records; glibc holds those pages until
    // asked. Asked once here rather than during the load, where every page given back is
    // faulted in again by the next file; a small load leaves too little to ask for.
    if (totalBytes >= kLargeLoadBytes)
        returnFreedPages();

    int read = 0;
    QStringList messages;
    for (const FileResult& r : results) {
        if (r.ok)
            ++read;
        else
            messages.append(r.message);
    }
    // In name order, so that a lib id found twice ends as a one-by-one load would leave it: the
    // later file's record wins. Nodes move from map to map, the smaller into the larger (taking
    // the records gathered so far into each file's map made the load quadratic in the files). A
    // snapshot's table takes the place of what came before it.
    LibraryRecords earlier;
    for (FileResult& r : results) {
        if (r.table) {
            symbols.addRecords(std::move(earlier));
            earlier.clear();
            symbols.addTable(r.table);
            continue;
        }
        if (r.symbols.size() < earlier.size()) {
            // Merging keeps what is there: what it leaves behind are lib ids found earlier too.
            earlier.merge(r.symbols);
            for (auto& [libId, symbol] : r.symbols)
                earlier.insert_or_assign(libId, std::move(symbol));
            r.symbols.clear();
        } else {
            r.symbols.merge(earlier);
            earlier.swap(r.symbols);
        }
    }
    results.clear();
    symbols.addRecords(std::move(earlier));
    if (!messages.isEmpty() && error)
        *error = messages.join(QLatin1Char('\n'));
    return read > 0;
}
