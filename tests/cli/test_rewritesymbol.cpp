// "--rewrite-symbol" run through the real executable: report lines, statuses, and a sweep over
// the first symbol of every installed KiCad library.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Feeds symbol libraries to --rewrite-symbol in child processes and checks the exit status, the
// report on standard output and the error lines. The fixture tests write small libraries by hand
// and call rewrite(), which starts one process and waits for it. The sweep uses the two halves,
// startRewrite() and finish(), separately so that several processes overlap. The QString printer
// stands in Qt's own namespace, where GoogleTest finds it by argument-dependent lookup and prints
// readable text when a comparison fails.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// KELVORA_BIN_DIR must be a string literal, since it is joined to the name at compile time.
const QString kExecutable = QStringLiteral(KELVORA_BIN_DIR "/kelvora");
// Two minutes for each wait, not for a whole batch.
constexpr int kTimeoutMs = 120000;

// A status of -1 means that the process gave no exit code of its own: it timed out, did not start
// or crashed.
struct ProcessRun
{
    int status = -1;
    QString out;
    QString err;
};

// Returns without waiting. The process is held by pointer because a QProcess can be neither copied
// nor moved; whoever receives it must call finish() on it.
std::unique_ptr<QProcess> startRewrite(const QString& in, const QString& out)
{
    auto proc = std::make_unique<QProcess>();
    proc->start(kExecutable, {QStringLiteral("--rewrite-symbol"), in, out});
    return proc;
}

ProcessRun finish(QProcess& proc)
{
    ProcessRun r;
    // Also false when the process could not be started, so that case ends here as well.
    if (!proc.waitForFinished(kTimeoutMs)) {
        proc.kill();
        proc.waitForFinished();
        r.err = QStringLiteral("timed out");
        return r;
    }
    // After a crash exitCode() means nothing, so the status is left at -1 and cannot pass for an
    // expected one.
    if (proc.exitStatus() == QProcess::NormalExit)
        r.status = proc.exitCode();
    r.out = QString::fromUtf8(proc.readAllStandardOutput());
    r.err = QString::fromUtf8(proc.readAllStandardError());
    return r;
}

// Qt itself may warn on stderr (for instance about the runtime folder); look for whole lines.
bool hasLineStarting(const QString& text, const QString& start)
{
    // The added line break lets the first line match like any other: "rewrite" is found at the
    // very start of the text but not in the middle of a line.
    return (QLatin1Char('\n') + text).contains(QLatin1Char('\n') + start);
}

ProcessRun rewrite(const QString& in, const QString& out)
{
    // The temporary pointer lives until the end of the full expression, so the process exists for
    // as long as finish() works on it.
    return finish(*startRewrite(in, out));
}

