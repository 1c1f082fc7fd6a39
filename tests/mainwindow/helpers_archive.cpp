/*
 * Builds project data and archives for tests, reads them back, and changes the process environment
 * for a limited time. Sample sheets are assembled in a temporary Project, because net naming and
 * netlist output work on a project's working set, and are then copied out or serialised. ZIP
 * helpers go through real files, so a test can build an archive, damage one directory field and
 * write the bytes to disk. The two scoped classes change state of the whole process and put it
 * back in their destructors, so nested ones must end in reverse order. Most file helpers report
 * failure by an empty or false result.
 */
#include "helpers_archive.h"

#include "model/bommeta.h"
#include "model/netlistjson.h"
#include "model/zipreader.h"
#include "model/zipwriter.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdlib>

// The variant feeds names, values and positions: variant 0 gives R1, C1, 1k, VCC0 and SIG_0,
// variant 1 gives R11, C11, 2k, VCC1 and SIG_1. Sheets of different variants thus share no
// reference or net name.
SheetEntry makeSampleSheet(const QString& name, int variant)
{
    Project doc;
    const QString r1 = QStringLiteral("R%1").arg(variant * 10 + 1);
    const QString c1 = QStringLiteral("C%1").arg(variant * 10 + 1);
    const QString value = QStringLiteral("%1k").arg(variant + 1);
    const QString vcc = QStringLiteral("VCC%1").arg(variant);
    const QString sig = QStringLiteral("SIG_%1").arg(variant);

    Component r;
    r.cls = QStringLiteral("resistor");
    r.refdes = r1;
    r.value = value;
    r.symbolRef = QStringLiteral("Device:R");
    r.xy = QPointF(100.0 + variant * 50, 200.0);
    r.rotation = 90;
    r.userAdded = true;
    ComponentPin p1;
    p1.number = QStringLiteral("1");
    p1.net = vcc;
    p1.x = 2.54;
    p1.y = 1.27;
    p1.wireXy = QPointF(100.0 + variant * 50, 180.0);
    p1.edge = PinEdge::Top;
    // A copy, so a field not set again below keeps the first pin's value, here x. The capacitor
    // copies the resistor in the same way and inherits userAdded and the pin edges; a new field
    // set on r also reaches c.
    ComponentPin p2 = p1;
    p2.number = QStringLiteral("2");
    p2.net = sig;
    p2.y = -1.27;
    p2.wireXy = QPointF(100.0 + variant * 50, 220.0);
    p2.edge = PinEdge::Bottom;
    r.pins = {p1, p2};

    Component c = r;
    c.cls = QStringLiteral("capacitor");
    c.refdes = c1;
    c.value = QStringLiteral("100n");
    c.symbolRef = QStringLiteral("Device:C");
    c.xy = QPointF(300.0, 200.0 + variant * 20);
    c.rotation = 0;
    c.mirrored = variant % 2 == 1;
    c.pins[0].net = sig;
    c.pins[0].wireXy = QPointF(300.0, 180.0 + variant * 20);
    // The capacitor's second pin is left unconnected, so it also appears in no net's pin list.
    c.pins[1].net = QString();
    c.pins[1].wireXy = QPointF(300.0, 220.0 + variant * 20);
    doc.components = {r, c};

    Net n1;
    n1.name = vcc;
    n1.userNamed = true;
    n1.showLabel = true;
    n1.labelPos = QPointF(90.0, 170.0);
    // Membership is stored twice, in each pin's net and in each net's pins. The two have to agree,
    // so change both together.
    n1.pins = {{r1, QStringLiteral("1")}};
    n1.segments = {{QPointF(100.0 + variant * 50, 180.0), QPointF(100.0 + variant * 50, 160.0)}};
    Net n2;
    n2.name = sig;
    n2.userNamed = true;
    n2.pins = {{r1, QStringLiteral("2")}, {c1, QStringLiteral("1")}};
    n2.segments = {{QPointF(100.0 + variant * 50, 220.0), QPointF(100.0 + variant * 50, 240.0), QPointF(300.0, 240.0)}};
    doc.nets = {n1, n2};

    BomMeta meta;
    meta.footprint = QStringLiteral("Resistor_SMD:R_0603_1608Metric");
    meta.mpn = QStringLiteral("RC0603FR-07%1L").arg(value);
    // Quotes and commas are characters that a comma-separated format has to quote, so a round trip
    // shows whether they survive.
    meta.description = QStringLiteral("Resistor, \"thick film\", %1").arg(value);
    meta.notes = QStringLiteral("line1, with comma");
    PriceSnapshot offer;
    offer.source = QStringLiteral("Mouser");
    offer.price = 0.012 * (variant + 1);
    offer.currency = QStringLiteral("EUR");
    offer.stock = 1000 * (variant + 1);
    offer.breaks = {{1, 0.1}, {100, 0.012}};
    meta.priceSnapshots = {offer};
    // The key is class and value joined by a bar, "resistor|1k" for variant 0. The capacitor gets
    // no entry.
    doc.bomMeta.insert(QStringLiteral("resistor|") + value, meta);

    TextAnnotation note;
    note.x = 40.0 + variant;
    note.y = 30.0;
    note.text = QStringLiteral("Sheet note %1 – ü").arg(variant);
    note.rotation = 90;
    note.sizeMm = 1.8;
    doc.textAnnotations = {note};

    // Named as a load would name them, so that the sheet reads back exactly.
    doc.assignNetNames();

    // The image is left null, so a sheet has no backdrop until the caller sets one.
    SheetEntry sheet;
    sheet.name = name;
    sheet.components = doc.components;
    sheet.nets = doc.nets;
    sheet.bomMeta = doc.bomMeta;
    sheet.textAnnotations = doc.textAnnotations;
    return sheet;
}

