// "Place on Canvas" in the symbol editor, taken as a user takes it: parts of a multi-unit symbol
// placed with the place tool, one of them opened with Ctrl+E, a pin renamed in the editor's pin
// table, Place on Canvas, a click on the sheet. What the parts on the sheet had must stay as it
// was; the sheet is checked in the model and in the KiCad file written from it.
#include "helpers_archive.h"
#include "helpers_dialogs.h"
#include "helpers_lifecycle.h"
#include "io/helpers_kicad.h"

#include "canvas/componentitem.h"
#include "canvas/placetool.h"
#include "canvas/schematicscene.h"
#include "canvas/schematicview.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/symboleditorcontroller.h"
#include "model/project.h"
#include "session/projectsession.h"
#include "symbols/configfolder.h"
#include "symbols/symbollibrary.h"
#include "symbols/symbolreader.h"
#include "symbols/symbolwriter.h"
#include "symedit/symboleditor.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kStockFile = QStringLiteral("/usr/share/kicad/symbols/Amplifier_Operational.kicad_sym");
const QString kOpAmp = QStringLiteral("mine:OPAMP2");

// What a placed part's labels are made of.
struct Labels
{
    TextAnchor refdesAnchor;
    TextAnchor valueAnchor;
    QPointF refdesOffset;
    QPointF valueOffset;
    TextAnchor side;
    double distance;
    bool laidOut;
    bool operator==(const Labels&) const = default;
};

Labels labelsOf(const Component& c)
{
    return {c.refdesAnchor, c.valueAnchor,     c.refdesOffset,  c.valueOffset,
            c.labelSide,    c.labelDistanceMm, c.labelLayoutSet};
}

std::ostream& operator<<(std::ostream& out, const Labels& l)
{
    return out << "anchors " << int(l.refdesAnchor) << "/" << int(l.valueAnchor) << " offsets (" << l.refdesOffset.x()
               << "," << l.refdesOffset.y() << ") (" << l.valueOffset.x() << "," << l.valueOffset.y() << ") side "
               << int(l.side) << " distance " << l.distance << " laid out " << l.laidOut;
}

class PlaceFromEditorTest : public ProjectWindowTest
{
protected:
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        if (!QFileInfo::exists(kStockFile))
            GTEST_SKIP() << "KiCad's libraries are not installed";
        // The user's own copy of a dual op amp: units A and B and the supply unit C.
        SymbolMap stock;
        QString error;
        ASSERT_TRUE(parseSymbolLibraryFile(kStockFile, stock, &error)) << error.toStdString();
        SymbolDef copy = stock.value("Amplifier_Operational:LM2904");
        ASSERT_EQ(copy.unitCount, 3);
        copy.name = "OPAMP2";
        copy.libId = kOpAmp;
        SymbolMap own;
        own.insert(copy.libId, copy);
        ASSERT_TRUE(SymbolWriter::writeLibrary(own, "mine", userLibraryPath("mine"), &error)) << error.toStdString();
        createWindow();
        ASSERT_TRUE(window->session().library()->find(kOpAmp));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    Project& project() { return *window->session().project(); }
    SymbolLibrary& library() { return *window->session().library(); }

    void clickSheet(const QPointF& scenePoint)
    {
        SchematicView* view = window->view();
        view->centerOn(scenePoint);
        QTest::mouseMove(view->viewport(), view->mapFromScene(scenePoint));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(scenePoint));
    }
    // The place tool with the symbol, as a pick in the symbol palette starts it.
    void placeWithTool(const QPointF& scenePoint)
    {
        window->placeTool()->setSymbol(library().find(kOpAmp), kOpAmp, 0);
        window->actions().action(ActionId::PlaceTool)->trigger();
        clickSheet(scenePoint);
    }
    void selectOnly(int index)
    {
        window->scene()->clearSelection();
        for (QGraphicsItem* item : window->scene()->items()) {
            if (item->type() == ComponentItem::Type && static_cast<ComponentItem*>(item)->componentIndex() == index)
                item->setSelected(true);
        }
    }
    KicadFileView exported(const QString& folder)
    {
        QString error;
        const QString file = exportKicadSchematic(project(), library(), path(folder), &error);
        EXPECT_FALSE(file.isEmpty()) << error.toStdString();
        return readKicadFileView(file);
    }
};

