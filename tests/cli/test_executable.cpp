// Runs the real kelvora executable for the runs that end before any application object exists.
#include "helpers_executable.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <vector>

namespace {

// What one run left behind. The output is kept as bytes to be compared with literal texts, and the
// initial status of -1 matches neither 0 nor 64, the two values the tests expect.
struct RunResult
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the built executable without any usable display platform (see
// applicationlessEnvironment): these runs must finish before an application object exists.
RunResult runKelvora(const QStringList& args)
{
    // KELVORA_BIN_DIR has to be a quoted string from the build, because it is joined to "/kelvora"
    // at compile time. The executable is run where it was built and not from a private copy, as
    // these runs end before they need a configuration.
    const clitest::ProcessRun r =
        clitest::runProcess(QStringLiteral(KELVORA_BIN_DIR "/kelvora"), args, clitest::applicationlessEnvironment());
    return {r.status, r.out.toLocal8Bit(), r.err.toLocal8Bit()};
}

// The help text up to the GUI section, compared byte for byte. A flag that is added, reworded or
// realigned in the program has to be changed here too. Where a long entry is split over two
// literals, the output still has one line.
const QByteArray kHelp =
    "kelvora - Tavimet Systems schematic toolbench\n"
    "\n"
    "Usage: kelvora [flag [args...]] [...]\n"
    "\n"
    "Flags:\n"
    "  --help, -h                              Print this help and exit.\n"
    "  --no-cache, --force                     Bypass the MpnFetcher cache for this run (no read, no write).\n"
    "  --load-test <path>                      Headless load a .netlist.json / .scprj / .asc / .net and report "
    "counts.\n"
    "  --test-edit \"<script>\"                Apply a semicolon-separated edit script (requires --load-test).\n"
    "  --define-symbol <refdes> <out>          Emit a default .kicad_sym from a loaded component bbox + pins.\n"
    "  --rewrite-symbol <in> <out>             Round-trip a .kicad_sym through SymbolWriter; structural diff on "
    "stdout.\n"
    "  --save-project <path>                   Save the loaded project to a .scprj archive.\n"
    "  --open-project <path>                   Open a .scprj archive headlessly; print counts.\n"
    "  --no-recent                             Suppress auto-open-most-recent-project on GUI startup.\n"
    "  --import-ltspice <path>                 Headless smoke test of the LTspice .asc / .net importer.\n"
    "  --measure-pin-drift <path>              Report pin-tip drift between detected wires and rendered pins.\n"
    "  --measure-grid-drift <path>             Measure + snap off-grid coords; print before/after stats.\n"
    "  --export-kicad <dir>                    Export the loaded project as a KiCad sch project.\n"
    "  --export-altium <dir>                   Export the loaded project as an Altium sch project.\n"
    "  --fetch-mpn <MPN> [csePartID]           Run an MPN through Octopart->CSE->Digi-Key; cache-aware.\n"
    "  --fetch-cse-partid <id> [MPN]           CSE partID-first convenience form (skips WebEngine init).\n"
    "  --fetch-cse-epw <path.epw>              CSE EPW direct-file fetch (headless).\n"
    "  --fetch-cse-mpn <MPN> [MANUFACTURER]    Full CSE pipeline; Mouser auto-resolves manufacturer if omitted.\n";

} // namespace

TEST(KelvoraExecutable, HelpPrintsTheExactTextAndRunsNoMode)
{
    // A missing build stops the test here with a clear message, and not as a row of wrong statuses
    // below.
    ASSERT_TRUE(QFileInfo::exists(QStringLiteral(KELVORA_BIN_DIR "/kelvora")));
    const std::vector<QStringList> cases = {
        {"--help"},
        {"-h"},
        // A mode flag with all its arguments does not run next to the help switch.
        {"--measure-pin-drift", "/nonexistent.json", "--help"},
        {"--rewrite-symbol", "in", "out", "-h", "stray"},
    };
    // The cases cover both spellings, the switch on its own, behind a complete mode flag, and in
    // front of a stray word. Its place among the arguments must make no difference.
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const RunResult r = runKelvora(args);
        EXPECT_EQ(r.status, 0);
        // The modes, then the GUI hooks.
        EXPECT_TRUE(r.out.startsWith(kHelp)) << r.out.toStdString();
        // The leading newline pins the heading to the start of a line, so the same words inside a
        // flag's description would not satisfy the check.
        EXPECT_TRUE(r.out.contains("\nGUI test hooks"));
        EXPECT_TRUE(r.out.contains("\n  --shot <png>"));
        // Had the drift mode run on /nonexistent.json, its load failure would appear here, so an
        // empty stderr also shows that no mode was started.
        EXPECT_EQ(r.err, QByteArray());
    }
}

