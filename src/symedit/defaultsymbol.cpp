#include "symedit/defaultsymbol.h"

#include "model/partkeys.h"

#include "model/libid.h"

#include "model/component.h"
#include "model/gridsnap.h"
#include "model/project.h"
#include "symbols/symbolwriter.h"

#include <algorithm>
#include <cmath>

namespace symedit {

namespace {

constexpr double kGridMm = kConnectionGridMm;
constexpr double kPinLength = 2.54;
constexpr double kPinPitch = 2.54; // room for a pin name beside the next
// Pin names are drawn inside the body at KiCad's default distance from the pin's inner end.
constexpr double kNameOffset = 0.508;
// KiCad's 1.27 mm font: its glyphs are at most about this wide on average.
constexpr double kNameGlyphMm = 1.27 * 0.9;
// Room kept between two names that face each other across the body.
constexpr double kNameGap = 1.27;

// The body edges in the symbol's frame (millimetres, y up).
enum Edge { LeftEdge, RightEdge, LowerEdge, UpperEdge };

// Where a pin leaves the component, in scene units: its wire point, which is where the symbol
// pin's connection end belongs; a pin that never got one falls back to its own position, kept
// in millimetres.
QPointF pinScenePosition(const ComponentPin& pin)
{
    if (!pin.wireXy.isNull())
        return pin.wireXy;
    return QPointF(pin.x * 10.0, pin.y * 10.0);
}

// The body edge nearest to `at` (mm, y up); on equal distances left, right, lower, upper.
Edge nearestEdge(const QPointF& at, const QRectF& body)
{
    // QRectF's top is the smaller y: the lower edge in this frame.
    const double distances[4] = {std::abs(at.x() - body.left()), std::abs(at.x() - body.right()),
                                 std::abs(at.y() - body.top()), std::abs(at.y() - body.bottom())};
    int edge = LeftEdge;
    for (int e = RightEdge; e <= UpperEdge; ++e) {
        if (distances[e] < distances[edge])
            edge = e;
    }
    return Edge(edge);
}

// Spots on the grid along one edge for pins that want `wanted` (grid values, in pin order):
// each as near its wish as the others allow, a pin pitch apart, one grid step clear of the
// corners from `low` up. Returns the spots; `high` grows when the pins need more room.
QList<double> spreadAlongEdge(const QList<double>& wanted, double low, double& high)
{
    QList<int> order(wanted.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return wanted.at(a) < wanted.at(b); });
    const double first = low + kGridMm;
    // An edge too short for one pin clear of both corners grows to hold it.
    if (!wanted.isEmpty() && high < first + kGridMm)
        high = first + kGridMm;
    const double last = high - kGridMm;
    QList<double> spot(wanted.size());
    // Up from the lowest wish, then down from the top where the run went past it.
    double previous = 0;
    for (int k = 0; k < order.size(); ++k) {
        double at = std::clamp(wanted.at(order.at(k)), first, last);
        if (k > 0)
            at = std::max(at, previous + kPinPitch);
        spot[order.at(k)] = previous = at;
    }
    double next = 0;
    for (int k = int(order.size()) - 1; k >= 0; --k) {
        double at = std::min(spot.at(order.at(k)), last);
        if (k + 1 < order.size())
            at = std::min(at, next - kPinPitch);
        spot[order.at(k)] = next = at;
    }
    // Too many pins for the edge: they keep their pitch from the first spot and the edge grows.
    for (int k = 0; k < order.size(); ++k) {
        double at = std::max(spot.at(order.at(k)), first);
        if (k > 0)
            at = std::max(at, previous + kPinPitch);
        spot[order.at(k)] = previous = at;
    }
    if (!order.isEmpty() && previous > last)
        high = previous + kGridMm;
    return spot;
}

// The length of a pin name drawn inside the body; an unnamed pin ("~") draws none. An overbar
// written "~{...}" takes no room of its own.
double nameLength(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String("~"))
        return 0.0;
    QString shown = name;
    shown.remove(QStringLiteral("~{"));
    shown.remove(QLatin1Char('}'));
    return shown.size() * kNameGlyphMm;
}

EditablePin newPin(const ComponentPin& source)
{
    EditablePin pin;
    pin.number = source.number;
    pin.name = source.name.isEmpty() ? QStringLiteral("~") : source.name;
    pin.length = kPinLength;
    pin.electricalType = PinType::Passive;
    pin.graphicStyle = 0;
    pin.visible = true;
    pin.unit = 1;
    return pin;
}