TEST_F(PlaceFromEditorTest, PlacingAfterAPinEditKeepsTheLabelsOfEveryPlacedPart)
{
    openDocument();
    placeWithTool(QPointF(800, 800));
    placeWithTool(QPointF(1400, 800));
    window->actions().action(ActionId::SelectTool)->trigger();
    const int first = int(project().components.size()) - 2;
    ASSERT_EQ(project().components.at(first).symbolRef, kOpAmp);
    EXPECT_EQ(project().components.at(first).unit, 1);
    EXPECT_EQ(project().components.at(first + 1).unit, 2);
    // Labels where an imported file put them, not laid out by hand in this program.
    {
        Component& free = project().components[first + 1];
        free.labelLayoutSet = false;
        free.refdesAnchor = TextAnchor::Free;
        free.valueAnchor = TextAnchor::Free;
        free.refdesOffset = QPointF(60, -90);
        free.valueOffset = QPointF(60, 90);
    }
    QList<Labels> before;
    for (const Component& c : project().components)
        before.append(labelsOf(c));
    const KicadFileView fileBefore = exported("before");

    selectOnly(first);
    QTest::keyClick(window->view()->viewport(), Qt::Key_E, Qt::ControlModifier);
    SymbolEditor* editor = window->symbolEditors().editor();
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->boundReference(), project().components.at(first).refdes);
    editor->findChild<QDockWidget*>("symedit_dock_pins")->raise();
    auto* table = editor->findChild<QTableWidget*>("symedit_pinTable");
    int row = -1;
    for (int r = 0; r < table->rowCount(); ++r) {
        if (table->item(r, 0)->text() == "2")
            row = r;
    }
    ASSERT_GE(row, 0);
    const QModelIndex name = table->model()->index(row, 1);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(name).center());
    QTest::keyClick(table, Qt::Key_F2);
    auto* field = qobject_cast<QLineEdit*>(table->indexWidget(name));
    ASSERT_NE(field, nullptr);
    field->selectAll();
    QTest::keyClicks(field, "INV");
    QTest::keyClick(field, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_TRUE(editor->isModified());

    DialogAnswerer answers;
    answers.then(DialogAnswerer::clickButton(QMessageBox::Ok)); // "Symbol saved to ..."
    editor->findChild<QAction*>("symedit_place_action")->trigger();
    EXPECT_EQ(answers.pending(), 0) << answers.seen().join('\n').toStdString();
    EXPECT_EQ(window->scene()->tool(), window->placeTool());
    clickSheet(QPointF(2000, 800));
    ASSERT_EQ(project().components.size(), before.size() + 1);
    EXPECT_EQ(project().components.last().unit, 3) << "the unit still missing";
    const SymbolDef* saved = library().find(kOpAmp);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->unitPins(1, 1).value(1).name, "INV");

    for (qsizetype i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(project().components.at(i).refdes.toStdString() + " unit " +
                     std::to_string(project().components.at(i).unit));
        EXPECT_EQ(labelsOf(project().components.at(i)), before.at(i));
    }

    // KiCad is told the same: each old part's Reference and Value stand where they stood, apart.
    const KicadFileView fileAfter = exported("after");
    ASSERT_EQ(fileAfter.symbols.size(), fileBefore.symbols.size() + 1);
    for (qsizetype i = 0; i < fileBefore.symbols.size(); ++i) {
        const KicadFileSymbol& old = fileBefore.symbols.at(i);
        const KicadFileSymbol& now = fileAfter.symbols.at(i);
        SCOPED_TRACE(now.reference.toStdString() + " unit " + std::to_string(now.unit));
        for (const char* fieldName : {"Reference", "Value"})
            EXPECT_EQ(now.fieldAt.value(fieldName), old.fieldAt.value(fieldName)) << fieldName;
        EXPECT_NE(now.fieldAt.value("Reference"), now.fieldAt.value("Value"));
    }
}

// With no project open, Place on Canvas says that placing needs one and offers to create it,
// instead of a place tool whose clicks place nothing.
TEST_F(PlaceFromEditorTest, PlacingWithNoProjectOpenOffersToCreateOne)
{
    ASSERT_EQ(window->session().project(), nullptr);
    window->symbolEditors().openSymbolInEditor(kOpAmp);
    SymbolEditor* editor = window->symbolEditors().editor();
    ASSERT_NE(editor, nullptr);
    QAction* place = editor->findChild<QAction*>("symedit_place_action");

    DialogAnswerer answers;
    answers.then(DialogAnswerer::clickButton(QMessageBox::Cancel));
    place->trigger();
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_TRUE(answers.seen().first().startsWith("Place symbol: Placing a part needs an open project"))
        << answers.seen().first().toStdString();
    EXPECT_NE(window->scene()->tool(), window->placeTool());
    EXPECT_TRUE(editor->isVisible()) << "nothing happened: the editor stays";

    answers.then(DialogAnswerer::clickButton(QMessageBox::Yes)).then(DialogAnswerer::chooseFile(path("new.scprj")));
    place->trigger();
    EXPECT_EQ(answers.pending(), 0) << answers.seen().join('\n').toStdString();
    ASSERT_NE(window->session().project(), nullptr);
    EXPECT_TRUE(QFileInfo::exists(path("new.scprj")));
    EXPECT_EQ(window->scene()->tool(), window->placeTool());
    clickSheet(QPointF(800, 800));
    ASSERT_EQ(project().components.size(), 1);
    EXPECT_EQ(project().components.first().symbolRef, kOpAmp);
}

