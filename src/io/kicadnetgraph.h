#pragma once

#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

// The KiCad reader's connectivity store: sets of points keyed by gridPointKey, each with an
// optional net name, label position and global flag, plus the wire segments read.
struct KicadNetGraph
{
    struct Segment
    {
        QPointF a;
        QPointF b;
        QString key; // key of the first end; the segment belongs to that key's set
    };

    QHash<QString, QString> parent;
    QHash<QString, QString> names;
    QHash<QString, QPointF> labelPositions;
    QHash<QString, bool> globals;
    QList<Segment> segments;
    QList<QPointF> points; // the point that first produced each key, in registration order
    QStringList keys;      // the keys in the same order
    // Every label read. KiCad joins all sets carrying one text, even a set that carries a
    // second text as well; global labels also join the power ports of their name.
    struct Label
    {
        QString key;
        QString name;
        bool globalScope = false; // a global label (not a hierarchical one)
    };
    QList<Label> labels;

    QString addPoint(const QPointF& position);
    // The first key's root survives; it takes the other's name, label position and global flag
    // when it has no name of its own.
    void unite(const QString& a, const QString& b);
    QString root(const QString& key);
    // Keys of the segments lying on `position` (ends included), within a hair's breadth.
    QStringList segmentsThrough(const QPointF& position) const;
    // The key a pin at `position` joins: its own cell when registered, else the nearest point
    // within 0.4 mm (the earliest wins a tie), else a new set.
    QString attachPin(const QPointF& position);
};
