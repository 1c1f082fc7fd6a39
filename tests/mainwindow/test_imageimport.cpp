// File > Import > Image in the window: the detector process, the pipeline on its worker thread,
// the progress dialog, cancelling, and the import landing on the sheet. The detector is the
// stand-in script shipped beside the executable, or a small fake written by the test.
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include "bom/bomimporterdialog.h"
#include "drawnsheet.h"
#include "helpers_archive.h"
#include "helpers_dialogs.h"
#include "helpers_window.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/imageimportcontroller.h"
#include "mainwindow/importdestinationdialog.h"
#include "mainwindow/mainwindow.h"
#include "model/netlistload.h"
#include "model/project.h"
#include "phase3/imagecodecs.h"
#include "session/projectsession.h"
#include "session/stagedbomrow.h"

#include <opencv2/imgproc.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace {

// Writes the drawn divider and, beside it, the detections the stand-in detector hands over.
// With `doubtfulMeeting`, two loose thick wires cross beside the divider under a dot hardly wider
// than they are: a meeting the pipeline cannot tell apart.
bool writeDrawnDivider(const QString& imagePath, bool doubtfulMeeting = false)
{
    DrawnSheet sheet = dividerSheet("4k7", "100n");
    if (doubtfulMeeting) {
        cv::rectangle(sheet.image, cv::Rect(30, 378, 100, 4), cv::Scalar::all(0), cv::FILLED);
        cv::rectangle(sheet.image, cv::Rect(78, 330, 4, 100), cv::Scalar::all(0), cv::FILLED);
        cv::circle(sheet.image, {80, 380}, 4, cv::Scalar::all(0), cv::FILLED);
    }
    if (!phase3::writeImage(QFile::encodeName(imagePath).toStdString(), sheet.image))
        return false;
    const QFileInfo info(imagePath);
    QFile f(info.absolutePath() + '/' + info.completeBaseName() + ".refdes.json");
    return f.open(QIODevice::WriteOnly) && f.write(sheet.sidecar()) > 0;
}

// Writes `sheet` and, beside it, the detections the stand-in detector hands over.
bool writeSheet(const DrawnSheet& sheet, const QString& imagePath)
{
    if (!phase3::writeImage(QFile::encodeName(imagePath).toStdString(), sheet.image))
        return false;
    const QFileInfo info(imagePath);
    QFile f(info.absolutePath() + '/' + info.completeBaseName() + ".refdes.json");
    return f.open(QIODevice::WriteOnly) && f.write(sheet.sidecar()) > 0;
}

// Pin partition of the parts with a reference of their own (power ports left out), by net name.
std::map<QString, std::set<QString>> referencedPartition(const Project& project)
{
    std::map<QString, std::set<QString>> partition;
    for (const Net& net : project.nets)
        for (const auto& member : net.pins)
            if (!member.first.isEmpty() && !member.first.startsWith('#'))
                partition[net.name].insert(member.first + '.' + member.second);
    return partition;
}

// True when `p` lies on a segment of `line`.
bool onPolyline(const QList<QPointF>& line, const QPointF& p)
{
    for (qsizetype i = 1; i < line.size(); ++i) {
        const QPointF a = line.at(i - 1);
        const QPointF b = line.at(i);
        const bool vertical = qFuzzyCompare(a.x() + 1, b.x() + 1) && qFuzzyCompare(p.x() + 1, a.x() + 1);
        const bool horizontal = qFuzzyCompare(a.y() + 1, b.y() + 1) && qFuzzyCompare(p.y() + 1, a.y() + 1);
        if ((vertical && p.y() >= std::min(a.y(), b.y()) - 1e-6 && p.y() <= std::max(a.y(), b.y()) + 1e-6) ||
            (horizontal && p.x() >= std::min(a.x(), b.x()) - 1e-6 && p.x() <= std::max(a.x(), b.x()) + 1e-6))
            return true;
    }
    return false;
}

// The staging dialog of the import road: records its rows (a power port by its net name),
// resolves them from the libraries (Fetch All; no supplier is set up) and imports them.
DialogAnswerer::Answer stageAndImport(QStringList* staged)
{
    return [staged](QWidget* w) {
        auto* dialog = qobject_cast<BomImporterDialog*>(w);
        ASSERT_NE(dialog, nullptr) << w->metaObject()->className();
        for (const StagedBomRow& row : dialog->currentRows())
            staged->append(row.isPowerRow ? row.value : row.sourceRefdes);
        QTest::mouseClick(dialog->findChild<QPushButton*>("fetchAllButton"), Qt::LeftButton);
        auto* import = dialog->findChild<QPushButton*>("importButton");
        EXPECT_TRUE(import->isEnabled());
        QTest::mouseClick(import, Qt::LeftButton);
    };
}

// The destination dialog: records the proposed sheet name and takes it for a new sheet.
DialogAnswerer::Answer newSheetAsProposed(QString* proposed)
{
    return [proposed](QWidget* w) {
        auto* dialog = qobject_cast<ImportDestinationDialog*>(w);
        ASSERT_NE(dialog, nullptr) << w->metaObject()->className();
        *proposed = dialog->nameEdit()->text();
        dialog->newSheetButton()->setChecked(true);
        dialog->accept();
    };
}