// A symbol loaded with "Load .kicad_sym" and left as it is places at once, from whichever file it
// came; one the library holds under the same lib id from another file is placed only when it is
// the same symbol, since the sheet would draw the library's.
TEST_F(PlaceFromEditorTest, ALoadedSymbolLeftAsItIsPlacesAtOnce)
{
    QString error;
    SymbolMap stock;
    ASSERT_TRUE(parseSymbolLibraryFile(kStockFile, stock, &error)) << error.toStdString();
    // Files of no library the program reads: a library of the user's elsewhere, and a file named
    // like the user's own library whose symbol is the same, or not.
    SymbolMap elsewhere;
    SymbolDef single = stock.value("Amplifier_Operational:TL071");
    single.libId = "Elsewhere:TL071";
    elsewhere.insert(single.libId, single);
    ASSERT_TRUE(SymbolWriter::writeLibrary(elsewhere, "Elsewhere", path("Elsewhere.kicad_sym"), &error));
    QDir().mkpath(path("copy"));
    ASSERT_TRUE(QFile::copy(userLibraryPath("mine"), path("copy/mine.kicad_sym")));
    QDir().mkpath(path("changed"));
    SymbolMap changed;
    SymbolDef other = *library().find(kOpAmp);
    other.units[1].pins[0].name = "CHANGED";
    changed.insert(kOpAmp, other);
    ASSERT_TRUE(SymbolWriter::writeLibrary(changed, "mine", path("changed/mine.kicad_sym"), &error));

    const struct
    {
        const char* file;
        QString libId;
        bool places;
    } cases[] = {
        {"Elsewhere.kicad_sym", "Elsewhere:TL071", true},
        {"copy/mine.kicad_sym", kOpAmp, true},
        {"changed/mine.kicad_sym", kOpAmp, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        window->actions().action(ActionId::SymbolEditor)->trigger();
        SymbolEditor* editor = window->symbolEditors().editor();
        ASSERT_NE(editor, nullptr);
        DialogAnswerer answers;
        answers.then(DialogAnswerer::chooseFile(path(c.file)));
        editor->findChild<QAction*>("symedit_load_action")->trigger();
        ASSERT_EQ(editor->currentLibId(), c.libId);
        ASSERT_FALSE(editor->isModified());

        if (!window->session().project()) {
            // The first time no project is open: one is made, then the symbol placed.
            answers.then(DialogAnswerer::clickButton(QMessageBox::Yes))
                .then(DialogAnswerer::chooseFile(path("new.scprj")));
        }
        if (!c.places)
            answers.then(DialogAnswerer::clickButton(QMessageBox::Ok));
        const qsizetype before = window->session().project() ? project().components.size() : 0;
        editor->findChild<QAction*>("symedit_place_action")->trigger();
        EXPECT_EQ(answers.pending(), 0) << answers.seen().join('\n').toStdString();
        ASSERT_NE(window->session().project(), nullptr);
        if (!c.places) {
            EXPECT_TRUE(answers.seen().last().startsWith("Place symbol: The library already has a different symbol "
                                                         "mine:OPAMP2"))
                << answers.seen().last().toStdString();
            EXPECT_NE(window->scene()->tool(), window->placeTool());
            EXPECT_EQ(library().find(kOpAmp)->units[1].pins[0].name,
                      stock.value("Amplifier_Operational:LM2904").units[1].pins[0].name);
            continue;
        }
        for (const QString& seen : answers.seen())
            EXPECT_FALSE(seen.contains("Save the symbol first")) << seen.toStdString();
        ASSERT_EQ(window->scene()->tool(), window->placeTool());
        clickSheet(QPointF(800 + 600 * before, 800));
        ASSERT_EQ(project().components.size(), before + 1);
        EXPECT_EQ(project().components.last().symbolRef, c.libId);
        window->actions().action(ActionId::SelectTool)->trigger();
    }
}

// Ctrl+Q in the editor is the program's Quit: the editor asks about its changes, Save saves
// them, and the program closes.
TEST_F(PlaceFromEditorTest, QuitFromTheEditorSavesWhenAskedAndClosesTheProgram)
{
    openDocument();
    window->symbolEditors().openSymbolInEditor(kOpAmp);
    SymbolEditor* editor = window->symbolEditors().editor();
    ASSERT_NE(editor, nullptr);
    editor->commitTestRectangle();
    ASSERT_TRUE(editor->isModified());
    const QByteArray before = readFileBytes(userLibraryPath("mine"));

    DialogAnswerer answers;
    answers.then(DialogAnswerer::clickButton(QMessageBox::Save)).then(DialogAnswerer::clickButton(QMessageBox::Ok));
    // The key goes to the window the user works in; the offscreen platform keeps the main window
    // active unless told.
    QApplication::setActiveWindow(editor);
    QTest::keyClick(editor->canvasView()->viewport(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(answers.pending(), 0) << answers.seen().join('\n').toStdString();
    EXPECT_TRUE(answers.seen().value(0).startsWith("Unsaved changes")) << answers.seen().join('\n').toStdString();
    EXPECT_NE(readFileBytes(userLibraryPath("mine")), before) << "the symbol was saved";
    EXPECT_FALSE(window->isVisible()) << "the program closed";
}

} // namespace
