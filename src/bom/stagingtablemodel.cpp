/*
 * Shows the rows of a StagedBom as a flat, editable table and turns cell edits into changes of
 * those rows. Views read through data() and flags(); an edit enters at setData(), which lets
 * flags() decide whether the cell may change, then passes through setCell() and, for all but the
 * class, setRowCell(). An accepted edit is announced by dataChanged for the whole row and then by
 * edited; a refused symbol or library name is reported by cellRefused. Symbols set aside by the
 * "Fetched sym" tick live in keptSymbols under their row number, so they must be dropped when the
 * numbering changes.
 */
#include "bom/stagingtablemodel.h"

#include <QBrush>

#include "bom/plaintooltip.h"
#include "bom/symbolchoices.h"
#include "model/componentclasses.h"
#include "model/controlcharacters.h"
#include "model/libid.h"
#include "model/partkeys.h"
#include "session/stagedbom.h"
#include "session/storagelibraryname.h"
#include "symbols/classlibrarysettings.h"
#include "symbols/custompartstore.h"
#include "symbols/generatedsymbol.h"

StagingTableModel::StagingTableModel(StagedBom& staging, QObject* parent)
    : QAbstractTableModel(parent)
    , staging(staging)
    , rows(staging.rows())
    , classNames(builtinClassNames())
{
    // Every class the program knows, not only the list of the properties panel: a row read as a
    // potentiometer or a switch shows that class.
    QStringList more;
    for (const QString& cls : classRefdesPrefixTable().keys()) {
        const QString shown = displayClassName(cls);
        // Both lists are checked, so a name that several table keys share is offered once.
        if (!classNames.contains(shown) && !more.contains(shown))
            more.append(shown);
    }
    classNames += more;
    // Built last, so that the set also holds the names just appended; ChoicesRole uses it to test
    // whether a row's class is already listed.
    classNameSet = QSet<QString>(classNames.cbegin(), classNames.cend());
}

// Either sign is enough: the row's own flag, or a class that is a power port.
bool StagingTableModel::isPowerRow(const StagedBomRow& row)
{
    return row.isPowerRow || isPowerPortClass(row.cls);
}

int StagingTableModel::rowCount(const QModelIndex& parent) const
{
    // Cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(rows.size());
}

int StagingTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant StagingTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::ToolTipRole) {
        // The two headers that do not say what their column is for by themselves.
        if (section == CopyColumn)
            return tr("Copy the row's Value into its MPN: press the arrow of a row whose value is its part number.");
        if (section == LibraryColumn)
            return tr("The storage library whose <lib>.json keeps each part's fetched data, whichever library its "
                      "symbol comes from. Type a new name to create a new library.");
        return QVariant();
    }
    // Row headers and the other roles fall to the base class, which numbers the rows from 1.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case ReferenceColumn:
        return tr("Reference");
    case ClassColumn:
        return tr("Class");
    case ValueColumn:
        return tr("Value");
    case CopyColumn:
        return tr("->");
    case MpnColumn:
        return tr("MPN");
    case SymbolColumn:
        return tr("Symbol");
    case FetchedColumn:
        return tr("Fetched sym");
    case LibraryColumn:
        return tr("Save to library");
    case FetchColumn:
        return tr("Fetch");
    case StatusColumn:
        return tr("Status");
    default:
        return QVariant();
    }
}