// Returns void because ASSERT_TRUE needs that. A failure leaves only this helper, not the calling
// test. The file is closed on return, so a process started afterwards reads all of it.
void writeFile(const QString& path, const QString& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

class RewriteSymbol : public testing::Test
{
protected:
    // Must stay declared before the two paths, whose initialisers use it.
    QTemporaryDir dir;
    QString in = dir.filePath(QStringLiteral("In.kicad_sym"));
    QString out = dir.filePath(QStringLiteral("Out.kicad_sym"));
};

TEST_F(RewriteSymbol, ReportsAndWritesOnlyTheFirstSymbol)
{
    // Zed comes first in the file but Amp first by name, and Amp is the one expected. Its
    // rectangle and text are the 2 primitives, and its three pins carry only two different
    // numbers.
    writeFile(in,
              QStringLiteral(
                  "(kicad_symbol_lib\n"
                  " (symbol \"Zed\" (symbol \"Zed_1_1\" (pin passive line (at 0 0 0) (length 1) (number \"9\"))))\n"
                  " (symbol \"Amp\" (property \"Reference\" \"U\" (at 0 0 0))\n"
                  "  (symbol \"Amp_0_1\" (rectangle (start -1 -1) (end 1 1)) (text \"+\" (at 0 0 0)))\n"
                  "  (symbol \"Amp_1_1\" (pin input line (at -3 0 0) (length 2) (number \"1\"))\n"
                  "   (pin output line (at 3 0 180) (length 2) (number \"2\"))\n"
                  "   (pin input line (at 0 3 270) (length 2) (number \"2\")))))\n"));
    const ProcessRun r = rewrite(in, out);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // Looks only for the command's own messages, so a warning from Qt does not fail the test.
    EXPECT_FALSE(hasLineStarting(r.err, QStringLiteral("rewrite")));
    // Pin number 2 appears twice: the set counts it once.
    EXPECT_EQ(r.out,
              QStringLiteral("rewrite OK: %1 -> %2\n"
                             "  name:       src=Amp dst=Amp\n"
                             "  primitives: src=2 dst=2\n"
                             "  pins:       src=3 dst=3\n"
                             "  rectangles: 1 == 1 OK\n"
                             "  pin numbers: 2 match\n"
                             "  pin rotations: identical\n")
                  .arg(in, out));
    QFile written(out);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    EXPECT_TRUE(text.contains("(symbol \"Amp\""));
    EXPECT_FALSE(text.contains("Zed"));
}

// A symbol that draws nothing is valid input: zero equals zero in every comparison and the status
// is 0. A library without symbols is an error, tested below.
TEST_F(RewriteSymbol, EmptySymbolPasses)
{
    writeFile(in, QStringLiteral("(kicad_symbol_lib (symbol \"Nothing\"))"));
    const ProcessRun r = rewrite(in, out);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("  primitives: src=0 dst=0\n"
                                              "  pins:       src=0 dst=0\n"
                                              "  rectangles: 0 == 0 OK\n"
                                              "  pin numbers: 0 match\n"
                                              "  pin rotations: identical\n")))
        << r.out.toStdString();
}

