// ProjectArchive::open on hostile and broken archives: each gives a clear error, leaves the
// caller's project alone and writes nothing outside its own temporary folder.
#include "helpers_archive.h"
#include "model/helpers_png.h"

#include "session/archivefiles.h"
#include "session/projectarchive.h"
#include "testzip.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The entry name that most cases share. It is plain ASCII, so its length in characters equals its
// length in bytes, which the offset sum in the damaged-stream case relies on.
const QString kNetlist = QStringLiteral("schematics/a.netlist.json");

// Bytes of a one-sheet netlist that loads without error. Several cases search them for the text
// "components" in quotes, either to flip a byte or to insert a key before it, so the serialised
// form has to keep that key.
QByteArray goodNetlist()
{
    return sheetNetlistBytes(makeSampleSheet(QStringLiteral("A"), 0), 1, QStringLiteral("A4"));
}

// Builds a project.json with a single sheet called A. An empty bom or backdrop stands for a sheet
// without one, and archiveNaming leaves out the matching entry in the same way.
QByteArray manifestFor(const QString& netlist, const QString& bom = QString(), const QString& backdrop = QString())
{
    return manifestJson({{QStringLiteral("A"), netlist, bom, backdrop}});
}

// A good one-sheet archive whose project.json names the given entries, holding data under
// those names so that only the name check can stop it.
QByteArray archiveNaming(const QString& netlist, const QString& bom = QString(), const QString& backdrop = QString())
{
    ZipEntries entries = {{QStringLiteral("project.json"), manifestFor(netlist, bom, backdrop)},
                          {netlist, goodNetlist()}};
    if (!bom.isEmpty())
        entries.append({bom, QByteArray("Class,Value\n")});
    // The bytes begin like a PNG but do not decode. That does no harm here, because an undecodable
    // backdrop is not an error, as a later case shows, so a refusal has to come from the name.
    if (!backdrop.isEmpty())
        entries.append({backdrop, QByteArray("\x89PNG not really")});
    return buildZip(entries);
}

// A netlist of `bytes` bytes, nearly all blanks between its braces.
QByteArray blankNetlist(qsizetype bytes)
{
    return "{" + QByteArray(bytes - 2, ' ') + "}";
}

QByteArray goodArchive()
{
    return archiveNaming(kNetlist);
}

// Appends a zip comment and records its length in the end record. The record must be the last
// thing in `zip` on entry, so this works once per archive and not on one that already has a
// comment. The length field has 16 bits, which limits the comment to 65535 bytes.
QByteArray withEndComment(QByteArray zip, const QByteArray& comment)
{
    // The end record is the last 22 bytes of our own archives; its last field is the comment
    // length.
    const qsizetype at = zip.size() - 2;
    // The length is stored low byte first: the 13 bytes of "saved by hand" give 0x0D, then 0x00.
    // Both bytes are written before the comment is appended, while the field is still at the end.
    zip[at] = char(comment.size() & 0xFF);
    zip[at + 1] = char((comment.size() >> 8) & 0xFF);
    return zip + comment;
}

// Flips one bit in the first byte of the first match and leaves the stored CRC-32 as it was, so
// that the checksum no longer fits. The needle has to appear literally in the archive, so its
// entry must be stored and not deflated. Without a match the archive comes back unchanged, and a
// case that expects damage then fails because the open succeeds.
QByteArray flipByteOf(QByteArray zip, const QByteArray& needle)
{
    const qsizetype at = zip.indexOf(needle);
    if (at >= 0)
        zip[at] = char(zip.at(at) ^ 0x20);
    return zip;
}

// One row of the table. The archive comes from a function because some cases need the path of the
// sandbox, which exists only once the test runs; this also puts off building the large archives
// until their own case.
struct HostileCase
{
    const char* label;
    std::function<QByteArray(const QString& sandbox)> bytes;
    QString expectedError; // the error starts with this; empty: the open succeeds
    QString mentions = {}; // and holds this further on, when given
};

class HostileArchiveTest : public ::testing::TestWithParam<HostileCase>
{ };

