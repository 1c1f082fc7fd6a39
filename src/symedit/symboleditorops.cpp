// The symbol editor's working operations: building the symbol record from the form and the
// canvas, paste and group moves, the Value colour, copying another library symbol, the modified
// state, price rows, closing, keys and the canvas view's pan, zoom and drop filter.
#include "model/libid.h"
#include "model/partkeys.h"
#include "symboleditor.h"

#include "model/component.h"
#include "model/componentclasses.h"
#include "model/filenames.h"
#include "symbols/symbollibrary.h"
#include "symedit/bodyitem.h"
#include "symedit/editorpinitem.h"
#include "symedit/primitiveitem.h"
#include "symedit/symeditcommands.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QGraphicsView>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollBar>
#include <QSettings>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QUndoStack>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// The palette's drag format for copying a symbol; the data is the lib id in UTF-8.
const QString kSymbolCopyMime = QStringLiteral("application/x-kvr-symbol-copy");

// Four significant digits without trailing zeros: 2.54 stays 2.54 and 12.3456 becomes 12.35. From
// 10000 upwards the 'g' format turns to exponents, so 12700 reads 1.27e+04.
QString number4(double v)
{
    return QString::number(v, 'g', 4);
}

} // namespace

// Collects the form first, then the canvas, then the pins and shapes of the units, and checks the
// result last. It also writes to the editor: the canvas state is stored back into `pins` and
// `units`. On false `out` is partly filled and must not be used; `error` may be null.
bool SymbolEditor::buildSymbol(symedit::EditableSymbol& out, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (!scene)
        return fail(tr("No scene."));

    // A bound component's symbol keeps its own name, whatever the MPN field says. Otherwise the
    // MPN names it, with the Value field as a fallback.
    if (boundRefdes.isEmpty() || boundSymbolName.isEmpty()) {
        out.name = mpnEdit ? mpnEdit->text().trimmed() : QString();
        if (out.name.isEmpty() && valueEdit)
            out.name = valueEdit->text().trimmed();
    } else {
        out.name = boundSymbolName;
    }
    // One question mark is removed: \"R?\" gives R. A field holding nothing or just \"?\" gives U.
    QString prefix = prefixEdit ? prefixEdit->text().trimmed() : QStringLiteral("U");
    if (prefix.endsWith(QLatin1Char('?')))
        prefix.chop(1);
    out.refPrefix = prefix.isEmpty() ? QStringLiteral("U") : prefix;
    out.library = libraryCombo ? libraryCombo->currentText().trimmed() : customLibraryNickname;
    out.description = descriptionEdit ? descriptionEdit->toPlainText().trimmed() : QString();
    // From here the edits go to the copy in `out`, so a save that fails or is cancelled leaves the
    // loaded properties as they were.
    out.properties = properties;
    out.propertyOrder = propertyOrder;
    out.isPower = isPower;
    out.keywords = keywords;

    const QString voltage = voltageEdit ? voltageEdit->text().trimmed() : QString();
    const bool voltageHidden = voltageShowCheck && !voltageShowCheck->isChecked();
    const QString voltageKey = QStringLiteral("Voltage");
    auto existing = out.properties.find(voltageKey);
    if (existing != out.properties.end()) {
        if (!voltage.isEmpty())
            existing->value = voltage;
        existing->hidden = voltageHidden;
    } else if (!voltage.isEmpty()) {
        SymbolProperty p;
        p.name = voltageKey;
        p.value = voltage;
        p.hidden = voltageHidden;
        p.rotation = 0.0;
        p.colour = QColor(0, 0, 0);
        p.colourSet = false;
        const auto value = out.properties.constFind(QStringLiteral("Value"));
        // A new Voltage is placed 2.54 mm below the Value, as y grows upwards in a symbol: a Value
        // at y = -5.08 puts it at -7.62, so the two texts do not overlap.
        if (value != out.properties.constEnd()) {
            p.x = value->x;
            p.y = value->y - 2.54;
        }
        out.properties.insert(voltageKey, p);
        // An order list that exists has to name the new property too. Reference, Value, Footprint
        // becomes Reference, Value, Voltage, Footprint; without a Value it goes to the end. An
        // empty list is left empty.
        if (!out.propertyOrder.isEmpty() && !out.propertyOrder.contains(voltageKey)) {
            const qsizetype at = out.propertyOrder.indexOf(QStringLiteral("Value"));
            if (at < 0)
                out.propertyOrder.append(voltageKey);
            else
                out.propertyOrder.insert(at + 1, voltageKey);
        }
    }

    // The symbol's Datasheet is what the field shows, never a link the user did not see; the
    // product page shown for want of a datasheet is none.
    if (datasheetEdit) {
        QString datasheet = datasheetEdit->text().trimmed();
        if (datasheet == datasheetSource)
            datasheet.clear();
        const QString key = QStringLiteral("Datasheet");
        auto field = out.properties.find(key);
        // KiCad writes \"~\" for a field without content, so an empty text and \"~\" both count as
        // no datasheet.
        const bool none = field != out.properties.end() &&
            (field->value.trimmed().isEmpty() || field->value.trimmed() == QLatin1String("~"));
        // When the field and the property are both without a datasheet, the property keeps its
        // spelling, be it empty or \"~\", and the file does not change for nothing. Clearing a
        // real datasheet writes \"~\".
        if (field != out.properties.end() && !(datasheet.isEmpty() && none)) {
            field->value = datasheet.isEmpty() ? QStringLiteral("~") : datasheet;
        } else if (field == out.properties.end() && !datasheet.isEmpty()) {
            SymbolProperty added;
            added.name = key;
            added.value = datasheet;
            added.hidden = true;
            out.properties.insert(key, added);
        }
    }

    // Comes after the form's properties are in place and before the pin label settings, where the
    // check boxes and the spin box have the last word.
    scene->toEditableSymbol(out);
    if (hidePinNumbersCheck)
        out.hidePinNumbers = hidePinNumbersCheck->isChecked();
    if (hidePinNamesCheck)
        out.hidePinNames = hidePinNamesCheck->isChecked();
    if (pinNameOffsetSpin)
        out.pinNameOffset = pinNameOffsetSpin->value();

    // The order matters: the pins are read from the canvas, the shown unit's shapes and the pins
    // are put into the unit records, and then the records are copied. Copying sooner would save
    // the shown unit without its latest edits.
    syncPinsFromScene();
    storeUnitShapes();
    storePinsInUnits();
    out.units = units;
    out.unitCount = unitCount;
    out.hasAlternateBodyStyle = hasAlternateBodyStyle;
    out.editUnit = editUnit;
    out.editBodyStyle = editBodyStyle;
    out.perUnitMode = perUnitMode;

    out.refdesAnchor = scene->refdesAnchor();
    out.valueAnchor = scene->valueAnchor();
    out.refdesOffset = scene->refdesOffset();
    out.valueOffset = scene->valueOffset();
    out.refdesOffsetSet = scene->refdesOffsetSet();
    out.valueOffsetSet = scene->valueOffsetSet();
    // A library file keeps where a label stands, not its anchor: a label on a side of the body is
    // written at its place there, so that the symbol opens again with its labels apart and where
    // they were, not both at the field positions a new symbol starts with.
    out.refdesAnchorSet = out.refdesAnchor != TextAnchor::Free;
    out.valueAnchorSet = out.valueAnchor != TextAnchor::Free;
    out.labelDist = scene->labelDistance();
    out.labelDistSet = scene->labelDistanceSet();

    // The checks wait until here because the pin tests below read `pins`, which is current only
    // after the sync above.
    if (out.name.isEmpty())
        return fail(tr("An MPN is required to create the component (it becomes the symbol name and library id)."));
    // Counted over every unit: a unit left without pins on the canvas does not stop the others
    // from being saved.
    if (pins.isEmpty())
        return fail(tr("Symbol must have at least one pin."));
    // Every unit's pins, not only the shown unit's. A repeated number is asked about by the save,
    // as KiCad's own libraries hold symbols that repeat one on purpose.
    for (const symedit::EditablePin& pin : std::as_const(pins)) {
        if (pin.number.trimmed().isEmpty())
            return fail(tr("Pin numbers must not be empty."));
    }

    if (out.library.isEmpty())
        out.library = customLibraryNickname;
    if (valueColorSet) {
        // operator[] creates the Value property when the symbol has none, which is why its name is
        // filled in as well.
        SymbolProperty& value = out.properties[QStringLiteral("Value")];
        value.name = QStringLiteral("Value");
        value.colour = valueColor;
        value.colourSet = true;
    }
    return true;
}

