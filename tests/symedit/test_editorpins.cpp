// Pins in the editor: building the symbol record and its checks, the pin table and its edits,
// the pin-wide settings, and the units that the canvas shows one at a time.
#include "helpers_symedit.h"

#include "symbols/symbolreader.h"
#include "symbols/symbolwriter.h"
#include "symedit/defaultsymbol.h"
#include "symedit/editorpinitem.h"
#include "symedit/symboleditor.h"
#include "symedit/symeditcommands.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Runs the editor without a library or a main window. Pins enter mainly as commands on the undo
// stack, and the tests compare three views of them: the items on the scene, which hold the shown
// unit, the table, which lists the pins of the whole symbol, and the record that buildSymbol
// fills. Tests that need a real symbol of several units load LM358 from KiCad's libraries and skip
// when it cannot be loaded. History is cleared and the editor marked saved after each test, while
// the scene that the commands refer to still exists.
class EditorPins : public ::testing::Test
{
protected:
    void SetUp() override { editor = std::make_unique<SymbolEditor>(); }
    void TearDown() override
    {
        editor->undoHistory()->clear();
        editor->markSaved();
    }

    template <typename T> T* find(const char* name) const { return editor->findChild<T*>(name); }
    QTableWidget* table() const { return find<QTableWidget>("symedit_pinTable"); }
    SymbolEditorScene* scene() const { return editor->canvasScene(); }
    QUndoStack* stack() const { return editor->undoHistory(); }

    // Each number becomes one undo step, so the stack index rises by the length of the list.
    // Fields other than the number keep their defaults.
    void addPins(const QStringList& numbers)
    {
        for (const QString& n : numbers) {
            symedit::EditablePin pin;
            pin.number = n;
            stack()->push(new AddPinCmd(scene(), pin));
        }
    }
    // False covers both a missing file and a failed load, and the callers skip on either. LM358
    // has pins 1 to 3 in unit A, 5 to 7 in unit B, and the supply pins 4 and 8 in a third unit.
    bool loadLm358(int unit = 1)
    {
        const QString file = kicadSymbolFile("Amplifier_Operational");
        QString error;
        return !file.isEmpty() && editor->loadFromFile(file, &error, "Amplifier_Operational:LM358", unit);
    }
    // Gives an empty string on success, so a table of cases can write "" for a symbol that must
    // build.
    QString buildError()
    {
        symedit::EditableSymbol symbol;
        QString error;
        return editor->buildSymbol(symbol, &error) ? QString() : error;
    }

    IsolatedSettings settings;
    std::unique_ptr<SymbolEditor> editor;
};

TEST_F(EditorPins, BuildingTheSymbolChecksNameAndPinsInOrder)
{
    // The first row lacks both a name and pins, and only the name is reported; the fourth has an
    // empty number and a repeated one, and the empty one wins. So the rows fix the order of the
    // checks as well as their texts.
    const struct
    {
        const char* mpn;
        const char* value;
        QStringList pins;
        const char* error;
    } cases[] = {
        {"", "", {}, "An MPN is required to create the component (it becomes the symbol name and library id)."},
        {"X", "", {}, "Symbol must have at least one pin."},
        {"X", "", {"1", "2", "1"}, ""}, // a save asks about the repeated number
        {"X", "", {"1", "", "1"}, "Pin numbers must not be empty."},
        {"", "10k", {"1", "2"}, ""},
    };
    // Every case starts from an empty scene. The old pins are taken off the scene directly, not
    // through the undo stack.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        for (EditorPinItem* item : scene()->pinItemList())
            scene()->removePin(item);
        find<QLineEdit>("symedit_mpnEdit")->setText(QString::fromLatin1(c.mpn));
        find<QLineEdit>("symedit_valueEdit")->setText(QString::fromLatin1(c.value));
        addPins(c.pins);
        EXPECT_EQ(buildError(), QString::fromLatin1(c.error));
    }
    // The form still holds the last case, with no MPN and the value "10k".
    symedit::EditableSymbol symbol;
    ASSERT_TRUE(editor->buildSymbol(symbol));
    EXPECT_EQ(symbol.name, "10k") << "the Value stands in for a missing MPN";
    EXPECT_EQ(symbol.library, "Custom");
}

