// The edit slots of the properties panel: each compares the field with what the panel last
// showed and, when it changed, sends the edit on as a signal.
#include "panels/propertydock.h"

#include "model/classtosymbol.h"
#include "model/componentclasses.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "panels/changecomponentdialog.h"
#include "panels/weburl.h"
#include "symbols/classlibrarysettings.h"
#include "symbols/custompartstore.h"
#include "symbols/partbinding.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTableWidget>

namespace {

// Distances and offsets differ by at most rounding noise when they are the same value.
bool sameDistance(double a, double b)
{
    // qFuzzyCompare works relative to the size of its arguments and is of no use against 0.0, so
    // both values are shifted by one: 0.0 and 0.0 are compared as 1.0 and 1.0. A negative value on
    // either side gives false, which lets the -1.0 kept for "nothing single shown" differ from
    // every real distance.
    return a >= 0.0 && b >= 0.0 && qFuzzyCompare(a + 1.0, b + 1.0);
}

} // namespace

// Callers index doc->components with selection.first() after this test. The indices date from the
// last refresh, so the range is checked against the document as it is now; the size test comes
// first because first() needs a non-empty list.
bool PropertyDock::hasSingleInRange() const
{
    return selection.size() == 1 && doc && selection.first() >= 0 && selection.first() < doc->components.size();
}

// The handlers below copy the selection before emitting: the window refreshes the panel while
// it handles the signal.

void PropertyDock::onRefdesEditingFinished()
{
    if (refreshing || selection.size() != 1)
        return;
    // Taken as typed, without trimming, so "R1 " counts as a change from "R1". Leaving the field
    // with the text it last showed returns below and makes no undo command.
    const QString text = refdesEdit->text();
    if (text == shown.reference)
        return;
    const QList<int> indices = selection;
    emit refdesCommit(indices, text);
    shown.reference = text;
}

void PropertyDock::onClassEditingFinished()
{
    // A combo without a current entry has no class to offer, so nothing is sent to the selected
    // components.
    if (refreshing || selection.isEmpty() || !classCombo || classCombo->currentIndex() < 0)
        return;
    // The comparison uses the canonical name, so an entry that maps to the class already shown
    // commits nothing.
    const QString cls = canonicalClassName(classCombo->currentText().trimmed());
    if (cls == shown.cls)
        return;
    const QList<int> indices = selection;
    emit classCommit(indices, cls);
    shown.cls = cls;
}

void PropertyDock::onValueEditingFinished()
{
    if (refreshing || selection.isEmpty())
        return;
    // Sent on in one piece: "10k|50V" leaves here unsplit, and shown.value then holds that whole
    // text while shown.voltage is not touched here.
    const QString text = valueEdit->text();
    if (text == shown.value)
        return;
    const QList<int> indices = selection;
    emit valueCommit(indices, text);
    shown.value = text;
}

void PropertyDock::onVoltageEditingFinished()
{
    if (refreshing || !voltageEdit || selection.isEmpty())
        return;
    // Trimmed before the comparison, so adding only blanks around the voltage is no edit.
    const QString text = voltageEdit->text().trimmed();
    if (text == shown.voltage)
        return;
    const QList<int> indices = selection;
    emit voltageCommit(indices, text);
    shown.voltage = text;
}

void PropertyDock::onDeviceEditingFinished()
{
    // The device name belongs to one component, and its signal carries a single index, so a
    // multiple selection is ignored instead of being spread over all of it.
    if (refreshing || !deviceNameEdit || selection.size() != 1)
        return;
    const QString text = deviceNameEdit->text().trimmed();
    if (text == shown.deviceName)
        return;
    emit deviceNameCommit(selection.first(), text);
    shown.deviceName = text;
}

void PropertyDock::onFootprintEditingFinished()
{
    if (refreshing || !footprintEdit || selection.isEmpty())
        return;
    const QString text = footprintEdit->text();
    if (text == shown.footprint)
        return;
    const QList<int> indices = selection;
    emit footprintCommit(indices, text);
    shown.footprint = text;
}

