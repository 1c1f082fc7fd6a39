// The editor with a main window's library: the symbol picker, opening library symbols, saving
// into libraries (the replace question, the file choice, the report to the main window) and
// copying a symbol dropped from the palette.
#include "helpers_symedit.h"

#include "symbols/symbollibrary.h"
#include "symbols/symbolreader.h"
#include "symedit/editorpinitem.h"
#include "symedit/primitiveitem.h"
#include "symedit/symboleditor.h"
#include "symedit/symboleditorhost.h"
#include "symedit/symeditcommands.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QDropEvent>
#include <QFile>
#include <QGraphicsView>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// AMP has one polyline and pins 1 and 2; BUF has one pin and no drawing. The tests below count on
// exactly that: three pins once one is added to AMP, one primitive and two pins after a palette
// drop, one pin when BUF opens. A change to this text must be carried into those numbers. Two
// symbols share the text so that a save of one can be checked to keep the other.
const char* const kTwoSymbols = R"((kicad_symbol_lib (version 20211014) (generator test)
  (symbol "AMP" (in_bom yes) (on_board yes)
    (property "Reference" "U" (at 0 5.08 0) (effects (font (size 1.27 1.27))))
    (property "Value" "AMP" (at 0 -5.08 0) (effects (font (size 1.27 1.27))))
    (symbol "AMP_1_1"
      (polyline (pts (xy -2.54 2.54) (xy 2.54 0) (xy -2.54 -2.54) (xy -2.54 2.54))
        (stroke (width 0.254) (type default)) (fill (type background)))
      (pin input line (at -5.08 0 0) (length 2.54)
        (name "IN" (effects (font (size 1.27 1.27)))) (number "1" (effects (font (size 1.27 1.27)))))
      (pin output line (at 5.08 0 180) (length 2.54)
        (name "OUT" (effects (font (size 1.27 1.27)))) (number "2" (effects (font (size 1.27 1.27)))))
    )
  )
  (symbol "BUF" (in_bom yes) (on_board yes)
    (property "Reference" "U" (at 0 5.08 0) (effects (font (size 1.27 1.27))))
    (property "Value" "BUF" (at 0 -5.08 0) (effects (font (size 1.27 1.27))))
    (symbol "BUF_1_1"
      (pin input line (at -5.08 0 0) (length 2.54)
        (name "A" (effects (font (size 1.27 1.27)))) (number "1" (effects (font (size 1.27 1.27)))))
    )
  )
)
)";

// Gives a test its own folder with symbols/parts.kicad_sym, a library object loaded from that
// file, and an editor wired to both. Library ids are the file's base name and the symbol's name,
// hence "parts:AMP". The library object and the files on disk are separate states: some tests
// change only the files and check which of the two the editor goes by.
class EditorOpen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // QFile does not create missing folders, so this must come before the first writeFile.
        QDir().mkpath(symbols());
        writeFile(symbols() + "/parts.kicad_sym", kTwoSymbols);
        QString error;
        ASSERT_TRUE(library.loadFile(symbols() + "/parts.kicad_sym", &error)) << error.toStdString();
        // The library is already filled when the editor receives it, and the picker test then
        // reads the rows without asking for a refresh.
        editor = std::make_unique<SymbolEditor>();
        editor->setSymbolsDirectory(symbols());
        editor->setMainWindow(&mainWindow);
        editor->setSymbolLibrary(&library);
    }
    void TearDown() override
    {
        // The commands on the stack were built with the editor's scene, so they are dropped while
        // the editor still exists. markSaved comes on top because form edits can leave the editor
        // modified without any undo step.
        editor->undoHistory()->clear();
        editor->markSaved();
    }

    QString symbols() const { return dir.filePath("symbols"); }
    // Returns void because ASSERT_TRUE needs that. A failed open leaves only this helper; it is
    // recorded as a failure, but the calling test runs on.
    static void writeFile(const QString& path, const char* text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // Looks a child up by type and object name and gives null when either does not match, so the
    // "symedit_" object names are part of what these tests depend on.
    template <typename T> T* find(const char* name) const { return editor->findChild<T*>(name); }
    QStandardItemModel* pickerModel() const
    {
        return qobject_cast<QStandardItemModel*>(find<QComboBox>("symedit_symbolPicker")->model());
    }
    // Runs one save with its dialogs answered in the given order and returns the texts they
    // showed. The pending count must be 0, so an answer queued for a dialog that never came fails
    // the test. The answerer lives only for this call and cannot reach a later dialog.
    QStringList save(QList<ModalAnswerer::Answer> answers)
    {
        ModalAnswerer answerer;
        for (auto& a : answers)
            answerer.then(a);
        editor->onSave();
        EXPECT_EQ(answerer.pending(), 0);
        return answerer.seen();
    }

    // Members are destroyed in reverse order, so the editor goes before the window, the library
    // and the folder it was pointed at, and the settings go last. Keep the editor at the end.
    IsolatedSettings settings;
    QTemporaryDir dir;
    SymbolLibrary library;
    QWidget mainWindow;
    std::unique_ptr<SymbolEditor> editor;
};