// The destination dialog: checks the proposed sheet name, then merges into the open sheet or
// cancels.
DialogAnswerer::Answer mergeOrCancel(bool merge, QString* proposed)
{
    return [merge, proposed](QWidget* w) {
        auto* dialog = qobject_cast<ImportDestinationDialog*>(w);
        ASSERT_NE(dialog, nullptr) << w->metaObject()->className();
        *proposed = dialog->nameEdit()->text();
        if (merge) {
            dialog->mergeButton()->setChecked(true);
            dialog->accept();
        } else {
            dialog->reject();
        }
    };
}

// The progress dialog is window-modal but shown without blocking: the answerer leaves it be.
DialogAnswerer::Answer leaveProgressOpen()
{
    return [](QWidget*) {};
}

class ImageImportTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // The detectors of these tests are plain Python: the system's interpreter runs them,
        // whichever the search path offers.
        QSettings().setValue("import/python", QStandardPaths::findExecutable("python3"));
        createWindow();
        window->session().newProject();
        QString error;
        ASSERT_TRUE(window->session().saveAs(isolated->root() + "/board.scprj", &error)) << error.toStdString();
        imagePath = isolated->root() + "/pictures/divider.png";
        QDir().mkpath(isolated->root() + "/pictures");
        ASSERT_TRUE(writeDrawnDivider(imagePath));
        controller = &window->imageImport();
        QObject::connect(controller, &ImageImportController::progressChanged, [this](int v) { progress.append(v); });
        QObject::connect(controller, &ImageImportController::importEnded, [this](bool landed) {
            ended = true;
            this->landed = landed;
        });
    }

    // The stand-in detector where the application looks for it.
    void installStandIn()
    {
        QDir().mkpath(isolated->applicationFolder() + "/scripts");
        ASSERT_TRUE(QFile::copy(QStringLiteral(KELVORA_SOURCE_DIR "/scripts/test_mono_paddle_vl_v4.py"),
                                isolated->applicationFolder() + "/scripts/test_mono_paddle_vl_v4.py"));
    }

    // A fake detector at an absolute path set in the preferences.
    void useFakeDetector(const QByteArray& python)
    {
        const QString path = isolated->root() + "/fake_detector.py";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("import sys, os, time\n" + python);
        f.close();
        QSettings().setValue("import/detectorScript", path);
    }

    bool waitForEnd()
    {
        return QTest::qWaitFor([this] { return ended; }, 40000);
    }
    QString outDir() const { return isolated->root() + "/board_files/imports/divider"; }
    QAction* action() const { return window->actions().action(ActionId::ImportImage); }

    ImageImportController* controller = nullptr;
    QString imagePath;
    QList<int> progress;
    bool ended = false;
    bool landed = false;
};

} // namespace

