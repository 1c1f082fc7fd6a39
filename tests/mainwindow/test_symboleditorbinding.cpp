// The window's side of the symbol editor: one editor at a time, opening it bound to a placed
// component, and what a saved symbol changes on the components of every sheet and in the part
// store.
#include "helpers_archive.h"
#include "helpers_dialogs.h"
#include "helpers_lifecycle.h"
#include "io/helpers_kicad.h"

#include "canvas/componentitem.h"
#include "canvas/placetool.h"
#include "canvas/schematicscene.h"
#include "canvas/schematicview.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/symboleditorcontroller.h"
#include "mainwindow/symbolpaneledits.h"
#include "model/classtosymbol.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "panels/changecomponentdialog.h"
#include "panels/propertydock.h"
#include "panels/symbolpalettedock.h"
#include "symbols/configfolder.h"
#include "symbols/custompartstore.h"
#include "symbols/libraryworkspace.h"
#include "symbols/partbinding.h"
#include "symbols/snode.h"
#include "symbols/symbollibrary.h"
#include "symbols/symbolreader.h"
#include "symbols/symbolwriter.h"
#include "symedit/symboleditor.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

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

// The pin-label settings of symbol `name` in a .kicad_sym file, read by KiCad 8's rules alone:
// "(pin_numbers hide)", "(pin_names (offset <mm>) hide)"; a symbol without a pin_names list has
// the offset 0.508 and shows its names.
struct PinLabels
{
    bool found = false;
    bool numbersHidden = false;
    bool namesHidden = false;
    double offset = 0.508;
};

bool hides(const SNode* list)
{
    if (!list)
        return false;
    for (const SNode& c : list->children) {
        if ((c.kind == SNode::Atom && c.text == "hide") ||
            (c.isList() && c.headIs("hide") && c.child(1) && c.child(1)->text == "yes"))
            return true;
    }
    return false;
}

