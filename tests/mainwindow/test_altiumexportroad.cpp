// The Altium export of what the window's import road lands: every LTspice and SPICE fixture
// through File > Import, staged and sent to each destination (merged into the open sheet,
// replacing it, as a new sheet), then every sheet of stored projects. Each written document,
// read by the io tests' own reader, joins the sheet's pins exactly as the sheet does.
#include "bom/bomimporterdialog.h"
#include "helpers_altium.h"
#include "helpers_dialogs.h"
#include "helpers_window.h"

#include "helpers_kicad.h"
#include "io/ltspicefile.h"
#include "mainwindow/importdestinationdialog.h"
#include "mainwindow/mainwindow.h"
#include "model/componentclasses.h"
#include "model/project.h"
#include "session/acceptedstaging.h"
#include "session/importlanding.h"
#include "session/projectsession.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>

namespace {

QStringList spiceFixtures()
{
    QStringList files;
    for (const char* folder :
         {KELVORA_SOURCE_DIR "/tests/io/data/spice", KELVORA_SOURCE_DIR "/tests/cli/data/golden/inputs",
          KELVORA_SOURCE_DIR "/tests/fuzz/corpus/ltspice", KELVORA_SOURCE_DIR "/tests/fuzz/corpus/spice"}) {
        for (const QFileInfo& info : QDir(QString::fromLatin1(folder)).entryInfoList(QDir::Files, QDir::Name)) {
            if (ltspiceFileKind(info.filePath()) != LtspiceFileKind::None)
                files << info.filePath();
        }
    }
    return files;
}

class AltiumExportRoad : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        createWindow();
    }

    QAction* fileAction(const char* text)
    {
        return actionNamed(menuNamed(window.get(), QStringLiteral("&File")), QString::fromUtf8(text));
    }

    // Stages every row as it is proposed, accepted as resolved (no part data is fetched here): a
    // row without a symbol gets a two-pin connector, as a user picks one for a source the
    // library has no symbol for.
    static void stageAll(QWidget* w)
    {
        auto* dialog = qobject_cast<BomImporterDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        QAbstractItemModel* table = dialog->findChild<QTableView*>("stagingTable")->model();
        for (int r = 0; r < table->rowCount(); ++r) {
            const QModelIndex symbol = table->index(r, BomImporterDialog::SymbolColumn);
            if (symbol.data().toString().trimmed().isEmpty()) {
                table->setData(table->index(r, BomImporterDialog::FetchedColumn), Qt::Unchecked, Qt::CheckStateRole);
                table->setData(symbol, QStringLiteral("Device:Conn_01x02"));
            }
            dialog->setRowStatus(r, QStringLiteral("OK"));
        }
        auto* import = dialog->findChild<QPushButton*>("importButton");
        ASSERT_TRUE(import->isEnabled());
        import->click();
    }

    // The file through its import entry, landing at `mode` (merge into or replace sheet 0, or a
    // new sheet). What the reader could only guess is shown before staging.
    void importThroughMenu(const QString& path, int mode)
    {
        Project read;
        QString error;
        QString warning;
        ASSERT_TRUE(importLtspiceFile(path, &read, &error, &warning)) << error.toStdString();
        DialogAnswerer answers;
        answers.then(DialogAnswerer::chooseFile(path));
        if (!warning.isEmpty())
            answers.then(DialogAnswerer::clickButton(QMessageBox::Ok));
        answers.then(&AltiumExportRoad::stageAll).then([mode](QWidget* w) {
            auto* dialog = qobject_cast<ImportDestinationDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            QRadioButton* buttons[] = {dialog->mergeButton(), dialog->replaceButton(), dialog->newSheetButton()};
            buttons[mode]->setChecked(true);
            if (mode != ImportDestination::NewSheet)
                dialog->sheetCombo()->setCurrentIndex(0);
            dialog->accept();
        });
        const bool netlist = ltspiceFileKind(path) == LtspiceFileKind::Netlist;
        fileAction(netlist ? "SPICE Ne&tlist (.net, .cir, .sp)..." : "&LTspice Schematic (.asc)...")->trigger();
        EXPECT_EQ(answers.pending(), 0) << answers.seen().join(" | ").toStdString();
        if (!warning.isEmpty()) {
            EXPECT_TRUE(answers.seen().contains(QStringLiteral("Import LTspice Schematic: ") + warning))
                << answers.seen().join(" | ").toStdString();
        }
    }

    // The active sheet written by the session's Altium export and read back.
    ::testing::AssertionResult exportJoinsAsTheSheet()
    {
        QTemporaryDir out;
        QString error;
        if (!window->session().exportAltium(out.path(), QStringLiteral("sheet"), &error))
            return ::testing::AssertionFailure() << "export refused: " << error.toStdString();
        const QList<AltiumRecord> records = readSchDocRecords(QDir(out.path()).filePath("sheet.SchDoc"), &error);
        if (!error.isEmpty())
            return ::testing::AssertionFailure() << error.toStdString();
        return altiumSheetJoinsAs(records, *window->session().project());
    }
};

TEST_F(AltiumExportRoad, EverySpiceFixtureThroughEachDestination)
{
    const QStringList files = spiceFixtures();
    ASSERT_GE(files.size(), 15);
    const char* modes[] = {"merged into the open sheet", "replacing the open sheet", "as a new sheet"};
    for (const QString& path : files) {
        for (int mode = ImportDestination::Merge; mode <= ImportDestination::NewSheet; ++mode) {
            SCOPED_TRACE(QFileInfo(path).fileName().toStdString() + " " + modes[mode]);
            openDocument();
            const qsizetype before = window->session().project()->components.size();
            importThroughMenu(path, mode);
            ASSERT_FALSE(HasFatalFailure());
            const Project& landed = *window->session().project();
            EXPECT_FALSE(landed.components.isEmpty());
            if (mode == ImportDestination::Merge) {
                EXPECT_GT(landed.components.size(), before) << "the import joined the sheet's own parts";
            }
            EXPECT_TRUE(exportJoinsAsTheSheet());
        }
    }
}