TEST_F(ImageImportTest, DrawnSchematicLandsOnTheSheetWithItsNetsAndBackdrop)
{
    // As the shipped program finds it: the stand-in beside the executable, no folder set by hand.
    ProjectSession::setApplicationFolder(QString());
    ASSERT_TRUE(QFile::exists(QStringLiteral(KELVORA_BIN_DIR "/scripts/test_mono_paddle_vl_v4.py")));
    ASSERT_TRUE(action()->isEnabled());
    QStringList staged;
    QString proposed;
    DialogAnswerer answers;
    answers.then(DialogAnswerer::chooseFile(imagePath))
        .then(leaveProgressOpen())
        .then(stageAndImport(&staged))
        .then(newSheetAsProposed(&proposed));
    action()->trigger();
    EXPECT_FALSE(action()->isEnabled()); // while the import runs
    ASSERT_TRUE(waitForEnd()) << answers.seen().join('\n').toStdString();
    EXPECT_TRUE(landed) << answers.seen().join('\n').toStdString();
    EXPECT_EQ(answers.pending(), 0) << answers.seen().join('\n').toStdString();
    EXPECT_EQ(answers.seen().size(), 4) << answers.seen().join('\n').toStdString(); // no warning
    EXPECT_TRUE(action()->isEnabled());
    EXPECT_EQ(controller->progressDialog(), nullptr);

    // The detector's reports, at least 80 for the pipeline, its own values, 100 at the end.
    ASSERT_FALSE(progress.isEmpty());
    QStringList shown;
    for (int v : progress)
        shown.append(QString::number(v));
    for (qsizetype i = 1; i < progress.size(); ++i)
        EXPECT_GT(progress[i], progress[i - 1]) << "progress went down or repeated: " << shown.join(' ').toStdString();
    for (int v : {0, 5, 30, 60, 75, 80, 100})
        EXPECT_TRUE(progress.contains(v)) << v;
    EXPECT_GT(progress.size(), 8); // the pipeline's own reports arrived between 80 and 100

    // The run's files stay in the import's folder beside the project.
    for (const char* name : {"divider.refdes.json", "divider.bom.csv", "divider.netlist.json", "divider_raw.png"})
        EXPECT_TRUE(QFile::exists(outDir() + '/' + name)) << name;

    // The ground symbols carry no text: they stage under the name the pipeline gave their net.
    staged.sort();
    EXPECT_EQ(staged, QStringList({"C1", "GND", "R1", "R2", "VCC"}));
    // The sheet is named after the picture, in the window and in the saved project.
    EXPECT_EQ(proposed, "divider");
    const Project* project = window->session().project();
    ASSERT_NE(project, nullptr);
    ASSERT_GE(project->currentSheet, 0);
    EXPECT_EQ(project->sheets.at(project->currentSheet).name, "divider");
    QStringList entries;
    for (const auto& [name, bytes] : readZip(isolated->root() + "/board.scprj"))
        entries.append(name);
    EXPECT_TRUE(entries.contains("schematics/divider.netlist.json")) << entries.join(' ').toStdString();

    // Every part on KiCad's 1.27 mm connection grid, its own point and each pin's (scene units
    // are tenths of a millimetre).
    const auto onGrid = [](const QPointF& p) {
        const auto on = [](double v) { return std::abs(v / 12.7 - std::round(v / 12.7)) < 1e-6; };
        return on(p.x()) && on(p.y());
    };
    for (const Component& c : project->components) {
        EXPECT_TRUE(onGrid(c.xy)) << c.refdes.toStdString() << " at " << c.xy.x() << "," << c.xy.y();
        for (const ComponentPin& pin : c.pins)
            EXPECT_TRUE(onGrid(pin.wireXy)) << c.refdes.toStdString() << "." << pin.number.toStdString() << " at "
                                            << pin.wireXy.x() << "," << pin.wireXy.y();
    }

    // The sheet holds the drawn parts and nets, over the copy of the picture.
    QStringList refs;
    for (const Component& c : project->components)
        if (!c.refdes.startsWith('#'))
            refs.append(c.refdes);
    refs.sort();
    EXPECT_EQ(refs, QStringList({"C1", "R1", "R2"}));
    std::map<QString, std::set<QString>> partition;
    for (const Net& net : project->nets)
        for (const auto& member : net.pins)
            if (!member.first.startsWith('#'))
                partition[net.name].insert(member.first + '.' + member.second);
    std::set<std::set<QString>> groups;
    for (const auto& [name, members] : partition)
        groups.insert(members);
    EXPECT_TRUE(groups.count({"R1.1"})) << "supply net";
    EXPECT_TRUE(groups.count({"C1.1", "R1.2", "R2.1"})) << "divider tap";
    EXPECT_TRUE(groups.count({"C1.2", "R2.2"})) << "both grounds";
    EXPECT_FALSE(project->image.isNull());
    EXPECT_EQ(QFileInfo(project->imagePath).absoluteFilePath(),
              QFileInfo(outDir() + "/divider_raw.png").absoluteFilePath());
    EXPECT_TRUE(window->statusBar()->currentMessage().startsWith("Added sheet divider"))
        << window->statusBar()->currentMessage().toStdString();

    // The same nets, by name and members, as the command-line pipeline gives for the picture.
    QProcess cli;
    cli.start(QStringLiteral(KELVORA_BIN_DIR "/kelvora"),
              {"--phase3-test", isolated->root() + "/pictures/divider.refdes.json", isolated->root() + "/cli.bom.csv",
               isolated->root() + "/cli.netlist.json", "--phase3-image", imagePath});
    ASSERT_TRUE(cli.waitForFinished(60000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    Project pipeline;
    QString error;
    ASSERT_TRUE(loadNetlistJson(isolated->root() + "/cli.netlist.json", pipeline, &error)) << error.toStdString();
    EXPECT_EQ(referencedPartition(*project), referencedPartition(pipeline));

    // Its wires landed too, each end on a pin of its net or on another wire of it; each power
    // port sits on the net it names.
    QMap<QString, QList<QPointF>> pinsOfNet;
    for (const Component& c : project->components)
        for (const ComponentPin& pin : c.pins)
            if (!pin.net.isEmpty())
                pinsOfNet[pin.net].append(pin.wireXy);
    for (const Net& net : project->nets) {
        SCOPED_TRACE(net.name.toStdString());
        EXPECT_FALSE(net.segments.isEmpty());
        for (qsizetype i = 0; i < net.segments.size(); ++i) {
            const QList<QPointF>& line = net.segments.at(i);
            ASSERT_GE(line.size(), 2);
            for (const QPointF& end : {line.first(), line.last()}) {
                bool joined = false;
                for (const QPointF& pin : pinsOfNet.value(net.name))
                    joined = joined || QLineF(pin, end).length() < 1e-6;
                for (qsizetype j = 0; j < net.segments.size() && !joined; ++j)
                    joined = j != i && onPolyline(net.segments.at(j), end);
                EXPECT_TRUE(joined) << end.x() << "," << end.y();
            }
        }
    }
    int ports = 0;
    for (const Component& c : project->components) {
        if (c.cls != "gnd" && c.cls != "pwr")
            continue;
        ++ports;
        ASSERT_EQ(c.pins.size(), 1);
        EXPECT_EQ(c.pins.first().net, c.value) << c.refdes.toStdString();
        const int net = project->indexOfNet(c.value);
        ASSERT_GE(net, 0) << c.value.toStdString();
        EXPECT_TRUE(project->nets.at(net).pins.contains({c.refdes, c.pins.first().number})) << c.refdes.toStdString();
    }
    EXPECT_EQ(ports, 3);
}

// A picture the pipeline reads only in part still lands, and the import says what is missing
// and where to look.
TEST_F(ImageImportTest, PinsNoWireJoinsAreReported)
{
    installStandIn();
    DrawnSheet unfinished(420, 480);
    unfinished.supply("VCC", {200, 60});
    unfinished.wire({200, 60}, {200, 100});
    unfinished.part("resistor", "R1", "10k", {200, 100});
    unfinished.wire({200, 180}, {200, 260});
    unfinished.part("resistor", "R2", "4k7", {200, 260});
    unfinished.ground({200, 400}); // the wire from R2 down to it was never drawn
    DrawnSheet blank(420, 480);
    blank.part("resistor", "R1", "10k", {200, 100});
    blank.image.setTo(cv::Scalar::all(255));
    const struct
    {
        const char* name;
        DrawnSheet sheet;
        QString message;
    } cases[] = {
        {"a part left unwired", unfinished, "2 of the 6 pins found are not joined to any other pin: R2.2, GND port."},
        {"no wire at all", blank,
         "The pipeline found no wires in the picture, so its 1 parts landed without connections."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = isolated->root() + "/pictures/" + c.name + ".png";
        ASSERT_TRUE(writeSheet(c.sheet, path));
        ended = false;
        QStringList staged;
        QString proposed;
        DialogAnswerer answers;
        answers.then(leaveProgressOpen())
            .then(stageAndImport(&staged))
            .then(mergeOrCancel(true, &proposed))
            .then(DialogAnswerer::clickButton(QMessageBox::Ok));
        controller->importImageFile(path);
        ASSERT_TRUE(waitForEnd());
        EXPECT_TRUE(landed);
        ASSERT_EQ(answers.seen().size(), 4) << answers.seen().join('\n').toStdString();
        const QString shown = answers.seen().last();
        EXPECT_TRUE(shown.startsWith("Import Image: " + c.message)) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QDir::toNativeSeparators(isolated->root() + "/board_files/imports/" +
                                                            QFileInfo(path).completeBaseName() + "/debug")))
            << shown.toStdString();
    }
}

// A meeting the pipeline could not judge lands as judged, and the status bar says where it is.
TEST_F(ImageImportTest, JunctionsLeftInDoubtAreNamedInTheStatusBar)
{
    ASSERT_TRUE(writeDrawnDivider(imagePath, true));
    installStandIn();
    QStringList staged;
    QString proposed;
    DialogAnswerer answers;
    answers.then(DialogAnswerer::chooseFile(imagePath))
        .then(leaveProgressOpen())
        .then(stageAndImport(&staged))
        .then(mergeOrCancel(true, &proposed));
    action()->trigger();
    ASSERT_TRUE(waitForEnd()) << answers.seen().join('\n').toStdString();
    EXPECT_TRUE(landed) << answers.seen().join('\n').toStdString();
    EXPECT_EQ(answers.seen().size(), 4) << answers.seen().join('\n').toStdString(); // no message box
    const QString message = window->statusBar()->currentMessage();
    EXPECT_TRUE(message.startsWith("Image import: 1 junction(s) to check: ambiguous junction at (80, 380)"))
        << message.toStdString();
}

TEST_F(ImageImportTest, CancellingTheDestinationShowsNothingMore)
{
    installStandIn();
    for (bool merge : {true, false}) {
        SCOPED_TRACE(merge ? "landed first" : "cancelled at the destination");
        // A second import of the same picture reuses its folder.
        const qsizetype before = window->session().project()->components.size();
        ended = false;
        QStringList staged;
        QString proposed;
        DialogAnswerer answers;
        answers.then(leaveProgressOpen()).then(stageAndImport(&staged)).then(mergeOrCancel(merge, &proposed));
        controller->importImageFile(imagePath);
        ASSERT_TRUE(waitForEnd());
        QTest::qWait(100);
        EXPECT_EQ(landed, merge);
        EXPECT_EQ(answers.seen().size(), 3) << answers.seen().join('\n').toStdString(); // no warning
        EXPECT_EQ(window->session().project()->components.size() > before, merge);
    }
}

TEST_F(ImageImportTest, DetectorFailuresAreExplainedAndProgressOnlyRises)
{
    struct Case
    {
        const char* name;
        QByteArray script;
        QString message; // %1: the expected sidecar path
        QList<int> progress;
    };
    const QString sidecar = outDir() + "/divider.refdes.json";
    const Case cases[] = {
        {"exit code without words", "sys.exit(3)\n", "Phase 2 exited with code 3.", {0}},
        {"its standard error, trimmed", "sys.stderr.write('  model missing\\n')\nsys.exit(1)\n", "model missing", {0}},
        {"clean exit without sidecar",
         "sys.exit(0)\n",
         "Phase 2 succeeded but no sidecar was found at:\n" + sidecar,
         {0}},
        {"progress lines",
         "for line in ['PROGRESS 40 of 100', 'progress 60', 'PROGRESS 50%', 'PROGRESS -5', 'PROGRESS 30',\n"
         "             'PROGRESS 150\\r']:\n"
         "    print(line, flush=True)\n"
         "sys.stdout.write('PROGRESS 7')\nsys.exit(2)\n",
         "Phase 2 exited with code 2.",
         {0, 40, 100}},
        {"a split line counts once it ends",
         "sys.stdout.write('PROGR'); sys.stdout.flush(); time.sleep(0.2)\nprint('ESS 55', flush=True)\nsys.exit(4)\n",
         "Phase 2 exited with code 4.",
         {0, 55}},
        {"unreadable sidecar fails the pipeline",
         "d = sys.argv[sys.argv.index('--out-dir') + 1]\n"
         "open(os.path.join(d, 'divider.refdes.json'), 'w').write('{not json')\n",
         "Phase 3 failed:\n",
         {0, 80, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useFakeDetector(c.script);
        progress.clear();
        ended = false;
        DialogAnswerer answers;
        answers.then(leaveProgressOpen()).then(DialogAnswerer::clickButton(QMessageBox::Ok));
        controller->importImageFile(imagePath);
        ASSERT_TRUE(waitForEnd());
        EXPECT_TRUE(QTest::qWaitFor([&] { return answers.pending() == 0; }, 5000));
        ASSERT_EQ(answers.seen().size(), 2) << answers.seen().join('\n').toStdString();
        EXPECT_TRUE(answers.seen().at(1).startsWith("Import Image: " + c.message))
            << answers.seen().at(1).toStdString();
        // A detector that ran and failed is named with the interpreter it ran under.
        if (QLatin1String(c.name) != QLatin1String("clean exit without sidecar") && !c.message.startsWith("Phase 3"))
            EXPECT_TRUE(answers.seen().at(1).endsWith(
                "\n\nThe detector ran under " +
                QDir::toNativeSeparators(QSettings().value("import/python").toString()) + "."))
                << answers.seen().at(1).toStdString();
        EXPECT_EQ(progress, c.progress);
        EXPECT_FALSE(landed);
        EXPECT_TRUE(action()->isEnabled());
        EXPECT_FALSE(controller->isRunning());
    }
}

// A detector that floods either of its outputs or hangs leaves the window alive, holding little
// of what it wrote, and ends the import with a message of a few lines.
TEST_F(ImageImportTest, AFloodingOrSilentDetectorEndsWithAShortMessage)
{
    const std::chrono::milliseconds limit = ImageImportController::detectorSilenceLimit();
    const std::shared_ptr<void> restoreLimit(nullptr,
                                             [limit](void*) { ImageImportController::setDetectorSilenceLimit(limit); });
    // Long enough for the interpreter to start on a busy machine (the flooding cases must not
    // be taken for silence before their first byte), short enough for the silent case.
    ImageImportController::setDetectorSilenceLimit(std::chrono::seconds(6));
    const QString ranUnder =
        "\n\nThe detector ran under " + QDir::toNativeSeparators(QSettings().value("import/python").toString()) + ".";
    const QString errorLines = [] {
        QStringList lines;
        for (int i = 81; i <= 100; ++i)
            lines.append(QStringLiteral("line %1").arg(i));
        return lines.join('\n');
    }();
    const struct
    {
        const char* name;
        QByteArray script;
        QString message;
        QList<int> progress;
    } cases[] = {
        // 200 MB on standard error in lines, then the last hundred lines that say what went wrong.
        {"standard error flooded",
         "chunk = b'x' * 1000 + b'\\n'\n"
         "for _ in range(200 * 1024):\n"
         "    sys.stderr.buffer.write(chunk)\n"
         "for i in range(1, 101):\n"
         "    sys.stderr.buffer.write(b'line %d\\n' % i)\n"
         "sys.exit(1)\n",
         "The detector wrote 205005592 bytes on standard error; the last lines:\n" + errorLines + ranUnder,
         {0}},
        // One line of 200 MB: never a report, and the report after it still counts.
        {"standard output flooded without a line break",
         "sys.stdout.write('PROGRESS 20\\n')\n"
         "for _ in range(200):\n"
         "    sys.stdout.write('9' * (1024 * 1024))\n"
         "sys.stdout.write('\\nPROGRESS 60\\n')\nsys.stdout.flush()\nsys.exit(2)\n",
         "Phase 2 exited with code 2." + ranUnder,
         {0, 20, 60}},
        // A line that never ends, cut short in the box.
        {"standard error of one endless line",
         "sys.stderr.write('E' * (50 * 1024 * 1024))\nsys.exit(3)\n",
         "The detector wrote 52428800 bytes on standard error; the last lines:\n" + QString(100, 'E') +
             QStringLiteral("\u2026") + ranUnder,
         {0}},
        {"silent after its first report",
         "print('PROGRESS 10', flush=True)\ntime.sleep(60)\n",
         "The detector said nothing for 6 seconds and was stopped." + ranUnder,
         {0, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useFakeDetector(c.script);
        progress.clear();
        ended = false;
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        DialogAnswerer answers;
        answers.then(leaveProgressOpen()).then(DialogAnswerer::clickButton(QMessageBox::Ok));
        // Waited for in an event loop of its own: a test's polling wait would read one piece of
        // the detector's output per ten milliseconds, where the window reads them as they come.
        {
            QEventLoop loop;
            QObject::connect(controller, &ImageImportController::importEnded, &loop, &QEventLoop::quit);
            QTimer::singleShot(60000, &loop, &QEventLoop::quit);
            controller->importImageFile(imagePath);
            if (!ended)
                loop.exec();
        }
        ASSERT_TRUE(ended);
        EXPECT_TRUE(QTest::qWaitFor([&] { return answers.pending() == 0; }, 5000));
        ASSERT_EQ(answers.seen().size(), 2) << answers.seen().join('\n').left(2000).toStdString();
        EXPECT_EQ(answers.seen().at(1), "Import Image: " + c.message) << answers.seen().at(1).left(2000).toStdString();
        EXPECT_EQ(progress, c.progress);
        EXPECT_FALSE(controller->isRunning());
        EXPECT_TRUE(action()->isEnabled());
        // Each detector wrote 50 to 200 MB; the window held a small part of it at any time.
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 48 * 1024) << "peak grew by KB";
    }
}

TEST_F(ImageImportTest, CancelIsReportedAsCancelledInEitherPhase)
{
    // Phase 2: the detector is killed, and no failure is shown.
    useFakeDetector("print('PROGRESS 10', flush=True)\ntime.sleep(30)\n");
    {
        DialogAnswerer answers;
        answers.then(leaveProgressOpen());
        const auto hook =
            QObject::connect(controller, &ImageImportController::progressChanged, controller, [this](int v) {
                if (v == 10)
                    emit controller->progressDialog()->canceled();
            });
        controller->importImageFile(imagePath);
        ASSERT_TRUE(waitForEnd());
        QTest::qWait(100);
        EXPECT_EQ(answers.seen().size(), 1) << answers.seen().join('\n').toStdString();
        EXPECT_EQ(window->statusBar()->currentMessage(), "Image import cancelled.");
        EXPECT_TRUE(action()->isEnabled());
        QObject::disconnect(hook);
    }

    // Phase 3: the dialog closes at once; the pipeline runs to its end, and its outcome is dropped.
    installStandIn();
    QSettings().remove("import/detectorScript");
    ended = false;
    DialogAnswerer answers;
    answers.then(leaveProgressOpen());
    QObject::connect(controller, &ImageImportController::progressChanged, controller, [this](int v) {
        if (v == 80)
            QTimer::singleShot(0, controller, [this] { emit controller->progressDialog()->canceled(); });
    });
    controller->importImageFile(imagePath);
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(controller->progressDialog(), nullptr);
    EXPECT_TRUE(action()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([this] { return QFile::exists(outDir() + "/divider.netlist.json"); }, 120000));
    QTest::qWait(300);
    EXPECT_EQ(answers.seen().size(), 1) << answers.seen().join('\n').toStdString(); // no staging dialog
    EXPECT_TRUE(window->session().project()->components.isEmpty());
    EXPECT_LT(progress.last(), 100);
}

TEST_F(ImageImportTest, ClosingTheWindowDuringThePipelineLeavesTheWorkerNothingToTouch)
{
    installStandIn();
    DialogAnswerer answers;
    answers.then(leaveProgressOpen());
    QObject::connect(controller, &ImageImportController::progressChanged, controller, [this](int v) {
        if (v == 80)
            QTimer::singleShot(0, [this] { window.reset(); });
    });
    controller->importImageFile(imagePath);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window; }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return QFile::exists(outDir() + "/divider.netlist.json"); }, 120000));
    QTest::qWait(300); // the worker's last posts would land here
    EXPECT_FALSE(ended);
}

