// The Draw panel's three tools that take material from another library symbol: copy its shapes,
// copy its shapes and pins, or replace this symbol's shapes and pins with its own.
#include "symboleditor.h"

#include "panels/changecomponentdialog.h"
#include "symbols/symbollibrary.h"
#include "symedit/editorpinitem.h"
#include "symedit/primitiveitem.h"
#include "symedit/symeditcommands.h"

#include <QHash>
#include <QMessageBox>
#include <QStatusBar>
#include <QUndoStack>

namespace {

// Long enough to be read after the picker closes; it must not outlive the symbol it is about.
constexpr int kStatusMs = 8000;

} // namespace

// Gives an empty string in every case where no symbol was chosen: no scene, undo stack or main
// window, no library, or a cancelled dialog. Callers therefore test only isEmpty(), and need no
// message of their own.
QString SymbolEditor::pickLibrarySymbol(const QString& title, const QString& boxTitle)
{
    if (!scene || !undoStack || !m_mainWindow)
        return QString();
    if (!library) {
        QMessageBox::information(this, boxTitle, tr("No symbol library is loaded."));
        return QString();
    }
    resetDrawMode();
    ChangeComponentDialog dialog(library, m_currentLibId, this);
    dialog.setWindowTitle(title);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedLibId();
}

// Fills the placeholders of the text in a fixed order: unit name, unit count, source name, pins
// taken, pins of the whole symbol. A translated text has to keep those numbers. Symbols with a
// single unit get no message.
void SymbolEditor::tellUnitTaken(const QString& text, const SymbolDef& source, int pinsTaken)
{
    if (!statusLine || source.unitCount <= 1)
        return;
    // A De Morgan body repeats its unit's pins: the normal body style counts them.
    int pinsOfSymbol = 0;
    // Two units of 4 pins, each drawn in styles 1 and 2, count as 8 pins and not 16. Style 0
    // passes the test as well.
    for (const SymbolUnit& unit : source.units) {
        if (unit.bodyStyle <= 1)
            pinsOfSymbol += int(unit.pins.size());
    }
    statusLine->showMessage(
        text.arg(symedit::unitName(1)).arg(source.unitCount).arg(source.name).arg(pinsTaken).arg(pinsOfSymbol),
        kStatusMs);
}

void SymbolEditor::onCopyShapeFrom()
{
    const QString libId = pickLibrarySymbol(tr("Copy shape from symbol"), tr("Copy shape"));
    if (!libId.isEmpty())
        copyShapesFromLibId(libId);
}

void SymbolEditor::onCopyComponentFrom()
{
    const QString libId = pickLibrarySymbol(tr("Copy component from symbol"), tr("Copy component"));
    if (!libId.isEmpty())
        copyComponentFromLibId(libId);
}

void SymbolEditor::onReplaceComponentFrom()
{
    const QString libId = pickLibrarySymbol(tr("Replace component from symbol"), tr("Replace component"));
    if (!libId.isEmpty())
        replaceComponentFromLibId(libId);
}

// Adds to what is already drawn; neither the present shapes nor the pins are touched. The id is
// looked up here again, so a symbol gone from the library ends in a warning.
void SymbolEditor::copyShapesFromLibId(const QString& libId)
{
    if (!scene || !undoStack || !library || libId.isEmpty())
        return;
    const SymbolDef* def = library->find(libId);
    if (!def) {
        QMessageBox::warning(this, tr("Copy shape"), tr("Symbol '%1' is no longer in the library.").arg(libId));
        return;
    }
    const QList<SymbolPrimitive> shapes = def->primitivesForUnit(1, 1);
    if (shapes.isEmpty()) {
        QMessageBox::information(this, tr("Copy shape"), tr("'%1' has no drawn shape to copy.").arg(libId));
        return;
    }
    // Millimetre geometry is kept, so the shapes land where they were drawn on the source.
    auto* step = new SymbolStepCmd(scene, tr("Copy shape from %1").arg(libId));
    // Each command is made with the step as its parent, which owns it, so the pointer is not kept
    // and one undo takes back the whole copy.
    for (const SymbolPrimitive& shape : shapes)
        new AddPrimitiveCmd(scene, shape, step);
    // The push runs the step at once, so the shape list can be refreshed only after it.
    undoStack->push(step);
    onScenePrimitivesChanged();
}

