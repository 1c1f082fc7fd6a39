// The KiCad reader's look-up of the wire segments through a point (labels and junctions in a
// wire's middle): every segment lying on the point within the tolerance is found, in the order
// the segments were added, whatever the segment's length, slant or place on the index's grid.
#include <gtest/gtest.h>

#include "io/kicadnetgraph.h"

namespace {

// The segment's number as its node, so that a result names the segments it found in order.
void add(KicadNetGraph& graph, QPointF a, QPointF b)
{
    graph.segments.append({a, b, int(graph.segments.size())});
}

QList<qint64> found(const KicadNetGraph& graph, QPointF p)
{
    QList<qint64> ids;
    for (const int node : graph.segmentsThrough(p))
        ids.append(node);
    return ids;
}

} // namespace

TEST(KicadNetGraph, SegmentsThroughAPoint)
{
    KicadNetGraph graph;
    add(graph, {0, 0}, {100, 0});             // 0: short, horizontal
    add(graph, {50, -50}, {50, 50});          // 1: short, vertical, crossing 0 at (50, 0)
    add(graph, {0, 0}, {300, 300});           // 2: short, slanted
    add(graph, {-1e6, 128}, {1e6, 128});      // 3: long, horizontal, on a cell edge
    add(graph, {640, -1e6}, {640, 1e6});      // 4: long, vertical
    add(graph, {-1e6, -1e6}, {1e6, 1e6});     // 5: long, slanted, through 2's points
    add(graph, {1000, 1000}, {1000, 1000});   // 6: a single point
    add(graph, {127.995, 0}, {127.995, 100}); // 7: just before a cell edge
    const struct
    {
        QPointF at;
        QList<qint64> ids;
    } cases[] = {
        {{50, 0}, {0, 1}},          {{0, 0}, {0, 2, 5}}, {{100.005, 0}, {0}}, // past the end, within the tolerance
        {{100.02, 0}, {}},                                                    // past the tolerance
        {{150, 150}, {2, 5}},                                                 // a slanted middle
        {{640, 128}, {3, 4}},                                                 // two long lines crossing
        {{-9e5, 128.009}, {3}},                                               // far along a long line, just off it
        {{-9e5, 127.99}, {}},                                                 // off it by more than the tolerance
        {{640, -7e5}, {4}},                                                   //
        {{7e5, 7e5}, {5}},                                                    // far along the long slant
        {{1000.004, 1000}, {5, 6}}, // the single point, within the tolerance, on the long slant
        {{128.001, 50}, {7}},       // across the cell edge from the segment
        {{50, 0.5}, {1}},           // on the vertical only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x() << ", " << c.at.y());
        EXPECT_EQ(found(graph, c.at), c.ids);
    }
    // Segments added after a look-up are found by the next.
    add(graph, {40, 0}, {60, 0}); // 8
    EXPECT_EQ(found(graph, {50, 0}), (QList<qint64>{0, 1, 8}));
}