TEST_F(EditorPins, ReferencePrefixLosesOneQuestionMark)
{
    find<QLineEdit>("symedit_mpnEdit")->setText("X");
    addPins({"1"});
    const struct
    {
        const char* typed;
        const char* prefix;
    } cases[] = {{"R?", "R"}, {"?", "U"}, {"??", "?"}, {" Q ", "Q"}};
    for (const auto& c : cases) {
        find<QLineEdit>("symedit_prefixEdit")->setText(QString::fromLatin1(c.typed));
        symedit::EditableSymbol symbol;
        ASSERT_TRUE(editor->buildSymbol(symbol));
        EXPECT_EQ(symbol.refPrefix, QString::fromLatin1(c.prefix)) << c.typed;
    }
}

TEST_F(EditorPins, VoltageFieldFollowsTheFormWithoutLosingAStoredValue)
{
    if (!loadLm358())
        GTEST_SKIP() << "KiCad's libraries are not installed";
    auto* voltage = find<QLineEdit>("symedit_voltageEdit");
    auto* show = find<QCheckBox>("symedit_voltageShowCheck");
    symedit::EditableSymbol symbol;
    ASSERT_TRUE(editor->buildSymbol(symbol));
    EXPECT_FALSE(symbol.properties.contains("Voltage")) << "no text adds no field";

    voltage->setText("36V");
    // Hiding the field must not drop its text: it is stored with the hidden flag set.
    show->setChecked(false);
    ASSERT_TRUE(editor->buildSymbol(symbol));
    const SymbolProperty added = symbol.properties.value("Voltage");
    EXPECT_EQ(added.value, "36V");
    EXPECT_TRUE(added.hidden);
    // The field gets a place of its own, 2.54 mm below the Value text, as y grows upward here.
    EXPECT_DOUBLE_EQ(added.y, symbol.properties.value("Value").y - 2.54);
    // The order list decides where the field stands among the others, and it must follow Value
    // directly.
    EXPECT_EQ(symbol.propertyOrder.indexOf("Voltage"), symbol.propertyOrder.indexOf("Value") + 1);
}

// Added pins go around the body (4 by 6 mm) as KiCad draws them, a pin length outside it and
// pointing at it: down the right side, then the left, the bottom and the top, each on the first
// spot whose line meets no other pin's; with every side full the right-hand column goes on below.
// A library symbol keeps its drawing: new pins go around its body.
TEST_F(EditorPins, AddPinNumbersOnFromTheHighestNumberAroundTheBodyOnTheGrid)
{
    SymbolDef drawn;
    drawn.name = "DRAWN";
    drawn.libId = "lib:DRAWN";
    SymbolPrimitive outline;
    outline.kind = SymbolPrimitive::Rectangle;
    outline.points = {QPointF(-2, -3), QPointF(2, 3)};
    drawn.primitives = {outline};
    // Only "1" and "2" count as numbers, so the next pin is "3". If "A3" were read as 3, numbering
    // would go on from "4".
    for (const char* number : {"1", "2", "A3"}) {
        SymbolPin pin;
        pin.number = QString::fromLatin1(number);
        drawn.pins.append(pin);
    }
    // A pin already standing where the first new one would go sends it on.
    SymbolPin there;
    there.number = "X";
    there.x = 5.08;
    drawn.pins.append(there);
    QTemporaryDir dir;
    QString error;
    // The symbol goes through a file so that the editor takes it for a library symbol, whose
    // drawing must stay as it is.
    ASSERT_TRUE(SymbolWriter::writeSymbolFile(drawn, "lib", dir.filePath("lib.kicad_sym"), &error));
    ASSERT_TRUE(editor->loadFromFile(dir.filePath("lib.kicad_sym"), &error)) << error.toStdString();
    for (int i = 0; i < 4; ++i)
        find<QPushButton>("symedit_addPinButton")->click();
    const QList<EditorPinItem*> items = scene()->pinItemList();
    ASSERT_EQ(items.size(), 8);
    // The body's sides lie 2 and 3 mm from the centre. A pin length of 2.54 added gives 4.54 and
    // 5.54, and for both the nearest multiple of 2.54 is 5.08. The angle is the direction from the
    // pin's outer end towards the body: 0 on the left side, 90 from below, 270 from above, 180 on
    // the right.
    const struct
    {
        const char* number;
        QPointF position;
        int orientation;
    } added[] = {{"3", {-5.08, 0.0}, 0}, {"4", {0.0, -5.08}, 90}, {"5", {0.0, 5.08}, 270}, {"6", {5.08, -5.08}, 180}};
    for (int i = 0; i < 4; ++i) {
        // Items 0 to 3 are the pins from the file, so the added ones start at index 4.
        const symedit::EditablePin pin = items.at(4 + i)->pin();
        SCOPED_TRACE(added[i].number);
        EXPECT_EQ(pin.number, added[i].number);
        EXPECT_NEAR(pin.position.x(), added[i].position.x(), 1e-9);
        EXPECT_NEAR(pin.position.y(), added[i].position.y(), 1e-9);
        EXPECT_EQ(pin.orientation, added[i].orientation);
        // Compares with the pins from the file and with those added in earlier rounds.
        for (int j = 0; j < 4 + i; ++j)
            EXPECT_FALSE(symedit::pinsTouch(pin, items.at(j)->pin())) << "meets pin " << j;
    }
    EXPECT_EQ(table()->rowCount(), 8);
}