// The model is a tree: the create entry and the libraries are top-level rows, and symbols are
// children of their library. One library therefore gives two rows, not three or four.
TEST_F(EditorOpen, PickerListsTheLibraryAndOpensASymbol)
{
    QStandardItemModel* model = pickerModel();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->item(0)->text(), "Create New Component...");
    QStandardItem* group = model->item(1);
    EXPECT_EQ(group->text(), "parts");
    ASSERT_EQ(group->rowCount(), 2);
    // The full library id travels in the role Qt::UserRole + 1, apart from the text that the row
    // displays.
    EXPECT_EQ(group->child(0)->data(Qt::UserRole + 1).toString(), "parts:AMP");

    auto* tree = qobject_cast<QTreeView*>(find<QComboBox>("symedit_symbolPicker")->view());
    // The slot is found by its name at run time, so renaming it still compiles; the expectations
    // that follow would then fail.
    QMetaObject::invokeMethod(editor.get(), "onSymbolTreeClicked", Q_ARG(QModelIndex, group->index()));
    EXPECT_TRUE(tree->isExpanded(group->index())) << "a library row only folds";
    EXPECT_TRUE(editor->currentLibId().isEmpty());

    QMetaObject::invokeMethod(editor.get(), "onSymbolTreeClicked", Q_ARG(QModelIndex, group->child(1)->index()));
    EXPECT_EQ(editor->currentLibId(), "parts:BUF");
    EXPECT_EQ(find<QLineEdit>("symedit_mpnEdit")->text(), "BUF");
    EXPECT_EQ(editor->canvasScene()->pinItemList().size(), 1);
    EXPECT_EQ(editor->windowTitle(), "Symbol Editor - BUF");
}

// A symbol opened from outside gets a row of its own, so the count goes from two to three while
// the create entry stays at row 0.
TEST_F(EditorOpen, ASymbolFromAFileOutsideTheLibrariesIsNamedInThePicker)
{
    QDir().mkpath(dir.filePath("elsewhere"));
    const QString outside = dir.filePath("elsewhere/other.kicad_sym");
    writeFile(outside, kTwoSymbols);
    QString error;
    ASSERT_TRUE(editor->loadFromFile(outside, &error, "BUF")) << error.toStdString();

    auto* picker = find<QComboBox>("symedit_symbolPicker");
    QStandardItemModel* model = pickerModel();
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->item(0)->text(), "Create New Component...");
    EXPECT_EQ(picker->currentText(), "BUF");
    // The row must carry the same id that the editor reports, whatever library part that id has.
    EXPECT_EQ(picker->currentData(Qt::UserRole + 1).toString(), editor->currentLibId());
    EXPECT_EQ(find<QLineEdit>("symedit_mpnEdit")->text(), "BUF");

    // Once a library symbol is open, the outside one is no longer offered.
    editor->openSymbol("parts:AMP");
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(picker->currentText(), "AMP");
}

