// The part store is the user's library of parts, through the window with real events: an edit
// typed into the BOM panel is what the next save writes and what the project holds when opened
// again; opening, loading and saving other documents never removes a stored part that holds data
// the user entered.
#include "helpers_window.h"

#include "canvas/schematicscene.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/symbolpaneledits.h"
#include "model/netlistload.h"
#include "model/project.h"
#include "model/zipreader.h"
#include "panels/bomdock.h"
#include "panels/bommodel.h"
#include "panels/propertydock.h"
#include "panels/updatempndialog.h"
#include "session/acceptedstaging.h"
#include "session/idestate.h"
#include "session/importlanding.h"
#include "session/projectarchive.h"
#include "symbols/custompartstore.h"
#include "symbols/libraryworkspace.h"
#include "symbols/sheetbomcsv.h"

#include <QApplication>
#include <QFile>
#include <QGraphicsView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <utility>

namespace {

const QString kMpn = QStringLiteral("RC0603FR-0710KL");

// The project file as another program would read it: its one sheet's BOM entries.
QMap<QString, BomMeta> savedBomEntries(const QString& path)
{
    Project project;
    IdeState ide;
    QString error;
    EXPECT_TRUE(ProjectArchive::open(path, &project, &ide, &error)) << error.toStdString();
    project.storeActiveSheet();
    return project.bomMeta;
}

// The records of a CSV file by RFC 4180 (quoted fields, doubled quotes), without the program's
// reader.
QList<QStringList> csvRecords(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (quoted) {
            if (ch == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"')
                field += text.at(++i);
            else if (ch == u'"')
                quoted = false;
            else
                field += ch;
        } else if (ch == u'"') {
            quoted = true;
        } else if (ch == u',') {
            record.append(std::exchange(field, QString()));
        } else if (ch == u'\n' || ch == u'\r') {
            if (ch == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            record.append(std::exchange(field, QString()));
            records.append(std::exchange(record, QStringList()));
        } else {
            field += ch;
        }
    }
    if (!field.isEmpty() || !record.isEmpty()) {
        record.append(field);
        records.append(record);
    }
    return records;
}

// Reference, Value, Footprint and MPN of each row of the project's BOM (its one sheet's grouped
// BOM entry), read as CSV by csvRecords.
QList<QStringList> savedBomRows(const QString& path)
{
    ZipReader zip(path);
    QString error;
    const QByteArray bytes = zip.read(QStringLiteral("schematics/Sheet1.bom.csv"), &error);
    EXPECT_FALSE(bytes.isEmpty()) << error.toStdString();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bom.csv"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return {};
    out.write(bytes);
    out.close();
    QList<QStringList> rows;
    for (const QStringList& record : csvRecords(file))
        rows.append(record.mid(0, 4));
    return rows;
}

// The part store's file of a library, as JSON, without the program's reader.
QJsonObject storedPartsOnDisk(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("parts")).toObject();
}

class PartStoreRoad : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        createWindow();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    Project* project() const { return window->session().project(); }
    CustomPartStore& store() const { return window->session().partStore(); }
    QString projectPath(const char* name) const { return isolated->root() + QLatin1Char('/') + QLatin1String(name); }

    void select(const QString& refdes)
    {
        window->debugSelectComponent(refdes);
        window->propertyDock()->refresh();
    }

    // Update MPN... in the properties panel, the form answered by typing into it.
    void updateMpn(const QString& refdes, const QString& mpn, const QString& footprint)
    {
        select(refdes);
        auto* button = window->propertyDock()->findChild<QPushButton*>(QStringLiteral("updateMpnButton"));
        ASSERT_NE(button, nullptr);
        bool answered = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<UpdateMpnDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->activateWindow();
            QTest::qWaitForWindowActive(dialog);
            QLineEdit* edit = dialog->mpnEdit();
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(edit, mpn);
            // MPN, Mfr ID, Manufacturer, Footprint.
            for (int i = 0; i < 3; ++i)
                QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
            QTest::keyClick(dialog->focusWidget(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(dialog->focusWidget(), footprint);
            EXPECT_EQ(dialog->values().footprint, footprint);
            answered = true;
            QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        });
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(answered);
    }

    // The BOM panel's group row holding `refdes`.
    QModelIndex bomCell(const QString& refdes, int column) const
    {
        const BomModel* model = window->bomDock()->bomModel();
        const int row = model->groupRowOf(refdes);
        EXPECT_GE(row, 0) << refdes.toStdString();
        return model->index(row, column);
    }

