/*
 * Turns the header and rows of a BOM table into components and part data. bomColumnsOf reduces
 * header cells to a plain form and matches them against ranked name lists; the column indexes it
 * finds then steer importBomRowsByHeader through the rows. There the reference cell is written out
 * into single references, and each new one becomes a component sharing the row's value and part
 * data. The components are gathered first and handed to appendImportedRows at the end, so a file
 * over the reference limit leaves the project as it was.
 */
#include "model/bomheaderreader.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <initializer_list>

#include "model/bomcsv.h"
#include "model/controlcharacters.h"
#include "model/footprintnames.h"
#include "model/partkeys.h"
#include "model/project.h"

namespace {

// Longest range a reference cell may write out; a longer one is more likely a typing slip.
constexpr int kLongestRange = 1000;

// "Mfr. Part Number", "MFR_PART_NUMBER" and " mfr part  number " all read "mfr part number":
// lower case, each run of blanks, dots, underscores and dashes one space. Read for every field
// of every placed symbol of an imported sheet, so a loop rather than a pattern.
QString headerName(const QString& field)
{
    // The white space of a regular expression's \s, dots, underscores and dashes.
    constexpr QStringView separators = u" \t\n\v\f\r._-";
    const QString lower = field.toLower();
    QString name;
    name.reserve(lower.size());
    bool gap = false;
    for (const QChar c : lower) {
        if (separators.contains(c)) {
            gap = true;
            continue;
        }
        // The space is written only once a further character follows, so separators at the end
        // vanish, and the check for an empty name drops those at the start. In "mfr. part" the dot
        // and the blank set the same flag and give one space.
        if (gap && !name.isEmpty())
            name.append(QLatin1Char(' '));
        gap = false;
        name.append(c);
    }
    // White space outside the set above, such as a no-break space, is copied like a letter; this
    // takes it off the ends.
    return name.trimmed();
}

// Names per field, best first.
const QStringList& referenceNames()
{
    // Distributors' BOM tools say "Reference Designator(s)"; their carts keep the references
    // in the buyer's own column ("Customer Reference" at DigiKey, "Cust #" at Mouser).
    static const QStringList names = {QStringLiteral("reference"),
                                      QStringLiteral("references"),
                                      QStringLiteral("ref"),
                                      QStringLiteral("refs"),
                                      QStringLiteral("designator"),
                                      QStringLiteral("designators"),
                                      QStringLiteral("refdes"),
                                      QStringLiteral("ref des"),
                                      QStringLiteral("reference designator"),
                                      QStringLiteral("reference designators"),
                                      QStringLiteral("customer reference"),
                                      QStringLiteral("customer ref"),
                                      QStringLiteral("cust ref"),
                                      QStringLiteral("cust #"),
                                      QStringLiteral("cust#"),
                                      QStringLiteral("cust no"),
                                      QStringLiteral("customer #"),
                                      QStringLiteral("customer no"),
                                      QStringLiteral("customer number")};
    return names;
}

// Entries must be in the form headerName() gives, or they can never match. "#" is no separator, so
// "mfr #" and "mfr#" are different names and both are listed. "part number" stands last because it
// does not say whose number it is.
const QStringList& mpnNames()
{
    static const QStringList names = {QStringLiteral("mpn"),
                                      QStringLiteral("manufacturer part number"),
                                      QStringLiteral("mfr part number"),
                                      QStringLiteral("mfg part number"),
                                      QStringLiteral("mfr pn"),
                                      QStringLiteral("manufacturer part #"),
                                      QStringLiteral("mfr part #"),
                                      QStringLiteral("mfr #"),
                                      QStringLiteral("manf #"),
                                      QStringLiteral("manf#"),
                                      QStringLiteral("mfr#"),
                                      QStringLiteral("mfr no"),
                                      QStringLiteral("mfg no"),
                                      QStringLiteral("manufacturer no"),
                                      QStringLiteral("mfr part no"),
                                      QStringLiteral("part number")};
    return names;
}

// The fields KiCad gives every symbol: a column of that name is never carried as a field of its
// own beside them.
bool isKicadFieldName(const QString& name)
{
    static const QStringList names = {QStringLiteral("reference"), QStringLiteral("value"), QStringLiteral("footprint"),
                                      QStringLiteral("datasheet"), QStringLiteral("description")};
    return names.contains(name);
}

// A column about the order or the sheet rather than the part: a row's number, quantities,
// prices, stock.
bool isOrderColumn(const QString& name)
{
    // Anchored at both ends, so "line" and "line no" count as row numbers while "line voltage"
    // does not.
    static const QRegularExpression row(
        QStringLiteral("^(?:index|#|no|nr|item(?: #| no)?|line(?: #| no)?|row|pos|position)$"));
    // Looks for a whole word anywhere in the name: "unit price" matches, but "context" does not
    // match through its "ext".
    static const QRegularExpression order(
        QStringLiteral("(?:^|\\s)(?:qty|quantity|price|pricing|backorder|available|stock|extended|ext|"
                       "subtotal|total|lead time|moq)(?:$|\\s|:)"));
    return row.match(name).hasMatch() || order.match(name).hasMatch();
}

// Names are the outer loop, so a name's rank beats a column's position: for the fields "part
// number", "mpn" the search with mpnNames() returns 1, not 0. Among columns of the same name the
// leftmost is taken.
int columnOf(const QStringList& names, const QStringList& fields)
{
    for (const QString& name : names) {
        const qsizetype at = fields.indexOf(name);
        if (at >= 0)
            return int(at);
    }
    return -1;
}

// A missing column (-1) and a row shorter than the header both read as a blank cell, so callers
// pass any column index unchecked.
QString cellAt(const QStringList& row, int column)
{
    return column >= 0 && column < row.size() ? row.at(column).trimmed() : QString();
}

// KiCad writes "~" for an empty datasheet or footprint.
QString kicadField(const QString& text)
{
    return text == QLatin1String("~") ? QString() : text;
}

// One note for a row's references that an earlier row, or the row itself, already listed.
QString repeatedReferencesNote(int row, const QString& cell, const QStringList& again)
{
    constexpr qsizetype kNamed = 3;
    if (again.size() == 1) {
        return QStringLiteral("Row %1 (%2): %3 is listed again; each reference is placed once.")
            .arg(row)
            .arg(bomCellForMessage(cell), again.first());
    }
    QString named = again.mid(0, kNamed).join(QStringLiteral(", "));
    // Five repeats read as three names "and 2 more".
    if (again.size() > kNamed)
        named += QStringLiteral(" and %1 more").arg(again.size() - kNamed);
    return QStringLiteral("Row %1 (%2): %3 references are listed again (%4); each reference is placed once.")
        .arg(row)
        .arg(bomCellForMessage(cell))
        .arg(again.size())
        .arg(named);
}

// Any text that is not a plain "no" marks the part, so "DNP", "x" and "1" all do; a blank cell
// leaves it fitted.
bool isDnpMark(const QString& text)
{
    static const QStringList negatives = {QStringLiteral("0"), QStringLiteral("no"), QStringLiteral("n"),
                                          QStringLiteral("false"), QStringLiteral("-")};
    return !text.isEmpty() && !negatives.contains(text.toLower());
}

// Header names as a note lists them: each cut short when long, the first few by name.
QString namedColumns(const QStringList& names)
{
    constexpr qsizetype kNamed = 12;
    QStringList shown;
    for (qsizetype i = 0; i < names.size() && i < kNamed; ++i)
        shown.append(bomCellForMessage(names.at(i)));
    QString text = shown.join(QStringLiteral(", "));
    if (names.size() > kNamed)
        text += QStringLiteral(" and %1 more").arg(names.size() - kNamed);
    return text;
}

// What became of the columns the reader has no place of its own for: carried as the parts'
// fields, or left out as being about the order.
QStringList carriedColumnsNotes(const BomColumns& columns, const QSet<QString>& carriedNames)
{
    QStringList carried;
    for (const auto& [column, name] : columns.carried) {
        // A column that was blank in the rows read gave no part a field, so it is not reported as
        // carried.
        if (carriedNames.contains(name) && !carried.contains(name))
            carried.append(name);
    }
    QStringList notes;
    if (!carried.isEmpty())
        notes.append(QStringLiteral("Columns carried as each part's fields: %1.").arg(namedColumns(carried)));
    if (!columns.notCarried.isEmpty()) {
        notes.append(QStringLiteral("Columns not carried (about the order, not the part): %1.")
                         .arg(namedColumns(columns.notCarried)));
    }
    return notes;
}

} // namespace