// A symbol made here keeps its pins on its left and right sides, and its body grows down as they
// come, one step with the pin that needed the room, so that sixteen named pins do not meet.
TEST_F(EditorPins, ANewSymbolGrowsAsPinsAreAdded)
{
    // An editor just built and one that was asked for a new symbol must behave alike.
    for (const char* start : {"a fresh editor", "Create New Component..."}) {
        SCOPED_TRACE(start);
        editor = std::make_unique<SymbolEditor>();
        // The QByteArray makes this a comparison of the text; two plain char pointers would be
        // compared by address.
        if (QByteArray(start) != "a fresh editor")
            editor->openSymbol(QString());
        // Returns the y of the lower edge, which gets smaller as the body grows down.
        auto lowerSide = [this] {
            symedit::EditableSymbol now;
            scene()->toEditableSymbol(now);
            return now.body.top();
        };
        // Fourteen pins are seven on each side, which is all that the starting body has room for.
        for (int i = 0; i < 14; ++i)
            find<QPushButton>("symedit_addPinButton")->click();
        // Both sides are full: the next pin brings its room, as one step.
        const double lower = lowerSide();
        const int steps = stack()->index();
        find<QPushButton>("symedit_addPinButton")->click();
        EXPECT_EQ(stack()->index(), steps + 1);
        // The body grows by one row of 2.54 mm, not by more in advance.
        EXPECT_NEAR(lowerSide(), lower - 2.54, 1e-9);
        // A single undo must take back the pin and the growth together. If they were two steps,
        // the body would be left too tall or the pin would stay.
        stack()->undo();
        EXPECT_EQ(scene()->pinItemList().size(), 14);
        EXPECT_NEAR(lowerSide(), lower, 1e-9);
        stack()->redo();
        // The redo brings back pin 15, and this click adds pin 16, which finds room in the same
        // new row on the other side.
        find<QPushButton>("symedit_addPinButton")->click();
        // Column 1 is the name. Long names are set because the last check in this loop is about
        // the width they need.
        for (int row = 0; row < 16; ++row)
            table()->item(row, 1)->setText(QStringLiteral("SIGNAL_%1").arg(row + 1));
        const QList<EditorPinItem*> items = scene()->pinItemList();
        ASSERT_EQ(items.size(), 16);
        symedit::EditableSymbol built;
        scene()->toEditableSymbol(built);
        const QRectF body = built.body; // mm, y up: top() is the lower side
        int left = 0;
        int right = 0;
        for (int i = 0; i < items.size(); ++i) {
            const symedit::EditablePin pin = items.at(i)->pin();
            // The second point of the pin's line is its end at the body, which tells the side it
            // belongs to.
            const QPointF inner = symedit::pinLine(pin).p2();
            SCOPED_TRACE(pin.number.toStdString());
            // A pin counts for a side only if it points inward from there and ends within 0.6 mm
            // of that edge. A pin that meets neither condition is left out, and the counts of
            // eight below then fail.
            if (pin.orientation == 0 && std::abs(inner.x() - body.left()) < 0.6)
                ++left;
            else if (pin.orientation == 180 && std::abs(inner.x() - body.right()) < 0.6)
                ++right;
            EXPECT_GT(inner.y(), body.top()) << "stands on the body";
            EXPECT_LT(inner.y(), body.bottom());
            for (int j = 0; j < i; ++j)
                EXPECT_FALSE(symedit::pinsTouch(pin, items.at(j)->pin())) << "meets pin " << j;
        }
        EXPECT_EQ(left, 8);
        EXPECT_EQ(right, 8);
        QList<symedit::EditablePin> named;
        for (const EditorPinItem* item : items)
            named.append(item->pin());
        // The width that the facing names need must fit in the body's width; the small margin only
        // takes up rounding.
        EXPECT_LE(symedit::roomForPinNames(named, scene()->pinNameOffset()).width(), body.width() + 1e-9)
            << "the names face each other with room between";
    }
}

