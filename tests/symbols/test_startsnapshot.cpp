// Start snapshots: a large user library and part store are read from binary copies on later
// starts. What a copy gives back must be exactly what the file gives, and a copy that is stale,
// cut or not a copy at all must be passed over for the file.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <map>

#include "symbols/custompartstore.h"
#include "symbols/partbinding.h"
#include "symbols/partstorefile.h"
#include "symbols/startsnapshot.h"
#include "symbols/symbolreader.h"
#include "symbols/symbolsnapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

namespace {

const QString kInstalled = QStringLiteral("/usr/share/kicad/symbols");

QString number(double value)
{
    return QString::number(value, 'g', 17);
}

QString colour(const QColor& c)
{
    return QStringLiteral("%1/%2").arg(int(c.spec())).arg(c.name(QColor::HexArgb));
}

QString points(const QList<QPointF>& list)
{
    QStringList out;
    for (const QPointF& p : list)
        out << number(p.x()) + QLatin1Char(',') + number(p.y());
    return out.join(QLatin1Char(' '));
}

QString pins(const QList<SymbolPin>& list)
{
    QStringList out;
    for (const SymbolPin& p : list)
        out << QStringList{p.name,
                           p.number,
                           number(p.x),
                           number(p.y),
                           number(p.length),
                           QString::number(p.angle),
                           QString::number(int(p.electricalType)),
                           QString::number(p.shape),
                           QString::number(p.visible)}
                   .join(QLatin1Char('|'));
    return out.join(QLatin1Char('\n'));
}

QString primitives(const QList<SymbolPrimitive>& list)
{
    QStringList out;
    for (const SymbolPrimitive& p : list)
        out << QStringList{points(p.points),
                           p.text,
                           number(p.radius),
                           number(p.textAngle),
                           number(p.strokeWidth),
                           colour(p.strokeColour),
                           colour(p.fillColour),
                           QString::number(p.kind),
                           QString::number(p.fillType),
                           QString::number(p.strokeColourSet)}
                   .join(QLatin1Char('|'));
    return out.join(QLatin1Char('\n'));
}

// Every member of a symbol as text, written here and not by the code under test.
QString dump(const SymbolDef& s)
{
    QStringList out{s.libId,
                    s.name,
                    s.sourceFile,
                    s.description,
                    s.keywords,
                    QString::number(s.unitCount),
                    QString::number(s.hasAlternateBodyStyle)};
    for (const SymbolUnit& u : s.units)
        out << QStringLiteral("unit %1 %2").arg(u.unit).arg(u.bodyStyle) << primitives(u.primitives) << pins(u.pins);
    out << primitives(s.primitives) << pins(s.pins);
    for (const SymbolProperty& p : s.properties)
        out << QStringList{p.name,
                           p.value,
                           p.justify,
                           number(p.x),
                           number(p.y),
                           number(p.rotation),
                           colour(p.colour),
                           QString::number(p.hidden),
                           QString::number(p.colourSet)}
                   .join(QLatin1Char('|'));
    out << s.propertyOrder.join(QLatin1Char(',')) << number(s.pinNameOffset) << QString::number(s.pinNumbersHidden)
        << QString::number(s.pinNamesHidden) << QString::number(s.power) << QString::number(int(s.refdesAnchor))
        << QString::number(int(s.valueAnchor)) << QString::number(s.refdesAnchorSet)
        << QString::number(s.valueAnchorSet) << points({s.refdesOffset, s.valueOffset, s.referencePos, s.valuePos})
        << QString::number(s.refdesOffsetSet) << QString::number(s.valueOffsetSet) << QString::number(s.referencePosSet)
        << QString::number(s.valuePosSet) << number(s.labelDist) << QString::number(s.labelDistSet);
    return out.join(QLatin1Char('\n'));
}

void expectSameRecords(const SymbolMap& expected, const SymbolMap& actual)
{
    ASSERT_EQ(expected.keys(), actual.keys());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        ASSERT_EQ(dump(it.value()).toStdString(), dump(actual.value(it.key())).toStdString()) << qPrintable(it.key());
}

std::map<QString, SymbolDef> asStdMap(const SymbolMap& map)
{
    return map.toStdMap();
}

// A library of `count` symbols, each with its own texts, made in memory.
QByteArray generatedLibrary(int count)
{
    QByteArray text = "(kicad_symbol_lib (version 20231120) (generator \"kicad_symbol_editor\")\n";
    for (int i = 0; i < count; ++i) {
        const QByteArray name = "PART" + QByteArray::number(i);
        text += "  (symbol \"" + name +
            "\" (in_bom yes) (on_board yes)\n    (property \"Reference\" \"U\" (at 0 0 0))\n"
            "    (property \"Value\" \"" +
            name +
            "\" (at 0 2.54 0))\n"
            "    (property \"Datasheet\" \"https://example.com/" +
            name +
            ".pdf\" (at 0 0 0) (effects hide))\n"
            "    (symbol \"" +
            name +
            "_1_1\" (rectangle (start -5.08 5.08) (end 5.08 -5.08))\n"
            "      (pin passive line (at -7.62 0 0) (length 2.54) (name \"A\") (number \"1\"))\n"
            "      (pin power_in line (at 7.62 0 180) (length 2.54) (name \"VCC\") (number \"2\"))))\n";
    }
    return text + ")\n";
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QStringList snapshotFiles()
{
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/snapshots");
    return QDir(folder).entryList(QDir::Files | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot);
}

QString snapshotFileOf(const QString& kind)
{
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/snapshots");
    for (const QString& name : snapshotFiles()) {
        if (name.startsWith(kind + QLatin1Char('-')))
            return folder + QLatin1Char('/') + name;
    }
    return QString();
}

// Keeps `content` as the copy of `file` as the file is now, as a load that read it would.
void keepCopy(const QString& kind, const QString& file, const QByteArray& content)
{
    const SnapshotStamp stamp = snapshotStampOf(file);
    quint64 digest = 0;
    ASSERT_TRUE(fileDigest(file, stamp, &digest));
    writeSnapshot(kind, file, stamp, digest, content);
}

class StartSnapshot : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).removeRecursively();
        ASSERT_TRUE(m_dir.isValid());
    }
    void TearDown() override
    {
        QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).removeRecursively();
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // A folder load with snapshots for any file size.
    static SymbolMap load(const QString& folder, QString* error = nullptr)
    {
        SymbolMap symbols;
        SymbolLoadSizes sizes;
        sizes.snapshotBytes = 0;
        QString message;
        loadSymbolDirectory(folder, symbols, error ? error : &message, sizes);
        return symbols;
    }

    QTemporaryDir m_dir;
};