// Checks each wrong command line for three things: status 64, the exact message on stderr and an
// empty stdout. Failures inside a mode use other statuses, such as 2 for a failed load in the
// drift modes, so scripts can tell the two apart.
TEST(KelvoraExecutable, UsageErrorsGoToStderrWithStatus64)
{
    // One wrong command line and the complete stderr it has to produce, including the final
    // newline.
    struct UsageCase
    {
        QStringList args;
        QByteArray err;
    };
    // The first cases lack arguments, the later ones lack a companion flag, carry an empty value
    // or combine flags that exclude each other. Missing arguments are reported before a missing
    // companion: --export-kicad alone asks for <out_dir>, while --export-kicad out asks for
    // --load-test.
    const std::vector<UsageCase> cases = {
        {{"--load-test"}, "--load-test requires a path argument\n"},
        {{"--test-edit"}, "--test-edit requires a script argument\n"},
        {{"--define-symbol", "R1"}, "--define-symbol needs <refdes> <out_path>\n"},
        {{"--rewrite-symbol", "in"}, "--rewrite-symbol needs <in_path> <out_path>\n"},
        {{"--phase3-test", "s.json"}, "--phase3-test needs <sidecar.refdes.json> <out_bom.csv> [<out_netlist.json>]\n"},
        {{"--phase3-image"}, "--phase3-image requires a path\n"},
        {{"--phase3-debug-dir"}, "--phase3-debug-dir requires a path\n"},
        {{"--save-project"}, "--save-project requires a path\n"},
        {{"--open-project"}, "--open-project requires a path\n"},
        {{"--import-ltspice"}, "--import-ltspice requires a path\n"},
        {{"--measure-pin-drift"}, "--measure-pin-drift requires a path\n"},
        {{"--measure-grid-drift"}, "--measure-grid-drift requires a path\n"},
        {{"--export-kicad"}, "--export-kicad requires <out_dir>\n"},
        {{"--export-altium"}, "--export-altium requires <out_dir>\n"},
        {{"--fetch-mpn"}, "--fetch-mpn requires <MPN> [csePartID]\n"},
        {{"--fetch-cse-partid"}, "--fetch-cse-partid requires <id> [MPN]\n"},
        {{"--fetch-cse-epw"}, "--fetch-cse-epw requires <path_to.epw>\n"},
        {{"--fetch-cse-mpn"},
         "--fetch-cse-mpn requires <MPN> [MANUFACTURER] (manufacturer optional; auto-resolved via "
         "Mouser if omitted)\n"},
        // Only the usage error, no help text, even with the help switch already set.
        {{"--help", "--load-test", "x", "--export-altium"}, "--export-altium requires <out_dir>\n"},
        // Script or symbol definition with nothing loaded.
        {{"--test-edit", "move R1 1 1"}, "--test-edit requires --load-test\n"},
        {{"--define-symbol", "R1", "out.kicad_sym"}, "--define-symbol requires --load-test\n"},
        // A flag whose mode is not given, or an empty value, once started the editor on the stray
        // value, which then waited for nobody.
        {{"--export-kicad", "out"}, "--export-kicad requires --load-test\n"},
        {{"--export-altium", "out"}, "--export-altium requires --load-test\n"},
        {{"--save-project", "p.scprj"}, "--save-project requires --load-test\n"},
        {{"--phase3-image", "page.png"}, "--phase3-image requires --phase3-test\n"},
        {{"--load-test", ""}, "--load-test requires a path argument\n"},
        {{"--fetch-mpn", ""}, "--fetch-mpn requires <MPN> [csePartID]\n"},
        {{"--shot"}, "--shot requires <png>\n"},
        {{"--shot-load", "a.netlist.json"}, "--shot-load requires --shot\n"},
        // The load would run and the project to open be passed over.
        {{"--load-test", "a.netlist.json", "--open-project", "b.scprj"},
         "--open-project cannot be used with --load-test\n"},
    };
    for (const UsageCase& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const RunResult r = runKelvora(c.args);
        EXPECT_EQ(r.status, 64);
        // Full equality means that a second message fails the test too, so a command line with
        // several faults has to stop at one error.
        EXPECT_EQ(r.err, c.err);
        // Nothing may reach stdout, not even the help text in the case that also passes --help.
        EXPECT_EQ(r.out, QByteArray());
    }
}
