#pragma once

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include "model/bommeta.h"

class Project;

// Shared pieces of the BOM CSV files: quoting, splitting, the natural order of references and
// the sidecar path. Every file is UTF-8 without byte-order mark, one header line first.

// Header of the grouped BOM written beside each netlist file.
extern const QString groupedBomHeader;
// Header of the per-component sheet BOM.
extern const QString sheetBomHeader;

// The grouped BOM of `project` (header and one row per class and value), as written beside
// each netlist file.
QByteArray groupedBomCsvBytes(const Project& project);

// The text as one CSV field: quoted, with quotes doubled, when it holds ",", '"' or a line feed.
QString csvField(const QString& text);
// Splits one line into its fields (quotes removed, nothing trimmed); always at least one field.
QStringList splitCsvLine(const QString& line);
// Value text before a "|", trimmed; the rest, with further bars as blanks, is the voltage.
void splitValueAndVoltage(const QString& field, QString* value, QString* voltage);
// A CSV file's bytes as text: the encoding its byte-order mark names, else UTF-8, else (bytes
// that are not UTF-8, as in a spreadsheet's ANSI export) Latin-1.
QString decodeCsvBytes(const QByteArray& bytes);
// The field separator of a file with this header line: "," when a comma outside quotes splits
// it; else a tab or ";", whichever it holds more of (text exports, spreadsheets in
// decimal-comma locales); else ",".
QChar csvSeparatorOf(const QString& headerLine);
// The header's fields, trimmed, lower-cased and joined by ",": the form the readers compare
// against, whatever quoting, padding or separator the file used.
QString normalizedCsvHeader(const QString& headerLine);
// Splits a whole file's text into records; a line break inside a quoted field stays part of the
// field (a CR LF there reads as LF). The header is the first line that is not blank. Lines end
// at LF, CR LF or a lone CR; fields are separated as csvSeparatorOf the header says; rows of
// blank fields only and repeats of the header are skipped. A leading byte-order mark is skipped.
QList<QStringList> readCsvRecords(const QString& text, QString* headerLine = nullptr);

// A reference as leading letters, the number right after them (-1 when none) and the rest.
struct RefdesParts
{
    QString prefix;
    int number = -1;
    QString suffix;
};
RefdesParts splitRefdes(const QString& reference);
// "R2" before "R10", "U1" before "U1A", "C5" before "R1".
bool refdesLessThan(const QString& a, const QString& b);

// Class suggested by a reference's leading letters ("R" resistor, "FB" ferrite-bead ...);
// empty for letters outside the table.
QString classForBomReference(const QString& reference);

// Stem shared by a netlist file and its sidecars: the name without its last extension, less a
// trailing ".netlist" in any case ("board.netlist.json" -> "board").
QString netlistFileStem(const QString& netlistPath);
// The grouped BOM that belongs to a netlist file: <folder>/<stem>.bom.csv; empty for "".
QString bomCsvPathFor(const QString& netlistPath);

// Price snapshots as compact JSON (keys in order) and back; text that is not a JSON array gives
// no snapshots.
QString priceSnapshotsToCompactJson(const QList<PriceSnapshot>& snapshots);
QList<PriceSnapshot> priceSnapshotsFromJson(const QString& text);

// Reads a grouped or image-pipeline BOM into project.bomMeta under "class|value" keys; the
// classes come from the project's components. `stored` (may be null) receives the number of
// rows stored. False with the reason in `error` when the path is no readable regular file; a
// header of another kind or rows without a class only store fewer rows.
bool loadBomCsvSidecar(const QString& path, Project& project, int* stored, QString* error);
// The same from a file's bytes already in memory; returns the number of rows stored.
int loadBomCsvSidecarBytes(const QByteArray& bytes, Project& project);

// Reads a sheet, grouped or image-pipeline BOM, or any other BOM by the names in its header
// (bomheaderreader.h), into new components and BOM entries of `project`; `added` (may be null)
// receives the number of components added. Rows that share a class and value but not their
// part data keep their own (importEntryOf). False with the reason in `error` when the path is no
// readable regular file, or when a header of another layout names no reference column. What
// the reader would not guess at goes into `notes` (may be null).
bool importBomListCsv(const QString& path, Project& project, int* added, QString* error, QStringList* notes = nullptr);

// Writes a CSV text through a save file; the messages are the caller's (%1 path, %2 reason for
// the open failure; %1 reason for the commit failure).
bool writeCsvAtomically(const QString& path, const QString& header, const QList<QStringList>& rows,
                        const QString& openFailure, const QString& commitFailure, QString* error);
