// Deleting, moving and renaming library symbols: the library files, the loaded library, the
// placed components of every sheet, the part store and the palette stay in step.
#include "helpers_archive.h"
#include "helpers_dialogs.h"
#include "helpers_lifecycle.h"
#include "io/helpers_kicad.h"

#include "canvas/schematicscene.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/symboleditorcontroller.h"
#include "model/classtosymbol.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "panels/symbolpalettedock.h"
#include "symbols/configfolder.h"
#include "symbols/libraryworkspace.h"
#include "symbols/partbinding.h"
#include "symbols/symbollibrary.h"
#include "symbols/symbolreader.h"
#include "symbols/symbolwriter.h"
#include "symedit/symboleditor.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QStatusBar>
#include <QUndoStack>

#include <functional>

namespace {

// Runs the window's delete, move and rename of library symbols against a real library file and
// checks each place that refers to a symbol. SetUp writes a four-symbol library, builds the window
// on it and opens a two-sheet project whose parts use those symbols. The tests then call the
// window, the symbol editor or the palette's signals, with a DialogAnswerer queued beforehand
// wherever a question is expected. Results are read back from the file, the loaded library, both
// sheets and the part store, because an operation could update one of them and leave another
// behind.
class SymbolOpsTest : public ProjectWindowTest
{
protected:
    // The order matters: the folder and library file must exist before the window is built, and
    // the window must exist before the project is opened in it. The use counts that the tests
    // expect follow from the parts listed here, so adding a part or changing its symbol changes
    // the expected dialog and status texts.
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        // The user's own libraries, where these operations write.
        symbols = userSymbolsFolder();
        ASSERT_TRUE(QDir().mkpath(symbols));
        mylib = symbols + "/mylib.kicad_sym";

        // Device:R is only a template: its copies give the test library complete symbols with
        // pins, without writing any symbol text by hand.
        SymbolMap device;
        QString error;
        ASSERT_TRUE(
            parseSymbolLibraryFile(isolated->applicationFolder() + "/config/symbols/Device.kicad_sym", device, &error))
            << error.toStdString();
        ASSERT_TRUE(device.contains("Device:R"));
        SymbolMap own;
        // Each symbol and its "Value".
        const struct
        {
            const char* name;
            const char* value;
        } rows[] = {{"LM317", "LM317"}, {"LM317_2", "10k"}, {"LM317_3", "LM317_3"}, {"B", "B"}};
        // The name, the lib id and the map key must agree, so all are derived from the row: "B"
        // becomes mylib:B. LM317_2 is the one symbol whose Value, 10k, differs from its name,
        // which lets the move test tell a Value that follows the name from one that stays.
        for (const auto& row : rows) {
            SymbolDef def = device.value("Device:R");
            def.name = row.name;
            def.libId = QStringLiteral("mylib:") + row.name;
            def.properties["Value"].value = row.value;
            own.insert(def.libId, def);
        }
        ASSERT_TRUE(SymbolWriter::writeLibrary(own, "mylib", mylib, &error)) << error.toStdString();
        // The window loads its libraries when it is built.
        createWindow();
        ASSERT_TRUE(window->session().library()->find("mylib:LM317"));

        // Two sheets whose parts use the library's symbols; "U9" on the second sheet.
        Project project;
        SheetEntry a;
        a.name = "A";
        SheetEntry b;
        b.name = "B";
        // The reference doubles as the value, and the parts share one position, since these tests
        // look at references and symbols and not at geometry.
        const auto part = [](const QString& ref, const QString& libId, const QString& cls) {
            Component c;
            c.refdes = ref;
            c.cls = cls;
            c.value = ref;
            c.symbolRef = libId;
            c.xy = QPointF(127.0, 127.0);
            return c;
        };
        // Uses over both sheets: LM317_2 has two (U1, U2), B has four (U3, U4, U5 and U9), LM317
        // has two (U6, U10) and LM317_3 has none. U7 carries no lib id, so it can reach a symbol
        // only through its class.
        a.components = {part("U1", "mylib:LM317_2", "regulator"),
                        part("U2", "mylib:LM317_2", "regulator"),
                        part("U3", "mylib:B", "regulator"),
                        part("U4", "mylib:B", "regulator"),
                        part("U5", "mylib:B", "regulator"),
                        part("U6", "mylib:LM317", "regulator"),
                        part("U7", "", "mapped-class")};
        b.components = {part("U9", "mylib:B", "regulator"), part("U10", "mylib:LM317", "regulator")};
        project.sheets = {a, b};
        project.loadSheet(0);
        ASSERT_TRUE(writeProjectArchive(path("p.scprj"), project));
        ASSERT_TRUE(window->openProject(path("p.scprj"), &error)) << error.toStdString();
        ASSERT_TRUE(window->session().libraries().customPartsReady());
    }