void PropertyDock::onMpnEditingFinished()
{
    if (refreshing || !mpnEdit || selection.isEmpty())
        return;
    const QString text = mpnEdit->text();
    if (text == shown.mpn)
        return;
    const QList<int> indices = selection;
    emit mpnCommit(indices, text);
    shown.mpn = text;
}

void PropertyDock::onMfgIdEditingFinished()
{
    if (refreshing || !mfgIdEdit || selection.isEmpty())
        return;
    const QString text = mfgIdEdit->text();
    if (text == shown.mfgId)
        return;
    const QList<int> indices = selection;
    emit mfgIdCommit(indices, text);
    shown.mfgId = text;
}

void PropertyDock::onDatasheetEditingFinished()
{
    if (refreshing || !datasheetEdit || selection.isEmpty())
        return;
    const QString text = datasheetEdit->text();
    if (text == shown.datasheet)
        return;
    const QList<int> indices = selection;
    emit datasheetCommit(indices, text);
    shown.datasheet = text;
}

void PropertyDock::onDescriptionEditingFinished()
{
    if (refreshing || !descriptionEdit || selection.isEmpty())
        return;
    const QString text = descriptionEdit->toPlainText();
    if (text == shown.description)
        return;
    const QList<int> indices = selection;
    emit descriptionCommit(indices, text);
    shown.description = text;
}

// Handles two events of the panel's own fields and then passes them on to the base class, so the
// fields still receive them.
bool PropertyDock::eventFilter(QObject* watched, QEvent* event)
{
    // QPlainTextEdit has no editingFinished signal as QLineEdit has, so losing the focus is what
    // ends an edit of the description.
    if (watched == descriptionEdit && event->type() == QEvent::FocusOut)
        onDescriptionEditingFinished();
    // A field nobody can type into looks like the panel around it, not like an input.
    if (watched == mpnEdit && event->type() == QEvent::ReadOnlyChange) {
        // Starts as a default palette with no brushes of its own. When the field becomes editable
        // again, setting it unchanged drops the earlier Base override and the field returns to its
        // inherited colours.
        QPalette look;
        if (mpnEdit->isReadOnly())
            look.setBrush(QPalette::Base, palette().brush(QPalette::Window));
        mpnEdit->setPalette(look);
    }
    return QDockWidget::eventFilter(watched, event);
}

void PropertyDock::onRotationChanged(int)
{
    if (refreshing || selection.isEmpty())
        return;
    // The angle comes from the entry's data, not from its position in the list; no current entry
    // counts as 0.
    const int rotation = rotationCombo->currentIndex() < 0 ? 0 : rotationCombo->currentData().toInt();
    if (rotation == shown.rotation)
        return;
    const QList<int> indices = selection;
    emit rotationCommit(indices, rotation);
    shown.rotation = rotation;
}

void PropertyDock::onMirrorToggled(bool on)
{
    if (refreshing || selection.isEmpty() || on == shown.mirrored)
        return;
    // A click settles on checked or unchecked. With the third state switched off, further clicks
    // no longer pass through "partially checked".
    mirroredCheck->setTristate(false);
    const QList<int> indices = selection;
    emit mirrorCommit(indices, on);
    shown.mirrored = on;
}

// Common path of the two label check boxes; isRefdes picks both the remembered state and the
// meaning of the signal.
void PropertyDock::setShowFlagFromBox(QCheckBox* box, bool isRefdes, bool on)
{
    if (refreshing || selection.isEmpty())
        return;
    box->setTristate(false);
    // A reference, so the assignment after the emit lands in the member itself. The remembered
    // state is 0, 1 or -1; -1 equals neither int(false) nor int(true), so either choice is
    // committed when no single state was shown.
    int& last = isRefdes ? shown.showRefdes : shown.showValue;
    if (last == int(on))
        return;
    const QList<int> indices = selection;
    emit labelVisCommit(indices, isRefdes, on);
    last = int(on);
}

void PropertyDock::onShowRefdesToggled(bool on)
{
    setShowFlagFromBox(showRefdesCheck, true, on);
}