// The text behind both DisplayRole and EditRole. A grouped row with designators R1 and R2 reads
// "R1, R2"; a row the user added, or one with fewer than two designators, shows its reference
// field.
QString StagingTableModel::displayText(int r, int column) const
{
    const StagedBomRow& row = rows.at(r);
    switch (column) {
    case ReferenceColumn:
        return !row.userAdded && row.designators.size() >= 2 ? row.designators.join(QStringLiteral(", "))
                                                             : row.reference;
    case ClassColumn:
        // A class of the row's own that the list lacks is shown as it is, and offered.
        return displayClassName(row.cls.trimmed());
    case ValueColumn:
        return row.value;
    case CopyColumn:
        return tr("->");
    case MpnColumn:
        return row.mpn;
    case SymbolColumn: {
        // Under the tick the choice made before stays in view, greyed.
        const QString libId = row.useFetchedSymbol ? keptSymbols.value(r) : row.symbolLibId;
        // An empty lib id stands for the part's own symbol, so it reads as the fetch choice. That
        // is also what a ticked row shows when no earlier symbol was kept.
        return libId.isEmpty() ? fetchPartSymbolChoice : symbolChoiceText(libId, symbolValues);
    }
    case LibraryColumn: {
        const QString library = row.library.trimmed();
        if (!library.isEmpty())
            return library;
        // The default is only displayed here; the row's library field stays blank until an edit
        // writes it.
        return isPowerRow(row) ? localPowerLibrary : userLibraryNickname;
    }
    case FetchColumn:
        return tr("Fetch");
    case StatusColumn:
        return row.status;
    default:
        return QString();
    }
}

QString StagingTableModel::toolTip(int r, int column) const
{
    const StagedBomRow& row = rows.at(r);
    switch (column) {
    case ReferenceColumn: {
        // A long list is elided in the cell; the row's own part data is not a column of its own.
        QStringList tip = {displayText(r, column)};
        if (!row.partData.footprint.trimmed().isEmpty())
            tip.append(tr("Footprint: %1").arg(row.partData.footprint.trimmed()));
        if (!row.partData.description.trimmed().isEmpty())
            tip.append(tr("Description: %1").arg(row.partData.description.trimmed()));
        // A tip appears only when it adds something: a footprint, a description, or a joined list
        // that the cell may cut short. A lone "R1" with neither gets none.
        if (tip.size() > 1 || (!row.userAdded && row.designators.size() >= 2))
            return plainToolTip(tip.join(QLatin1Char('\n')));
        return QString();
    }
    case CopyColumn:
        return tr("Copy Value to MPN");
    case MpnColumn:
        // The lookup uses the trimmed MPN, so the set has to hold trimmed numbers to match.
        return disagreeing.contains(row.mpn.trimmed())
            ? tr("Other rows with this MPN say something else about the part.")
            : QString();
    case FetchedColumn:
        return tr("Use the fetched part's own symbol instead of the Device symbol in the Symbol column. When "
                  "checked, the Symbol dropdown is ignored and disabled for this row.");
    case LibraryColumn:
        return tr("Library whose <lib>.json stores this part's fetched data. Independent of the display symbol -- a "
                  "part that keeps a standard Device symbol still stores its data here. Type a new name to create "
                  "a new library.");
    case FetchColumn:
        return isPowerRow(row) ? tr("Power ports are nets, not purchasable parts -- no fetch.") : QString();
    case StatusColumn:
        return plainToolTip(row.status);
    default:
        return QString();
    }
}

