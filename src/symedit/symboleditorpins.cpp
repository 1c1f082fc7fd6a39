// Pin editing and the unit bookkeeping of the symbol editor. The editor keeps every pin of every
// unit in `pins` and the shapes per unit in `units`; the canvas shows one unit and body style
// and is the authority for that unit's pins until they are folded back into the list.
#include "symboleditor.h"

#include "model/gridsnap.h"
#include "symbols/pintype.h"
#include "symedit/bodyitem.h"
#include "symedit/defaultsymbol.h"
#include "symedit/editorpinitem.h"
#include "symedit/primitiveitem.h"
#include "symedit/symeditcommands.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGraphicsView>
#include <QHash>
#include <QItemSelection>
#include <QLineF>
#include <QMessageBox>
#include <QSpinBox>
#include <QTableWidget>
#include <QUndoStack>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

bool inList(int row, qsizetype size)
{
    return row >= 0 && row < size;
}

// Library symbols place pins on a 1.27 mm grid, 2.54 mm apart.
constexpr double kGridMm = 1.27;
constexpr double kPitchMm = 2.54;

double snapToGrid(double mm, double grid)
{
    return std::round(mm / grid) * grid;
}

} // namespace

void SymbolEditor::sortPins(QList<symedit::EditablePin>& list)
{
    std::stable_sort(list.begin(), list.end(), symedit::pinLess);
}

bool SymbolEditor::pinShownOnCanvas(const symedit::EditablePin& pin) const
{
    return (pin.unit == editUnit || pin.unit == 0) && (pin.bodyStyle == 0 || pin.bodyStyle == editBodyStyle);
}

void SymbolEditor::collectUnitPins()
{
    pins.clear();
    for (const SymbolUnit& record : units) {
        // Unit 0 stays 0: a pin shared by every unit keeps that place when saved again.
        const int unit = record.unit < 0 ? 1 : record.unit;
        for (const SymbolPin& pin : record.pins)
            pins.append(symedit::editablePinFromSymbolPin(pin, unit, record.bodyStyle));
    }
    sortPins(pins);
}

EditorPinItem* SymbolEditor::canvasItemOf(const symedit::EditablePin& pin) const
{
    if (!scene || pin.itemId == 0 || !pinShownOnCanvas(pin))
        return nullptr;
    return scene->pinItemById(pin.itemId);
}

void SymbolEditor::syncPinsFromScene()
{
    if (!scene || pinTableRefreshBlocked)
        return;
    QHash<quint64, symedit::EditablePin> onCanvas;
    QList<quint64> canvasOrder;
    for (const EditorPinItem* item : scene->pinItemList()) {
        symedit::EditablePin pin = item->pin();
        if (pin.unit != 0)
            pin.unit = editUnit;
        if (pin.bodyStyle != 0 && pin.bodyStyle != editBodyStyle)
            pin.bodyStyle = editBodyStyle;
        pin.itemId = item->itemId();
        onCanvas.insert(pin.itemId, pin);
        canvasOrder.append(pin.itemId);
    }
    // Every pin keeps its row: an edit, of its number too, changes it where it stands. The canvas
    // holds every pin of the edited unit, so a pin the user removed leaves the list, the last pin
    // of a unit included, and a pin new on the canvas goes in at its place by number.
    QList<symedit::EditablePin> next;
    next.reserve(pins.size());
    for (const symedit::EditablePin& pin : std::as_const(pins)) {
        if (!pinShownOnCanvas(pin)) {
            next.append(pin);
            continue;
        }
        const auto shown = onCanvas.constFind(pin.itemId);
        if (pin.itemId != 0 && shown != onCanvas.constEnd()) {
            next.append(shown.value());
            onCanvas.erase(shown);
        }
    }
    for (quint64 id : std::as_const(canvasOrder)) {
        const auto added = onCanvas.constFind(id);
        if (added == onCanvas.constEnd())
            continue;
        const auto at = std::find_if(next.begin(), next.end(), [&added](const symedit::EditablePin& p) {
            return symedit::pinLess(added.value(), p);
        });
        next.insert(at, added.value());
    }
    pins = next;
}

