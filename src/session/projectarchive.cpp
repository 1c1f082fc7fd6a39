#include "session/projectarchive.h"

#include "model/bomcsv.h"
#include "model/controlcharacters.h"
#include "model/documentbudget.h"
#include "model/filenames.h"
#include "model/inputbudget.h"
#include "model/inputfile.h"
#include "model/netlistjson.h"
#include "model/netlistload.h"
#include "model/pageframe.h"
#include "model/picturefile.h"
#include "model/project.h"
#include "model/temporaryfolders.h"
#include "model/zipformat.h"
#include "model/zipreader.h"
#include "model/zipwriter.h"
#include "session/archivefiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

const QString kManifestEntry = QStringLiteral("project.json");
const QString kIdeEntry = QStringLiteral("ide.json");
const QString kSheetFolder = QStringLiteral("schematics/");

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// Why an entry the open needs gave nothing, saying what happened to it: missing, damaged (there,
// but not the bytes its record says), or refused (too large for the archive, or unreadable).
QString entryProblem(const QString& path, const ZipReader& reader, const QString& entry, const QString& readError)
{
    switch (reader.lastFailure()) {
    case ZipReadFailure::Damaged:
        return QStringLiteral("Archive entry %1 is damaged: %2").arg(entry, readError);
    case ZipReadFailure::Refused:
        return QStringLiteral("Cannot open archive %1: %2").arg(path, readError);
    case ZipReadFailure::Missing:
    case ZipReadFailure::None:
        break;
    }
    return QStringLiteral("Archive missing %1: %2").arg(entry, readError);
}

QString knownPageSize(const QString& size)
{
    const QString page = normalizedPageSize(size);
    return page.isEmpty() ? kPageA4 : page;
}

// The sanitised base, or base_2, base_3 ... when an earlier sheet of this save took it.
QString uniqueStem(const QString& base, QSet<QString>& taken)
{
    const QString stem = sanitizeFileStem(base);
    QString candidate = stem;
    for (int n = 2; taken.contains(candidate); ++n)
        candidate = stem + QLatin1Char('_') + QString::number(n);
    taken.insert(candidate);
    return candidate;
}

QByteArray encodePng(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

// Exactly the same picture: same size, format, colour table and pixel bytes. Bits past the
// last pixel of a row are not compared, so a padded row never counts as a difference.
bool samePicture(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.format() != b.format() || a.colorTable() != b.colorTable())
        return false;
    const qsizetype rowBits = qsizetype(a.width()) * a.depth();
    const qsizetype fullBytes = rowBits / 8;
    const int restBits = int(rowBits % 8);
    for (int y = 0; y < a.height(); ++y) {
        const uchar* ra = a.constScanLine(y);
        const uchar* rb = b.constScanLine(y);
        if (std::memcmp(ra, rb, size_t(fullBytes)) != 0)
            return false;
        if (restBits != 0) {
            // Packed formats fill a byte from its high bit (Mono) or its low bit (MonoLSB).
            const uchar mask =
                a.format() == QImage::Format_MonoLSB ? uchar((1u << restBits) - 1u) : uchar(0xFFu << (8 - restBits));
            if ((ra[fullBytes] & mask) != (rb[fullBytes] & mask))
                return false;
        }
    }
    return true;
}

// Which picture in memory each backdrop entry was last written from or read into, by archive
// file and entry name: when the entry still holds the same bytes (its CRC-32) and the picture
// is still the same unmodified QImage (its cache key), an automatic save copies the entry without
// decoding it. Only the GUI thread saves and opens, but the lock keeps any other caller safe.
class BackdropMemo
{
public:
    static BackdropMemo& instance()
    {
        static BackdropMemo memo;
        return memo;
    }

    void remember(const QString& archive, const QString& entry, const QImage& image, quint32 crc)
    {
        const QMutexLocker lock(&m_mutex);
        // A few entries per project; the bound only matters over a very long session.
        if (m_written.size() > 1024)
            m_written.clear();
        m_written.insert(key(archive, entry), {image.cacheKey(), crc});
    }

    bool holds(const QString& archive, const QString& entry, const QImage& image, quint32 crc) const
    {
        const QMutexLocker lock(&m_mutex);
        const auto it = m_written.constFind(key(archive, entry));
        return it != m_written.cend() && it->cacheKey == image.cacheKey() && it->crc == crc;
    }

private:
    struct Written
    {
        qint64 cacheKey = 0;
        quint32 crc = 0;
    };
    static QString key(const QString& archive, const QString& entry)
    {
        return QFileInfo(archive).absoluteFilePath() + QChar(0) + entry;
    }