TEST_F(EditorOpen, OpeningAnotherSymbolAsksAboutUnsavedChanges)
{
    editor->openSymbol("parts:AMP");
    // A default pin is enough here, because the test never saves and only needs the editor to be
    // modified.
    editor->undoHistory()->push(new AddPinCmd(editor->canvasScene(), symedit::EditablePin{}));
    {
        ModalAnswerer answers;
        answers.then(ModalAnswerer::button(QMessageBox::Cancel));
        editor->openSymbol("parts:BUF");
    }
    EXPECT_EQ(editor->currentLibId(), "parts:AMP");
    // AMP's own two pins plus the added one: Cancel kept the edit as well as the symbol.
    EXPECT_EQ(editor->canvasScene()->pinItemList().size(), 3);
    {
        // The inner blocks end one answerer before the next begins, so the Cancel and the Discard
        // each belong to one attempt.
        ModalAnswerer answers;
        answers.then(ModalAnswerer::button(QMessageBox::Discard));
        editor->openSymbol("parts:BUF");
    }
    EXPECT_EQ(editor->currentLibId(), "parts:BUF");
    EXPECT_FALSE(editor->isModified());

    // The editor is unmodified by now, so the only dialog is the report of the unknown id. BUF
    // stays open after it.
    ModalAnswerer answers;
    answers.then(ModalAnswerer::button(QMessageBox::Ok));
    editor->openSymbol("parts:GONE");
    EXPECT_EQ(answers.seen(), QStringList({"Open symbol: 'parts:GONE' has no on-disk .kicad_sym file to open."}));
    EXPECT_EQ(editor->currentLibId(), "parts:BUF");
}

TEST_F(EditorOpen, SavingBackIntoItsFileAsksNothingAndTellsTheMainWindow)
{
    editor->openSymbol("parts:AMP");
    // The lambda is called on the spot, which lets the circle be filled in field by field inside
    // the argument.
    editor->undoHistory()->push(new AddPrimitiveCmd(editor->canvasScene(), [] {
        SymbolPrimitive p;
        p.kind = SymbolPrimitive::Circle;
        p.points = {QPointF(0, 0)};
        p.radius = 1.0;
        return p;
    }()));
    // The spy must be connected before the save, since it records only signals sent after that.
    QSignalSpy saved(editor.get(), &SymbolEditor::symbolSaved);
    // A single Ok is queued, for the closing report. A replace question would show up as another
    // text, though AMP does exist in the file.
    const QStringList seen = save({ModalAnswerer::button(QMessageBox::Ok)});
    EXPECT_EQ(seen, QStringList({"Saved: Symbol saved to " + symbols() + "/parts.kicad_sym"}));
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved.first().value(0).toString(), "parts:AMP");
    EXPECT_EQ(saved.first().value(1).toString(), symbols() + "/parts.kicad_sym");
    // The main window's library holds the saved symbol at once; the other symbol is untouched.
    ASSERT_NE(library.find("parts:AMP"), nullptr);
    // The polyline from the file and the new circle make two. The test never reloads the library
    // object itself, so the save must have brought it up to date.
    EXPECT_EQ(library.find("parts:AMP")->primitivesForUnit(1, 1).size(), 2);
    EXPECT_NE(library.find("parts:BUF"), nullptr);
    // A save over an existing file leaves a .bak beside it.
    EXPECT_TRUE(QFile::exists(symbols() + "/parts.kicad_sym.bak"));
}