    CustomPartStore& store() { return window->session().libraries().partStore(); }

    // The symbol file is set to mylib whatever the lib id says. The description is built from the
    // number, so "B" gives "stored B", which a later test looks for after the stored part is gone.
    // A failed assertion here leaves this helper only, and the calling test goes on.
    void putPart(const QString& mpn, const QString& libId)
    {
        CustomPart part;
        part.mpn = mpn;
        part.symbolLibId = libId;
        part.symbolFile = mylib;
        part.storageLibrary = "mylib";
        part.description = "stored " + mpn;
        store().put(part);
        // Saving puts the part on disk as well as in memory, so that a later reload of the store
        // starts from the same parts.
        ASSERT_TRUE(store().save());
    }

    // Parses the file afresh instead of asking the loaded library, so it shows what was really
    // written. The list is empty both for a file without symbols and for one that cannot be
    // parsed.
    QStringList symbolNamesIn(const QString& file)
    {
        SymbolMap map;
        QString error;
        if (!parseSymbolLibraryFile(file, map, &error))
            return {};
        QStringList names;
        for (const SymbolDef& def : map)
            names << def.name;
        return names;
    }

    // The active sheet's parts are edited in the project's own component list, so they are stored
    // back into their sheet first; otherwise the active sheet could show its state from before the
    // operation. The ids come in component order, and the index must be that of an existing sheet.
    QStringList libIdsOnSheet(int sheet)
    {
        window->session().project()->storeActiveSheet();
        QStringList ids;
        for (const Component& c : window->session().project()->sheets.at(sheet).components)
            ids << c.symbolRef;
        return ids;
    }

    QString symbols;
    QString mylib;
};

TEST_F(SymbolOpsTest, DeleteAsksWithTheUseCountAndNoChangesNothing)
{
    // Comparing the bytes also catches a file that was rewritten with the same symbols.
    const QByteArray before = readFileBytes(mylib);
    DialogAnswerer answers;
    // The answer has to be queued before the call, which does not return until its question is
    // answered.
    answers.then(DialogAnswerer::clickButton(QMessageBox::No));
    EXPECT_FALSE(window->deleteSymbolFromLibrary("mylib:LM317_2"));
    // An entry is the box's title, a colon and its text. The whole text is compared, so both the
    // count and the references are fixed: 2 for U1 and U2.
    EXPECT_EQ(answers.seen(),
              QStringList({"Delete symbol: Are you sure you want to delete 'mylib:LM317_2'?\n\n"
                           "Used by 2 part(s): U1, U2. They keep their symbol: a copy goes to your library "
                           "kelvora_imported and they use it from there."}));
    EXPECT_EQ(readFileBytes(mylib), before);
    EXPECT_TRUE(window->session().library()->find("mylib:LM317_2"));

    // A component without a lib id counts when its class maps to the symbol.
    ClassToSymbol::setSymbolForClass("mapped-class", "mylib:LM317_3");
    // The same answerer serves the whole test and its log keeps growing, so this second question
    // is entry 1 and the following ones are entries 2 and 3.
    answers.then(DialogAnswerer::clickButton(QMessageBox::No));
    window->deleteSymbolFromLibrary("mylib:LM317_3");
    // The mapping outlives the call that uses it, so it is taken back here. The last question of
    // this test expects LM317_3 to have no users, and U7 would still count as one.
    ClassToSymbol::setSymbolForClass("mapped-class", "");
    EXPECT_TRUE(answers.seen().value(1).contains("\n\nUsed by 1 part(s): U7."));
    // Parts of every sheet are named, each once.
    answers.then(DialogAnswerer::clickButton(QMessageBox::No));
    window->deleteSymbolFromLibrary("mylib:B");
    EXPECT_TRUE(answers.seen().value(2).contains("Used by 4 part(s): U3, U4, U5, U9."))
        << answers.seen().value(2).toStdString();

    // An unused symbol is asked about without the second paragraph.
    answers.then(DialogAnswerer::clickButton(QMessageBox::No));
    window->deleteSymbolFromLibrary("mylib:LM317_3");
    EXPECT_EQ(answers.seen().value(3),
              QStringLiteral("Delete symbol: Are you sure you want to delete 'mylib:LM317_3'?"));
}