// Runs one case in a fresh sandbox that holds both the archive and the temporary root. A name that
// climbs out of the archive's own folder by a few levels still lands inside the sandbox, where
// comparing the snapshots reveals it.
TEST_P(HostileArchiveTest, ClearErrorAndNothingWrittenOutside)
{
    const HostileCase& c = GetParam();
    QTemporaryDir sandbox;
    ASSERT_TRUE(sandbox.isValid());
    const QString tempRoot = sandbox.filePath(QStringLiteral("tmp"));
    const QString work = sandbox.filePath(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkpath(tempRoot));
    ASSERT_TRUE(QDir().mkpath(work + QStringLiteral("/schematics")));
    // The case of a netlist naming an image outside spells out this same path below the sandbox,
    // so the two must change together.
    const QString path = work + QStringLiteral("/hostile.scprj");
    ASSERT_TRUE(writeFileBytes(path, c.bytes(sandbox.path())));

    // The project and the IDE state are given content before the open, and copies are kept, so
    // that a failed open which had cleared or partly filled either one would show in the
    // comparisons at the end.
    Project project = makeThreeSheetProject();
    const Project before = project;
    IdeState ide;
    ide.activeTool = QStringLiteral("Place");
    const IdeState ideBefore = ide;

    // The archive's temporary folder is made in tempRoot: that folder and everything else in
    // the sandbox must look the same afterwards.
    const auto snapshotBefore = snapshotTree(sandbox.path());
    QString error;
    bool ok = false;
    {
        // The scope covers the open call alone, and the second snapshot is taken after it has
        // ended. A temporary folder left behind in tempRoot would count as a difference.
        ScopedTempPath temp(tempRoot);
        ok = ProjectArchive::open(path, &project, &ide, &error);
    }
    EXPECT_EQ(snapshotTree(sandbox.path()), snapshotBefore);

    // A successful open replaces the project and the IDE state, so the comparisons with the
    // earlier copies apply to failures only. The snapshot check above holds for both outcomes.
    if (c.expectedError.isEmpty()) {
        EXPECT_TRUE(ok) << error.toStdString();
        return;
    }
    EXPECT_FALSE(ok);
    EXPECT_TRUE(error.startsWith(c.expectedError))
        << "error: " << error.toStdString() << "\nexpected: " << c.expectedError.toStdString();
    // An empty `mentions` is contained in any string, so cases that leave it out pass here. It is
    // used where the error carries the archive's path in the middle, which differs from run to
    // run.
    EXPECT_TRUE(error.contains(c.mentions))
        << "error: " << error.toStdString() << "\nmentions: " << c.mentions.toStdString();
    EXPECT_TRUE(project == before);
    EXPECT_EQ(ide, ideBefore);
}

// Must stay above kCases: both are initialised at start-up in the order they are written, and the
// table copies this string.
const QString kUnsafe = QStringLiteral("project.json names an unsafe entry");