TEST_F(EditorOpen, SavingOverASymbolOfAnotherFileAsksFirst)
{
    // This file is written after the setup and is never loaded into the library object by the
    // test, so the question about AMP has to come from what is on disk.
    writeFile(symbols() + "/other.kicad_sym", kTwoSymbols);
    QFile original(symbols() + "/other.kicad_sym");
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();

    editor->openSymbol("parts:AMP");
    find<QComboBox>("symedit_libraryCombo")->setCurrentText("other");
    QStringList seen = save({ModalAnswerer::button(QMessageBox::No)});
    EXPECT_EQ(seen,
              QStringList({"Replace symbol?: A symbol named \"AMP\" already exists in other.kicad_sym. "
                           "Replace it?"}));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // Compared byte for byte: a refused replacement must not rewrite the file, even with equal
    // content.
    EXPECT_EQ(original.readAll(), before);
    original.close();
    // No command was pushed in this test, so it is the change of library that counts as unsaved,
    // and it stays so after the No.
    EXPECT_TRUE(editor->isModified());

    seen = save({ModalAnswerer::button(QMessageBox::Yes), ModalAnswerer::button(QMessageBox::Ok)});
    EXPECT_EQ(seen.size(), 2);
    EXPECT_EQ(editor->currentLibId(), "other:AMP");
    SymbolMap other;
    QString error;
    ASSERT_TRUE(parseSymbolLibraryFile(symbols() + "/other.kicad_sym", other, &error));
    // AMP took the place of the old AMP and BUF was kept. Three would mean it was appended.
    EXPECT_EQ(other.size(), 2);
}

// The Library list is the libraries on disk, in an order that ignores letter case, plus the one
// the open symbol names (Custom when the editor opens); a new symbol goes to the first of them,
// and with none asks for a file.
TEST_F(EditorOpen, TheLibraryListIsTheLibrariesOnDiskAndANewSymbolTakesTheFirst)
{
    auto* combo = find<QComboBox>("symedit_libraryCombo");
    // Reads the combo box anew at each call, because the editor refills it as symbols are opened.
    auto items = [combo] {
        QStringList names;
        for (int i = 0; i < combo->count(); ++i)
            names.append(combo->itemText(i));
        return names;
    };
    EXPECT_EQ(items(), QStringList({"Custom", "parts"})) << "the editor opens on Custom";
    EXPECT_EQ(combo->currentText(), "Custom");
    // "Custom" and "custom" are two files only where the file system tells letter case apart, and
    // the list expected below counts both.
    for (const char* name : {"zeta", "Custom", "abc", "custom"})
        writeFile(symbols() + "/" + name + ".kicad_sym", kTwoSymbols);
    editor->startNewSymbol();
    // Sorted by character code, "Custom" would come before "abc", as 'C' is 67 and 'a' is 97.
    // Ignoring case puts "abc" first, which also makes it the library a new symbol gets.
    EXPECT_EQ(items(), QStringList({"abc", "Custom", "custom", "parts", "zeta"}));
    EXPECT_EQ(combo->currentText(), "abc");
    EXPECT_EQ(find<QLineEdit>("symedit_targetPathEdit")->text(), editor->symbolsDirectory() + "/abc.kicad_sym");

    // This file lies next to the symbols folder, not in it, so the list can only have "elsewhere"
    // from the id of the open symbol.
    writeFile(dir.filePath("elsewhere.kicad_sym"), kTwoSymbols);
    ASSERT_TRUE(editor->loadFromFile(dir.filePath("elsewhere.kicad_sym"), nullptr, "elsewhere:BUF", 1));
    EXPECT_TRUE(items().contains("elsewhere")) << "the open symbol's library is offered";
    EXPECT_EQ(combo->currentText(), "elsewhere");
    editor->openSymbol("parts:AMP");
    EXPECT_FALSE(items().contains("elsewhere")) << "and dropped once another symbol is open";
    EXPECT_EQ(combo->currentText(), "parts");
}

TEST_F(EditorOpen, ANewSymbolWithoutALibraryOnDiskAsksForItsFile)
{
    // The library object still holds "parts" after this. The empty list expected below shows that
    // the list follows the files and not the loaded library.
    QDir(symbols()).removeRecursively();
    editor->startNewSymbol();
    EXPECT_EQ(find<QComboBox>("symedit_libraryCombo")->count(), 0);
    EXPECT_TRUE(find<QLineEdit>("symedit_targetPathEdit")->text().isEmpty());
    find<QLineEdit>("symedit_mpnEdit")->setText("NEW1");
    // The symbol needs a name and a numbered pin, or the save would stop at the checks before it
    // asks for a file.
    editor->undoHistory()->push(new AddPinCmd(editor->canvasScene(), [] {
        symedit::EditablePin pin;
        pin.number = "1";
        return pin;
    }()));
    // The name has a dot on purpose: "chosen.lib" becomes "chosen.lib.kicad_sym", and taking off
    // the last suffix alone gives the library "chosen.lib". Cutting at the first dot would give
    // "chosen".
    const QString chosen = dir.filePath("chosen.lib");
    save({ModalAnswerer::fileName(chosen), ModalAnswerer::button(QMessageBox::Ok)});
    EXPECT_TRUE(QFile::exists(chosen + ".kicad_sym")) << "the suffix is added";
    EXPECT_EQ(editor->currentLibId(), "chosen.lib:NEW1") << "the library is the file's complete base name";
    EXPECT_FALSE(editor->isModified());
}