// The rows share one window, library and store, so each starts from what the row before left. In
// the first row LM317_2 is stored under its exact name and LM317 stays. In the second no LM317_3
// is stored, and LM317 is the part expected to go. In the third nothing matches B, so LM317 stays.
TEST_F(SymbolOpsTest, DeleteRemovesTheSymbolAndItsStoredPart)
{
    // Each row: the symbol deleted, the stored parts before, the parts removed with it.
    const struct
    {
        const char* libId;
        QStringList partsBefore;
        QStringList removed;
    } rows[] = {
        {"mylib:LM317_2", {"LM317_2", "LM317"}, {"LM317_2"}},
        {"mylib:LM317_3", {"LM317"}, {"LM317"}},
        {"mylib:B", {"LM317"}, {}},
    };
    // Only the parts each row puts there; loading gave every symbol a stored part.
    for (const QString& mpn : store().mpns())
        store().remove(mpn);
    ASSERT_TRUE(store().save());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.libId);
        // This puts LM317 back for the third row, after the second row's deletion has removed it.
        for (const QString& mpn : row.partsBefore)
            putPart(mpn, "mylib:" + mpn);
        // Starting from another tool makes the later check of the select tool meaningful: the
        // deletion itself must have switched back to it.
        window->actions().action(ActionId::WireTool)->trigger();
        StatusLog status(window->statusBar());
        DialogAnswerer answers;
        answers.then(DialogAnswerer::clickButton(QMessageBox::Yes));
        ASSERT_TRUE(window->deleteSymbolFromLibrary(row.libId));
        // The prefix "mylib:" has six characters, so mylib:LM317_2 leaves LM317_2.
        const QString name = QString::fromUtf8(row.libId).mid(6);
        EXPECT_FALSE(symbolNamesIn(mylib).contains(name));
        EXPECT_FALSE(window->session().library()->find(row.libId));
        // One comparison covers both directions: a part listed as removed must be gone, and a part
        // not listed must still be there.
        for (const QString& mpn : row.partsBefore)
            EXPECT_EQ(store().contains(mpn), !row.removed.contains(mpn)) << mpn.toStdString();
        // The pointers are compared: the palette must be showing the very library object that the
        // session holds.
        EXPECT_EQ(window->paletteDock()->symbolLibrary(), window->session().library());
        EXPECT_TRUE(window->actions().action(ActionId::SelectTool)->isChecked());
        EXPECT_TRUE(status.any(QStringLiteral("Deleted symbol '%1'").arg(row.libId)));
    }
    // The store on disk agrees.
    window->session().libraries().reloadCustomParts();
    EXPECT_FALSE(store().contains("LM317_2"));
}

