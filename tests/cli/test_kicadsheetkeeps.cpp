// What another program's KiCad sheet holds comes back in every file written from it: a part is
// what its symbol says, whatever its value; a local label "GND" beside a ground of power symbols
// is a net of its own; every label keeps its text; parts, sheet and root keep their uuids; and
// no-connect markers stay where they stood. The sheet goes the road "--load-test <file>
// --export-kicad <folder>" takes, each pass on a machine of its own reading the file the one
// before wrote, and every written file is judged with the tests' own readers of the formats.
#include "cli/headlesssession.h"
#include "cli/loaddocument.h"
#include "helpers_altium.h"
#include "helpers_kicad.h"
#include "session/projectsession.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Beside a ground of power symbols (R1, R2), a test point valued "GND" and a jumper joined by
// local labels "GND" (TP1, JP1); no-connect markers on a pin (JP1/1, R5/2 ... R8/2) and on a wire
// end (R3/2's stub); a net labelled "VCCA" and "VRH" (R5 to R8).
const QString kPowerNames = QStringLiteral(KELVORA_SOURCE_DIR "/tests/io/data/kicad/power_names.kicad_sch");

const KicadFileSymbol* symbolNamed(const KicadFileView& view, const QString& reference)
{
    for (const KicadFileSymbol& s : view.symbols) {
        if (s.reference == reference)
            return &s;
    }
    return nullptr;
}

// Reads `source` into a fresh project on a machine of its own and exports it into `folder` as
// "sheet.kicad_sch" (and "sheet.SchDoc" when asked); returns the schematic's path.
QString exportPass(const QString& source, const QString& folder, bool altium = false)
{
    FreshConfigFolder machine;
    HeadlessSession headless;
    QString error;
    EXPECT_TRUE(loadHeadlessDocument(headless.session(), source, &error)) << error.toStdString();
    EXPECT_TRUE(headless.session().exportKicad(folder, "sheet", &error)) << error.toStdString();
    if (altium)
        EXPECT_TRUE(headless.session().exportAltium(folder, "sheet", &error)) << error.toStdString();
    return QDir(folder).filePath("sheet.kicad_sch");
}

bool samePoint(const QPointF& a, const QPointF& b)
{
    return std::abs(a.x() - b.x()) < 1e-6 && std::abs(a.y() - b.y()) < 1e-6;
}

// The pins of the file that stand where a marker is, "R1/2", sorted; a marker on no pin as
// "(x, y)".
QStringList markedPins(const KicadFileView& view)
{
    QStringList marked;
    for (const QPointF& marker : view.noConnects) {
        QStringList here;
        for (const KicadFilePin& pin : view.pins) {
            if (samePoint(pin.at, marker))
                here.append(pin.reference + QLatin1Char('/') + pin.number);
        }
        marked.append(here.isEmpty() ? QStringLiteral("(%1, %2)").arg(marker.x()).arg(marker.y()) : here.join('+'));
    }
    marked.sort();
    return marked;
}

// The labels of the file, "text@x,y", sorted.
QStringList labelsOf(const KicadFileView& view)
{
    QStringList labels;
    for (const auto& [text, at] : view.labels)
        labels.append(QStringLiteral("%1@%2,%3").arg(text).arg(at.x()).arg(at.y()));
    labels.sort();
    return labels;
}

} // namespace

TEST(KicadSheetKeeps, ATestPointValuedGndStaysAPart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    exportPass(kPowerNames, dir.path(), true);

    const KicadFileView source = readKicadFileView(kPowerNames);
    const KicadFileView written = readKicadFileView(dir.filePath("sheet.kicad_sch"));
    const KicadFileSymbol* before = symbolNamed(source, "TP1");
    const KicadFileSymbol* after = symbolNamed(written, "TP1");
    ASSERT_TRUE(before && after);
    for (const char* field : {"Value", "Footprint", "Datasheet"})
        EXPECT_EQ(after->fields.value(field), before->fields.value(field)) << field;
    EXPECT_TRUE(after->inBom);
    EXPECT_TRUE(after->onBoard);

    // In Altium it is a component with its pin, not a power port.
    QString error;
    const QList<AltiumRecord> records = readSchDocRecords(dir.filePath("sheet.SchDoc"), &error);
    ASSERT_FALSE(records.isEmpty()) << error.toStdString();
    EXPECT_TRUE(partitionKeys(readAltiumSheetNets(records).strict).contains("TP1/1"));
}