// A picture claiming more pixels than the pipeline takes is refused from its header before the
// detector is started on it.
TEST_F(ImageImportTest, PictureBombIsRefusedBeforeTheDetectorRuns)
{
    installStandIn();
    std::vector<unsigned char> jpeg = phase3::encodeImage(".jpg", cv::Mat(64, 64, CV_8UC3, cv::Scalar::all(255)), {});
    const unsigned char startOfFrame[] = {0xff, 0xc0};
    const auto frame = std::search(jpeg.begin(), jpeg.end(), std::begin(startOfFrame), std::end(startOfFrame));
    ASSERT_NE(frame, jpeg.end());
    for (int i : {5, 7}) { // height, then width: 14142 each
        frame[i] = 14142 >> 8;
        frame[i + 1] = 14142 & 0xff;
    }
    const QString bomb = isolated->root() + "/pictures/bomb.jpg";
    QFile f(bomb);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(jpeg.data()), qint64(jpeg.size()));
    f.close();

    DialogAnswerer answers;
    answers.then(DialogAnswerer::clickButton(QMessageBox::Ok));
    controller->importImageFile(bomb);
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_EQ(answers.seen().at(0),
              "Import Image: Cannot import bomb.jpg:\nphase3::decodeSchematicImage: " + bomb +
                  " is 14142 x 14142 pixels, more than the limit of 50 megapixels");
    EXPECT_FALSE(controller->isRunning());
    EXPECT_FALSE(QFileInfo::exists(isolated->root() + "/board_files/imports/bomb"));
}