// The parts of a deleted symbol keep drawing it, from a copy among the kept symbols: on every
// sheet, after a restart, and in a KiCad export, whose pins are the symbol's own.
TEST_F(SymbolOpsTest, PartsOfADeletedSymbolKeepItFromACopy)
{
    // Taken by value, because the deletion removes the library's entry and the window itself is
    // replaced further down, while the pin count is still needed at the end.
    const SymbolDef before = *window->session().library()->find("mylib:B");
    // The parts' number is their symbol's name, through its stored part, which goes with it.
    putPart("B", "mylib:B");
    // Index 2 is U3 on the active sheet, the first part that uses mylib:B. Empty metadata is
    // passed, so the number is found without any help from the sheet.
    ASSERT_EQ(partNumberOf(window->session().project()->components.at(2), {}, &store()), "B");
    DialogAnswerer answers;
    answers.then(DialogAnswerer::clickButton(QMessageBox::Yes));
    ASSERT_TRUE(window->deleteSymbolFromLibrary("mylib:B"));
    EXPECT_FALSE(symbolNamesIn(mylib).contains("B"));
    const QString kept = "kelvora_imported:B";
    // U3, U4 and U5 are on the first sheet and U9 on the second, which was not the active one when
    // the symbol was deleted.
    EXPECT_EQ(libIdsOnSheet(0).count(kept), 3);
    EXPECT_EQ(libIdsOnSheet(1).count(kept), 1);
    EXPECT_EQ(libIdsOnSheet(0).count("mylib:B"), 0);
    const SymbolDef* copy = window->session().library()->find(kept);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->pins.size(), before.pins.size());
    EXPECT_TRUE(symbolNamesIn(symbols + "/kelvora_imported.kicad_sym").contains("B"));
    EXPECT_EQ(window->session().library()->find("mylib:B"), nullptr);
    // They keep their number and the stored part's data, on every sheet.
    EXPECT_FALSE(store().contains("B"));
    Project& edited = *window->session().project();
    edited.storeActiveSheet();
    for (const SheetEntry& sheet : edited.sheets) {
        for (const Component& c : sheet.components) {
            if (c.symbolRef != kept)
                continue;
            SCOPED_TRACE(c.refdes.toStdString());
            EXPECT_EQ(partNumberOf(c, sheet.bomMeta, &store()), "B");
            // The store no longer has B, so the description must have been carried into the
            // metadata of the part's own sheet, under the part's key.
            EXPECT_EQ(sheet.bomMeta.value(componentBomKey(c)).description, "stored B");
        }
    }

    // The copy is a file: the project saved and opened again by a new window still finds it.
    QString error;
    ASSERT_TRUE(window->session().saveAs(path("kept.scprj"), &error)) << error.toStdString();
    // The old window is destroyed before the new one loads its libraries, so nothing held in its
    // memory can help. Pointers and references taken from it, such as the copy and the edited
    // project, must not be used after this line.
    window.reset();
    createWindow();
    ASSERT_TRUE(window->openProject(path("kept.scprj"), &error)) << error.toStdString();
    ASSERT_NE(window->session().library()->find(kept), nullptr);
    Project& project = *window->session().project();
    const QString file = exportKicadSchematic(project, *window->session().library(), path("export"), &error);
    ASSERT_FALSE(file.isEmpty()) << error.toStdString();
    const KicadFileView view = readKicadFileView(file);
    EXPECT_TRUE(view.embeddedNames.contains(kept)) << view.embeddedNames.join(", ").toStdString();
    for (const KicadFileSymbol& placed : view.symbols) {
        if (placed.reference == "U3") {
            EXPECT_EQ(placed.fields.value("MPN"), "B");
            EXPECT_EQ(placed.fields.value("Description"), "stored B");
        }
    }
    // Counting by reference also catches a U3 exported without its pins: the count would be 0
    // instead of the symbol's own number.
    int pinsOfU3 = 0;
    for (const KicadFilePin& pin : view.pins) {
        if (pin.reference == "U3")
            ++pinsOfU3;
    }
    EXPECT_EQ(pinsOfU3, before.pins.size());
}

// The symbol editor's Delete goes through the same question and removal, and closes the editor
// only when the symbol went.
TEST_F(SymbolOpsTest, TheEditorsDeleteRemovesTheOpenSymbol)
{
    window->symbolEditors().openSymbolInEditor("mylib:LM317_3");
    // The guarded pointer turns null when the editor is destroyed, so the checks after the
    // deletion can still ask about it.
    QPointer<SymbolEditor> editor = window->symbolEditors().editor();
    ASSERT_TRUE(editor);
    ASSERT_EQ(editor->currentLibId(), "mylib:LM317_3");
    QAction* remove = editor->findChild<QAction*>("symedit_delete_action");
    ASSERT_TRUE(remove);

    const QByteArray before = readFileBytes(mylib);
    DialogAnswerer answers;
    answers.then(DialogAnswerer::clickButton(QMessageBox::No));
    remove->trigger();
    EXPECT_EQ(answers.seen(), QStringList({"Delete symbol: Are you sure you want to delete 'mylib:LM317_3'?"}));
    EXPECT_EQ(readFileBytes(mylib), before);
    // After No the editor must still be there, also because the action triggered again below
    // belongs to it.
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isVisible());

    answers.then(DialogAnswerer::clickButton(QMessageBox::Yes));
    remove->trigger();
    // No event loop runs between the trigger and the checks, so objects waiting for deferred
    // deletion are destroyed here explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(answers.pending(), 0);
    EXPECT_FALSE(symbolNamesIn(mylib).contains("LM317_3"));
    // The similarly named LM317 must survive: only the exact symbol may leave the file.
    EXPECT_TRUE(symbolNamesIn(mylib).contains("LM317"));
    EXPECT_FALSE(window->session().library()->find("mylib:LM317_3"));
    // The editor may be destroyed or merely hidden; either counts as closed.
    EXPECT_TRUE(!editor || !editor->isVisible()) << "the editor closed without asking about the deleted symbol";
}