    mutable QMutex m_mutex;
    QHash<QString, Written> m_written;
};

// The archive already at the target path, read during an automatic save so that a sheet's
// unchanged backdrop is copied instead of encoded again.
class PreviousArchive
{
public:
    explicit PreviousArchive(const QString& path)
        : m_path(path)
        , m_reader(path)
    {
        if (!m_reader.ok())
            return;
        const QJsonObject manifest = QJsonDocument::fromJson(m_reader.read(kManifestEntry, nullptr)).object();
        for (const QJsonValue& v : manifest.value(QLatin1String("sheets")).toArray()) {
            const QJsonObject sheet = v.toObject();
            const QString backdrop = sheet.value(QLatin1String("backdrop")).toString();
            if (!backdrop.isEmpty())
                m_sheetByBackdrop.insert(backdrop, sheet.value(QLatin1String("name")).toString());
        }
    }

    // The stored PNG of the same sheet (same entry and name) when it holds exactly image; else
    // empty bytes.
    QByteArray reusablePng(const QString& sheetName, const QString& entry, const QImage& image)
    {
        const auto it = m_sheetByBackdrop.constFind(entry);
        if (it == m_sheetByBackdrop.cend() || *it != sheetName)
            return {};
        // The reader checks the bytes against the directory's CRC-32.
        const QByteArray bytes = m_reader.read(entry, nullptr);
        if (bytes.isEmpty())
            return {};
        if (BackdropMemo::instance().holds(m_path, entry, image, m_reader.index().value(entry).crc32))
            return bytes;
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader reader(&buffer, "PNG");
        // The header's size rules most changed pictures out without decoding them.
        if (reader.size() != image.size())
            return {};
        const QImage previous = reader.read();
        return samePicture(previous, image) ? bytes : QByteArray();
    }

private:
    QString m_path;
    ZipReader m_reader;
    QHash<QString, QString> m_sheetByBackdrop; // backdrop entry -> sheet name
};

// One sheet's entries, complete in memory before the archive file is opened.
struct SheetPayload
{
    QString netlistEntry;
    QString bomEntry;
    QString pngEntry;
    QByteArray netlist;
    QByteArray bom;
    QByteArray png;
    QImage image; // the picture the PNG holds
};

QString jsonString(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toString();
}

// What a loaded sheet holds, element by element: components, pins, nets with their pin
// references and wire points, texts and BOM entries.
qint64 documentElementCount(const Project& doc)
{
    qint64 count = doc.components.size() + doc.nets.size() + doc.textAnnotations.size() + doc.bomMeta.size();
    for (const Component& c : doc.components)
        count += c.pins.size();
    for (const Net& n : doc.nets) {
        count += n.pins.size();
        for (const QList<QPointF>& segment : n.segments)
            count += segment.size();
    }
    return count;
}

// What a sheet holds, charged as the netlist readers charge it when the archive is opened.
void chargeSheet(const QList<Component>& components, const QList<Net>& nets, const QList<TextAnnotation>& texts,
                 const QMap<QString, BomMeta>& bomMeta, DocumentBudget& budget)
{
    using Kind = DocumentBudget::Kind;
    budget.charge(Kind::Components, components.size());
    for (const Component& c : components) {
        budget.charge(Kind::Pins, c.pins.size());
        budget.charge(Kind::Values, c.ocrCandidates.size());
    }
    budget.charge(Kind::Nets, nets.size());
    for (const Net& n : nets) {
        budget.charge(Kind::Values, n.pins.size());
        for (const QList<QPointF>& segment : n.segments)
            budget.charge(Kind::WirePoints, segment.size());
    }
    budget.charge(Kind::Texts, texts.size());
    budget.charge(Kind::BomEntries, bomMeta.size());
    for (const BomMeta& meta : bomMeta) {
        for (const PriceSnapshot& snapshot : meta.priceSnapshots)
            budget.charge(Kind::Values, 1 + snapshot.breaks.size());
    }
}