TEST_F(ImageImportTest, PreconditionsAreExplained)
{
    // No detector anywhere the application looks: a script in a parent folder does not count,
    // nor does a relative path in the preferences.
    QDir().mkpath(isolated->root() + "/scripts");
    QFile::copy(QStringLiteral(KELVORA_SOURCE_DIR "/scripts/test_mono_paddle_vl_v4.py"),
                isolated->root() + "/scripts/test_mono_paddle_vl_v4.py");
    QString whyNot;
    EXPECT_EQ(ImageImportController::locateDetectorScript(&whyNot), QString());
    // The message names the folders searched, beside the application.
    EXPECT_EQ(whyNot,
              "Could not locate test_mono_paddle_vl_v4.py. Looked in:\n" +
                  QDir::toNativeSeparators(isolated->applicationFolder() + "/windows-py-venv/Lib/site-packages") +
                  "\n" + QDir::toNativeSeparators(isolated->applicationFolder() + "/scripts") +
                  "\n\nInstall the detector there, or choose its script under Edit > Preferences > General > "
                  "Detector script.");
    {
        DialogAnswerer answers;
        answers.then(DialogAnswerer::clickButton(QMessageBox::Ok));
        controller->importImageFile(imagePath);
        ASSERT_EQ(answers.seen().size(), 1);
        EXPECT_EQ(answers.seen().at(0), "Import Image: " + whyNot);
    }
    QSettings().setValue("import/detectorScript", "scripts/test_mono_paddle_vl_v4.py");
    EXPECT_EQ(ImageImportController::locateDetectorScript(&whyNot), QString());
    EXPECT_EQ(whyNot,
              "The detector script set in Edit > Preferences > General is not an absolute path to a file:\n" +
                  QDir::toNativeSeparators("scripts/test_mono_paddle_vl_v4.py"));
    QSettings().setValue("import/detectorScript", isolated->root() + "/scripts/test_mono_paddle_vl_v4.py");
    EXPECT_EQ(ImageImportController::locateDetectorScript(), isolated->root() + "/scripts/test_mono_paddle_vl_v4.py");

    // A project never saved has no folder for the import's files: the user is asked where it goes.
    window->session().newProject();
    DialogAnswerer answers;
    answers.then(DialogAnswerer::cancel());
    controller->importImageFile(imagePath);
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_EQ(answers.seen().at(0),
              "Import Image: The image import keeps its files beside the project file. Choose "
              "where to save the project now?");
    EXPECT_FALSE(controller->isRunning());
}

