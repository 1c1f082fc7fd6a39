// ZipWriter: round trips through ZipReader, archives checked by other ZIP tools, failed writes.
#include "model/zipreader.h"
#include "model/zipwriter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <sys/resource.h>

namespace {

struct Entry
{
    QString name;
    QByteArray data;
};

QByteArray binaryBlob(int size, quint32 seed)
{
    QByteArray out(size, '\0');
    for (int i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        out[i] = char(seed >> 24);
    }
    return out;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeArchive(const QString& path, const QList<Entry>& entries, QString* error)
{
    ZipWriter writer(path);
    for (const Entry& e : entries) {
        if (!writer.addFile(e.name, e.data)) {
            *error = QStringLiteral("addFile failed for %1").arg(e.name);
            return false;
        }
    }
    return writer.finish(error);
}

// Runs an external program; available stays false when it is not installed or did not finish.
struct ToolRun
{
    bool available = false;
    int exitCode = -1;
    QByteArray output; // standard output
    QByteArray errors; // standard error
};

ToolRun runTool(const QString& program, const QStringList& args)
{
    ToolRun run;
    const QString exe = QStandardPaths::findExecutable(program);
    if (exe.isEmpty())
        return run;
    QProcess p;
    p.start(exe, args);
    if (!p.waitForFinished(120000))
        return run;
    run.available = true;
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.output = p.readAllStandardOutput();
    run.errors = p.readAllStandardError();
    return run;
}

// Python's zipfile: testzip() must find no bad entry, and the names it decodes (which depend on
// the UTF-8 flag) are printed back with the data size and flag bit 11.
// All archives go through one interpreter, which can be slow to start.
const char* kPythonCheck = R"(
import sys, json, zipfile
out = []
for path in sys.argv[1:]:
    with zipfile.ZipFile(path) as z:
        out.append({"bad": z.testzip(), "entries": [[i.filename, len(z.read(i))] for i in z.infolist()]})
print(json.dumps(out))
)";

struct RoundTripCase
{
    const char* label;
    QList<Entry> entries;
};

QList<RoundTripCase> roundTripCases()
{
    QList<RoundTripCase> cases;
    cases.append({"stored entries",
                  {{"project.json", R"({"version":1,"sheets":["Main"]})"},
                   {"schematics/Main.netlist.json", QByteArray(5000, 'x')},
                   {"schematics/Main.png", binaryBlob(70000, 7)}}});
    cases.append({"empty entry", {{"empty.txt", QByteArray()}, {"after.txt", "after"}}});
    QList<Entry> many;
    for (int i = 0; i < 1500; ++i)
        many.append({QStringLiteral("sheets/s%1.csv").arg(i), QByteArray::number(i * 31)});
    cases.append({"many entries", many});
    cases.append({"UTF-8 names",
                  {{QStringLiteral("schematics/Widerst\u00e4nde_\u00b5F.bom.csv"), "R1,10k\n"},
                   {QStringLiteral("\u65e5\u672c\u8a9e/\u56de\u8def.json"), "{}"},
                   {"plain.txt", "ascii"}}});
    return cases;
}

TEST(ZipWriter, RoundTripsAndPassesOtherTools)
{
    const bool haveUnzip = !QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty();
    const bool havePython = !QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty();
    if (!haveUnzip)
        std::cout << "[ SKIPPED  ] unzip -t checks: unzip is not installed\n";
    if (!havePython)
        std::cout << "[ SKIPPED  ] zipfile.testzip checks: python3 is not installed\n";

    const QList<RoundTripCase> cases = roundTripCases();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList paths;
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.label);
        const QString path = dir.filePath(QStringLiteral("case%1.zip").arg(paths.size()));
        paths.append(path);
        QString error;
        ASSERT_TRUE(writeArchive(path, c.entries, &error)) << error.toStdString();

