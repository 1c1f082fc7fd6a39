// The Draw and Shapes panels (draw modes, finished drawings, the shape list and its selection
// link, fill and line styles, colours), the Reference/Value label settings and the form-change
// handling that marks the symbol modified.
#include "symboleditor.h"

#include "symedit/primitiveitem.h"
#include "symedit/symeditcommands.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>
#include <QUndoStack>

#include <algorithm>

namespace {

const QString kPaletteKey = QStringLiteral("symedit/fillPalette");

} // namespace

void SymbolEditor::markFormModified()
{
    if (loading)
        return;
    refreshLabelTexts();
    modified = true;
    // The title follows every edit: it shows the name being typed.
    updateWindowTitle();
}

void SymbolEditor::onFormEdited()
{
    markFormModified();
}

void SymbolEditor::onShowRefdesToggled(bool)
{
    markFormModified();
}

void SymbolEditor::onShowValueToggled(bool)
{
    markFormModified();
}

void SymbolEditor::onTransformClassChanged(int index)
{
    if (loading || index < 0 || !classCombo)
        return;
    markFormModified();
}

void SymbolEditor::onDefaultRefdesAnchorChanged(int)
{
    if (scene && refAnchorCombo)
        scene->setLabelAnchors(TextAnchor(refAnchorCombo->currentData().toInt()), scene->valueAnchor());
    markFormModified();
}

void SymbolEditor::onDefaultValueAnchorChanged(int)
{
    if (scene && valueAnchorCombo)
        scene->setLabelAnchors(scene->refdesAnchor(), TextAnchor(valueAnchorCombo->currentData().toInt()));
    markFormModified();
}

void SymbolEditor::onLabelAnchorChanged(int index)
{
    if (!labelAnchorCombo || index < 0)
        return;
    const int anchor = labelAnchorCombo->itemData(index).toInt();
    if (scene)
        scene->setLabelAnchors(TextAnchor(anchor), TextAnchor(anchor));
    selectComboItemByData(refAnchorCombo, anchor);
    selectComboItemByData(valueAnchorCombo, anchor);
    markFormModified();
}

void SymbolEditor::onLabelDistChanged(double mm)
{
    if (scene)
        scene->setLabelDistance(mm);
    markFormModified();
}

void SymbolEditor::resetDrawMode()
{
    if (scene)
        scene->setDrawMode(SymbolEditorScene::DrawNone);
    for (QToolButton* b : {rectButton, polylineButton, arcButton, circleButton}) {
        if (!b)
            continue;
        const QSignalBlocker block(b);
        b->setChecked(false);
    }
}

void SymbolEditor::uncheckOtherDrawButtons(QAbstractButton* keep)
{
    for (QToolButton* b : {rectButton, polylineButton, arcButton, circleButton}) {
        if (!b || b == keep)
            continue;
        const QSignalBlocker block(b);
        b->setChecked(false);
    }
}

namespace {

void toggleDrawMode(SymbolEditorScene* scene, int mode, bool on, const std::function<void()>& uncheckOthers)
{
    if (!scene)
        return;
    if (on) {
        uncheckOthers();
        scene->setPinToolActive(false);
        scene->setDrawMode(mode);
    } else if (scene->drawMode() == mode) {
        scene->setDrawMode(SymbolEditorScene::DrawNone);
    }
}

} // namespace

void SymbolEditor::onDrawModeRectangle(bool on)
{
    toggleDrawMode(scene, SymbolEditorScene::DrawRectangle, on, [this] { uncheckOtherDrawButtons(rectButton); });
}

void SymbolEditor::onDrawModePolyline(bool on)
{
    toggleDrawMode(scene, SymbolEditorScene::DrawPolyline, on, [this] { uncheckOtherDrawButtons(polylineButton); });
}

void SymbolEditor::onDrawModeArc(bool on)
{
    toggleDrawMode(scene, SymbolEditorScene::DrawArc, on, [this] { uncheckOtherDrawButtons(arcButton); });
}

void SymbolEditor::onDrawModeCircle(bool on)
{
    toggleDrawMode(scene, SymbolEditorScene::DrawCircle, on, [this] { uncheckOtherDrawButtons(circleButton); });
}

void SymbolEditor::onPrimitiveDrawCommitted(const SymbolPrimitive& primitive)
{
    if (!scene || !undoStack)
        return;
    undoStack->push(new AddPrimitiveCmd(scene, primitive));
    resetDrawMode();
}

void SymbolEditor::onPrimitiveModifyRequested(PrimitiveItem* item, const SymbolPrimitive& before,
                                              const SymbolPrimitive& after)
{
    if (scene && undoStack && item)
        undoStack->push(new ModifyPrimitiveCmd(scene, item, before, after));
}