TEST_F(EditorPins, PinLengthForAllPinsIsOneStepAndOnlyWhenSomethingChanges)
{
    addPins({"1", "2"});
    auto* length = find<QDoubleSpinBox>("symedit_pinLengthSpin");
    const int before = stack()->index();
    // New pins are already 2.54 long, so this must leave no step behind.
    length->setValue(2.54);
    EXPECT_EQ(stack()->index(), before);
    length->setValue(5.08);
    // Two pins change, but the index rises by one.
    EXPECT_EQ(stack()->index(), before + 1);
    EXPECT_EQ(stack()->text(stack()->index() - 1), "Set pin length");
    for (const EditorPinItem* item : scene()->pinItemList())
        EXPECT_DOUBLE_EQ(item->pin().length, 5.08);
}

// The table follows a step that changes every pin once, not once per pin (a symbol of 2,000 pins
// took minutes), and the step and its undo and redo still reach every pin.
TEST_F(EditorPins, PinLengthForAllPinsFillsTheTableOnce)
{
    addPins({"1", "2", "3", "4"});
    auto* length = find<QDoubleSpinBox>("symedit_pinLengthSpin");
    const auto lengths = [this] {
        QList<double> out;
        for (const EditorPinItem* item : scene()->pinItemList())
            out << item->pin().length;
        return out;
    };
    const QList<double> before = lengths();
    ASSERT_EQ(before.size(), 4);
    // Connected after the pins were added, so only the signals of the length change are counted.
    QSignalSpy changed(scene(), &SymbolEditorScene::pinsChanged);
    length->setValue(7.62);
    EXPECT_EQ(changed.count(), 1);
    // Four copies of 7.62: a single signal must not mean that a single pin was changed.
    EXPECT_EQ(lengths(), QList<double>(4, 7.62));
    // Cleared before the undo, and again before the redo, so that each count belongs to one
    // action.
    changed.clear();
    stack()->undo();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(lengths(), before);
    changed.clear();
    stack()->redo();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(lengths(), QList<double>(4, 7.62));
    EXPECT_EQ(table()->rowCount(), 4);
}

TEST_F(EditorPins, TableEditsOfTheShownUnitAreUndoable)
{
    addPins({"1", "2"});
    const int before = stack()->index();
    // Blank text is read as "~", the name the pin already has, so nothing changes and no step is
    // pushed.
    table()->item(0, 1)->setText("  ");
    EXPECT_EQ(stack()->index(), before) << "an empty name is already the unnamed \"~\"";
    table()->item(1, 1)->setText("IN+");
    EXPECT_EQ(stack()->index(), before + 1);
    EXPECT_EQ(scene()->pinItemList()[1]->pin().name, "IN+");
    table()->item(1, 0)->setText("7");
    EXPECT_EQ(scene()->pinItemList()[1]->pin().number, "7");
    // The first undo takes back the number, the second the name. Both the scene and the table must
    // then show "~" again.
    stack()->undo();
    stack()->undo();
    EXPECT_EQ(scene()->pinItemList()[1]->pin().name, "~");
    EXPECT_EQ(table()->item(1, 1)->text(), "~");
}

