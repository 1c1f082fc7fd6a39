// The window's side of the symbol editor: one editor at a time, opening it bound to a placed
// component, and what a saved symbol changes on the components of every sheet and in the part
// store.
#include "helpers_archive.h"
#include "helpers_dialogs.h"
#include "helpers_lifecycle.h"

#include "mainwindow/mainwindow.h"
#include "mainwindow/symboleditorcontroller.h"
#include "mainwindow/symbolpaneledits.h"
#include "model/classtosymbol.h"
#include "model/project.h"
#include "symbols/libraryworkspace.h"
#include "symbols/symbollibrary.h"
#include "symbols/symbolreader.h"
#include "symbols/symbolwriter.h"
#include "symedit/symboleditor.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QStatusBar>
#include <QUndoStack>

namespace {

Component part(const QString& ref, const QString& libId, const QString& cls)
{
    Component c;
    c.refdes = ref;
    c.cls = cls;
    c.value = ref;
    c.symbolRef = libId;
    c.xy = QPointF(127.0, 127.0);
    c.rawBbox = QRectF(100, 100, 54, 54);
    for (int i = 0; i < 2; ++i) {
        ComponentPin pin;
        pin.number = QString::number(i + 1);
        pin.wireXy = QPointF(100 + 54 * i, 127);
        c.pins.append(pin);
    }
    return c;
}

class SymbolEditorBindingTest : public ProjectWindowTest
{
protected:
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        symbols = isolated->applicationFolder() + "/config/symbols";
        SymbolMap device;
        QString error;
        ASSERT_TRUE(parseSymbolLibraryFile(symbols + "/Device.kicad_sym", device, &error)) << error.toStdString();
        SymbolMap own;
        for (const char* name : {"B", "GONE"}) {
            SymbolDef def = device.value("Device:R");
            def.name = name;
            def.libId = QStringLiteral("mylib:") + name;
            own.insert(def.libId, def);
        }
        ASSERT_TRUE(SymbolWriter::writeLibrary(own, "mylib", symbols + "/mylib.kicad_sym", &error));
        createWindow();
        ASSERT_TRUE(window->session().library()->find("mylib:B"));

        Project project;
        SheetEntry a;
        a.name = "A";
        SheetEntry b;
        b.name = "B";
        Component byOwnMpn = part("U4", "other:X", "regulator");
        byOwnMpn.ownMpn = "B";
        a.components = {part("U1", "mylib:B", "regulator"), part("U2", "mylib:GONE", "regulator"),
                        part("R12", "", "unmapped"), byOwnMpn};
        b.components = {part("U9", "mylib:B", "regulator")};
        project.sheets = {a, b};
        project.loadSheet(0);
        ASSERT_TRUE(writeProjectArchive(path("p.scprj"), project));
        ASSERT_TRUE(window->openProject(path("p.scprj"), &error)) << error.toStdString();
        // A symbol the library still lists but whose file is gone.
        window->session().library()->findForEdit("mylib:GONE")->sourceFile = path("missing.kicad_sym");
    }

    SymbolEditorController& editors() { return window->symbolEditors(); }
    Project& project() { return *window->session().project(); }
    QUndoStack& undo() { return *window->session().undoStack(); }

    QString symbols;
};

TEST_F(SymbolEditorBindingTest, ComponentOpensBoundToItsSymbolOrAGeneratedOne)
{
    editors().openComponentSymbolEditor(0);
    QPointer<SymbolEditor> first = editors().editor();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->currentLibId(), "mylib:B");
    EXPECT_EQ(first->boundReference(), "U1");
    EXPECT_TRUE(first->fieldsAreLocked());

    // A symbol whose file is gone, and a component with no symbol at all: generated symbols,
    // bound to the component, each in a fresh editor.
    for (int index : {1, 2}) {
        editors().openComponentSymbolEditor(index);
        SymbolEditor* editor = editors().editor();
        ASSERT_TRUE(editor);
        EXPECT_TRUE(editor->currentLibId().isEmpty());
        EXPECT_EQ(editor->boundReference(), project().components.at(index).refdes);
        EXPECT_EQ(editor->generatedForClass(), project().components.at(index).cls);
        EXPECT_FALSE(editor->isModified());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
}