    // Types into a BOM cell as a user does: a double click opens its editor, Return commits.
    void typeIntoBomCell(const QString& refdes, int column, const QString& text)
    {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        auto* view = window->bomDock()->findChild<QTreeView*>();
        ASSERT_NE(view, nullptr);
        const QModelIndex cell = bomCell(refdes, column);
        view->scrollTo(cell);
        const QPoint at = view->visualRect(cell).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(cell));
        ASSERT_NE(editor, nullptr) << "no cell editor opened";
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The delegate commits from a queued call.
        QCoreApplication::processEvents();
    }

    // R1 promoted to kMpn with `footprint` through Update MPN..., saved as board.scprj and opened
    // again; the project's path.
    QString promotedSavedAndReopened(const QString& footprint)
    {
        openDocument();
        updateMpn(QStringLiteral("R1"), kMpn, footprint);
        EXPECT_EQ(store().get(kMpn).footprint, footprint);
        const QString path = projectPath("board.scprj");
        QString error;
        EXPECT_TRUE(window->session().saveAs(path, &error)) << error.toStdString();
        EXPECT_TRUE(window->openProject(path, &error)) << error.toStdString();
        return path;
    }

    void pressSave()
    {
        window->activateWindow();
        window->scene()->views().first()->setFocus();
        QTest::keyClick(window->scene()->views().first(), Qt::Key_S, Qt::ControlModifier);
    }
};

} // namespace

// Promote R1 through Update MPN..., save as, open again, type another footprint into the BOM
// panel and press Ctrl+S: the store, the BOM panel, the saved project and a later open all hold
// the typed footprint; undo puts the old one back everywhere.
TEST_F(PartStoreRoad, ABomPanelEditSurvivesSaveAndReopen)
{
    const QString path = promotedSavedAndReopened(QStringLiteral("FP_A"));
    QString error;

    typeIntoBomCell(QStringLiteral("R1"), BomModel::FootprintColumn, QStringLiteral("FP_D"));
    EXPECT_EQ(store().get(kMpn).footprint, QStringLiteral("FP_D"));
    EXPECT_EQ(bomCell(QStringLiteral("R1"), BomModel::FootprintColumn).data().toString(), QStringLiteral("FP_D"));
    EXPECT_TRUE(window->session().isDirty());

    pressSave();
    ASSERT_FALSE(window->session().isDirty());
    EXPECT_EQ(store().get(kMpn).footprint, QStringLiteral("FP_D"));
    EXPECT_EQ(bomCell(QStringLiteral("R1"), BomModel::FootprintColumn).data().toString(), QStringLiteral("FP_D"));
    EXPECT_EQ(storedPartsOnDisk(store().directory() + QStringLiteral("/Device.json"))
                  .value(kMpn)
                  .toObject()
                  .value(QStringLiteral("footprint"))
                  .toString(),
              QStringLiteral("FP_D"));
    for (const auto& [key, meta] : savedBomEntries(path).asKeyValueRange()) {
        if (meta.mpn == kMpn || key == kMpn)
            EXPECT_EQ(meta.footprint, QStringLiteral("FP_D")) << key.toStdString();
    }
    // The project's BOM lists the part with its number and the typed footprint.
    EXPECT_TRUE(savedBomRows(path).contains(QStringList{"R1", "10k", "FP_D", kMpn}))
        << savedBomRows(path).first().join(',').toStdString();

    ASSERT_TRUE(window->openProject(path, &error)) << error.toStdString();
    EXPECT_EQ(bomCell(QStringLiteral("R1"), BomModel::FootprintColumn).data().toString(), QStringLiteral("FP_D"));
    EXPECT_EQ(bomCell(QStringLiteral("R1"), BomModel::MpnColumn).data().toString(), kMpn);
    EXPECT_EQ(store().get(kMpn).footprint, QStringLiteral("FP_D"));

    // One edit, undone: the panel, the part's BOM entries and the store go back together, and the
    // next save writes what the panel shows.
    typeIntoBomCell(QStringLiteral("R1"), BomModel::FootprintColumn, QStringLiteral("FP_E"));
    ASSERT_EQ(store().get(kMpn).footprint, QStringLiteral("FP_E"));
    window->actions().action(ActionId::Undo)->trigger();
    EXPECT_EQ(store().get(kMpn).footprint, QStringLiteral("FP_D"));
    EXPECT_EQ(bomCell(QStringLiteral("R1"), BomModel::FootprintColumn).data().toString(), QStringLiteral("FP_D"));
    window->actions().action(ActionId::Redo)->trigger();
    EXPECT_EQ(bomCell(QStringLiteral("R1"), BomModel::FootprintColumn).data().toString(), QStringLiteral("FP_E"));
    pressSave();
    EXPECT_EQ(store().get(kMpn).footprint, QStringLiteral("FP_E"));
    for (const auto& [key, meta] : savedBomEntries(path).asKeyValueRange()) {
        if (meta.mpn == kMpn || key == kMpn)
            EXPECT_EQ(meta.footprint, QStringLiteral("FP_E")) << key.toStdString();
    }
}

