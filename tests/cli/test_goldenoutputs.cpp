// The headless modes' outputs and written files, byte for byte as recorded in
// tests/cli/data/golden/<case>.txt. Each case runs the real executable (a private copy with its
// own configuration and settings) in a fresh folder holding the input fixtures, and writes a
// transcript: per run the arguments, the exit status, stdout, stderr and every file the run
// created, changed or removed. Only what differs from run to run is masked: the temporary
// folder's path, the random names of the private folders a run makes in it, the random UUIDs of an export (numbered by first appearance, so that equal
// UUIDs stay equal) and Qt's note about a missing runtime folder.
//
// To record the transcripts again (after a deliberate change of output), run this test with
// KELVORA_RECORD_GOLDEN=1 and review the diff of the data folder.
#include "helpers_executable.h"
#include "model/zipreader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <ostream>

namespace {

const QString kGoldenDir = QStringLiteral(KELVORA_TEST_DATA "/golden");

struct GoldenCase
{
    const char* name;
    QList<QStringList> runs; // each run's arguments, run in order in one folder
};

void PrintTo(const GoldenCase& c, std::ostream* os)
{
    *os << c.name;
}

QString inputsDir()
{
    return kGoldenDir + QStringLiteral("/inputs");
}

// Relative path -> SHA-256 of every file below root; the private executable is left out.
QMap<QString, QByteArray> fileHashes(const QString& root)
{
    QMap<QString, QByteArray> hashes;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(root).relativeFilePath(path);
        if (rel == QLatin1String("app/kelvora"))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            hashes.insert(rel, QByteArrayLiteral("unreadable"));
            continue;
        }
        hashes.insert(rel, QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
    }
    return hashes;
}

// Text as is; anything with a NUL or that is not UTF-8 by its size and hash.
QString describeBytes(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (!decoder.hasError() && !bytes.contains('\0'))
        return text.endsWith(QLatin1Char('\n')) || text.isEmpty() ? text
                                                                  : text + QStringLiteral("\n[no final newline]\n");
    return QStringLiteral("[binary, %1 bytes, sha256 %2]\n")
        .arg(bytes.size())
        .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
}

// A ZIP archive entry by entry, in the order of its local headers, with each header's method,
// flags and DOS time, then the entry's bytes.
QString describeZip(const QString& path, const QByteArray& bytes)
{
    QString out;
    ZipReader reader(path);
    if (!reader.ok())
        return QStringLiteral("[unreadable ZIP: %1]\n").arg(reader.errorString()) + describeBytes(bytes);
    qsizetype at = 0;
    const auto u16 = [&](qsizetype offset) { return qFromLittleEndian<quint16>(bytes.constData() + offset); };
    const auto u32 = [&](qsizetype offset) { return qFromLittleEndian<quint32>(bytes.constData() + offset); };
    while (at + 30 <= bytes.size() && u32(at) == 0x04034b50u) {
        const quint16 flags = u16(at + 6);
        const quint16 method = u16(at + 8);
        const quint32 dosTime = u32(at + 10);
        const quint32 compressed = u32(at + 18);
        const quint16 nameLength = u16(at + 26);
        const quint16 extraLength = u16(at + 28);
        const QString name = QString::fromUtf8(bytes.mid(at + 30, nameLength));
        QString error;
        const QByteArray content = reader.read(name, &error);
        out += QStringLiteral("--- entry %1 (method %2, flags %3, time %4)\n")
                   .arg(name)
                   .arg(method)
                   .arg(flags)
                   .arg(dosTime, 8, 16, QLatin1Char('0'));
        out += error.isEmpty() ? describeBytes(content) : QStringLiteral("[unreadable: %1]\n").arg(error);
        at += 30 + nameLength + extraLength + compressed;
    }
    out += QStringLiteral("--- %1 entries\n").arg(reader.index().size());
    return out;
}

// Replaces every UUID by "UUID-<n>", n counting distinct UUIDs in order of first appearance.
QString numberUuids(const QString& text)
{
    static const QRegularExpression uuid(
        QStringLiteral("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}"));
    QMap<QString, int> seen;
    QString out;
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = uuid.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        const QString key = m.captured().toLower();
        if (!seen.contains(key))
            seen.insert(key, int(seen.size()) + 1);
        out += QStringLiteral("UUID-%1").arg(seen.value(key));
        last = m.capturedEnd();
    }
    return out + text.mid(last);
}