QList<PrimitiveItem*> SymbolEditor::selectedPrimitiveItems() const
{
    QList<PrimitiveItem*> selected;
    if (!scene)
        return selected;
    for (PrimitiveItem* item : scene->primitiveItemList()) {
        if (item->isSelected())
            selected.append(item);
    }
    return selected;
}

PrimitiveItem* SymbolEditor::firstSelectedPrimitive() const
{
    const QList<PrimitiveItem*> selected = selectedPrimitiveItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

void SymbolEditor::onSceneSelectionChanged()
{
    if (primitiveListFilling || !scene || !primitiveList)
        return;
    primitiveListFilling = true;
    const QList<PrimitiveItem*>& items = scene->primitiveItemList();
    for (int i = 0; i < items.size() && i < primitiveList->count(); ++i) {
        QListWidgetItem* row = primitiveList->item(i);
        if (row->isSelected() != items[i]->isSelected())
            row->setSelected(items[i]->isSelected());
    }
    primitiveListFilling = false;
    syncStyleControls();
}

void SymbolEditor::onShapeListRowChanged()
{
    if (primitiveListFilling || !scene || !primitiveList)
        return;
    {
        const QSignalBlocker block(scene);
        const QList<PrimitiveItem*>& items = scene->primitiveItemList();
        for (int i = 0; i < items.size(); ++i) {
            const QListWidgetItem* row = primitiveList->item(i);
            const bool selected = row && row->isSelected();
            if (items[i]->isSelected() != selected)
                items[i]->setSelected(selected);
        }
        syncStyleControls();
    }
    scene->update();
}

void SymbolEditor::onFillComboChanged(int index)
{
    if (!scene || !undoStack || !fillCombo || index < 0)
        return;
    const int fill = fillCombo->itemData(index).toInt();
    if (fill == SymbolPrimitive::FillColour) {
        onPickFillColor();
        return;
    }
    for (PrimitiveItem* item : selectedPrimitiveItems()) {
        if (item->primitive().fillType == fill)
            continue;
        SymbolPrimitive after = item->primitive();
        after.fillType = fill;
        after.fillColour = QColor();
        undoStack->push(new ModifyPrimitiveCmd(scene, item, item->primitive(), after));
    }
}

void SymbolEditor::onPickFillColor()
{
    QColor proposal = fillColor.isValid() ? fillColor : QColor(Qt::yellow);
    if (const PrimitiveItem* first = firstSelectedPrimitive()) {
        if (first->primitive().fillType == SymbolPrimitive::FillColour && first->primitive().fillColour.isValid())
            proposal = first->primitive().fillColour;
    }
    const QColor chosen = QColorDialog::getColor(proposal, this, tr("Pick fill color"), QColorDialog::ShowAlphaChannel);
    if (!chosen.isValid())
        return;
    fillColor = chosen;
    applyFillColor(chosen);
}

void SymbolEditor::onPickLineColor()
{
    QColor proposal = lineColor.isValid() ? lineColor : QColor(0, 0, 0);
    if (const PrimitiveItem* first = firstSelectedPrimitive()) {
        if (first->primitive().strokeColour.isValid())
            proposal = first->primitive().strokeColour;
    }
    const QColor chosen = QColorDialog::getColor(proposal, this, tr("Pick line color"), QColorDialog::ShowAlphaChannel);
    if (chosen.isValid())
        applyLineColor(chosen);
}

void SymbolEditor::onPickValueColor()
{
    const QColor proposal = valueColorSet ? valueColor : QColor(0, 0, 0);
    const QColor chosen =
        QColorDialog::getColor(proposal, this, tr("Pick Value text colour"), QColorDialog::ShowAlphaChannel);
    if (!chosen.isValid())
        return;
    valueColor = chosen;
    valueColorSet = true;
    if (valueColorSwatch)
        valueColorSwatch->setStyleSheet(
            QStringLiteral("QLabel { background: %1; border: 1px solid #444; }").arg(chosen.name()));
    if (scene)
        scene->setValueColor(chosen);
    touchOutsideUndo();
}

void SymbolEditor::onSaveColorToPalette()
{
    QColor colour = fillColor;
    if (!colour.isValid()) {
        for (const PrimitiveItem* item : selectedPrimitiveItems()) {
            if (item->primitive().fillType == SymbolPrimitive::FillColour && item->primitive().fillColour.isValid()) {
                colour = item->primitive().fillColour;
                break;
            }
        }
    }
    if (!colour.isValid()) {
        QMessageBox::information(this, tr("Save to palette"), tr("Pick a color first (Fill -> Color) before saving."));
        return;
    }
    QList<QColor> palette = loadFillPalette();
    const QString name = colour.name(QColor::HexArgb);
    const bool known = std::any_of(palette.begin(), palette.end(),
                                   [&name](const QColor& c) { return c.name(QColor::HexArgb) == name; });
    if (!known)
        palette.append(colour);
    saveFillPalette(palette);
    rebuildPaletteButtons();
}

QList<QColor> SymbolEditor::loadFillPalette() const
{
    QList<QColor> colours;
    for (const QString& name : QSettings().value(kPaletteKey).toStringList()) {
        const QColor colour = QColor::fromString(name);
        if (colour.isValid())
            colours.append(colour);
    }
    return colours;
}

void SymbolEditor::saveFillPalette(const QList<QColor>& colours)
{
    QStringList names;
    for (const QColor& colour : colours) {
        if (colour.isValid())
            names.append(colour.name(QColor::HexArgb));
    }
    QSettings().setValue(kPaletteKey, names);
}

void SymbolEditor::removePaletteColor(const QColor& colour)
{
    if (!colour.isValid())
        return;
    QList<QColor> palette = loadFillPalette();
    const QString name = colour.name(QColor::HexArgb);
    const auto found = std::find_if(palette.begin(), palette.end(),
                                    [&name](const QColor& c) { return c.name(QColor::HexArgb) == name; });
    if (found != palette.end())
        palette.erase(found);
    saveFillPalette(palette);
    rebuildPaletteButtons();
}

void SymbolEditor::rebuildPaletteButtons()
{
    if (!paletteRow || !paletteLayout)
        return;
    while (QLayoutItem* item = paletteLayout->takeAt(0)) {
        // Later: the removal itself runs from one of these buttons' menus.
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    for (const QColor& colour : loadFillPalette()) {
        const QString name = colour.name(QColor::HexArgb);
        auto* button = new QPushButton(paletteRow);
        button->setObjectName(QStringLiteral("symedit_paletteColour"));
        button->setFixedSize(22, 22);
        button->setToolTip(name + tr("\n(right-click to remove)"));
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid #444; }"
                                             "QPushButton:hover { border: 1px solid #fff; }")
                                  .arg(name));
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(button, &QPushButton::clicked, this, [this, colour] {
            fillColor = colour;
            applyFillColor(colour);
        });
        connect(button, &QWidget::customContextMenuRequested, this, [this, button, colour](const QPoint& at) {
            QMenu menu(button);
            const QAction* remove = menu.addAction(tr("Remove from palette"));
            if (menu.exec(button->mapToGlobal(at)) == remove)
                removePaletteColor(colour);
        });
        paletteLayout->addWidget(button);
    }
    paletteLayout->addStretch();
}