// Update MPN... of a part already stored, on a sheet opened again (whose BOM entries binding
// filled from the store), changes what the next save writes: the entries follow the store.
TEST_F(PartStoreRoad, AnUpdateMpnEditSurvivesSaveAndReopen)
{
    const QString path = promotedSavedAndReopened(QStringLiteral("FP_A"));
    QString error;

    updateMpn(QStringLiteral("R1"), kMpn, QStringLiteral("FP_C"));
    EXPECT_EQ(bomCell(QStringLiteral("R1"), BomModel::FootprintColumn).data().toString(), QStringLiteral("FP_C"));
    // The next save, whatever it is made for, writes what the panel shows.
    ASSERT_TRUE(window->session().save(&error)) << error.toStdString();
    EXPECT_EQ(store().get(kMpn).footprint, QStringLiteral("FP_C"));
    for (const auto& [key, meta] : savedBomEntries(path).asKeyValueRange()) {
        if (meta.mpn == kMpn || key == kMpn)
            EXPECT_EQ(meta.footprint, QStringLiteral("FP_C")) << key.toStdString();
    }
    ASSERT_TRUE(window->openProject(path, &error)) << error.toStdString();
    EXPECT_EQ(bomCell(QStringLiteral("R1"), BomModel::FootprintColumn).data().toString(), QStringLiteral("FP_C"));
}

// A part made with Update MPN stays in the store, with its footprint, whatever else is opened,
// loaded or saved after it; a stub that holds nothing of its own is still pruned.
TEST_F(PartStoreRoad, OpeningOtherDocumentsKeepsAPartTheUserMade)
{
    openDocument();
    updateMpn(QStringLiteral("R1"), kMpn, QStringLiteral("FP_B"));
    const QString board = projectPath("board.scprj");
    QString error;
    ASSERT_TRUE(window->session().saveAs(board, &error)) << error.toStdString();
    CustomPart stub;
    stub.mpn = QStringLiteral("STUB-1");
    stub.symbolLibId = QStringLiteral("kelvora:STUB-1");
    store().put(stub);
    ASSERT_TRUE(store().save());

    // A netlist of two connectors, loaded, saved as a project of its own and opened again.
    const QString netlist = projectPath("connectors.netlist.json");
    {
        Project connectors;
        for (const char* reference : {"J1", "J2"}) {
            Component j;
            j.refdes = QLatin1String(reference);
            j.cls = QStringLiteral("connector");
            j.value = QStringLiteral("CONN_01x02");
            j.xy = QPointF(reference[1] == '1' ? 254 : 508, 254);
            ComponentPin pin;
            pin.number = QStringLiteral("1");
            pin.net = QStringLiteral("A");
            j.pins = {pin};
            connectors.components.append(j);
        }
        ASSERT_TRUE(connectors.saveNetlistJson(netlist, QString(), &error)) << error.toStdString();
    }
    const auto expectKept = [&](const char* step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(store().contains(kMpn));
        EXPECT_EQ(store().get(kMpn).footprint, QStringLiteral("FP_B"));
        EXPECT_EQ(storedPartsOnDisk(store().directory() + QStringLiteral("/Device.json"))
                      .value(kMpn)
                      .toObject()
                      .value(QStringLiteral("footprint"))
                      .toString(),
                  QStringLiteral("FP_B"));
    };
    ASSERT_TRUE(window->loadNetlistFile(netlist, &error)) << error.toStdString();
    expectKept("netlist loaded");
    EXPECT_FALSE(store().contains(QStringLiteral("STUB-1")));
    const QString other = projectPath("connectors.scprj");
    ASSERT_TRUE(window->session().saveAs(other, &error)) << error.toStdString();
    expectKept("saved as another project");
    ASSERT_TRUE(window->openProject(other, &error)) << error.toStdString();
    pressSave();
    expectKept("other project opened and saved");

    // The board opened again finds its part as it was left.
    ASSERT_TRUE(window->openProject(board, &error)) << error.toStdString();
    EXPECT_EQ(bomCell(QStringLiteral("R1"), BomModel::MpnColumn).data().toString(), kMpn);
    EXPECT_EQ(bomCell(QStringLiteral("R1"), BomModel::FootprintColumn).data().toString(), QStringLiteral("FP_B"));
}