void SymbolEditor::switchEditUnit(int unit, int bodyStyle)
{
    if (unit == editUnit && bodyStyle == editBodyStyle)
        return;
    syncPinsFromScene();
    storeUnitShapes();
    rememberShownShapes();
    editUnit = unit;
    editBodyStyle = bodyStyle;
    showUnit(unit, bodyStyle);
    placeUnitPins();
    fillPinTable();
}

void SymbolEditor::onUnitRequested(int unit, int bodyStyle)
{
    switchEditUnit(unit, bodyStyle);
    selectComboItemByData(editUnitCombo, unit);
}

void SymbolEditor::rememberShownShapes()
{
    if (!scene)
        return;
    QList<QPair<SymbolPrimitive, quint64>>& shown = shapeIdsByUnit[{editUnit, editBodyStyle}];
    shown.clear();
    for (const PrimitiveItem* item : scene->primitiveItemList())
        shown.append({item->primitive(), item->itemId()});
}

void SymbolEditor::seedUnitRecords()
{
    if (!scene)
        return;
    symedit::EditableSymbol canvas;
    scene->toEditableSymbol(canvas);
    SymbolUnit record;
    record.unit = 1;
    record.bodyStyle = 1;
    record.primitives = canvas.primitives;
    for (const symedit::EditablePin& pin : canvas.pins)
        record.pins.append(symedit::symbolPinFromEditablePin(pin));
    units = {record};
}

void SymbolEditor::storePinsInUnits()
{
    for (SymbolUnit& record : units)
        record.pins.clear();
    for (const symedit::EditablePin& pin : pins) {
        const int unit = pin.unit < 0 ? 1 : pin.unit;
        auto find = [this, unit](int bodyStyle) {
            return std::find_if(units.begin(), units.end(), [unit, bodyStyle](const SymbolUnit& r) {
                return r.unit == unit && r.bodyStyle == bodyStyle;
            });
        };
        auto target = units.end();
        if (pin.bodyStyle != 0) {
            // A pin read from a body style's sub-symbol goes back there.
            target = find(pin.bodyStyle);
        } else {
            target = find(0);
            if (target == units.end())
                target = find(1);
        }
        if (target == units.end()) {
            SymbolUnit record;
            record.unit = unit;
            record.bodyStyle = pin.bodyStyle;
            units.append(record);
            target = units.end() - 1;
        }
        target->pins.append(symedit::symbolPinFromEditablePin(pin));
    }
    for (const SymbolUnit& record : units)
        unitCount = std::max(unitCount, record.unit);
}

