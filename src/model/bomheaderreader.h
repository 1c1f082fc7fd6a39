#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

#include "model/bommeta.h"
#include "model/component.h"

class CsvRecordReader;
class Project;

// BOMs that other tools write (KiCad's BOM export, distributor carts, spreadsheets): columns are
// found by the names in the header, in any order, and columns nobody asked for are ignored.

// Where each column of a BOM sits; -1 when the header has none.
struct BomColumns
{
    int reference = -1;
    int value = -1;
    int footprint = -1;
    int mpn = -1;
    int manufacturer = -1;
    int description = -1;
    int datasheet = -1;
    int quantity = -1;
    int dnp = -1;
    // Further reference columns, best first: a row whose reference cell is blank takes its
    // references from the first of these that is not (a distributor's "Customer Reference"
    // beside a "Reference Designator" column left empty).
    QList<int> moreReferences;
    // Every other column that is carried into each part's fields, with the header's own name.
    QList<std::pair<int, QString>> carried;
    // Columns that say nothing about the part (a row's number), as the header names them.
    QStringList notCarried;
};

// The columns of a header's fields; a name is compared ignoring case and the blanks, dots,
// dashes and underscores between its words. With several columns for one field, the better
// name wins ("MPN" over "Part Number"), then the first column.
BomColumns bomColumnsOf(const QStringList& headerFields);
// bomColumnsOf(headerFields).mpn, without sorting out the other columns.
int bomMpnColumnOf(const QStringList& headerFields);
// The header names the reference column is looked for under, as a user reads them (the names
// distributors give it included).
QStringList bomReferenceColumnNames();

// The references a cell lists: separated by ",", ";" or blanks, with plain ranges ("R1-R4",
// "R1-4") written out. A range over more than 1000 numbers stays as written. With a `limit`
// (>= 0), at most that many are written out; `overLimit` (may be null) tells whether the cell
// lists more.
QStringList expandBomReferences(const QString& cell, qsizetype limit = -1, bool* overLimit = nullptr);

// Reads the data rows of a BOM by its columns into new components (one per reference) and BOM
// entries of `project`, numbering the components' detection indexes on from `*count`. A
// reference listed again (in its own row or an earlier one) is placed once. The carried columns
// become each component's fields (Component::extraFields), blank cells left out. What it will
// not guess at (a Qty that differs from the references listed), references listed again, rows
// skipped, control characters removed and the columns carried or not are described in `notes`
// (may be null). Rows without a reference are skipped. False, with the row named in `error` and nothing added, when the file
// lists more than kMaxBomReferences references.
bool importBomRowsByHeader(const BomColumns& columns, CsvRecordReader& rows, Project& project, int* count,
                           QString* error, QStringList* notes);

// Appends read components with the part data of their rows: each class "|" value group's entry
// is its first row's (its last row's with `laterRowWins`), and a component whose row brought
// other data keeps that under its row key (importEntryOf).
void appendImportedRows(Project& project, const QList<std::pair<Component, BomMeta>>& rows, bool laterRowWins);
