// A symbol of several units in the editor window, driven as a user does: rows of the pin table
// clicked, F2 and typing in its cells, the pin buttons, Ctrl+Z and Ctrl+Y. The canvas shows one
// unit at a time; every edit of any unit must undo and redo exactly itself.
#include "helpers_symedit.h"

#include "model/component.h"
#include "symbols/symbolreader.h"
#include "symedit/editorpinitem.h"
#include "symedit/primitiveitem.h"
#include "symedit/symboleditor.h"

#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <functional>

namespace {

class EditorUnits : public ::testing::Test
{
public:
    void SetUp() override
    {
        const QString file = kicadSymbolFile("Amplifier_Operational");
        QString error;
        if (file.isEmpty() || !editor->loadFromFile(file, &error, "Amplifier_Operational:LM2904", 1))
            GTEST_SKIP() << "KiCad's libraries are not installed";
        editor->findChild<QDockWidget*>("symedit_dock_pins")->raise();
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    }
    void TearDown() override
    {
        editor->undoHistory()->clear();
        editor->markSaved();
    }

    QTableWidget* table() const { return editor->findChild<QTableWidget*>("symedit_pinTable"); }
    // The table row of the pin with this number in this unit; -1 when there is none.
    int rowOf(const QString& number, int unit) const
    {
        const QList<symedit::EditablePin>& pins = editor->editorPins();
        for (int row = 0; row < pins.size(); ++row) {
            if (pins[row].number == number && pins[row].unit == unit)
                return row;
        }
        return -1;
    }
    void clickCell(int row, int column)
    {
        QTableWidget* t = table();
        const QModelIndex index = t->model()->index(row, column);
        t->scrollTo(index);
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualRect(index).center());
    }
    // F2 on the current cell, the text typed over what it holds, Return.
    void typeIntoCurrentCell(const QString& text)
    {
        QTest::keyClick(table(), Qt::Key_F2);
        auto* field = qobject_cast<QLineEdit*>(table()->indexWidget(table()->currentIndex()));
        ASSERT_NE(field, nullptr) << "F2 opens no editor";
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        // The table commits what was typed from its event loop.
        QApplication::processEvents();
    }
    void clickButton(const char* name) { QTest::mouseClick(editor->findChild<QPushButton*>(name), Qt::LeftButton); }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(table(), k, mods); }
    // The whole symbol as a save would write it.
    SymbolDef symbol()
    {
        symedit::EditableSymbol built;
        EXPECT_TRUE(editor->buildSymbol(built));
        return symedit::toSymbolDef(built);
    }

    IsolatedSettings settings;
    std::unique_ptr<SymbolEditor> editor = std::make_unique<SymbolEditor>();
};