void SymbolEditor::storeUnitShapes()
{
    if (!scene)
        return;
    if (units.isEmpty()) {
        seedUnitRecords();
        // A new drawing is shared by every unit, as KiCad keeps a body in unit 0: a unit added
        // later starts with it instead of a blank canvas.
        if (!perUnitMode && !units.isEmpty() && !units.first().primitives.isEmpty()) {
            SymbolUnit shared;
            shared.unit = 0;
            shared.bodyStyle = 1;
            shared.primitives = std::exchange(units.first().primitives, {});
            units.append(shared);
        }
    }
    symedit::EditableSymbol canvas;
    scene->toEditableSymbol(canvas);
    const QList<SymbolPrimitive>& shapes = canvas.primitives;
    // The canvas showed the shapes of every record of the edited unit and of the shared unit 0.
    // Each record keeps those of its shapes still on the canvas; the rest of the canvas (new or
    // changed shapes) goes to the edited unit's own record, or to the shared one when the
    // symbol keeps its drawing there. Shapes of other units and body styles stay untouched.
    QList<bool> used(shapes.size(), false);
    for (SymbolUnit& record : units) {
        const bool shown = (record.unit == 0 || record.unit == editUnit) &&
            (record.bodyStyle == 0 || record.bodyStyle == editBodyStyle);
        if (!shown)
            continue;
        QList<SymbolPrimitive> kept;
        for (const SymbolPrimitive& shape : record.primitives) {
            for (qsizetype j = 0; j < shapes.size(); ++j) {
                if (!used[j] && symedit::samePrimitive(shapes[j], shape)) {
                    used[j] = true;
                    kept.append(shape);
                    break;
                }
            }
        }
        record.primitives = kept;
    }
    QList<SymbolPrimitive> rest;
    for (qsizetype j = 0; j < shapes.size(); ++j) {
        if (!used[j])
            rest.append(shapes[j]);
    }
    if (rest.isEmpty())
        return;
    const int targetUnit = perUnitMode ? editUnit : 0;
    auto target = std::find_if(units.begin(), units.end(), [&](const SymbolUnit& r) {
        return r.unit == targetUnit &&
            (perUnitMode ? r.bodyStyle == editBodyStyle : (r.bodyStyle == 0 || r.bodyStyle == editBodyStyle));
    });
    if (target == units.end()) {
        SymbolUnit record;
        record.unit = targetUnit;
        record.bodyStyle = perUnitMode ? editBodyStyle : 1;
        units.append(record);
        target = units.end() - 1;
    }
    target->primitives += rest;
}

void SymbolEditor::showUnit(int unit, int bodyStyle)
{
    if (!scene)
        return;
    symedit::EditableSymbol shown;
    shown.editUnit = unit;
    shown.editBodyStyle = bodyStyle;
    for (const SymbolUnit& record : units) {
        if ((record.unit == 0 || record.unit == unit) && (record.bodyStyle == 0 || record.bodyStyle == bodyStyle))
            shown.primitives += record.primitives;
    }
    // The body follows the unit's drawing (its first rectangle, else its extent), so labels,
    // the pin tool and new pins sit at the symbol rather than at a default box.
    SymbolDef drawing;
    drawing.primitives = shown.primitives;
    shown.body = symedit::fromSymbolDef(drawing).body;
    shown.hidePinNumbers = hidePinNumbersCheck ? hidePinNumbersCheck->isChecked() : false;
    shown.hidePinNames = hidePinNamesCheck ? hidePinNamesCheck->isChecked() : false;
    shown.pinNameOffset = pinNameOffsetSpin ? pinNameOffsetSpin->value() : scene->pinNameOffset();
    shown.labelDist = scene->labelDistance();
    shown.labelDistSet = scene->labelDistanceSet();
    const bool blocked = std::exchange(pinTableRefreshBlocked, true);
    scene->loadSymbol(shown);
    pinTableRefreshBlocked = blocked;
    // A shape that looks as it did when its unit left the canvas is the same item again. The
    // remembered identities are older than the fresh ones the load gave, so none is taken twice.
    const QList<QPair<SymbolPrimitive, quint64>> remembered = shapeIdsByUnit.value({unit, bodyStyle});
    QList<bool> taken(remembered.size(), false);
    for (PrimitiveItem* item : scene->primitiveItemList()) {
        for (qsizetype j = 0; j < remembered.size(); ++j) {
            if (!taken[j] && symedit::samePrimitive(remembered[j].first, item->primitive())) {
                taken[j] = true;
                item->setItemId(remembered[j].second);
                break;
            }
        }
    }
    scene->invalidate();
    scene->update();
}

void SymbolEditor::placeUnitPins()
{
    if (!scene)
        return;
    pinTableRefreshBlocked = true;
    const QList<EditorPinItem*> old = scene->pinItemList();
    for (EditorPinItem* item : old)
        scene->removePin(item);
    // Each pin comes back as the item it was, so undo steps recorded against it still find it.
    for (symedit::EditablePin& pin : pins) {
        if (!pinShownOnCanvas(pin))
            continue;
        const quint64 id = pin.itemId != 0 && !scene->pinItemById(pin.itemId) ? pin.itemId : 0;
        pin.itemId = scene->addPin(pin, id)->itemId();
    }
    pinTableRefreshBlocked = false;
    scene->invalidate();
    if (view)
        view->viewport()->update();
}