// Each row gives a label, the archive, the expected start of the error and, for some, a later part
// of it. As an example of the escapes, take a temporary folder tmp/X:
// schematics/../../escape.netlist.json would end up as tmp/escape.netlist.json, and the BOM name
// with three steps up as bom.csv in the sandbox itself.
const HostileCase kCases[] = {
    // Entry names that would leave the temporary folder, or are not plain names.
    {"dot-dot escape",
     [](const QString&) { return archiveNaming(QStringLiteral("schematics/../../escape.netlist.json")); }, kUnsafe},
    {"dot-dot at the front", [](const QString&) { return archiveNaming(QStringLiteral("../escape.netlist.json")); },
     kUnsafe},
    {"absolute path into the sandbox",
     [](const QString& sandbox) { return archiveNaming(sandbox + QStringLiteral("/work/abs.netlist.json")); }, kUnsafe},
    {"drive letter", [](const QString&) { return archiveNaming(QStringLiteral("C:/escape.netlist.json")); }, kUnsafe},
    {"drive-relative inside schematics",
     [](const QString&) { return archiveNaming(QStringLiteral("schematics/C:x.netlist.json")); }, kUnsafe},
    {"backslashes",
     [](const QString&) { return archiveNaming(QStringLiteral("schematics\\..\\..\\escape.netlist.json")); }, kUnsafe},
    {"empty segment", [](const QString&) { return archiveNaming(QStringLiteral("schematics//a.netlist.json")); },
     kUnsafe},
    {"dot segment", [](const QString&) { return archiveNaming(QStringLiteral("schematics/./a.netlist.json")); },
     kUnsafe},
    {"outside schematics", [](const QString&) { return archiveNaming(QStringLiteral("a.netlist.json")); }, kUnsafe},
    {"the folder itself", [](const QString&) { return archiveNaming(QStringLiteral("schematics/")); }, kUnsafe},
    {"NUL in the name",
     [](const QString&) {
         // The NUL is joined on as a QChar so that it becomes part of the string. Code that passed
         // the name on as a C string would see only schematics/a and overlook the steps up behind
         // it.
         return archiveNaming(QStringLiteral("schematics/a") + QChar(0) + QStringLiteral("/../../x"));
     },
     kUnsafe},
    {"BOM name escapes",
     [](const QString&) { return archiveNaming(kNetlist, QStringLiteral("schematics/../../../bom.csv")); }, kUnsafe},
    {"backdrop name escapes",
     [](const QString&) { return archiveNaming(kNetlist, QString(), QStringLiteral("/tmp/x.png")); }, kUnsafe},

    // Broken containers.
    {"not a zip", [](const QString&) { return QByteArray("{\"sheets\": []}"); },
     QStringLiteral("Cannot open archive ")},
    {"empty file", [](const QString&) { return QByteArray(); }, QStringLiteral("Cannot open archive ")},
    {"truncated", [](const QString&) { return goodArchive().left(goodArchive().size() / 2); },
     QStringLiteral("Cannot open archive ")},
    {"zero entries", [](const QString&) { return buildZip({}); },
     QStringLiteral("Archive missing project.json: entry not found")},
    {"missing project.json",
     [](const QString&) {
         // The container itself is sound and holds a good netlist, so the error has to be about
         // the absent manifest and not about opening the archive.
         return buildZip({{kNetlist, goodNetlist()}});
     },
     QStringLiteral("Archive missing project.json: entry not found")},
    // An entry that is there but damaged is named as damaged, not as missing.
    {"bad CRC in project.json", [](const QString&) { return flipByteOf(goodArchive(), "\"version\""); },
     QStringLiteral("Archive entry project.json is damaged: CRC-32 mismatch")},
    {"bad CRC in a netlist", [](const QString&) { return flipByteOf(goodArchive(), "\"components\""); },
     QStringLiteral("Archive entry schematics/a.netlist.json is damaged: CRC-32 mismatch")},
    {"huge declared size of project.json",
     [](const QString&) {
         QByteArray zip = goodArchive();
         // In a central directory header the compressed size is at offset 20 and the uncompressed
         // size at 24. Both get the same value, as befits a stored entry. 0xFFFFFFF0 stays below
         // 0xFFFFFFFF, which in a zip means that the real size is in a ZIP64 field.
         patchCentralField(zip, QStringLiteral("project.json"), 20, 0xFFFFFFF0u);
         patchCentralField(zip, QStringLiteral("project.json"), 24, 0xFFFFFFF0u);
         return zip;
     },
     QStringLiteral("Cannot open archive "), QStringLiteral(": entry project.json is too large")},
    {"huge declared size of a netlist",
     [](const QString&) {
         QByteArray zip = goodArchive();
         // About 2 GiB, and still positive as a signed 32-bit number, unlike the value in the
         // previous case, which would turn into -16. The size check has to catch both.
         patchCentralField(zip, kNetlist, 20, 0x7FFFFFF0u);
         patchCentralField(zip, kNetlist, 24, 0x7FFFFFF0u);
         return zip;
     },
     QStringLiteral("Cannot open archive "), QStringLiteral(": entry schematics/a.netlist.json is too large")},
    {"size past the end of the file",
     [](const QString&) {
         QByteArray zip = goodArchive();
         // Five million bytes is small enough to get past the size check on opening but far more
         // than the file holds, so the error comes only when the entry is read, and it names the
         // entry.
         patchCentralField(zip, kNetlist, 20, 5000000u);
         patchCentralField(zip, kNetlist, 24, 5000000u);
         return zip;
     },
     QStringLiteral("Archive entry schematics/a.netlist.json is damaged: short file body")},
    {"local header offset past the end",
     [](const QString&) {
         QByteArray zip = goodArchive();
         // Offset 42 of a central directory header holds the position of the entry's local header.
         // The directory itself stays readable, so the archive opens and only reading this entry
         // fails.
         patchCentralField(zip, kNetlist, 42, 0xFFFFFF00u);
         return zip;
     },
     QStringLiteral("Archive entry schematics/a.netlist.json is damaged: short local header")},
    {"comment length past the end of the file",
     [](const QString&) {
         QByteArray zip = goodArchive();
         // Sets the low byte of the comment length, so the end record announces 255 bytes of
         // comment where none follow. The entries are intact, and the open is expected to succeed.
         zip[zip.size() - 2] = char(0xFF);
         return zip;
     },
     QString()},
    {"trailing comment", [](const QString&) { return withEndComment(goodArchive(), "saved by hand"); }, QString()},
    // A project someone unpacked and zipped again with a standard tool, which deflates.
    {"re-zipped with deflated entries",
     [](const QString&) {
         // The third field of each entry asks for deflate, which buildZip's entries do not use;
         // the two entries are otherwise those of goodArchive.
         return standin::makeZip(
             {{QStringLiteral("project.json"), manifestFor(kNetlist), true}, {kNetlist, goodNetlist(), true}});
     },
     QString()},
    {"deflated entry with a damaged stream",
     [](const QString&) {
         QByteArray zip = standin::makeZip(
             {{QStringLiteral("project.json"), manifestFor(kNetlist), true}, {kNetlist, goodNetlist(), true}});
         // A byte inside the netlist's compressed data, just after its local header's name.
         const qsizetype at = zip.indexOf(kNetlist.toUtf8()) + kNetlist.size() + 8;
         zip[at] = char(zip.at(at) ^ 0x55);
         return zip;
     },
     QStringLiteral("Archive entry schematics/a.netlist.json is damaged: ")},
    // Zip bombs: a netlist of 64 MB of blanks deflates to some 60 KB. Told truly, its size is
    // past what so small an archive may unpack, and it is refused before anything is inflated;
    // told as 1,000 bytes, inflating stops there.
    {"zip bomb",
     [](const QString&) {
         // 64 << 20 is 67,108,864 bytes, four times the 16 MiB named in the expected error. The
         // manifest is stored, and only the netlist is deflated.
         return standin::makeZip({{QStringLiteral("project.json"), manifestFor(kNetlist), false},
                                  {kNetlist, blankNetlist(64 << 20), true}});
     },
     QStringLiteral("Cannot open archive "),
     QStringLiteral(": schematics/a.netlist.json goes past the input limit of 16 MiB unpacked from an archive of its "
                    "size")},
    {"zip bomb lying about its size",
     [](const QString&) {
         QByteArray zip = standin::makeZip({{QStringLiteral("project.json"), manifestFor(kNetlist), false},
                                            {kNetlist, blankNetlist(64 << 20), true}});
         // Only the uncompressed size at offset 24 is changed. The compressed size stays true, so
         // the whole stream is there to read and the declared 1000 bytes are what ends the
         // inflating.
         patchCentralField(zip, kNetlist, 24, 1000u);
         return zip;
     },
     QStringLiteral("Archive entry schematics/a.netlist.json is damaged: inflated data exceeds the declared size of "
                    "1000 bytes")},
    {"trailing comment holding a fake end record",
     [](const QString&) {
         // A full 22-byte end record: signature, 6 zero bytes, a count of 5 entries, a directory
         // size of 0, a directory offset of 0x7FFFFFFF and a comment length of 0. A reader that
         // searches backwards from the end of the file meets it before the real one. The 4 bytes
         // of "tail" behind it contradict its comment length of 0, which tells the two apart.
         // Lengths are passed explicitly because of the zero bytes inside.
         QByteArray fake("PK\x05\x06", 4);
         fake += QByteArray(6, '\0') + QByteArray("\x05\x00", 2) + QByteArray(4, '\0') +
             QByteArray("\xff\xff\xff\x7f", 4) + QByteArray(2, '\0');
         return withEndComment(goodArchive(), fake + "tail");
     },
     QString()},

    // Broken manifests and sheets.
    {"project.json not JSON",
     [](const QString&) {
         return buildZip({{QStringLiteral("project.json"), "{\"sheets\": [ {"}});
     },
     QStringLiteral("project.json malformed")},
    {"project.json an array",
     [](const QString&) {
         return buildZip({{QStringLiteral("project.json"), "[{\"sheets\": []}]"}});
     },
     QStringLiteral("project.json malformed")},
    {"empty sheets",
     [](const QString&) {
         return buildZip({{QStringLiteral("project.json"), "{\"sheets\": []}"}});
     },
     QStringLiteral("project.json has no sheets[]")},
    {"sheets not an array",
     [](const QString&) {
         return buildZip({{QStringLiteral("project.json"), "{\"sheets\": {\"a\": 1}}"}});
     },
     QStringLiteral("project.json has no sheets[]")},
    {"sheet not an object",
     [](const QString&) {
         return buildZip({{QStringLiteral("project.json"), "{\"sheets\": [7]}"}});
     },
     QStringLiteral("Netlist load failed (): ")},
    {"netlist name of the wrong type",
     [](const QString&) {
         // The name is not a string, so there is none to report and the parentheses in the error
         // stay empty, as for a sheet that is not an object.
         return buildZip({{QStringLiteral("project.json"), "{\"sheets\": [{\"netlist\": 3}]}"}});
     },
     QStringLiteral("Netlist load failed (): ")},
    {"netlist entry missing",
     [](const QString&) {
         return buildZip({{QStringLiteral("project.json"), manifestFor(kNetlist)}});
     },
     QStringLiteral("Archive missing schematics/a.netlist.json: entry not found")},
    {"netlist not a JSON object",
     [](const QString&) {
         return buildZip({{QStringLiteral("project.json"), manifestFor(kNetlist)}, {kNetlist, "[1, 2, 3]"}});
     },
     QStringLiteral("Netlist load failed (schematics/a.netlist.json): ")},
    {"second sheet broken after a good first",
     [](const QString&) {
         // The first sheet loads before the second one fails, so this case checks that the
         // caller's project is not left holding half an archive.
         const QByteArray manifest = manifestJson(
             {{QStringLiteral("A"), kNetlist}, {QStringLiteral("B"), QStringLiteral("schematics/b.netlist.json")}});
         return buildZip({{QStringLiteral("project.json"), manifest},
                          {kNetlist, goodNetlist()},
                          {QStringLiteral("schematics/b.netlist.json"), "not json"}});
     },
     QStringLiteral("Netlist load failed (schematics/b.netlist.json): ")},
    {"undecodable backdrop and empty BOM are no errors",
     [](const QString&) {
         // The BOM entry exists with no bytes, and the backdrop has only the start of a PNG
         // signature. Both are optional parts of a sheet, so neither stops the open.
         return buildZip(
             {{QStringLiteral("project.json"),
               manifestFor(kNetlist, QStringLiteral("schematics/a.bom.csv"), QStringLiteral("schematics/a.png"))},
              {kNetlist, goodNetlist()},
              {QStringLiteral("schematics/a.bom.csv"), QByteArray()},
              {QStringLiteral("schematics/a.png"), "\x89PNG\r\n broken"}});
     },
     QString()},
    {"netlist naming an image outside",
     [](const QString& sandbox) {
         // Puts an image key with an absolute path in front of the components. The path leads to a
         // file that really exists, the archive itself. The open must succeed and leave the
         // sandbox as it was.
         QByteArray netlist = goodNetlist();
         netlist.replace("\"components\"",
                         "\"image\": \"" + sandbox.toUtf8() + "/work/hostile.scprj\", \"components\"");
         return buildZip({{QStringLiteral("project.json"), manifestFor(kNetlist)}, {kNetlist, netlist}});
     },
     QString()},
};

