#pragma once

#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>

#include "model/pointunionfind.h"

// The KiCad reader's connectivity store: the point sets on the reader's grid (each optionally
// labelled with a net name, its label position and global flag), and the wire segments and
// labels read.
struct KicadNetGraph
{
    struct Segment
    {
        QPointF a;
        QPointF b;
        PointKey key; // key of the first end; the segment belongs to that key's set
    };
    // Every label read. KiCad joins all sets carrying one text, even a set that carries a
    // second text as well; global labels also join the power ports of their name.
    struct Label
    {
        PointKey key;
        QString name;
        bool globalScope = false; // a global label (not a hierarchical one)
    };

    PointUnionFind sets{kReaderGrid};
    QList<Segment> segments;
    QList<Label> labels;
    QSet<QString> labelNames; // every name a set was given

    // Keys of the segments lying on `position` (ends included), within a hair's breadth.
    QList<PointKey> segmentsThrough(const QPointF& position) const;
};