void SymbolEditor::touchOutsideUndo()
{
    // A change made outside the undo history keeps the symbol modified until the next save.
    if (undoStack && undoStack->index() == cleanIndex)
        cleanIndex = -1;
    updateWindowTitle();
}

void SymbolEditor::editPinOfRow(int row, const std::function<void(symedit::EditablePin&)>& edit)
{
    if (!scene || !undoStack || !inList(row, pins.size()))
        return;
    if (!pinShownOnCanvas(pins[row])) {
        const symedit::EditablePin& pin = pins[row];
        onUnitRequested(pin.unit < 1 ? editUnit : pin.unit, pin.bodyStyle == 0 ? editBodyStyle : pin.bodyStyle);
    }
    // Rows keep their pins through a unit switch.
    EditorPinItem* item = inList(row, pins.size()) ? canvasItemOf(pins[row]) : nullptr;
    if (!item)
        return;
    const symedit::EditablePin before = item->pin();
    symedit::EditablePin after = before;
    edit(after);
    if (after == before) {
        // The cell goes back to what the pin holds.
        fillPinTable();
        return;
    }
    if (after.name == before.name || !bodyFollowsPinNames) {
        undoStack->push(new ModifyPinCmd(scene, item, before, after));
        return;
    }
    // A new name and the body it needs are one step.
    undoStack->beginMacro(tr("Modify pin"));
    undoStack->push(new ModifyPinCmd(scene, item, before, after));
    fitBodyToPinNames();
    undoStack->endMacro();
}

QRectF SymbolEditor::followingBody(PrimitiveItem** outline) const
{
    if (outline)
        *outline = nullptr;
    if (!scene || !bodyFollowsPinNames || !scene->bodyItem())
        return {};
    const QList<PrimitiveItem*>& shapes = scene->primitiveItemList();
    if (shapes.isEmpty()) {
        const QRectF r = scene->bodyItem()->rect();
        return QRectF(SymbolEditorScene::sceneToMm(r.topLeft()), SymbolEditorScene::sceneToMm(r.bottomRight()))
            .normalized();
    }
    if (shapes.size() != 1 || shapes.first()->primitive().kind != SymbolPrimitive::Rectangle ||
        shapes.first()->primitive().points.size() < 2)
        return {};
    if (outline)
        *outline = shapes.first();
    const SymbolPrimitive& rectangle = shapes.first()->primitive();
    return QRectF(rectangle.points.at(0), rectangle.points.at(1)).normalized();
}