// Test names may hold only letters, digits and underscores, so each other character becomes an
// underscore: "dot-dot escape" turns into dot_dot_escape. Labels must still differ after that,
// since GoogleTest rejects duplicate names.
INSTANTIATE_TEST_SUITE_P(Archives, HostileArchiveTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                             QString name = QString::fromLatin1(info.param.label);
                             for (QChar& ch : name) {
                                 if (!ch.isLetterOrNumber())
                                     ch = QLatin1Char('_');
                             }
                             return name.toStdString();
                         });

// The name rule itself, on the cases the table does not reach through an archive.
TEST(SheetEntryNames, OnlyPlainNamesInsideSchematics)
{
    // Two dots count only as a whole segment: schematics/..a.png passes, schematics/.. does not.
    // The folder name must match in case, something must follow its slash, and control characters,
    // backslashes and colons are refused anywhere.
    const struct
    {
        const char* name;
        bool safe;
    } cases[] = {
        {"schematics/a.netlist.json", true},
        {"schematics/sub/a b.bom.csv", true},
        {"schematics/..a.png", true},
        {"schematics/a..png", true},
        {"schematics/..", false},
        {"schematics/a/../../b", false},
        {"schematics", false},
        {"Schematics/a.png", false},
        {"/schematics/a.png", false},
        {"schematics/a/", false},
        {"schematics/a\tb", false},
        {"schematics/a\\b", false},
        {"schematics/a:b", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isSafeSheetEntryName(QString::fromUtf8(c.name)), c.safe) << c.name;
}

} // namespace