PinLabels pinLabelsIn(const QString& file, const QString& name)
{
    PinLabels labels;
    SNode root;
    QString error;
    EXPECT_TRUE(SNode::parseFile(file, root, &error)) << error.toStdString();
    const SNode* lib = root.child(0);
    if (!lib || !lib->headIs("kicad_symbol_lib"))
        return labels;
    for (const SNode* symbol : lib->findAll("symbol")) {
        if (!symbol->child(1) || symbol->child(1)->text != name)
            continue;
        labels.found = true;
        labels.numbersHidden = hides(symbol->find("pin_numbers"));
        const SNode* names = symbol->find("pin_names");
        labels.namesHidden = hides(names);
        if (const SNode* offset = names ? names->find("offset") : nullptr)
            labels.offset = offset->child(1) ? offset->child(1)->text.toDouble() : 0.0;
    }
    return labels;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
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
    SymbolLibrary& library() { return *window->session().library(); }

    // Puts `symbol` as "Amplifier_Operational:LM358" into the stand-in for KiCad's installed
    // libraries, as KiCad's installer would (the program's writers refuse that folder), and
    // loads it; returns the file.
    QString installLm358(SymbolDef symbol, QByteArray* bytes)
    {
        symbol.name = "LM358";
        symbol.libId = "Amplifier_Operational:LM358";
        symbol.pinNumbersHidden = false;
        symbol.pinNamesHidden = false;
        SymbolMap installed;
        installed.insert(symbol.libId, symbol);
        const QString file = isolated->systemSymbolFolder() + "/Amplifier_Operational.kicad_sym";
        EXPECT_TRUE(isSystemSymbolFile(file));
        *bytes = SymbolWriter::libraryText(installed, "Amplifier_Operational").toUtf8();
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        EXPECT_EQ(out.write(*bytes), bytes->size());
        out.close();
        QString error;
        EXPECT_TRUE(library().loadFile(file, &error)) << error.toStdString();
        return file;
    }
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

// What Getting Started promises: a real double-click on a part of the canvas opens that part's
// own symbol, bound to it, or a symbol generated for a part that has none.
TEST_F(SymbolEditorBindingTest, DoubleClickingAComponentOpensItsSymbolBoundToIt)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const struct
    {
        int index;
        QString libId; // empty: a generated symbol
    } cases[] = {{0, "mylib:B"}, {2, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // The fixture's parts lie on top of one another: only the one to click is shown.
        const ComponentItem* item = nullptr;
        for (QGraphicsItem* candidate : window->scene()->items()) {
            if (candidate->type() != ComponentItem::Type)
                continue;
            const bool wanted = static_cast<ComponentItem*>(candidate)->componentIndex() == c.index;
            candidate->setVisible(wanted);
            if (wanted)
                item = static_cast<ComponentItem*>(candidate);
        }
        ASSERT_TRUE(item);
        window->scene()->clearSelection();
        const QPointF centre = item->sceneBoundingRect().center();
        window->view()->zoomCenteredOn(centre, 4.0);
        QTest::mouseDClick(window->view()->viewport(), Qt::LeftButton, {}, window->view()->mapFromScene(centre));
        SymbolEditor* editor = editors().editor();
        ASSERT_TRUE(editor);
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(editor->boundReference(), project().components.at(c.index).refdes);
        EXPECT_EQ(editor->currentLibId(), c.libId);
        EXPECT_EQ(undo().count(), 0); // opening edits nothing
        editors().closeEditor();
    }
}

TEST_F(SymbolEditorBindingTest, AnEditorWithUnsavedChangesIsKeptOnCancelAndReplacedOnDiscard)
{
    {
        DialogAnswerer name;
        name.then(DialogAnswerer::enterText("OPA1"));
        editors().newIcSymbol();
    }
    QPointer<SymbolEditor> old = editors().editor();
    ASSERT_TRUE(old);
    EXPECT_EQ(old->boundReference(), "");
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
    answers.then(DialogAnswerer::enterText("CONN1")).then(DialogAnswerer::clickButton(QMessageBox::Discard));
    editors().newConnectorSymbol();
    EXPECT_EQ(answers.pending(), 0);
    ASSERT_TRUE(editors().editor());
    EXPECT_NE(editors().editor(), old.data());
    EXPECT_EQ(editors().editor()->boundReference(), "");
}

TEST_F(SymbolEditorBindingTest, ClosingTheWindowAsksTheEditorFirst)
{
    window->show();
    {
        DialogAnswerer name;
        name.then(DialogAnswerer::enterText("OPA1"));
        editors().newIcSymbol();
    }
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
    // The user's own folder, never the one shipped beside the program.
    EXPECT_EQ(editor->symbolsDirectory(), userSymbolsFolder());
    const int commands = undo().count();

    DialogAnswerer answers;
    answers.then(DialogAnswerer::clickButton(QMessageBox::Ok));
    editor->onSave();
    EXPECT_EQ(answers.pending(), 0);
    ASSERT_FALSE(editor->isModified());

    const QString libId = editor->currentLibId();
    EXPECT_EQ(libId, "R12:R12");
    EXPECT_TRUE(QFileInfo::exists(userSymbolsFolder() + "/R12.kicad_sym"));
    EXPECT_FALSE(QFileInfo::exists(symbols + "/R12.kicad_sym"));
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

    // A file of one symbol, not named like the file: that symbol.
    QString error;
    SymbolMap other;
    SymbolDef def = *window->session().library()->find("mylib:B");
    def.name = "ZZ";
    def.libId = "Other:ZZ";
    other.insert(def.libId, def);
    ASSERT_TRUE(SymbolWriter::writeLibrary(other, "Other", path("Other.KICAD_SYM"), &error));
    edits.changeSymbol(2, path("Other.KICAD_SYM"));
    EXPECT_EQ(undo().count(), commands + 2);
    EXPECT_EQ(project().components.at(2).symbolRef, "Other:ZZ");

    // A file of several: the chooser opens on that file's symbols alone, the user picks.
    SymbolMap pair;
    for (const char* name : {"P1", "P2"}) {
        def.name = name;
        def.libId = QStringLiteral("Pair:") + name;
        pair.insert(def.libId, def);
    }
    ASSERT_TRUE(SymbolWriter::writeLibrary(pair, "Pair", path("Pair.kicad_sym"), &error));
    QStringList listed;
    {
        DialogAnswerer pick;
        pick.then([&listed](QWidget* w) {
            auto* tree = w->findChild<QTreeWidget*>();
            ASSERT_TRUE(tree);
            for (QTreeWidgetItemIterator it(tree); *it; ++it)
                if (!(*it)->data(0, ChangeComponentDialog::LibIdRole).toString().isEmpty())
                    listed.append((*it)->data(0, ChangeComponentDialog::LibIdRole).toString());
            for (QTreeWidgetItemIterator it(tree); *it; ++it)
                if ((*it)->data(0, ChangeComponentDialog::LibIdRole).toString() == "Pair:P2")
                    tree->setCurrentItem(*it);
            w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        edits.changeSymbol(2, path("Pair.kicad_sym"));
        EXPECT_EQ(pick.pending(), 0);
    }
    EXPECT_EQ(listed, QStringList({"Pair:P1", "Pair:P2"}));
    EXPECT_EQ(project().components.at(2).symbolRef, "Pair:P2");
    EXPECT_EQ(undo().count(), commands + 3);
    {
        DialogAnswerer cancel;
        cancel.then(DialogAnswerer::cancel());
        edits.changeSymbol(2, path("Pair.kicad_sym"));
    }
    EXPECT_EQ(undo().count(), commands + 3);

    DialogAnswerer answers;
    answers.then(DialogAnswerer::clickButton(QMessageBox::Ok));
    edits.changeSymbol(2, "nowhere.kicad_sym");
    EXPECT_EQ(answers.pending(), 0);
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_TRUE(answers.seen().first().startsWith("Load symbol failed: Could not load nowhere.kicad_sym"));
    edits.changeSymbol(2, "Nope:X"); // a lib id the library does not hold
    EXPECT_EQ(undo().count(), commands + 3);
}

TEST_F(SymbolEditorBindingTest, PinNameEditsAreUndoStepsOnlyWhenSomethingChanges)
{
    SymbolPanelEdits& edits = window->symbolEdits();
    const SymbolDef* b = window->session().library()->find("mylib:B");
    ASSERT_TRUE(b && !b->pins.isEmpty());
    const int commands = undo().count();

    edits.renameLibraryPin(0, 0, b->pins.first().name); // its own name: nothing
    EXPECT_EQ(undo().count(), commands);
    edits.renameLibraryPin(0, 0, "IN");
    EXPECT_EQ(undo().count(), commands + 1);
    EXPECT_EQ(window->session().library()->find("mylib:B")->pins.first().name, "IN");

    // R12 has no symbol at all.
    edits.renameLibraryPin(2, 0, "X");
    EXPECT_EQ(window->statusBar()->currentMessage(), "Cannot edit pin name: component is not bound to a symbol.");
}

// New IC and connector symbols are named before anything else, each name once per library, and
// are saved into the editor's default library with a body and pins on the grid.
TEST_F(SymbolEditorBindingTest, NewSymbolsAreNamedFirstAndKeepTheirOwnPlace)
{
    const QString library = userSymbolsFolder() + "/Custom.kicad_sym";
    auto saveOpen = [&] {
        DialogAnswerer saved;
        saved.then(DialogAnswerer::clickButton(QMessageBox::Ok));
        editors().editor()->onSave();
        EXPECT_EQ(saved.pending(), 0);
    };
    {
        DialogAnswerer answers;
        answers.then(DialogAnswerer::enterText(""))
            .then(DialogAnswerer::clickButton(QMessageBox::Ok))
            .then(DialogAnswerer::enterText("A:B"))
            .then(DialogAnswerer::clickButton(QMessageBox::Ok))
            .then(DialogAnswerer::enterText(" OPA1 "));
        editors().newIcSymbol();
        EXPECT_EQ(answers.pending(), 0);
        ASSERT_EQ(answers.seen().size(), 5);
        EXPECT_EQ(answers.seen().at(1), "New IC Symbol: Enter a name for the symbol.");
        EXPECT_TRUE(answers.seen().at(3).startsWith("New IC Symbol: A symbol name cannot hold"));
    }
    SymbolEditor* editor = editors().editor();
    ASSERT_TRUE(editor);
    auto* mpn = editor->findChild<QLineEdit*>("symedit_mpnEdit");
    EXPECT_EQ(mpn->text(), "OPA1");
    EXPECT_FALSE(mpn->isReadOnly()) << "an unsaved new symbol can still be renamed";
    EXPECT_EQ(editor->boundReference(), "");
    saveOpen();
    EXPECT_EQ(editor->currentLibId(), "Custom:OPA1");

    // A second IC may not take the first one's name.
    {
        DialogAnswerer answers;
        answers.then(DialogAnswerer::enterText("OPA1"))
            .then(DialogAnswerer::clickButton(QMessageBox::Ok))
            .then(DialogAnswerer::enterText("OPA2"));
        editors().newIcSymbol();
        EXPECT_EQ(answers.pending(), 0);
        ASSERT_EQ(answers.seen().size(), 3);
        EXPECT_EQ(answers.seen().at(1),
                  "New IC Symbol: Custom already holds a symbol named \"OPA1\". Choose another name.");
    }
    saveOpen();
    {
        DialogAnswerer cancelled;
        cancelled.then(DialogAnswerer::cancel());
        editors().newConnectorSymbol();
        EXPECT_EQ(cancelled.pending(), 0);
    }
    EXPECT_EQ(editors().editor()->currentLibId(), "Custom:OPA2") << "a cancelled name opens nothing";

    SymbolMap saved;
    QString error;
    ASSERT_TRUE(parseSymbolLibraryFile(library, saved, &error)) << error.toStdString();
    EXPECT_EQ(saved.keys(), QStringList({"Custom:OPA1", "Custom:OPA2"}));
    for (const SymbolDef& symbol : std::as_const(saved)) {
        SCOPED_TRACE(symbol.name.toStdString());
        const QList<SymbolPrimitive> shapes = symbol.primitivesForUnit(1, 1);
        EXPECT_TRUE(std::any_of(shapes.cbegin(), shapes.cend(), [](const SymbolPrimitive& p) {
            return p.kind == SymbolPrimitive::Rectangle;
        })) << "a body";
        for (const SymbolPin& pin : symbol.pinsForUnit(1, 1)) {
            EXPECT_NEAR(std::remainder(pin.x, 1.27), 0.0, 1e-6) << pin.number.toStdString();
            EXPECT_NEAR(std::remainder(pin.y, 1.27), 0.0, 1e-6) << pin.number.toStdString();
        }
    }
    EXPECT_TRUE(window->session().library()->find("Custom:OPA2"));
}

// The picker, the price box and the title name what the MPN field holds, from the first look at
// a new symbol through every change of the field; a generic symbol's name is priced as no part.
TEST_F(SymbolEditorBindingTest, PickerPriceBoxAndTitleFollowTheMpnField)
{
    {
        DialogAnswerer answers;
        answers.then(DialogAnswerer::enterText("OPA1"));
        editors().newIcSymbol();
        EXPECT_EQ(answers.pending(), 0);
    }
    SymbolEditor* editor = editors().editor();
    ASSERT_TRUE(editor);
    auto* mpn = editor->findChild<QLineEdit*>("symedit_mpnEdit");
    auto* picker = editor->findChild<QComboBox*>("symedit_symbolPicker");
    auto* price = editor->findChild<QLabel*>("symedit_priceLabel");
    auto* refresh = editor->findChild<QPushButton*>("symedit_priceRefresh");
    auto* libraryCombo = editor->findChild<QComboBox*>("symedit_libraryCombo");
    ASSERT_TRUE(mpn && picker && price && refresh && libraryCombo);

    const struct
    {
        const char* typed; // nullptr: as the new symbol opens
        const char* library;
        const char* picker;
        const char* price;
        bool canRefresh;
        const char* title;
    } cases[] = {
        {nullptr, "Custom", "OPA1 (new, not saved yet)", "OPA1 (NZD)", true, "Symbol Editor - OPA1"},
        {"OPA1A", "Custom", "OPA1A (new, not saved yet)", "OPA1A (NZD)", true, "Symbol Editor - OPA1A *"},
        {"", "Custom", "Create New Component...", "(no MPN)", false, "Symbol Editor - OPA1 *"},
        {"R_Custom", "Device", "R_Custom (new, not saved yet)", "(no MPN: R_Custom is a generic symbol)", false,
         "Symbol Editor - R_Custom *"},
        {"OPA2", "Custom", "OPA2 (new, not saved yet)", "OPA2 (NZD)", true, "Symbol Editor - OPA2 *"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "(opened)");
        libraryCombo->setCurrentText(QString::fromUtf8(c.library));
        if (c.typed) {
            mpn->selectAll();
            QTest::keyClick(mpn, Qt::Key_Delete);
            QTest::keyClicks(mpn, QString::fromUtf8(c.typed));
        }
        EXPECT_EQ(picker->currentText(), QString::fromUtf8(c.picker));
        EXPECT_EQ(price->text(), QString::fromUtf8(c.price));
        EXPECT_EQ(refresh->isEnabled(), c.canRefresh);
        EXPECT_EQ(editor->windowTitle(), QString::fromUtf8(c.title));
    }
    // The row of the symbol being drawn is only a name: choosing it opens nothing.
    ASSERT_EQ(picker->currentIndex(), 1);
    picker->view()->setCurrentIndex(picker->model()->index(1, 0));
    emit picker->activated(1);
    EXPECT_EQ(mpn->text(), "OPA2");
    EXPECT_TRUE(editor->currentLibId().isEmpty());

    // Saved, it is a library symbol like any other: the picker names it without the note.
    {
        DialogAnswerer saved;
        saved.then(DialogAnswerer::clickButton(QMessageBox::Ok));
        editor->onSave();
        EXPECT_EQ(saved.pending(), 0);
    }
    EXPECT_EQ(editor->currentLibId(), "Custom:OPA2");
    EXPECT_EQ(picker->currentText(), "OPA2");
    EXPECT_EQ(price->text(), "OPA2 (NZD)");
}

// A bound part shows and is priced by its own part number; the symbol it sits on, generic or
// named after its reference, gives none.
TEST_F(SymbolEditorBindingTest, ABoundPartShowsAndIsPricedByItsOwnNumberOnly)
{
    Component r = part("R7", "Device:R", "resistor");
    r.value = "10k";
    Component withMpn = part("R8", "Device:R", "resistor");
    withMpn.value = "4k7";
    withMpn.ownMpn = "RC0603FR-074K7L";
    project().components << r << withMpn;
    const struct
    {
        const char* reference;
        const char* mpn;
    } cases[] = {{"R7", ""}, {"R12", ""}, {"R8", "RC0603FR-074K7L"}}; // generic; generated; own number
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        int index = -1;
        for (int i = 0; i < project().components.size(); ++i) {
            if (project().components.at(i).refdes == c.reference)
                index = i;
        }
        ASSERT_GE(index, 0);
        editors().openComponentSymbolEditor(index);
        SymbolEditor* editor = editors().editor();
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->boundReference(), c.reference);
        auto* field = editor->findChild<QLineEdit*>("symedit_mpnEdit");
        EXPECT_EQ(field->text(), c.mpn);
        EXPECT_TRUE(field->isReadOnly());
        EXPECT_EQ(editor->priceMpnText(), c.mpn);
        if (*c.mpn)
            continue;
        EXPECT_EQ(field->placeholderText(), "No MPN");
        EXPECT_EQ(editor->findChild<QLabel*>("symedit_priceLabel")->text(),
                  QStringLiteral("(%1 has no MPN)").arg(c.reference));
        EXPECT_FALSE(editor->findChild<QPushButton*>("symedit_priceRefresh")->isEnabled());
    }
}

// The bound editor names the symbol as a symbol, its MPN field holds the part's number, and it
// follows that number when it is edited in the properties panel while the editor is open.
TEST_F(SymbolEditorBindingTest, ABoundEditorShowsThePartsMpnAsItIsEdited)
{
    Component r = part("R5", "Device:R", "resistor");
    r.value = "10k";
    project().bomMeta[componentBomKey(r)].mpn = "RC0603FR-0710KL";
    project().components.append(r);
    const int index = int(project().components.size()) - 1;
    editors().openComponentSymbolEditor(index);
    SymbolEditor* editor = editors().editor();
    ASSERT_TRUE(editor);
    auto* mpn = editor->findChild<QLineEdit*>("symedit_mpnEdit");
    auto* picker = editor->findChild<QComboBox*>("symedit_symbolPicker");
    auto* form = qobject_cast<QFormLayout*>(picker->parentWidget()->layout());
    ASSERT_NE(form, nullptr);
    auto* label = qobject_cast<QLabel*>(form->labelForField(picker));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Symbol:");
    EXPECT_EQ(picker->currentText(), "R");
    EXPECT_EQ(mpn->text(), "RC0603FR-0710KL");

    emit window->propertyDock()->mpnCommit({index}, "RC0603FR-0747KL");
    EXPECT_EQ(mpn->text(), "RC0603FR-0747KL");
    EXPECT_EQ(editor->priceMpnText(), "RC0603FR-0747KL");
    EXPECT_FALSE(editor->isModified()) << "the part changed, not the symbol";
    undo().undo();
    EXPECT_EQ(mpn->text(), "RC0603FR-0710KL");

    // Unbound again, the row names the symbol being made by its part number.
    editor->openSymbol(QString());
    EXPECT_EQ(label->text(), "Name (MPN):");
}

// A symbol of an installed KiCad library is saved as a copy in the user's library; the component
// moves to the copy in the same undo step and the installed file is never touched.
TEST_F(SymbolEditorBindingTest, InstalledSymbolIsSavedAsACopyInTheUsersLibrary)
{
    SymbolDef lm358 = *window->session().library()->find("mylib:B");
    lm358.name = "LM358";
    lm358.libId = "Amplifier_Operational:LM358";
    SymbolMap installed;
    installed.insert(lm358.libId, lm358);
    const QString installedFile = isolated->systemSymbolFolder() + "/Amplifier_Operational.kicad_sym";
    // Put in place as KiCad's installer would: the program's writers refuse that folder.
    ASSERT_TRUE(isSystemSymbolFile(installedFile));
    const QByteArray before = SymbolWriter::libraryText(installed, "Amplifier_Operational").toUtf8();
    QFile original(installedFile);
    ASSERT_TRUE(original.open(QIODevice::WriteOnly));
    ASSERT_EQ(original.write(before), before.size());
    original.close();
    QString error;
    ASSERT_TRUE(window->session().library()->loadFile(installedFile, &error)) << error.toStdString();
    project().components.append(part("U7", "Amplifier_Operational:LM358", "opamp"));
    const int index = int(project().components.size()) - 1;

    editors().openComponentSymbolEditor(index);
    SymbolEditor* editor = editors().editor();
    ASSERT_TRUE(editor);
    ASSERT_EQ(editor->currentLibId(), "Amplifier_Operational:LM358");
    editor->commitTestRectangle();
    const int commands = undo().count();
    {
        DialogAnswerer answers;
        answers.then(DialogAnswerer::enterText("LM358")).then(DialogAnswerer::clickButton(QMessageBox::Ok));
        editor->onSave();
        EXPECT_EQ(answers.pending(), 0);
        ASSERT_EQ(answers.seen().size(), 2);
        EXPECT_TRUE(answers.seen().at(0).startsWith("Save as a copy in my library: LM358 belongs to KiCad's "
                                                    "installed library Amplifier_Operational.kicad_sym"))
            << answers.seen().at(0).toStdString();
    }
    EXPECT_FALSE(editor->isModified());
    EXPECT_EQ(editor->currentLibId(), "kelvora:LM358");
    EXPECT_EQ(project().components.at(index).symbolRef, "kelvora:LM358");
    EXPECT_EQ(project().components.at(index).cls, "opamp");
    EXPECT_EQ(undo().count(), commands + 1) << "the move to the copy is one step";
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), before);
    original.close();
    EXPECT_FALSE(QFile::exists(installedFile + ".bak"));
    SymbolMap copy;
    ASSERT_TRUE(parseSymbolLibraryFile(userSymbolsFolder() + "/kelvora.kicad_sym", copy, &error));
    EXPECT_TRUE(copy.contains("kelvora:LM358"));

    // Saving again goes to the copy without asking.
    editor->commitTestRectangle();
    {
        DialogAnswerer answers;
        answers.then(DialogAnswerer::clickButton(QMessageBox::Ok));
        editor->onSave();
        EXPECT_EQ(answers.pending(), 0);
        EXPECT_EQ(answers.seen().size(), 1);
    }
    EXPECT_EQ(undo().count(), commands + 1) << "nothing changed on the component";
    undo().undo();
    EXPECT_EQ(project().components.at(index).symbolRef, "Amplifier_Operational:LM358");
}