// Every symbol of KiCad's installed libraries (units, body styles, derived symbols, colours, hidden
// fields and pins) comes back from a snapshot member for member, and lists the reader shares
// stay shared.
TEST_F(StartSnapshot, InstalledLibrariesComeBackExactly)
{
    const QFileInfoList files = QDir(kInstalled).entryInfoList({QStringLiteral("*.kicad_sym")}, QDir::Files);
    if (files.isEmpty())
        GTEST_SKIP() << "KiCad's symbol libraries are not installed";
    for (const QFileInfo& file : files) {
        SCOPED_TRACE(file.fileName().toStdString());
        SymbolMap parsed;
        QString error;
        ASSERT_TRUE(parseSymbolLibraryFile(file.absoluteFilePath(), parsed, &error)) << error.toStdString();
        const QByteArray content = encodeSymbolRecords(asStdMap(parsed));
        ASSERT_FALSE(content.isEmpty());
        std::map<QString, SymbolDef> decoded;
        ASSERT_TRUE(decodeSymbolRecords(content, decoded));
        expectSameRecords(parsed, SymbolMap(std::move(decoded)));
        if (HasFatalFailure())
            return;
    }
    // Sharing: as many distinct pin lists after as before.
    SymbolMap parsed;
    QString error;
    ASSERT_TRUE(parseSymbolLibraryFile(kInstalled + QStringLiteral("/Connector_Generic.kicad_sym"), parsed, &error));
    std::map<QString, SymbolDef> decoded;
    ASSERT_TRUE(decodeSymbolRecords(encodeSymbolRecords(asStdMap(parsed)), decoded));
    QSet<const void*> before;
    QSet<const void*> after;
    for (const SymbolDef& s : parsed)
        before.insert(s.pins.constData());
    for (const auto& [libId, s] : decoded)
        after.insert(s.pins.constData());
    EXPECT_EQ(before.size(), after.size());
}

