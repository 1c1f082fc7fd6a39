// An LTspice drawing put on the 1.27 mm grid: LTspice's own grid lands on it exactly, and points
// off that grid keep their order and stay apart, so that the drawing joins as it did.
#include <gtest/gtest.h>

#include "io/ltspiceimportfit.h"
#include "model/gridsnap.h"
#include "model/project.h"

namespace {

// A drawing with one wire per pair of points (scene units, four to an LTspice unit).
Project drawing(const QList<QPointF>& points)
{
    Project project;
    Net& net = project.nets.emplaceBack();
    net.name = QStringLiteral("N");
    for (qsizetype i = 0; i + 1 < points.size(); i += 2)
        net.segments.append({points.at(i), points.at(i + 1)});
    return project;
}

QList<QPointF> pointsOf(const Project& project)
{
    QList<QPointF> points;
    for (const QList<QPointF>& line : project.nets.first().segments)
        points << line;
    return points;
}

} // namespace

TEST(LtspiceImportFit, LtspicesGridLandsOnTheConnectionGrid)
{
    // 16 LTspice units (64 scene units) become 5 grid steps; a part and its pins move with it.
    Project project = drawing({{0, 0}, {64, 0}, {-640, 320}, {6400, -64}});
    Component part;
    part.xy = QPointF(64, 64);
    ComponentPin pin;
    pin.wireXy = QPointF(128, 448);
    pin.x = 128;
    pin.y = 448;
    part.pins.append(pin);
    project.components.append(part);
    project.nets.first().labelPos = QPointF(-640, 320);
    fitLtspiceDrawingToGrid(project);
    const QList<QPointF> expected = {{0, 0}, {63.5, 0}, {-635, 317.5}, {6350, -63.5}};
    const QList<QPointF> points = pointsOf(project);
    ASSERT_EQ(points.size(), expected.size());
    for (qsizetype i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(points.at(i).x(), expected.at(i).x(), 1e-9) << i;
        EXPECT_NEAR(points.at(i).y(), expected.at(i).y(), 1e-9) << i;
        EXPECT_TRUE(isOnGrid(points.at(i))) << i;
    }
    EXPECT_NEAR(project.components.first().xy.x(), 63.5, 1e-9);
    EXPECT_NEAR(project.components.first().pins.first().wireXy.y(), 444.5, 1e-9);
    EXPECT_EQ(project.components.first().pins.first().wireXy,
              QPointF(project.components.first().pins.first().x, project.components.first().pins.first().y));
    EXPECT_EQ(project.nets.first().labelPos, points.at(2)) << "the flag stays on its wire end";
}

// Points closer than a grid step (drawn on a finer grid than LTspice's) stay apart and in order,
// points on one line stay on it, and a wire end on the middle of a wire stays on its middle.
TEST(LtspiceImportFit, PointsOffLtspicesGridStayApartAndInOrder)
{
    const struct
    {
        const char* what;
        QList<QPointF> points;
    } cases[] = {
        {"one unit apart", {{0, 0}, {4, 0}, {8, 0}, {12, 0}}},
        {"half a grid step apart, around zero", {{-4, 8}, {0, 8}, {4, 8}, {32, 8}}},
        {"a tee on a horizontal wire", {{0, 32}, {128, 32}, {68, 32}, {68, 96}}},
        {"a tee on a vertical wire", {{12, 0}, {12, 200}, {12, 100}, {44, 100}}},
    };
    for (const auto& c : cases) {
        Project project = drawing(c.points);
        fitLtspiceDrawingToGrid(project);
        const QList<QPointF> fitted = pointsOf(project);
        ASSERT_EQ(fitted.size(), c.points.size()) << c.what;
        for (qsizetype i = 0; i < fitted.size(); ++i) {
            EXPECT_TRUE(isOnGrid(fitted.at(i))) << c.what << " " << i;
            for (qsizetype j = 0; j < fitted.size(); ++j) {
                const QPointF a = c.points.at(i);
                const QPointF b = c.points.at(j);
                const QPointF fa = fitted.at(i);
                const QPointF fb = fitted.at(j);
                // Same order along each axis, equal where they were equal.
                EXPECT_EQ(a.x() < b.x(), fa.x() < fb.x() - 1e-9) << c.what << " " << i << "," << j;
                EXPECT_EQ(a.y() < b.y(), fa.y() < fb.y() - 1e-9) << c.what << " " << i << "," << j;
                EXPECT_EQ(a == b, std::abs(fa.x() - fb.x()) < 1e-9 && std::abs(fa.y() - fb.y()) < 1e-9)
                    << c.what << " " << i << "," << j;
            }
        }
    }
}
