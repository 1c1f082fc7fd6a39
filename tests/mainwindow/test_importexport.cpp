// The window's import and export of other programs' files, driven from the File menu: the
// destination and export dialogs on their own, then whole roads with every dialog answered.
#include "bom/bomimporterdialog.h"
#include "canvas/schematicscene.h"
#include "helpers_dialogs.h"
#include "helpers_window.h"
#include "io/helpers_kicad.h"
#include "io/schematicformat.h"

#include "mainwindow/exportschematicdialog.h"
#include "mainwindow/importdestinationdialog.h"
#include "mainwindow/mainwindow.h"
#include "model/project.h"
#include "session/projectsession.h"
#include "symbols/symbollibrary.h"

#include <QUndoStack>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>

namespace {

TEST(ImportDestinationDialogTest, ChoicesAndWhatTheyEnable)
{
    ImportDestinationDialog withSheets({"Sheet1", "Power"}, QString());
    EXPECT_TRUE(withSheets.mergeButton()->isChecked());
    EXPECT_EQ(withSheets.mode(), 0);
    EXPECT_TRUE(withSheets.sheetCombo()->isEnabled());
    EXPECT_FALSE(withSheets.nameEdit()->isEnabled());
    EXPECT_EQ(withSheets.nameEdit()->text(), QStringLiteral("Sheet"));
    withSheets.sheetCombo()->setCurrentIndex(1);
    withSheets.replaceButton()->setChecked(true);
    EXPECT_EQ(withSheets.mode(), 1);
    EXPECT_EQ(withSheets.targetSheetIndex(), 1);
    withSheets.newSheetButton()->setChecked(true);
    withSheets.nameEdit()->setText(QStringLiteral("  Amp  "));
    EXPECT_EQ(withSheets.mode(), 2);
    EXPECT_EQ(withSheets.targetSheetIndex(), -1);
    EXPECT_FALSE(withSheets.sheetCombo()->isEnabled());
    EXPECT_TRUE(withSheets.nameEdit()->isEnabled());
    EXPECT_EQ(withSheets.newSheetName(), QStringLiteral("Amp"));

    ImportDestinationDialog none({}, QStringLiteral("board"));
    EXPECT_TRUE(none.newSheetButton()->isChecked());
    EXPECT_FALSE(none.mergeButton()->isEnabled());
    EXPECT_FALSE(none.replaceButton()->isEnabled());
    EXPECT_FALSE(none.sheetCombo()->isEnabled());
    EXPECT_EQ(none.nameEdit()->text(), QStringLiteral("board"));
}

// A choice whose text ends in a colon promises a field after it; one without a field of its own
// must not read as if one were missing.
TEST(ImportDestinationDialogTest, EveryColonIsFollowedByItsField)
{
    ImportDestinationDialog dialog({"Sheet1"}, QString());
    auto* form = dialog.findChild<QFormLayout*>();
    ASSERT_NE(form, nullptr);
    int choices = 0;
    for (int row = 0; row < form->rowCount(); ++row) {
        for (const auto role : {QFormLayout::LabelRole, QFormLayout::SpanningRole}) {
            QLayoutItem* item = form->itemAt(row, role);
            auto* radio = item ? qobject_cast<QRadioButton*>(item->widget()) : nullptr;
            if (!radio)
                continue;
            ++choices;
            SCOPED_TRACE(radio->text().toStdString());
            QLayoutItem* field = role == QFormLayout::LabelRole ? form->itemAt(row, QFormLayout::FieldRole) : nullptr;
            EXPECT_EQ(radio->text().endsWith(QLatin1Char(':')), field && field->widget());
        }
    }
    EXPECT_EQ(choices, 3);
}

TEST(ExportSchematicDialogTest, NamesFormatsAndSavePaths)
{
    ExportSchematicDialog dialog({"Main", "Power"}, 7, QStringLiteral("fallback"), QString());
    // One format per schematic writer, KiCad first and current.
    ASSERT_EQ(dialog.formatCombo()->count(), 2);
    EXPECT_EQ(dialog.formatCombo()->itemText(0), QStringLiteral("KiCad 8 (.kicad_sch + .kicad_pro)"));
    EXPECT_EQ(dialog.formatCombo()->itemText(1), QStringLiteral("Altium (.SchDoc + .SchLib + .PrjPcb)"));
    EXPECT_EQ(dialog.format(), QStringLiteral("kicad"));
    EXPECT_EQ(dialog.mergeButton()->text(), QStringLiteral("Merge into existing .kicad_sch"));
    EXPECT_EQ(dialog.sheetIndex(), 1) << "the current sheet, clamped";
    EXPECT_EQ(dialog.baseName(), QStringLiteral("Power"));
    EXPECT_EQ(dialog.outputFolder(), QDir::homePath());
    dialog.nameEdit()->setText(QStringLiteral("typed"));
    dialog.sheetCombo()->setCurrentIndex(0);
    EXPECT_EQ(dialog.baseName(), QStringLiteral("Main")) << "picking a sheet overwrites the name";

    dialog.mergeButton()->setChecked(true);
    EXPECT_TRUE(dialog.merge());
    dialog.formatCombo()->setCurrentIndex(1);
    EXPECT_NE(dialog.format(), QStringLiteral("kicad"));
    EXPECT_FALSE(dialog.writeModeRow()->isEnabled());
    EXPECT_TRUE(dialog.overwriteButton()->isChecked());
    EXPECT_FALSE(dialog.merge());
    dialog.formatCombo()->setCurrentIndex(0);
    EXPECT_TRUE(dialog.writeModeRow()->isEnabled());

    const std::pair<const char*, const char*> paths[] = {
        {"/tmp/out/Board.KICAD_SCH", "Board"},
        {"/tmp/out/amp.kicad.kicad_sch", "amp"},
    };
    for (const auto& [path, name] : paths) {
        dialog.takeSavePath(QString::fromLatin1(path));
        EXPECT_EQ(dialog.outputFolder(), QStringLiteral("/tmp/out")) << path;
        EXPECT_EQ(dialog.baseName(), QString::fromLatin1(name)) << path;
    }

    ExportSchematicDialog noSheets({}, 0, QString(), QStringLiteral("/x"));
    EXPECT_EQ(noSheets.baseName(), QStringLiteral("schematic"));
}

class ImportExportWindow : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        createWindow();
        openDocument();
        ASSERT_TRUE(out.isValid());
    }

    QAction* fileAction(const QString& text) { return actionNamed(menuNamed(window.get(), tr("&File")), text); }
    static QString tr(const char* text) { return QString::fromUtf8(text); }

    // Answers the export dialog: folder, format (0 KiCad, 1 Altium) and write mode.
    static DialogAnswerer::Answer exportTo(const QString& folder, int format, bool merge)
    {
        return [=](QWidget* w) {
            auto* dialog = qobject_cast<ExportSchematicDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            dialog->formatCombo()->setCurrentIndex(format);
            dialog->folderEdit()->setText(folder);
            dialog->nameEdit()->setText(QStringLiteral("board"));
            (merge ? dialog->mergeButton() : dialog->overwriteButton())->setChecked(true);
            dialog->accept();
        };
    }

    // The staging dialog every import opens: a symbol typed for each part named in `pick` (a part
    // without one stops Fetch All), Fetch All (the rows resolve on their symbols), then Import.
    static DialogAnswerer::Answer importAsStaged(const QHash<QString, QString>& pick = {})
    {
        return [pick](QWidget* w) { importStaged(w, pick); };
    }
    static void importStaged(QWidget* w, const QHash<QString, QString>& pick)
    {
        auto* dialog = qobject_cast<BomImporterDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        QAbstractItemModel* table = dialog->findChild<QTableView*>("stagingTable")->model();
        for (int r = 0; r < table->rowCount(); ++r) {
            const QString libId = pick.value(table->index(r, BomImporterDialog::ReferenceColumn).data().toString());
            if (!libId.isEmpty()) {
                // Off "use the fetched part's symbol", then the symbol typed in.
                table->setData(table->index(r, BomImporterDialog::FetchedColumn), Qt::Unchecked, Qt::CheckStateRole);
                table->setData(table->index(r, BomImporterDialog::SymbolColumn), libId);
            }
        }
        if (auto* fetchAll = dialog->findChild<QPushButton*>("fetchAllButton"); fetchAll->isEnabled())
            fetchAll->click();
        auto* import = dialog->findChild<QPushButton*>("importButton");
        ASSERT_TRUE(import->isEnabled());
        import->click();
    }

    QTemporaryDir out;
};