TEST_F(ImageImportTest, UnsavedChangesBeforeTheImportAreSavedKeptOrDropped)
{
    // The unsaved-changes question before the import: Discard brings the project back to its
    // saved file, Save writes the change, Cancel keeps it unsaved and stops.
    const struct
    {
        QMessageBox::StandardButton answer;
        bool netAfter;   // the unsaved net is still in the open project
        bool dirtyAfter; // the dirty mark
        bool netOnDisk;  // the net is in the project file
        bool goesOn;     // the import goes on (here to say it finds no detector)
    } rows[] = {
        {QMessageBox::Discard, false, false, false, true},
        {QMessageBox::Save, true, false, true, true},
        {QMessageBox::Cancel, true, true, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.answer));
        QString error;
        ASSERT_TRUE(window->openProject(isolated->root() + "/board.scprj", &error)) << error.toStdString();
        Project* project = window->session().project();
        project->nets.erase(std::remove_if(project->nets.begin(), project->nets.end(),
                                           [](const Net& n) { return n.name == "UNSAVED"; }),
                            project->nets.end());
        ASSERT_TRUE(window->session().save(&error)) << error.toStdString();
        Net net;
        net.name = "UNSAVED";
        net.userNamed = true;
        net.segments = {{QPointF(0, 0), QPointF(127, 0)}};
        project->nets.push_back(net);
        project->dirty = true;

        DialogAnswerer answers;
        answers.then(DialogAnswerer::clickButton(row.answer));
        if (row.goesOn)
            answers.then(DialogAnswerer::clickButton(QMessageBox::Ok));
        controller->importImageFile(imagePath);
        ASSERT_EQ(answers.seen().size(), row.goesOn ? 2 : 1);
        EXPECT_EQ(answers.seen().at(0), "Unsaved changes: The project has unsaved changes. Save before continuing?");
        if (row.goesOn)
            EXPECT_TRUE(answers.seen().at(1).startsWith("Import Image: Could not locate"))
                << answers.seen().at(1).toStdString();
        EXPECT_FALSE(controller->isRunning());

        const Project* after = window->session().project();
        ASSERT_NE(after, nullptr);
        const auto hasNet = [](const Project& p) {
            return std::any_of(p.nets.begin(), p.nets.end(), [](const Net& n) { return n.name == "UNSAVED"; });
        };
        EXPECT_EQ(hasNet(*after), row.netAfter);
        EXPECT_EQ(window->session().isDirty(), row.dirtyAfter);
        EXPECT_EQ(window->session().projectPath(), isolated->root() + "/board.scprj");

        // What the project file holds, read back once the change is let go.
        window->session().project()->dirty = false;
        window->session().undoStack()->setClean();
        ASSERT_TRUE(window->openProject(isolated->root() + "/board.scprj", &error)) << error.toStdString();
        EXPECT_EQ(hasNet(*window->session().project()), row.netOnDisk);
    }
}