QString withoutRuntimeDirNote(const QString& text)
{
    QStringList kept;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR")))
            kept << line;
    }
    return kept.join(QLatin1Char('\n'));
}

class GoldenOutputs : public ::testing::TestWithParam<GoldenCase>
{ };

TEST_P(GoldenOutputs, MatchRecordedTranscript)
{
    const GoldenCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(clitest::copyTree(inputsDir(), dir.path()));
    const QString exe = clitest::installPrivateCopy(dir.path());
    ASSERT_FALSE(exe.isEmpty());

    QString transcript;
    for (const QStringList& args : c.runs) {
        const QMap<QString, QByteArray> before = fileHashes(dir.path());
        const clitest::ProcessRun r = clitest::runHeadless(exe, args, dir.filePath(QStringLiteral("home")), dir.path());
        const QMap<QString, QByteArray> after = fileHashes(dir.path());

        transcript += QStringLiteral("=== kelvora %1\n").arg(args.join(QLatin1Char(' ')));
        transcript += QStringLiteral("status: %1\n").arg(r.status);
        transcript += QStringLiteral("--- stdout\n") + describeBytes(r.out.toUtf8());
        transcript += QStringLiteral("--- stderr\n") + describeBytes(withoutRuntimeDirNote(r.err).toUtf8());
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            if (before.value(it.key()) == it.value())
                continue;
            const QString path = dir.filePath(it.key());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            const QByteArray bytes = file.readAll();
            transcript += QStringLiteral("--- %1 %2\n").arg(before.contains(it.key()) ? "changed" : "new", it.key());
            transcript += it.key().endsWith(QLatin1String(".scprj")) ? describeZip(path, bytes) : describeBytes(bytes);
        }
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (!after.contains(it.key()))
                transcript += QStringLiteral("--- removed %1\n").arg(it.key());
        }
    }
    transcript.replace(QDir(dir.path()).canonicalPath(), QStringLiteral("@WORK@"));
    transcript.replace(dir.path(), QStringLiteral("@WORK@"));
    transcript.replace(QRegularExpression(QStringLiteral("kelvora-import-[A-Za-z0-9]{6}")),
                       QStringLiteral("kelvora-import-@RANDOM@"));
    transcript = numberUuids(transcript);

    const QString expectedPath = kGoldenDir + QLatin1Char('/') + QLatin1String(c.name) + QStringLiteral(".txt");
    if (qEnvironmentVariableIsSet("KELVORA_RECORD_GOLDEN")) {
        QFile out(expectedPath);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(transcript.toUtf8());
        GTEST_SKIP() << "recorded " << expectedPath.toStdString();
    }
    QFile expectedFile(expectedPath);
    ASSERT_TRUE(expectedFile.open(QIODevice::ReadOnly)) << "no recorded transcript " << expectedPath.toStdString();
    const QString expected = QString::fromUtf8(expectedFile.readAll());
    EXPECT_EQ(transcript.toStdString(), expected.toStdString());
}

QStringList args(std::initializer_list<const char*> words)
{
    QStringList list;
    for (const char* w : words)
        list << QString::fromUtf8(w);
    return list;
}