QVariant StagingTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows.size())
        return QVariant();
    const StagedBomRow& row = rows.at(index.row());
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        // The tick column has no text; its state travels through CheckStateRole alone.
        if (column == FetchedColumn)
            return QVariant();
        return displayText(index.row(), column);
    case Qt::EditRole:
        if (column == FetchedColumn || column == CopyColumn || column == FetchColumn)
            return QVariant();
        return displayText(index.row(), column);
    case Qt::CheckStateRole:
        if (column == FetchedColumn)
            return row.useFetchedSymbol ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    case Qt::ToolTipRole:
        return toolTip(index.row(), column);
    case Qt::ForegroundRole:
        if (column == MpnColumn && disagreeing.contains(row.mpn.trimmed()))
            return QBrush(Qt::darkRed);
        return QVariant();
    case LibIdRole:
        // The bare lib id, without the stored value that the display text may add. It is empty
        // once the tick has moved the symbol to keptSymbols.
        return column == SymbolColumn ? row.symbolLibId : QVariant();
    case EditorRole:
        switch (column) {
        case ClassColumn:
            return QVariant::fromValue(Editor::Choice);
        case ValueColumn:
            // A value gets a drop-down only when there are candidates to pick from; otherwise a
            // plain text field will do.
            return QVariant::fromValue(row.ocrCandidates.isEmpty() ? Editor::Text : Editor::EditableChoice);
        case SymbolColumn:
        case LibraryColumn:
            return QVariant::fromValue(Editor::EditableChoice);
        case CopyColumn:
        case FetchColumn:
            return QVariant::fromValue(Editor::Button);
        case FetchedColumn:
            return QVariant::fromValue(Editor::Tick);
        case ReferenceColumn:
        case MpnColumn:
            return QVariant::fromValue(Editor::Text);
        default:
            return QVariant::fromValue(Editor::None);
        }
    case ChoicesRole:
        if (column == ClassColumn) {
            const QString own = displayClassName(row.cls.trimmed());
            // A class outside the list is added for this row only; classNames itself stays
            // unchanged.
            return own.isEmpty() || classNameSet.contains(own) ? classNames : classNames + QStringList{own};
        }
        if (column == ValueColumn) {
            // The value the driver set stays a choice beside the candidates.
            QStringList choices = QStringList{QString()} + row.ocrCandidates;
            // With candidates 10k and 18k and the value 12k, the list is blank, 10k, 18k, 12k. A
            // blank value already matches the first entry and is not added again.
            if (!choices.contains(row.value))
                choices.append(row.value);
            return choices;
        }
        if (column == LibraryColumn) {
            // KiCad's own libraries are no place for a part's data: a copy of a symbol there would
            // stand in for KiCad's. A row keeps the one it has in its list.
            QStringList choices;
            for (const QString& name : libraryNames) {
                // Only names in libraryNames get this far, so a row's library that is missing
                // there is not offered, although the cell still shows it. The one exception is the
                // local power library, added below for power rows.
                if (isStorageLibraryName(name) || name == row.library.trimmed())
                    choices.append(name);
            }
            if (isPowerRow(row) && !choices.contains(localPowerLibrary))
                choices.append(localPowerLibrary);
            return choices;
        }
        return QVariant();
    default:
        return QVariant();
    }
}

// These flags are also the write rule, since setData() refuses a cell that lacks the flag it
// needs. Leaving out ItemIsEnabled is what disables the MPN and Fetch cells of power rows and the
// Symbol cell of a ticked row.
Qt::ItemFlags StagingTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= rows.size())
        return Qt::NoItemFlags;
    const StagedBomRow& row = rows.at(index.row());
    const bool power = isPowerRow(row);
    const Qt::ItemFlags plain = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    switch (index.column()) {
    case ReferenceColumn:
        // A reference can be typed only where it names a single part or the user made the row; the
        // joined text of a group would otherwise be written back as one reference.
        return row.userAdded || (!power && row.designators.size() < 2) ? plain | Qt::ItemIsEditable : plain;
    case ClassColumn:
    case ValueColumn:
    case LibraryColumn:
        return plain | Qt::ItemIsEditable;
    case MpnColumn:
        return power ? Qt::ItemIsSelectable : plain | Qt::ItemIsEditable;
    case SymbolColumn:
        return row.useFetchedSymbol ? Qt::ItemIsSelectable : plain | Qt::ItemIsEditable;
    case FetchedColumn:
        return plain | Qt::ItemIsUserCheckable;
    case FetchColumn:
        return power ? Qt::ItemIsSelectable : plain;
    default:
        return plain;
    }
}

bool StagingTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= rows.size())
        return false;
    // The tick column is checkable and not editable, so it is tested against its own flag.
    if (!(flags(index) & (index.column() == FetchedColumn ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable)))
        return false;
    if (!setCell(index.row(), index.column(), value, role))
        return false;
    // The whole row is announced because one edit can alter other cells: a new MPN clears the
    // status and may replace the library.
    rowChanged(index.row());
    emit edited(index.row());
    return true;
}