void SymbolEditor::stretchBody(double right, double up, double down)
{
    PrimitiveItem* outline = nullptr;
    // Millimetres, y up: the box's top() is its lower side.
    const QRectF box = followingBody(&outline);
    if (box.isNull() || !undoStack || (right < 1e-9 && up < 1e-9 && down < 1e-9))
        return;
    QList<PrimitiveItem*> shapeItems;
    QList<SymbolPrimitive> shapeBefore;
    QList<SymbolPrimitive> shapeAfter;
    if (outline) {
        const SymbolPrimitive before = outline->primitive();
        SymbolPrimitive after = before;
        for (QPointF& corner : after.points) {
            if (std::abs(corner.x() - box.right()) < 1e-6)
                corner.rx() += right;
            if (std::abs(corner.y() - box.bottom()) < 1e-6)
                corner.ry() += up;
            else if (std::abs(corner.y() - box.top()) < 1e-6)
                corner.ry() -= down;
        }
        shapeItems = {outline};
        shapeBefore = {before};
        shapeAfter = {after};
    }
    // The pins standing on a side that moves go with it.
    QList<EditorPinItem*> moved;
    QList<symedit::EditablePin> pinBefore;
    QList<symedit::EditablePin> pinAfter;
    for (EditorPinItem* item : scene->pinItemList()) {
        const symedit::EditablePin pin = item->pin();
        const QPointF inner = symedit::pinLine(pin).p2();
        symedit::EditablePin shifted = pin;
        const int angle = normalizedDegrees(pin.orientation);
        if (right > 0.0 && angle == 180 && std::abs(inner.x() - box.right()) < 1e-6)
            shifted.position.rx() += right;
        else if (up > 0.0 && angle == 270 && std::abs(inner.y() - box.bottom()) < 1e-6)
            shifted.position.ry() += up;
        else if (down > 0.0 && angle == 90 && std::abs(inner.y() - box.top()) < 1e-6)
            shifted.position.ry() -= down;
        else
            continue;
        moved.append(item);
        pinBefore.append(pin);
        pinAfter.append(shifted);
    }
    // The body item is in scene units, y down.
    const QRectF bodyBefore = scene->bodyItem()->rect();
    QRectF bodyAfter = bodyBefore;
    bodyAfter.setRight(bodyAfter.right() + 10.0 * right);
    bodyAfter.setTop(bodyAfter.top() - 10.0 * up);
    bodyAfter.setBottom(bodyAfter.bottom() + 10.0 * down);
    pushGroupMove(true, bodyBefore, bodyAfter, moved, pinBefore, pinAfter, shapeItems, shapeBefore, shapeAfter);
}

void SymbolEditor::fitBodyToPinNames()
{
    const QRectF box = followingBody();
    if (box.isNull())
        return;
    QList<symedit::EditablePin> shown;
    for (const EditorPinItem* item : scene->pinItemList())
        shown.append(item->pin());
    const QSizeF room = symedit::roomForPinNames(shown, scene->pinNameOffset());
    const double dx = std::max(0.0, gridCeil(box.left() + room.width(), kGridMm) - box.right());
    const double dy = std::max(0.0, gridCeil(box.top() + room.height(), kGridMm) - box.bottom());
    stretchBody(dx, dy, 0.0);
}

void SymbolEditor::onPinCellWidgetChanged(QWidget* widget, int column)
{
    if (pinTableFilling || !widget)
        return;
    const int row = widget->property("symedit_pin_row").toInt();
    if (!inList(row, pins.size()))
        return;
    auto* combo = qobject_cast<QComboBox*>(widget);
    if (combo && column == 6) {
        // The Unit column is shown, not edited by the user; the program moves a pin this way.
        symedit::EditablePin& pin = pins[row];
        pin.unit = combo->currentData().toInt();
        placeUnitPins();
        touchOutsideUndo();
        return;
    }
    const QString text = combo ? combo->currentText() : QString();
    const int degrees = combo ? combo->currentData().toInt() : 0;
    auto* check = qobject_cast<QCheckBox*>(widget);
    const bool visible = check && check->isChecked();
    editPinOfRow(row, [&](symedit::EditablePin& pin) {
        if (combo && column == 2)
            pin.electricalType = pinElectricalTypeFromKeyword(text);
        else if (combo && column == 3)
            pin.graphicStyle = pinShapeFromKeyword(text);
        else if (combo && column == 4)
            pin.orientation = normalizedDegrees(degrees);
        else if (check)
            pin.visible = visible;
    });
}