        ZipReader reader(path);
        ASSERT_TRUE(reader.ok()) << reader.errorString().toStdString();
        EXPECT_EQ(reader.index().size(), c.entries.size());
        for (const Entry& e : c.entries) {
            QString readError = QStringLiteral("untouched");
            EXPECT_EQ(reader.readStored(e.name, &readError), e.data) << e.name.toStdString();
            EXPECT_EQ(reader.read(e.name, &readError), e.data) << e.name.toStdString();
            EXPECT_EQ(readError, QStringLiteral("untouched"));
            // Names beyond ASCII carry the UTF-8 flag so that other tools decode them right.
            const bool nonAscii =
                std::any_of(e.name.begin(), e.name.end(), [](QChar ch) { return ch.unicode() >= 0x80; });
            EXPECT_EQ(bool(reader.index().value(e.name).flags & 0x0800), nonAscii) << e.name.toStdString();
        }

        if (haveUnzip) {
            const ToolRun unzip = runTool(QStringLiteral("unzip"), {QStringLiteral("-tqq"), path});
            EXPECT_TRUE(unzip.available);
            EXPECT_EQ(unzip.exitCode, 0) << unzip.output.toStdString() << unzip.errors.toStdString();
        }
    }

    if (havePython) {
        const ToolRun py = runTool(QStringLiteral("python3"),
                                   QStringList{QStringLiteral("-c"), QString::fromUtf8(kPythonCheck)} + paths);
        ASSERT_EQ(py.exitCode, 0) << py.errors.toStdString();
        const QJsonArray results = QJsonDocument::fromJson(py.output).array();
        ASSERT_EQ(results.size(), cases.size()) << py.output.toStdString();
        for (int k = 0; k < cases.size(); ++k) {
            SCOPED_TRACE(cases[k].label);
            const QJsonObject result = results.at(k).toObject();
            EXPECT_TRUE(result.value(QStringLiteral("bad")).isNull());
            const QJsonArray listed = result.value(QStringLiteral("entries")).toArray();
            ASSERT_EQ(listed.size(), cases[k].entries.size());
            for (int i = 0; i < listed.size(); ++i) {
                const QJsonArray row = listed.at(i).toArray();
                EXPECT_EQ(row.at(0).toString(), cases[k].entries[i].name);
                EXPECT_EQ(row.at(1).toInt(), cases[k].entries[i].data.size());
            }
        }
    }
}

TEST(ZipWriter, WritesLocalAndCentralRecordsAsExpected)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.zip"));
    QString error;
    ASSERT_TRUE(writeArchive(path, {{"a.txt", "hello"}, {QStringLiteral("\u00e4.txt"), "x"}}, &error));
    const QByteArray b = fileBytes(path);
    // "hello" has the well-known CRC-32 0x3610A686; entries are stored with zero time and date.
    const QByteArray expectedFirst = QByteArray::fromHex("504b0304"
                                                         "1400"
                                                         "0000"
                                                         "0000"
                                                         "0000"
                                                         "0000"
                                                         "86a61036"
                                                         "05000000"
                                                         "05000000"
                                                         "0500"
                                                         "0000") +
        "a.txt" + "hello";
    EXPECT_EQ(b.left(expectedFirst.size()), expectedFirst);
    // The second local header sets bit 11 and holds the name's UTF-8 bytes.
    const int second = expectedFirst.size();
    EXPECT_EQ(b.mid(second + 6, 2), QByteArray::fromHex("0008"));
    EXPECT_EQ(b.mid(second + 30, 6), QByteArray("\xc3\xa4.txt"));
    // End record: two entries, no comment, at the very end.
    EXPECT_EQ(b.right(22).left(4), QByteArray::fromHex("504b0506"));
    EXPECT_EQ(b.right(22).mid(8, 4), QByteArray::fromHex("02000200"));
    EXPECT_EQ(b.right(2), QByteArray::fromHex("0000"));
}

TEST(ZipWriter, LifecycleAndLimits)
{
    QTemporaryDir dir;

    // The destructor completes an archive that was never finished.
    const QString unfinished = dir.filePath(QStringLiteral("unfinished.zip"));
    {
        ZipWriter writer(unfinished);
        ASSERT_TRUE(writer.addFile(QStringLiteral("a"), "1"));
    }
    ZipReader reopened(unfinished);
    ASSERT_TRUE(reopened.ok());
    EXPECT_EQ(reopened.read(QStringLiteral("a"), nullptr), QByteArray("1"));

    // Nothing can be added after finish, and finish only repeats its outcome.
    const QString done = dir.filePath(QStringLiteral("done.zip"));
    ZipWriter writer(done);
    ASSERT_TRUE(writer.addFile(QStringLiteral("a"), "1"));
    QString error;
    ASSERT_TRUE(writer.finish(&error));
    EXPECT_FALSE(writer.addFile(QStringLiteral("b"), "2"));
    EXPECT_TRUE(writer.finish(&error));
    ZipReader finished(done);
    EXPECT_EQ(finished.index().size(), 1);

    // A path that cannot be created fails, and nothing appears.
    const QString badPath = dir.filePath(QStringLiteral("missing/sub/x.zip"));
    ZipWriter bad(badPath);
    EXPECT_FALSE(bad.ok());
    EXPECT_FALSE(bad.addFile(QStringLiteral("a"), "1"));
    EXPECT_FALSE(bad.finish(&error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("write failed earlier: "))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(badPath));
}