TEST_F(EditorPins, TableListsEveryUnitAndSelectingAPinShowsItsUnit)
{
    if (!loadLm358())
        GTEST_SKIP() << "KiCad's libraries are not installed";
    ASSERT_EQ(table()->rowCount(), 8);
    ASSERT_EQ(scene()->pinItemList().size(), 3);
    // Rows follow the pin numbers here, so row 4 is pin 5. Column 6 holds the unit, and its box is
    // disabled: the table shows the unit but does not let it be changed.
    auto* unit = qobject_cast<QComboBox*>(table()->cellWidget(4, 6));
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->currentText(), "B");
    EXPECT_FALSE(unit->isEnabled());
    // Row 7 is pin 8, from the third unit, and column 4 holds the rotation. Its value is right
    // although that unit is not on the canvas.
    auto* rot = qobject_cast<QComboBox*>(table()->cellWidget(7, 4));
    EXPECT_EQ(rot->currentText(), "270");

    // The canvas shows unit A at this point, so selecting the row has to switch the unit before
    // the pin can be selected there.
    table()->selectRow(4); // pin 5, unit B
    EXPECT_EQ(editor->editedUnit(), 2);
    EXPECT_EQ(find<QComboBox>("symedit_editUnitCombo")->currentText(), "Unit B");
    QStringList shown;
    for (const EditorPinItem* item : scene()->pinItemList())
        shown << item->pin().number;
    // Sorted first, because the order of the items on the scene is not what is tested.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, QStringList({"5", "6", "7"}));
    ASSERT_EQ(scene()->selectedItems().size(), 1);
    EXPECT_EQ(static_cast<EditorPinItem*>(scene()->selectedItems().first())->pin().number, "5");
}

// The pins selected on the canvas are the rows selected in the table, however they lie.
TEST_F(EditorPins, CanvasSelectionSelectsTheRowsOfItsPins)
{
    addPins({"1", "2", "3", "4", "5", "6"});
    // The cases cover no pin, one pin, a run with a gap, pins picked out of order and all of them.
    // The last one goes from six rows back to one, so rows left over from the case before would
    // show.
    const struct
    {
        QList<int> pins;
        QList<int> rows;
    } cases[] = {
        {{}, {}},
        {{4}, {4}},
        {{1, 2, 4}, {1, 2, 4}},
        {{5, 0, 3, 1}, {0, 1, 3, 5}},
        {{0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}},
        {{2}, {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QDebug::toString(c.pins).toStdString());
        // setSelected adds to the selection, so each case has to clear the one before.
        scene()->clearSelection();
        for (int i : c.pins)
            scene()->pinItemList().at(i)->setSelected(true);
        QList<int> rows;
        for (const QModelIndex& index : table()->selectionModel()->selectedRows())
            rows << index.row();
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, c.rows);
    }
}

