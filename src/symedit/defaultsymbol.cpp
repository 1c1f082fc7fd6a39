#include "symedit/defaultsymbol.h"

#include "model/partkeys.h"

#include "model/libid.h"

#include "model/component.h"
#include "model/project.h"
#include "symbols/symbolwriter.h"

#include <cmath>

namespace symedit {

namespace {

// Where a pin leaves the component, in scene units: its wire point, which is where the symbol
// pin's connection end belongs; a pin that never got one falls back to its own position, kept
// in millimetres.
QPointF pinScenePosition(const ComponentPin& pin)
{
    if (!pin.wireXy.isNull())
        return pin.wireXy;
    return QPointF(pin.x * 10.0, pin.y * 10.0);
}

// Edge numbering of orientationForSide: 0 left, 1 right, 2 the edge at the smaller y, 3 the
// edge at the larger y.
EditablePin pinOnNearestEdge(const ComponentPin& source, const QPointF& componentPos, const QRectF& body)
{
    EditablePin pin;
    pin.number = source.number;
    pin.name = source.name.isEmpty() ? QStringLiteral("~") : source.name;
    pin.length = 2.54;
    pin.electricalType = PinType::Passive;
    pin.graphicStyle = 0;
    pin.visible = true;
    pin.unit = 1;

    const QPointF at = pinScenePosition(source);
    double x = (at.x() - componentPos.x()) / 10.0;
    double y = -(at.y() - componentPos.y()) / 10.0;
    const double distances[4] = {std::abs(x - body.left()), std::abs(x - body.right()), std::abs(y - body.top()),
                                 std::abs(y - body.bottom())};
    int side = 0;
    for (int s = 1; s < 4; ++s) {
        if (distances[s] < distances[side])
            side = s;
    }
    switch (side) {
    case 0:
        x = body.left();
        break;
    case 1:
        x = body.right();
        break;
    case 2:
        y = body.top();
        break;
    default:
        y = body.bottom();
        break;
    }
    pin.position = QPointF(x, y);
    pin.orientation = orientationForSide(side);
    return pin;
}

} // namespace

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
    symbol.description =
        QStringLiteral("Auto-generated from ") + (component.refdes.isEmpty() ? component.cls : component.refdes);
    symbol.library = library.isEmpty() ? QStringLiteral("Custom") : library;

    const QRectF box = component.rawBbox.normalized();
    if (box.isNull()) {
        symbol.body = QRectF(-3.0, -3.0, 6.0, 6.0);
    } else {
        const double w = box.width() / 10.0;
        const double h = box.height() / 10.0;
        symbol.body = QRectF(-w / 2.0, -h / 2.0, w, h);
    }

    // Drawn, so that the editor, whose canvas keeps only shapes, saves it as well.
    symbol.primitives = {bodyRectangle(symbol.body)};
    for (const ComponentPin& pin : component.pins)
        symbol.pins.append(pinOnNearestEdge(pin, component.xy, symbol.body));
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