void SymbolEditor::onAddPin()
{
    if (!scene || !undoStack)
        return;
    syncPinsFromScene();
    symedit::EditablePin pin;
    pin.name = QStringLiteral("~");
    pin.orientation = 0;
    pin.length = 2.54;
    pin.electricalType = PinType::Passive;
    pin.graphicStyle = 0;
    pin.visible = true;
    pin.unit = editUnit;
    qlonglong highest = 0;
    for (const symedit::EditablePin& p : pins) {
        bool ok = false;
        const qlonglong n = p.number.toLongLong(&ok, 10);
        if (ok && n > 0)
            highest = std::max(highest, n);
    }
    pin.number = QString::number(highest + 1);
    // A symbol made here keeps its pins on its left and right sides and grows downwards as they
    // fill, so that their names keep their room; a library symbol keeps its drawing.
    const bool grows = !followingBody().isNull();
    auto placeOnBody = [&]() {
        const QRectF body = scene->bodyItem() ? scene->bodyItem()->rect() : QRectF();
        if (body.isNull())
            return true;
        // As KiCad draws pins: the connection point a pin length outside the body, the line
        // pointing at it. The first free spot, one pin pitch apart, clear of the corners: down
        // the right side, down the left, along the bottom, along the top; with every edge full
        // the right-hand column goes on below the body. Taken: a pin of the edited unit whose
        // line shares a point with the new one's, so that no two pins meet, lie in line end to
        // end, or share a connection point.
        const QRectF mm =
            QRectF(SymbolEditorScene::sceneToMm(body.topLeft()), SymbolEditorScene::sceneToMm(body.bottomRight()))
                .normalized();
        auto taken = [this, &pin](const QPointF& at, int orientation) {
            symedit::EditablePin candidate = pin;
            candidate.position = at;
            candidate.orientation = orientation;
            return std::any_of(pins.cbegin(), pins.cend(), [&](const symedit::EditablePin& p) {
                return (p.unit == 0 || p.unit == editUnit) && symedit::pinsTouch(p, candidate);
            });
        };
        const double right = snapToGrid(mm.right() + pin.length, kGridMm);
        const double left = snapToGrid(mm.left() - pin.length, kGridMm);
        const double below = snapToGrid(mm.top() - pin.length, kGridMm);
        const double above = snapToGrid(mm.bottom() + pin.length, kGridMm);
        const double firstY = std::floor((mm.bottom() - kGridMm) / kPitchMm + 1e-9) * kPitchMm;
        const double firstX = std::ceil((mm.left() + kGridMm) / kPitchMm - 1e-9) * kPitchMm;
        struct Spot
        {
            QPointF at;
            int orientation;
        };
        QList<Spot> spots;
        for (const auto& [x, side] : {std::pair{right, 1}, std::pair{left, 0}}) {
            for (double y = firstY; y >= mm.top() + kGridMm - 1e-9; y -= kPitchMm)
                spots.append({QPointF(x, y), symedit::orientationForSide(side)});
        }
        if (!grows) {
            for (const auto& [y, side] : {std::pair{below, 3}, std::pair{above, 2}}) {
                for (double x = firstX; x <= mm.right() - kGridMm + 1e-9; x += kPitchMm)
                    spots.append({QPointF(x, y), symedit::orientationForSide(side)});
            }
        }
        const auto free = std::find_if(spots.cbegin(), spots.cend(),
                                       [&](const Spot& spot) { return !taken(spot.at, spot.orientation); });
        if (free != spots.cend()) {
            pin.position = free->at;
            pin.orientation = free->orientation;
            return true;
        }
        if (grows)
            return false;
        pin.orientation = symedit::orientationForSide(1);
        double y = std::min(firstY, std::floor((mm.top() - kGridMm) / kPitchMm + 1e-9) * kPitchMm);
        for (qsizetype tried = 0; tried <= pins.size() && taken(QPointF(right, y), pin.orientation); ++tried)
            y -= kPitchMm;
        pin.position = QPointF(right, y);
        return true;
    };
    PrimitiveItem* outline = nullptr;
    const QRectF box = grows ? followingBody(&outline) : QRectF();
    // Outwards to the grid; a side on it already stays.
    const QRectF onGrid(
        QPointF(std::floor(box.left() / kGridMm + 1e-6) * kGridMm, std::floor(box.top() / kGridMm + 1e-6) * kGridMm),
        QPointF(std::ceil(box.right() / kGridMm - 1e-6) * kGridMm, std::ceil(box.bottom() / kGridMm - 1e-6) * kGridMm));
    if (grows && !outline &&
        (std::abs(onGrid.left() - box.left()) > 1e-6 || std::abs(onGrid.top() - box.top()) > 1e-6 ||
         std::abs(onGrid.right() - box.right()) > 1e-6 || std::abs(onGrid.bottom() - box.bottom()) > 1e-6)) {
        // A body drawn as nothing yet but the editor's default box takes the pins' grid first, so
        // that each pin ends on its edge.
        undoStack->beginMacro(tr("Add pin"));
        const QRectF scenePoints(SymbolEditorScene::mmToScene(onGrid.topLeft()),
                                 SymbolEditorScene::mmToScene(onGrid.bottomRight()));
        pushGroupMove(true, scene->bodyItem()->rect(), scenePoints.normalized(), {}, {}, {}, {}, {}, {});
        const bool placed = placeOnBody();
        if (!placed) {
            stretchBody(0.0, 0.0, kPitchMm);
            syncPinsFromScene();
            placeOnBody();
        }
        undoStack->push(new AddPinCmd(scene, pin));
        undoStack->endMacro();
    } else if (placeOnBody()) {
        undoStack->push(new AddPinCmd(scene, pin));
    } else {
        // Both sides are full: the body grows by one pitch, and the pin and its name go there.
        undoStack->beginMacro(tr("Add pin"));
        stretchBody(0.0, 0.0, kPitchMm);
        syncPinsFromScene();
        placeOnBody();
        undoStack->push(new AddPinCmd(scene, pin));
        undoStack->endMacro();
    }
    syncPinsFromScene();
    fillPinTable();
}

