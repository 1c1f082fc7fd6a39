#pragma once

#include <QList>
#include <QPair>
#include <QPointF>
#include <QString>

// A further label of a net, where a read file had one besides the net's own: the wire end it
// stands on stays joined. Written with its own text, else the net's name; the canvas shows the
// net's own label only.
struct NetLabel
{
    QPointF pos; // scene units
    bool global = false;
    QString text; // a text of its own (a net labelled "VCCA" here and "VRH" there); empty: the net's

    bool operator==(const NetLabel&) const = default;
};
Q_DECLARE_TYPEINFO(NetLabel, Q_RELOCATABLE_TYPE);

// One net of a sheet. Membership is also recorded in each pin's `net`.
struct Net
{
    QString name;                        // the key by which edits find the net
    QList<QList<QPointF>> segments;      // wire polylines, scene units
    QList<QPair<QString, QString>> pins; // (reference, pin number)
    bool userNamed = false;              // automatic naming never replaces the name
    bool showLabel = false;
    QPointF labelPos; // (0, 0) when no position was chosen
    bool labelGlobal = false;
    QList<NetLabel> moreLabels; // shown only where the net's own label is
    QList<QPointF> noConnects;  // no-connect markers on the ends of its wires, scene units

    bool operator==(const Net&) const = default;

    // ---- Operations defined with automatic net naming, in its own file ----
    // Net naming (netnaming.cpp): the first pin reference in reference order, numeric pin
    // numbers first; false, outputs untouched, when the net has no pins.
    bool primaryPinRef(QString* reference, QString* pin) const;
};
// Qt lists and strings and plain values: a list moves it as bytes.
Q_DECLARE_TYPEINFO(Net, Q_RELOCATABLE_TYPE);