// Takes the first name available: the library of the component's symbol, its reference, then class
// and value. A symbolRef of Device:R proposes Device, a component R5 without one proposes R5, and
// one with nothing set proposes Symbol_Custom.
QString SymbolEditor::defaultFileName(const Component& component)
{
    // The name comes from the document, so it is sanitised: it names a file, never a path.
    auto file = [](const QString& stem) { return sanitizeFileStem(stem) + QStringLiteral(".kicad_sym"); };
    if (const QString library = LibId::parse(component.symbolRef).nickname().trimmed(); !library.isEmpty())
        return file(library);
    if (!component.refdes.isEmpty())
        return file(component.refdes);
    return file(QStringLiteral("%1_%2").arg(component.cls.isEmpty() ? QStringLiteral("Symbol") : component.cls,
                                            component.value.isEmpty() ? QStringLiteral("Custom") : component.value));
}

QString SymbolEditor::primitiveLabel(const SymbolPrimitive& p)
{
    switch (p.kind) {
    case SymbolPrimitive::Line:
        return tr("Line");
    case SymbolPrimitive::Rectangle:
        if (p.points.size() < 2)
            return tr("Rectangle");
        // Two opposite corners may come in either order, hence the absolute differences: (-3, 3)
        // and (3, -3) read 6 x 6 mm.
        return tr("Rectangle %1 x %2 mm")
            .arg(number4(std::abs(p.points[1].x() - p.points[0].x())),
                 number4(std::abs(p.points[1].y() - p.points[0].y())));
    case SymbolPrimitive::Circle:
        return tr("Circle r=%1 mm").arg(number4(p.radius));
    case SymbolPrimitive::Arc:
        return tr("Arc");
    case SymbolPrimitive::Polyline:
        return tr("Polyline %1 pts").arg(p.points.size());
    case SymbolPrimitive::Text:
        return tr("Text");
    default:
        return tr("Primitive");
    }
}

