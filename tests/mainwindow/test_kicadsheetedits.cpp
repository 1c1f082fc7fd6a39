// A colleague's KiCad sheet edited as a user edits it, each result written to KiCad and read back
// with the tests' own reader. Merged into one sheet (the same sheet twice, or two sheets that
// share their supplies): power nets of one name are one net, every other name that collides is
// renamed and the user is told, the copy lands on the page (or the landing says it does not),
// and the file joins exactly the pins the model joins, under the model's names. Parts dragged
// as the select tool drags them: every pin keeps its net, the ports on their pins come along and
// the export needs no label to patch a torn wire.
#include "helpers_kicad.h"
#include "helpers_window.h"

#include "canvas/movecmd.h"
#include "canvas/schematicscene.h"
#include "io/schematicformat.h"
#include "mainwindow/mainwindow.h"
#include "model/componentclasses.h"
#include "model/netjoin.h"
#include "model/netnaming.h"
#include "model/pageframe.h"
#include "model/project.h"
#include "session/acceptedstaging.h"
#include "session/importlanding.h"
#include "session/projectsession.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUndoStack>

namespace {

class KicadSheetEdits : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        createWindow();
        ASSERT_TRUE(out.isValid());
    }

    ProjectSession& session() { return window->session(); }

    // The file through the road into the first sheet, staging accepted as it resolves.
    bool merge(ImportLanding& landing, const QString& path, QString* error)
    {
        landing.staging = [this](Project* set, const QString&, QString* why) {
            return acceptStagedRows(set, session().libraries(), why) ? ImportOutcome::Done : ImportOutcome::Failed;
        };
        landing.chooseDestination = [](const QStringList&, const QString&, ImportDestination* choice) {
            *choice = ImportDestination{ImportDestination::Merge, 0, {}};
            return true;
        };
        Project set;
        return landing.readSchematic(path, &set, nullptr, error) &&
            landing.runImport(&set, QFileInfo(path).completeBaseName(), QString(), error) == ImportOutcome::Done;
    }

    QTemporaryDir out;
};

// Names the model's nets share, and nets whose own pin list differs from the pins on them.
QStringList netFaults(const Project& p)
{
    QStringList faults;
    QSet<QString> names;
    for (const Net& n : p.nets) {
        if (names.contains(n.name))
            faults.append(QStringLiteral("two nets named ") + n.name);
        names.insert(n.name);
        QSet<QPair<QString, QString>> listed(n.pins.cbegin(), n.pins.cend());
        QSet<QPair<QString, QString>> onIt;
        for (const Component& c : p.components) {
            for (const ComponentPin& pin : c.pins) {
                if (pin.net == n.name)
                    onIt.insert({c.refdes, pin.number});
            }
        }
        if (listed != onIt)
            faults.append(QStringLiteral("net %1 lists other pins than are on it").arg(n.name));
    }
    return faults;
}

} // namespace