// A long table puts its new cell widgets out of sight and lets them ask for no repaint there; what
// is in view must still be on the screen as the table draws it, after the fill, after a scroll and
// after a pin is added.
TEST_F(EditorPins, ALongTableOnTheScreenIsTheTableAsItDraws)
{
    QByteArray text = "(kicad_symbol_lib (version 20220914) (generator test)\n (symbol \"WIDE\"\n"
                      "  (property \"Reference\" \"U\" (at 0 2.54 0) (effects (font (size 1.27 1.27))))\n"
                      "  (symbol \"WIDE_1_1\"\n";
    // Every third pin, counted from the first, is a power_in and the others are inputs. Pin 1 is
    // therefore a power_in, which the last check of this test reads from row 0.
    for (int i = 0; i < 300; ++i) {
        text += "   (pin " + QByteArray(i % 3 ? "input" : "power_in") + " line (at -10.16 " +
            QByteArray::number(-i * 2.54) + " 0) (length 2.54) (name \"P" + QByteArray::number(i + 1) +
            "\" (effects (font (size 1.27 1.27)))) (number \"" + QByteArray::number(i + 1) +
            "\" (effects (font (size 1.27 1.27)))))\n";
    }
    text += "  )\n )\n)\n";
    QTemporaryDir dir;
    QFile file(dir.filePath("wide.kicad_sym"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
    file.close();

    editor->resize(1100, 700);
    editor->show();
    // The window must be on the screen before its pixels can be read back.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    QString error;
    ASSERT_TRUE(editor->loadFromFile(file.fileName(), &error)) << error.toStdString();
    ASSERT_EQ(table()->rowCount(), 300);
    for (QDockWidget* dock : editor->findChildren<QDockWidget*>()) {
        // The Pins dock can lie behind others in a tab group; raising it brings the table into
        // view.
        if (dock->windowTitle() == "Pins")
            dock->raise();
    }

    // Several passes are made because handling one event can post others, such as a layout that
    // then asks for a paint.
    const auto settle = [] {
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    };
    // The window's backing store, where the viewport lies, against the viewport drawn afresh.
    const auto onScreenAsDrawn = [this] {
        QWidget* cells = table()->viewport();
        // The grab is taken relative to the editor's window, so the viewport's corner is mapped
        // into it first.
        const QPoint at = cells->mapTo(editor.get(), QPoint(0, 0));
        const QImage screen = QGuiApplication::primaryScreen()
                                  ->grabWindow(editor->winId(), at.x(), at.y(), cells->width(), cells->height())
                                  .toImage()
                                  .convertToFormat(QImage::Format_RGB32);
        // grab() has the widget painted again, while the other image holds what was already on the
        // screen. Both are turned into the same format so that the comparison is of pixels alone.
        const QImage drawn = cells->grab().toImage().convertToFormat(QImage::Format_RGB32);
        return !screen.isNull() && screen == drawn;
    };
    settle();
    ASSERT_TRUE(table()->isVisible());
    EXPECT_TRUE(onScreenAsDrawn()) << "after the fill";
    table()->verticalScrollBar()->setValue(table()->verticalScrollBar()->maximum() / 2);
    settle();
    EXPECT_TRUE(onScreenAsDrawn()) << "after a scroll";
    // The table is at its end when the pin is added, so the new row comes in next to the visible
    // ones.
    table()->scrollToBottom();
    addPins({"301"});
    ASSERT_EQ(table()->rowCount(), 301);
    settle();
    EXPECT_TRUE(onScreenAsDrawn()) << "after a pin was added";
    // Row 0 is far out of view by now, and its box must still exist with the right type.
    const auto* type = qobject_cast<QComboBox*>(table()->cellWidget(0, 2));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->currentText(), "power_in");
}

// A cell of a pin of another unit shows that unit and edits the pin there, one undo step each.
TEST_F(EditorPins, EditsOfPinsOfAnotherUnitAreUndoSteps)
{
    if (!loadLm358())
        GTEST_SKIP() << "KiCad's libraries are not installed";
    table()->item(4, 0)->setText("15"); // pin 5 of unit B, not on the canvas
    // The load leaves the stack empty, so the edit is step 1. Switching to unit B on the way must
    // not add a step of its own.
    EXPECT_EQ(stack()->index(), 1);
    EXPECT_EQ(editor->editedUnit(), 2);
    EXPECT_EQ(table()->item(4, 0)->text(), "15") << "the row keeps its pin";
    // Looks in the editor's full pin list and checks the unit too: the new number must not move
    // the pin to the unit that was shown before.
    EXPECT_TRUE(std::any_of(editor->editorPins().begin(), editor->editorPins().end(),
                            [](const symedit::EditablePin& p) { return p.number == "15" && p.unit == 2; }));

    // The canvas is now on unit B, so this edit goes the other way and must bring back unit A.
    auto* type = qobject_cast<QComboBox*>(table()->cellWidget(0, 2)); // pin 1 of unit A
    type->setCurrentText("bidirectional");
    EXPECT_EQ(stack()->index(), 2);
    EXPECT_EQ(editor->editedUnit(), 1);
    const auto pin1 = std::find_if(scene()->pinItemList().begin(), scene()->pinItemList().end(),
                                   [](const EditorPinItem* item) { return item->pin().number == "1"; });
    ASSERT_NE(pin1, scene()->pinItemList().end());
    EXPECT_EQ((*pin1)->pin().electricalType, PinType::Bidirectional);

    // The two steps belong to different units, the last one to A and the first to B, and both must
    // be undone whichever unit is shown.
    stack()->undo();
    stack()->undo();
    EXPECT_EQ(table()->item(4, 0)->text(), "5");
    EXPECT_EQ(qobject_cast<QComboBox*>(table()->cellWidget(0, 2))->currentText(), "output");
    EXPECT_FALSE(editor->isModified());
}

// Removing many selected pins, with the Remove button or the Delete key, is one undo step per pin
// but one fill of the table.
TEST_F(EditorPins, RemovingManySelectedPinsFillsTheTableOnce)
{
    // Both ways of removing must give the same signals, steps and rows, so they run through the
    // same checks.
    const std::function<void()> roads[] = {
        [this] { find<QPushButton>("symedit_removePinButton")->click(); },
        [this] { QTest::keyClick(editor->canvasView()->viewport(), Qt::Key_Delete); },
    };
    // The Delete key is sent to the canvas, so the window is shown and exposed first.
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    for (const auto& remove : roads) {
        for (EditorPinItem* item : scene()->pinItemList())
            scene()->removePin(item);
        addPins({"1", "2", "3", "4", "5", "6"});
        // Indexes 1, 3 and 4 are pins 2, 4 and 5. Pins 1, 3 and 6 stay, which puts "6" in row 2.
        for (int i : {1, 3, 4})
            scene()->pinItemList().at(i)->setSelected(true);
        const int before = stack()->index();
        QSignalSpy changed(scene(), &SymbolEditorScene::pinsChanged);
        remove();
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(stack()->index(), before + 3);
        ASSERT_EQ(table()->rowCount(), 3);
        EXPECT_EQ(table()->item(2, 0)->text(), "6");
        stack()->undo();
        stack()->undo();
        stack()->undo();
        EXPECT_EQ(table()->rowCount(), 6);
        // Row 3 holds "4" again, so the undone pins return to their old places and not to the end
        // of the table.
        EXPECT_EQ(table()->item(3, 0)->text(), "4");
    }
}

// Removing every pin of a unit removes them from the symbol: the list, the table and the file.
TEST_F(EditorPins, RemovingTheLastPinOfAUnitRemovesIt)
{
    if (!loadLm358(3))
        GTEST_SKIP() << "KiCad's libraries are not installed";
    ASSERT_EQ(scene()->pinItemList().size(), 2); // V- and V+
    for (EditorPinItem* item : scene()->pinItemList())
        item->setSelected(true);
    find<QPushButton>("symedit_removePinButton")->click();
    // One step for each of the two pins.
    EXPECT_EQ(stack()->index(), 2);
    // Eight rows less two: the pins of units A and B stay although they are not on the canvas.
    EXPECT_EQ(table()->rowCount(), 6);

    QTemporaryDir dir;
    editor->setSymbolsDirectory(dir.path());
    // There is no file "mine" in the new folder, so no replace question comes and the one queued
    // Ok is for the report.
    find<QComboBox>("symedit_libraryCombo")->setCurrentText("mine");
    ModalAnswerer answers;
    answers.then(ModalAnswerer::button(QMessageBox::Ok));
    editor->onSave();
    EXPECT_EQ(answers.seen().size(), 1);
    EXPECT_TRUE(answers.seen().value(0).startsWith("Saved")) << answers.seen().join('\n').toStdString();
    SymbolMap saved;
    QString error;
    ASSERT_TRUE(parseSymbolLibraryFile(dir.filePath("mine.kicad_sym"), saved, &error));
    const SymbolDef lm358 = saved.value("mine:LM358");
    // The arguments are the unit and the body style. Unit 3 is empty in the file, and the other
    // two keep their three pins each.
    EXPECT_TRUE(lm358.unitPins(3, 1).isEmpty());
    EXPECT_EQ(lm358.unitPins(1, 1).size(), 3);
    EXPECT_EQ(lm358.unitPins(2, 1).size(), 3);
}

// A body drawn for a new symbol is shared by every unit: a unit added later starts with it, and
// the file keeps it once, in unit 0, with each unit's pins in their own unit.
TEST_F(EditorPins, ANewDrawingIsSharedByUnitsAddedLater)
{
    SymbolPrimitive body;
    body.kind = SymbolPrimitive::Rectangle;
    body.points = {QPointF(-5.08, 5.08), QPointF(5.08, -5.08)};
    stack()->push(new AddPrimitiveCmd(scene(), body));
    addPins({"1", "2"});
    // The Yes is for the question about the number of units and the Ok for the report of the save.
    // The answerer has to live until after onSave.
    ModalAnswerer answers;
    answers.then(ModalAnswerer::button(QMessageBox::Yes)).then(ModalAnswerer::button(QMessageBox::Ok));
    find<QSpinBox>("symedit_unitCountSpin")->setValue(2);
    // The index counts from 0, so 1 is the second unit.
    find<QComboBox>("symedit_editUnitCombo")->setCurrentIndex(1);
    ASSERT_EQ(editor->editedUnit(), 2);
    EXPECT_EQ(scene()->primitiveItemList().size(), 1) << "unit 2 starts with the body";
    EXPECT_TRUE(scene()->pinItemList().isEmpty());
    // Unit 2 is being edited, so this pin goes there, while pins 1 and 2 stay in unit 1.
    addPins({"3"});

    QTemporaryDir dir;
    editor->setSymbolsDirectory(dir.path());
    find<QLineEdit>("symedit_mpnEdit")->setText("DUAL1");
    find<QComboBox>("symedit_libraryCombo")->setCurrentText("mine");
    editor->onSave();
    ASSERT_EQ(answers.seen().size(), 2);
    EXPECT_TRUE(answers.seen().at(1).startsWith("Saved")) << answers.seen().join('\n').toStdString();

    const QString path = dir.filePath("mine.kicad_sym");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The sub-symbol "DUAL1_0_1" (unit 0, body style 1) holds the one rectangle of the file.
    const qsizetype shared = text.indexOf("(symbol \"DUAL1_0_1\"");
    ASSERT_GE(shared, 0) << text.toStdString();
    // The sub-symbol's text runs to the start of the next "(symbol " or, if it is the last one, to
    // the end of the file.
    qsizetype sharedEnd = text.indexOf("(symbol ", shared + 1);
    if (sharedEnd < 0)
        sharedEnd = text.size();
    // Two would mean that each unit had its own copy of the body.
    EXPECT_EQ(text.count("(rectangle"), 1) << "one body";
    const qsizetype rectangle = text.indexOf("(rectangle");
    EXPECT_TRUE(rectangle > shared && rectangle < sharedEnd) << text.toStdString();

    SymbolMap saved;
    QString error;
    ASSERT_TRUE(parseSymbolLibraryFile(path, saved, &error)) << error.toStdString();
    const SymbolDef dual = saved.value("mine:DUAL1");
    EXPECT_EQ(dual.unitCount, 2);
    // Asked for unit 2, the record still gives the body that is stored once in unit 0.
    EXPECT_EQ(dual.primitivesForUnit(2, 1).size(), 1);
    EXPECT_EQ(dual.pinsForUnit(1, 1).size(), 2);
    EXPECT_EQ(dual.pinsForUnit(2, 1).size(), 1);
}

TEST_F(EditorPins, PinLabelSettingsShowAtOnceAndAreSavedWithTheSymbol)
{
    addPins({"1"});
    // The added pin has made the editor modified; marking it saved here means that the flag
    // checked at the end can come only from the two settings.
    editor->markSaved();
    const int steps = stack()->index();
    auto* hideNames = find<QCheckBox>("symedit_hidePinNamesCheck");
    hideNames->setChecked(true);
    EXPECT_TRUE(scene()->hidePinNames());
    find<QDoubleSpinBox>("symedit_pinNameOffsetSpin")->setValue(0.508);
    EXPECT_DOUBLE_EQ(scene()->pinNameOffset(), 0.508);
    EXPECT_EQ(stack()->index(), steps) << "no undo step";
    // The modified state therefore cannot be read from the undo stack alone.
    EXPECT_TRUE(editor->isModified()) << "a close still asks about it";
}

TEST_F(EditorPins, DecliningAUnitCountChangeKeepsTheCount)
{
    auto* units = find<QSpinBox>("symedit_unitCountSpin");
    ModalAnswerer answers;
    // One answer for each of the two attempts. Setting the count back after the No must not ask
    // again, or it would use up the Yes.
    answers.then(ModalAnswerer::button(QMessageBox::No)).then(ModalAnswerer::button(QMessageBox::Yes));
    units->setValue(3);
    EXPECT_EQ(units->value(), 1);
    // The same value counts as a change only because the box went back to 1; a spin box that still
    // held 3 would send no signal.
    units->setValue(3);
    EXPECT_EQ(units->value(), 3);
    EXPECT_EQ(find<QComboBox>("symedit_editUnitCombo")->count(), 3);
    EXPECT_EQ(answers.seen().first(),
              "Change number of units: Change the number of units for this symbol?\n\nLowering the count "
              "permanently removes the pins and graphics of the dropped units when you save.");
}

} // namespace