// Adds all shapes of the clipboard as one undo step, shifted right and down so that they do not
// cover the originals. The first paste lands 1.27 mm away, the second 2.54 mm. The shift of the
// clipboard is not part of the undo step, so undoing a paste does not take it back.
void SymbolEditor::pasteShapes()
{
    if (!scene || !undoStack || shapeClipboard.isEmpty())
        return;
    const QPointF step(1.27, -1.27);
    auto* paste = new SymbolStepCmd(scene, tr("Paste %1 shape(s)").arg(shapeClipboard.size()));
    scene->clearSelection();
    for (const SymbolPrimitive& shape : shapeClipboard) {
        SymbolPrimitive copy = shape;
        for (QPointF& pt : copy.points)
            pt += step;
        // Not a leak: the command is a child of `paste`, which owns it and runs it, and the undo
        // stack owns `paste` once it is pushed.
        new AddPrimitiveCmd(scene, copy, paste);
    }
    undoStack->push(paste);
    // The next paste lands one step further.
    for (SymbolPrimitive& shape : shapeClipboard) {
        for (QPointF& pt : shape.points)
            pt += step;
    }
    onScenePrimitivesChanged();
}

// Records a finished drag of the body, pins and shapes as one undo step. The lists are parallel:
// entry i of an item list belongs to entry i of its before and after lists. Pairing stops at the
// shortest, so three pins with two after-states give two moves.
void SymbolEditor::pushGroupMove(bool moveBody, const QRectF& bodyBeforeScene, const QRectF& bodyAfterScene,
                                 const QList<EditorPinItem*>& pinItems, const QList<symedit::EditablePin>& pinBefore,
                                 const QList<symedit::EditablePin>& pinAfter, const QList<PrimitiveItem*>& primItems,
                                 const QList<SymbolPrimitive>& primBefore, const QList<SymbolPrimitive>& primAfter)
{
    if (!scene || !undoStack)
        return;
    QList<GroupPinMove> pinMoves;
    for (qsizetype i = 0; i < pinItems.size() && i < pinBefore.size() && i < pinAfter.size(); ++i)
        pinMoves.append({pinItems[i], pinBefore[i], pinAfter[i]});
    QList<GroupPrimitiveMove> primitiveMoves;
    for (qsizetype i = 0; i < primItems.size() && i < primBefore.size() && i < primAfter.size(); ++i)
        primitiveMoves.append({primItems[i], primBefore[i], primAfter[i]});
    // QUndoStack::push() runs the command's redo at once, so it is applied to items the drag has
    // already moved and has to cope with that.
    undoStack->push(new GroupMoveCmd(scene, moveBody, bodyBeforeScene, bodyAfterScene, std::move(pinMoves),
                                     std::move(primitiveMoves)));
}