TEST_F(SymbolOpsTest, RefusalsExplainThemselves)
{
    // A copy of a real symbol with its source file cleared and a new lib id: the library finds it,
    // but there is no file that a deletion or a move could change.
    SymbolDef memoryOnly = *window->session().library()->find("mylib:B");
    memoryOnly.sourceFile.clear();
    memoryOnly.libId = "mem:X";
    window->session().library()->insert("mem:X", memoryOnly);

    // Each row: the operation, the box expected (empty: none) and the result.
    const struct
    {
        const char* what;
        std::function<bool()> run;
        const char* box;
    } rows[] = {
        {"delete missing", [&] { return window->deleteSymbolFromLibrary("mylib:nope"); },
         "Delete symbol: Symbol 'mylib:nope' is not in the library."},
        {"delete memory only", [&] { return window->deleteSymbolFromLibrary("mem:X"); },
         "Delete symbol: Symbol 'mem:X' has no backing .kicad_sym file on disk and cannot be "
         "deleted."},
        {"delete empty", [&] { return window->deleteSymbolFromLibrary(""); }, ""},
        {"move memory only", [&] { return window->moveSymbolToLibrary("mem:X", "lib", "Y"); },
         "Move symbol: Symbol 'mem:X' has no backing .kicad_sym file and cannot be moved."},
        {"move onto existing", [&] { return window->moveSymbolToLibrary("mylib:LM317", "mylib", "B"); },
         "Move symbol: 'mylib:B' already exists. Choose a different name."},
        {"rename same", [&] { return window->renameSymbolInLibrary("mylib:B", "B"); }, ""},
        {"rename onto existing", [&] { return window->renameSymbolInLibrary("mylib:B", "LM317"); },
         "Rename symbol: 'mylib:LM317' already exists. Choose a different name."},
        {"rename missing", [&] { return window->renameSymbolInLibrary("mylib:nope", "x"); },
         "Rename symbol: Symbol 'mylib:nope' is not in the library."},
    };
    const QByteArray before = readFileBytes(mylib);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh answerer for each row keeps the log at entry 0 and drops an unused answer. Rows
        // without a box leave their OK unused; the log is then empty, and reading entry 0 gives an
        // empty string that matches the row.
        DialogAnswerer answers;
        answers.then(DialogAnswerer::clickButton(QMessageBox::Ok));
        EXPECT_FALSE(row.run());
        EXPECT_EQ(answers.seen().value(0), QString::fromUtf8(row.box));
        // Refused operations must not touch the file, which also lets every row run against the
        // same library.
        EXPECT_EQ(readFileBytes(mylib), before);
    }
}

TEST_F(SymbolOpsTest, MoveCarriesPartsToTheNewLibId)
{
    putPart("LM317", "mylib:LM317");
    StatusLog status(window->statusBar());
    // The space in the library name becomes an underscore, in the file name and in the lib id
    // alike: "My Lib" gives My_Lib.kicad_sym and My_Lib:LM317A.
    ASSERT_TRUE(window->moveSymbolToLibrary("mylib:LM317", "My Lib", "LM317A"));

    const QString target = symbols + "/My_Lib.kicad_sym";
    EXPECT_EQ(symbolNamesIn(target), QStringList({"LM317A"}));
    EXPECT_FALSE(symbolNamesIn(mylib).contains("LM317"));
    EXPECT_FALSE(window->session().library()->find("mylib:LM317"));
    const SymbolDef* moved = window->session().library()->find("My_Lib:LM317A");
    ASSERT_TRUE(moved);
    // The Value was LM317, the same as the old name, so it changes along with the name.
    EXPECT_EQ(moved->properties.value("Value").value, QStringLiteral("LM317A"));
    EXPECT_EQ(status.count("Moved 'mylib:LM317' to 'My_Lib:LM317A'."), 1);

    // Placed parts on both sheets and the stored part follow the symbol.
    EXPECT_TRUE(libIdsOnSheet(0).contains("My_Lib:LM317A"));
    // The exact list shows that U9 keeps its symbol and that U10 is repointed in place, with the
    // order of the parts unchanged.
    EXPECT_EQ(libIdsOnSheet(1), QStringList({"mylib:B", "My_Lib:LM317A"}));
    EXPECT_FALSE(libIdsOnSheet(0).contains("mylib:LM317"));
    // The stored part is still found under its own number, LM317; only its link to the symbol and
    // the file changes.
    EXPECT_EQ(store().get("LM317").symbolLibId, QStringLiteral("My_Lib:LM317A"));
    EXPECT_EQ(store().get("LM317").symbolFile, QFileInfo(target).absoluteFilePath());
    EXPECT_TRUE(window->session().project()->dirty);
    EXPECT_EQ(window->paletteDock()->symbolLibrary(), window->session().library());

    // Another "Value" than the old name stays.
    ASSERT_TRUE(window->moveSymbolToLibrary("mylib:LM317_2", "My Lib", "REG2"));
    ASSERT_TRUE(window->session().library()->find("My_Lib:REG2"));
    EXPECT_EQ(window->session().library()->find("My_Lib:REG2")->properties.value("Value").value, QStringLiteral("10k"));
    // The second move adds to the file that the first one created, so LM317A and REG2 are both in
    // it.
    EXPECT_EQ(symbolNamesIn(target).size(), 2);
}