TEST_F(ImageImportTest, ADetectorThatCannotStartNamesItsInterpreterAndWhatChoseIt)
{
    useFakeDetector("sys.exit(0)\n");
    const QString settingsFile = QDir::toNativeSeparators(QSettings().fileName());
    const QString configured = isolated->root() + "/no-python/python3";
    const QString bundled = isolated->applicationFolder() + "/windows-py-venv/Scripts/python.exe";
    // The search path, first with a python3.10 that cannot be run, then with none.
    const QString found = isolated->root() + "/bin/python3.10";
    const QString onlyPython3 = isolated->root() + "/debian/python3";
    QDir().mkpath(isolated->root() + "/bin");
    QDir().mkpath(isolated->root() + "/empty");
    const QByteArray path = qgetenv("PATH");
    const std::shared_ptr<void> restorePath(nullptr, [path](void*) { qputenv("PATH", path); });
    const struct
    {
        const char* name;
        std::function<void()> arrange;
        QString origin;
    } cases[] = {
        {"python3.10 on the search path",
         [&] {
             QSettings().remove("import/python");
             QFile f(found);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("#!/no/such/interpreter\n");
             f.close();
             f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
             qputenv("PATH", QFile::encodeName(isolated->root() + "/bin"));
         },
         "The detector runs under " + QDir::toNativeSeparators(found) +
             ", found on the search path: no Python environment is shipped beside the application, and the "
             "setting \"import/python\" in " +
             settingsFile + " names no absolute path to another interpreter."},
        // A fresh Debian 12 has python3 alone.
        {"python3 alone on the search path",
         [&] {
             QDir().mkpath(QFileInfo(onlyPython3).absolutePath());
             QFile f(onlyPython3);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("#!/no/such/interpreter\n");
             f.close();
             f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
             qputenv("PATH", QFile::encodeName(QFileInfo(onlyPython3).absolutePath()));
         },
         "The detector runs under " + QDir::toNativeSeparators(onlyPython3) +
             ", found on the search path as python3 (there is no python3.10 there): no Python environment is "
             "shipped beside the application, and the setting \"import/python\" in " +
             settingsFile + " names no absolute path to another interpreter."},
        {"no Python on the search path", [&] { qputenv("PATH", QFile::encodeName(isolated->root() + "/empty")); },
         "Neither python3.10 nor python3 is on the search path, no Python environment is shipped beside the "
         "application, and the setting \"import/python\" in " +
             settingsFile + " names no absolute path to another interpreter."},
        {"an interpreter set in the settings", [&] { QSettings().setValue("import/python", configured); },
         "The detector runs under " + QDir::toNativeSeparators(configured) +
             ", chosen by the setting \"import/python\" in " + settingsFile + "."},
        // It wins over the setting; here it is a file that cannot be run.
        {"the bundled environment",
         [&] {
             QDir().mkpath(QFileInfo(bundled).absolutePath());
             QFile f(bundled);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("not a program");
         },
         "The detector runs under the Python environment shipped beside the application:\n" +
             QDir::toNativeSeparators(bundled)},
    };
    // The failure may come while the import starts, before its progress dialog is seen.
    const DialogAnswerer::Answer okOrLeaveOpen = [](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w))
            box->button(QMessageBox::Ok)->click();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        ended = false;
        DialogAnswerer answers;
        answers.then(okOrLeaveOpen).then(okOrLeaveOpen);
        controller->importImageFile(imagePath);
        ASSERT_TRUE(waitForEnd());
        const auto warnings = [&] { return answers.seen().filter("Failed to run Phase 2"); };
        ASSERT_TRUE(QTest::qWaitFor([&] { return !warnings().isEmpty(); }, 5000))
            << answers.seen().join('\n').toStdString();
        ASSERT_EQ(warnings().size(), 1);
        const QString shown = warnings().first();
        EXPECT_TRUE(shown.startsWith("Import Image: Failed to run Phase 2: ")) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith("\n\n" + c.origin)) << shown.toStdString();
        EXPECT_TRUE(action()->isEnabled());
    }
}

