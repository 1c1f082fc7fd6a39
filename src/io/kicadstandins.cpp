#include "io/kicadstandins.h"

#include <QHash>
#include <QRectF>
#include <QSet>

#include <algorithm>
#include <cmath>

#include "io/kicadlibsymbols.h"
#include "io/kicadpowerflag.h"
#include "io/kicadschtext.h"
#include "model/componentclasses.h"
#include "model/libid.h"
#include "model/project.h"
#include "symbols/symbollibrary.h"

namespace {

// Scene offset (tenths of a millimetre, y down) of a pin from its component, taken back
// through the component's clockwise rotation and then its mirror into the symbol's own frame
// (millimetres, y up). Quarter turns only, as the file writes them.
QPointF symbolFramePoint(const QPointF& offset, int rotation, bool mirrored)
{
    double x = offset.x();
    double y = offset.y();
    const int r = ((((rotation % 360) + 360) % 360 + 45) / 90 % 4) * 90;
    for (int turned = 0; turned < r; turned += 90) {
        const double nx = y;
        y = -x;
        x = nx;
    }
    if (mirrored)
        x = -x;
    return {x / 10.0, -y / 10.0};
}

// The file rounds to 0.0001 mm; so does the stand-in, so that its pins land where the layout
// computes them.
double fileRounded(double mm)
{
    return std::round(mm * 10000.0) / 10000.0;
}

SymbolDef standInFor(const Component& c, const QPointF& placedAt, const QString& libId, const QString& powerName)
{
    SymbolDef s;
    s.libId = libId;
    s.name = LibId::parse(libId).name();
    s.unitCount = 1;
    s.pinNameOffset = 0.508;
    const bool power = !powerName.isEmpty();
    s.power = power;
    s.description = power ? QStringLiteral("Power symbol creates a global label ") + powerName
                          : QStringLiteral("Stand-in for a symbol no library holds");

    QRectF bounds;
    for (int k = 0; k < c.pins.size(); ++k) {
        const ComponentPin& p = c.pins.at(k);
        const QPointF at = symbolFramePoint(p.wireXy - placedAt, c.rotation, c.mirrored);
        SymbolPin pin;
        pin.x = fileRounded(at.x());
        pin.y = fileRounded(at.y());
        pin.length = 0.0;
        pin.name = power ? powerName : (p.name.isEmpty() ? QStringLiteral("~") : p.name);
        pin.number = p.number.isEmpty() ? QString::number(k + 1) : p.number;
        pin.electricalType = power ? PinType::PowerIn : PinType::Passive;
        pin.visible = !power;
        s.pins.append(pin);
        bounds = bounds.united(QRectF(QPointF(pin.x, pin.y), QSizeF(0.0001, 0.0001)));
    }
    SymbolPrimitive body;
    body.kind = SymbolPrimitive::Rectangle;
    const QRectF r = bounds.adjusted(-1.27, -1.27, 1.27, 1.27);
    body.points = {r.topLeft(), r.bottomRight()};
    body.strokeWidth = 0.1524;
    body.fillType = power ? SymbolPrimitive::FillNone : SymbolPrimitive::FillBackground;
    s.primitives.append(body);

    SymbolProperty reference;
    reference.name = QStringLiteral("Reference");
    reference.value = power ? QStringLiteral("#PWR") : QStringLiteral("U");
    reference.hidden = power;
    SymbolProperty value;
    value.name = QStringLiteral("Value");
    value.value = power ? powerName : s.name;
    s.properties.insert(reference.name, reference);
    s.properties.insert(value.name, value);
    s.propertyOrder = {reference.name, value.name};
    return s;
}

// Whether the symbol's unit has a pin of every number the component's pins carry.
bool hasEveryPin(const SymbolDef& symbol, const Component& c)
{
    QSet<QString> numbers;
    for (const SymbolPin& pin : symbol.pinsForUnit(std::max(1, c.unit), 1))
        numbers.insert(pin.number);
    for (const ComponentPin& pin : c.pins) {
        if (!numbers.contains(pin.number))
            return false;
    }
    return true;
}

bool samePins(const QList<SymbolPin>& a, const QList<SymbolPin>& b)
{
    if (a.size() != b.size())
        return false;
    for (int k = 0; k < a.size(); ++k) {
        const SymbolPin& p = a.at(k);
        const SymbolPin& q = b.at(k);
        if (p.number != q.number || p.x != q.x || p.y != q.y || p.name != q.name)
            return false;
    }
    return true;
}

// A stand-in being made: the one-unit symbol of the first component placed on it, and the pins
// and body of each unit the components placed on it use.
struct StandInDraft
{
    SymbolDef symbol;
    QMap<int, SymbolUnit> units;

