#include "model/bomcsv.h"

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

// The field state machine shared by the line splitter and the record reader. With
// `stopAtLineEnd` a line break outside quotes ends the record and `pos` is left after it.
// With `quotesSpanLines` false a line break ends the record even inside quotes; `openQuote`
// (when given) tells whether the text ended inside a quoted field.
QStringList parseCsvRecord(QStringView text, qsizetype& pos, bool stopAtLineEnd, QChar separator = QLatin1Char(','),
                           bool quotesSpanLines = true, bool* openQuote = nullptr)
{
    QStringList fields;
    QString field;
    bool inQuotes = false;
    const qsizetype n = text.size();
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
            fields.append(field);
            field.clear();
        } else if (ch == QLatin1Char('"') && field.isEmpty()) {
            inQuotes = true;
        } else {
            field.append(ch);
        }
        ++pos;
    }
    fields.append(field);
    if (openQuote)
        *openQuote = inQuotes;
    return fields;
}

QString fieldAt(const QStringList& fields, int index)
{
    return index < fields.size() ? fields.at(index).trimmed() : QString();
}

bool readCsvFile(const QString& path, QString* header, QList<QStringList>* rows, QString* error)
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
    QByteArray bytes;
    QString reason;
    if (!readInputFile(path, &bytes, &reason))
        return fail(reason);
    *rows = readCsvRecords(decodeCsvBytes(bytes), header);
    return true;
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
    // A carriage return is quoted too: readers end a line at a lone one.
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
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