// Turns typed or picked text into a lib id. An empty result has two meanings: the fetch choice,
// where why is left untouched, or an unknown symbol, where why receives the reason. Callers have
// to compare the text to tell them apart.
QString StagingTableModel::symbolTyped(const QString& text, QString* why) const
{
    const QString typed = text.trimmed();
    if (typed == fetchPartSymbolChoice)
        return QString();
    // A choice's text shows its stored value beside the name: "RC0603  (10k)".
    const qsizetype hint = typed.indexOf(QStringLiteral("  ("));
    // In "RC0603  (10k)" the hint starts at position 6, so the first six characters, "RC0603",
    // remain. Two spaces before the bracket and a closing bracket at the end are both required, so
    // a name like "X (1)" stays whole.
    const QString name = hint > 0 && typed.endsWith(QLatin1Char(')')) ? typed.left(hint).trimmed() : typed;
    const LibId id = LibId::parse(name);
    // With a nickname the name has to be a known symbol or one of the generic ones, and is
    // returned as typed. Without one, symbolNamed() supplies the lib id to use.
    if (id.hasNickname()) {
        if (staging.findSymbol(name) || genericIcPinCount(name) > 0 ||
            (staging.library && genericSymbolDrawing(*staging.library, name)))
            return name;
    } else if (const QString named = staging.symbolNamed(name); !named.isEmpty()) {
        return named;
    }
    if (why) {
        *why = id.hasNickname() ? tr("No installed or user library holds the symbol \"%1\".").arg(name)
                                : tr("No installed or user library has a symbol named \"%1\".").arg(name);
    }
    return QString();
}

bool StagingTableModel::setCell(int r, int column, const QVariant& value, int role)
{
    if (column == ClassColumn) {
        if (role != Qt::EditRole)
            return false;
        const QString cls = canonicalClassName(value.toString().trimmed());
        // The comparison uses the canonical name, so another spelling of the same class counts as
        // no change.
        if (cls == rows.at(r).cls)
            return false;
        staging.changeRowClass(r, cls);
        // The symbol set aside was chosen under the former class, so a later untick must not bring
        // it back.
        keptSymbols.remove(r);
        // This needs a second step after the class change, because the group key and the power
        // flag are worked out from the new class.
        if (rows.at(r).userAdded)
            staging.editRow(r, [this](StagedBomRow& row) { keepUserRowInStep(row); });
        return true;
    }
    return staging.editRow(r, [&](StagedBomRow& row) { return setRowCell(r, row, column, value, role); });
}

// Changes one cell of the row being edited. False means refused or nothing to change, and then
// neither the row nor keptSymbols has been touched, as each test comes before the first
// assignment.
bool StagingTableModel::setRowCell(int r, StagedBomRow& row, int column, const QVariant& value, int role)
{
    if (column == FetchedColumn) {
        if (role != Qt::CheckStateRole)
            return false;
        const bool fetched = value.toInt() == Qt::Checked;
        if (fetched == row.useFetchedSymbol)
            return false;
        row.useFetchedSymbol = fetched;
        // Ticking a row with "Device:R" moves that id to keptSymbols and empties the field;
        // unticking takes it out again and puts it back. With nothing kept, unticking leaves the
        // symbol empty.
        if (fetched) {
            keptSymbols.insert(r, row.symbolLibId);
            row.symbolLibId.clear();
        } else {
            row.symbolLibId = keptSymbols.take(r);
        }
        return true;
    }
    // Typed text is resolved to a lib id first and then stored by the EditRole path below, which
    // does no lookup of its own and takes its text as the lib id.
    if (column == SymbolColumn && role == TypedSymbolRole) {
        QString typed = value.toString();
        stripControlCharacters(typed);
        QString why;
        const QString libId = symbolTyped(typed, &why);
        if (libId.isEmpty() && typed.trimmed() != fetchPartSymbolChoice) {
            emit cellRefused(r, column, why);
            return false;
        }
        return setRowCell(r, row, column, libId, Qt::EditRole);
    }
    if (role != Qt::EditRole)
        return false;
    QString raw = value.toString();
    // Every cell here is a name, reference or value: control characters typed or pasted go.
    stripControlCharacters(raw);
    const QString text = raw.trimmed();
    switch (column) {
    case ReferenceColumn:
        if (text == row.reference)
            return false;
        row.reference = text;
        break;
    case ValueColumn:
        if (text == row.value)
            return false;
        row.value = text;
        break;
    case MpnColumn:
        if (text == row.mpn.trimmed())
            return false;
        row.mpn = text;
        // The status belonged to the former number, so it goes with it.
        row.statusOk = false;
        row.status.clear();
        // A part with a number of its own keeps its data in a library of the user's, never in
        // KiCad's "Device" that a part on a stock symbol names.
        if (!text.isEmpty() && !isPowerRow(row) && !isStorageLibraryName(row.library.trimmed()))
            row.library = StagedBom::fallbackLibrary(row);
        break;
    case SymbolColumn: {
        if (text == row.symbolLibId)
            return false;
        // A symbol's name is no part number: the MPN stays as the user left it.
        row.symbolLibId = text;
        break;
    }
    case LibraryColumn: {
        QString reason;
        // An unchanged name skips the check, so committing a library the row already has is not
        // refused even if it could not be chosen anew.
        if (text != row.library.trimmed() && !storageLibraryNameAllowed(raw, &reason)) {
            emit cellRefused(r, column, reason);
            return false;
        }
        QString library = text;
        // A blank name that was accepted falls back to the default of the row's class, and after
        // that to the general one, so the row does not end up without a library.
        if (library.isEmpty())
            library = classDefaultLibrary(row.cls);
        if (library.isEmpty())
            library = row.isPowerRow ? localPowerLibrary : userLibraryNickname;
        if (library == row.library)
            return false;
        row.library = library;
        break;
    }
    default:
        return false;
    }
    // The group key depends on the value, so it is renewed after an edit. Tick changes and
    // refusals have already returned.
    if (row.userAdded)
        keepUserRowInStep(row);
    return true;
}