void SymbolEditor::onRemoveSelectedPin()
{
    if (!scene || !undoStack)
        return;
    // Each pin is its own undo step, but the table is filled once for all of them.
    const SymbolSceneSignalHold hold(scene);
    for (QGraphicsItem* item : scene->selectedItems()) {
        if (item->type() == EditorPinItem::Type)
            undoStack->push(new RemovePinCmd(scene, static_cast<EditorPinItem*>(item)));
    }
}

void SymbolEditor::onPinAddRequested(const symedit::EditablePin& proposal)
{
    if (scene && undoStack)
        undoStack->push(new AddPinCmd(scene, proposal));
}

void SymbolEditor::onPinModifyRequested(EditorPinItem* item, const symedit::EditablePin& before,
                                        const symedit::EditablePin& after)
{
    if (scene && undoStack && item)
        undoStack->push(new ModifyPinCmd(scene, item, before, after));
}

void SymbolEditor::onPinTableEdited(int row, int column)
{
    if (pinTableFilling || !pinTable || !inList(row, pins.size()) || (column != 0 && column != 1))
        return;
    const QTableWidgetItem* cell = pinTable->item(row, column);
    if (!cell)
        return;
    const QString text = cell->text().trimmed();
    editPinOfRow(row, [&](symedit::EditablePin& pin) {
        if (column == 0)
            pin.number = text;
        else
            pin.name = text.isEmpty() ? QStringLiteral("~") : text;
    });
}

void SymbolEditor::onGlobalPinLengthChanged(double mm)
{
    if (pinTableFilling || mm < 0.0 || !scene || !undoStack)
        return;
    QList<EditorPinItem*> changed;
    for (EditorPinItem* item : scene->pinItemList()) {
        if (!qFuzzyCompare(item->pin().length + 1.0, mm + 1.0))
            changed.append(item);
    }
    if (changed.isEmpty())
        return;
    auto* step = new SymbolStepCmd(scene, tr("Set pin length"));
    for (EditorPinItem* item : changed) {
        symedit::EditablePin after = item->pin();
        after.length = mm;
        new ModifyPinCmd(scene, item, item->pin(), after, step);
    }
    undoStack->push(step);
    if (view)
        view->viewport()->update();
}