TEST_F(EditorOpen, APaletteDropCopiesTheSymbolsDrawingAndPinsAsOneStep)
{
    editor->show();
    QMimeData data;
    data.setData("application/x-kvr-symbol-copy", "parts:AMP");
    QWidget* viewport = editor->canvasView()->viewport();
    // The events go straight to the viewport without a real drag, in the order a drag would bring
    // them: enter first, then drop.
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // One polyline and two pins arrive as a single step, so the one undo further down must clear
    // the canvas of all pins.
    EXPECT_EQ(editor->undoHistory()->count(), 1);
    EXPECT_EQ(editor->undoHistory()->text(0), "Copy component from parts:AMP");
    EXPECT_EQ(editor->canvasScene()->primitiveItemList().size(), 1);
    EXPECT_EQ(editor->canvasScene()->pinItemList().size(), 2);
    EXPECT_EQ(editor->editorPins().size(), 2);
    editor->undoHistory()->undo();
    EXPECT_TRUE(editor->canvasScene()->pinItemList().isEmpty());

    ModalAnswerer answers;
    answers.then(ModalAnswerer::button(QMessageBox::Ok));
    // setData replaces the id under the same format, so the second drag can reuse the object with
    // a symbol that the library does not have.
    data.setData("application/x-kvr-symbol-copy", "parts:GONE");
    QDragEnterEvent again(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &again);
    QDropEvent gone(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &gone);
    EXPECT_EQ(answers.seen(), QStringList({"Copy component: Symbol 'parts:GONE' is no longer in the library."}));
}

// "Create New Component..." keeps nothing of the symbol open before: class, prices, label
// layout and pin labels start afresh, and the body is a rectangle on the grid.
TEST_F(EditorOpen, ANewSymbolStartsFromACleanForm)
{
    editor->openSymbol("parts:AMP");
    ASSERT_EQ(editor->currentLibId(), "parts:AMP");
    auto* classCombo = find<QComboBox>("symedit_classCombo");
    // From here on the form values are set away from what a new symbol should show, such as index
    // 2 against -1 and an offset of 1.5 against 0. Otherwise the checks below could pass without
    // any reset.
    classCombo->setCurrentIndex(2);
    find<QCheckBox>("symedit_hidePinNamesCheck")->setChecked(true);
    find<QCheckBox>("symedit_hidePinNumbersCheck")->setChecked(false);
    find<QDoubleSpinBox>("symedit_pinNameOffsetSpin")->setValue(1.5);
    editor->canvasScene()->setLabelPlacement(SymbolEditorScene::ReferenceLabel, TextAnchor::Free, QPointF(40, -60));
    editor->fillPriceTable("AMP-PRICED");
    // Without this the next openSymbol would ask about unsaved changes, and no answerer is set up
    // in this test.
    editor->markSaved();

    // An empty id stands for "Create New Component...".
    editor->openSymbol(QString());
    EXPECT_EQ(classCombo->currentIndex(), -1);
    EXPECT_EQ(editor->priceMpnText(), "");
    EXPECT_FALSE(find<QCheckBox>("symedit_hidePinNamesCheck")->isChecked());
    // Hidden pin numbers are the starting state, which is why the box was cleared above.
    EXPECT_TRUE(find<QCheckBox>("symedit_hidePinNumbersCheck")->isChecked());
    EXPECT_EQ(find<QDoubleSpinBox>("symedit_pinNameOffsetSpin")->value(), 0.0);
    const SymbolEditorScene* scene = editor->canvasScene();
    EXPECT_FALSE(scene->hidePinNames());
    EXPECT_EQ(scene->refdesAnchor(), TextAnchor::Top);
    EXPECT_FALSE(scene->refdesOffsetSet());
    EXPECT_FALSE(editor->isModified());

    ASSERT_EQ(scene->primitiveItemList().size(), 1);
    const SymbolPrimitive body = scene->primitiveItemList().first()->primitive();
    EXPECT_EQ(body.kind, SymbolPrimitive::Rectangle);
    for (const QPointF& corner : body.points) {
        // std::remainder gives the signed distance to the nearest multiple, so a corner a rounding
        // error below a grid line gives nearly 0. With std::fmod the same corner would give nearly
        // 1.27 and fail.
        EXPECT_NEAR(std::remainder(corner.x(), 1.27), 0.0, 1e-9);
        EXPECT_NEAR(std::remainder(corner.y(), 1.27), 0.0, 1e-9);
    }
}