TEST(ZipWriter, RefusesMoreEntriesThanTheEndRecordCanCount)
{
    QTemporaryDir dir;
    const QString full = dir.filePath(QStringLiteral("full.zip"));
    {
        ZipWriter writer(full);
        for (int i = 0; i < 0xFFFF; ++i)
            ASSERT_TRUE(writer.addFile(QString::number(i), QByteArray())) << i;
        QString error;
        ASSERT_TRUE(writer.finish(&error)) << error.toStdString();
    }
    ZipReader reader(full);
    ASSERT_TRUE(reader.ok());
    EXPECT_EQ(reader.index().size(), 0xFFFF);

    // One more would wrap the 16-bit count and lose every entry; the writer refuses instead.
    const QString over = dir.filePath(QStringLiteral("over.zip"));
    ZipWriter writer(over);
    for (int i = 0; i < 0xFFFF; ++i)
        ASSERT_TRUE(writer.addFile(QString::number(i), QByteArray()));
    EXPECT_FALSE(writer.addFile(QStringLiteral("one too many"), QByteArray()));
    QString error;
    EXPECT_FALSE(writer.finish(&error));
    EXPECT_EQ(error,
              QStringLiteral("write failed earlier: a ZIP archive holds at most 65,535 entries; \"one too many\" "
                             "would be one more"));
    EXPECT_FALSE(QFile::exists(over));
}

// An entry name longer than the format's 16-bit length fails the archive with the name (cut
// short) and the reason, never an empty one.
TEST(ZipWriter, RefusesAnEntryNameTooLongForTheFormat)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.zip"));
    ZipWriter writer(path);
    ASSERT_TRUE(writer.addFile(QStringLiteral("project.json"), "{}"));
    const QString name = QStringLiteral("schematics/") + QString(70000, QLatin1Char('s')) + QStringLiteral(".json");
    EXPECT_FALSE(writer.addFile(name, "{}"));
    EXPECT_FALSE(writer.ok());
    QString error;
    EXPECT_FALSE(writer.finish(&error));
    EXPECT_EQ(error,
              QStringLiteral("write failed earlier: the entry name \"%1...\" is 70016 bytes long; a ZIP entry "
                             "name holds at most 65,535")
                  .arg(name.left(60)));
    EXPECT_FALSE(QFile::exists(path));
}

// Caps the size of files this process may write, so that writes fail as on a full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_saved{};
    void (*m_oldHandler)(int) = nullptr;
};

TEST(ZipWriter, FailedWriteIsReportedAndKeepsTheOldArchive)
{
    struct Case
    {
        const char* label;
        QList<Entry> entries;
    };
    const Case cases[] = {
        // Fails inside addFile: the entry is larger than the write buffer.
        {"one large entry", {{"big.bin", binaryBlob(200000, 3)}}},
        // Fits the write buffer, so the failure only shows when the file is committed.
        {"small entries", {{"a.txt", QByteArray(3000, 'a')}, {"b.txt", QByteArray(3000, 'b')}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("project.zip"));
        QString error;
        ASSERT_TRUE(writeArchive(path, {{"old.txt", "old content"}}, &error));
        const QByteArray before = fileBytes(path);

        bool finished = false;
        {
            FileSizeLimit limit(4096);
            ZipWriter writer(path);
            for (const Entry& e : c.entries)
                writer.addFile(e.name, e.data);
            finished = writer.finish(&error);
        }
        EXPECT_FALSE(finished);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(fileBytes(path), before);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("project.zip")});
    }
}

} // namespace