// Stored projects of several sheets: each sheet as the export dialog hands it over.
TEST_F(AltiumExportRoad, EverySheetOfStoredProjects)
{
    int sheets = 0;
    for (const char* name : {"three_sheets_backdrop.scprj", "one_sheet.scprj", "unnamed_a3.scprj"}) {
        QString error;
        const QString path = QStringLiteral(KELVORA_SOURCE_DIR "/tests/cli/data/golden/inputs/") + QLatin1String(name);
        ASSERT_TRUE(window->session().open(path, nullptr, &error)) << name << ": " << error.toStdString();
        const int count = int(window->session().project()->sheets.size());
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(std::string(name) + " sheet " + std::to_string(i));
            if (i != window->session().project()->currentSheet) {
                ASSERT_TRUE(window->session().switchToSheet(i));
            }
            EXPECT_TRUE(exportJoinsAsTheSheet());
            ++sheets;
        }
    }
    EXPECT_GE(sheets, 5);
}

// The KiCad demos with a board and no sub-sheets, each the stem of a .kicad_pcb beside its
// .kicad_sch; empty when the demos are not installed.
QStringList flatKicadDemos()
{
    const QString demos = kicadDemosFolder();
    if (demos.isEmpty())
        return {};
    QStringList out;
    QDirIterator it(demos, {QStringLiteral("*.kicad_pcb")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo board(it.next());
        const QString sch = board.dir().filePath(board.completeBaseName() + QStringLiteral(".kicad_sch"));
        if (!QFileInfo::exists(sch))
            continue;
        const SNode file = parseKicadFile(sch);
        if (file.child(0) && file.child(0)->findAll("sheet").isEmpty())
            out << board.dir().filePath(board.completeBaseName());
    }
    out.sort();
    return out;
}

// Every flat KiCad demo as the command line and the window take it (imported into a new project,
// staging accepted), exported to Altium: read back by the tests' own reader, the document joins
// exactly the pins the landed sheet joins and the board's pads agree; KiCad's power flags are
// no component of it, as they are no part.
TEST_F(AltiumExportRoad, EveryFlatKicadDemoExportsWithItsNets)
{
    const QStringList demos = flatKicadDemos();
    if (demos.isEmpty())
        GTEST_SKIP() << "KiCad demos not installed (/usr/share/kicad/demos)";
    EXPECT_GE(demos.size(), 8);
    int flags = 0;
    for (const QString& stem : demos) {
        const QString name = QFileInfo(stem).fileName();
        SCOPED_TRACE(name.toStdString());
        ProjectSession& session = window->session();
        session.newProject();
        ImportLanding landing(session);
        landing.staging = [&session](Project* importSet, const QString&, QString* why) {
            return acceptStagedRows(importSet, session.libraries(), why) ? ImportOutcome::Done : ImportOutcome::Failed;
        };
        landing.chooseDestination = [](const QStringList&, const QString&, ImportDestination* choice) {
            *choice = ImportDestination{ImportDestination::Replace, 0, {}};
            return true;
        };
        Project importSet;
        QString error;
        ASSERT_TRUE(landing.readSchematic(stem + ".kicad_sch", &importSet, nullptr, &error)) << error.toStdString();
        ASSERT_EQ(landing.runImport(&importSet, name, QString(), &error), ImportOutcome::Done) << error.toStdString();

        QTemporaryDir out;
        ASSERT_TRUE(session.exportAltium(out.path(), name, &error)) << error.toStdString();
        const QList<AltiumRecord> records = readSchDocRecords(QDir(out.path()).filePath(name + ".SchDoc"), &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();

        EXPECT_TRUE(altiumSheetJoinsAs(records, *session.project()));
        QSet<QString> flagReferences;
        for (const Component& c : std::as_const(session.project()->components)) {
            if (isFlagClass(c.cls))
                flagReferences.insert(c.refdes);
        }
        flags += int(flagReferences.size());
        for (const AltiumRecord& r : records) {
            if (r.value(QStringLiteral("RECORD")) != QLatin1String("1"))
                continue;
            EXPECT_FALSE(flagReferences.contains(r.value(QStringLiteral("DESIGNATOR"))))
                << r.value(QStringLiteral("DESIGNATOR")).toStdString();
            EXPECT_FALSE(r.value(QStringLiteral("LIBREFERENCE")).contains(QLatin1String("PWR_FLAG")));
        }

        // The board's pads: its nets, pin for pin, wherever a part of the sheet has a pad.
        const QMap<QString, QString> pads = pcbPadNets(stem + ".kicad_pcb", &error);
        ASSERT_FALSE(pads.isEmpty()) << error.toStdString();
        const Partition sheet = readAltiumSheetNets(records).loose;
        const Partition board = partitionFromNets(pads);
        const QSet<QString> keys = partitionKeys(sheet) & partitionKeys(board);
        EXPECT_FALSE(keys.isEmpty());
        EXPECT_EQ(restrictPartition(sheet, keys), restrictPartition(board, keys))
            << partitionDifference(restrictPartition(board, keys), restrictPartition(sheet, keys)).toStdString();
    }
    EXPECT_GT(flags, 0) << "the demos have power flags to leave out";
}

} // namespace