TEST_F(KicadSheetEdits, MergedSheetsKeepOneNetPerNameInTheModelAndTheFile)
{
    const QString demos = kicadDemosFolder();
    if (demos.isEmpty())
        GTEST_SKIP() << "KiCad demos not installed (/usr/share/kicad/demos)";
    const QString pic = demos + QStringLiteral("/pic_programmer/pic_programmer.kicad_sch");
    const QString sockets = demos + QStringLiteral("/pic_programmer/pic_sockets.kicad_sch");
    const QString ecc = demos + QStringLiteral("/ecc83/ecc83-pp.kicad_sch");
    const struct
    {
        const char* what;
        QStringList files;
        QStringList joined; // power nets the second merge must join
        bool renames;       // whether it must rename a signal net
    } cases[] = {
        {"the same sheet merged twice", {pic, pic}, {"GND", "VCC", "VPP"}, true},
        {"a second sheet sharing its ground and two signal names", {pic, sockets}, {"GND"}, true},
        {"a sheet of one supply merged twice", {ecc, ecc}, {"GND"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        session().newProject();
        ImportLanding landing(session());
        QString error;
        ASSERT_TRUE(merge(landing, c.files.at(0), &error)) << error.toStdString();
        const Project once = *session().project();
        ASSERT_TRUE(merge(landing, c.files.at(1), &error)) << error.toStdString();
        const Project& sheet = *session().project();
        ASSERT_GT(sheet.components.size(), once.components.size());

        EXPECT_EQ(netFaults(sheet), QStringList());
        // Every power port names the net it is on, the copy's as well as the sheet's own.
        for (const Component& port : sheet.components) {
            if (isPowerClass(port.cls) && !port.pins.isEmpty())
                EXPECT_EQ(port.pins.at(0).net, powerPortNetName(port)) << port.refdes.toStdString();
        }
        const QString told = landing.mergeNotes();
        for (const QString& name : c.joined) {
            EXPECT_TRUE(told.contains(name)) << told.toStdString();
            EXPECT_GE(sheet.indexOfNet(name), 0) << name.toStdString();
        }
        EXPECT_EQ(told.contains(QStringLiteral("_imp")), c.renames) << told.toStdString();

        // The copy is on the page, or the landing said which parts are not.
        const QRectF frame = pageFrame(sheet.pageSize);
        int outside = 0;
        for (qsizetype i = once.components.size(); i < sheet.components.size(); ++i) {
            for (const ComponentPin& pin : sheet.components.at(i).pins)
                outside += frame.contains(pin.wireXy) ? 0 : 1;
        }
        if (outside > 0) {
            EXPECT_GT(landing.partsOutsidePage(), 0);
            EXPECT_TRUE(told.contains(QStringLiteral("outside"))) << told.toStdString();
        }

        // The file is the model's circuit under the model's names.
        const QString folder = QDir(out.path()).filePath(QString::fromUtf8(c.what).replace(' ', '_'));
        ASSERT_TRUE(session().exportKicad(folder, QStringLiteral("merged"), &error)) << error.toStdString();
        const KicadFileView view = readKicadFileView(QDir(folder).filePath(QStringLiteral("merged.kicad_sch")));
        EXPECT_TRUE(fileJoinsAs(view, projectPartition(sheet)));
        const QMap<QString, QString> named = kicadFileNetNames(view);
        for (const Component& comp : sheet.components) {
            for (const ComponentPin& pin : comp.pins) {
                const QString key = comp.refdes + QLatin1Char('/') + pin.number;
                if (!named.contains(key) || pin.net.isEmpty() || isAutoNetName(pin.net))
                    continue;
                const QString inFile = named.value(key);
                // KiCad writes a local label's net "/<text>", a "/" in the text as "{slash}".
                const QString local = QLatin1Char('/') + QString(pin.net).replace('/', QStringLiteral("{slash}"));
                EXPECT_TRUE(inFile == pin.net || inFile == local)
                    << key.toStdString() << ": " << inFile.toStdString() << " for " << pin.net.toStdString();
            }
        }

        // One undo step takes the second sheet back.
        session().undoStack()->undo();
        EXPECT_EQ(session().project()->components, once.components);
        EXPECT_EQ(session().project()->nets, once.nets);
    }
}

TEST_F(KicadSheetEdits, DraggedPartsKeepTheirWiresAndTakeTheirPortsAlong)
{
    const QString demos = kicadDemosFolder();
    if (demos.isEmpty())
        GTEST_SKIP() << "KiCad demos not installed (/usr/share/kicad/demos)";
    session().newProject();
    ImportLanding landing(session());
    QString error;
    ASSERT_TRUE(merge(landing, demos + QStringLiteral("/pic_programmer/pic_programmer.kicad_sch"), &error))
        << error.toStdString();
    Project& sheet = *session().project();
    const Project landed = sheet;
    const Partition before = projectPartition(sheet);
    const auto indexOf = [&](const char* reference) {
        for (int i = 0; i < sheet.components.size(); ++i) {
            if (sheet.components.at(i).refdes == QLatin1String(reference))
                return i;
        }
        return -1;
    };
    // U4 with the VCC port on a stub from its input and the inductor's branch at its switch
    // pin; the regulator U3 and the transistor Q1 with ports and wires of their own.
    const struct
    {
        const char* part;
        QPointF delta;
    } drags[] = {{"U4", {-127, -63.5}}, {"U3", {0, 38.1}}, {"Q1", {25.4, 0}}};
    for (const auto& d : drags) {
        SCOPED_TRACE(d.part);
        const int index = indexOf(d.part);
        ASSERT_GE(index, 0);
        const QPointF at = sheet.components.at(index).xy;
        const QList<int> riders = portsStandingOn(sheet, {index});
        QList<QPointF> ridersAt;
        for (const int r : riders)
            ridersAt.append(sheet.components.at(r).xy);
        // As the select tool pushes it at the end of a drag.
        session().undoStack()->push(
            new MoveCmd(&sheet, session().library(), window->scene()->sheetGrid(), {index}, {at}, {at + d.delta}));
        for (qsizetype r = 0; r < riders.size(); ++r)
            EXPECT_EQ(sheet.components.at(riders.at(r)).xy, ridersAt.at(r) + d.delta);
        EXPECT_EQ(projectPartition(sheet), before) << "every pin keeps its net";
    }
    EXPECT_FALSE(portsStandingOn(sheet, {indexOf("U4")}).isEmpty()) << "U4's VCC port came along";

    const QString folder = QDir(out.path()).filePath(QStringLiteral("moved"));
    const SchematicWriter* writer = schematicWriterFor(QStringLiteral("kicad"));
    ASSERT_NE(writer, nullptr);
    QString changes;
    ASSERT_TRUE(writer->write(sheet, session().library(), nullptr, folder, QStringLiteral("moved"), &error, &changes))
        << error.toStdString();
    EXPECT_FALSE(changes.contains(QStringLiteral("label(s) added"))) << changes.toStdString();
    const KicadFileView view = readKicadFileView(QDir(folder).filePath(QStringLiteral("moved.kicad_sch")));
    EXPECT_TRUE(fileJoinsAs(view, before));
    // Each wire end lies on what it met before the drags: a pin, a wire or a label.
    EXPECT_EQ(danglingWireEnds(view),
              danglingWireEnds(readKicadFileView(demos + QStringLiteral("/pic_programmer/pic_programmer.kicad_sch"))));

    // The drags undone, one step each, the parts and ports stand where they stood.
    for (qsizetype i = 0; i < std::size(drags); ++i)
        session().undoStack()->undo();
    EXPECT_EQ(sheet.components, landed.components);
    EXPECT_EQ(sheet.nets, landed.nets);
}
