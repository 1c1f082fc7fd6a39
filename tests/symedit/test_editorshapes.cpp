// Shapes and labels in the editor: draw buttons, the shape list, fill, line and Value colours,
// the fill palette, and the label anchors a symbol brings along.
#include "helpers_symedit.h"

#include "symedit/primitiveitem.h"
#include "symedit/symboleditor.h"
#include "symedit/symeditcommands.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace {

class EditorShapes : public ::testing::Test
{
protected:
    void SetUp() override { editor = std::make_unique<SymbolEditor>(); }
    void TearDown() override
    {
        editor->undoHistory()->clear();
        editor->markSaved();
    }

    template <typename T> T* find(const char* name) const { return editor->findChild<T*>(name); }
    QToolButton* drawButton(const char* text) const
    {
        for (QToolButton* b : editor->findChildren<QToolButton*>()) {
            if (b->text() == QLatin1String(text))
                return b;
        }
        return nullptr;
    }
    PrimitiveItem* shape(int fill = SymbolPrimitive::FillNone)
    {
        SymbolPrimitive p;
        p.kind = SymbolPrimitive::Rectangle;
        p.points = {QPointF(0, 0), QPointF(2, 2)};
        p.fillType = fill;
        p.strokeWidth = 0.254;
        editor->undoHistory()->push(new AddPrimitiveCmd(editor->canvasScene(), p));
        return editor->canvasScene()->primitiveItemList().last();
    }
    int steps() const { return editor->undoHistory()->index(); }

    IsolatedSettings settings;
    std::unique_ptr<SymbolEditor> editor;
};

TEST_F(EditorShapes, DrawButtonsActAsAGroup)
{
    drawButton("Polyline")->click();
    EXPECT_EQ(editor->canvasScene()->drawMode(), SymbolEditorScene::DrawPolyline);
    drawButton("Rect")->click();
    EXPECT_FALSE(drawButton("Polyline")->isChecked());
    EXPECT_EQ(editor->canvasScene()->drawMode(), SymbolEditorScene::DrawRectangle);
    drawButton("Rect")->click();
    EXPECT_EQ(editor->canvasScene()->drawMode(), SymbolEditorScene::DrawNone);
}

TEST_F(EditorShapes, ShapeListAndCanvasSelectTogether)
{
    PrimitiveItem* a = shape();
    PrimitiveItem* b = shape(SymbolPrimitive::FillOutline);
    auto* list = find<QListWidget>("symedit_primitiveList");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "Rectangle 2 x 2 mm");
    b->setSelected(true);
    EXPECT_TRUE(list->item(1)->isSelected());
    EXPECT_EQ(find<QComboBox>("symedit_fillCombo")->currentData().toInt(), SymbolPrimitive::FillOutline);
    list->clearSelection();
    list->item(0)->setSelected(true);
    EXPECT_TRUE(a->isSelected());
    EXPECT_FALSE(b->isSelected());
}

TEST_F(EditorShapes, FillLineAndWidthChangeOnlyTheShapesThatDiffer)
{
    PrimitiveItem* plain = shape();
    PrimitiveItem* outlined = shape(SymbolPrimitive::FillOutline);
    PrimitiveItem* other = shape();
    for (PrimitiveItem* item : {plain, outlined, other})
        item->setSelected(true);
    auto* fill = find<QComboBox>("symedit_fillCombo");

    int before = steps();
    fill->setCurrentIndex(2);
    EXPECT_EQ(steps(), before) << "a fill set from program code changes no shape";
    emit fill->activated(1);
    EXPECT_EQ(steps(), before + 2);
    EXPECT_EQ(plain->primitive().fillType, SymbolPrimitive::FillOutline);

    before = steps();
    find<QDoubleSpinBox>("symedit_lineWidthSpin")->setValue(0.254);
    EXPECT_EQ(steps(), before) << "every shape already has that width";
    find<QDoubleSpinBox>("symedit_lineWidthSpin")->setValue(0.5);
    EXPECT_EQ(steps(), before + 3);

    before = steps();
    find<QPushButton>("symedit_lineColorDefaultButton")->click();
    EXPECT_EQ(steps(), before + 3);
    EXPECT_TRUE(plain->primitive().strokeColourSet);
    find<QPushButton>("symedit_lineColorDefaultButton")->click();
    EXPECT_EQ(steps(), before + 3);

    editor->canvasScene()->clearSelection();
    before = steps();
    find<QPushButton>("symedit_lineColorDefaultButton")->click();
    EXPECT_EQ(steps(), before) << "nothing selected, nothing changed";
}