void SymbolEditor::onPinSelectionChanged()
{
    if (!pinTable || !scene || pinTableFilling)
        return;
    pinTableFilling = true;
    // Each selected pin's first shown row, selected in one call: a rubber band over thousands of
    // pins asks this at every step of the drag.
    QHash<quint64, int> rowOfPin;
    for (int row = 0; row < pins.size() && row < pinTable->rowCount(); ++row) {
        if (pinShownOnCanvas(pins[row]) && !rowOfPin.contains(pins[row].itemId))
            rowOfPin.insert(pins[row].itemId, row);
    }
    std::vector<int> rows;
    for (QGraphicsItem* selected : scene->selectedItems()) {
        if (selected->type() != EditorPinItem::Type)
            continue;
        const auto found = rowOfPin.constFind(static_cast<EditorPinItem*>(selected)->itemId());
        if (found != rowOfPin.constEnd())
            rows.push_back(found.value());
    }
    std::sort(rows.begin(), rows.end());
    QItemSelection selection;
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t last = i;
        while (last + 1 < rows.size() && rows[last + 1] <= rows[last] + 1)
            ++last;
        selection.select(pinTable->model()->index(rows[i], 0), pinTable->model()->index(rows[last], 0));
        i = last + 1;
    }
    pinTable->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    pinTableFilling = false;
}

void SymbolEditor::onPinTableSelectionChanged()
{
    if (pinTableFilling || !pinTable || !scene || !view)
        return;
    const QList<QTableWidgetSelectionRange> ranges = pinTable->selectedRanges();
    if (ranges.isEmpty())
        return;
    const int row = ranges.first().topRow();
    if (!inList(row, pins.size()))
        return;
    const symedit::EditablePin& pin = pins[row];
    if (!pinShownOnCanvas(pin)) {
        const QModelIndex current = pinTable->currentIndex();
        onUnitRequested(pin.unit, pin.bodyStyle == 0 ? editBodyStyle : pin.bodyStyle);
        // The rows keep their pins through the switch; the row stays selected and the cell the
        // user is on stays current, so that F2 edits that cell.
        pinTableFilling = true;
        pinTable->selectionModel()->select(pinTable->model()->index(row, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        if (current.isValid())
            pinTable->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        pinTableFilling = false;
    }
    EditorPinItem* item = inList(row, pins.size()) ? canvasItemOf(pins[row]) : nullptr;
    if (!item)
        return;
    pinTableFilling = true;
    {
        const QSignalBlocker block(scene);
        scene->clearSelection();
        item->setSelected(true);
    }
    pinTableFilling = false;
    view->centerOn(item);
    view->ensureVisible(item, 40, 40);
}

void SymbolEditor::onScenePinsChanged()
{
    if (!pinTableRefreshBlocked)
        fillPinTable();
}

void SymbolEditor::onUnitCountChanged(int count)
{
    count = std::max(count, 1);
    if (count == unitCount)
        return;
    if (!unitCountConfirmed) {
        const auto answer = QMessageBox::question(
            this, tr("Change number of units"),
            tr("Change the number of units for this symbol?\n\nLowering the count permanently removes the pins and "
               "graphics of the dropped units when you save."),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            if (unitCountSpin) {
                const QSignalBlocker block(unitCountSpin);
                unitCountSpin->setValue(unitCount);
            }
            return;
        }
        unitCountConfirmed = true;
    }
    syncPinsFromScene();
    storeUnitShapes();
    unitCount = count;
    for (qsizetype i = units.size() - 1; i >= 0; --i) {
        if (units[i].unit > count)
            units.removeAt(i);
    }
    for (qsizetype i = pins.size() - 1; i >= 0; --i) {
        if (pins[i].unit > count)
            pins.removeAt(i);
    }
    if (editUnit > count) {
        editUnit = 1;
        showUnit(1, editBodyStyle);
        placeUnitPins();
    }
    fillUnitCombo();
    fillPinTable();
}

void SymbolEditor::onEditUnitChanged(int index)
{
    if (!editUnitCombo || index < 0)
        return;
    const int unit = editUnitCombo->itemData(index).toInt();
    if (unit > 0)
        switchEditUnit(unit, editBodyStyle);
}