TEST_F(RewriteSymbol, FailuresEndWithStatusTwo)
{
    // The two files differ by one bracket: the closed list loads but holds no symbol, while the
    // open one already fails to load.
    writeFile(dir.filePath(QStringLiteral("Empty.kicad_sym")), QStringLiteral("(kicad_symbol_lib)"));
    writeFile(dir.filePath(QStringLiteral("Broken.kicad_sym")), QStringLiteral("(kicad_symbol_lib"));
    writeFile(in, QStringLiteral("(kicad_symbol_lib (symbol \"A\"))"));
    // A folder at the output path makes the write fail after a good load.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));

    const struct
    {
        QString in;
        QString out;
        // Only the beginning of the message is compared where a reason follows it. The entry for
        // the empty library ends in a line break, so there the whole line has to match.
        QString errStart;
    } cases[] = {
        {dir.filePath(QStringLiteral("missing.kicad_sym")), out, QStringLiteral("rewrite: load failed: ")},
        {dir.filePath(QStringLiteral("Broken.kicad_sym")), out, QStringLiteral("rewrite: load failed: ")},
        {dir.filePath(QStringLiteral("Empty.kicad_sym")), out,
         QStringLiteral("rewrite: no symbols in ") + dir.filePath(QStringLiteral("Empty.kicad_sym")) +
             QLatin1Char('\n')},
        {in, dir.filePath(QStringLiteral("folder")),
         QStringLiteral("rewrite: write failed: cannot open %1 for writing: ")
             .arg(dir.filePath(QStringLiteral("folder")))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errStart.toStdString());
        const ProcessRun r = rewrite(c.in, c.out);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(hasLineStarting(r.err, c.errStart)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

// A derived symbol whose name sorts first (empty, or odd) is the one rewritten: whatever it
// draws itself and whatever it takes from its parent, the rewrite keeps the same pins (those of
// unit 1; the parent's unit 2 is not counted).
TEST_F(RewriteSymbol, DerivedSymbolsRoundTrip)
{
    // Unit 1 holds one pin, number 2, hence src=1 in the table; counting unit 2 as well would give
    // 2. The child names, empty or "!", sort before "P", so the child is the symbol rewritten.
    const QString parent =
        QStringLiteral("(symbol \"P\" (symbol \"P_0_1\" (rectangle (start -1 -1) (end 1 1)))\n"
                       " (symbol \"P_1_1\" (pin passive line (at 0 0 0) (length 1) (number \"2\")))\n"
                       " (symbol \"P_2_1\" (pin passive line (at 0 2 90) (length 1) (number \"3\"))))");
    // In the first case the child's pin 1 lies exactly on the parent's pin 2, and the report
    // counts one pin, not two. In the last case the symbol names itself as parent, so following
    // the chain of parents has to come to an end.
    const struct
    {
        const char* what;
        QString child;
        QString pins; // the report's pin line
    } cases[] = {
        {"own loose pin where the parent has one",
         QStringLiteral("(symbol \"\" (extends \"P\") (pin passive line (at 0 0 0) (length 1) (number \"1\")))"),
         QStringLiteral("  pins:       src=1 dst=1\n")},
        {"own shape only", QStringLiteral("(symbol \"\" (extends \"P\") (circle (center 0 0) (radius 1)))"),
         QStringLiteral("  pins:       src=1 dst=1\n")},
        {"own unit with a shape only",
         QStringLiteral("(symbol \"!\" (extends \"P\") (symbol \"!_1_1\" (circle (center 0 0) (radius 1))))"),
         QStringLiteral("  pins:       src=1 dst=1\n")},
        {"nothing of its own", QStringLiteral("(symbol \"\" (extends \"P\"))"),
         QStringLiteral("  pins:       src=1 dst=1\n")},
        {"extends itself", QStringLiteral("(symbol \"\" (extends \"\") (pin input line (at 0 0 0) (number \"1\")))"),
         QStringLiteral("  pins:       src=1 dst=1\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The child stands before its parent, so the parent must also be found when it comes later
        // in the file. Opening for writing empties the file left by the previous case.
        writeFile(in,
                  QStringLiteral("(kicad_symbol_lib\n") + c.child + QLatin1Char('\n') + parent + QStringLiteral(")\n"));
        const ProcessRun r = rewrite(in, out);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(c.pins)) << r.out.toStdString();
        EXPECT_TRUE(r.out.endsWith(QStringLiteral("  pin rotations: identical\n"))) << r.out.toStdString();
    }
}

// Every library of the installed KiCad symbol package must survive the trip.
TEST(RewriteSymbolSweep, FirstSymbolOfEveryKiCadLibrary)
{
    const QDir libraries(QStringLiteral("/usr/share/kicad/symbols"));
    // A machine without the package skips the sweep, but a folder that exists without any library
    // in it fails below.
    if (!libraries.exists())
        GTEST_SKIP() << "KiCad symbol libraries not installed at /usr/share/kicad/symbols";
    const QStringList files = libraries.entryList({QStringLiteral("*.kicad_sym")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    QTemporaryDir outDir;

    // A few processes at a time keep the sweep short without swamping the machine.
    constexpr int kParallel = 4;
    // Ten files, for example, run as batches starting at 0, 4 and 8, the last with two files;
    // std::min keeps the index inside the list.
    for (qsizetype start = 0; start < files.size(); start += kParallel) {
        std::vector<std::pair<QString, std::unique_ptr<QProcess>>> batch;
        for (qsizetype i = start; i < std::min(files.size(), start + kParallel); ++i) {
            // Each output takes its library's file name, so processes running side by side do not
            // write to the same file.
            batch.emplace_back(files[i], startRewrite(libraries.filePath(files[i]), outDir.filePath(files[i])));
        }
        // The whole batch is already running when the first wait begins, and the next batch starts
        // only after each process of this one has been waited for.
        for (auto& [name, proc] : batch) {
            const ProcessRun r = finish(*proc);
            EXPECT_EQ(r.status, 0) << name.toStdString() << ": " << r.err.toStdString();
            EXPECT_TRUE(r.out.contains(QStringLiteral("\n  pin rotations: identical\n")))
                << name.toStdString() << ": " << r.out.toStdString();
        }
    }
}

} // namespace