TEST_F(EditorShapes, ColourFillGoesThroughTheDialogAndThePalette)
{
    PrimitiveItem* item = shape();
    item->setSelected(true);
    auto* fill = find<QComboBox>("symedit_fillCombo");
    {
        ModalAnswerer answers;
        answers.then(ModalAnswerer::reject());
        emit fill->activated(3);
        EXPECT_EQ(answers.seen().value(0), "Pick fill color: ");
    }
    EXPECT_EQ(item->primitive().fillType, SymbolPrimitive::FillNone) << "a cancelled dialog changes nothing";

    const QColor teal(0, 128, 128);
    editor->applyTestFillColor(teal);
    EXPECT_EQ(item->primitive().fillType, SymbolPrimitive::FillColour);
    EXPECT_EQ(item->primitive().fillColour, teal);
    EXPECT_EQ(fill->currentData().toInt(), SymbolPrimitive::FillColour);
    const int before = steps();
    editor->applyTestFillColor(teal);
    EXPECT_EQ(steps(), before) << "the same colour again pushes nothing";
    EXPECT_EQ(QSettings().value("symedit/fillPalette").toStringList(), QStringList({"#ff008080"}));
}

// The palette row: what the setting holds (colours that parse), a click fills the selection, a
// context menu removes the first entry of that ARGB name only.
TEST_F(EditorShapes, PaletteColoursAreShownUsedAndRemovedByTheirArgbName)
{
    QSettings().setValue("symedit/fillPalette", QStringList({"#ff008080", "#80ff0000", "not a colour", "#ff008080"}));
    editor = std::make_unique<SymbolEditor>();
    auto buttons = [this] { return find<QWidget>("symedit_paletteRow")->findChildren<QPushButton*>(); };
    auto shown = [&] {
        QStringList tips;
        for (QPushButton* b : buttons())
            tips << b->toolTip().section('\n', 0, 0);
        return tips;
    };
    ASSERT_EQ(shown(), QStringList({"#ff008080", "#80ff0000", "#ff008080"}));
    EXPECT_EQ(buttons().first()->toolTip(), "#ff008080\n(right-click to remove)");

    PrimitiveItem* item = shape();
    item->setSelected(true);
    buttons().at(1)->click();
    EXPECT_EQ(item->primitive().fillType, SymbolPrimitive::FillColour);
    EXPECT_EQ(item->primitive().fillColour, QColor(255, 0, 0, 128)) << "the alpha comes along";

    // Right-click the third button (the second teal): the first teal goes.
    QPushButton* third = buttons().at(2);
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        ASSERT_EQ(menu->actions().size(), 1);
        menu->setActiveAction(menu->actions().first());
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(menu, &press);
    });
    emit third->customContextMenuRequested(QPoint(5, 5));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(QSettings().value("symedit/fillPalette").toStringList(), QStringList({"#80ff0000", "#ff008080"}));
    EXPECT_EQ(shown(), QStringList({"#80ff0000", "#ff008080"}));

    // Saved from the panel's button: a colour already there is not added twice.
    editor->applyTestFillColor(QColor(0, 128, 128));
    find<QPushButton>("symedit_savePaletteButton")->click();
    EXPECT_EQ(QSettings().value("symedit/fillPalette").toStringList(), QStringList({"#80ff0000", "#ff008080"}));
}

TEST_F(EditorShapes, TheLineSwatchNamesItsColourWithAlpha)
{
    PrimitiveItem* item = shape();
    auto* swatch = find<QLabel>("symedit_lineColorSwatch");
    item->setSelected(true);
    EXPECT_EQ(swatch->toolTip(), "#ff000000") << "no stroke colour reads as black";
    SymbolPrimitive faint = item->primitive();
    faint.strokeColour = QColor(0, 0, 255, 64);
    faint.strokeColourSet = true;
    editor->undoHistory()->push(new ModifyPrimitiveCmd(editor->canvasScene(), item, item->primitive(), faint));
    editor->canvasScene()->clearSelection();
    item->setSelected(true);
    EXPECT_EQ(swatch->toolTip(), "#400000ff");
    EXPECT_TRUE(swatch->styleSheet().contains("background: #400000ff;")) << swatch->styleSheet().toStdString();
}

TEST_F(EditorShapes, TestRectangleHookDrawsOneShapeAndLeavesTheDrawMode)
{
    EXPECT_FALSE(editor->commitTestRectangle());
    ASSERT_EQ(editor->canvasScene()->primitiveItemList().size(), 1);
    EXPECT_EQ(editor->canvasScene()->primitiveItemList().first()->primitive().points,
              QList<QPointF>({QPointF(-3, 3), QPointF(3, -3)}));
    EXPECT_EQ(editor->canvasScene()->drawMode(), SymbolEditorScene::DrawNone);
}

