// Replacing the open symbol's shapes and pins with another library symbol's, copying shapes,
// and the stored offers of the price comparison.
#include "helpers_symedit.h"

#include "model/component.h"
#include "symbols/symbollibrary.h"
#include "symedit/editorpinitem.h"
#include "symedit/primitiveitem.h"
#include "symedit/symboleditor.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QUndoStack>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

SymbolDef sourceSymbol(const QString& libId, int pinCount, bool withShape)
{
    SymbolDef def;
    def.libId = libId;
    def.name = libId.section(QLatin1Char(':'), 1);
    for (int i = 1; i <= pinCount; ++i) {
        SymbolPin pin;
        pin.number = QString::number(i);
        pin.name = QStringLiteral("SRC%1").arg(i);
        pin.x = -7.62;
        pin.y = 10.0 - 2.54 * i;
        pin.length = 5.08;
        pin.electricalType = PinType::Input;
        def.pins.append(pin);
    }
    if (withShape) {
        SymbolPrimitive rect;
        rect.kind = SymbolPrimitive::Rectangle;
        rect.points = {QPointF(-5, -12), QPointF(5, 12)};
        def.primitives.append(rect);
    }
    return def;
}

// A component whose generated symbol has pins numbered by `numbers`, named "OLD<number>".
Component componentWithPins(const QStringList& numbers)
{
    Component c;
    c.refdes = "U1";
    c.cls = "ic";
    c.rawBbox = QRectF(0, 0, 100, 300);
    c.xy = QPointF(50, 150);
    for (int i = 0; i < numbers.size(); ++i) {
        ComponentPin pin;
        pin.number = numbers[i];
        pin.name = "OLD" + numbers[i].trimmed();
        pin.wireXy = QPointF(0, 10 + 25 * i);
        c.pins.append(pin);
    }
    return c;
}

class CopyReplaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        library.insert("src:EIGHT", sourceSymbol("src:EIGHT", 8, true));
        library.insert("src:SHAPEONLY", sourceSymbol("src:SHAPEONLY", 0, true));
        library.insert("src:EMPTY", sourceSymbol("src:EMPTY", 0, false));
        editor.setMainWindow(&window);
        editor.setSymbolLibrary(&library);
    }

    QStringList canvasPins() const
    {
        QStringList out;
        for (const EditorPinItem* item : editor.canvasScene()->pinItemList())
            out << item->pin().number + "=" + item->pin().name;
        return out;
    }

    IsolatedSettings settings;
    QWidget window;
    SymbolLibrary library;
    SymbolEditor editor;
};

TEST_F(CopyReplaceTest, OldPinsKeepTheirMeaningByNumberAndTheRestBecomeExtras)
{
    editor.defineForComponent(componentWithPins({"1", "2", " 3 ", "4", "5", "6", "7", "8", "9", "", "9"}));
    const int before = editor.undoHistory()->count();
    editor.replaceComponentFromLibId("src:EIGHT");
    EXPECT_EQ(editor.undoHistory()->count(), before + 1);

    const QList<EditorPinItem*> items = editor.canvasScene()->pinItemList();
    ASSERT_EQ(items.size(), 11);
    for (int i = 0; i < 8; ++i) {
        const symedit::EditablePin& pin = items[i]->pin();
        SCOPED_TRACE(i);
        EXPECT_EQ(pin.name, QStringLiteral("OLD%1").arg(i + 1)); // " 3 " matched 3
        EXPECT_EQ(pin.electricalType, PinType::Passive);         // the old type, not the source's
        EXPECT_NEAR(pin.position.y(), 10.0 - 2.54 * (i + 1), 1e-9);
        EXPECT_DOUBLE_EQ(pin.length, 5.08);
    }
    // 9, the blank number and the second 9: a column right of the source, downwards.
    const double x = 5.0 + 5.08 + 5.08;
    for (int k = 0; k < 3; ++k) {
        const symedit::EditablePin& extra = items[8 + k]->pin();
        SCOPED_TRACE(k);
        EXPECT_NEAR(extra.position.x(), x, 1e-9);
        EXPECT_NEAR(extra.position.y(), -12.0 - 2.54 * k, 1e-9);
        EXPECT_EQ(extra.orientation, 180);
    }
    ASSERT_EQ(editor.canvasScene()->primitiveItemList().size(), 1);

    editor.undoHistory()->undo();
    EXPECT_EQ(canvasPins().size(), 11);
    EXPECT_EQ(canvasPins().first(), "1=OLD1");
    // The generated symbol's own drawing, its body rectangle, is back.
    ASSERT_EQ(editor.canvasScene()->primitiveItemList().size(), 1);
    EXPECT_EQ(editor.canvasScene()->primitiveItemList().first()->primitive().kind, SymbolPrimitive::Rectangle);
}