    // True when a component placed as `unit` with `drawn` (its one-unit stand-in) fits: the unit
    // is new, or has the same pins.
    bool takes(int unit, const SymbolDef& drawn) const
    {
        if (drawn.power != symbol.power)
            return false;
        const auto it = units.constFind(unit);
        return it == units.constEnd() || samePins(it->pins, drawn.pins);
    }

    void add(int unit, const SymbolDef& drawn)
    {
        if (units.contains(unit))
            return;
        SymbolUnit u;
        u.unit = unit;
        u.primitives = drawn.primitives;
        u.pins = drawn.pins;
        units.insert(unit, u);
    }

    // The symbol as written: one flat unit as before when only unit 1 is placed; otherwise
    // every placed unit as a unit of its own, so that a part placed as unit 2 finds its pins.
    SymbolDef finished() const
    {
        SymbolDef s = symbol;
        if (units.size() == 1 && units.constBegin().key() == 1)
            return s;
        s.units = units.values();
        s.unitCount = units.lastKey();
        const auto first = units.constFind(1);
        s.pins = first == units.constEnd() ? QList<SymbolPin>() : first->pins;
        s.primitives = first == units.constEnd() ? QList<SymbolPrimitive>() : first->primitives;
        return s;
    }
};

} // namespace

KicadStandIns makeKicadStandIns(const Project& project, const SymbolLibrary* library)
{
    KicadStandIns out;
    const QList<Component>& components = project.components;
    out.libIdOf = QList<QString>(components.size());
    out.powerValueOf = QList<QString>(components.size());
    QSet<QString> takenIds;
    for (const Component& c : components)
        takenIds.insert(c.symbolRef);
    QHash<QString, QStringList> variants; // base id -> stand-in ids made for it
    QMap<QString, StandInDraft> drafts;
    int unboundCount = 0;
    QHash<QString, int> suffix;
    for (int i = 0; i < components.size(); ++i) {
        const Component& c = components.at(i);
        if (c.pins.isEmpty())
            continue;
        // A flag is always KiCad's own, whatever symbol the sheet shows it with.
        if (isFlagClass(c.cls) && c.pins.size() == 1) {
            if (!out.symbols.contains(kKicadPowerFlagLibId))
                out.symbols.insert(kKicadPowerFlagLibId, kicadPowerFlagSymbol());
            out.libIdOf[i] = kKicadPowerFlagLibId;
            continue;
        }
        const SymbolDef* found = !c.symbolRef.isEmpty() && library ? library->find(c.symbolRef) : nullptr;
        if (found && hasEveryPin(*found, c))
            continue;
        // The layout places a stand-in exactly at the component's position.
        const QPointF placedAt = c.xy;
        QString powerName;
        if (isPowerComponent(c)) {
            powerName = c.pins.first().net.trimmed();
            if (powerName.isEmpty())
                powerName = powerPortValue(c);
        }
        const QString base = c.symbolRef.isEmpty() ? QStringLiteral("Kelvora:Unbound") : c.symbolRef;
        const int unit = std::max(1, c.unit);
        const SymbolDef drawn = standInFor(c, placedAt, base, powerName);
        QString chosen;
        for (const QString& id : variants.value(base)) {
            if (drafts.value(id).takes(unit, drawn)) {
                chosen = id;
                break;
            }
        }
        if (chosen.isEmpty()) {
            QString id = base;
            if (c.symbolRef.isEmpty() || found || variants.contains(base)) {
                do {
                    id = base + QLatin1Char('_') +
                        QString::number(c.symbolRef.isEmpty() ? ++unboundCount : ++suffix[base]);
                } while (takenIds.contains(id) || drafts.contains(id) || out.symbols.contains(id) ||
                         (library && library->find(id)));
            }
            StandInDraft draft;
            draft.symbol = drawn;
            draft.symbol.libId = id;
            draft.symbol.name = LibId::parse(id).name();
            drafts.insert(id, draft);
            variants[base].append(id);
            chosen = id;
        }
        drafts[chosen].add(unit, drawn);
        out.libIdOf[i] = chosen;
        out.powerValueOf[i] = powerName;
    }
    for (auto it = drafts.cbegin(); it != drafts.cend(); ++it)
        out.symbols.insert(it.key(), it->finished());
    return out;
}