// Works in three passes: the best column for each known field, then the spare reference columns,
// then the sorting of what is left into carried and not carried. Later passes skip what earlier
// ones took, so their order matters.
BomColumns bomColumnsOf(const QStringList& headerFields)
{
    QStringList fields;
    fields.reserve(headerFields.size());
    for (const QString& field : headerFields)
        fields.append(headerName(field));
    const auto names = [](std::initializer_list<const char*> list) {
        QStringList out;
        for (const char* name : list)
            out.append(QString::fromLatin1(name));
        return out;
    };
    // No name stands in two of these lists, so one column cannot be read as two fields. A name
    // added to one list has to keep that true.
    BomColumns columns;
    columns.reference = columnOf(referenceNames(), fields);
    columns.value = columnOf(names({"value", "val", "comment"}), fields);
    columns.footprint = columnOf(names({"footprint", "footprint name", "package"}), fields);
    columns.mpn = columnOf(mpnNames(), fields);
    columns.manufacturer = columnOf(names({"manufacturer", "manufacturer name", "mfr", "mfg"}), fields);
    columns.description = columnOf(names({"description", "desc"}), fields);
    columns.datasheet = columnOf(names({"datasheet"}), fields);
    columns.quantity = columnOf(names({"qty", "quantity"}), fields);
    columns.dnp = columnOf(names({"dnp", "do not populate"}), fields);
    // Without references no row can be placed, so the remaining columns are not sorted;
    // moreReferences, carried and notCarried stay empty.
    if (columns.reference < 0)
        return columns;

    // Fields the header lacks put -1 in this set. That is harmless for the lookups below, which
    // ask for real indexes, but it has to be left out when the names are collected.
    QSet<int> used = {columns.reference,   columns.value,     columns.footprint, columns.mpn, columns.manufacturer,
                      columns.description, columns.datasheet, columns.quantity,  columns.dnp};
    // Going through the names in rank order is what makes moreReferences best first. A second
    // column with the very name of the main reference column is picked up here too.
    for (const QString& name : referenceNames()) {
        for (int at = 0; at < fields.size(); ++at) {
            if (fields.at(at) == name && !used.contains(at)) {
                columns.moreReferences.append(at);
                used.insert(at);
            }
        }
    }
    QSet<QString> usedNames;
    for (const int at : std::as_const(used)) {
        if (at >= 0)
            usedNames.insert(fields.at(at));
    }
    for (int at = 0; at < fields.size(); ++at) {
        QString shown = headerFields.at(at);
        stripControlCharacters(shown);
        shown = shown.trimmed();
        const QString& name = fields.at(at);
        // A name is empty when the header cell held nothing but separators, such as "---"; there
        // is nothing to call such a field.
        if (used.contains(at) || name.isEmpty() || shown.isEmpty())
            continue;
        // A second column of a field already read, or of one of KiCad's own, would contradict it.
        if (usedNames.contains(name) || isKicadFieldName(name))
            continue;
        // Recorded for unread columns as well, so of two columns whose names reduce to the same
        // form the first is kept and the later one dropped.
        usedNames.insert(name);
        if (isOrderColumn(name))
            columns.notCarried.append(shown);
        else
            columns.carried.append({at, shown});
    }
    return columns;
}