void PropertyDock::onShowValueToggled(bool on)
{
    setShowFlagFromBox(showValueCheck, false, on);
}

// Side and distance travel in one signal, so a change of either sends both. With side 2 and
// distance -1.0 remembered, committing side 2 at 1.5 still goes out, because sameDistance refuses
// the negative value. The callers have already checked the refreshing flag and the selection.
void PropertyDock::commitLabelLayout(int side, double distance)
{
    if (side == shown.labelSide && sameDistance(distance, shown.labelDistance))
        return;
    const QList<int> indices = selection;
    emit labelLayoutCommit(indices, side, distance);
    shown.labelSide = side;
    shown.labelDistance = distance;
}

void PropertyDock::onLabelSideChanged(int)
{
    if (refreshing || !labelAnchorCombo || selection.isEmpty())
        return;
    const int side = labelAnchorCombo->currentIndex() < 0 ? 0 : labelAnchorCombo->currentData().toInt();
    // The distance now in the spin box goes along with the new side, for each selected component.
    commitLabelLayout(side, labelDistanceSpin ? labelDistanceSpin->value() : 1.0);
}

void PropertyDock::onLabelDistanceChanged(double mm)
{
    if (refreshing || !labelDistanceSpin || selection.isEmpty())
        return;
    // With no side chosen in the combo, the remembered side is used, which may be -1. For example,
    // no entry, a remembered -1 and a new distance of 2.5 end as side 2 with 2.5.
    int side = labelAnchorCombo && labelAnchorCombo->currentIndex() >= 0 ? labelAnchorCombo->currentData().toInt()
                                                                         : shown.labelSide;
    // Components whose sides differ all get the default side with the new distance.
    if (side < 0)
        side = 2;
    commitLabelLayout(side, mm);
}

void PropertyDock::onPinTableCellChanged(int row, int column)
{
    // QTableWidget reports cell changes made by code as well as by the user, so the refreshing
    // flag is what keeps filling the table from being taken as renaming. Column 1 is the one whose
    // edits are sent on.
    if (refreshing || column != 1 || !pinTable || selection.size() != 1)
        return;
    const QTableWidgetItem* item = pinTable->item(row, column);
    if (!item || !hasSingleInRange())
        return;
    // The row number itself goes out as the pin index, not the entry of pinRowComponentPins, so
    // the order of the table's rows matters here. There is no comparison with an earlier name.
    emit libraryPinNameCommit(selection.first(), row, item->text());
}

void PropertyDock::onHidePinNumbersToggled(bool on)
{
    if (refreshing || selection.size() != 1 || shown.hidePinNumbers == int(on))
        return;
    emit symbolHidePinNumbersCommit(selection.first(), on);
    shown.hidePinNumbers = int(on);
}

void PropertyDock::onHidePinNamesToggled(bool on)
{
    if (refreshing || selection.size() != 1 || shown.hidePinNames == int(on))
        return;
    emit symbolHidePinNamesCommit(selection.first(), on);
    shown.hidePinNames = int(on);
}

void PropertyDock::onPinNameOffsetChanged(double mm)
{
    // Compared with a tolerance rather than ==, and a remembered negative offset lets any new
    // value through.
    if (refreshing || selection.size() != 1 || sameDistance(mm, shown.pinNameOffset))
        return;
    emit symbolPinNameOffsetCommit(selection.first(), mm);
    shown.pinNameOffset = mm;
}

QString PropertyDock::noMpnToFetchText(const QString& reference)
{
    return tr("%1 has no MPN to fetch. Give it one with Tools > Fetch Part Data for Selected Component...")
        .arg(reference);
}

void PropertyDock::onNetNameEditingFinished()
{
    if (refreshing || !netNameEdit)
        return;
    const QString name = netNameEdit->text().trimmed();
    // A net cannot be renamed to nothing: blank input puts the current name back and sends no
    // signal. setText does not raise editingFinished, so this does not call the slot again.
    if (name.isEmpty()) {
        netNameEdit->setText(currentNetName);
        return;
    }
    if (name == currentNetName)
        return;
    const QString oldName = currentNetName;
    // Stored before the emit, unlike the shown fields above: a refresh during the signal can then
    // set the name it finds, and a repeated call with the same text sees no change. The old name
    // is saved first because the signal needs both.
    currentNetName = name;
    emit netNameCommit(oldName, name);
}

