#pragma once

#include <QHash>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>

#include <utility>
#include <vector>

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
        int node = -1; // the node of the first end in `sets`; the segment belongs to its set
    };
    // Every label read. KiCad joins all sets carrying one text, even a set that carries a
    // second text as well; global labels also join the power ports of their name.
    struct Label
    {
        QString name;
        bool globalScope = false; // a global label (not a hierarchical one)
        QPointF position;
        bool drawnGlobal = false; // written back as a global label (a hierarchical one too)
        int node = -1;            // the node of its point in `sets`
    };

    PointUnionFind sets{kReaderGrid};
    QList<Segment> segments;
    QList<Label> labels;
    QSet<QString> labelNames; // every name a set was given

    // Nodes of the segments lying on `position` (ends included), within a hair's breadth, in the
    // order the segments were added. Segments are found through an index of the cells they
    // cross, so a sheet's labels and junctions cost about the same each however many wires it
    // has; segments appended since the last call join the index first.
    QList<int> segmentsThrough(const QPointF& position) const;

private:
    // Segments by the cells of a square grid their box (widened by the tolerance) covers; one
    // too long for that goes with the other horizontal or vertical ones of its line, sorted by
    // the line, and a long slanted one (none in usual drawings) is looked at every time.
    struct Index
    {
        qsizetype indexed = 0;
        QHash<PointKey, QList<int>> cells;
        std::vector<std::pair<double, int>> longHorizontal; // (y, segment)
        std::vector<std::pair<double, int>> longVertical;   // (x, segment)
        QList<int> longSlanted;
        bool sorted = true;
    };
    void indexNewSegments() const;

    mutable Index m_index;
};
