#pragma once

#include "model/angles.h"
#include "model/partkeys.h"
#include "model/textanchor.h"
#include "symbols/symboldef.h"

#include <QLineF>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

// The symbol editor's own records of a symbol. They hold millimetres with Y up around the
// symbol origin, as library symbols do; only the two label offsets are canvas units (tenths of
// a millimetre, Y down), as in SymbolDef.
namespace symedit {

struct EditablePin
{
    QString number;
    QString name = QStringLiteral("~"); // "~" is an unnamed pin
    QPointF position;                   // connection point
    int orientation = 0;                // direction of the pin line, degrees counter-clockwise from +x
    double length = 2.54;
    PinType electricalType = PinType::Passive;
    int graphicStyle = 0; // SymbolPin numbering; 0 is a plain line
    bool visible = true;
    int unit = 1; // 0 is a pin shared by every unit
    // The body style whose sub-symbol holds the pin; 0 when it is not tied to one (pins placed in
    // the editor), which saves it into the unit's common or normal record.
    int bodyStyle = 0;
    // The editor's canvas item for the pin, kept while the pin's unit is off the canvas so that
    // the pin comes back as the same item and the undo steps that name it find it; 0 until the
    // pin is first shown. Never saved.
    quint64 itemId = 0;

    friend bool operator==(const EditablePin&, const EditablePin&) = default;
};

struct EditableSymbol
{
    QString name; // also the part's MPN and the Value text
    QString refPrefix = QStringLiteral("U");
    QString description;
    QString library = customLibraryNickname;
    QRectF body; // normalised; null when the symbol has no body
    QList<EditablePin> pins;
    QList<SymbolPrimitive> primitives;
    QList<SymbolUnit> units; // carried through the conversions unchanged
    int unitCount = 1;
    bool hasAlternateBodyStyle = false;
    int editUnit = 1;
    int editBodyStyle = 1;
    bool perUnitMode = false; // some unit above 0 has shapes of its own
    TextAnchor refdesAnchor = TextAnchor::Top;
    TextAnchor valueAnchor = TextAnchor::Top;
    QPointF refdesOffset; // canvas units
    QPointF valueOffset;
    bool refdesOffsetSet = false;
    bool valueOffsetSet = false;
    double labelDist = 1.0; // mm
    bool labelDistSet = false;
    QStringList propertyOrder;
    SymbolProperties properties;
    bool isPower = false;
    QString keywords;
    double pinNameOffset = 0.0; // 0 puts names beside the pin line
    bool hidePinNumbers = true;
    bool hidePinNames = false;
    bool refdesAnchorSet = false;
    bool valueAnchorSet = false;
};

EditableSymbol fromSymbolDef(const SymbolDef& def);
SymbolDef toSymbolDef(const EditableSymbol& symbol);

// The editor's pin order, for a stable sort: numbers that read as base-10 integers by value and
// before all others, the others by their UTF-16 code units.
bool pinLess(const EditablePin& a, const EditablePin& b);

// Units 1 to 26 read A to Z, larger ones by number; 0, a pin of every unit, reads "All".
QString unitName(int unit);

// A pin number that more than one pin of a symbol carries, with the unit of each such pin in
// list order. Pins of different body styles of a unit may share a number (a De Morgan body
// repeats its pins); pins of different units are one package and may not.
struct RepeatedPinNumber
{
    QString number;
    QList<int> units;
};
QList<RepeatedPinNumber> repeatedPinNumbers(const QList<EditablePin>& pins);

// One library pin as an editor pin of `unit` and `bodyStyle`, and back (angle brought into
// 0..359, a negative length read as the default).
EditablePin editablePinFromSymbolPin(const SymbolPin& pin, int unit, int bodyStyle);
SymbolPin symbolPinFromEditablePin(const EditablePin& pin);

// Exact equality of two shapes, every field compared.
bool samePrimitive(const SymbolPrimitive& a, const SymbolPrimitive& b);

// A pin's line, from its connection point along its orientation for its length (mm, Y up).
QLineF pinLine(const EditablePin& pin);
// True when the lines of two pins share a point: crossing, overlapping or one ending on the other.
bool pinsTouch(const EditablePin& a, const EditablePin& b);

// The body outline as the rectangle shape a library symbol draws (mm, Y up).
SymbolPrimitive bodyRectangle(const QRectF& body);

// Pin direction for a side of a body: 0 left, 1 right, 2 top (smaller y), 3 bottom.
int orientationForSide(int side);

} // namespace symedit

Q_DECLARE_METATYPE(symedit::EditablePin)
Q_DECLARE_METATYPE(symedit::EditableSymbol)