// Decodes a backdrop entry once its decoded size, measured by the PNG's header before any pixel
// is decoded, is charged to the budget. A missing or undecodable picture leaves no backdrop, as
// ever; a spent budget or a picture past the backdrop limit is an error.
bool readBackdrop(ZipReader& reader, const QString& entry, InputBudget& budget, QImage* image, QString* error)
{
    const QByteArray png = reader.read(entry, nullptr);
    if (budget.exhausted()) {
        *error = budget.errorString();
        return false;
    }
    if (png.isEmpty())
        return true;
    QBuffer buffer;
    buffer.setData(png);
    buffer.open(QIODevice::ReadOnly);
    QImageReader imageReader(&buffer, "PNG");
    const QSize size = imageReader.size();
    if (!size.isValid())
        return true;
    const QImage::Format format = imageReader.imageFormat();
    const qint64 bits =
        format == QImage::Format_Invalid ? 32 : std::max(1, int(QImage::toPixelFormat(format).bitsPerPixel()));
    // Rows are padded to 32 bits.
    const qint64 bytes = (qint64(size.width()) * bits + 31) / 32 * 4 * size.height();
    if (!budget.charge(InputBudget::Kind::BytesDecoded, bytes, entry)) {
        *error = budget.errorString();
        return false;
    }
    if (const QString tooLarge = pictureSizeProblem(entry, size, kMaxBackdropPixels); !tooLarge.isEmpty()) {
        *error = tooLarge;
        return false;
    }
    *image = decodeBackdrop(imageReader);
    return true;
}

} // namespace