// The first load keeps a snapshot, a later one takes it, and a file changed since is read again
// (and its snapshot renewed): the copy never answers for another state of the file.
TEST_F(StartSnapshot, ALibraryIsTakenFromItsSnapshotOnlyWhileItIsUnchanged)
{
    const QString folder = path(QStringLiteral("symbols"));
    const QString file = folder + QStringLiteral("/Big.kicad_sym");
    ASSERT_TRUE(writeFile(file, generatedLibrary(3000)));
    const SymbolMap first = load(folder);
    ASSERT_EQ(first.size(), 3000);
    ASSERT_FALSE(snapshotFileOf(QStringLiteral("symbols")).isEmpty());
    expectSameRecords(first, load(folder));

    // A snapshot saying something the file does not: taken while the file is as it was.
    std::map<QString, SymbolDef> marked = asStdMap(first);
    marked.begin()->second.description = QStringLiteral("from the snapshot");
    keepCopy(QStringLiteral("symbols"), file, encodeSymbolRecords(marked));
    EXPECT_EQ(load(folder).first().description, QStringLiteral("from the snapshot"));

    // The file edited (same size, another time): read again.
    QByteArray text = generatedLibrary(3000);
    text.replace("PART0\"", "PARTX\"");
    ASSERT_TRUE(writeFile(file, text));
    const SymbolMap edited = load(folder);
    EXPECT_TRUE(edited.contains(QStringLiteral("Big:PARTX")));
    EXPECT_FALSE(edited.contains(QStringLiteral("Big:PART0")));
    EXPECT_NE(edited.first().description, QStringLiteral("from the snapshot"));
    expectSameRecords(edited, load(folder));
}

// A copy that is cut, overwritten or not a file is passed over: the load gives the file's
// records and the next load has a sound copy again.
TEST_F(StartSnapshot, ADamagedSnapshotIsPassedOver)
{
    const QString folder = path(QStringLiteral("symbols"));
    const QString file = folder + QStringLiteral("/Big.kicad_sym");
    ASSERT_TRUE(writeFile(file, generatedLibrary(500)));
    const SymbolMap parsed = load(folder);
    const QString snapshot = snapshotFileOf(QStringLiteral("symbols"));
    ASSERT_FALSE(snapshot.isEmpty());
    QFile in(snapshot);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray whole = in.readAll();
    in.close();

    const struct
    {
        const char* what;
        QByteArray bytes;
    } damaged[] = {
        {"empty", QByteArray()},
        {"header only", whole.left(64)},
        {"cut in the middle", whole.left(whole.size() / 2)},
        {"one byte short", whole.left(whole.size() - 1)},
        {"one byte more", whole + 'x'},
        {"zeros", QByteArray(whole.size(), '\0')},
        {"content zeroed", whole.left(whole.size() - 4000) + QByteArray(4000, '\0')},
        {"content of ones", whole.left(whole.size() - 4000) + QByteArray(4000, '\xff')},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.what);
        ASSERT_TRUE(writeFile(snapshot, d.bytes));
        expectSameRecords(parsed, load(folder));
    }
    // Not a file where the copy belongs.
    ASSERT_TRUE(QFile::remove(snapshot));
    ASSERT_TRUE(QDir().mkpath(snapshot));
    expectSameRecords(parsed, load(folder));
    ASSERT_TRUE(QDir(snapshot).removeRecursively());
#ifdef Q_OS_UNIX
    ASSERT_EQ(::mkfifo(QFile::encodeName(snapshot).constData(), 0600), 0);
    expectSameRecords(parsed, load(folder));
    ASSERT_TRUE(QFile::remove(snapshot));
#endif
    load(folder);
    expectSameRecords(parsed, load(folder));
}