TEST_F(SymbolEditorBindingTest, AnEditorWithUnsavedChangesIsKeptOnCancelAndReplacedOnDiscard)
{
    editors().newIcSymbol();
    QPointer<SymbolEditor> old = editors().editor();
    ASSERT_TRUE(old);
    EXPECT_EQ(old->boundReference(), "U?");
    old->commitTestRectangle();
    ASSERT_TRUE(old->isModified());

    {
        DialogAnswerer answers;
        answers.then(DialogAnswerer::clickButton(QMessageBox::Cancel));
        EXPECT_EQ(editors().createOrRaiseSymbolEditor(), nullptr);
        EXPECT_EQ(answers.pending(), 0);
    }
    EXPECT_EQ(editors().editor(), old.data());
    EXPECT_TRUE(old->isVisible());
    EXPECT_TRUE(old->isModified());

    DialogAnswerer answers;
    answers.then(DialogAnswerer::clickButton(QMessageBox::Discard));
    editors().newConnectorSymbol();
    EXPECT_EQ(answers.pending(), 0);
    ASSERT_TRUE(editors().editor());
    EXPECT_NE(editors().editor(), old.data());
    EXPECT_EQ(editors().editor()->boundReference(), "J?");
}

TEST_F(SymbolEditorBindingTest, ClosingTheWindowAsksTheEditorFirst)
{
    window->show();
    editors().newIcSymbol();
    QPointer<SymbolEditor> editor = editors().editor();
    ASSERT_TRUE(editor);
    editor->commitTestRectangle();
    ASSERT_TRUE(editor->isModified());

    DialogAnswerer answers;
    answers.then(DialogAnswerer::clickButton(QMessageBox::Cancel));
    EXPECT_FALSE(window->close());
    EXPECT_EQ(answers.pending(), 0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(editor && editor->isVisible());
}

TEST_F(SymbolEditorBindingTest, SavedVoltageReachesEveryInstanceOnEverySheetWithoutUndo)
{
    const int commands = undo().count();
    editors().applySavedSymbolToComponents("mylib:B", " 5V ");
    EXPECT_EQ(undo().count(), commands);
    EXPECT_EQ(project().components.at(0).voltage, "5V"); // by lib id
    EXPECT_EQ(project().components.at(3).voltage, "5V"); // by its own MPN
    EXPECT_EQ(project().components.at(1).voltage, "");   // another symbol
    EXPECT_EQ(project().sheets.at(1).components.at(0).voltage, "5V");
    EXPECT_TRUE(window->session().isDirty());
}

TEST_F(SymbolEditorBindingTest, ReferencePrefixKeepsTheNumberWhereItCan)
{
    project().components.append(part("RN12", "", "unmapped"));
    project().components.append(part("Q", "", "unmapped"));
    const struct
    {
        const char* reference;
        const char* prefix;
        const char* expected;
    } cases[] = {
        {"R12", "R", "R12"},                           // same letters: unchanged
        {"R12", "RN", "RN13"},                         // RN12 is taken: the next free RN
        {"RN13", "RN", "RN13"},  {"RN13", "C", "C13"}, // number kept
        {"Q", "J", "J1"},                              // no number: the next free one
        {"NOPE7", "X", "NOPE7"},                       // no such component
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        EXPECT_EQ(editors().applyRefdesPrefixFromEditor(c.reference, c.prefix), c.expected);
    }
}

TEST_F(SymbolEditorBindingTest, FormValuesAndLabelsAreEachOneExactUndoStep)
{
    const Project before = project();
    const int commands = undo().count();

    SymbolEditorHost::PartFields same;
    same.value = project().components.at(0).value;
    editors().applyEditorMetaToComponent("U1", same);
    EXPECT_EQ(undo().count(), commands); // nothing differs: no undo step

    SymbolEditorHost::PartFields fields;
    fields.footprint = "Resistor_SMD:R_0603";
    fields.description = "thin film";
    fields.value = "LM7805";
    fields.voltage = "12V";
    editors().applyEditorMetaToComponent("U1", fields);
    editors().applyEditorTransformToComponent("U1", "ic", false, true, int(TextAnchor::Bottom), 2.0);
    ASSERT_EQ(undo().count(), commands + 2);
    EXPECT_EQ(undo().text(commands), "Edit component meta");
    EXPECT_EQ(undo().text(commands + 1), "Edit component transform");
    const Component& u1 = project().components.at(0);
    EXPECT_EQ(u1.value, "LM7805");
    EXPECT_EQ(u1.voltage, "12V");
    EXPECT_EQ(u1.cls, "ic");
    EXPECT_FALSE(u1.showRefdes);
    EXPECT_EQ(u1.labelSide, TextAnchor::Bottom);
    EXPECT_EQ(project().bomMeta.value("regulator|LM7805").footprint, "Resistor_SMD:R_0603");

    undo().undo();
    undo().undo();
    EXPECT_EQ(project().components, before.components);
    EXPECT_EQ(project().bomMeta, before.bomMeta);
}

TEST_F(SymbolEditorBindingTest, LabelLayoutFollowsTheSymbolUnlessLaidOutByHand)
{
    SymbolDef* symbol = window->session().library()->findForEdit("mylib:B");
    symbol->refdesAnchor = TextAnchor::Left;
    symbol->valueAnchor = TextAnchor::Right;
    symbol->labelDist = 3.0;
    symbol->labelDistSet = true;
    // Neither was laid out by hand, except U9 on the second sheet.
    project().components[0].labelLayoutSet = false;
    Component& u9 = project().sheets[1].components[0];
    u9.labelLayoutSet = true;
    u9.refdesAnchor = TextAnchor::Bottom;
    u9.labelDistanceMm = 2.0;

    editors().rebindComponentsToSavedSymbol("mylib:B");
    const Component& u1 = project().components.at(0);
    EXPECT_EQ(u1.refdesAnchor, TextAnchor::Left);
    EXPECT_EQ(u1.valueAnchor, TextAnchor::Right);
    EXPECT_EQ(u1.labelSide, TextAnchor::Left);
    EXPECT_DOUBLE_EQ(u1.labelDistanceMm, 3.0);
    const Component& byHand = project().sheets.at(1).components.at(0);
    EXPECT_EQ(byHand.refdesAnchor, TextAnchor::Bottom);
    EXPECT_DOUBLE_EQ(byHand.labelDistanceMm, 2.0);
}

TEST_F(SymbolEditorBindingTest, SavingAGeneratedSymbolStoresThePartAndUpdatesTheComponent)
{
    editors().openComponentSymbolEditor(2); // R12, no symbol
    SymbolEditor* editor = editors().editor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(QFileInfo(editor->symbolsDirectory()).canonicalFilePath(), QFileInfo(symbols).canonicalFilePath());
    const int commands = undo().count();

    DialogAnswerer answers;
    answers.then(DialogAnswerer::clickButton(QMessageBox::Ok));
    editor->onSave();
    EXPECT_EQ(answers.pending(), 0);
    ASSERT_FALSE(editor->isModified());

    const QString libId = editor->currentLibId();
    EXPECT_EQ(libId, "R12:R12");
    EXPECT_TRUE(QFileInfo::exists(symbols + "/R12.kicad_sym"));
    EXPECT_TRUE(window->session().library()->find(libId));
    EXPECT_TRUE(window->session().partStore().contains("R12"));
    // Its labels were never set, so the save sets them, as one step; its number stays.
    ASSERT_EQ(undo().count(), commands + 1);
    EXPECT_EQ(undo().text(commands), "Edit component transform");
    EXPECT_EQ(project().components.at(2).refdes, "R12");
    EXPECT_TRUE(project().components.at(2).showRefdesSet);
}

TEST_F(SymbolEditorBindingTest, ChangingTheSymbolTakesALibIdOrAFile)
{
    SymbolPanelEdits& edits = window->symbolEdits();
    const int commands = undo().count();
    edits.changeSymbol(2, "Device:C");
    ASSERT_EQ(undo().count(), commands + 1);
    EXPECT_EQ(project().components.at(2).symbolRef, "Device:C");

    // A file whose symbols are not named like it: the library's first lib id.
    QString error;
    SymbolMap other;
    SymbolDef def = *window->session().library()->find("mylib:B");
    def.name = "ZZ";
    def.libId = "Other:ZZ";
    other.insert(def.libId, def);
    ASSERT_TRUE(SymbolWriter::writeLibrary(other, "Other", path("Other.KICAD_SYM"), &error));
    edits.changeSymbol(2, path("Other.KICAD_SYM"));
    EXPECT_EQ(undo().count(), commands + 2);
    EXPECT_EQ(project().components.at(2).symbolRef, window->session().library()->symbols().firstKey());

    DialogAnswerer answers;
    answers.then(DialogAnswerer::clickButton(QMessageBox::Ok));
    edits.changeSymbol(2, "nowhere.kicad_sym");
    EXPECT_EQ(answers.pending(), 0);
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_TRUE(answers.seen().first().startsWith("Load symbol failed: Could not load nowhere.kicad_sym"));
    edits.changeSymbol(2, "Nope:X"); // a lib id the library does not hold
    EXPECT_EQ(undo().count(), commands + 2);
}

TEST_F(SymbolEditorBindingTest, PinEditsReachTheLibraryFileOnlyWhenSomethingChanges)
{
    SymbolPanelEdits& edits = window->symbolEdits();
    const QString file = symbols + "/mylib.kicad_sym";
    const SymbolDef* b = window->session().library()->find("mylib:B");
    ASSERT_TRUE(b && !b->pins.isEmpty());
    const int commands = undo().count();

    edits.renameLibraryPin(0, 0, b->pins.first().name); // its own name: nothing
    EXPECT_EQ(undo().count(), commands);
    edits.renameLibraryPin(0, 0, "IN");
    EXPECT_EQ(undo().count(), commands + 1);
    EXPECT_EQ(window->session().library()->find("mylib:B")->pins.first().name, "IN");

    const bool hidden = window->session().library()->find("mylib:B")->pinNumbersHidden;
    QFile::remove(file + ".bak");
    edits.applyPinLabelEdit(0, SymbolPanelEdits::HidePinNumbers, hidden, 0.0);
    EXPECT_FALSE(QFile::exists(file + ".bak")); // unchanged: nothing written
    edits.applyPinLabelEdit(0, SymbolPanelEdits::HidePinNumbers, !hidden, 0.0);
    SymbolMap reread;
    QString error;
    ASSERT_TRUE(parseSymbolLibraryFile(file, reread, &error));
    EXPECT_EQ(reread.value("mylib:B").pinNumbersHidden, !hidden);
    EXPECT_EQ(window->session().library()->find("mylib:B")->pinNumbersHidden, !hidden);
    EXPECT_EQ(undo().count(), commands + 1); // not an undo step

    // R12 has no symbol at all.
    edits.renameLibraryPin(2, 0, "X");
    EXPECT_EQ(window->statusBar()->currentMessage(), "Cannot edit pin name: component is not bound to a symbol.");
    edits.applyPinLabelEdit(2, SymbolPanelEdits::PinNameOffset, false, 1.0);
    EXPECT_EQ(window->statusBar()->currentMessage(), "Cannot edit pin labels: component is not bound to a symbol.");
}

} // namespace