bool ProjectArchive::save(QString* error) const
{
    if (!project)
        return fail(error, QStringLiteral("No project"));
    if (path.isEmpty())
        return fail(error, QStringLiteral("Archive path is empty"));

    QList<SheetEntry> sheets = project->sheets;
    if (sheets.isEmpty()) {
        // A document without a sheet list (a fresh import) is saved as its working set.
        SheetEntry main;
        main.name = QStringLiteral("main");
        main.image = project->image;
        main.imagePath = project->imagePath;
        main.components = project->components;
        main.nets = project->nets;
        main.bomMeta = project->bomMeta;
        main.textAnnotations = project->textAnnotations;
        main.uuid = project->uuid;
        sheets.append(main);
    }

    // A project that could not be opened again is not written: the file on disk stays as it was
    // and the work stays in the editor, where parts can be removed or moved to another project.
    DocumentBudget budget;
    for (const SheetEntry& sheet : std::as_const(sheets))
        chargeSheet(sheet.components, sheet.nets, sheet.textAnnotations, sheet.bomMeta, budget);
    if (budget.exceeded())
        return fail(error,
                    QStringLiteral("Cannot save %1: the project would be too large to open again: %2")
                        .arg(path, budget.errorString()));
    // Nor one holding a number or a text its netlist reader refuses.
    if (const QString problem = titleBlockTextProblem(project->titleBlock); !problem.isEmpty())
        return fail(error, QStringLiteral("Cannot save %1: it could not be opened again: %2").arg(path, problem));
    for (const SheetEntry& sheet : std::as_const(sheets)) {
        QString problem = documentNumberProblem(sheet.components, sheet.nets, sheet.textAnnotations);
        if (problem.isEmpty())
            problem = sheetTextProblem(sheet);
        if (!problem.isEmpty())
            return fail(error,
                        QStringLiteral("Cannot save %1: sheet \"%2\" could not be opened again: %3")
                            .arg(path, sheet.name.left(40), problem));
    }

    std::optional<PreviousArchive> previous;
    if (autoSave && QFileInfo(path).isFile())
        previous.emplace(path);

    const QString pageSize = knownPageSize(project->pageSize);
    QSet<QString> takenStems;
    QJsonArray sheetArray;
    QList<SheetPayload> payloads;
    for (int i = 0; i < sheets.size(); ++i) {
        const SheetEntry& sheet = sheets.at(i);
        const QString base = sheet.name.isEmpty() ? QStringLiteral("sheet%1").arg(i + 1) : sheet.name;
        const QString stem = uniqueStem(base, takenStems);
        SheetPayload payload;
        payload.netlistEntry = kSheetFolder + stem + QStringLiteral(".netlist.json");
        payload.bomEntry = kSheetFolder + stem + QStringLiteral(".bom.csv");
        payload.pngEntry = kSheetFolder + stem + QStringLiteral(".png");

        Project doc;
        doc.image = sheet.image;
        doc.imagePath = sheet.imagePath;
        doc.components = sheet.components;
        doc.nets = sheet.nets;
        doc.bomMeta = sheet.bomMeta;
        doc.textAnnotations = sheet.textAnnotations;
        doc.uuid = sheet.uuid;
        doc.nextAnonNetId = project->nextAnonNetId;
        doc.pageSize = pageSize;
        doc.titleBlock = project->titleBlock;

        // Straight into the archive: the same bytes the netlist and BOM files would hold.
        payload.netlist = netlistJsonBytes(doc);
        payload.bom = groupedBomCsvBytes(doc);

        const QString writtenName = sheet.name.isEmpty() ? stem : sheet.name;
        if (!sheet.image.isNull()) {
            if (previous)
                payload.png = previous->reusablePng(writtenName, payload.pngEntry, sheet.image);
            if (payload.png.isEmpty())
                payload.png = encodePng(sheet.image);
            // Dropping the entry would lose the backdrop without a word.
            if (payload.png.isEmpty())
                return fail(error, QStringLiteral("Backdrop encoding failed (%1)").arg(stem));
            payload.image = sheet.image;
        }

        QJsonObject object;
        object.insert(QLatin1String("name"), writtenName);
        object.insert(QLatin1String("netlist"), payload.netlistEntry);
        object.insert(QLatin1String("bom"), payload.bomEntry);
        if (!payload.png.isEmpty())
            object.insert(QLatin1String("backdrop"), payload.pngEntry);
        sheetArray.append(object);
        payloads.append(payload);
    }
    // The old archive must be closed before the new one takes its place.
    previous.reset();

    QJsonObject manifest;
    manifest.insert(QLatin1String("version"), 1);
    manifest.insert(QLatin1String("app_version"), QStringLiteral("kelvora/Durovu5"));
    manifest.insert(QLatin1String("page_size"), pageSize);
    manifest.insert(QLatin1String("sheets"), sheetArray);

    {
        // Everything is in memory by now, so a failure below only ever follows a failed write,
        // and the writer then discards its temporary file instead of committing it; the
        // archive at `path` is replaced only by a complete one.
        ZipWriter writer(path);
        if (!writer.ok())
            return fail(error, QStringLiteral("Cannot create zip %1: %2").arg(path, writer.errorString()));
        if (!writer.addFile(kManifestEntry, QJsonDocument(manifest).toJson(QJsonDocument::Indented)))
            return fail(error, QStringLiteral("zip write project.json failed: %1").arg(writer.errorString()));
        if (!writer.addFile(kIdeEntry, QJsonDocument(ideStateToJson(ide)).toJson(QJsonDocument::Indented)))
            return fail(error, QStringLiteral("zip write ide.json failed: %1").arg(writer.errorString()));
        for (const SheetPayload& p : std::as_const(payloads)) {
            if (!writer.addFile(p.netlistEntry, p.netlist))
                return fail(
                    error,
                    QStringLiteral("zip write netlist failed (%1): %2").arg(p.netlistEntry, writer.errorString()));
            if (!writer.addFile(p.bomEntry, p.bom))
                return fail(error,
                            QStringLiteral("zip write BOM failed (%1): %2").arg(p.bomEntry, writer.errorString()));
            if (!p.png.isEmpty() && !writer.addFile(p.pngEntry, p.png))
                return fail(error,
                            QStringLiteral("zip write backdrop failed (%1): %2").arg(p.pngEntry, writer.errorString()));
        }
        QString finishError;
        if (!writer.finish(&finishError))
            return fail(error, finishError);
    }

    for (const SheetPayload& p : std::as_const(payloads)) {
        if (!p.png.isEmpty())
            BackdropMemo::instance().remember(path, p.pngEntry, p.image, zipCrc32(p.png));
    }
    return true;
}