// A symbol whose Reference and Value labels sit on different sides keeps both.
TEST_F(EditorShapes, DifferentReferenceAndValueAnchorsSurviveLoading)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("two.kicad_sym");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"((kicad_symbol_lib (version 20211014) (generator test)
  (symbol "TWO" (in_bom yes) (on_board yes)
    (property "Reference" "U" (at 0 5.08 0) (effects (font (size 1.27 1.27))))
    (property "Value" "TWO" (at 0 -5.08 0) (effects (font (size 1.27 1.27))))
    (property "_refdesAnchor" "bottom" (at 0 0 0) (effects (font (size 1.27 1.27)) hide))
    (property "_valueAnchor" "left" (at 0 0 0) (effects (font (size 1.27 1.27)) hide))
    (symbol "TWO_1_1"
      (rectangle (start -2.54 2.54) (end 2.54 -2.54) (stroke (width 0.254) (type default)) (fill (type none)))
      (pin passive line (at -5.08 0 0) (length 2.54)
        (name "A" (effects (font (size 1.27 1.27)))) (number "1" (effects (font (size 1.27 1.27)))))
    )
  )
)
)");
    file.close();
    // The label-anchor combo's last choice differs from both.
    find<QComboBox>("symedit_labelAnchorCombo")->setCurrentIndex(4);
    QString error;
    ASSERT_TRUE(editor->loadFromFile(path, &error)) << error.toStdString();
    EXPECT_EQ(editor->canvasScene()->refdesAnchor(), TextAnchor::Bottom);
    EXPECT_EQ(editor->canvasScene()->valueAnchor(), TextAnchor::Left);
    EXPECT_EQ(find<QComboBox>("symedit_refAnchorCombo")->currentData().toInt(), int(TextAnchor::Bottom));
    EXPECT_EQ(find<QComboBox>("symedit_valueAnchorCombo")->currentData().toInt(), int(TextAnchor::Left));
    symedit::EditableSymbol built;
    ASSERT_TRUE(editor->buildSymbol(built));
    EXPECT_EQ(built.refdesAnchor, TextAnchor::Bottom);
    EXPECT_EQ(built.valueAnchor, TextAnchor::Left);
    EXPECT_FALSE(editor->isModified());
}

TEST_F(EditorShapes, PriceRowsShowUpToFourBreaksAndTheStock)
{
    PriceSnapshot mouser{"Mouser", 0.045, "USD", 1200, "https://example.com/p", {{1, 0.05}, {10, 0.045}, {100, 0.03}}};
    PriceSnapshot digikey{"DigiKey", 0.0, "USD", -1, QString(), {}};
    editor->showPriceSnapshots({mouser, digikey});
    auto* table = find<QTableWidget>("symedit_priceTable");
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 2)->text(), "1: 0.0500 USD"); // each price names its currency
    EXPECT_EQ(table->item(0, 3)->text(), "10: 0.0450 USD");
    EXPECT_EQ(table->item(0, 5), nullptr);
    EXPECT_EQ(table->item(0, 6)->text(), "1200");
    EXPECT_EQ(table->item(1, 2)->text(), "n/a");
    EXPECT_EQ(table->item(1, 6)->text(), "n/a");
    EXPECT_FALSE(table->cellWidget(1, 0)->isEnabled()) << "an offer without a link cannot be the price source";
}

TEST_F(EditorShapes, APriceRowOpensOnlyAWebLink)
{
    // Links as a supplier's answer or a project file may bring them.
    const QString links[] = {QStringLiteral("https://example.com/p"), QStringLiteral("file:///etc/passwd"),
                             QStringLiteral("javascript:alert(1)"), QStringLiteral("ftp://example.com/p")};
    QList<PriceSnapshot> rows;
    for (const QString& link : links)
        rows.append(PriceSnapshot{"Mouser", 0.1, "USD", 5, link, {}});
    editor->showPriceSnapshots(rows);
    auto* table = find<QTableWidget>("symedit_priceTable");
    ASSERT_EQ(table->rowCount(), 4);
    UrlRecorder recorder({QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"),
                          QStringLiteral("javascript"), QStringLiteral("ftp")});
    for (int row = 0; row < table->rowCount(); ++row) {
        emit table->cellClicked(row, 2); // not the link's column
        emit table->cellClicked(row, 1);
    }
    EXPECT_EQ(recorder.opened, QList<QUrl>({QUrl(QStringLiteral("https://example.com/p"))}));
}

TEST_F(EditorShapes, ShapeLabelsNameKindAndSize)
{
    auto make = [](int kind, QList<QPointF> points = {}, double radius = 0.0) {
        SymbolPrimitive p;
        p.kind = kind;
        p.points = std::move(points);
        p.radius = radius;
        return p;
    };
    const struct
    {
        SymbolPrimitive shape;
        const char* label;
    } cases[] = {
        {make(SymbolPrimitive::Line, {QPointF(0, 0), QPointF(1, 1)}), "Line"},
        {make(SymbolPrimitive::Rectangle, {QPointF(5, 1), QPointF(-2.54, 3)}), "Rectangle 7.54 x 2 mm"},
        {make(SymbolPrimitive::Rectangle, {QPointF(0, 0)}), "Rectangle"},
        {make(SymbolPrimitive::Circle, {QPointF(0, 0)}, 1.27), "Circle r=1.27 mm"},
        {make(SymbolPrimitive::Arc), "Arc"},
        {make(SymbolPrimitive::Polyline, {QPointF(), QPointF(), QPointF()}), "Polyline 3 pts"},
        {make(SymbolPrimitive::Text), "Text"},
        {make(9), "Primitive"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SymbolEditor::primitiveLabel(c.shape), QString::fromLatin1(c.label));
}

} // namespace
