#pragma once

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include "model/bommeta.h"
#include "model/controlcharacters.h"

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

// What one BOM file may bring in. A file past a limit is refused with a message naming it, before
// its content takes the memory: the file's text is held once while it is read, and each record
// is taken and dropped in turn.
inline constexpr qint64 kMaxBomCsvBytes = qint64(64) << 20; // 64 MiB
inline constexpr int kMaxBomCsvRows = 100000;               // data rows
inline constexpr int kMaxBomReferences = 100000;            // references listed, ranges written out
inline constexpr int kMaxCsvFields = 1024;                  // fields kept of a record; later ones are read past

// The text as one CSV field: quoted, with quotes doubled, when it holds ",", '"', a line feed or
// a carriage return. A field a spreadsheet would take for a formula (it starts with "=", "+",
// "@", a tab or a line break, or with "-" before anything but a plain signed value such as
// "-12V") is written after a single quote inside the quotes, so that it is shown as text.
QString csvField(const QString& text);
// Splits one line into its fields (quotes removed, nothing trimmed); always at least one field.
// A field that csvField guarded comes back without its single quote.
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

// One pass over the data records of a CSV text, as readCsvRecords describes them, each record
// given in turn and never all at once. A quote never closed ends at its line, and so does every
// quote after it. Records keep at most kMaxCsvFields fields.
class CsvRecordReader
{
public:
    // With a `rowLimit` (>= 0), a record past that many data rows ends the reading with an error.
    explicit CsvRecordReader(QString text, int rowLimit = -1);

    const QString& headerLine() const { return m_header; }
    // The next data record; false at the end of the text or past the row limit.
    bool next(QStringList* fields);
    // The data records given so far: the number of the last one, counted from 1.
    int rowNumber() const { return m_rows; }
    // Why next() stopped before the end ("it has more than 100000 rows, ..."); empty otherwise.
    QString errorString() const { return m_error; }

private:
    QString m_text;
    qsizetype m_pos = 0;
    QString m_header;
    QChar m_separator;
    QString m_headerKey;
    bool m_quotesSpanLines = true;
    int m_rows = 0;
    int m_rowLimit = -1;
    QString m_error;
};

// The text of the BOM file at `path`, decoded: a regular file of at most kMaxBomCsvBytes. False
// with "Cannot open BOM '<path>': <reason>" in `error` otherwise.
bool readBomCsvText(const QString& path, QString* text, QString* error);

// The fields of one row as the BOM readers take them: without control characters (each text
// stripped is counted by the scrub for the warning), then trimmed; "" past the row's end.
class BomRowFields
{
public:
    BomRowFields(const QStringList& row, ControlCharacterScrub& scrub)
        : m_row(row)
        , m_scrub(scrub)
    { }

    // `what` names the field in the warning ("reference").
    QString name(int index, const QString& what) const { return read(index, what, TextKind::Name); }
    QString text(int index, const QString& what) const { return read(index, what, TextKind::FreeText); }

private:
    QString read(int index, const QString& what, TextKind kind) const;

    const QStringList& m_row;
    ControlCharacterScrub& m_scrub;
};

// Messages the BOM readers share: a cell as they quote it (a long one cut short), a file past
// kMaxBomReferences at a row, and a row skipped for a reference of control characters only.
QString bomCellForMessage(const QString& cell);
QString bomReferenceBudgetMessage(int row, const QString& cell);
QString bomEmptiedReferenceNote(int row);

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
// The class of a BOM row: its reference's, made more precise by what the row says of itself. A
// diode (or a reference whose letters are "LED") whose value, footprint or description names an
// LED is "led"; one that names a TVS diode is "diode-bi". A transistor's letter ("Q1") or letters
// no table knows with a row that names a crystal (or whose value is only a frequency) are a
// "crystal"; unknown letters on a row that names a switch, a "switch", on one that names a
// thermistor, a "resistor". Empty when nothing tells.
QString classForBomRow(const QString& reference, const QString& value, const QString& footprint,
                       const QString& description);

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
// rows stored. False with the reason in `error`, and nothing stored, when the path is no
// readable regular file or the file is past the limits above; a header of another kind or rows
// without a class only store fewer rows. Control characters removed are named in `warning`
// (may be null).
bool loadBomCsvSidecar(const QString& path, Project& project, int* stored, QString* error, QString* warning = nullptr);
// The same from a file's bytes already in memory (an archive's entry), named `name` in messages.
bool loadBomCsvSidecarBytes(const QByteArray& bytes, const QString& name, Project& project, int* stored, QString* error,
                            QString* warning = nullptr);

// Reads a sheet, grouped or image-pipeline BOM, or any other BOM by the names in its header
// (bomheaderreader.h), into new components and BOM entries of `project`; `added` (may be null)
// receives the number of components added. Rows that share a class and value but not their
// part data keep their own (importEntryOf). False with the reason in `error` when the path is no
// readable regular file, when it is past the limits above (nothing is added then), or when a
// header of another layout names no reference column. What the reader would not guess at, rows
// skipped and control characters removed go into `notes` (may be null).
bool importBomListCsv(const QString& path, Project& project, int* added, QString* error, QStringList* notes = nullptr);

// Writes a CSV text through a save file; the messages are the caller's (%1 path, %2 reason for
// the open failure; %1 reason for the commit failure).
bool writeCsvAtomically(const QString& path, const QString& header, const QList<QStringList>& rows,
                        const QString& openFailure, const QString& commitFailure, QString* error);