bool ProjectArchive::open(const QString& path, Project* project, IdeState* ide, QString* error, QString* warning)
{
    if (!project)
        return fail(error, QStringLiteral("No project"));

    if (const QString problem = inputFileProblem(path); !problem.isEmpty())
        return fail(error, QStringLiteral("Cannot open archive %1: %2").arg(path, problem));
    ZipReader reader(path);
    if (!reader.ok())
        return fail(error, QStringLiteral("Cannot open archive %1").arg(path));
    // Everything the open takes out of the archive is charged to one budget proportional to
    // its size.
    InputBudget budget = InputBudget::forArchive(reader.size());
    reader.setBudget(&budget);
    // And what its sheets hold, together, to what one document may hold: a project past that is
    // refused before it is built.
    DocumentBudget documentBudget;

    QString readError;
    const QByteArray manifestBytes = reader.read(kManifestEntry, &readError);
    if (manifestBytes.isEmpty())
        return fail(error, entryProblem(path, reader, kManifestEntry, readError));
    const QJsonDocument manifestDoc = QJsonDocument::fromJson(manifestBytes);
    if (!manifestDoc.isObject())
        return fail(error, QStringLiteral("project.json malformed"));
    const QJsonObject manifest = manifestDoc.object();
    const QJsonArray sheetArray = manifest.value(QLatin1String("sheets")).toArray();
    if (sheetArray.isEmpty())
        return fail(error, QStringLiteral("project.json has no sheets[]"));
    if (sheetArray.size() > kMaxArchiveSheets)
        return fail(error,
                    QStringLiteral("project.json lists %1 sheets; at most %2 can be opened")
                        .arg(sheetArray.size())
                        .arg(kMaxArchiveSheets));

    // An entry named by several sheets is read, decoded and loaded once, and the sheets share
    // the result. Nothing is extracted to disk, so nothing is left behind when the process ends
    // at any point.
    QHash<QString, QByteArray> bomBytesByEntry;
    QString warnings;
    ControlCharacterScrub scrub;
    QHash<QString, Project> docsByEntries; // netlist and BOM entry -> the loaded sheet
    QHash<QString, QImage> imagesByEntry;

    // Filled aside and handed over only when every sheet has loaded.
    Project result = *project;
    result.sheets.clear();
    struct ReadBackdrop
    {
        QString entry;
        QImage image;
        quint32 crc = 0;
    };
    QList<ReadBackdrop> backdrops;
    for (int i = 0; i < sheetArray.size(); ++i) {
        const QJsonObject object = sheetArray.at(i).toObject();
        QString name = jsonString(object, "name");
        scrub.strip(name, QStringLiteral("sheet name"));
        const QString netlistName = jsonString(object, "netlist");
        const QString bomName = jsonString(object, "bom");
        const QString backdropName = jsonString(object, "backdrop");
        for (const QString& entry : {netlistName, bomName, backdropName}) {
            if (!entry.isEmpty() && !isSafeSheetEntryName(entry))
                return fail(error,
                            QStringLiteral("project.json names an unsafe entry \"%1\" "
                                           "(sheet %2); only relative paths inside "
                                           "schematics/ are accepted")
                                .arg(entry)
                                .arg(i + 1));
        }
        if (netlistName.isEmpty())
            return fail(error,
                        QStringLiteral("Netlist load failed (): sheet %1 names no netlist "
                                       "entry")
                            .arg(i + 1));

        const QString docKey = netlistName + QChar(0) + bomName;
        auto docIt = docsByEntries.constFind(docKey);
        if (docIt == docsByEntries.cend()) {
            const QByteArray netlistBytes = reader.read(netlistName, &readError);
            if (netlistBytes.isEmpty())
                return fail(error, entryProblem(path, reader, netlistName, readError));
            if (!bomName.isEmpty() && !bomBytesByEntry.contains(bomName)) {
                // A missing BOM only leaves the BOM data out, and a damaged one says so, unless the
                // archive's budget is spent.
                QString bomError;
                bomBytesByEntry.insert(bomName, reader.read(bomName, &bomError));
                if (budget.exhausted())
                    return fail(error, QStringLiteral("Cannot open archive %1: %2").arg(path, budget.errorString()));
                if (reader.lastFailure() == ZipReadFailure::Damaged || reader.lastFailure() == ZipReadFailure::Refused)
                    appendWarning(&warnings,
                                  QStringLiteral("Archive entry %1 could not be read (%2): the sheet was opened "
                                                 "without its BOM data.")
                                      .arg(bomName, bomError));
            }
            Project doc;
            QString loadError;
            if (!loadNetlistJsonBytes(netlistBytes, bomBytesByEntry.value(bomName), netlistName, doc, documentBudget,
                                      &loadError, &warnings, bomName)) {
                if (documentBudget.exceeded())
                    return fail(error,
                                QStringLiteral("Cannot open archive %1: the project is too large to open: %2")
                                    .arg(path, documentBudget.errorString()));
                return fail(error, QStringLiteral("Netlist load failed (%1): %2").arg(netlistName, loadError));
            }
            if (!budget.charge(InputBudget::Kind::Elements, documentElementCount(doc), netlistName))
                return fail(error, QStringLiteral("Cannot open archive %1: %2").arg(path, budget.errorString()));
            docIt = docsByEntries.insert(docKey, std::move(doc));
        } else {
            // Read once, but every sheet naming the entry holds its own copy once opened, as a
            // save writes it: each is charged, and a project past the budget is refused before
            // its sheets are built.
            chargeSheet(docIt->components, docIt->nets, docIt->textAnnotations, docIt->bomMeta, documentBudget);
            if (documentBudget.exceeded())
                return fail(error,
                            QStringLiteral("Cannot open archive %1: the project is too large to open: %2")
                                .arg(path, documentBudget.errorString()));
        }
        const Project& doc = *docIt;

        QImage image;
        if (!backdropName.isEmpty()) {
            if (imagesByEntry.contains(backdropName)) {
                image = imagesByEntry.value(backdropName);
            } else {
                QString imageError;
                if (!readBackdrop(reader, backdropName, budget, &image, &imageError))
                    return fail(error, QStringLiteral("Cannot open archive %1: %2").arg(path, imageError));
                imagesByEntry.insert(backdropName, image);
                if (!image.isNull())
                    backdrops.append({backdropName, image, reader.index().value(backdropName).crc32});
            }
        }

        SheetEntry entry;
        entry.name = name.isEmpty() ? QStringLiteral("Sheet%1").arg(i + 1) : name;
        entry.image = image;
        entry.components = doc.components;
        entry.nets = doc.nets;
        entry.bomMeta = doc.bomMeta;
        entry.textAnnotations = doc.textAnnotations;
        entry.uuid = doc.uuid;
        result.sheets.append(entry);

        if (i == 0) {
            result.image = entry.image;
            result.imagePath.clear();
            result.components = entry.components;
            result.nets = entry.nets;
            result.bomMeta = entry.bomMeta;
            result.textAnnotations = entry.textAnnotations;
            result.uuid = entry.uuid;
            result.currentSheet = 0;
            result.nextAnonNetId = doc.nextAnonNetId;
            result.titleBlock = doc.titleBlock;
            result.netlistPath.clear();
            result.bomCsvPath.clear();
        } else {
            // Anonymous net numbers stay unique across every sheet of the project.
            result.nextAnonNetId = std::max(result.nextAnonNetId, doc.nextAnonNetId);
        }
    }
    // Archives written before the page size was kept hold none: those pages were A4.
    result.pageSize = knownPageSize(manifest.value(QLatin1String("page_size")).toString());

    std::optional<IdeState> state;
    if (ide) {
        const QByteArray ideBytes = reader.read(kIdeEntry, nullptr);
        if (!ideBytes.isEmpty()) {
            state = *ide;
            QString gridWarning;
            readIdeStateJson(QJsonDocument::fromJson(ideBytes).object(), *state, &gridWarning);
            appendWarning(&warnings, gridWarning);
        }
    }

    *project = std::move(result);
    if (state)
        *ide = std::move(*state);
    appendWarning(&warnings, scrub.warning());
    if (warning)
        *warning = warnings;
    for (const ReadBackdrop& b : std::as_const(backdrops))
        BackdropMemo::instance().remember(path, b.entry, b.image, b.crc);
    return true;
}

int ProjectArchive::removeLeftoverExtractions()
{
    // The shape an earlier version's open left: numbered sheet folders holding only the files it
    // extracted ("sheet.netlist.json", "sheet.bom.csv", or their save files' temporaries), and
    // nothing that is a link.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return removeLeftoverTemporaryFolders(QStringLiteral("kelvora-"), [](const QFileInfo& sheet) {
        if (sheet.isSymLink() || !sheet.isDir() || !digits.match(sheet.fileName()).hasMatch())
            return false;
        const QFileInfoList files =
            QDir(sheet.filePath()).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        return std::all_of(files.cbegin(), files.cend(), [](const QFileInfo& file) {
            return isQuietRegularFile(file) && file.fileName().startsWith(QLatin1String("sheet."));
        });
    });
}