// A backdrop is decoded up to the backdrop limit, past Qt's own default of 128 MB decoded, and
// one row past it is refused by its header, naming the entry and the limit.
TEST(ArchiveBackdrops, TakenUpToTheLimitAndRefusedPastIt)
{
    const QString entry = QStringLiteral("schematics/a.png");
    // 10000 x 5000 is exactly 50,000,000 pixels, so the limit itself is still allowed; at 4 bytes
    // a pixel that is 200 MB decoded. One more row makes 50,010,000 and is refused.
    const struct
    {
        const char* what;
        QByteArray png;
        QSize size;        // of the backdrop, when the open succeeds
        const char* error; // empty: the open succeeds
    } cases[] = {
        {"colour picture of exactly the limit", blankPng(10000, 5000), QSize(10000, 5000), ""},
        {"one row past the limit", blankPng(10000, 5001, false), QSize(),
         "schematics/a.png is 10000 x 5001 pixels, more than the limit of 50 megapixels"},
    };
    // An ASSERT that fails leaves the whole test, so the cases after it do not run; the trace
    // names the case it happened in.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("a.scprj"));
        ASSERT_TRUE(writeFileBytes(path,
                                   buildZip({{QStringLiteral("project.json"), manifestFor(kNetlist, QString(), entry)},
                                             {kNetlist, goodNetlist()},
                                             {entry, c.png}})));
        Project project;
        IdeState ide;
        QString error;
        const bool ok = ProjectArchive::open(path, &project, &ide, &error);
        if (*c.error == '\0') {
            ASSERT_TRUE(ok) << error.toStdString();
            EXPECT_EQ(project.image.size(), c.size);
        } else {
            EXPECT_FALSE(ok);
            // Here the whole message is compared, since the path is known. Unlike a backdrop that
            // cannot be decoded, one that is too large fails the open. Passing both values to a
            // single arg() call keeps a percent sign in the path from being taken for a
            // placeholder.
            EXPECT_EQ(error, QStringLiteral("Cannot open archive %1: %2").arg(path, QLatin1String(c.error)));
        }
    }
}