// A large part store gets its snapshot when it is saved, and a start reading it gets exactly the
// parts a read of the file gives, blanks, prices and texts of every kind included.
TEST_F(StartSnapshot, APartStoreReadsTheSameFromItsSnapshot)
{
    const QString folder = path(QStringLiteral("custom_parts"));
    CustomPartStore store;
    store.setDirectory(folder);
    for (int i = 0; i < 4000; ++i) {
        CustomPart part;
        part.mpn = QStringLiteral("PART-%1").arg(i);
        part.symbolLibId = QStringLiteral("Big:PART%1").arg(i);
        part.symbolFile = QStringLiteral("/home/user/Big.kicad_sym");
        part.description = QStringLiteral("Part %1 with a description long enough to make the file large, ").arg(i) +
            QString(200, QChar(0x3a9));
        part.cls = i % 3 ? QStringLiteral(" Resistor ") : QString();
        part.voltage = i % 5 ? QStringLiteral("  ") : QStringLiteral("5V");
        part.storageLibrary = i % 7 ? QString() : QStringLiteral("Big");
        part.usedSiteSymbol = i % 2;
        part.pins = {{QStringLiteral("~"), QStringLiteral("1")}, {QStringLiteral("OUT"), QStringLiteral("2")}};
        if (i % 11 == 0) {
            PriceSnapshot offer;
            offer.source = QStringLiteral("Stand-in");
            offer.price = i % 2 ? 0.1 + i : std::numeric_limits<double>::quiet_NaN();
            offer.currency = QStringLiteral("EUR");
            offer.stock = i;
            offer.breaks = {{1, 0.3}, {100, 1e-7}};
            part.priceSnapshot = {offer};
        }
        store.put(part);
    }
    QString error;
    ASSERT_TRUE(store.save(&error)) << error.toStdString();
    ASSERT_FALSE(snapshotFileOf(QStringLiteral("parts")).isEmpty());

    const CustomPartStore::FolderContents fromSnapshot = CustomPartStore::readFolder(folder);
    ASSERT_TRUE(QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).removeRecursively());
    const CustomPartStore::FolderContents fromFile = CustomPartStore::readFolder(folder);
    ASSERT_EQ(fromFile.parts.size(), 4000);
    EXPECT_TRUE(fromSnapshot.unreadableFiles.isEmpty());
    ASSERT_EQ(fromSnapshot.parts.keys(), fromFile.parts.keys());
    for (auto it = fromFile.parts.all().cbegin(); it != fromFile.parts.all().cend(); ++it) {
        const CustomPart& a = it.value();
        const CustomPart& b = fromSnapshot.parts.all().value(it.key());
        // NaN is not equal to itself: prices compare by their text.
        ASSERT_EQ(a.priceSnapshot.size(), b.priceSnapshot.size()) << qPrintable(it.key());
        for (qsizetype k = 0; k < a.priceSnapshot.size(); ++k)
            ASSERT_EQ(number(a.priceSnapshot[k].price), number(b.priceSnapshot[k].price));
        CustomPart x = a;
        CustomPart y = b;
        x.priceSnapshot.clear();
        y.priceSnapshot.clear();
        ASSERT_TRUE(x == y) << qPrintable(it.key());
    }
    ASSERT_EQ(fromSnapshot.knownFiles.keys(), fromFile.knownFiles.keys());
    for (auto it = fromFile.knownFiles.cbegin(); it != fromFile.knownFiles.cend(); ++it) {
        EXPECT_EQ(it.value().library, fromSnapshot.knownFiles.value(it.key()).library);
        EXPECT_EQ(it.value().holdsParts, fromSnapshot.knownFiles.value(it.key()).holdsParts);
    }
    // The read just made renewed the snapshot; a copy with other parts is taken only while the
    // file is as it was.
    const QString file = folder + QStringLiteral("/Big.json");
    ASSERT_TRUE(QFileInfo(file).isFile());
    QMap<QString, CustomPart> other;
    CustomPart one;
    one.mpn = QStringLiteral("ONLY-IN-SNAPSHOT");
    other.insert(one.mpn, one);
    keepCopy(QStringLiteral("parts"), file, encodePartStoreSnapshot(QStringLiteral("Big"), 1, other));
    EXPECT_TRUE(CustomPartStore::readFolder(folder).parts.contains(QStringLiteral("ONLY-IN-SNAPSHOT")));
    QFile append(file);
    ASSERT_TRUE(append.open(QIODevice::Append));
    append.write("\n");
    append.close();
    EXPECT_FALSE(CustomPartStore::readFolder(folder).parts.contains(QStringLiteral("ONLY-IN-SNAPSHOT")));
}

// A library of `count` symbols whose descriptions all begin with `text`; texts of one length give
// files of one length.
QByteArray describedLibrary(int count, const QByteArray& text)
{
    QByteArray library = "(kicad_symbol_lib (version 20231120) (generator \"kicad_symbol_editor\")\n";
    for (int i = 0; i < count; ++i) {
        const QByteArray name = "PART" + QByteArray::number(i);
        library += "  (symbol \"" + name + "\" (property \"Reference\" \"U\" (at 0 0 0))\n" +
            "    (property \"Description\" \"" + text + " " + name + "\" (at 0 0 0) (effects hide))\n" +
            "    (symbol \"" + name +
            "_1_1\" (pin passive line (at -7.62 0 0) (length 2.54) (name \"A\") (number \"1\"))))\n";
    }
    return library + ")\n";
}