void StagingTableModel::keepUserRowInStep(StagedBomRow& row) const
{
    // A row the user added has no component behind it: its key follows its class and value.
    row.groupKey = bomGroupKey(row.cls, row.value);
    // Leaving a power class clears only the flag; symbol and library stay as they are.
    if (!isPowerPortClass(row.cls)) {
        row.isPowerRow = false;
        return;
    }
    row.isPowerRow = true;
    // Only blanks are filled, so a symbol or library already chosen survives. The tick goes off
    // with it, because a ticked row is one whose own symbol field is empty.
    if (row.symbolLibId.trimmed().isEmpty()) {
        row.symbolLibId = powerSymbolForClass(row.cls);
        row.useFetchedSymbol = false;
    }
    if (row.library.trimmed().isEmpty())
        row.library = localPowerLibrary;
}

void StagingTableModel::reload()
{
    beginResetModel();
    // A row number may mean a different row after the list has changed, so the kept symbols go
    // before endResetModel() makes the views read again.
    keptSymbols.clear();
    endResetModel();
}

// Refreshes a row without emitting edited, so a change made outside the table is not taken for one
// typed into it. A row out of range is ignored.
void StagingTableModel::rowChanged(int row)
{
    if (row >= 0 && row < rows.size())
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

// After this, a ticked row shows the fetch choice, and unticking it restores no earlier symbol.
void StagingTableModel::forgetKeptSymbol(int row)
{
    keptSymbols.remove(row);
}

void StagingTableModel::setSymbolValues(const SymbolValueMap& values)
{
    symbolValues = values;
    // Only the Symbol column's text uses these values. An empty table has no last row to name,
    // hence the test.
    if (!rows.isEmpty())
        emit dataChanged(index(0, SymbolColumn), index(int(rows.size()) - 1, SymbolColumn));
}

void StagingTableModel::setLibraryNames(const QStringList& names)
{
    // No signal is needed: the names feed only the choices, which are worked out on request, and
    // no cell's text.
    libraryNames = names;
}

void StagingTableModel::setDisagreeingMpns(const QSet<QString>& mpns)
{
    // An equal set would change neither the red text nor the tips, so the views are spared a
    // repaint.
    if (mpns == disagreeing)
        return;
    disagreeing = mpns;
    if (!rows.isEmpty())
        emit dataChanged(index(0, MpnColumn), index(int(rows.size()) - 1, MpnColumn));
}