QList<QStringList> readCsvRecords(const QString& text, QString* headerLine)
{
    QStringView view(text);
    if (view.startsWith(QChar(0xFEFF)))
        view = view.mid(1);
    QList<QStringList> rows;
    // The header is the first line that is not blank, whatever it holds.
    qsizetype pos = 0;
    QString header;
    while (pos < view.size()) {
        qsizetype end = pos;
        while (end < view.size() && view.at(end) != QLatin1Char('\n') && view.at(end) != QLatin1Char('\r'))
            ++end;
        header = view.mid(pos, end - pos).toString();
        pos = end;
        if (pos < view.size() && view.at(pos) == QLatin1Char('\r'))
            ++pos;
        if (pos < view.size() && view.at(pos) == QLatin1Char('\n'))
            ++pos;
        if (!header.trimmed().isEmpty())
            break;
    }
    if (headerLine)
        *headerLine = header;
    const QChar separator = csvSeparatorOf(header);
    const QString headerKey = normalizedCsvHeader(header);
    while (pos < view.size()) {
        const qsizetype start = pos;
        bool openQuote = false;
        QStringList fields = parseCsvRecord(view, pos, true, separator, true, &openQuote);
        // A quote never closed would swallow the rest of the file: it ends at its line instead.
        if (openQuote) {
            pos = start;
            fields = parseCsvRecord(view, pos, true, separator, false);
        }
        // Blank lines, rows of nothing but empty cells, and the header repeated (as in exports
        // pasted one after another) are not data.
        if (isBlankRecord(fields))
            continue;
        QStringList key = fields;
        for (QString& field : key)
            field = field.trimmed().toLower();
        if (key.join(QLatin1Char(',')) == headerKey)
            continue;
        rows.append(std::move(fields));
    }
    return rows;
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
        {QStringLiteral("R"), QStringLiteral("resistor")},      {QStringLiteral("RV"), QStringLiteral("potentiometer")},
        {QStringLiteral("C"), QStringLiteral("capacitor")},     {QStringLiteral("L"), QStringLiteral("inductor")},
        {QStringLiteral("FB"), QStringLiteral("ferrite-bead")}, {QStringLiteral("D"), QStringLiteral("diode-uni")},
        {QStringLiteral("Q"), QStringLiteral("transistor")},    {QStringLiteral("F"), QStringLiteral("fuse")},
        {QStringLiteral("Y"), QStringLiteral("crystal")},       {QStringLiteral("T"), QStringLiteral("transformer")},
        {QStringLiteral("K"), QStringLiteral("relay")},         {QStringLiteral("SW"), QStringLiteral("switch")},
        {QStringLiteral("J"), QStringLiteral("connector")},     {QStringLiteral("U"), QStringLiteral("ic")},
    };
    return table.value(letters);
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
    struct Group
    {
        QString value;
        QStringList references;
        int quantity = 0;
        // The units met so far of the part a reference and lib id stand for.
        QHash<QString, QSet<int>> unitsOf;
    };
    QHash<QString, int> groupIndex;
    QList<QString> keys;
    QList<Group> groups;
    for (const Component& c : project.components) {
        // Power ports are not parts to buy; the test is exact on purpose.
        if (c.cls == QLatin1String("gnd") || c.cls == QLatin1String("pwr") || c.refdes.isEmpty())
            continue;
        const QString key = componentGroupKey(c);
        auto it = groupIndex.constFind(key);
        if (it == groupIndex.constEnd()) {
            it = groupIndex.insert(key, int(groups.size()));
            keys.append(key);
            groups.append({c.value, {}, 0, {}});
        }
        Group& group = groups[it.value()];
        group.references.append(c.refdes);
        // Another unit of a part already counted is the same part; the same unit twice is two.
        QSet<int>& units = group.unitsOf[c.refdes + QLatin1Char('\n') + c.symbolRef];
        if (units.isEmpty() || units.contains(c.unit)) {
            units = {c.unit};
            ++group.quantity;
        } else {
            units.insert(c.unit);
        }
    }

    QList<QStringList> rows;
    rows.reserve(groups.size());
    for (int i = 0; i < groups.size(); ++i) {
        const Group& g = groups.at(i);
        QStringList refs = g.references;
        refs.removeDuplicates();
        std::stable_sort(refs.begin(), refs.end(), refdesLessThan);
        const BomMeta meta = project.bomMeta.value(keys.at(i));
        rows.append({csvField(refs.join(QLatin1Char(';'))), csvField(g.value), csvField(meta.footprint),
                     csvField(meta.mpn), csvField(meta.description), csvField(meta.datasheet),
                     QString::number(g.quantity), csvField(meta.manufacturerId),
                     csvField(priceSnapshotsToCompactJson(meta.priceSnapshots)), csvField(meta.priceSource),
                     csvField(meta.website)});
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

int storeBomCsvRows(const QString& header, const QList<QStringList>& rows, Project& project)
{
    const bool pipeline = isPipelineHeader(normalizedCsvHeader(header));

    // Reference -> class of the first component carrying it with a class.
    QHash<QString, QString> classByRef;
    if (!pipeline) {
        for (const Component& c : project.components) {
            if (!c.cls.isEmpty() && !classByRef.contains(c.refdes))
                classByRef.insert(c.refdes, c.cls);
        }
    }

    int count = 0;
    for (const QStringList& row : rows) {
        if (row.size() < 3)
            continue;
        BomMeta meta;
        QString cls;
        QString value;
        if (pipeline) {
            cls = fieldAt(row, 1);
            value = fieldAt(row, 2);
            meta.footprint = fieldAt(row, 4);
            meta.mpn = fieldAt(row, 5);
            meta.notes = fieldAt(row, 6);
        } else {
            value = fieldAt(row, 1);
            meta.footprint = fieldAt(row, 2);
            meta.mpn = fieldAt(row, 3);
            meta.description = fieldAt(row, 4);
            meta.datasheet = fieldAt(row, 5);
            meta.manufacturerId = fieldAt(row, 7);
            const QString snapshots = fieldAt(row, 8);
            if (!snapshots.isEmpty())
                meta.priceSnapshots = priceSnapshotsFromJson(snapshots);
            meta.priceSource = fieldAt(row, 9);
            meta.website = fieldAt(row, 10);
            for (const QString& part : referenceParts(fieldAt(row, 0))) {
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
        project.bomMeta.insert(bomGroupKey(cls, value), meta);
        ++count;
    }
    return count;
}

} // namespace

bool loadBomCsvSidecar(const QString& path, Project& project, int* stored, QString* error)
{
    if (stored)
        *stored = 0;
    QString header;
    QList<QStringList> rows;
    if (!readCsvFile(path, &header, &rows, error))
        return false;
    const int count = storeBomCsvRows(header, rows, project);
    if (stored)
        *stored = count;
    return true;
}

int loadBomCsvSidecarBytes(const QByteArray& bytes, Project& project)
{
    QString header;
    const QList<QStringList> rows = readCsvRecords(decodeCsvBytes(bytes), &header);
    return storeBomCsvRows(header, rows, project);
}

bool importBomListCsv(const QString& path, Project& project, int* added, QString* error, QStringList* notes)
{
    if (added)
        *added = 0;
    QString header;
    QList<QStringList> rows;
    if (!readCsvFile(path, &header, &rows, error))
        return false;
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
        const BomColumns columns = bomColumnsOf(parseCsvRecord(header, pos, false, csvSeparatorOf(header)));
        if (columns.reference < 0) {
            if (error) {
                *error = QStringLiteral("The header names no reference column (looked for %1).")
                             .arg(bomReferenceColumnNames().join(QStringLiteral(", ")));
            }
            return false;
        }
        const qsizetype before = project.components.size();
        importBomRowsByHeader(columns, rows, project, &count, notes);
        if (added)
            *added = int(project.components.size() - before);
        return true;
    }

    QList<std::pair<Component, BomMeta>> made;
    for (const QStringList& row : rows) {
        if (row.size() < 3)
            continue;
        if (sheet) {
            const QString ref = fieldAt(row, 0);
            if (ref.isEmpty())
                continue;
            QString cls = fieldAt(row, 1).toLower();
            if (cls.isEmpty())
                cls = classForBomReference(ref);
            if (cls.isEmpty())
                cls = QStringLiteral("ic");
            Component c;
            splitValueAndVoltage(fieldAt(row, 2), &c.value, &c.voltage);
            BomMeta meta;
            meta.mpn = fieldAt(row, 3);
            meta.storageLibrary = fieldAt(row, 5);
            meta.footprint = fieldAt(row, 6);
            meta.description = fieldAt(row, 7);
            meta.datasheet = fieldAt(row, 8);
            meta.manufacturerId = fieldAt(row, 9);
            meta.website = fieldAt(row, 10);

            c.cls = cls;
            c.refdes = ref;
            c.ownMpn = meta.mpn;
            c.symbolRef = fieldAt(row, 4);
            bool xOk = false, yOk = false;
            const double x = fieldAt(row, 11).toDouble(&xOk);
            const double y = fieldAt(row, 12).toDouble(&yOk);
            if (xOk && yOk && std::isfinite(x) && std::isfinite(y))
                c.xy = QPointF(x, y);
            bool rOk = false;
            const int rotation = fieldAt(row, 13).toInt(&rOk);
            c.rotation = rOk ? normalizedDegrees(rotation) : 0;
            c.mirrored = fieldAt(row, 14) == QLatin1String("1");
            c.userAdded = true;
            c.detIndex = count++;
            made.append({c, meta});
            continue;
        }

        const QString refs = fieldAt(row, 0);
        QString cls;
        BomMeta meta;
        QString value, voltage;
        if (pipeline) {
            cls = fieldAt(row, 1);
            splitValueAndVoltage(fieldAt(row, 2), &value, &voltage);
            meta.footprint = fieldAt(row, 4);
            meta.mpn = fieldAt(row, 5);
            meta.notes = fieldAt(row, 6);
        } else {
            cls = classForBomReference(referenceParts(refs).first());
            splitValueAndVoltage(fieldAt(row, 1), &value, &voltage);
            meta.footprint = fieldAt(row, 2);
            meta.mpn = fieldAt(row, 3);
            meta.description = fieldAt(row, 4);
            meta.datasheet = fieldAt(row, 5);
            meta.manufacturerId = fieldAt(row, 7);
            meta.priceSource = fieldAt(row, 9);
            meta.website = fieldAt(row, 10);
        }
        if (cls.isEmpty())
            cls = QStringLiteral("ic");
        for (const QString& part : referenceParts(refs)) {
            const QString ref = part.trimmed();
            if (ref.isEmpty())
                continue;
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
    // The sheet layout keeps a group's first entry, the others its last.
    appendImportedRows(project, made, !sheet);
    if (added)
        *added = count;
    return true;
}