TEST_F(CopyReplaceTest, ASourceWithShapesOnlyMakesEveryPinAnExtra)
{
    editor.defineForComponent(componentWithPins({"1", "2"}));
    editor.replaceComponentFromLibId("src:SHAPEONLY");
    const QList<EditorPinItem*> items = editor.canvasScene()->pinItemList();
    ASSERT_EQ(items.size(), 2);
    EXPECT_NEAR(items[0]->pin().position.x(), 5.0 + 5.08 + 2.54, 1e-9);
    EXPECT_DOUBLE_EQ(items[1]->pin().length, 2.54);
    EXPECT_NEAR(items[1]->pin().position.y(), -12.0 - 2.54, 1e-9);
}

TEST_F(CopyReplaceTest, NothingToTakeOrAVanishedSymbolChangesNothing)
{
    editor.defineForComponent(componentWithPins({"1", "2"}));
    const int before = editor.undoHistory()->count();
    ModalAnswerer answers;
    answers.then(ModalAnswerer::button(QMessageBox::Ok))
        .then(ModalAnswerer::button(QMessageBox::Ok))
        .then(ModalAnswerer::button(QMessageBox::Ok));
    editor.replaceComponentFromLibId("src:EMPTY");
    editor.replaceComponentFromLibId("src:NOWHERE");
    EXPECT_EQ(answers.pending(), 1);
    EXPECT_EQ(editor.undoHistory()->count(), before);
    EXPECT_EQ(canvasPins(), QStringList({"1=OLD1", "2=OLD2"}));
    ASSERT_EQ(answers.seen().size(), 2);
    EXPECT_TRUE(answers.seen()[0].contains("'src:EMPTY' has no shape or pins to replace with."));
    EXPECT_TRUE(answers.seen()[1].contains("Symbol 'src:NOWHERE' is no longer in the library."));
}

TEST_F(CopyReplaceTest, StoredOffersNameTheirOwnCurrency)
{
    auto* table = editor.findChild<QTableWidget*>();
    auto* label = editor.findChild<QLabel*>("symedit_priceLabel");
    auto* refresh = editor.findChild<QPushButton*>("symedit_priceRefresh");
    ASSERT_TRUE(label && refresh);
    editor.fillPriceTable("  ");
    EXPECT_EQ(label->text(), "(no MPN)");
    EXPECT_FALSE(refresh->isEnabled());

    editor.fillPriceTable(" LM358 ");
    EXPECT_EQ(label->text(), "LM358 (NZD)");
    EXPECT_TRUE(refresh->isEnabled());

    PriceSnapshot usd{"Mouser", 0.5, "USD", 10, "https://m.example/1", {{1, 0.5}, {10, 0.4}}};
    PriceSnapshot eur{"DigiKey", 0.6, "EUR", 5, "https://d.example/1", {}};
    editor.showPriceSnapshots({usd, eur});
    QTableWidget* prices = nullptr;
    for (QTableWidget* t : editor.findChildren<QTableWidget*>()) {
        if (t->columnCount() == 7)
            prices = t;
    }
    Q_UNUSED(table);
    ASSERT_TRUE(prices);
    ASSERT_EQ(prices->rowCount(), 2);
    EXPECT_TRUE(prices->item(0, 2)->text().endsWith("USD")) << prices->item(0, 2)->text().toStdString();
    EXPECT_TRUE(prices->item(0, 3)->text().endsWith("USD"));
    EXPECT_TRUE(prices->item(1, 2)->text().endsWith("EUR")) << prices->item(1, 2)->text().toStdString();
}

} // namespace