// Uses the same reduction and name list as bomColumnsOf, which is what keeps the two answers
// equal; change them together.
int bomMpnColumnOf(const QStringList& headerFields)
{
    QStringList fields;
    fields.reserve(headerFields.size());
    for (const QString& field : headerFields)
        fields.append(headerName(field));
    return columnOf(mpnNames(), fields);
}

// A selection from referenceNames() in readable spelling. Each entry has to reduce, through
// headerName(), to a name in that list, or users would be told of a header that is not recognised.
QStringList bomReferenceColumnNames()
{
    return {QStringLiteral("Reference"),   QStringLiteral("Ref"),        QStringLiteral("Designator"),
            QStringLiteral("Designators"), QStringLiteral("RefDes"),     QStringLiteral("Customer Reference"),
            QStringLiteral("Cust #"),      QStringLiteral("Customer No")};
}

// Repeats within the cell are kept, since the importer counts and reports them. Tokens that are
// not a usable range are passed through as written.
QStringList expandBomReferences(const QString& cell, qsizetype limit, bool* overLimit)
{
    static const QRegularExpression spacedDash(QStringLiteral("\\s*[-\\x{2013}]\\s*"));
    static const QRegularExpression separators(QStringLiteral("[;,\\s]+"));
    static const QRegularExpression range(QStringLiteral("^([A-Za-z]+)(\\d+)[-\\x{2013}]([A-Za-z]*)(\\d+)$"));
    if (overLimit)
        *overLimit = false;
    // Asked before each append, so a cell that lists exactly `limit` references is not over it.
    // With a limit of 3, "R1-R4" yields R1 to R3, and the attempt to add R4 sets the flag.
    const auto full = [&](const QStringList& out) {
        if (limit < 0 || out.size() < limit)
            return false;
        if (overLimit)
            *overLimit = true;
        return true;
    };
    QString text = cell;
    // Must come before the split, which would otherwise break "R1 - R4" into three tokens at its
    // blanks. It also turns an en dash into a plain one.
    text.replace(spacedDash, QStringLiteral("-"));
    QStringList out;
    for (const QString& token : text.split(separators, Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = range.match(token);
        // The second prefix may be left out but not differ, so "R1-C4" stays one token.
        if (m.hasMatch() && (m.captured(3).isEmpty() || m.captured(3) == m.captured(1))) {
            bool firstOk = false;
            bool lastOk = false;
            const qlonglong first = m.captured(2).toLongLong(&firstOk);
            const qlonglong last = m.captured(4).toLongLong(&lastOk);
            // Descending or single-number ranges and numbers too big for 64 bits fall through and
            // are kept as written. The difference is one less than the count: R1-R1000 has 999 and
            // is written out, R1-R1001 has 1000 and is not.
            if (firstOk && lastOk && first < last && last - first < kLongestRange) {
                for (qlonglong n = first; n <= last; ++n) {
                    if (full(out))
                        return out;
                    out.append(m.captured(1) + QString::number(n));
                }
                continue;
            }
        }
        if (full(out))
            return out;
        out.append(token);
    }
    return out;
}

// `count` must not be null. Row notes are held back until the end, so a failed import reports
// through `error` alone.
bool importBomRowsByHeader(const BomColumns& columns, CsvRecordReader& rows, Project& project, int* count,
                           QString* error, QStringList* notes)
{
    if (columns.reference < 0)
        return true;
    QList<std::pair<Component, BomMeta>> made;
    QStringList rowNotes;
    ControlCharacterScrub scrub;
    // Every reference listed counts, repeats too: it is the writing out that the limit bounds.
    qsizetype listed = 0;
    QSet<QString> placed;
    QList<std::pair<QString, QString>> footprints; // footprint, reference
    QSet<QString> carriedNames;                    // columns that gave some part a field
    QStringList row;
    while (rows.next(&row)) {
        const int rowNumber = rows.rowNumber();
        const BomRowFields f(row, scrub);
        int referenceColumn = columns.reference;
        // Moves on while the current cell is blank. If all of them are blank it stops at the last,
        // which yields no references, and the row is skipped.
        for (const int more : columns.moreReferences) {
            if (!cellAt(row, referenceColumn).isEmpty())
                break;
            referenceColumn = more;
        }
        const QString raw = cellAt(row, referenceColumn);
        // Tested on the raw cell because the cleaned text would look like an ordinary blank, and
        // the row would be skipped without a note.
        if (holdsOnlyControlCharacters(raw)) {
            rowNotes.append(bomEmptiedReferenceNote(rowNumber));
            continue;
        }
        const QString cell = f.name(referenceColumn, QStringLiteral("reference"));
        bool overLimit = false;
        // Passes on what is left of the budget. The result never holds more than that, so the
        // remainder cannot fall below zero, which would mean no limit. At zero, a row without
        // references still passes, while one more reference ends the import.
        const QStringList references = expandBomReferences(cell, kMaxBomReferences - listed, &overLimit);
        if (overLimit) {
            if (error)
                *error = bomReferenceBudgetMessage(rowNumber, cell);
            return false;
        }
        listed += references.size();
        if (references.isEmpty())
            continue;

        const QString quantity = cellAt(row, columns.quantity);
        if (!quantity.isEmpty()) {
            bool ok = false;
            const double qty = quantity.toDouble(&ok);
            // The note compares with the references as listed, repeats included: Qty 5 beside
            // "R1-R4" is reported as 5 against 4. Text that is not a number, such as "4 pcs", is
            // passed over, and the references decide what is placed either way.
            if (ok && qty != double(references.size())) {
                rowNotes.append(QStringLiteral("Row %1 (%2): Qty says %3, but the row lists %4 reference(s).")
                                    .arg(rowNumber)
                                    .arg(bomCellForMessage(cell), bomCellForMessage(quantity))
                                    .arg(references.size()));
            }
        }

        QString value;
        QString voltage;
        splitValueAndVoltage(f.name(columns.value, QStringLiteral("value")), &value, &voltage);
        BomMeta meta;
        meta.footprint = kicadField(f.name(columns.footprint, QStringLiteral("footprint")));
        const QString mpn = f.name(columns.mpn, QStringLiteral("part number"));
        meta.mpn = isPlaceholderMpn(mpn) ? QString() : mpn;
        meta.manufacturerId = f.name(columns.manufacturer, QStringLiteral("manufacturer"));
        meta.description = f.text(columns.description, QStringLiteral("description"));
        meta.datasheet = kicadField(f.name(columns.datasheet, QStringLiteral("datasheet")));
        if (isDnpMark(f.name(columns.dnp, QStringLiteral("DNP"))))
            meta.notes = QStringLiteral("DNP");
        QList<PartField> fields;
        for (const auto& [column, name] : columns.carried) {
            const QString text = f.text(column, name);
            if (text.isEmpty())
                continue;
            fields.append({name, text});
            // Noted only after the blank check, so carriedColumnsNotes() can tell columns that
            // held data from empty ones.
            carriedNames.insert(name);
        }
        // The first reference speaks for the whole row, whose parts share one value, footprint and
        // class. "ic" stands in when no class is found.
        QString cls = classForBomRow(references.first(), value, meta.footprint, meta.description);
        if (cls.isEmpty())
            cls = QStringLiteral("ic");

        QStringList again;
        for (const QString& reference : references) {
            // Spans all rows and compares exactly, so "R1" and "r1" are two parts. The first
            // listing wins; a later row's value and data do not reach that part.
            if (placed.contains(reference)) {
                again.append(reference);
                continue;
            }
            placed.insert(reference);
            Component c;
            c.cls = cls;
            c.refdes = reference;
            c.value = value;
            c.voltage = voltage;
            c.ownMpn = meta.mpn;
            c.extraFields = fields;
            // Repeats were skipped above and use up no number, so the indexes run on without gaps.
            // appendImportedRows() builds row keys from them.
            c.detIndex = (*count)++;
            footprints.append({meta.footprint, reference});
            made.append({c, meta});
        }
        if (!again.isEmpty())
            rowNotes.append(repeatedReferencesNote(rowNumber, cell, again));
    }
    // Reached only when all rows fit the limit; until here the project has not been touched.
    appendImportedRows(project, made, false);
    if (notes) {
        notes->append(rowNotes);
        if (const QString footprintNote = nonKicadFootprintsNote(footprints); !footprintNote.isEmpty())
            notes->append(footprintNote);
        notes->append(carriedColumnsNotes(columns, carriedNames));
        if (const QString warning = scrub.warning(); !warning.isEmpty())
            notes->append(warning);
    }
    return true;
}

// Takes two passes because a group's entry has to be final before rows are compared with it. With
// data A and then B in one group, the entry is A and B goes under its row's key; with
// `laterRowWins` the entry is B and A gets the row key. A single pass would compare A with itself
// and lose it.
void appendImportedRows(Project& project, const QList<std::pair<Component, BomMeta>>& rows, bool laterRowWins)
{
    for (const auto& [component, meta] : rows) {
        const QString group = componentGroupKey(component);
        // Without `laterRowWins`, an entry the project held before this call is kept too.
        if (laterRowWins || !project.bomMeta.contains(group))
            project.bomMeta.insert(group, meta);
    }
    for (const auto& [component, meta] : rows) {
        project.components.append(component);
        if (component.detIndex >= 0 && meta != project.bomMeta.value(componentGroupKey(component)))
            project.bomMeta.insert(importRowKey(component.detIndex), meta);
    }
}
