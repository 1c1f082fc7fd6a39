#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include "model/componentpin.h"
#include "model/textanchor.h"

// A field a part's file gave it that the program keeps no field of its own for ("LCSC#"),
// carried to be written back.
struct PartField
{
    QString name;
    QString value;

    bool operator==(const PartField&) const = default;
};
Q_DECLARE_TYPEINFO(PartField, Q_RELOCATABLE_TYPE);

// How a reference or value text is drawn, as its file gave it: KiCad's field angle (before the
// part's own rotation), the text size and justification. The default is KiCad's default text:
// horizontal, 1.27 mm, centred.
struct FieldText
{
    int angle = 0; // degrees, counter-clockwise as KiCad writes them; 0 or 90 in practice
    double heightMm = 1.27;
    double widthMm = 1.27;
    QString justify; // KiCad's justify words ("left bottom", "right"); empty: centred

    bool isDefault() const { return angle == 0 && heightMm == 1.27 && widthMm == 1.27 && justify.isEmpty(); }
    bool operator==(const FieldText&) const = default;
};

// One placed part. Positions are scene units (tenths of a millimetre, y down).
struct Component
{
    int detIndex = -1; // detection it came from; -1 when not from an image
    QString cls;       // component class
    QString refdes;
    QString value;
    QString voltage;
    QString symbolRef; // lib id: nickname ":" symbol name
    QString ownMpn;
    QString deviceName;
    QString mouserUrlOverride;
    QString fetchStatus;
    QPointF xy;
    QRectF rawBbox;   // null rectangle when there is no detection box
    int rotation = 0; // degrees
    bool mirrored = false;
    int unit = 1;      // never below 1
    int bodyStyle = 1; // never below 1
    double conf = 0.0;
    QList<ComponentPin> pins;
    bool userAdded = false;
    bool userEdited = false;
    QString rawOrientation;
    QString orientation;
    // True when the value was cleared (null or absent in the file), as opposed to never given.
    bool valueNull = false;
    QStringList ocrCandidates;
    TextAnchor refdesAnchor = TextAnchor::Top;
    TextAnchor valueAnchor = TextAnchor::Top;
    QPointF refdesOffset; // item coordinates, used when refdesAnchor is Free
    QPointF valueOffset;
    bool showRefdes = true;
    bool showValue = true;
    bool showRefdesSet = false;
    bool showValueSet = false;
    TextAnchor labelSide = TextAnchor::Top;
    double labelDistanceMm = 1.0;
    bool labelLayoutSet = false;
    // The name of the file's field its MPN was read from ("Manf#"); empty: "MPN".
    QString mpnField;
    // Other fields its file gave it, in the file's order.
    QList<PartField> extraFields;
    bool doNotPopulate = false; // fitted on no board
    FieldText refdesText;
    FieldText valueText;
    // The uuid its KiCad file gave it, which a board laid out from that file finds it by; empty
    // for a part made here, which takes a new one on every export.
    QString uuid;

    bool operator==(const Component&) const = default;

    // Part keys (partkeys.cpp): true when ownMpn, trimmed, is set and differs from the symbol name.
    bool hasOwnMpn() const;
};
// Its members are Qt's implicitly shared types and plain values, so a list moves it as bytes: a
// large sheet's list grows without moving each part member by member.
Q_DECLARE_TYPEINFO(Component, Q_RELOCATABLE_TYPE);