TEST_F(ImportExportWindow, MenuEntriesReachTheReadersAndTheExport)
{
    for (const char* text : {"KiCad &Schematic (.kicad_sch)...", "&LTspice Schematic (.asc)...",
                             "SPICE Ne&tlist (.net, .cir, .sp)...", "&Export Schematic..."}) {
        QAction* action = fileAction(tr(text));
        ASSERT_NE(action, nullptr) << text;
        EXPECT_TRUE(action->isEnabled()) << text;
    }
    // One entry per schematic reader, in the readers' order, between the image and BOM entries.
    QMenu* import = nullptr;
    for (QAction* action : menuNamed(window.get(), tr("&File"))->actions()) {
        if (action->menu() && action->text() == tr("&Import"))
            import = action->menu();
    }
    ASSERT_NE(import, nullptr);
    QStringList texts;
    for (const QAction* action : import->actions())
        texts.append(action->text());
    EXPECT_EQ(texts,
              (QStringList{"Netlist &JSON...", "&Image...", "KiCad &Schematic (.kicad_sch)...",
                           "&LTspice Schematic (.asc)...", "SPICE Ne&tlist (.net, .cir, .sp)...", "&BOM (CSV)...",
                           "&New BOM (blank)..."}));
}

// Altium and KiCad from the export dialog; a second KiCad export merged into the first keeps
// a copy of it and holds both sheets' parts.
TEST_F(ImportExportWindow, ExportsAndMergesFromTheDialog)
{
    const QString folder = out.path();
    {
        DialogAnswerer answers;
        answers.then(exportTo(folder, 1, false)).then(DialogAnswerer::clickButton(QMessageBox::Ok));
        fileAction(tr("&Export Schematic..."))->trigger();
        EXPECT_EQ(answers.pending(), 0);
    }
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath("board.SchDoc")));
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath("board.SchLib")));
    EXPECT_EQ(window->statusBar()->currentMessage(), QStringLiteral("Exported schematic to ") + folder);

    for (const bool merge : {false, true}) {
        DialogAnswerer answers;
        answers.then(exportTo(folder, 0, merge)).then(DialogAnswerer::clickButton(QMessageBox::Ok));
        fileAction(tr("&Export Schematic..."))->trigger();
        EXPECT_EQ(answers.pending(), 0);
        ASSERT_FALSE(answers.seen().isEmpty());
        EXPECT_TRUE(answers.seen().last().contains(QDir(folder).filePath("board.kicad_sch")))
            << answers.seen().last().toStdString();
    }
    const QString target = QDir(folder).filePath("board.kicad_sch");
    EXPECT_TRUE(QFile::exists(target + ".bak"));
    EXPECT_EQ(window->statusBar()->currentMessage(), QStringLiteral("Merged schematic into ") + target);
    QFile merged(target);
    ASSERT_TRUE(merged.open(QIODevice::ReadOnly));
    const QByteArray text = merged.readAll();
    for (const char* ref : {"\"R1\"", "\"C1\"", "\"R2\"", "\"C2\""})
        EXPECT_TRUE(text.contains(ref)) << ref << " is in the merged file";
}