void SymbolEditor::applyPinLabelSettings(const symedit::EditableSymbol& symbol)
{
    // The form follows the symbol without sending its own change signals back.
    {
        const QSignalBlocker a(hidePinNumbersCheck);
        const QSignalBlocker b(hidePinNamesCheck);
        const QSignalBlocker c(pinNameOffsetSpin);
        hidePinNumbersCheck->setChecked(symbol.hidePinNumbers);
        hidePinNamesCheck->setChecked(symbol.hidePinNames);
        pinNameOffsetSpin->setValue(symbol.pinNameOffset);
    }
    // The widgets' signals were blocked above, so the scene has to be told directly.
    scene->setHidePinNumbers(symbol.hidePinNumbers);
    scene->setHidePinNames(symbol.hidePinNames);
    scene->setPinNameOffset(symbol.pinNameOffset);
}

// Keeps apart \"no colour given\" and \"black\". Without a valid colour the swatch shows black,
// but valueColorSet stays false, the scene gets an invalid QColor, and buildSymbol writes no
// colour into the file.
void SymbolEditor::applyLoadedValueColor(const symedit::EditableSymbol& symbol)
{
    valueColorSet = false;
    valueColor = QColor(0, 0, 0);
    const auto value = symbol.properties.constFind(QStringLiteral("Value"));
    if (value != symbol.properties.constEnd() && value->colourSet && value->colour.isValid()) {
        valueColor = value->colour;
        valueColorSet = true;
    }
    if (valueColorSwatch)
        valueColorSwatch->setStyleSheet(
            QStringLiteral("QLabel { background: %1; border: 1px solid #444; }").arg(valueColor.name()));
    if (scene)
        scene->setValueColor(valueColorSet ? valueColor : QColor());
}

// Adds unit 1 of another library symbol, in its first body style, to what the canvas already
// holds; nothing is cleared first. Name, fields and library of the open symbol stay as they are.
// The drop handler of eventFilter calls this.
void SymbolEditor::copyComponentFromLibId(const QString& srcLibId)
{
    if (!scene || !undoStack || !m_mainWindow || srcLibId.isEmpty() || !library)
        return;
    resetDrawMode();
    const SymbolDef* def = library->find(srcLibId);
    if (!def) {
        QMessageBox::warning(this, tr("Copy component"), tr("Symbol '%1' is no longer in the library.").arg(srcLibId));
        return;
    }
    const QList<SymbolPrimitive> shapes = def->primitivesForUnit(1, 1);
    const QList<symedit::EditablePin> newPins = symedit::fromSymbolDef(*def).pins;
    if (shapes.isEmpty() && newPins.isEmpty()) {
        QMessageBox::information(this, tr("Copy component"), tr("'%1' has no shape or pins to copy.").arg(srcLibId));
        return;
    }
    auto* step = new SymbolStepCmd(scene, tr("Copy component from %1").arg(srcLibId));
    for (const SymbolPrimitive& shape : shapes)
        new AddPrimitiveCmd(scene, shape, step);
    // Taken by value because the unit is changed: the pins join the unit being edited, whichever
    // unit they had in the source.
    for (symedit::EditablePin pin : newPins) {
        pin.unit = editUnit;
        new AddPinCmd(scene, pin, step);
    }
    undoStack->push(step);
    // The new pins exist on the canvas first. `pins` has to be read back before the table is
    // filled.
    syncPinsFromScene();
    fillPinTable();
    onScenePrimitivesChanged();
    tellUnitTaken(tr("Copied unit %1 of %2 of %3: %4 of %5 pins"), *def, int(newPins.size()));
}