TEST(KicadSheetKeeps, ALocalLabelGndBesideAGroundStaysItsOwnNet)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto pinsOf = [](const Project& project, const QString& net) {
        const int n = project.indexOfNet(net);
        QStringList pins;
        for (const auto& [reference, number] : n >= 0 ? project.nets.at(n).pins : QList<QPair<QString, QString>>())
            pins.append(reference + QLatin1Char('/') + number);
        pins.sort();
        return pins;
    };
    const QStringList ground = {"#PWR1/1", "#PWR2/1", "R1/2", "R2/2"};
    const QStringList label = {"JP1/2", "TP1/1"};
    {
        // In the model, and in the project saved and opened again, each under its name in KiCad.
        FreshConfigFolder machine;
        HeadlessSession headless;
        QString error;
        ASSERT_TRUE(loadHeadlessDocument(headless.session(), kPowerNames, &error)) << error.toStdString();
        EXPECT_EQ(pinsOf(*headless.session().project(), "GND"), ground);
        EXPECT_EQ(pinsOf(*headless.session().project(), "/GND"), label);
        ASSERT_TRUE(headless.session().saveAs(dir.filePath("sheet.scprj"), &error)) << error.toStdString();
        HeadlessSession reopened;
        ASSERT_TRUE(reopened.session().open(dir.filePath("sheet.scprj"), nullptr, &error)) << error.toStdString();
        EXPECT_EQ(pinsOf(*reopened.session().project(), "GND"), ground);
        EXPECT_EQ(pinsOf(*reopened.session().project(), "/GND"), label);
    }

    // In every file written, three passes over: the nets the source has, named as KiCad names them.
    const KicadFileView source = readKicadFileView(kPowerNames);
    QString read = kPowerNames;
    for (int pass = 1; pass <= 3; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        read = exportPass(read, dir.filePath(QStringLiteral("pass%1").arg(pass)), true);
        const KicadFileView view = readKicadFileView(read);
        EXPECT_EQ(kicadPartsPartition(view), kicadPartsPartition(source))
            << partitionDifference(kicadPartsPartition(source), kicadPartsPartition(view)).toStdString();
        const QMap<QString, QString> names = kicadFileNetNames(view);
        EXPECT_EQ(names.value("R1/2"), QStringLiteral("GND"));
        EXPECT_EQ(names.value("TP1/1"), QStringLiteral("/GND"));
        EXPECT_EQ(names.value("JP1/2"), QStringLiteral("/GND"));

        // Altium too: the label's net apart from the power port's, each by its own name.
        QString error;
        const QList<AltiumRecord> records =
            readSchDocRecords(dir.filePath(QStringLiteral("pass%1/sheet.SchDoc").arg(pass)), &error);
        ASSERT_FALSE(records.isEmpty()) << error.toStdString();
        const AltiumSheetNets altium = readAltiumSheetNets(records);
        for (const Partition& joined : {altium.strict, altium.loose}) {
            for (const QStringList& group : joined)
                EXPECT_FALSE(group.contains("TP1/1") && group.contains("R1/2")) << group.join(' ').toStdString();
        }
        EXPECT_TRUE(altium.names.value("TP1/1").contains("/GND"))
            << altium.names.value("TP1/1").join(' ').toStdString();
        EXPECT_FALSE(altium.names.value("R1/2").join(' ').contains("_2"))
            << altium.names.value("R1/2").join(' ').toStdString();
    }
}

TEST(KicadSheetKeeps, EveryLabelKeepsItsTextWhereItStood)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList source = labelsOf(readKicadFileView(kPowerNames));
    QString read = kPowerNames;
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        read = exportPass(read, dir.filePath(QStringLiteral("pass%1").arg(pass)));
        EXPECT_EQ(labelsOf(readKicadFileView(read)), source);
    }
}

TEST(KicadSheetKeeps, UuidsComeBackOnEveryPass)
{
    // The source's uuids of its parts and root, then the same uuids in every file written from
    // a file written before: a board laid out from any of them finds its parts.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const KicadFileView source = readKicadFileView(kPowerNames);
    QStringList files;
    QString read = kPowerNames;
    for (int pass = 1; pass <= 3; ++pass) {
        read = exportPass(read, dir.filePath(QStringLiteral("pass%1").arg(pass)));
        files.append(read);
    }
    QList<KicadFileView> views;
    for (const QString& file : std::as_const(files))
        views.append(readKicadFileView(file));
    for (int pass = 0; pass < views.size(); ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass + 1));
        const KicadFileView& view = views.at(pass);
        EXPECT_EQ(view.rootUuid, source.rootUuid);
        for (const KicadFileSymbol& s : source.symbols) {
            if (isPowerReference(s.reference))
                continue;
            const KicadFileSymbol* written = symbolNamed(view, s.reference);
            ASSERT_TRUE(written) << s.reference.toStdString();
            EXPECT_EQ(written->uuid, s.uuid) << s.reference.toStdString();
        }
        EXPECT_EQ(QSet<QString>(view.uuids.cbegin(), view.uuids.cend()).size(), view.uuids.size());
    }
    // Written twice from one drawing: the same uuids, wires, labels and pins included.
    QStringList second = views.at(1).uuids;
    QStringList third = views.at(2).uuids;
    second.sort();
    third.sort();
    EXPECT_EQ(third, second);
}

// Through the project saved and opened again too, the sheet keeping its uuid.
TEST(KicadSheetKeeps, NoConnectMarkersStayOnTheirPinsAndWireEnds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const KicadFileView source = readKicadFileView(kPowerNames);
    const QStringList marked = markedPins(source);
    ASSERT_EQ(marked.size(), 6);
    {
        FreshConfigFolder machine;
        HeadlessSession headless;
        QString error;
        ASSERT_TRUE(loadHeadlessDocument(headless.session(), kPowerNames, &error)) << error.toStdString();
        ASSERT_TRUE(headless.session().saveAs(dir.filePath("sheet.scprj"), &error)) << error.toStdString();
    }
    QString read = dir.filePath("sheet.scprj");
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        read = exportPass(read, dir.filePath(QStringLiteral("pass%1").arg(pass)));
        EXPECT_EQ(markedPins(readKicadFileView(read)), marked);
        EXPECT_EQ(readKicadFileView(read).rootUuid, source.rootUuid);
    }
}