// The export dialog starts where the last export went; a saved project starts in its own folder
// until it has been exported somewhere itself. A folder that is gone is passed over.
TEST_F(ImportExportWindow, TheExportDialogRemembersItsFolder)
{
    const QDir root(out.path());
    for (const char* sub : {"first", "project", "second"})
        ASSERT_TRUE(root.mkpath(QLatin1String(sub)));
    const auto exportTo = [this](const QString& folder) {
        DialogAnswerer answers;
        answers.then(ImportExportWindow::exportTo(folder, 0, false)).then(DialogAnswerer::clickButton(QMessageBox::Ok));
        fileAction(tr("&Export Schematic..."))->trigger();
        EXPECT_EQ(answers.pending(), 0);
    };
    const auto offered = [this] {
        QString folder;
        DialogAnswerer answers;
        answers.then([&folder](QWidget* w) {
            auto* dialog = qobject_cast<ExportSchematicDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            folder = dialog->folderEdit()->text();
            dialog->reject();
        });
        fileAction(tr("&Export Schematic..."))->trigger();
        EXPECT_EQ(answers.pending(), 0);
        return folder;
    };

    exportTo(root.filePath("first"));
    EXPECT_EQ(offered(), root.filePath("first")) << "an unsaved document";

    ASSERT_TRUE(window->saveProject(root.filePath("project/board.scprj"), nullptr));
    EXPECT_EQ(offered(), root.filePath("project")) << "saved, not exported yet";

    exportTo(root.filePath("second"));
    EXPECT_EQ(offered(), root.filePath("second")) << "saved and exported";

    ASSERT_TRUE(QDir(root.filePath("second")).removeRecursively());
    EXPECT_EQ(offered(), root.filePath("project")) << "the export folder is gone";
}