void PropertyDock::onNetShowLabelToggled(bool on)
{
    // An empty name means there is no net to apply the flag to.
    if (refreshing || currentNetName.isEmpty() || shownExportLabel == int(on))
        return;
    const QString name = currentNetName;
    emit netShowLabelCommit(name, on);
    shownExportLabel = int(on);
}

bool PropertyDock::openDatasheet()
{
    return datasheetEdit && openDatasheetUrl(datasheetEdit->text());
}

void PropertyDock::onDatasheetWebClicked()
{
    if (datasheetEdit)
        openDatasheetUrl(datasheetEdit->text());
}

void PropertyDock::onDatasheetContextMenu(const QPoint& pos)
{
    if (!datasheetEdit)
        return;
    // The caller owns the menu this returns, hence the deleteLater at the end.
    QMenu* menu = datasheetEdit->createStandardContextMenu();
    if (!menu)
        menu = new QMenu(datasheetEdit);
    auto* open = new QAction(tr("Open datasheet in browser"), menu);
    open->setEnabled(isWebUrl(datasheetEdit->text()));
    connect(open, &QAction::triggered, this, &PropertyDock::onDatasheetWebClicked);
    // Taken before anything is inserted, so actions.first() stays the old first entry. Both
    // insertions go in front of it, giving the datasheet action, a separator, then the standard
    // entries.
    const QList<QAction*> actions = menu->actions();
    if (actions.isEmpty()) {
        menu->addAction(open);
    } else {
        menu->insertAction(actions.first(), open);
        menu->insertSeparator(actions.first());
    }
    menu->exec(datasheetEdit->mapToGlobal(pos));
    menu->deleteLater();
}

void PropertyDock::onFetchMpnClicked()
{
    if (!mpnEdit)
        return;
    const QString mpn = mpnEdit->text().trimmed();
    if (mpn.isEmpty()) {
        // A locked field is empty because the part has no MPN, not because none was typed.
        const bool locked = mpnEdit->isReadOnly() && hasSingleInRange();
        // The component is looked up only when locked is true, and that already includes the range
        // check on its index.
        const QString text =
            locked ? noMpnToFetchText(doc->components.at(selection.first()).refdes) : tr("Enter an MPN to fetch.");
        QMessageBox::information(this, tr("Fetch"), text, QMessageBox::Ok);
        return;
    }
    if (selection.size() != 1) {
        // Without one component there is nothing to assign the part to: fetch into the library.
        emit fetchMpnToLibraryRequested(mpn);
        return;
    }
    if (!hasSingleInRange())
        return;
    const QList<int> indices = selection;
    // A typed but uncommitted number is committed first, so the request to fetch follows the edit.
    // With "X1" shown and "X2" typed, mpnCommit goes out before fetchMpnRequested; with "X1" still
    // in the field only the fetch does. The copied indices keep both aimed at the same component
    // if the first signal refreshes the panel.
    if (mpn != shown.mpn) {
        emit mpnCommit(indices, mpn);
        shown.mpn = mpn;
    }
    emit fetchMpnRequested(indices.first(), mpn);
}