// Colours wrap at 256 and alpha stays between 192 and 255, so no pixel is fully transparent. With
// seed 5 the pixel at (10, 2) is red 75, green 31, blue 25, alpha 243.
QImage makeBackdrop(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(
                x, y,
                qRgba((x * 7 + seed) & 0xFF, (y * 13 + seed) & 0xFF, (x * y + seed) & 0xFF, 255 - ((x + y) & 0x3F)));
    }
    return image;
}

Project makeThreeSheetProject()
{
    Project project;
    SheetEntry a = makeSampleSheet(QStringLiteral("Power supply"), 0);
    SheetEntry b = makeSampleSheet(QStringLiteral("Power_supply"), 1);
    b.image = makeBackdrop(48, 32, 5);
    b.imagePath = QStringLiteral("/nowhere/backdrop.png");
    SheetEntry c = makeSampleSheet(QString(), 2);
    project.sheets = {a, b, c};
    // Must follow the assignment of the sheets, since it takes the working set from that list.
    project.loadSheet(0);
    project.nextAnonNetId = 7;
    project.pageSize = QStringLiteral("A3");
    return project;
}

// The counter and page size are parameters because they belong to the project and a sheet does not
// carry them. The backdrop is not part of these bytes.
QByteArray sheetNetlistBytes(const SheetEntry& sheet, int nextAnonNetId, const QString& pageSize)
{
    Project doc;
    doc.components = sheet.components;
    doc.nets = sheet.nets;
    doc.bomMeta = sheet.bomMeta;
    doc.textAnnotations = sheet.textAnnotations;
    doc.nextAnonNetId = nextAnonNetId;
    doc.pageSize = pageSize;
    return netlistJsonBytes(doc);
}

bool samePixels(const QImage& a, const QImage& b)
{
    // Two null images count as equal, a null and a real one do not.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    // QImage's own comparison treats differing formats as different, so both sides are converted
    // first.
    return a.size() == b.size() && a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}

// A file that cannot be opened and an empty file give the same result.
QByteArray readFileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces existing content. The folder must already exist, as opening a file does not create it.
bool writeFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray buildZip(const ZipEntries& entries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("built.zip"));
    {
        // The inner block destroys the writer before the file is read back.
        ZipWriter writer(path);
        for (const auto& e : entries)
            writer.addFile(e.first, e.second);
        QString error;
        if (!writer.finish(&error))
            return {};
    }
    return readFileBytes(path);
}