TEST_F(SymbolOpsTest, RenameRepointsEverySheet)
{
    putPart("B", "mylib:B");
    StatusLog status(window->statusBar());
    ASSERT_TRUE(window->renameSymbolInLibrary("mylib:B", "C"));

    EXPECT_TRUE(symbolNamesIn(mylib).contains("C"));
    EXPECT_FALSE(symbolNamesIn(mylib).contains("B"));
    EXPECT_TRUE(window->session().library()->find("mylib:C"));
    EXPECT_FALSE(window->session().library()->find("mylib:B"));
    EXPECT_EQ(window->session().library()->find("mylib:C")->properties.value("Value").value, QStringLiteral("C"));
    // The four are three parts on the first sheet and one on the second, so the count covers the
    // sheet that is not active too.
    EXPECT_EQ(status.count("Renamed 'mylib:B' to 'mylib:C' (4 placed part(s) updated)."), 1);
    EXPECT_EQ(libIdsOnSheet(0).count("mylib:C"), 3);
    EXPECT_EQ(libIdsOnSheet(1).count("mylib:C"), 1);
    EXPECT_TRUE(window->session().project()->dirty);
    EXPECT_EQ(store().get("B").symbolLibId, QStringLiteral("mylib:C"));

    // The repoint is not an undo step: returning the undo stack to clean keeps it dirty.
    window->session().undoStack()->push(new FakeCommand(window->session().project(), 2));
    window->session().undoStack()->undo();
    EXPECT_TRUE(window->session().project()->dirty);

    // No placed part uses it: the message has no count.
    ASSERT_TRUE(window->renameSymbolInLibrary("mylib:LM317_3", "R3"));
    EXPECT_EQ(status.count("Renamed 'mylib:LM317_3' to 'mylib:R3'."), 1);

    // The sheets saved and reopened still find their symbols.
    QString error;
    // This overwrites the project file that SetUp wrote, so the reopened references come from the
    // save made after the rename.
    ASSERT_TRUE(window->saveProject(path("p.scprj"), &error)) << error.toStdString();
    ASSERT_TRUE(window->openProject(path("p.scprj"), &error)) << error.toStdString();
    EXPECT_EQ(libIdsOnSheet(1).count("mylib:C"), 1);
}

TEST_F(SymbolOpsTest, PaletteRequestsReachTheOperations)
{
    SymbolPaletteDock* palette = window->paletteDock();
    ASSERT_TRUE(palette);

    // The signals are emitted directly, without the palette's menus, and the effect is checked
    // right after each one. The steps form a chain, LM317_3 to R3 to other:R4 to deleted, so their
    // order cannot change.
    emit palette->symbolRenameRequested("mylib:LM317_3", "R3");
    EXPECT_TRUE(window->session().library()->find("mylib:R3"));
    EXPECT_FALSE(window->session().library()->find("mylib:LM317_3"));

    emit palette->symbolMoveRequested("mylib:R3", "other", "R4");
    EXPECT_TRUE(window->session().library()->find("other:R4"));
    EXPECT_FALSE(window->session().library()->find("mylib:R3"));

    DialogAnswerer answers;
    // Only the deletion asks a question here, so the answer is queued after the rename and the
    // move have run.
    answers.then(DialogAnswerer::clickButton(QMessageBox::Yes));
    emit palette->symbolDeleteRequested("other:R4");
    EXPECT_EQ(answers.pending(), 0);
    EXPECT_FALSE(window->session().library()->find("other:R4"));
    // R4 was the only symbol moved into this library, so nothing may be left to read from its
    // file.
    EXPECT_TRUE(symbolNamesIn(symbols + "/other.kicad_sym").isEmpty());
}

} // namespace