// A SPICE divider imported and R2 bound to another symbol: V1's symbol, made from its pins and
// named after its kind "voltage", is no part, and no per-instance key ("R-R2") is shown or written
// as an MPN, in the BOM panel, the grouped BOM of a save or the sheet BOM.
TEST_F(PartStoreRoad, NoKeyOrSymbolNameStandsAsAnMpnAfterASpiceImport)
{
    const QString netlist = projectPath("divider.net");
    {
        QFile file(netlist);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("* divider\nV1 IN 0 DC 5\nR1 IN OUT 10k\nR2 OUT 0 10k\n.op\n.end\n");
    }
    ProjectSession& session = window->session();
    session.newProject();
    ImportLanding landing(session);
    landing.staging = [&](Project* set, const QString&, QString* why) {
        return acceptStagedRows(set, session.libraries(), why) ? ImportOutcome::Done : ImportOutcome::Failed;
    };
    landing.chooseDestination = [](const QStringList&, const QString&, ImportDestination* choice) {
        *choice = ImportDestination{};
        return true;
    };
    Project set;
    QString error;
    ASSERT_TRUE(landing.readSchematic(netlist, &set, nullptr, &error)) << error.toStdString();
    ASSERT_EQ(landing.runImport(&set, QStringLiteral("divider"), QString(), &error), ImportOutcome::Done)
        << error.toStdString();
    const auto indexOf = [this](const char* reference) {
        for (int i = 0; i < project()->components.size(); ++i) {
            if (project()->components.at(i).refdes == QLatin1String(reference))
                return i;
        }
        return -1;
    };
    const QString generated = project()->components.at(indexOf("V1")).symbolRef;
    ASSERT_EQ(generated, QStringLiteral("kelvora_generic:voltage"));
    window->symbolEdits().changeSymbol(indexOf("R2"), generated);
    ASSERT_EQ(project()->components.at(indexOf("R2")).symbolRef, generated);
    window->bomDock()->refresh();

    const QStringList noMpn{QStringLiteral("voltage"), QStringLiteral("R-R2"), QStringLiteral("voltage-R2"),
                            QStringLiteral("voltage-V1"), QStringLiteral("R-R1")};
    for (const char* reference : {"V1", "R1", "R2"}) {
        SCOPED_TRACE(reference);
        const QString shown = bomCell(QLatin1String(reference), BomModel::MpnColumn).data().toString();
        EXPECT_FALSE(noMpn.contains(shown)) << shown.toStdString();
    }
    EXPECT_FALSE(store().contains(QStringLiteral("voltage")));

    const QString path = projectPath("divider.scprj");
    ASSERT_TRUE(session.saveAs(path, &error)) << error.toStdString();
    const QString bomFile = projectPath("divider.bom.csv");
    ASSERT_TRUE(session.saveNetlist(projectPath("divider.netlist.json"), bomFile, &error)) << error.toStdString();
    const QString sheetBom = projectPath("divider.sheet_bom.csv");
    ASSERT_TRUE(exportSheetBomCsv(*project(), sheetBom, &error)) << error.toStdString();
    for (const QString& file : {bomFile, sheetBom}) {
        SCOPED_TRACE(file.toStdString());
        const QList<QStringList> rows = csvRecords(file);
        ASSERT_GT(rows.size(), 1);
        const int mpn = int(rows.first().indexOf(QStringLiteral("MPN")));
        ASSERT_GE(mpn, 0);
        for (const QStringList& row : rows.mid(1))
            EXPECT_FALSE(noMpn.contains(row.value(mpn))) << row.join(',').toStdString();
    }
}