// Writes `bytes` (as long as the file) over `path` in place and puts its times back, as `cp -p`,
// `rsync -t --inplace` and `unzip -o` do: size, modification time and file number stay.
void editInPlaceKeepingTimes(const QString& path, const QByteArray& bytes)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat before;
    ASSERT_EQ(::stat(name.constData(), &before), 0);
    ASSERT_EQ(qint64(before.st_size), bytes.size());
    const int fd = ::open(name.constData(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    ::close(fd);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, name.constData(), times, 0), 0);
    struct stat after;
    ASSERT_EQ(::stat(name.constData(), &after), 0);
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Descriptions of a library's symbols and of a part store's parts that begin with `text`.
qsizetype describedAs(const SymbolMap& symbols, const QString& text)
{
    return std::count_if(symbols.cbegin(), symbols.cend(),
                         [&](const SymbolDef& s) { return s.description.startsWith(text); });
}

qsizetype describedAs(const QMap<QString, CustomPart>& parts, const QString& text)
{
    return std::count_if(parts.cbegin(), parts.cend(),
                         [&](const CustomPart& p) { return p.description.startsWith(text); });
}

// A library and a part store edited in place to texts of the same length, their times put back,
// are read for what they hold now, and the copies made then hold the new texts. A copy that
// carries the file's stamp but was made from other bytes (an edit within one tick of the clock)
// is not taken either.
TEST_F(StartSnapshot, AFileEditedInPlaceWithItsTimesPutBackIsReadAgain)
{
    const QString folder = path(QStringLiteral("symbols"));
    const QString library = folder + QStringLiteral("/Big.kicad_sym");
    ASSERT_TRUE(writeFile(library, describedLibrary(3000, "old text")));
    ASSERT_EQ(describedAs(load(folder), QStringLiteral("old text")), 3000);
    ASSERT_FALSE(snapshotFileOf(QStringLiteral("symbols")).isEmpty());
    editInPlaceKeepingTimes(library, describedLibrary(3000, "new text"));
    EXPECT_EQ(describedAs(load(folder), QStringLiteral("new text")), 3000);
    EXPECT_EQ(describedAs(load(folder), QStringLiteral("new text")), 3000);

    // The file's stamp as it is, the digest of other bytes.
    std::map<QString, SymbolDef> marked = asStdMap(load(folder));
    marked.begin()->second.description = QStringLiteral("from the snapshot");
    const QByteArray other = describedLibrary(3000, "old text");
    writeSnapshot(QStringLiteral("symbols"), library, snapshotStampOf(library),
                  snapshotDigest(other.constData(), other.size()), encodeSymbolRecords(marked));
    EXPECT_EQ(describedAs(load(folder), QStringLiteral("from the snapshot")), 0);

    const QString parts = path(QStringLiteral("custom_parts"));
    CustomPartStore store;
    store.setDirectory(parts);
    for (int i = 0; i < 2500; ++i) {
        CustomPart part;
        part.mpn = QStringLiteral("PART%1").arg(i);
        part.symbolLibId = QStringLiteral("Big:PART%1").arg(i);
        part.description =
            QStringLiteral("old text %1 ").arg(i, 4, 10, QLatin1Char('0')) + QString(400, QLatin1Char('x'));
        store.put(part);
    }
    QString error;
    ASSERT_TRUE(store.save(&error)) << error.toStdString();
    const QString file = parts + QStringLiteral("/Big.json");
    ASSERT_FALSE(snapshotFileOf(QStringLiteral("parts")).isEmpty());
    ASSERT_EQ(describedAs(CustomPartStore::readFolder(parts).parts.all(), QStringLiteral("old text")), 2500);
    editInPlaceKeepingTimes(file, bytesOf(file).replace("old text", "new text"));
    EXPECT_EQ(describedAs(CustomPartStore::readFolder(parts).parts.all(), QStringLiteral("new text")), 2500);
    EXPECT_EQ(describedAs(CustomPartStore::readFolder(parts).parts.all(), QStringLiteral("new text")), 2500);
}

