#include "model/bomcsv.h"

#include "model/filenumbers.h"

#include "model/inputfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QStringConverter>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <optional>

#include "model/angles.h"
#include "model/atomicwrite.h"
#include "model/bomheaderreader.h"
#include "model/componentclasses.h"
#include "model/controlcharacters.h"
#include "model/netlistjson.h"
#include "model/netlistload.h"
#include "model/partkeys.h"
#include "model/project.h"

const QString groupedBomHeader =
    QStringLiteral("Reference,Value,Footprint,MPN,Description,Datasheet,Qty,MfgId,PriceSnapshot,PriceSource,"
                   "Website");
const QString sheetBomHeader =
    QStringLiteral("Reference,Class,Value,MPN,Symbol,Library,Footprint,Description,Datasheet,MfgId,Website,X,Y,"
                   "Rotation,Mirrored");

namespace {

QString bomTooLargeReason()
{
    return QStringLiteral("larger than %1 MiB, the most one BOM file may hold").arg(kMaxBomCsvBytes >> 20);
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Whether a spreadsheet opening the file would take the field for a formula, or a command run
// through one: it starts with "=", "+", "@", a tab, a carriage return or a line feed, or with a
// "-" that is more than a signed number. A "-" alone, or followed by a digit or "." with no
// operator, bracket or quote after it ("-12V", "-5", "-0.5 V", "-40°C") is a value as it stands;
// "-A1", "-1+1", "--1" and "-cmd|..." are formulas.
bool readsAsFormula(QStringView text)
{
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    if (first == QLatin1Char('=') || first == QLatin1Char('+') || first == QLatin1Char('@') ||
        first == QLatin1Char('\t') || first == QLatin1Char('\r') || first == QLatin1Char('\n'))
        return true;
    if (first != QLatin1Char('-') || text.size() == 1)
        return false;
    if (!isAsciiDigit(text.at(1)) && text.at(1) != QLatin1Char('.'))
        return true;
    static const QString syntax = QStringLiteral("=+-*/^&()!|<>@:;\"'");
    return std::any_of(text.begin() + 1, text.end(), [](QChar c) { return syntax.contains(c); });
}

// A formula is written after a single quote, which spreadsheets show as text; so is a text that
// already starts with quotes before a formula, so that the reader, which takes one quote off
// exactly such fields, gives every text back as it was.
bool needsCsvFormulaGuard(QStringView text)
{
    while (text.startsWith(QLatin1Char('\'')))
        text = text.mid(1);
    return readsAsFormula(text);
}

QString withoutCsvFormulaGuard(const QString& field)
{
    if (field.startsWith(QLatin1Char('\'')) && needsCsvFormulaGuard(QStringView(field).mid(1)))
        return field.mid(1);
    return field;
}

// The field state machine shared by the line splitter and the record reader. With
// `stopAtLineEnd` a line break outside quotes ends the record and `pos` is left after it.
// With `quotesSpanLines` false a line break ends the record even inside quotes; `openQuote`
// (when given) tells whether the text ended inside a quoted field.
// At most `maxFields` fields are kept; the rest of the record is read past. Each field comes back
// without the formula guard csvField wrote.
QStringList parseCsvRecord(QStringView text, qsizetype& pos, bool stopAtLineEnd, QChar separator = QLatin1Char(','),
                           bool quotesSpanLines = true, bool* openQuote = nullptr, qsizetype maxFields = -1)
{
    QStringList fields;
    QString field;
    bool inQuotes = false;
    const qsizetype n = text.size();
    const auto endField = [&] {
        if (maxFields < 0 || fields.size() < maxFields)
            fields.append(withoutCsvFormulaGuard(field));
        field.clear();
    };
    while (pos < n) {
        const QChar ch = text.at(pos);
        if (inQuotes && stopAtLineEnd && !quotesSpanLines && (ch == QLatin1Char('\n') || ch == QLatin1Char('\r')))
            inQuotes = false; // the line end below closes the record
        if (inQuotes) {
            if (ch == QLatin1Char('"')) {
                if (pos + 1 < n && text.at(pos + 1) == QLatin1Char('"')) {
                    field.append(QLatin1Char('"'));
                    ++pos;
                } else {
                    inQuotes = false;
                }
            } else if (stopAtLineEnd && ch == QLatin1Char('\r') && pos + 1 < n &&
                       text.at(pos + 1) == QLatin1Char('\n')) {
                // Text-mode writers on Windows turn a field's LF into CR LF.
                field.append(QLatin1Char('\n'));
                ++pos;
            } else {
                field.append(ch);
            }
            ++pos;
            continue;
        }
        if (stopAtLineEnd) {
            if (ch == QLatin1Char('\n')) {
                ++pos;
                break;
            }
            // CR LF, or a lone CR as older Mac spreadsheets end their lines.
            if (ch == QLatin1Char('\r')) {
                pos += pos + 1 < n && text.at(pos + 1) == QLatin1Char('\n') ? 2 : 1;
                break;
            }
        }
        if (ch == separator) {
            endField();
        } else if (ch == QLatin1Char('"') && field.isEmpty()) {
            inQuotes = true;
        } else {
            field.append(ch);
        }
        ++pos;
    }
    endField();
    if (openQuote)
        *openQuote = inQuotes;
    return fields;
}

QString fieldAt(const QStringList& fields, int index)
{
    return index < fields.size() ? fields.at(index).trimmed() : QString();
}

bool isPipelineHeader(const QString& header)
{
    return header.startsWith(QLatin1String("refdes_group"));
}

// A record that holds nothing but blanks, as spreadsheets write for formatted empty rows.
bool isBlankRecord(const QStringList& fields)
{
    for (const QString& field : fields) {
        if (!field.trimmed().isEmpty())
            return false;
    }
    return true;
}

// Reference parts of a list; the whole text when no part is left. Our files join references
// with ";", other tools (KiCad, JLCPCB) with "," or ", "; no reference holds either, or a blank.
QStringList referenceParts(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[;,\\s]+"));
    QStringList parts = text.split(separators, Qt::SkipEmptyParts);
    if (parts.isEmpty())
        parts.append(text);
    return parts;
}

// The BOM data a component carries: its own entry (componentBomKey), else its group's.
BomMeta groupedBomEntryOf(const Project& project, const Component& c)
{
    const auto own = project.bomMeta.constFind(componentBomKey(c));
    return own != project.bomMeta.constEnd() ? own.value() : project.bomMeta.value(componentGroupKey(c));
}

} // namespace

// Value text before a "|", trimmed; the rest, with further bars as blanks, is the voltage.
void splitValueAndVoltage(const QString& field, QString* value, QString* voltage)
{
    const qsizetype bar = field.indexOf(QLatin1Char('|'));
    if (bar < 0) {
        *value = field.trimmed();
        voltage->clear();
        return;
    }
    *value = field.left(bar).trimmed();
    QString rest = field.mid(bar + 1);
    rest.replace(QLatin1Char('|'), QLatin1Char(' '));
    *voltage = rest.simplified();
}

QString csvField(const QString& text)
{
    const bool guard = needsCsvFormulaGuard(text);
    // A carriage return is quoted too: readers end a line at a lone one.
    if (!guard && !text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + (guard ? QStringLiteral("'") : QString()) + quoted + QLatin1Char('"');
}

QStringList splitCsvLine(const QString& line)
{
    qsizetype pos = 0;
    return parseCsvRecord(line, pos, false);
}

QString decodeCsvBytes(const QByteArray& bytes)
{
    // A byte-order mark names its encoding (spreadsheets save "Unicode" text as UTF-16).
    const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(bytes);
    if (marked && *marked != QStringConverter::Utf8) {
        QStringDecoder decoder(*marked);
        const QString text = decoder.decode(bytes);
        if (!decoder.hasError())
            return text;
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // Not UTF-8: a spreadsheet's ANSI export. Latin-1 keeps its "µ", "±" and "°" readable
    // where UTF-8 decoding would turn them into replacement characters.
    return QString::fromLatin1(bytes);
}

QChar csvSeparatorOf(const QString& headerLine)
{
    // Spreadsheets in locales with a decimal comma separate fields with ";", and "text" exports
    // with tabs: a header that no comma splits says which by the one it holds more of.
    const QStringList byComma = splitCsvLine(headerLine);
    if (byComma.size() > 1)
        return QLatin1Char(',');
    const qsizetype semicolons = headerLine.count(QLatin1Char(';'));
    const qsizetype tabs = headerLine.count(QLatin1Char('\t'));
    if (tabs > semicolons)
        return QLatin1Char('\t');
    if (semicolons > 0)
        return QLatin1Char(';');
    return QLatin1Char(',');
}

QString normalizedCsvHeader(const QString& headerLine)
{
    qsizetype pos = 0;
    QStringList fields = parseCsvRecord(headerLine, pos, false, csvSeparatorOf(headerLine));
    for (QString& field : fields)
        field = field.trimmed().toLower();
    return fields.join(QLatin1Char(','));
}

CsvRecordReader::CsvRecordReader(QString text, int rowLimit)
    : m_text(std::move(text))
    , m_rowLimit(rowLimit)
{
    QStringView view(m_text);
    if (view.startsWith(QChar(0xFEFF)))
        m_pos = 1;
    // The header is the first line that is not blank, whatever it holds.
    while (m_pos < view.size()) {
        qsizetype end = m_pos;
        while (end < view.size() && view.at(end) != QLatin1Char('\n') && view.at(end) != QLatin1Char('\r'))
            ++end;
        m_header = view.mid(m_pos, end - m_pos).toString();
        m_pos = end;
        if (m_pos < view.size() && view.at(m_pos) == QLatin1Char('\r'))
            ++m_pos;
        if (m_pos < view.size() && view.at(m_pos) == QLatin1Char('\n'))
            ++m_pos;
        if (!m_header.trimmed().isEmpty())
            break;
    }
    m_separator = csvSeparatorOf(m_header);
    m_headerKey = normalizedCsvHeader(m_header);
}

bool CsvRecordReader::next(QStringList* fields)
{
    const QStringView view(m_text);
    while (m_pos < view.size()) {
        const qsizetype start = m_pos;
        bool openQuote = false;
        QStringList record =
            parseCsvRecord(view, m_pos, true, m_separator, m_quotesSpanLines, &openQuote, kMaxCsvFields);
        // A quote never closed would swallow the rest of the file: it ends at its line instead, and
        // so does every quote after it, so that no later record reads to the end of the text again.
        if (openQuote) {
            m_quotesSpanLines = false;
            m_pos = start;
            record = parseCsvRecord(view, m_pos, true, m_separator, false, nullptr, kMaxCsvFields);
        }
        // Blank lines, rows of nothing but empty cells, and the header repeated (as in exports
        // pasted one after another) are not data.
        if (isBlankRecord(record))
            continue;
        QStringList key = record;
        for (QString& field : key)
            field = field.trimmed().toLower();
        if (key.join(QLatin1Char(',')) == m_headerKey)
            continue;
        if (m_rowLimit >= 0 && m_rows >= m_rowLimit) {
            m_error = QStringLiteral("it has more than %1 rows, the most one BOM file may hold").arg(m_rowLimit);
            m_pos = view.size();
            return false;
        }
        // No field longer than a document may hold goes on into one.
        for (qsizetype i = 0; i < record.size(); ++i) {
            if (const QString problem = fileTextProblem(record.at(i).size()); !problem.isEmpty()) {
                m_error = QStringLiteral("row %1, field %2 is %3").arg(m_rows + 1).arg(i + 1).arg(problem);
                m_pos = view.size();
                return false;
            }
        }
        ++m_rows;
        *fields = std::move(record);
        return true;
    }
    return false;
}

QList<QStringList> readCsvRecords(const QString& text, QString* headerLine)
{
    CsvRecordReader reader(text);
    if (headerLine)
        *headerLine = reader.headerLine();
    QList<QStringList> rows;
    QStringList fields;
    while (reader.next(&fields))
        rows.append(std::move(fields));
    return rows;
}

bool readBomCsvText(const QString& path, QString* text, QString* error)
{
    // Only bounded regular files: a FIFO or device given as a BOM must not block the reader.
    const auto fail = [&](const QString& reason) {
        if (error)
            *error = QStringLiteral("Cannot open BOM '%1': %2").arg(path, reason);
        return false;
    };
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return fail(QStringLiteral("not a regular file"));
    if (!info.exists())
        return fail(QStringLiteral("No such file or directory"));
    if (info.size() > kMaxBomCsvBytes)
        return fail(bomTooLargeReason());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    // The file may have grown since it was measured: never read past the limit.
    QByteArray bytes = readAtMost(&file, kMaxBomCsvBytes);
    if (file.error() != QFileDevice::NoError)
        return fail(file.errorString());
    if (bytes.size() > kMaxBomCsvBytes)
        return fail(bomTooLargeReason());
    *text = decodeCsvBytes(bytes);
    return true;
}

RefdesParts splitRefdes(const QString& reference)
{
    RefdesParts parts;
    qsizetype i = 0;
    const qsizetype n = reference.size();
    while (i < n && reference.at(i).isLetter())
        ++i;
    parts.prefix = reference.left(i);
    const qsizetype digitsStart = i;
    while (i < n && reference.at(i).isDigit())
        ++i;
    if (i > digitsStart) {
        bool ok = false;
        const int number = QStringView(reference).mid(digitsStart, i - digitsStart).toInt(&ok, 10);
        parts.number = ok ? number : -1;
    }
    parts.suffix = reference.mid(i);
    return parts;
}

bool refdesLessThan(const QString& a, const QString& b)
{
    const RefdesParts pa = splitRefdes(a);
    const RefdesParts pb = splitRefdes(b);
    if (pa.prefix != pb.prefix)
        return pa.prefix < pb.prefix;
    if (pa.number != pb.number)
        return pa.number < pb.number;
    return pa.suffix < pb.suffix;
}

QString classForBomReference(const QString& reference)
{
    const QString t = reference.trimmed();
    qsizetype i = 0;
    while (i < t.size() && t.at(i).isLetter())
        ++i;
    const QString letters = t.left(i).toUpper();
    static const QHash<QString, QString> table = {
        {QStringLiteral("R"), QStringLiteral("resistor")},
        {QStringLiteral("RV"), QStringLiteral("potentiometer")},
        {QStringLiteral("C"), QStringLiteral("capacitor")},
        {QStringLiteral("L"), QStringLiteral("inductor")},
        {QStringLiteral("FB"), QStringLiteral("ferrite-bead")},
        {QStringLiteral("D"), QStringLiteral("diode-uni")},
        {QStringLiteral("Q"), QStringLiteral("transistor")},
        {QStringLiteral("F"), QStringLiteral("fuse")},
        {QStringLiteral("Y"), QStringLiteral("crystal")},
        {QStringLiteral("T"), QStringLiteral("transformer")},
        {QStringLiteral("K"), QStringLiteral("relay")},
        {QStringLiteral("SW"), QStringLiteral("switch")},
        {QStringLiteral("J"), QStringLiteral("connector")},
        {QStringLiteral("U"), QStringLiteral("ic")},
        // Plugs, connectors and jumpers as other schools name them: a pin header, not a chip.
        {QStringLiteral("P"), QStringLiteral("connector")},
        {QStringLiteral("CN"), QStringLiteral("connector")},
        {QStringLiteral("JP"), QStringLiteral("connector")},
        // Switches and buttons, thermistors (resistors of a kind), electrolytics and crystals
        // as other schools letter them.
        {QStringLiteral("S"), QStringLiteral("switch")},
        {QStringLiteral("BTN"), QStringLiteral("switch")},
        {QStringLiteral("TH"), QStringLiteral("resistor")},
        {QStringLiteral("RT"), QStringLiteral("resistor")},
        {QStringLiteral("NTC"), QStringLiteral("resistor")},
        {QStringLiteral("CP"), QStringLiteral("capacitor")},
        {QStringLiteral("CE"), QStringLiteral("capacitor")},
        {QStringLiteral("XTAL"), QStringLiteral("crystal")},
    };
    return table.value(letters);
}

QString classForBomRow(const QString& reference, const QString& value, const QString& footprint,
                       const QString& description)
{
    // A word of its own: "Red LED", "LED_SMD:LED_0805_2012Metric", "LEDs", not "SLED" or "LEDGER".
    static const QRegularExpression led(QStringLiteral("(?:^|[^A-Za-z])LEDs?(?:$|[^A-Za-z])|light[ -]emitting"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tvs(QStringLiteral("(?:^|[^A-Za-z])TVS(?:$|[^A-Za-z])|transient voltage"),
                                        QRegularExpression::CaseInsensitiveOption);
    // A crystal or resonator by name or footprint, or a value that is only a frequency.
    static const QRegularExpression crystal(
        QStringLiteral("crystal|\\bxtal|resonator|(?:^|:)Crystal_|\\bHC-?49|^\\d+(?:\\.\\d+)?\\s*[kM]?Hz$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression switchWords(
        QStringLiteral("\\bswitch|\\bSW_|tactile|push\\s?button|\\bbutton\\b|\\bSPST\\b|\\bSPDT\\b|"
                       "\\bDPDT\\b|(?:^|:)Button_Switch"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression thermistor(QStringLiteral("thermistor|\\bNTC\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
    const QString cls = classForBomReference(reference);
    const RefdesParts parts = splitRefdes(reference.trimmed());
    if (parts.prefix.compare(QLatin1String("LED"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("led");
    const auto says = [&](const QRegularExpression& pattern) {
        return pattern.match(value).hasMatch() || pattern.match(footprint).hasMatch() ||
            pattern.match(description).hasMatch();
    };
    // A "Q1" that is a 16 MHz crystal; letters no table knows ("X1", "B1", "TH") by what the row
    // says of itself. An IC's description may name a crystal or a switch it drives: "U" stays.
    if ((cls.isEmpty() || cls == QLatin1String("transistor")) && says(crystal))
        return QStringLiteral("crystal");
    if (cls.isEmpty() && says(switchWords))
        return QStringLiteral("switch");
    if (cls.isEmpty() && says(thermistor))
        return QStringLiteral("resistor");
    if (cls != QLatin1String("diode-uni"))
        return cls;
    for (const QString& text : {value, footprint, description}) {
        if (led.match(text).hasMatch())
            return QStringLiteral("led");
    }
    for (const QString& text : {value, description}) {
        if (tvs.match(text).hasMatch())
            return QStringLiteral("diode-bi");
    }
    return cls;
}

QString netlistFileStem(const QString& netlistPath)
{
    QString stem = QFileInfo(netlistPath).completeBaseName();
    if (stem.endsWith(QLatin1String(".netlist"), Qt::CaseInsensitive))
        stem.chop(8);
    return stem;
}

QString bomCsvPathFor(const QString& netlistPath)
{
    if (netlistPath.isEmpty())
        return QString();
    const QFileInfo info(netlistPath);
    return QDir(info.absolutePath()).filePath(netlistFileStem(netlistPath) + QStringLiteral(".bom.csv"));
}

QString priceSnapshotsToCompactJson(const QList<PriceSnapshot>& snapshots)
{
    if (snapshots.isEmpty())
        return QString();
    return QString::fromUtf8(QJsonDocument(priceSnapshotsJson(snapshots)).toJson(QJsonDocument::Compact));
}

QList<PriceSnapshot> priceSnapshotsFromJson(const QString& text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    return doc.isArray() ? readPriceSnapshots(doc.array()) : QList<PriceSnapshot>();
}

static QString csvText(const QString& header, const QList<QStringList>& rows)
{
    QString text = header + QLatin1Char('\n');
    for (const QStringList& row : rows) {
        text += row.join(QLatin1Char(','));
        text += QLatin1Char('\n');
    }
    return text;
}

bool writeCsvAtomically(const QString& path, const QString& header, const QList<QStringList>& rows,
                        const QString& openFailure, const QString& commitFailure, QString* error)
{
    const QString text = csvText(header, rows);
    const auto message = [&](SaveStep step, const QString& reason) {
        // A short write means the file could not be completed: reported as a failed commit.
        return step == SaveStep::Open ? openFailure.arg(path, reason) : commitFailure.arg(reason);
    };
    return saveBytesAtomically(path, text.toUtf8(), message, error);
}

QByteArray groupedBomCsvBytes(const Project& project)
{
    // One line per class, value and the BOM data its parts carry: parts of one value whose
    // footprints or part numbers differ are lines of their own, and no line writes one part's
    // data for another.
    struct Line
    {
        QString value;
        QStringList fields; // Footprint, MPN, Description, Datasheet, MfgId, PriceSnapshot, PriceSource, Website
        QStringList references;
        int quantity = 0;
        // The units met so far of the part a reference and lib id stand for.
        QHash<QString, QSet<int>> unitsOf;
    };
    QHash<QString, int> lineIndex;
    QList<Line> lines;
    for (const Component& c : project.components) {
        if (staysOutOfBom(c.cls) || c.refdes.isEmpty())
            continue;
        const BomMeta meta = groupedBomEntryOf(project, c);
        // A key the program made stands where an MPN goes but names no part.
        const QString mpn = isMpnStandIn(c, meta.mpn) ? QString() : meta.mpn;
        const QStringList fields{meta.footprint,      mpn,
                                 meta.description,    meta.datasheet,
                                 meta.manufacturerId, priceSnapshotsToCompactJson(meta.priceSnapshots),
                                 meta.priceSource,    meta.website};
        const QString key = componentGroupKey(c) + QChar(0x1F) + fields.join(QChar(0x1F));
        auto it = lineIndex.constFind(key);
        if (it == lineIndex.constEnd()) {
            it = lineIndex.insert(key, int(lines.size()));
            lines.append({c.value, fields, {}, 0, {}});
        }
        Line& line = lines[it.value()];
        line.references.append(c.refdes);
        // Another unit of a part already counted is the same part; the same unit twice is two.
        QSet<int>& units = line.unitsOf[c.refdes + QLatin1Char('\n') + c.symbolRef];
        if (units.isEmpty() || units.contains(c.unit)) {
            units = {c.unit};
            ++line.quantity;
        } else {
            units.insert(c.unit);
        }
    }

    QList<QStringList> rows;
    rows.reserve(lines.size());
    for (const Line& line : std::as_const(lines)) {
        QStringList refs = line.references;
        refs.removeDuplicates();
        std::stable_sort(refs.begin(), refs.end(), refdesLessThan);
        const QStringList& f = line.fields;
        rows.append({csvField(refs.join(QLatin1Char(';'))), csvField(line.value), csvField(f.at(0)), csvField(f.at(1)),
                     csvField(f.at(2)), csvField(f.at(3)), QString::number(line.quantity), csvField(f.at(4)),
                     csvField(f.at(5)), csvField(f.at(6)), csvField(f.at(7))});
    }
    return csvText(groupedBomHeader, rows).toUtf8();
}

bool Project::exportBomCsv(const QString& path, QString* error) const
{
    const auto message = [&](SaveStep step, const QString& reason) {
        // A short write means the file could not be completed: reported as a failed commit.
        return step == SaveStep::Open ? QStringLiteral("Cannot open BOM '%1' for write: %2").arg(path, reason)
                                      : QStringLiteral("BOM commit failed: %1").arg(reason);
    };
    return saveBytesAtomically(path, groupedBomCsvBytes(*this), message, error);
}

namespace {

// The rows of a grouped file into `read`, each as the writer took it: under the entry every part
// its references name is read from (its own, componentBomKey, when the project has one, else its
// group's), or under its group key when it names no part of that class and value. An entry two
// rows claim with different data is left as it was. The fields the file does not carry (notes,
// storage library) stay as the entry had them.
void storeGroupedRows(const QHash<QString, QList<std::pair<BomMeta, QStringList>>>& groupedRows, const Project& project,
                      QMap<QString, BomMeta>& read)
{
    QHash<QString, QList<int>> partsByRef;
    for (int i = 0; i < project.components.size(); ++i)
        partsByRef[project.components.at(i).refdes].append(i);
    QMap<QString, BomMeta> claimed;
    QSet<QString> claimedTwice;
    for (auto group = groupedRows.cbegin(); group != groupedRows.cend(); ++group) {
        for (const auto& [meta, references] : group.value()) {
            QSet<QString> targets;
            for (const QString& reference : references) {
                for (int index : partsByRef.value(reference.trimmed())) {
                    const Component& c = project.components.at(index);
                    if (componentGroupKey(c) != group.key())
                        continue;
                    const QString own = componentBomKey(c);
                    targets.insert(project.bomMeta.contains(own) ? own : group.key());
                }
            }
            if (targets.isEmpty())
                targets.insert(group.key());
            for (const QString& target : std::as_const(targets)) {
                const auto taken = claimed.constFind(target);
                if (taken != claimed.constEnd() && !(taken.value() == meta))
                    claimedTwice.insert(target);
                claimed.insert(target, meta);
            }
        }
    }
    for (auto it = claimed.cbegin(); it != claimed.cend(); ++it) {
        if (claimedTwice.contains(it.key()))
            continue;
        BomMeta entry = project.bomMeta.value(it.key());
        const BomMeta& row = it.value();
        entry.footprint = row.footprint;
        entry.mpn = row.mpn;
        entry.description = row.description;
        entry.datasheet = row.datasheet;
        entry.manufacturerId = row.manufacturerId;
        entry.priceSnapshots = row.priceSnapshots;
        entry.priceSource = row.priceSource;
        entry.website = row.website;
        read.insert(it.key(), entry);
    }
}

// Reads the rows of a grouped or pipeline BOM into project.bomMeta; false with the reason in
// `error` when the reader stopped early.
bool storeBomCsvRows(CsvRecordReader& reader, const QString& name, Project& project, int* stored, QString* error,
                     QString* warning)
{
    const bool pipeline = isPipelineHeader(normalizedCsvHeader(reader.headerLine()));

    // Reference -> class of the first component carrying it with a class.
    QHash<QString, QString> classByRef;
    if (!pipeline) {
        for (const Component& c : project.components) {
            if (!c.cls.isEmpty() && !classByRef.contains(c.refdes))
                classByRef.insert(c.refdes, c.cls);
        }
    }

    // Filled aside: a file refused part-way leaves no BOM data behind.
    QMap<QString, BomMeta> read;
    // Rows of a grouped file by group key, with the references they name: the writer gives the
    // parts of one value whose data differ lines of their own.
    QHash<QString, QList<std::pair<BomMeta, QStringList>>> groupedRows;
    ControlCharacterScrub scrub;
    int count = 0;
    QStringList row;
    while (reader.next(&row)) {
        if (row.size() < 3)
            continue;
        const BomRowFields f(row, scrub);
        BomMeta meta;
        QString cls;
        QString value;
        QStringList references;
        if (pipeline) {
            cls = f.name(1, QStringLiteral("class"));
            value = f.name(2, QStringLiteral("value"));
            meta.footprint = f.name(4, QStringLiteral("footprint"));
            meta.mpn = f.name(5, QStringLiteral("part number"));
            meta.notes = f.text(6, QStringLiteral("note"));
        } else {
            value = f.name(1, QStringLiteral("value"));
            meta.footprint = f.name(2, QStringLiteral("footprint"));
            meta.mpn = f.name(3, QStringLiteral("part number"));
            meta.description = f.text(4, QStringLiteral("description"));
            meta.datasheet = f.name(5, QStringLiteral("datasheet"));
            meta.manufacturerId = f.name(7, QStringLiteral("manufacturer"));
            const QString snapshots = fieldAt(row, 8);
            if (!snapshots.isEmpty()) {
                meta.priceSnapshots = priceSnapshotsFromJson(snapshots);
                for (PriceSnapshot& snapshot : meta.priceSnapshots)
                    scrub.strip(snapshot);
            }
            meta.priceSource = f.name(9, QStringLiteral("price source"));
            meta.website = f.name(10, QStringLiteral("website"));
            references = referenceParts(f.name(0, QStringLiteral("reference")));
            for (const QString& part : std::as_const(references)) {
                const auto it = classByRef.constFind(part.trimmed());
                if (it != classByRef.constEnd()) {
                    cls = it.value();
                    break;
                }
            }
        }
        if (cls.isEmpty())
            continue;
        const qsizetype bar = value.indexOf(QLatin1Char('|'));
        if (bar >= 0)
            value = value.left(bar).trimmed();
        if (pipeline)
            read.insert(bomGroupKey(cls, value), meta);
        else
            groupedRows[bomGroupKey(cls, value)].append({meta, references});
        ++count;
    }
    storeGroupedRows(groupedRows, project, read);
    if (!reader.errorString().isEmpty()) {
        if (error)
            *error = QStringLiteral("Cannot read BOM '%1': %2").arg(name, reader.errorString());
        return false;
    }
    for (auto it = read.cbegin(); it != read.cend(); ++it)
        project.bomMeta.insert(it.key(), it.value());
    if (stored)
        *stored = count;
    appendWarning(warning, scrub.warning());
    return true;
}

// The sheet layout's component of one row, or none when the row names no reference.
std::optional<std::pair<Component, BomMeta>> sheetRowComponent(const BomRowFields& f)
{
    const QString ref = f.name(0, QStringLiteral("reference"));
    if (ref.isEmpty())
        return std::nullopt;
    QString cls = f.name(1, QStringLiteral("class")).toLower();
    if (cls.isEmpty())
        cls = classForBomReference(ref);
    if (cls.isEmpty())
        cls = QStringLiteral("ic");
    Component c;
    splitValueAndVoltage(f.name(2, QStringLiteral("value")), &c.value, &c.voltage);
    BomMeta meta;
    meta.mpn = f.name(3, QStringLiteral("part number"));
    meta.storageLibrary = f.name(5, QStringLiteral("library"));
    meta.footprint = f.name(6, QStringLiteral("footprint"));
    meta.description = f.text(7, QStringLiteral("description"));
    meta.datasheet = f.name(8, QStringLiteral("datasheet"));
    meta.manufacturerId = f.name(9, QStringLiteral("manufacturer"));
    meta.website = f.name(10, QStringLiteral("website"));

    c.cls = cls;
    c.refdes = ref;
    c.ownMpn = meta.mpn;
    c.symbolRef = f.name(4, QStringLiteral("symbol"));
    bool xOk = false, yOk = false;
    const double x = f.name(11, QStringLiteral("X")).toDouble(&xOk);
    const double y = f.name(12, QStringLiteral("Y")).toDouble(&yOk);
    if (xOk && yOk && std::isfinite(x) && std::isfinite(y))
        c.xy = QPointF(x, y);
    bool rOk = false;
    const int rotation = f.name(13, QStringLiteral("rotation")).toInt(&rOk);
    c.rotation = rOk ? normalizedDegrees(rotation) : 0;
    c.mirrored = f.name(14, QStringLiteral("mirrored")) == QLatin1String("1");
    c.userAdded = true;
    return std::pair{c, meta};
}

} // namespace

QString BomRowFields::read(int index, const QString& what, TextKind kind) const
{
    if (index < 0 || index >= m_row.size())
        return QString();
    QString field = m_row.at(index);
    m_scrub.strip(field, what, kind);
    return field.trimmed();
}

QString bomCellForMessage(const QString& cell)
{
    constexpr qsizetype kShown = 40;
    QString shown = cell.left(kShown);
    stripControlCharacters(shown);
    return cell.size() > kShown ? shown + QStringLiteral("...") : shown;
}

QString bomReferenceBudgetMessage(int row, const QString& cell)
{
    return QStringLiteral("Row %1 (%2): the BOM lists more than %3 references (ranges written out), the most one "
                          "import takes; nothing was imported.")
        .arg(row)
        .arg(bomCellForMessage(cell))
        .arg(kMaxBomReferences);
}

QString bomEmptiedReferenceNote(int row)
{
    return QStringLiteral("Row %1 was skipped: its reference holds nothing but control characters.").arg(row);
}

bool loadBomCsvSidecar(const QString& path, Project& project, int* stored, QString* error, QString* warning)
{
    if (stored)
        *stored = 0;
    QString text;
    if (!readBomCsvText(path, &text, error))
        return false;
    CsvRecordReader reader(std::move(text), kMaxBomCsvRows);
    return storeBomCsvRows(reader, path, project, stored, error, warning);
}

bool loadBomCsvSidecarBytes(const QByteArray& bytes, const QString& name, Project& project, int* stored, QString* error,
                            QString* warning)
{
    if (stored)
        *stored = 0;
    if (bytes.size() > kMaxBomCsvBytes) {
        if (error)
            *error = QStringLiteral("Cannot open BOM '%1': %2").arg(name, bomTooLargeReason());
        return false;
    }
    CsvRecordReader reader(decodeCsvBytes(bytes), kMaxBomCsvRows);
    return storeBomCsvRows(reader, name, project, stored, error, warning);
}

bool importBomListCsv(const QString& path, Project& project, int* added, QString* error, QStringList* notes)
{
    if (added)
        *added = 0;
    QString text;
    if (!readBomCsvText(path, &text, error))
        return false;
    CsvRecordReader reader(std::move(text), kMaxBomCsvRows);
    const QString header = reader.headerLine();
    const auto stoppedEarly = [&] {
        if (reader.errorString().isEmpty())
            return false;
        if (error)
            *error = QStringLiteral("Cannot read BOM '%1': %2").arg(path, reader.errorString());
        return true;
    };
    // Compared field by field, so that a header whose names were quoted or padded by a
    // spreadsheet still selects its layout.
    const QString h = normalizedCsvHeader(header);
    const bool pipeline = isPipelineHeader(h);
    const bool sheet = h.startsWith(QLatin1String("reference,class,value,mpn,symbol"));
    const bool grouped = h.startsWith(QLatin1String("reference,value,footprint,mpn,description,datasheet,qty"));
    int count = 0;
    if (!pipeline && !sheet && !grouped) {
        if (header.trimmed().isEmpty())
            return true;
        qsizetype pos = 0;
        const BomColumns columns =
            bomColumnsOf(parseCsvRecord(header, pos, false, csvSeparatorOf(header), true, nullptr, kMaxCsvFields));
        if (columns.reference < 0) {
            if (error) {
                *error = QStringLiteral("The header names no reference column (looked for %1).")
                             .arg(bomReferenceColumnNames().join(QStringLiteral(", ")));
            }
            return false;
        }
        const qsizetype before = project.components.size();
        if (!importBomRowsByHeader(columns, reader, project, &count, error, notes))
            return false;
        if (stoppedEarly())
            return false;
        if (added)
            *added = int(project.components.size() - before);
        return true;
    }

    ControlCharacterScrub scrub;
    QStringList skipped;
    QList<std::pair<Component, BomMeta>> made;
    QStringList row;
    while (reader.next(&row)) {
        if (row.size() < 3)
            continue;
        const BomRowFields f(row, scrub);
        if (holdsOnlyControlCharacters(row.at(0))) {
            skipped.append(bomEmptiedReferenceNote(reader.rowNumber()));
            continue;
        }
        if (sheet) {
            std::optional<std::pair<Component, BomMeta>> read = sheetRowComponent(f);
            if (!read)
                continue;
            if (count >= kMaxBomReferences) {
                if (error)
                    *error = bomReferenceBudgetMessage(reader.rowNumber(), fieldAt(row, 0));
                return false;
            }
            read->first.detIndex = count++;
            made.append(std::move(*read));
            continue;
        }

        const QString refs = f.name(0, QStringLiteral("reference"));
        QString cls;
        BomMeta meta;
        QString value, voltage;
        if (pipeline) {
            cls = f.name(1, QStringLiteral("class"));
            splitValueAndVoltage(f.name(2, QStringLiteral("value")), &value, &voltage);
            meta.footprint = f.name(4, QStringLiteral("footprint"));
            meta.mpn = f.name(5, QStringLiteral("part number"));
            meta.notes = f.text(6, QStringLiteral("note"));
        } else {
            cls = classForBomReference(referenceParts(refs).first());
            splitValueAndVoltage(f.name(1, QStringLiteral("value")), &value, &voltage);
            meta.footprint = f.name(2, QStringLiteral("footprint"));
            meta.mpn = f.name(3, QStringLiteral("part number"));
            meta.description = f.text(4, QStringLiteral("description"));
            meta.datasheet = f.name(5, QStringLiteral("datasheet"));
            meta.manufacturerId = f.name(7, QStringLiteral("manufacturer"));
            meta.priceSource = f.name(9, QStringLiteral("price source"));
            meta.website = f.name(10, QStringLiteral("website"));
        }
        if (cls.isEmpty())
            cls = QStringLiteral("ic");
        for (const QString& part : referenceParts(refs)) {
            const QString ref = part.trimmed();
            if (ref.isEmpty())
                continue;
            if (count >= kMaxBomReferences) {
                if (error)
                    *error = bomReferenceBudgetMessage(reader.rowNumber(), fieldAt(row, 0));
                return false;
            }
            Component c;
            c.cls = cls;
            c.refdes = ref;
            c.value = value;
            c.voltage = voltage;
            c.ownMpn = meta.mpn;
            c.detIndex = count++;
            made.append({c, meta});
        }
    }
    if (stoppedEarly())
        return false;
    // The sheet layout keeps a group's first entry, the others its last.
    appendImportedRows(project, made, !sheet);
    if (notes) {
        notes->append(skipped);
        if (const QString warning = scrub.warning(); !warning.isEmpty())
            notes->append(warning);
    }
    if (added)
        *added = count;
    return true;
}