// A pin renamed in a placed part's symbol is an edit of the symbol: saved (KiCad's installed
// MIC5219 becomes a copy in the user's library), the part keeps its reference, its MPN and its
// BOM data, however the part holds its MPN, also once the project is saved and opened again.
TEST_F(SymbolEditorBindingTest, SavingAPinRenameKeepsThePartsReferenceMpnAndFields)
{
    const QString installed = QStringLiteral("/usr/share/kicad/symbols/Regulator_Linear.kicad_sym");
    if (!QFileInfo::exists(installed))
        GTEST_SKIP() << "KiCad's libraries are not installed";
    ASSERT_TRUE(QFile::copy(installed, isolated->systemSymbolFolder() + "/Regulator_Linear.kicad_sym"));
    const QString stock = QStringLiteral("Regulator_Linear:MIC5219-5.0YM5");
    ASSERT_NE(library().resolve(stock), nullptr);
    const QString mpn = QStringLiteral("MIC5219-5.0YM5-TR");

    const struct
    {
        const char* held;
        bool instanceKey; // the BOM entry under the part's own key, as binding a stock symbol makes it
        const char* copyName;
    } cases[] = {{"in the BOM entry of its class and value", false, "MIC5219-5.0YM5"},
                 {"under a key of its own", true, "MIC5219-MINE"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        // A sheet of its own: the exports below must not meet the fixture's stacked parts.
        window->session().newProject();
        Component ic = part("IC1", stock, "regulator");
        ic.value = "MIC5219";
        if (c.instanceKey)
            ic.ownMpn = stockPartKey("MIC5219-5.0YM5", "IC1");
        BomMeta meta;
        meta.mpn = mpn;
        meta.footprint = "Package_TO_SOT_SMD:SOT-23-5";
        project().bomMeta.insert(componentBomKey(ic), meta);
        project().components.append(ic);
        const int index = int(project().components.size()) - 1;
        ASSERT_EQ(partNumberOf(project().components.at(index), project().bomMeta, project().partStore), mpn);

        editors().openComponentSymbolEditor(index);
        SymbolEditor* editor = editors().editor();
        ASSERT_TRUE(editor);
        auto* table = editor->findChild<QTableWidget*>("symedit_pinTable");
        int row = -1;
        for (int r = 0; r < table->rowCount(); ++r) {
            if (table->item(r, 1)->text() == "BP")
                row = r;
        }
        ASSERT_GE(row, 0);
        table->item(row, 1)->setText("BYP");
        ASSERT_TRUE(editor->isModified());
        {
            DialogAnswerer answers;
            answers.then(DialogAnswerer::enterText(c.copyName)).then(DialogAnswerer::clickButton(QMessageBox::Ok));
            QApplication::setActiveWindow(editor);
            QTest::keyClick(editor->canvasView()->viewport(), Qt::Key_S, Qt::ControlModifier);
            EXPECT_EQ(answers.pending(), 0) << answers.seen().join('\n').toStdString();
        }
        ASSERT_FALSE(editor->isModified());
        editor->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        auto check = [&](const char* when) {
            SCOPED_TRACE(when);
            const Component* saved = nullptr;
            for (const Component& other : project().components) {
                if (other.symbolRef == QStringLiteral("kelvora:") + c.copyName)
                    saved = &other;
            }
            ASSERT_NE(saved, nullptr);
            EXPECT_EQ(saved->refdes, "IC1");
            EXPECT_EQ(partNumberOf(*saved, project().bomMeta, project().partStore), mpn);
            // What KiCad is told of it.
            QString error;
            const QString file = exportKicadSchematic(project(), library(), path(QString("out-%1").arg(when)), &error);
            ASSERT_FALSE(file.isEmpty()) << error.toStdString();
            const KicadFileView view = readKicadFileView(file);
            bool found = false;
            for (const KicadFileSymbol& symbol : view.symbols) {
                if (symbol.reference != "IC1")
                    continue;
                found = true;
                EXPECT_EQ(symbol.fields.value("Footprint"), meta.footprint);
                EXPECT_EQ(symbol.fields.value("MPN"), mpn);
            }
            EXPECT_TRUE(found);
            const SymbolDef* copy = library().find(saved->symbolRef);
            ASSERT_NE(copy, nullptr);
            bool renamed = false;
            for (const SymbolPin& pin : copy->pins)
                renamed = renamed || pin.name == "BYP";
            EXPECT_TRUE(renamed);
        };
        check("saved");
        QString error;
        ASSERT_TRUE(window->session().saveAs(path("mic.scprj"), &error)) << error.toStdString();
        ASSERT_TRUE(window->openProject(path("mic.scprj"), &error)) << error.toStdString();
        check("opened again");
    }
}

// A new IC symbol, as KiCad draws one: each pin's connection point (the "at" of the file) lies
// outside the body, a pin length from its edge, and the pin's line runs back to that edge; the
// pins Add puts in keep to grid points no other pin holds, and no two pins' lines meet. Pin
// numbers are shown, and no made-up text reaches the file or the part store as a description.
TEST_F(SymbolEditorBindingTest, NewIcSymbolIsDrawnTheKicadWay)
{
    {
        DialogAnswerer name;
        name.then(DialogAnswerer::enterText("AMP1"));
        editors().newIcSymbol();
    }
    SymbolEditor* editor = editors().editor();
    ASSERT_TRUE(editor);
    auto* add = editor->findChild<QPushButton*>("symedit_addPinButton");
    ASSERT_TRUE(add);
    for (int i = 0; i < 6; ++i)
        add->click();
    {
        DialogAnswerer saved;
        saved.then(DialogAnswerer::clickButton(QMessageBox::Ok));
        editor->onSave();
    }
    ASSERT_EQ(editor->currentLibId(), "Custom:AMP1");

    // The saved file, read by the format's rules.
    const SNode file = parseKicadFile(userSymbolsFolder() + "/Custom.kicad_sym");
    const SNode* lib = file.find("kicad_symbol_lib");
    ASSERT_TRUE(lib);
    const SNode* symbol = nullptr;
    for (const SNode* s : childrenNamed(*lib, "symbol"))
        if (s->children.size() > 1 && s->children.at(1).text == "AMP1")
            symbol = s;
    ASSERT_TRUE(symbol);
    if (const SNode* numbers = symbol->find("pin_numbers")) {
        // KiCad 6/7 write a bare "hide", KiCad 8 "(hide yes)".
        const SNode* hide = numbers->find("hide");
        EXPECT_FALSE(hasHideAtom(*numbers) || (hide && hide->child(1) && hide->child(1)->text == "yes"))
            << "pin numbers shown";
    }
    for (const SNode* property : childrenNamed(*symbol, "property")) {
        const QString key = property->children.value(1).text;
        if (key == "Description" || key == "ki_description") {
            EXPECT_TRUE(property->children.value(2).text.trimmed().isEmpty()) << key.toStdString();
        }
    }
    QRectF body;
    struct Pin
    {
        QString number;
        QPointF at;
        QPointF end;
    };
    QList<Pin> pins;
    for (const SNode* unit : childrenNamed(*symbol, "symbol")) {
        for (const SNode* rect : childrenNamed(*unit, "rectangle")) {
            const SNode* start = rect->find("start");
            const SNode* end = rect->find("end");
            ASSERT_TRUE(start && end);
            body = QRectF(QPointF(atomNumber(start->child(1)), atomNumber(start->child(2))),
                          QPointF(atomNumber(end->child(1)), atomNumber(end->child(2))))
                       .normalized();
        }
        for (const SNode* pin : childrenNamed(*unit, "pin")) {
            const SNode* at = pin->find("at");
            const SNode* length = pin->find("length");
            const SNode* number = pin->find("number");
            ASSERT_TRUE(at && length && number);
            const QPointF p(atomNumber(at->child(1)), atomNumber(at->child(2)));
            const double angle = atomNumber(at->child(3)) * M_PI / 180.0;
            const double l = atomNumber(length->child(1));
            pins.append({number->child(1)->text, p, p + QPointF(std::cos(angle), std::sin(angle)) * l});
        }
    }
    ASSERT_FALSE(body.isNull());
    ASSERT_EQ(pins.size(), 10);
    const auto onGrid = [](double mm) { return std::abs(std::remainder(mm, 1.27)) < 1e-6; };
    const auto onEdge = [&](const QPointF& p) {
        const bool alongX = p.x() > body.left() - 1e-6 && p.x() < body.right() + 1e-6;
        const bool alongY = p.y() > body.top() - 1e-6 && p.y() < body.bottom() + 1e-6;
        return (alongY && (std::abs(p.x() - body.left()) < 1e-6 || std::abs(p.x() - body.right()) < 1e-6)) ||
            (alongX && (std::abs(p.y() - body.top()) < 1e-6 || std::abs(p.y() - body.bottom()) < 1e-6));
    };
    for (const Pin& pin : pins) {
        SCOPED_TRACE(pin.number.toStdString());
        EXPECT_TRUE(onGrid(pin.at.x()) && onGrid(pin.at.y())) << pin.at.x() << "," << pin.at.y();
        EXPECT_FALSE(body.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(pin.at)) << "connection point outside";
        EXPECT_TRUE(onEdge(pin.end)) << "points at the body: ends at " << pin.end.x() << "," << pin.end.y();
    }
    // No two pins meet: the lines are all level or upright, so two meet exactly when their
    // boxes (grown by a hair) overlap.
    for (int a = 0; a < pins.size(); ++a) {
        const QRectF ra = QRectF(pins.at(a).at, pins.at(a).end).normalized().adjusted(-1e-3, -1e-3, 1e-3, 1e-3);
        for (int b = a + 1; b < pins.size(); ++b) {
            const QRectF rb = QRectF(pins.at(b).at, pins.at(b).end).normalized().adjusted(-1e-3, -1e-3, 1e-3, 1e-3);
            EXPECT_FALSE(ra.intersects(rb))
                << "pins " << pins.at(a).number.toStdString() << " and " << pins.at(b).number.toStdString();
        }
    }
    EXPECT_TRUE(window->session().partStore().get("AMP1").description.trimmed().isEmpty());
}

// "Place on Canvas" hands the saved symbol to the place tool, steps the editor aside and brings
// the main window to the front: shown, not minimised, active, whatever state it was in. The
// editor is hidden rather than minimised, so that it cannot take the window (whose transient it
// is) down with it; the next open request replaces it.
TEST_F(SymbolEditorBindingTest, PlacingFromTheEditorBringsTheCanvasForward)
{
    for (const bool minimisedBefore : {false, true}) {
        SCOPED_TRACE(minimisedBefore ? "window minimised" : "window shown");
        window->showNormal();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        editors().openEditor();
        QPointer<SymbolEditor> editor = editors().editor();
        ASSERT_TRUE(editor);
        editor->openSymbol("mylib:B");
        ASSERT_EQ(editor->currentLibId(), "mylib:B");
        editor->activateWindow();
        if (minimisedBefore)
            window->showMinimized();

        editor->findChild<QAction*>("symedit_place_action")->trigger();
        EXPECT_EQ(window->placeTool()->libId(), "mylib:B");
        EXPECT_EQ(window->scene()->tool(), window->placeTool());
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(window->isMinimized());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_TRUE(editor);
        EXPECT_FALSE(editor->isVisible());
        EXPECT_FALSE(editor->isMinimized());
        EXPECT_EQ(editors().editor(), editor.data()) << "kept until the next one replaces it";

        if (minimisedBefore) {
            // Changes made since are not dropped with it: kept, it comes back.
            editor->commitTestRectangle();
            DialogAnswerer answers;
            answers.then(DialogAnswerer::clickButton(QMessageBox::Cancel));
            editors().openEditor();
            EXPECT_EQ(answers.pending(), 0);
            ASSERT_TRUE(editor);
            EXPECT_EQ(editors().editor(), editor.data());
            EXPECT_TRUE(editor->isVisible());
            editor->findChild<QAction*>("symedit_place_action")->trigger();
            EXPECT_FALSE(editor->isVisible());
        }
        // The next request gets an editor in front.
        editors().openEditor();
        ASSERT_TRUE(editors().editor());
        EXPECT_TRUE(editors().editor()->isVisible());
        editors().closeEditor();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

// The properties panel's pin-label settings go straight to the symbol's library file (for a
// shipped library, the user's copy of it), with no undo step; the library and the panel show
// what the file now holds. A value the symbol already has writes and reloads nothing.
TEST_F(SymbolEditorBindingTest, PinLabelSettingsFromThePanelAreWrittenToTheLibraryFile)
{
    const QString shipped = symbols + "/mylib.kicad_sym";
    const QByteArray shippedBytes = fileBytes(shipped);
    const QString copy = userSymbolsFolder() + "/mylib.kicad_sym";
    const SymbolDef b = *library().find("mylib:B");
    const QByteArray copyBefore = fileBytes(copy);

    // Values it already has: nothing written.
    window->applyPinLabelEdit(0, 0, b.pinNumbersHidden, 0.0);
    window->applyPinLabelEdit(0, 1, b.pinNamesHidden, 0.0);
    window->applyPinLabelEdit(0, 2, false, b.pinNameOffset);
    EXPECT_EQ(fileBytes(copy), copyBefore);

    PropertyDock* dock = window->propertyDock();
    window->debugSelectComponent("U1");
    dock->refresh();
    dock->buildPages();
    auto* numbers = dock->findChild<QCheckBox*>("hidePinNumbersCheck");
    auto* names = dock->findChild<QCheckBox*>("hidePinNamesCheck");
    auto* offset = dock->findChild<QDoubleSpinBox*>("pinNameOffsetSpin");
    ASSERT_TRUE(numbers && names && offset);
    EXPECT_TRUE(numbers->isEnabled() && names->isEnabled() && offset->isEnabled());
    EXPECT_EQ(numbers->isChecked(), b.pinNumbersHidden);
    EXPECT_EQ(names->isChecked(), b.pinNamesHidden);
    EXPECT_NEAR(offset->value(), b.pinNameOffset, 1e-9);
    ASSERT_GT(std::abs(b.pinNameOffset - 1.27), 0.1);
    const int commands = undo().count();

    numbers->click();
    PinLabels written = pinLabelsIn(copy, "B");
    ASSERT_TRUE(written.found);
    EXPECT_EQ(written.numbersHidden, !b.pinNumbersHidden);
    EXPECT_EQ(written.namesHidden, b.pinNamesHidden);
    EXPECT_NEAR(written.offset, b.pinNameOffset, 1e-9);

    names->click();
    offset->setValue(1.27);
    written = pinLabelsIn(copy, "B");
    EXPECT_EQ(written.numbersHidden, !b.pinNumbersHidden);
    EXPECT_EQ(written.namesHidden, !b.pinNamesHidden);
    EXPECT_NEAR(written.offset, 1.27, 1e-9);

    const SymbolDef* now = library().find("mylib:B");
    ASSERT_TRUE(now);
    EXPECT_EQ(now->pinNumbersHidden, !b.pinNumbersHidden);
    EXPECT_EQ(now->pinNamesHidden, !b.pinNamesHidden);
    EXPECT_NEAR(now->pinNameOffset, 1.27, 1e-9);
    EXPECT_EQ(QFileInfo(now->sourceFile).canonicalFilePath(), QFileInfo(copy).canonicalFilePath());
    EXPECT_EQ(numbers->isChecked(), !b.pinNumbersHidden);
    EXPECT_EQ(names->isChecked(), !b.pinNamesHidden);
    EXPECT_NEAR(offset->value(), 1.27, 1e-9);
    EXPECT_EQ(undo().count(), commands);
    EXPECT_EQ(fileBytes(shipped), shippedBytes);
    EXPECT_EQ(project().components.at(0).symbolRef, "mylib:B");

    // The file changed behind the library's back: setting what the library holds neither writes
    // the file nor reads it again.
    SymbolDef behind = *now;
    behind.pinNumbersHidden = b.pinNumbersHidden;
    SymbolMap map;
    map.insert(behind.libId, behind);
    QString error;
    ASSERT_TRUE(SymbolWriter::writeLibrary(map, "mylib", copy, &error)) << error.toStdString();
    const QByteArray behindBytes = fileBytes(copy);
    window->applyPinLabelEdit(0, 0, !b.pinNumbersHidden, 0.0);
    EXPECT_EQ(library().find("mylib:B")->pinNumbersHidden, !b.pinNumbersHidden);
    EXPECT_EQ(fileBytes(copy), behindBytes);
}

// What cannot be written says why in the status bar and changes nothing; a failed write leaves
// the library as its file is. The panel's controls are off where nothing could be written.
TEST_F(SymbolEditorBindingTest, PinLabelEditsThatCannotBeWrittenSayWhy)
{
    const QString broken = path("broken.kicad_sym");
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("(kicad_symbol_lib (symbol \"GONE\"");
    }
    const struct
    {
        const char* what;
        int index;
        QString sourceFile; // of mylib:GONE
        QString message;
        bool controlsOn;
    } cases[] = {
        {"unbound", 2, path("missing.kicad_sym"), "Cannot edit pin labels: component is not bound to a symbol.", false},
        {"no file", 1, QString(), "Pin-label edit not persisted: symbol mylib:GONE has no source file.", false},
        {"unreadable file", 1, broken, "Failed to write symbol mylib:GONE: ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        library().findForEdit("mylib:GONE")->sourceFile = c.sourceFile;
        window->statusBar()->clearMessage();
        window->debugSelectComponent(project().components.at(c.index).refdes);
        window->propertyDock()->refresh();
        window->propertyDock()->buildPages();
        EXPECT_EQ(window->propertyDock()->findChild<QCheckBox*>("hidePinNamesCheck")->isEnabled(), c.controlsOn);
        const int commands = undo().count();

        window->applyPinLabelEdit(c.index, 1, true, 0.0);
        EXPECT_TRUE(window->statusBar()->currentMessage().startsWith(c.message))
            << window->statusBar()->currentMessage().toStdString();
        EXPECT_EQ(undo().count(), commands);
        EXPECT_FALSE(library().find("mylib:GONE")->pinNamesHidden);
    }
    EXPECT_EQ(fileBytes(broken), QByteArray("(kicad_symbol_lib (symbol \"GONE\""));
}

// KiCad's installed libraries are never written: the setting becomes a copy in the user's own
// library under a name it does not use yet, and the component moves to it in one undo step.
TEST_F(SymbolEditorBindingTest, PinLabelsOfAnInstalledSymbolGoToACopyInTheUsersLibrary)
{
    QByteArray installedBytes;
    const QString installed = installLm358(*library().find("mylib:B"), &installedBytes);
    project().components.append(part("U7", "Amplifier_Operational:LM358", "opamp"));
    project().components.append(part("U8", "Amplifier_Operational:LM358", "opamp"));
    const int u7 = int(project().components.size()) - 2;
    const QString mine = userSymbolsFolder() + "/kelvora.kicad_sym";
    const int commands = undo().count();

    window->applyPinLabelEdit(u7, 1, true, 0.0);
    EXPECT_EQ(fileBytes(installed), installedBytes);
    EXPECT_FALSE(QFile::exists(installed + ".bak"));
    EXPECT_FALSE(library().find("Amplifier_Operational:LM358")->pinNamesHidden);
    const PinLabels copy = pinLabelsIn(mine, "LM358");
    ASSERT_TRUE(copy.found);
    EXPECT_TRUE(copy.namesHidden);
    EXPECT_FALSE(copy.numbersHidden);
    EXPECT_EQ(project().components.at(u7).symbolRef, "kelvora:LM358");
    EXPECT_EQ(project().components.at(u7).cls, "opamp");
    EXPECT_EQ(undo().count(), commands + 1);
    ASSERT_TRUE(library().find("kelvora:LM358"));
    EXPECT_TRUE(library().find("kelvora:LM358")->pinNamesHidden);

    // A second part on the installed symbol gets a copy of its own; the first copy stays.
    window->applyPinLabelEdit(u7 + 1, 0, true, 0.0);
    EXPECT_EQ(project().components.at(u7 + 1).symbolRef, "kelvora:LM358_2");
    EXPECT_TRUE(pinLabelsIn(mine, "LM358_2").numbersHidden);
    EXPECT_FALSE(pinLabelsIn(mine, "LM358").numbersHidden);
    EXPECT_EQ(fileBytes(installed), installedBytes);
}

// Hiding the pin names of one of two parts on an installed symbol, from the properties panel:
// that part alone takes a copy in the user's one library, the status bar says so, Undo takes it
// back, and after a save and a reopen the copy is no stored part, so neither part's MPN changes.
TEST_F(SymbolEditorBindingTest, APinLabelEditOfOnePartChangesThatPartOnly)
{
    QByteArray installedBytes;
    installLm358(*library().find("mylib:B"), &installedBytes);
    project().components.append(part("U7", "Amplifier_Operational:LM358", "opamp"));
    project().components.append(part("U8", "Amplifier_Operational:LM358", "opamp"));
    QString error;
    ASSERT_TRUE(window->session().saveAs(path("two.scprj"), &error)) << error.toStdString();
    ASSERT_TRUE(window->openProject(path("two.scprj"), &error)) << error.toStdString();
    const auto indexOf = [this](const QString& reference) {
        for (int i = 0; i < project().components.size(); ++i) {
            if (project().components.at(i).refdes == reference)
                return i;
        }
        return -1;
    };
    const QString u7Mpn = project().components.at(indexOf("U7")).ownMpn;
    const QString u8Mpn = project().components.at(indexOf("U8")).ownMpn;
    EXPECT_EQ(u8Mpn, "LM358-U8");

    window->debugSelectComponent("U7");
    window->propertyDock()->refresh();
    window->propertyDock()->buildPages();
    auto* hideNames = window->propertyDock()->findChild<QCheckBox*>("hidePinNamesCheck");
    ASSERT_TRUE(hideNames && hideNames->isEnabled());
    const int commands = undo().count();
    hideNames->click();
    EXPECT_EQ(project().components.at(indexOf("U7")).symbolRef, "kelvora:LM358");
    EXPECT_EQ(project().components.at(indexOf("U8")).symbolRef, "Amplifier_Operational:LM358");
    EXPECT_EQ(window->statusBar()->currentMessage(),
              "U7 now uses kelvora:LM358, its own copy of Amplifier_Operational:LM358 (KiCad's library is never "
              "changed). Undo goes back.");
    // The palette shows the copy where it shows the user's library, once its group is opened.
    QAbstractItemModel* palette = window->paletteDock()->tree()->model();
    QStringList shown;
    for (int row = 0; row < palette->rowCount(); ++row) {
        const QModelIndex library = palette->index(row, 0);
        if (library.data().toString() != "kelvora")
            continue;
        palette->fetchMore(library);
        for (int child = 0; child < palette->rowCount(library); ++child)
            shown.append(palette->index(child, 0, library).data().toString());
    }
    EXPECT_TRUE(shown.contains("LM358")) << shown.join(' ').toStdString();
    ASSERT_EQ(undo().count(), commands + 1);
    undo().undo();
    EXPECT_EQ(project().components.at(indexOf("U7")).symbolRef, "Amplifier_Operational:LM358");
    undo().redo();
    EXPECT_EQ(project().components.at(indexOf("U7")).symbolRef, "kelvora:LM358");

    ASSERT_TRUE(window->session().save(&error)) << error.toStdString();
    ASSERT_TRUE(window->openProject(path("two.scprj"), &error)) << error.toStdString();
    const Component& u7 = project().components.at(indexOf("U7"));
    const Component& u8 = project().components.at(indexOf("U8"));
    EXPECT_EQ(u7.symbolRef, "kelvora:LM358");
    EXPECT_EQ(u7.ownMpn, u7Mpn);
    EXPECT_EQ(u8.symbolRef, "Amplifier_Operational:LM358");
    EXPECT_EQ(u8.ownMpn, u8Mpn);
    EXPECT_EQ(realComponentMpn(u7, project().bomMeta), QString());
    EXPECT_EQ(realComponentMpn(u8, project().bomMeta), QString());
    EXPECT_FALSE(window->session().libraries().partStore().contains("LM358"));
    ASSERT_TRUE(library().find("kelvora:LM358"));
    EXPECT_TRUE(library().find("kelvora:LM358")->pinNamesHidden);
    EXPECT_FALSE(library().find("Amplifier_Operational:LM358")->pinNamesHidden);
    // The copy alone; the shipped "mylib", whose parts say what its symbols say, gets no copy.
    EXPECT_EQ(QDir(userSymbolsFolder()).entryList({"*.kicad_sym"}, QDir::Files), QStringList({"kelvora.kicad_sym"}));
}
