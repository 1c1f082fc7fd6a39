#pragma once

#include "model/textanchor.h"
#include "symbols/pintype.h"
#include "symbols/symbolproperties.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

struct ComponentPin;
enum class PinRoleScheme : int;

// Library symbols are kept in KiCad's library frame: millimetres with Y pointing up. The
// label-layout fields of SymbolDef are canvas units instead (tenths of a millimetre, Y down).

// Fields are ordered and sized so that a pin takes 80 bytes: the installed libraries hold
// about 400,000 of them.
struct SymbolPin
{
    QString name; // "~" stays "~"
    QString number;
    double x = 0.0; // connection point, mm
    double y = 0.0;
    double length = 2.54;
    qint16 angle = 0; // degrees 0..359; the pin's line runs from (x, y) towards this direction
    PinType electricalType = PinType::Passive;
    quint8 shape = 0; // line; see pinShapeFromKeyword
    bool visible = true;
};

struct SymbolPrimitive
{
    enum Kind : qint8 { Line = 0, Rectangle = 1, Circle = 2, Arc = 3, Polyline = 4, Text = 5 };
    enum Fill : qint8 { FillNone = 0, FillOutline = 1, FillBackground = 2, FillColour = 3 };

    // Rectangle: start, end; circle: centre; arc: start, mid, end; polyline: its points;
    // text: its anchor. Millimetres.
    QList<QPointF> points;
    QString text;
    double radius = 0.0;
    double textAngle = 0.0;   // as the file gives it: library files hold tenths of a degree
    double strokeWidth = 0.0; // 0 means the default width
    QColor strokeColour = QColor(0, 0, 0);
    QColor fillColour = QColor(Qt::transparent);
    qint8 kind = Line;
    qint8 fillType = FillNone;
    bool strokeColourSet = false;
};

// One sub-symbol. Unit 0 is common to every unit, body style 0 common to both body styles.
struct SymbolUnit
{
    int unit = 1;
    int bodyStyle = 1;
    QList<SymbolPrimitive> primitives;
    QList<SymbolPin> pins;
};

struct SymbolDef
{
    QString libId; // nickname ":" name
    QString name;
    QString sourceFile; // absolute path of the file read
    QString description;
    QString keywords;
    int unitCount = 1;
    bool hasAlternateBodyStyle = false;
    QList<SymbolUnit> units; // one per sub-symbol, file order
    // Unit 1 in its normal body style (common parts included); the whole symbol when it has
    // no sub-symbols.
    QList<SymbolPrimitive> primitives;
    QList<SymbolPin> pins;
    SymbolProperties properties;
    QStringList propertyOrder;  // field names in the order first met
    double pinNameOffset = 0.0; // mm
    bool pinNumbersHidden = false;
    bool pinNamesHidden = false;
    bool power = false;

    // Label layout, canvas units.
    TextAnchor refdesAnchor = TextAnchor::Top;
    TextAnchor valueAnchor = TextAnchor::Top;
    bool refdesAnchorSet = false;
    bool valueAnchorSet = false;
    QPointF refdesOffset;
    QPointF valueOffset;
    bool refdesOffsetSet = false;
    bool valueOffsetSet = false;
    QPointF referencePos;
    QPointF valuePos;
    bool referencePosSet = false;
    bool valuePosSet = false;
    double labelDist = 1.0; // mm
    bool labelDistSet = false;

    // Shapes and pins of every unit matching (unit 0 or u, body style 0 or s), in unit order;
    // the flat lists when the symbol has no units.
    QList<SymbolPrimitive> primitivesForUnit(int unit, int bodyStyle) const;
    QList<SymbolPin> pinsForUnit(int unit, int bodyStyle) const;
    // Pins of exactly (unit, bodyStyle), without the common ones.
    QList<SymbolPin> unitPins(int unit, int bodyStyle) const;
    bool hasUnitGraphics() const;
    // Millimetres, file frame; empty when nothing can be measured.
    QRectF boundingRect() const;
    QRectF boundingRectForUnit(int unit, int bodyStyle) const;

    // ---- Symbol fitting (pinmatching.cpp) ----
    // Index in `pins` of the symbol pin for a component's pin (the index-th of count), by
    // number, then role, then normalised name; -1 when none matches.
    int matchDetectedPins(const ComponentPin& pin, PinRoleScheme scheme, int index, int count) const;
    // True when there is at least one pin and every pin is named after a supply rail.
    bool hasOnlyPowerPinNames() const;
};

// Lib id -> symbol, in plain case-sensitive key order; implicitly shared.
using SymbolMap = QMap<QString, SymbolDef>;

QRectF symbolBounds(const QList<SymbolPrimitive>& primitives, const QList<SymbolPin>& pins);

// The first text of a symbol past the bound every document text keeps (kMaxFileTextLength): its
// name, description, keywords, a field's name or value, a pin's name or number, a drawn text
// ("field \"Datasheet\": 5242880 characters long (at most 100000)"); empty when none is. The
// library reader leaves such a library out, and no library is written with one.
QString symbolTextProblem(const SymbolDef& symbol);