// The steps go from unit to unit as the user did; each Ctrl+Z gives back the symbol as
// it was before its step, whatever unit is shown, and each Ctrl+Y the symbol after it.
TEST_F(EditorUnits, EveryEditOfEveryUnitUndoesAndRedoesExactlyItself)
{
    const struct
    {
        const char* what;
        std::function<void(EditorUnits&)> act;
    } steps[] = {
        {"pin 9 added to unit A",
         [](EditorUnits& t) {
             t.clickCell(t.rowOf("1", 1), 0);
             t.clickButton("symedit_addPinButton");
         }},
        {"pin 10 added to unit C",
         [](EditorUnits& t) {
             t.clickCell(t.rowOf("4", 3), 0);
             t.clickButton("symedit_addPinButton");
         }},
        {"pin 5 of unit B renamed in the table",
         [](EditorUnits& t) {
             t.clickCell(t.rowOf("1", 1), 1);
             t.clickCell(t.rowOf("5", 2), 1);
             t.typeIntoCurrentCell("INB");
         }},
        {"pin 8 of unit C retyped while unit A is shown",
         [](EditorUnits& t) {
             t.clickCell(t.rowOf("2", 1), 0);
             ASSERT_EQ(t.editor->editedUnit(), 1);
             auto* type = qobject_cast<QComboBox*>(t.table()->cellWidget(t.rowOf("8", 3), 2));
             type->setCurrentText("power_out");
         }},
        {"pin 2 of unit A removed",
         [](EditorUnits& t) {
             t.clickCell(t.rowOf("2", 1), 0);
             t.clickButton("symedit_removePinButton");
         }},
        {"the drawing of unit B deleted on the canvas",
         [](EditorUnits& t) {
             t.clickCell(t.rowOf("5", 2), 0);
             SymbolEditorScene* scene = t.editor->canvasScene();
             scene->clearSelection();
             for (QGraphicsItem* shape : scene->primitiveItemList())
                 shape->setSelected(true);
             ASSERT_FALSE(scene->selectedItems().isEmpty());
             QTest::keyClick(t.editor->canvasView()->viewport(), Qt::Key_Delete);
             t.clickCell(t.rowOf("1", 1), 0);
         }},
        {"pin 7 of unit B renumbered in the table",
         [](EditorUnits& t) {
             t.clickCell(t.rowOf("7", 2), 0);
             t.typeIntoCurrentCell("17");
         }},
    };
    QList<SymbolDef> states{symbol()};
    QList<int> undoSteps; // a deletion of several shapes is one step per shape, as everywhere
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const int before = editor->undoHistory()->index();
        step.act(*this);
        undoSteps.append(editor->undoHistory()->index() - before);
        EXPECT_GE(undoSteps.last(), 1);
        states.append(symbol());
        EXPECT_FALSE(symbolDifferences(states[states.size() - 2], states.last()).isEmpty()) << "nothing changed";
    }
    const SymbolDef last = states.last();
    EXPECT_EQ(last.pinsForUnit(1, 1).size(), 3) << "1 and 3 of unit A, and 9";
    EXPECT_EQ(last.pinsForUnit(3, 1).size(), 3) << "4 and 8 of unit C, and 10";
    EXPECT_TRUE(last.primitivesForUnit(2, 1).isEmpty());

    for (qsizetype i = states.size() - 2; i >= 0; --i) {
        for (int n = 0; n < undoSteps[i]; ++n)
            key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(symbolDifferences(states[i], symbol()), QStringList()) << "after undoing " << steps[i].what;
    }
    for (qsizetype i = 1; i < states.size(); ++i) {
        for (int n = 0; n < undoSteps[i - 1]; ++n)
            key(Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(symbolDifferences(states[i], symbol()), QStringList()) << "after redoing " << steps[i - 1].what;
    }
}

// With unit A shown, a click on the Name cell of a pin of unit B shows unit B and leaves that
// cell current: F2 edits the name there. A new number keeps the pin in its row.
TEST_F(EditorUnits, F2EditsTheCellClickedAndTheRowKeepsItsPin)
{
    const int row = rowOf("5", 2);
    ASSERT_GE(row, 0);
    clickCell(row, 1);
    EXPECT_EQ(editor->editedUnit(), 2);
    EXPECT_EQ(table()->currentIndex(), table()->model()->index(row, 1));
    typeIntoCurrentCell("IN_B");
    EXPECT_EQ(table()->item(row, 0)->text(), "5");
    EXPECT_EQ(table()->item(row, 1)->text(), "IN_B");

    clickCell(row, 0);
    typeIntoCurrentCell("Z5");
    EXPECT_EQ(table()->item(row, 0)->text(), "Z5") << "the row keeps its pin";
    EXPECT_EQ(table()->item(row, 1)->text(), "IN_B");
    EXPECT_EQ(table()->currentIndex().row(), row);
    EXPECT_EQ(table()->selectionModel()->selectedRows(), QModelIndexList({table()->model()->index(row, 0)}));
    const auto shown =
        std::find_if(editor->canvasScene()->pinItemList().begin(), editor->canvasScene()->pinItemList().end(),
                     [](const EditorPinItem* item) { return item->pin().number == "Z5"; });
    EXPECT_NE(shown, editor->canvasScene()->pinItemList().end()) << "the canvas shows the new number";

    key(Qt::Key_Z, Qt::ControlModifier);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(table()->item(row, 0)->text(), "5");
    EXPECT_EQ(table()->item(row, 1)->text(), "+");
    EXPECT_EQ(editor->undoHistory()->index(), 0);
}