// Each pin on its edge of `body` at its spot `along` it, its connection point a pin length
// outside, its line pointing at the body.
void placePins(QList<EditablePin>& pins, const QList<Edge>& edges, const QList<double>& along, const QRectF& body);

// The pins of `component` drawn as KiCad draws them around `body` (mm, y up, on the grid; it
// grows when an edge is too short for its pins): each on the edge nearest to where it was seen
// on `seen`, its connection point a pin length outside the edge, its line pointing at the body,
// every pin on a grid point of its own.
QList<EditablePin> pinsAroundBody(const Component& component, const QRectF& seen, QRectF& body)
{
    QList<EditablePin> pins;
    QList<Edge> edges;
    QList<double> along;
    for (const ComponentPin& source : component.pins) {
        const QPointF at = pinScenePosition(source);
        const QPointF rel((at.x() - component.xy.x()) / 10.0, -(at.y() - component.xy.y()) / 10.0);
        const Edge edge = nearestEdge(rel, seen);
        pins.append(newPin(source));
        edges.append(edge);
        along.append(gridRound(edge == LeftEdge || edge == RightEdge ? rel.y() : rel.x(), kGridMm));
    }
    double left = body.left();
    double right = body.right();
    double lower = body.top();
    double upper = body.bottom();
    // The sides first, which may make the body taller, then the lower and upper edges across the
    // final width.
    for (const QList<Edge>& pair : {QList<Edge>{LeftEdge, RightEdge}, QList<Edge>{LowerEdge, UpperEdge}}) {
        const bool vertical = pair.first() == LeftEdge;
        double high = vertical ? upper : right;
        for (const Edge edge : pair) {
            QList<int> indexes;
            QList<double> wanted;
            for (int i = 0; i < pins.size(); ++i) {
                if (edges.at(i) == edge) {
                    indexes.append(i);
                    wanted.append(along.at(i));
                }
            }
            const QList<double> spots = spreadAlongEdge(wanted, vertical ? lower : left, high);
            for (int k = 0; k < indexes.size(); ++k)
                along[indexes.at(k)] = spots.at(k);
        }
        (vertical ? upper : right) = high;
    }
    for (int round = 0; round < 2; ++round) {
        body = QRectF(QPointF(left, lower), QPointF(right, upper));
        placePins(pins, edges, along, body);
        // The names inside need room: the right (upper) edge moves out, with its pins.
        const QSizeF room = roomForPinNames(pins, kNameOffset);
        right = std::max(right, gridCeil(left + room.width(), kGridMm));
        upper = std::max(upper, gridCeil(lower + room.height(), kGridMm));
    }
    return pins;
}

void placePins(QList<EditablePin>& pins, const QList<Edge>& edges, const QList<double>& along, const QRectF& body)
{
    const double left = body.left();
    const double right = body.right();
    const double lower = body.top();
    const double upper = body.bottom();
    for (int i = 0; i < pins.size(); ++i) {
        EditablePin& pin = pins[i];
        switch (edges.at(i)) {
        case LeftEdge:
            pin.position = QPointF(left - kPinLength, along.at(i));
            pin.orientation = orientationForSide(0);
            break;
        case RightEdge:
            pin.position = QPointF(right + kPinLength, along.at(i));
            pin.orientation = orientationForSide(1);
            break;
        case LowerEdge:
            pin.position = QPointF(along.at(i), lower - kPinLength);
            pin.orientation = orientationForSide(3);
            break;
        case UpperEdge:
            pin.position = QPointF(along.at(i), upper + kPinLength);
            pin.orientation = orientationForSide(2);
            break;
        }
    }
}

} // namespace

QSizeF roomForPinNames(const QList<EditablePin>& pins, double nameOffset)
{
    // The body edge a pin stands on, from the direction its line points in.
    enum Side { OnLeft, OnRight, OnLower, OnUpper };
    const auto side = [](const EditablePin& pin) {
        switch (normalizedDegrees(pin.orientation)) {
        case 0:
            return OnLeft;
        case 180:
            return OnRight;
        case 90:
            return OnLower;
        default:
            return OnUpper;
        }
    };
    const auto need = [&](Side one, Side other) {
        double most = 0.0;
        for (const EditablePin& a : pins) {
            const Side sa = side(a);
            const double length = nameLength(a.name);
            if ((sa != one && sa != other) || length <= 0.0)
                continue;
            most = std::max(most, length + 2.0 * nameOffset);
            for (const EditablePin& b : pins) {
                const double facing = nameLength(b.name);
                const double apart = one == OnLeft ? std::abs(a.position.y() - b.position.y())
                                                   : std::abs(a.position.x() - b.position.x());
                if (sa == one && side(b) == other && facing > 0.0 && apart < kGridMm)
                    most = std::max(most, length + facing + 2.0 * nameOffset + kNameGap);
            }
        }
        return most;
    };
    return QSizeF(need(OnLeft, OnRight), need(OnLower, OnUpper));
}