// Leaves both widgets as they are while a component is bound.
void SymbolEditor::unlockLibraryChoice()
{
    if (!boundRefdes.isEmpty())
        return;
    if (symbolPicker)
        symbolPicker->setEnabled(true);
    if (libraryCombo)
        libraryCombo->setEnabled(true);
}

// Two sources count: `modified` for changes outside the undo stack, and the stack's distance from
// the clean mark. Saved at index 3 and edited twice, the index is 5; undoing twice makes the
// symbol unmodified again, unless `modified` was set as well.
bool SymbolEditor::isModified() const
{
    return modified || (undoStack && undoStack->index() != cleanIndex);
}

void SymbolEditor::markSaved()
{
    cleanIndex = undoStack ? undoStack->index() : 0;
    modified = false;
    updateWindowTitle();
}

// A missing widget gives an empty text, the same as an empty field. The host's
// writeStoredPartFields leaves out empty fields, so neither one overwrites what the stored part
// has.
SymbolEditor::PartFields SymbolEditor::partFields() const
{
    PartFields f;
    auto text = [](const QLineEdit* edit) { return edit ? edit->text().trimmed() : QString(); };
    f.footprint = text(footprintEdit);
    f.description = descriptionEdit ? descriptionEdit->toPlainText().trimmed() : QString();
    f.datasheet = text(datasheetEdit);
    f.value = text(valueEdit);
    f.manufacturerId = text(mfrIdEdit);
    f.voltage = text(voltageEdit);
    return f;
}

// Replaces the whole table and the stored list together, so the rows and priceSnapshots describe
// the same offers. Columns are sized after the rows are in, as their contents set the width.
void SymbolEditor::showPriceSnapshots(const QList<PriceSnapshot>& snapshots)
{
    if (!priceTable)
        return;
    priceTable->setRowCount(0);
    priceSnapshots = snapshots;
    for (const PriceSnapshot& s : snapshots)
        addPriceRow(s.source, s.currency, s.stock, s.url, s.breaks, s.price, QString());
    priceTable->resizeColumnsToContents();
    priceTable->horizontalHeader()->setStretchLastSection(true);
}

// Any change by the user marks the form modified, but the target path follows the name just for an
// unbound symbol. An empty name keeps the previous path.
void SymbolEditor::onLibraryTextChanged(const QString& text)
{
    if (loading)
        return;
    markFormModified();
    if (!boundRefdes.isEmpty() || !targetPathEdit || !mpnEdit)
        return;
    const QString name = text.trimmed();
    if (name.isEmpty())
        return;
    // The library name comes from the user; as a file name it is sanitised and always lands in
    // the libraries folder.
    targetPathEdit->setText(libraryFilePath(name));
}

// Goes through close() so that closeEvent can ask about unsaved changes; QDialog's own reject()
// would hide the dialog without asking.
void SymbolEditor::reject()
{
    close();
}

void SymbolEditor::closeEvent(QCloseEvent* event)
{
    // The question box runs its own event loop, so a second close request can arrive while the
    // first is still being answered. It is ignored, or the user would be asked twice.
    if (closing) {
        event->ignore();
        return;
    }
    closing = true;
    // Unsaved changes are asked about also while the application quits or without a main
    // window: closing is the last chance to keep them.
    if (!confirmDiscardChanges()) {
        event->ignore();
        closing = false;
        return;
    }
    // The number is the layout's version; restoreState() accepts the saved state only when given
    // the same one.
    if (dockHost)
        QSettings().setValue(QStringLiteral("symedit/dockState_v3"), dockHost->saveState(0));
    QSettings().setValue(QStringLiteral("symedit/windowGeometry"), saveGeometry());
    // The dialog's own rejection hides it and reports the result. QDialog::closeEvent would call
    // the reject() of this class, which closes, and so would keep the window open.
    QDialog::reject();
    event->accept();
    // Reset for the next time, since the dialog is hidden here and may be shown again.
    closing = false;
}

