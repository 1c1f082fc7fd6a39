// The image pipeline's output as the editor receives it: a drawn schematic and its sidecar run
// through phase3::runPipeline, and the netlist JSON and BOM CSV it writes loaded into a Project
// by the document model's reader, the way the image import does.
#include "drawnsheet.h"
#include "model/component.h"
#include "model/netlistload.h"
#include "model/project.h"
#include "phase3/pipeline.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <map>
#include <set>
#include <string>

namespace {

QString memberText(const QPair<QString, QString>& member)
{
    return member.first + QLatin1Char('.') + member.second;
}

} // namespace

TEST(Phase3NetlistLoad, PipelineOutputLoadsIntoAProject)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const DrawnSheet sheet = dividerSheet("4,7k",
                                          "4\xC2\xB5"
                                          "7");
    const QString image = dir.filePath(QStringLiteral("sheet.png"));
    const QString sidecar = dir.filePath(QStringLiteral("sheet.refdes.json"));
    const QString netlist = dir.filePath(QStringLiteral("sheet.netlist.json"));
    const QString bom = dir.filePath(QStringLiteral("sheet.bom.csv"));
    ASSERT_TRUE(cv::imwrite(QFile::encodeName(image).toStdString(), sheet.image));
    {
        QFile f(sidecar);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(sheet.sidecar());
    }

    const auto fsPath = [](const QString& p) { return std::filesystem::path(QFile::encodeName(p).toStdString()); };
    testing::internal::CaptureStdout();
    const phase3::PipelineResult result =
        phase3::runPipeline(fsPath(sidecar), fsPath(image), fsPath(bom), fsPath(netlist), false, {}, {});
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(result.ok) << result.error;

    Project project;
    QString error;
    ASSERT_TRUE(loadNetlistJson(netlist, project, &error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());

    // Every detection, power symbols included, in sidecar order, with its class and value.
    struct ExpectedPart
    {
        const char* cls;
        const char* refdes;
        const char* value; // nullptr: no value
        const char* orientation;
        std::map<QString, PinEdge> edges;
    };
    const ExpectedPart parts[] = {
        {"pwr", "", "VCC", "unknown", {{"1", PinEdge::Bottom}}},
        {"resistor", "R1", "10k", "vertical", {{"1", PinEdge::Top}, {"2", PinEdge::Bottom}}},
        {"resistor", "R2", "4,7k", "vertical", {{"1", PinEdge::Top}, {"2", PinEdge::Bottom}}},
        {"gnd", "", nullptr, "unknown", {{"1", PinEdge::Top}}},
        {"capacitor",
         "C1",
         "4\xC2\xB5"
         "7",
         "vertical",
         {{"1", PinEdge::Top}, {"2", PinEdge::Bottom}}},
        {"gnd", "", nullptr, "unknown", {{"1", PinEdge::Top}}},
    };
    ASSERT_EQ(project.components.size(), qsizetype(std::size(parts)));
    for (qsizetype i = 0; i < project.components.size(); ++i) {
        const Component& c = project.components.at(i);
        const ExpectedPart& e = parts[i];
        SCOPED_TRACE(std::string(e.cls) + " " + e.refdes);
        EXPECT_EQ(c.cls, QString::fromUtf8(e.cls));
        EXPECT_EQ(c.refdes, QString::fromUtf8(e.refdes));
        EXPECT_EQ(c.valueNull, e.value == nullptr);
        EXPECT_EQ(c.value, e.value ? QString::fromUtf8(e.value) : QString());
        EXPECT_FALSE(c.rawBbox.isNull());
        // The small power boxes are too square to read a direction from.
        EXPECT_EQ(c.rawOrientation, QString::fromUtf8(e.orientation));
        std::map<QString, PinEdge> edges;
        for (const ComponentPin& pin : c.pins)
            edges[pin.number] = pin.edge;
        EXPECT_EQ(edges, e.edges);
        // The layout position is the box centre, and the wire points lie on the page.
        EXPECT_EQ(c.xy, c.rawBbox.center());
        for (const ComponentPin& pin : c.pins)
            EXPECT_TRUE(QRectF(0, 0, 420, 480).contains(pin.wireXy)) << pin.number.toStdString();
    }

    // The net partition: one supply net, one divider tap net, and both grounds as one net.
    std::map<QString, std::set<QString>> partition;
    QSet<QString> names;
    for (const Net& net : project.nets) {
        EXPECT_FALSE(names.contains(net.name)) << "net name used twice: " << net.name.toStdString();
        names.insert(net.name);
        for (const auto& member : net.pins)
            partition[net.name].insert(memberText(member));
        EXPECT_FALSE(net.segments.isEmpty()) << net.name.toStdString();
        for (const QList<QPointF>& line : net.segments)
            for (qsizetype k = 1; k < line.size(); ++k)
                EXPECT_TRUE(line[k].x() == line[k - 1].x() || line[k].y() == line[k - 1].y()) << net.name.toStdString();
    }
    ASSERT_EQ(partition.size(), 3u);
    EXPECT_EQ(partition[QStringLiteral("VCC")], (std::set<QString>{"R1.1"}));
    EXPECT_EQ(partition[QStringLiteral("GND")], (std::set<QString>{"C1.2", "R2.2"}));
    partition.erase(QStringLiteral("VCC"));
    partition.erase(QStringLiteral("GND"));
    ASSERT_EQ(partition.size(), 1u);
    EXPECT_TRUE(partition.begin()->first.startsWith(QLatin1String("Net-(")));
    EXPECT_EQ(partition.begin()->second, (std::set<QString>{"C1.1", "R1.2", "R2.1"}));

    // Each referenced pin names the net that lists it; unreferenced power pins name none.
    for (const Component& c : project.components)
        for (const ComponentPin& pin : c.pins) {
            if (c.refdes.isEmpty()) {
                EXPECT_TRUE(pin.net.isEmpty());
                continue;
            }
            const int at = project.indexOfNet(pin.net);
            ASSERT_GE(at, 0) << (c.refdes + "." + pin.number).toStdString();
            EXPECT_TRUE(project.nets.at(at).pins.contains(qMakePair(c.refdes, pin.number)));
        }

    // The BOM beside the netlist is its BOM sidecar, and the picture its backdrop.
    EXPECT_EQ(project.bomCsvPath, QFileInfo(bom).absoluteFilePath());
    EXPECT_EQ(QSet<QString>(project.bomMeta.keyBegin(), project.bomMeta.keyEnd()),
              (QSet<QString>{QStringLiteral("resistor|10k"), QStringLiteral("resistor|4,7k"),
                             QString::fromUtf8("capacitor|4\xC2\xB5"
                                               "7")}));
    EXPECT_EQ(project.imagePath, QFileInfo(image).absoluteFilePath());
    EXPECT_FALSE(project.image.isNull());
    EXPECT_FALSE(project.dirty);
}