// On a new symbol the body follows the names typed into the pin table: names facing each other
// across it get room for both in KiCad's 1.27 mm font, the right side and its pins moving out,
// as one undo step with the name. A symbol opened from a library keeps its body.
TEST_F(EditorUnits, ANewBodyGrowsForThePinNamesTyped)
{
    Component seed;
    seed.refdes = "U?";
    seed.cls = "ic";
    seed.symbolRef = "Custom:REG1";
    seed.rawBbox = QRectF(0, 0, 101.6, 152.4);
    seed.xy = seed.rawBbox.center();
    for (const auto& [number, at] : {std::pair{"1", QPointF(0, 50.8)}, std::pair{"2", QPointF(0, 101.6)},
                                     std::pair{"3", QPointF(101.6, 101.6)}, std::pair{"4", QPointF(101.6, 50.8)}}) {
        ComponentPin pin;
        pin.number = QString::fromLatin1(number);
        pin.wireXy = at;
        seed.pins.append(pin);
    }
    editor->defineNewSymbol(seed);
    SymbolEditorScene* scene = editor->canvasScene();
    auto outline = [&] {
        const SymbolPrimitive shape = scene->primitiveItemList().value(0)->primitive();
        return QRectF(shape.points.value(0), shape.points.value(1)).normalized();
    };
    ASSERT_EQ(scene->primitiveItemList().size(), 1);
    const QRectF before = outline();

    clickCell(rowOf("1", 1), 1);
    typeIntoCurrentCell("VOLTAGE_INPUT");
    clickCell(rowOf("4", 1), 1);
    typeIntoCurrentCell("ENABLE_OUTPUT");
    const QRectF after = outline();
    // KiCad's font: glyphs about 0.9 of their 1.27 mm size; names 0.508 mm from the pin ends.
    const double needed = (13 + 13) * 1.27 * 0.9 + 2 * 0.508 + 1.27;
    EXPECT_GE(after.width(), needed);
    EXPECT_DOUBLE_EQ(after.left(), before.left());
    EXPECT_DOUBLE_EQ(after.height(), before.height());
    for (const EditorPinItem* item : scene->pinItemList()) {
        const QPointF inner = symedit::pinLine(item->pin()).p2();
        EXPECT_TRUE(std::abs(inner.x() - after.left()) < 1e-6 || std::abs(inner.x() - after.right()) < 1e-6)
            << "pin " << item->pin().number.toStdString() << " still reaches the body";
    }

    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_LT(outline().width(), after.width()) << "the name and its room are one step";
    EXPECT_EQ(table()->item(rowOf("4", 1), 1)->text(), "~");
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(outline(), before);

    // A library symbol keeps the body it has.
    QString error;
    ASSERT_TRUE(editor->loadFromFile(kicadSymbolFile("Amplifier_Operational"), &error, "Amplifier_Operational:LM2904"));
    const QList<SymbolPrimitive> drawn = [&] {
        QList<SymbolPrimitive> shapes;
        for (const PrimitiveItem* item : scene->primitiveItemList())
            shapes.append(item->primitive());
        return shapes;
    }();
    clickCell(rowOf("1", 1), 1);
    typeIntoCurrentCell("A_VERY_LONG_OUTPUT_NAME");
    ASSERT_EQ(scene->primitiveItemList().size(), drawn.size());
    for (qsizetype i = 0; i < drawn.size(); ++i)
        EXPECT_TRUE(symedit::samePrimitive(scene->primitiveItemList().at(i)->primitive(), drawn.at(i)));
}

} // namespace