void SymbolEditor::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        // While a close is under way Escape is swallowed and starts no second one.
        if (!closing)
            close();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Sees the events of the canvas viewport before the view does. Returning true consumes an event;
// those that leave the switch go on to QDialog's filter, so drawing and selecting with the left
// button still reach the view.
bool SymbolEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (!view || watched != view->viewport())
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::MiddleButton)
            break;
        panning = true;
        panLastPos = e->position().toPoint();
        view->viewport()->setCursor(Qt::ClosedHandCursor);
        return true;
    }
    case QEvent::MouseMove: {
        if (!panning)
            break;
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint now = e->position().toPoint();
        const QPoint d = now - panLastPos;
        // The scroll bars move against the mouse, so the drawing follows it: 10 pixels to the
        // right lowers the horizontal value by 10. The last position is updated each time because
        // the distances are taken step by step.
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->value() - d.x());
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() - d.y());
        panLastPos = now;
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::MiddleButton || !panning)
            break;
        panning = false;
        view->viewport()->unsetCursor();
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both. Both have to be
        // accepted for Qt to deliver the drop.
        auto* e = static_cast<QDragMoveEvent*>(event);
        if (!e->mimeData() || !e->mimeData()->hasFormat(kSymbolCopyMime))
            break;
        e->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        if (!e->mimeData() || !e->mimeData()->hasFormat(kSymbolCopyMime))
            break;
        e->acceptProposedAction();
        copyComponentFromLibId(QString::fromUtf8(e->mimeData()->data(kSymbolCopyMime)));
        return true;
    }
    case QEvent::Wheel: {
        auto* e = static_cast<QWheelEvent*>(event);
        const QPoint delta = e->angleDelta();
        if (delta.x() == 0 && delta.y() == 0)
            return false;
        if (e->modifiers() & Qt::ControlModifier) {
            const double factor = delta.y() > 0 ? 1.2 : 1.0 / 1.2;
            const double current = view->transform().m11();
            // Zoom is kept between 0.1 and 50. scale() multiplies the present transform, so it
            // gets the ratio: at 45 a step up would reach 54, is cut to 50, and scales by 50 / 45.
            // At a limit nothing is scaled.
            const double next = std::clamp(current * factor, 0.1, 50.0);
            if (next != current)
                view->scale(next / current, next / current);
        } else {
            QScrollBar* bar =
                (e->modifiers() & Qt::ShiftModifier) ? view->horizontalScrollBar() : view->verticalScrollBar();
            // A usual wheel notch is 120 units: one notch up gives -1 and moves the bar back by
            // 60. With Shift the same amount goes to the horizontal bar.
            bar->setValue(bar->value() + (delta.y() / -120) * 60);
        }
        return true;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

// Switches to rectangle drawing, then adds a 6 x 6 mm rectangle around the origin through the undo
// stack, as an undoable edit. The result is the button's state afterwards, so it tells whether the
// drawing mode is still on and not whether a rectangle was added.
bool SymbolEditor::commitTestRectangle()
{
    if (!scene || !rectButton)
        return false;
    shapesDock->show();
    shapesDock->raise();
    rectButton->setChecked(true);
    onDrawModeRectangle(true);
    if (undoStack) {
        SymbolPrimitive rect;
        rect.kind = SymbolPrimitive::Rectangle;
        rect.points = {QPointF(-3, 3), QPointF(3, -3)};
        rect.strokeWidth = 0.0;
        rect.strokeColour = QColor(0, 0, 0);
        rect.strokeColourSet = false;
        rect.fillType = SymbolPrimitive::FillNone;
        rect.fillColour = QColor(Qt::transparent);
        undoStack->push(new AddPrimitiveCmd(scene, rect));
        resetDrawMode();
    }
    return rectButton->isChecked();
}

void SymbolEditor::applyTestFillColor(const QColor& colour)
{
    if (!colour.isValid() || !scene)
        return;
    // The first shape is added to the selection before the colour is applied; with an empty canvas
    // the colour still becomes the current fill colour and goes on to the palette step.
    if (!scene->primitiveItemList().isEmpty())
        scene->primitiveItemList().first()->setSelected(true);
    fillColor = colour;
    applyFillColor(colour);
    onSaveColorToPalette();
}