// Takes the geometry and numbers of the library pins, but keeps the name, electrical type and
// visibility of an old pin with the same number. Old pins without a match are not dropped: they
// are lined up to the right of the new shape.
void SymbolEditor::replaceComponentFromLibId(const QString& libId)
{
    if (!scene || !undoStack || !m_mainWindow || !library || libId.isEmpty())
        return;
    resetDrawMode();
    const SymbolDef* def = library->find(libId);
    if (!def) {
        QMessageBox::warning(this, tr("Replace component"), tr("Symbol '%1' is no longer in the library.").arg(libId));
        return;
    }
    const QList<symedit::EditablePin> newPins = symedit::fromSymbolDef(*def).pins;
    const QList<SymbolPrimitive> newShapes = def->primitivesForUnit(1, 1);
    // Without this check an empty source would wipe the symbol's drawing.
    if (newPins.isEmpty() && newShapes.isEmpty()) {
        QMessageBox::information(this, tr("Replace component"),
                                 tr("'%1' has no shape or pins to replace with.").arg(libId));
        return;
    }

    // The pin values are copied out before the step removes the items; the matching and the extras
    // below work on these copies, by index.
    const QList<EditorPinItem*> oldPinItems = scene->pinItemList();
    QList<symedit::EditablePin> oldPins;
    for (const EditorPinItem* item : oldPinItems)
        oldPins.append(item->pin());
    // The first old pin of each trimmed number; blank numbers and repeats become extras.
    QHash<QString, int> byNumber;
    // Old numbers "1", "2", " 1" and "" give 1 at index 0 and 2 at index 1; indexes 2 and 3 are
    // left over for the extras.
    for (int i = 0; i < oldPins.size(); ++i) {
        const QString number = oldPins.at(i).number.trimmed();
        if (!number.isEmpty() && !byNumber.contains(number))
            byNumber.insert(number, i);
    }
    QList<bool> taken(oldPins.size(), false);

    const QRectF bounds = def->boundingRectForUnit(1, 1);
    // With a right edge at 10.16 and a length of 2.54, extras sit at x = 17.78, so a pin turned
    // back towards the body ends 5.08 clear of it. Without valid bounds x is 7.62, and y runs
    // 2.54, 0, -2.54.
    const double extraLength = newPins.isEmpty() ? 2.54 : newPins.first().length;
    const double extraX = (bounds.isValid() ? bounds.right() : 0.0) + 5.08 + extraLength;
    double extraY = bounds.isValid() ? bounds.top() : 2.54;

    auto* step = new SymbolStepCmd(scene, tr("Replace component from %1").arg(libId));
    const QList<PrimitiveItem*> oldShapeItems = scene->primitiveItemList();
    for (PrimitiveItem* item : oldShapeItems)
        new RemovePrimitiveCmd(scene, item, step);
    for (EditorPinItem* item : oldPinItems)
        new RemovePinCmd(scene, item, step);
    for (const SymbolPrimitive& shape : newShapes)
        new AddPrimitiveCmd(scene, shape, step);
    // The pin is a copy, as its fields are overwritten. Entries stay in byNumber after a match, so
    // two library pins with one number both take the same old pin's name.
    for (symedit::EditablePin pin : newPins) {
        const auto found = byNumber.constFind(pin.number.trimmed());
        if (!pin.number.trimmed().isEmpty() && found != byNumber.constEnd()) {
            const symedit::EditablePin& old = oldPins.at(found.value());
            pin.name = old.name;
            pin.electricalType = old.electricalType;
            pin.visible = old.visible;
            taken[found.value()] = true;
        }
        pin.unit = editUnit;
        new AddPinCmd(scene, pin, step);
    }
    for (int i = 0; i < oldPins.size(); ++i) {
        if (taken.at(i))
            continue;
        symedit::EditablePin extra = oldPins.at(i);
        extra.position = QPointF(extraX, extraY);
        extra.orientation = 180;
        extra.length = extraLength;
        extra.unit = editUnit;
        new AddPinCmd(scene, extra, step);
        extraY -= 2.54;
    }
    // The scene changes only with this push; pins, table and shape list must be read from it
    // afterwards.
    undoStack->push(step);
    syncPinsFromScene();
    fillPinTable();
    onScenePrimitivesChanged();
    tellUnitTaken(tr("Replaced with unit %1 of %2 of %3: %4 of %5 pins"), *def, int(newPins.size()));
}