// The main window's side of a delete: it answers as the window would after its own question.
class DeletingHost : public SymbolEditorHost
{
public:
    // Apart from the delete, these overrides do nothing or hand back empty values, and the
    // reference comes back unchanged.
    const Project* document() const override { return nullptr; }
    CustomPart customPartFor(const QString&) override { return {}; }
    void updateStoredPartForSymbol(const QString&, const QList<QPair<QString, QString>>&) override { }
    void writeStoredPartFields(const QString&, const PartFields&, const QString&) override { }
    void applySavedSymbolToComponents(const QString&, const QString&) override { }
    void applyEditorMetaToComponent(const QString&, const PartFields&) override { }
    QString applyRefdesPrefixFromEditor(const QString& reference, const QString&) override { return reference; }
    void applyEditorTransformToComponent(const QString&, const QString&, bool, bool, int, double) override { }
    void registerPartLibrary(const QString&) override { }
    void reloadLibraryFile(const QString&) override { }
    void rebindComponentsToSavedSymbol(const QString&) override { }
    void refreshAfterSymbolSave() override { }
    // Notes the id, then answers with the flag: false stands for a user who kept the symbol, true
    // for a finished delete.
    bool deleteSymbolFromLibrary(const QString& libId) override
    {
        asked << libId;
        return deletes;
    }
    void applyBomPriceSnapshots(const QString&, const QList<PriceSnapshot>&) override { }
    void applyBomPriceSource(const QString&, const QString&, const QString&) override { }
    void storePartPriceSnapshot(const QString&, const QString&, const QString&, const QList<PriceSnapshot>&) override {
    }

    bool deletes = false;
    QStringList asked;
};