// A sheet's BOM entry that is missing leaves its BOM data out quietly, as an archive of an older
// version may; one that is there but damaged opens the sheet too, and says what happened.
TEST(ArchiveBoms, ADamagedBomEntryIsNamedAndLeftOut)
{
    const QString bom = QStringLiteral("schematics/a.bom.csv");
    const QByteArray bomBytes("Class,Value,Qty,Refdes\nresistor,10k,1,R1\n");
    // In the damaged case the flip turns resistor into Resistor, which is still readable CSV, so
    // only the checksum can give it away.
    const struct
    {
        const char* what;
        QByteArray zip;
        QString warning;
    } cases[] = {
        {"missing", buildZip({{QStringLiteral("project.json"), manifestFor(kNetlist, bom)}, {kNetlist, goodNetlist()}}),
         QString()},
        {"damaged",
         flipByteOf(buildZip({{QStringLiteral("project.json"), manifestFor(kNetlist, bom)},
                              {kNetlist, goodNetlist()},
                              {bom, bomBytes}}),
                    "resistor,10k"),
         QStringLiteral("Archive entry schematics/a.bom.csv could not be read (CRC-32 mismatch for "
                        "schematics/a.bom.csv): the sheet was opened without its BOM data.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("a.scprj"));
        ASSERT_TRUE(writeFileBytes(path, c.zip));
        Project project;
        IdeState ide;
        QString error;
        QString warning;
        // The open must succeed in both cases. What went wrong with the BOM arrives through the
        // separate warning argument, which the other tests leave out, and the warning stays empty
        // when the entry is simply absent.
        ASSERT_TRUE(ProjectArchive::open(path, &project, &ide, &error, &warning)) << error.toStdString();
        EXPECT_FALSE(project.components.isEmpty());
        EXPECT_EQ(warning, c.warning);
    }
}