ZipEntries readZip(const QString& path)
{
    ZipEntries out;
    ZipReader reader(path);
    if (!reader.ok())
        return out;
    // The index is keyed by name, so the entries are sorted by local header offset to get the
    // order in which they lie in the file.
    QList<QPair<qint64, QString>> byOffset;
    for (auto it = reader.index().cbegin(); it != reader.index().cend(); ++it)
        byOffset.append({it.value().localOffset, it.key()});
    std::sort(byOffset.begin(), byOffset.end());
    for (const auto& e : byOffset)
        out.append({e.second, reader.readStored(e.second, nullptr)});
    return out;
}

bool patchCentralField(QByteArray& zip, const QString& name, int fieldOffset, quint32 value)
{
    const QByteArray rawName = name.toUtf8();
    // The signature may also occur inside an entry's data, so a hit counts only when the name
    // stored there matches too. The search then goes on one byte further.
    for (qsizetype pos = zip.indexOf("PK\x01\x02"); pos >= 0; pos = zip.indexOf("PK\x01\x02", pos + 1)) {
        // A record has 46 fixed bytes before its name. If this hit does not fit, later ones lie
        // even nearer the end, so the search stops.
        if (pos + 46 + rawName.size() > zip.size())
            break;
        const auto* p = reinterpret_cast<const uchar*>(zip.constData() + pos);
        const int nameLength = p[28] | (p[29] << 8);
        if (nameLength != rawName.size() || zip.mid(pos + 46, nameLength) != rawName)
            continue;
        // ZIP fields are little-endian: 0x12345678 is stored as 78 56 34 12. Writing may detach
        // the array, so p must not be used after this.
        for (int i = 0; i < 4; ++i)
            zip[pos + fieldOffset + i] = char((value >> (8 * i)) & 0xFF);
        return true;
    }
    return false;
}

QByteArray manifestJson(const QList<QStringList>& sheets)
{
    static const char* keys[] = {"name", "netlist", "bom", "backdrop"};
    QJsonArray array;
    for (const QStringList& sheet : sheets) {
        QJsonObject o;
        // Values are matched to keys by position: {"Main", "a.json", "", "b.png"} gives name,
        // netlist and backdrop but no bom. Values past the fourth are ignored.
        for (int i = 0; i < sheet.size() && i < 4; ++i) {
            if (!sheet.at(i).isEmpty())
                o.insert(QLatin1String(keys[i]), sheet.at(i));
        }
        array.append(o);
    }
    QJsonObject root;
    root.insert(QLatin1String("version"), 1);
    root.insert(QLatin1String("sheets"), array);
    return QJsonDocument(root).toJson();
}

ScopedTempPath::ScopedTempPath(const QString& folder)
{
    // qgetenv returns an empty array both for an unset variable and for an empty one, so this flag
    // is needed to restore the right state.
    m_had = qEnvironmentVariableIsSet("TMPDIR");
    m_old = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(folder));
}

ScopedTempPath::~ScopedTempPath()
{
    if (m_had)
        qputenv("TMPDIR", m_old);
    else
        qunsetenv("TMPDIR");
}

ScopedFileSizeLimit::ScopedFileSizeLimit(rlim_t bytes)
{
    // Past the limit the kernel raises SIGXFSZ, which would end the test; ignored, write fails.
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_old);
    struct rlimit lim = m_old;
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without privileges.
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit()
{
    // The limit goes back before the handler, so the signal is never deadly while the low limit
    // still holds.
    setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler);
}

QMap<QString, QString> snapshotTree(const QString& root)
{
    QMap<QString, QString> out;
    const QDir base(root);
    // Hidden and system entries are included, so a leftover temporary file with a leading dot
    // shows up in a comparison.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString rel = base.relativeFilePath(info.filePath());
        // A file of 12 bytes is recorded as "12@" and its time in milliseconds. Folders carry no
        // time, because creating and removing a file inside would change it although the tree is
        // the same again.
        out.insert(rel,
                   info.isDir()
                       ? QStringLiteral("dir")
                       : QStringLiteral("%1@%2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch()));
    }
    return out;
}