TEST_F(ImageImportTest, TheDetectorGetsNoKeyOfOurs)
{
    const QString dump = isolated->root() + "/detector.env";
    useFakeDetector("open(" + QByteArray("'") + dump.toUtf8() +
                    "', 'w').write('\\n'.join(k + '=' + v for k, v in os.environ.items()))\nsys.exit(3)\n");
    const QByteArray keys[] = {"MOUSER_API_KEY", "DIGIKEY_CLIENT_SECRET", "OCTOPART_API_KEY", "CSE_PASSWORD"};
    for (const QByteArray& key : keys)
        qputenv(key.constData(), "planted-" + key);
    DialogAnswerer answers;
    answers.then(leaveProgressOpen()).then(DialogAnswerer::clickButton(QMessageBox::Ok));
    controller->importImageFile(imagePath);
    const bool endedInTime = waitForEnd();
    for (const QByteArray& key : keys)
        qunsetenv(key.constData());
    ASSERT_TRUE(endedInTime);
    EXPECT_TRUE(QTest::qWaitFor([&] { return answers.pending() == 0; }, 5000));
    ASSERT_EQ(answers.seen().size(), 2);
    EXPECT_TRUE(answers.seen().at(1).startsWith("Import Image: Phase 2 exited with code 3.\n\n"))
        << answers.seen().at(1).toStdString();
    QFile f(dump);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList seen = QString::fromUtf8(f.readAll()).split('\n');
    EXPECT_TRUE(seen.filter("planted-").isEmpty()) << seen.join(' ').toStdString();
    EXPECT_FALSE(seen.filter(QRegularExpression("^PATH=")).isEmpty());
}