// A copy anyone but the user could have written is never read: one of another user, one anyone
// may write, one in a folder anyone may write, one behind a link. A link planted at a copy's name
// is replaced by the new copy, and nothing is written where it points.
TEST_F(StartSnapshot, ACopyThatIsNotTheUsersAloneIsNeitherReadNorWrittenThrough)
{
    const QString folder = path(QStringLiteral("symbols"));
    const QString library = folder + QStringLiteral("/Big.kicad_sym");
    ASSERT_TRUE(writeFile(library, describedLibrary(500, "file text")));
    const SymbolMap parsed = load(folder);
    const QString copies =
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/snapshots");
    const QString copy = snapshotFileOf(QStringLiteral("symbols"));
    ASSERT_FALSE(copy.isEmpty());
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(copies).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the copies' folder is the user's alone";
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::map<QString, SymbolDef> marked = asStdMap(parsed);
    for (auto& [libId, symbol] : marked)
        symbol.description = QStringLiteral("from a stranger");
    const QString elsewhere = path(QStringLiteral("elsewhere.bin"));
    const auto chmodOf = [](const QString& name, mode_t mode) {
        return ::chmod(QFile::encodeName(name).constData(), mode) == 0;
    };
    const struct
    {
        const char* what;
        bool needsSuperuser;
        std::function<bool()> make; // turns the marked copy in place into the hostile one
        std::function<bool()> undo;
    } cases[] = {
        {"owned by another user", true, [&] { return ::chown(QFile::encodeName(copy).constData(), 65534, 65534) == 0; },
         [] { return true; }},
        {"anyone may write it", false, [&] { return chmodOf(copy, 0666); }, [] { return true; }},
        {"its folder anyone may write", false, [&] { return chmodOf(copies, 0777); },
         [&] { return chmodOf(copies, 0700); }},
        {"behind a link", false, [&] { return QFile::rename(copy, elsewhere) && QFile::link(elsewhere, copy); },
         [&] { return QFile::remove(elsewhere); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsSuperuser && ::geteuid() != 0)
            continue; // only the superuser can give a file away
        keepCopy(QStringLiteral("symbols"), library, encodeSymbolRecords(marked));
        ASSERT_EQ(describedAs(load(folder), QStringLiteral("from a stranger")), 500) << "the marked copy is taken";
        keepCopy(QStringLiteral("symbols"), library, encodeSymbolRecords(marked));
        ASSERT_TRUE(c.make());
        const SymbolMap loaded = load(folder);
        EXPECT_EQ(describedAs(loaded, QStringLiteral("from a stranger")), 0);
        expectSameRecords(parsed, loaded);
        ASSERT_TRUE(c.undo());
    }

    // Links at the copy's name: to a file of the user's, and to where no file is.
    const QString victim = path(QStringLiteral("victim.txt"));
    const QString nowhere = path(QStringLiteral("nowhere.bin"));
    ASSERT_TRUE(writeFile(victim, "the user's"));
    for (const QString& target : {victim, nowhere}) {
        SCOPED_TRACE(target.toStdString());
        ASSERT_TRUE(QFile::remove(copy));
        ASSERT_TRUE(QFile::link(target, copy));
        expectSameRecords(parsed, load(folder));
        ASSERT_EQ(::lstat(QFile::encodeName(copy).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << "the new copy took the link's place";
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        expectSameRecords(parsed, load(folder));
    }
    EXPECT_EQ(bytesOf(victim), "the user's");
    EXPECT_FALSE(QFileInfo::exists(nowhere));
}

// The suffix rule without an expression gives what "_\d+$" gives.
TEST(NumericSuffix, StripsWhatTheExpressionStrips)
{
    const QRegularExpression suffix(QStringLiteral("_\\d+$"));
    for (const QString& text :
         {QString(), QStringLiteral("_"), QStringLiteral("_1"), QStringLiteral("LM358"), QStringLiteral("LM358_2"),
          QStringLiteral("LM358_"), QStringLiteral("LM358_2x"), QStringLiteral("A_1_23"), QStringLiteral("A_12\n"),
          QStringLiteral("A_12\n\n"), QStringLiteral("A\n_1"), QStringLiteral("A_\x0663"), QStringLiteral("12"),
          QStringLiteral("A__9")}) {
        QString expected = text;
        expected.remove(suffix);
        EXPECT_EQ(stripNumericSuffix(text), expected) << qPrintable(text);
        EXPECT_EQ(hasNumericSuffix(text), expected != text) << qPrintable(text);
    }
}

} // namespace
