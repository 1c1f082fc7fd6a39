#include "symbols/symbolfields.h"

#include <cmath>

#include "model/component.h"
#include "model/partkeys.h"
#include "symbols/fieldside.h"
#include "symbols/symbollibrary.h"

namespace {

SymbolProperty newProperty(const QString& name, const QString& value)
{
    SymbolProperty property;
    property.name = name;
    property.value = value;
    property.hidden = true;
    return property;
}

bool isPowerLabelClass(const QString& cls)
{
    const QString c = cls.trimmed().toLower();
    return c == QLatin1String("power") || c == QLatin1String("pwr") || c == QLatin1String("gnd") ||
        c == QLatin1String("vcc");
}

bool isZero(const QPointF& p)
{
    return p.x() == 0.0 && p.y() == 0.0;
}

} // namespace

SymbolProperty& ensureSymbolProperty(SymbolDef& symbol, const QString& name, const QString& initialValue)
{
    auto it = symbol.properties.find(name);
    if (it == symbol.properties.end())
        it = symbol.properties.insert(name, newProperty(name, initialValue));
    if (!symbol.propertyOrder.isEmpty() && !symbol.propertyOrder.contains(name))
        symbol.propertyOrder.append(name);
    return it.value();
}

namespace {

const QLatin1String kCopyOfField("Copy of");
const QLatin1String kMadeFromPinsField("Made from pins of");

} // namespace

void markAsCopyOf(SymbolDef& symbol, const QString& sourceLibId)
{
    ensureSymbolProperty(symbol, kCopyOfField, QString()).value = sourceLibId;
}

QString copiedFrom(const SymbolDef& symbol)
{
    const auto it = symbol.properties.constFind(kCopyOfField);
    return it == symbol.properties.constEnd() ? QString() : it->value.trimmed();
}

void markAsMadeFromPins(SymbolDef& symbol, const QString& reference)
{
    // A reference of blanks would leave a field that reads as no mark.
    ensureSymbolProperty(symbol, kMadeFromPinsField, QString()).value =
        reference.trimmed().isEmpty() ? QStringLiteral("?") : reference.trimmed();
}

bool isMadeFromPins(const SymbolDef& symbol)
{
    const auto it = symbol.properties.constFind(kMadeFromPinsField);
    return it != symbol.properties.constEnd() && !it->value.trimmed().isEmpty();
}

void setSymbolField(SymbolDef& symbol, const QString& name, const QString& value)
{
    if (value.trimmed().isEmpty())
        return;
    auto it = symbol.properties.find(name);
    if (it != symbol.properties.end()) {
        it->value = value;
        return;
    }
    symbol.properties.insert(name, newProperty(name, value));
    if (!symbol.propertyOrder.contains(name))
        symbol.propertyOrder.append(name);
}

QString symbolPartNumber(const SymbolDef& symbol)
{
    // The names a KiCad user keeps a part number under in a symbol, in order of preference.
    for (const char* field : {"MPN", "Mpn", "Manufacturer_Part_Number"}) {
        const auto it = symbol.properties.constFind(QLatin1String(field));
        if (it == symbol.properties.constEnd())
            continue;
        const QString text = it->value.trimmed();
        if (text.isEmpty())
            continue;
        // A symbol named after its part number says nothing new; "~" and "N/A" name no part.
        if (isPlaceholderMpn(text) || text.compare(symbol.name.trimmed(), Qt::CaseInsensitive) == 0)
            return QString();
        return text;
    }
    return QString();
}

QPointF powerValueAnchor(const SymbolDef& symbol)
{
    const QRectF bounds = symbol.boundingRectForUnit(1, 1);
    // A body of no area (one line) has empty bounds that are not null.
    if (bounds.isEmpty())
        return QPointF(0.0, 2.54);
    const double top = std::max(bounds.top(), bounds.bottom());
    if (top <= 0.005)
        return QPointF(0.0, std::min(bounds.top(), bounds.bottom()) - 1.27);
    return QPointF(0.0, top + 1.27);
}

void namePowerPinsAfterNet(SymbolDef& symbol, const QString& net)
{
    const auto rename = [&net](QList<SymbolPin>& pins) {
        for (SymbolPin& pin : pins) {
            if (pin.electricalType == PinType::PowerIn)
                pin.name = net;
        }
    };
    rename(symbol.pins);
    for (SymbolUnit& unit : symbol.units)
        rename(unit.pins);
}

void setupPowerSymbol(SymbolDef& symbol, const QString& netName)
{
    symbol.power = true;
    symbol.keywords = QStringLiteral("global power");
    ensureSymbolProperty(symbol, QStringLiteral("ki_keywords"), QString()).value = QStringLiteral("global power");
    ensureSymbolProperty(symbol, QStringLiteral("Reference"), QStringLiteral("#PWR")).hidden = true;

    const QString net = netName.trimmed();
    if (!net.isEmpty()) {
        ensureSymbolProperty(symbol, QStringLiteral("Description"), QString()).value =
            QStringLiteral("Power symbol creates a global label ") + net;
        namePowerPinsAfterNet(symbol, net);
    }

    const auto value = symbol.properties.find(QStringLiteral("Value"));
    if (value == symbol.properties.end())
        return;
    const QPointF p = powerValueAnchor(symbol);
    if (std::abs(value->x - p.x()) > 0.01 || std::abs(value->y - p.y()) > 0.01 || value->rotation != 0.0) {
        value->x = p.x();
        value->y = p.y();
        value->rotation = 0.0;
    }
    if (!symbol.valueAnchorSet && !symbol.valueOffsetSet) {
        // Canvas units are tenths of a millimetre with y down.
        const QPointF canvas(p.x() * 10.0, -p.y() * 10.0);
        symbol.valueAnchor = TextAnchor::Free;
        symbol.valueOffset = canvas;
        symbol.valuePos = canvas;
        symbol.valuePosSet = true;
    }
}

void applySymbolLabelLayout(QList<Component>& components, const SymbolLibrary* library)
{
    for (Component& c : components) {
        const QString ref = c.symbolRef;
        const SymbolDef* symbol = (library && !ref.isEmpty()) ? library->find(ref) : nullptr;

        if (isPowerLabelClass(c.cls)) {
            if (!symbol || c.labelLayoutSet)
                continue;
            const bool defaultLayout = c.refdesAnchor == TextAnchor::Top && c.valueAnchor == TextAnchor::Top &&
                isZero(c.refdesOffset) && isZero(c.valueOffset);
            const bool freeAtOrigin = c.valueAnchor == TextAnchor::Free && isZero(c.valueOffset);
            if (!defaultLayout && !freeAtOrigin)
                continue;
            c.refdesAnchor = symbol->refdesAnchor;
            c.valueAnchor = symbol->valueAnchor;
            c.refdesOffset = (symbol->refdesOffsetSet || symbol->referencePosSet) ? symbol->refdesOffset : QPointF();
            c.valueOffset = (symbol->valueOffsetSet || symbol->valuePosSet) ? symbol->valueOffset : QPointF();
            continue;
        }

        if (c.labelLayoutSet || c.refdesAnchor != TextAnchor::Top || c.valueAnchor != TextAnchor::Top ||
            !isZero(c.refdesOffset) || !isZero(c.valueOffset))
            continue;
        TextAnchor side = TextAnchor::Top;
        double distance = 1.27;
        if (chooseFieldSide(c, symbol, &side, &distance)) {
            c.labelSide = side;
            c.labelDistanceMm = distance;
            c.labelLayoutSet = true;
            c.refdesAnchor = side;
            c.valueAnchor = side;
        }
    }
}