void SymbolEditor::applyFillColor(const QColor& colour)
{
    if (!scene || !undoStack || !colour.isValid())
        return;
    bool pushed = false;
    for (PrimitiveItem* item : selectedPrimitiveItems()) {
        const SymbolPrimitive& before = item->primitive();
        if (before.fillType == SymbolPrimitive::FillColour && before.fillColour == colour)
            continue;
        SymbolPrimitive after = before;
        after.fillType = SymbolPrimitive::FillColour;
        after.fillColour = colour;
        undoStack->push(new ModifyPrimitiveCmd(scene, item, before, after));
        pushed = true;
    }
    if (pushed)
        selectComboItemByData(fillCombo, SymbolPrimitive::FillColour);
}

void SymbolEditor::applyLineColor(const QColor& colour)
{
    if (!scene || !undoStack || !colour.isValid())
        return;
    bool pushed = false;
    for (PrimitiveItem* item : selectedPrimitiveItems()) {
        const SymbolPrimitive& before = item->primitive();
        if (before.strokeColour == colour && before.strokeColourSet)
            continue;
        SymbolPrimitive after = before;
        after.strokeColour = colour;
        after.strokeColourSet = true;
        undoStack->push(new ModifyPrimitiveCmd(scene, item, before, after));
        pushed = true;
    }
    if (pushed) {
        lineColor = colour;
        syncLineColorSwatch();
    }
}

void SymbolEditor::onLineWidthChanged(double mm)
{
    if (!scene || !undoStack || mm < 0.0)
        return;
    for (PrimitiveItem* item : selectedPrimitiveItems()) {
        const SymbolPrimitive& before = item->primitive();
        if (qFuzzyCompare(before.strokeWidth + 1.0, mm + 1.0))
            continue;
        SymbolPrimitive after = before;
        after.strokeWidth = mm;
        undoStack->push(new ModifyPrimitiveCmd(scene, item, before, after));
    }
}