// An export that failed is offered again as the user left it (format, folder, name), so that
// it can be tried again at once; after a success the dialog offers that name again.
TEST_F(ImportExportWindow, AFailedExportIsOfferedAgainAsTheUserLeftIt)
{
    // A file stands where the folder would have to be made.
    const QString blocked = QDir(out.path()).filePath("not-a-folder");
    {
        QFile file(blocked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const auto offered = [this] {
        ExportSchematicDialog::Choices shown;
        DialogAnswerer answers;
        answers.then([&shown](QWidget* w) {
            auto* dialog = qobject_cast<ExportSchematicDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            shown = dialog->choices();
            dialog->reject();
        });
        fileAction(tr("&Export Schematic..."))->trigger();
        EXPECT_EQ(answers.pending(), 0) << answers.seen().join('\n').toStdString();
        return shown;
    };
    const ExportSchematicDialog::Choices fresh = offered();
    const struct
    {
        const char* name;
        int format;
    } cases[] = {{"KiCad", 0}, {"Altium", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = blocked + "/" + c.name;
        {
            DialogAnswerer answers;
            answers.then(exportTo(folder, c.format, false)).then(DialogAnswerer::clickButton(QMessageBox::Ok));
            fileAction(tr("&Export Schematic..."))->trigger();
            EXPECT_EQ(answers.pending(), 0);
            ASSERT_EQ(answers.seen().size(), 2);
            EXPECT_TRUE(answers.seen().at(1).contains("failed")) << answers.seen().join('\n').toStdString();
        }

        const ExportSchematicDialog::Choices again = offered();
        EXPECT_EQ(again.folder, folder);
        EXPECT_EQ(again.name, "board");
        EXPECT_EQ(again.format, schematicWriters().at(c.format)->formatId());
    }

    {
        DialogAnswerer answers;
        answers.then(exportTo(out.path(), 0, false)).then(DialogAnswerer::clickButton(QMessageBox::Ok));
        fileAction(tr("&Export Schematic..."))->trigger();
    }
    ASSERT_TRUE(QFile::exists(QDir(out.path()).filePath("board.kicad_sch")));
    const ExportSchematicDialog::Choices afterSuccess = offered();
    EXPECT_EQ(afterSuccess.folder, out.path());
    EXPECT_EQ(afterSuccess.name, "board");
    EXPECT_NE(fresh.name, "board");
}

// The name a sheet was exported under is offered again for that project, whatever happened in
// between; another project, or another sheet, starts from its sheet's name.
TEST_F(ImportExportWindow, TheExportDialogKeepsTheLastNamePerProject)
{
    const auto offered = [this] {
        QString name;
        DialogAnswerer answers;
        answers.then([&name](QWidget* w) {
            auto* dialog = qobject_cast<ExportSchematicDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            name = dialog->nameEdit()->text();
            dialog->reject();
        });
        fileAction(tr("&Export Schematic..."))->trigger();
        EXPECT_EQ(answers.pending(), 0);
        return name;
    };
    const QString first = offered();
    EXPECT_EQ(first, window->session().project()->sheets.value(0).name);
    {
        DialogAnswerer answers;
        answers.then(exportTo(out.path(), 0, false)).then(DialogAnswerer::clickButton(QMessageBox::Ok));
        fileAction(tr("&Export Schematic..."))->trigger();
        EXPECT_EQ(answers.pending(), 0);
    }
    EXPECT_EQ(offered(), "board") << "the unsaved document";
    const QString saved = QDir(out.path()).filePath("first.scprj");
    ASSERT_TRUE(window->saveProject(saved, nullptr));
    EXPECT_EQ(offered(), "board") << "saved";
    EXPECT_EQ(offered(), "board") << "asked again";

    window->session().newProject();
    EXPECT_EQ(offered(), "Sheet1") << "another project";
    QString error;
    ASSERT_TRUE(window->openProject(saved, &error)) << error.toStdString();
    EXPECT_EQ(offered(), "board") << "the first project again";
}

// Where the file draws otherwise than the canvas, the success box says so for every place: R1's
// wire runs across R2's pin end, so net A is drawn by labels on its pins; net C is two pieces of
// wire, joined by a label; R5 stands 0.3 mm off KiCad's grid and is moved onto it.
TEST_F(ImportExportWindow, TheSuccessBoxNamesEveryPlaceTheFileDrawsOtherwise)
{
    auto sheet = std::make_unique<Project>();
    const SymbolLibrary& library = *window->session().library();
    const struct
    {
        const char* reference;
        QPointF at;
    } parts[] = {{"R1", {254, 254}}, {"R2", {508, 254}}, {"R3", {762, 254}}, {"R4", {1016, 254}}, {"R5", {1273, 254}}};
    for (const auto& part : parts)
        sheet->components.append(placedComponent(library, QStringLiteral("Device:R"),
                                                 QString::fromLatin1(part.reference), part.at, 0, false,
                                                 QStringLiteral("resistor")));
    const auto pinOf = [&](const char* ref, const char* number) { return pinPoint(*sheet, ref, number); };
    addNet(*sheet, "A", {{"R1", "1"}}, {{pinOf("R1", "1"), pinOf("R1", "1") + QPointF(508, 0)}}).userNamed = true;
    addNet(*sheet, "B", {{"R2", "1"}}).userNamed = true;
    addNet(*sheet, "C", {{"R3", "2"}, {"R4", "2"}},
           {{pinOf("R3", "2"), pinOf("R3", "2") + QPointF(0, 38.1)},
            {pinOf("R4", "2"), pinOf("R4", "2") + QPointF(0, 38.1)}})
        .userNamed = true;
    window->session().adopt(std::move(sheet));

    QString told;
    DialogAnswerer answers;
    answers.then(exportTo(out.path(), 0, false)).then([&told](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        told = box->text() + QLatin1Char('\n') + box->detailedText();
        box->button(QMessageBox::Ok)->click();
    });
    fileAction(tr("&Export Schematic..."))->trigger();
    EXPECT_EQ(answers.pending(), 0) << answers.seen().join('\n').toStdString();
    ASSERT_TRUE(told.startsWith("Schematic exported successfully.")) << told.toStdString();

    // Every label of the file is the file's own (the sheet shows none): each is named with its net
    // and where it stands.
    const KicadFileView file = readKicadFileView(QDir(out.path()).filePath("board.kicad_sch"));
    ASSERT_FALSE(file.labels.isEmpty());
    QList<QPointF> places;
    static const QRegularExpression mm(QStringLiteral("\\((-?[0-9.]+), (-?[0-9.]+) mm\\)"));
    for (auto it = mm.globalMatch(told); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        places.append(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()));
    }
    QSet<QString> labelled;
    for (const auto& [name, at] : file.labels) {
        labelled.insert(name);
        EXPECT_TRUE(std::any_of(places.cbegin(), places.cend(),
                                [&at](const QPointF& p) { return QLineF(p, at).length() < 1e-3; }))
            << name.toStdString() << " at " << at.x() << ", " << at.y() << " mm is not named:\n"
            << told.toStdString();
    }
    EXPECT_TRUE(labelled.contains("A") && labelled.contains("C")) << told.toStdString();
    for (const QString& name : std::as_const(labelled))
        EXPECT_TRUE(told.contains(QLatin1Char('"') + name + QLatin1Char('"'))) << name.toStdString();
    EXPECT_TRUE(told.contains("R5 moved onto KiCad's 1.27 mm grid by up to 0.3 mm")) << told.toStdString();
    EXPECT_FALSE(told.contains("R4 moved")) << told.toStdString();
}

// A sheet the KiCad file could not hold as it is (read from a netlist whose two parts' pins lie
// on one point, each on a net of its own) is refused: the message names the spot as the status
// bar shows the cursor, the canvas shows it with the parts there selected, and nothing is written.
TEST_F(ImportExportWindow, ARefusedExportShowsTheSpot)
{
    Project* project = window->session().project();
    ASSERT_NE(project, nullptr);
    // C1 moved behind the commands' back so that its pin 1 lies on R1's pin 2.
    Component& c1 = project->components[1];
    const QPointF shift = project->components.at(0).pins.at(1).wireXy - c1.pins.at(0).wireXy;
    c1.xy += shift;
    for (ComponentPin& pin : c1.pins)
        pin.wireXy += shift;
    const QStringList nets = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i) {
        Component& c = project->components[i / 2];
        c.pins[i % 2].net = nets.at(i);
        Net net;
        net.name = nets.at(i);
        net.userNamed = true;
        net.pins = {{c.refdes, c.pins.at(i % 2).number}};
        project->nets.append(net);
    }
    window->session().markDirectEdit();
    window->scene()->rebuildFromProject(project);

    DialogAnswerer answers;
    answers.then(exportTo(out.path(), 0, false)).then(DialogAnswerer::clickButton(QMessageBox::Ok));
    fileAction(tr("&Export Schematic..."))->trigger();
    EXPECT_EQ(answers.pending(), 0);
    ASSERT_EQ(answers.seen().size(), 2);
    const QString told = answers.seen().at(1);
    EXPECT_TRUE(told.contains("would join at X: ")) << told.toStdString();
    EXPECT_TRUE(told.contains("The spot is shown and selected on the canvas")) << told.toStdString();
    EXPECT_EQ(window->scene()->selectedComponentIndices(), (QList<int>{0, 1}));
    EXPECT_FALSE(QFile::exists(QDir(out.path()).filePath("board.kicad_sch")));
}

// An LTspice schematic through the menu is staged and lands in a new sheet; the exported sheet
// comes back in through the KiCad import, staged and merged into the first sheet.
TEST_F(ImportExportWindow, LtspiceAndKicadImportsLandWhereChosen)
{
    const QString asc = QDir(out.path()).filePath("amp.asc");
    QFile file(asc);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Version 4\nSHEET 1 880 680\nWIRE 0 16 -96 16\nWIRE 96 16 0 16\nWIRE 96 48 96 16\n"
               "WIRE -96 96 -96 16\nFLAG -96 176 0\nFLAG 96 128 0\nSYMBOL voltage -96 80 R0\n"
               "SYMATTR InstName V1\nSYMBOL res 80 32 R0\nSYMATTR InstName R1\nSYMATTR Value 1k\n");
    file.close();
    Project* project = window->session().project();
    {
        DialogAnswerer answers;
        answers
            .then(DialogAnswerer::chooseFile(asc))
            // The library has no source symbol: V1 needs one picked before Fetch All passes.
            .then(importAsStaged({{QStringLiteral("V1"), QStringLiteral("Device:Conn_01x02")}}))
            .then([](QWidget* w) {
                auto* dialog = qobject_cast<ImportDestinationDialog*>(w);
                ASSERT_NE(dialog, nullptr);
                dialog->newSheetButton()->setChecked(true);
                dialog->accept();
            });
        fileAction(tr("&LTspice Schematic (.asc)..."))->trigger();
        EXPECT_EQ(answers.pending(), 0) << answers.seen().join(" | ").toStdString();
    }
    ASSERT_EQ(project->sheets.size(), 2);
    EXPECT_EQ(project->sheets.last().name, QStringLiteral("amp"));
    EXPECT_EQ(project->components.size(), 2);
    EXPECT_EQ(project->components.at(1).refdes, QStringLiteral("R2")) << "R1 is taken on the first sheet";
    EXPECT_EQ(window->statusBar()->currentMessage(),
              QStringLiteral("Added sheet amp (2 references) \u2014 Renumbered 1 reference(s) already used in the "
                             "project: R1 \u2192 R2"));

    QString error;
    ASSERT_TRUE(window->session().exportKicad(out.path(), QStringLiteral("amp"), &error)) << error.toStdString();
    ASSERT_TRUE(window->session().switchToSheet(0));
    {
        DialogAnswerer answers;
        answers.then(DialogAnswerer::chooseFile(QDir(out.path()).filePath("amp.kicad_sch")))
            .then(importAsStaged())
            .then([](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
        fileAction(tr("KiCad &Schematic (.kicad_sch)..."))->trigger();
        EXPECT_EQ(answers.pending(), 0) << answers.seen().join(" | ").toStdString();
    }
    EXPECT_EQ(project->currentSheet, 0);
    EXPECT_EQ(project->components.size(), 4) << "R1 and C1, then the two imported parts";
    EXPECT_EQ(window->session().undoStack()->count(), 1);
}

} // namespace