// Inputs (tests/cli/data/golden/inputs): full and pipeline, the model's reader fixtures; divider,
// three parts on the shipped library with a T junction; broken, truncated JSON; five archives
// of the archive fuzz corpus.
const GoldenCase kCases[] = {
    {"load_full", {args({"--load-test", "full.netlist.json"})}},
    {"load_pipeline", {args({"--load-test", "pipeline.netlist.json"})}},
    {"load_divider", {args({"--load-test", "divider.netlist.json"})}},
    {"load_broken", {args({"--load-test", "broken.netlist.json"})}},
    {"load_missing", {args({"--load-test", "nothing.netlist.json"})}},
    {"save_open_full",
     {args({"--load-test", "full.netlist.json", "--save-project", "full.scprj"}),
      args({"--open-project", "full.scprj"})}},
    {"save_open_pipeline",
     {args({"--load-test", "pipeline.netlist.json", "--save-project", "out.scprj"}),
      args({"--open-project", "out.scprj"})}},
    {"save_open_divider",
     {args({"--load-test", "divider.netlist.json", "--save-project", "divider.scprj"}),
      args({"--open-project", "divider.scprj"}),
      args({"--load-test", "divider.netlist.json", "--save-project", "divider.scprj"})}},
    {"save_into_missing_folder", {args({"--load-test", "full.netlist.json", "--save-project", "no/such/p.scprj"})}},
    {"save_after_failed_load", {args({"--load-test", "broken.netlist.json", "--save-project", "p.scprj"})}},
    {"open_corpus",
     {args({"--open-project", "one_sheet.scprj"}), args({"--open-project", "three_sheets_backdrop.scprj"}),
      args({"--open-project", "unnamed_a3.scprj"}), args({"--open-project", "hand_no_ide.scprj"}),
      args({"--open-project", "empty_main.scprj"})}},
    {"open_bad", {args({"--open-project", "missing.scprj"}), args({"--open-project", "full.netlist.json"})}},
    {"export_full", {args({"--load-test", "full.netlist.json", "--export-kicad", "kicad"})}},
    {"export_pipeline", {args({"--load-test", "pipeline.netlist.json", "--export-kicad", "kicad"})}},
    {"export_divider", {args({"--load-test", "divider.netlist.json", "--export-kicad", "kicad"})}},
    {"save_and_export_divider",
     {args({"--load-test", "divider.netlist.json", "--save-project", "d.scprj", "--export-kicad", "out"})}},
    {"export_onto_file", {args({"--load-test", "divider.netlist.json", "--export-kicad", "full.bom.csv"})}},
    {"edit_divider",
     {args(
         {"--load-test", "divider.netlist.json", "--test-edit",
          "select 0 2; rotate 90; move 12.7 0; wire 127 177.8 254 177.8; undo; gui-select 1; mirror v; "
          "place Device:C 1016 254; bom-edit resistor|4k7 notes hand  picked; libpin 0 0 PLUS; "
          "mouseroverride 1 https://mouser.example/R2; datasheet-open; assert-counts 4 4; save edited.netlist.json"})}},
    {"edit_failing",
     {args({"--load-test", "divider.netlist.json", "--test-edit", "select 0; rotate 90; place Nope:X 0 0"})}},
    {"define_divider",
     {args({"--load-test", "divider.netlist.json", "--define-symbol", "R1", "probe.kicad_sym"}),
      args({"--load-test", "divider.netlist.json", "--define-symbol", "C1", "probe.kicad_sym"}),
      args({"--load-test", "divider.netlist.json", "--define-symbol", "R9", "probe.kicad_sym"}),
      args({"--load-test", "divider.netlist.json", "--test-edit", "select 0; delete", "--define-symbol", "R1",
            "probe.kicad_sym"}),
      args({"--load-test", "divider.netlist.json", "--test-edit", "assert-counts 9 9", "--define-symbol", "R1",
            "probe.kicad_sym"})}},
    {"altium_divider",
     {args({"--load-test", "divider.netlist.json", "--export-kicad", "k", "--export-altium", "alt"})}},
    {"import_ltspice",
     {args({"--import-ltspice", "amp.asc"}), args({"--import-ltspice", "amp.NET"}),
      args({"--import-ltspice", "amp.txt"}), args({"--import-ltspice", "missing.asc"})}},
    {"load_ltspice_and_archive",
     {args({"--load-test", "amp.asc"}), args({"--load-test", "amp.NET"}), args({"--load-test", "one_sheet.scprj"})}},
    {"drift_divider",
     {args({"--measure-pin-drift", "divider.netlist.json"}), args({"--measure-grid-drift", "divider.netlist.json"}),
      args({"--measure-grid-drift", "three_sheets_backdrop.scprj"})}},
};

INSTANTIATE_TEST_SUITE_P(HeadlessModes, GoldenOutputs, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

} // namespace