EditableSymbol blankSymbol()
{
    EditableSymbol symbol;
    symbol.body = QRectF(-5.08, -5.08, 10.16, 10.16);
    symbol.primitives = {bodyRectangle(symbol.body)};
    return symbol;
}

QString referencePrefixOf(const QString& reference)
{
    const QString text = reference.trimmed();
    qsizetype end = 0;
    while (end < text.size() && !text.at(end).isDigit() && text.at(end) != QLatin1Char('?'))
        ++end;
    const QString prefix = text.left(end).trimmed();
    return prefix.isEmpty() ? QStringLiteral("U") : prefix;
}

EditableSymbol defaultSymbolForComponent(const Component& component)
{
    EditableSymbol symbol;
    // A lib id without a library ("R") names no symbol to start from.
    const QString library = LibId::parse(component.symbolRef).nickname().trimmed();
    const QString leaf = componentSymbolName(component);

    if (!leaf.isEmpty())
        symbol.name = leaf;
    else if (component.refdes.isEmpty())
        symbol.name = component.cls + QStringLiteral("_custom");
    else
        symbol.name = component.refdes;
    symbol.refPrefix = referencePrefixOf(component.refdes);
    // No description: a made-up text would reach the BOM as the part's.
    symbol.library = library.isEmpty() ? customLibraryNickname : library;
    symbol.hidePinNumbers = false;
    // Numbers are shown beside the pin line: the names go inside the body, KiCad's default
    // distance from the pin's inner end, so the two never overlap.
    symbol.pinNameOffset = 0.508;

    const QRectF box = component.rawBbox.normalized();
    QRectF seen;
    if (box.isNull()) {
        seen = QRectF(-3.0, -3.0, 6.0, 6.0);
    } else {
        const double w = box.width() / 10.0;
        const double h = box.height() / 10.0;
        seen = QRectF(-w / 2.0, -h / 2.0, w, h);
    }
    // The body takes in the box, its edges on the grid, so that pins a pin length outside are too.
    // A box without width or height still gives a body the pins of opposite edges do not meet in.
    symbol.body =
        QRectF(QPointF(gridFloor(seen.left(), kGridMm), gridFloor(seen.top(), kGridMm)),
               QPointF(std::max(gridCeil(seen.right(), kGridMm), gridFloor(seen.left(), kGridMm) + kPinPitch),
                       std::max(gridCeil(seen.bottom(), kGridMm), gridFloor(seen.top(), kGridMm) + kPinPitch)));
    symbol.pins = pinsAroundBody(component, seen, symbol.body);
    // Drawn, so that the editor, whose canvas keeps only shapes, saves it as well.
    symbol.primitives = {bodyRectangle(symbol.body)};
    return symbol;
}

bool emitDefaultSymbol(const Project& project, const QString& reference, const QString& path,
                       const QString& libraryName, QString* error, QString* writtenLibId)
{
    const Component* component = nullptr;
    for (const Component& candidate : project.components) {
        if (candidate.refdes == reference) {
            component = &candidate;
            break;
        }
    }
    QString scratch;
    QString& message = error ? *error : scratch;
    if (!component) {
        message = QStringLiteral("no component with refdes '%1'").arg(reference);
        return false;
    }
    EditableSymbol symbol = defaultSymbolForComponent(*component);
    if (!libraryName.isEmpty())
        symbol.library = libraryName;
    if (symbol.pins.isEmpty()) {
        message = QStringLiteral("component '%1' has no pins").arg(reference);
        return false;
    }
    const SymbolDef def = toSymbolDef(symbol);
    if (!SymbolWriter::mergeSymbol(def, symbol.library, path, &message))
        return false;
    if (writtenLibId)
        *writtenLibId = symbol.library + QLatin1Char(':') + symbol.name;
    return true;
}

} // namespace symedit