void PropertyDock::onFootprintBrowseClicked()
{
    if (!footprintEdit || selection.isEmpty() || !footprintChooser)
        return;
    // Components of one class are offered that class's footprint libraries.
    QStringList allowed;
    if (doc) {
        QString cls;
        bool any = false;
        bool same = true;
        for (int index : std::as_const(selection)) {
            if (index < 0 || index >= doc->components.size())
                continue;
            const QString& c = doc->components.at(index).cls;
            // Tested before cls is overwritten, and once false it stays false. Classes R, R, C
            // give true, true, false, so allowed remains empty and the chooser may offer all
            // libraries. The first component found has nothing to be compared with and passes
            // through !any.
            same = same && (!any || c == cls);
            cls = c;
            any = true;
        }
        if (any && same)
            allowed = footprintClassLibraries(cls);
    }
    // Copied before the chooser runs, so the footprint goes to the components it was opened for
    // even if the selection changes meanwhile.
    const QList<int> indices = selection;
    QString chosen;
    if (!footprintChooser(this, footprintEdit->text(), allowed, &chosen) || chosen.isEmpty())
        return;
    // Setting the text by code raises no editingFinished, so the commit has to be sent from here.
    footprintEdit->setText(chosen);
    if (chosen == shown.footprint)
        return;
    emit footprintCommit(indices, chosen);
    // Remembered so that leaving the field later does not commit the same footprint again through
    // onFootprintEditingFinished.
    shown.footprint = chosen;
}

void PropertyDock::onChangeSymbolClicked()
{
    if (hasSingleInRange())
        emit changeSymbolRequested(selection.first());
}

void PropertyDock::onChangeComponentClicked()
{
    if (hasSingleInRange())
        changeComponentOf(selection.first());
}

// Takes any component index, selected or not, and so does its own range check.
void PropertyDock::changeComponentOf(int index)
{
    if (!doc || index < 0 || index >= doc->components.size())
        return;
    const Component& c = doc->components.at(index);
    // A component without a symbol of its own starts from the one for its class. Picking that same
    // symbol again is then no change and sends nothing.
    const QString current = c.symbolRef.isEmpty() ? ClassToSymbol::symbolForClass(c.cls) : c.symbolRef;
    ChangeComponentDialog dialog(libraryRef, current, this, {},
                                 installedSymbols ? installedSymbols() : InstalledSymbols());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // A file goes on as a path: the receiver loads it and lets the user pick among its symbols.
    const QString chosen = dialog.selectedFile().isEmpty() ? dialog.selectedLibId() : dialog.selectedFile();
    if (!chosen.isEmpty() && chosen != current)
        emit changeComponentRequested(index, chosen);
}

void PropertyDock::onUpdateMpnClicked()
{
    if (!hasSingleInRange() || !partDataEditor)
        return;
    const int index = selection.first();
    // A copy, not a reference, because it is still used while the part-data form is open and the
    // component list could change.
    const Component c = doc->components.at(index);
    const QString ownMpn = c.ownMpn.trimmed();
    // Parts are looked up under the component's own MPN, or under its symbol name when it has
    // none.
    const QString key = ownMpn.isEmpty() ? componentSymbolName(c) : ownMpn;
    const CustomPartStore* store = doc->partStore;
    const bool stored = !key.isEmpty() && store && store->contains(key);
    const CustomPart part = stored ? store->get(key) : CustomPart();
    // Fallback for a component with no stored part; value() yields a default BomMeta when the key
    // is absent.
    const BomMeta meta = doc->bomMeta.value(componentBomKey(c));

    const QString mpn = partNumberOf(c, doc->bomMeta, store);
    // The order is a contract with the editor and with the signal below, which reads the entries
    // by position. A stored part supplies every text after the MPN, even an empty one, without
    // being mixed with the BOM data; without one the manufacturer starts empty.
    QStringList fields = {mpn,
                          stored ? part.manufacturerId : meta.manufacturerId,
                          stored ? part.footprint : meta.footprint,
                          stored ? part.datasheet : meta.datasheet,
                          stored ? part.description : meta.description,
                          stored ? part.manufacturer : QString(),
                          stored ? part.website : meta.website};
    const bool placeholder = c.hasOwnMpn() && !stored;
    // The editor may alter the list itself, so its length is checked before the seven entries are
    // read.
    if (!partDataEditor(this, c.refdes, placeholder, &fields) || fields.size() < 7)
        return;
    const QString newMpn = fields.at(0).trimmed();
    // An emptied MPN drops the whole edit, including changes to the other six texts.
    if (newMpn.isEmpty())
        return;
    emit updateMpnEditRequested(index, newMpn, fields.at(1), fields.at(2), fields.at(3), fields.at(4), fields.at(5),
                                fields.at(6));
}