TEST_F(EditorOpen, LoadOpensTheFirstSymbolOfTheChosenFile)
{
    const QString other = dir.filePath("other.kicad_sym");
    writeFile(other, kTwoSymbols);
    const QString broken = dir.filePath("broken.kicad_sym");
    // The brackets are never closed, so the reader has to fail on this file.
    writeFile(broken, "(kicad_symbol_lib (symbol \"X\"");
    // Works as save() does, but for loading: the queued answers must all be used, and the texts
    // shown come back in order.
    auto load = [&](QList<ModalAnswerer::Answer> answers) {
        ModalAnswerer answerer;
        for (auto& a : answers)
            answerer.then(a);
        QMetaObject::invokeMethod(editor.get(), "onLoad");
        EXPECT_EQ(answerer.pending(), 0);
        return answerer.seen();
    };

    editor->openSymbol("parts:BUF");
    editor->undoHistory()->push(new AddPinCmd(editor->canvasScene(), symedit::EditablePin{}));
    EXPECT_EQ(load({ModalAnswerer::button(QMessageBox::Cancel)}),
              QStringList({"Unsaved changes: This symbol has unsaved changes. Save first?"}));
    EXPECT_EQ(editor->currentLibId(), "parts:BUF") << "kept, without a file dialog";

    // Discarded, then a file whose first symbol (in lib-id order) is AMP, not BUF.
    const QStringList seen = load({ModalAnswerer::button(QMessageBox::Discard), ModalAnswerer::fileName(other)});
    // Entry 0 is the question about unsaved changes and entry 1 the file dialog, which has a title
    // and no text after the colon. value() gives an empty string if the list is shorter, so a
    // missing dialog fails here without a crash.
    EXPECT_EQ(seen.value(1), "Load .kicad_sym: ");
    EXPECT_EQ(editor->currentLibId(), "other:AMP");
    EXPECT_EQ(editor->sourceFile(), other);
    EXPECT_FALSE(editor->isModified());
    EXPECT_EQ(find<QComboBox>("symedit_symbolPicker")->currentText(), "AMP");

    EXPECT_EQ(load({ModalAnswerer::reject()}), QStringList({"Load .kicad_sym: "}));
    EXPECT_EQ(editor->currentLibId(), "other:AMP") << "a cancelled dialog changes nothing";

    const QStringList failed = load({ModalAnswerer::fileName(broken), ModalAnswerer::button(QMessageBox::Ok)});
    ASSERT_EQ(failed.size(), 2);
    EXPECT_TRUE(failed.at(1).startsWith("Load failed: ")) << failed.at(1).toStdString();
    EXPECT_GT(failed.at(1).size(), QString("Load failed: ").size()) << "the reader says why";
    // The failed load leaves the open symbol alone, so it may be replaced only once the new file
    // has been read.
    EXPECT_EQ(editor->currentLibId(), "other:AMP");

    // Reached from the editor's toolbar.
    auto* action = find<QAction>("symedit_load_action");
    ASSERT_TRUE(action);
    ModalAnswerer answerer;
    answerer.then(ModalAnswerer::reject());
    action->trigger();
    EXPECT_EQ(answerer.seen(), QStringList({"Load .kicad_sym: "}));
}

TEST_F(EditorOpen, DeleteRemovesOnlyALibrarySymbolAndThenCloses)
{
    DeletingHost host;
    const QString nothing =
        "Delete symbol: This symbol has not been saved to a library yet, so there is nothing to delete.";
    // Triggers the action itself, so the tests also cover its connection to the delete. An empty
    // answer list means that no dialog is expected.
    auto remove = [&](QList<ModalAnswerer::Answer> answers) {
        ModalAnswerer answerer;
        for (auto& a : answers)
            answerer.then(a);
        find<QAction>("symedit_delete_action")->trigger();
        EXPECT_EQ(answerer.pending(), 0);
        return answerer.seen();
    };

    editor->show();
    editor->startNewSymbol();
    EXPECT_EQ(remove({ModalAnswerer::button(QMessageBox::Ok)}), QStringList({nothing}));
    editor->openSymbol("parts:AMP");
    EXPECT_EQ(remove({ModalAnswerer::button(QMessageBox::Ok)}), QStringList({nothing}))
        << "without the window's library side, nothing to ask";

    editor->setHost(&host);
    editor->undoHistory()->push(new AddPinCmd(editor->canvasScene(), symedit::EditablePin{}));
    // The editor has an unsaved pin here and still shows nothing of its own: with a host set, the
    // asking is left to the host.
    EXPECT_EQ(remove({}), QStringList());
    EXPECT_EQ(host.asked, QStringList({"parts:AMP"}));
    EXPECT_TRUE(editor->isVisible()) << "the user kept the symbol";
    EXPECT_TRUE(editor->isModified());

    host.deletes = true;
    EXPECT_EQ(remove({}), QStringList()) << "closing asks nothing about what was deleted";
    EXPECT_FALSE(editor->isVisible());
    // The flag was true before the delete. It has to be cleared on the way, or closing would ask
    // to save a symbol that is gone.
    EXPECT_FALSE(editor->isModified());
    // The host is a local of this test and ends before TearDown uses the editor again, so the
    // editor must let go of it here.
    editor->setHost(nullptr);
}

} // namespace
