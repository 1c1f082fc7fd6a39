/*
 * Checks how an argument list becomes a mode, field values or a usage error, and which application
 * identity and GUI hooks belong to a start. Three tables drive the parser: accepted lines with
 * every listed field compared, precedence when several modes are given together, and the exact
 * messages of refused lines. The identity test changes names that the whole process shares and
 * puts them back at its end. The help test walks the program's own hook list, so a new hook is
 * checked without adding a row here.
 */
#include "cli/appidentity.h"
#include "cli/commandline.h"
#include "guihooks/guitestflags.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Puts the program name in front, as the parser expects a full argument list, so that a row holds
// just what is typed after it.
CommandLine parse(const QStringList& rest)
{
    return parseCommandLine(QStringList{QStringLiteral("kelvora")} + rest);
}

using Field = QString CommandLine::*;

// One accepted command line and the complete result it must give. Fields are named by pointers to
// members, which lets one loop compare them all; a row that does not mention noCache demands
// false.
struct ModeCase
{
    QStringList args;
    CliMode mode;
    std::vector<std::pair<Field, QString>> values; // fields not listed must stay empty
    bool noCache = false;
};

// The string fields that the mode test compares. The loop walks this list and not the row's
// values, so a field missing here goes unchecked even when a row gives a value for it; a new
// string field of the parser has to be added here.
const std::vector<Field> kAllFields = {
    &CommandLine::loadPath,          &CommandLine::editScript,         &CommandLine::symbolRefdes,
    &CommandLine::symbolOutPath,     &CommandLine::rewriteInPath,      &CommandLine::rewriteOutPath,
    &CommandLine::sidecarPath,       &CommandLine::bomOutPath,         &CommandLine::netlistOutPath,
    &CommandLine::pipelineImagePath, &CommandLine::pipelineDebugDir,   &CommandLine::projectSavePath,
    &CommandLine::projectOpenPath,   &CommandLine::ltspicePath,        &CommandLine::pinDriftPath,
    &CommandLine::gridDriftPath,     &CommandLine::kicadExportDir,     &CommandLine::altiumExportDir,
    &CommandLine::fetchMpn,          &CommandLine::csePartId,          &CommandLine::epwPath,
    &CommandLine::lookupMpn,         &CommandLine::lookupManufacturer,
};

} // namespace

TEST(CommandLine, ChoosesModeAndTakesArguments)
{
    // Some results depend on flags taken together. "--fetch-cse-partid 42" alone gives the part
    // name "CSE_42" and the id "42"; with "--fetch-mpn LM358" before it the name stays LM358 and
    // the id is still 42, so the made-up name serves only when none was given. Likewise
    // "--load-test a" is a LoadTest, but adding "--save-project s.scprj" turns it into a
    // LoadSaveExport.
    const std::vector<ModeCase> cases = {
        {{}, CliMode::Gui, {}},
        // Unknown elements, hook flags with their values and project files are skipped.
        {{"board.scprj", "--no-recent", "--shot", "a.png", "-x"}, CliMode::Gui, {}},
        {{"--help", "--load-test", "a.json"}, CliMode::Help, {{&CommandLine::loadPath, "a.json"}}},
        {{"-h"}, CliMode::Help, {}},
        // A required argument is taken whatever it looks like.
        {{"--load-test", "--help"}, CliMode::LoadTest, {{&CommandLine::loadPath, "--help"}}},
        {{"--load-test", "a", "--load-test", "b"}, CliMode::LoadTest, {{&CommandLine::loadPath, "b"}}},
        {{"--load-test", "a", "--test-edit", "move R1 1 2", "--define-symbol", "R1", "o.kicad_sym"},
         CliMode::LoadTest,
         {{&CommandLine::loadPath, "a"},
          {&CommandLine::editScript, "move R1 1 2"},
          {&CommandLine::symbolRefdes, "R1"},
          {&CommandLine::symbolOutPath, "o.kicad_sym"}}},
        {{"--load-test", "a", "--save-project", "s.scprj"},
         CliMode::LoadSaveExport,
         {{&CommandLine::loadPath, "a"}, {&CommandLine::projectSavePath, "s.scprj"}}},
        {{"--export-altium", "alt", "--load-test", "a", "--export-kicad", "kc"},
         CliMode::LoadSaveExport,
         {{&CommandLine::loadPath, "a"}, {&CommandLine::kicadExportDir, "kc"}, {&CommandLine::altiumExportDir, "alt"}}},
        {{"--open-project", "p.scprj", "--test-edit", "s"},
         CliMode::OpenProject,
         {{&CommandLine::projectOpenPath, "p.scprj"}, {&CommandLine::editScript, "s"}}},
        // Values of a mode that does not run are ignored when another mode runs.
        {{"--fetch-mpn", "M1", "--save-project", "s", "--export-kicad", "k", "--phase3-image", "i.png"},
         CliMode::FetchMpn,
         {{&CommandLine::fetchMpn, "M1"},
          {&CommandLine::projectSavePath, "s"},
          {&CommandLine::kicadExportDir, "k"},
          {&CommandLine::pipelineImagePath, "i.png"}}},
        // An empty value opens the symbol editor empty.
        {{"--shot", "a.png", "--shot-symedit", "", "--shot-menu", "File"}, CliMode::Gui, {}},
        {{"--symedit-openclose", "2", "--symedit-openclose-load", "x.kicad_sym"}, CliMode::Gui, {}},
        // Optional arguments stop at the next element beginning with "--".
        {{"--fetch-mpn", "LM358", "--force"}, CliMode::FetchMpn, {{&CommandLine::fetchMpn, "LM358"}}, true},
        {{"--fetch-mpn", "LM358", "1234"},
         CliMode::FetchMpn,
         {{&CommandLine::fetchMpn, "LM358"}, {&CommandLine::csePartId, "1234"}}},
        {{"--fetch-cse-partid", "42"},
         CliMode::FetchMpn,
         {{&CommandLine::fetchMpn, "CSE_42"}, {&CommandLine::csePartId, "42"}}},
        {{"--fetch-mpn", "LM358", "--fetch-cse-partid", "42"},
         CliMode::FetchMpn,
         {{&CommandLine::fetchMpn, "LM358"}, {&CommandLine::csePartId, "42"}}},
        {{"--fetch-cse-partid", "42", "NE555", "--no-cache"},
         CliMode::FetchMpn,
         {{&CommandLine::fetchMpn, "NE555"}, {&CommandLine::csePartId, "42"}},
         true},
        {{"--fetch-cse-mpn", "LM358"}, CliMode::FetchCseMpn, {{&CommandLine::lookupMpn, "LM358"}}},
        // A single dash is not "--": "-h" becomes the manufacturer, not the help switch.
        {{"--fetch-cse-mpn", "LM358", "-h"},
         CliMode::FetchCseMpn,
         {{&CommandLine::lookupMpn, "LM358"}, {&CommandLine::lookupManufacturer, "-h"}}},
        {{"--fetch-cse-epw", "p.epw"}, CliMode::FetchCseEpw, {{&CommandLine::epwPath, "p.epw"}}},
        {{"--phase3-test", "s.json", "b.csv", "--phase3-image", "i.png"},
         CliMode::Phase3Test,
         {{&CommandLine::sidecarPath, "s.json"},
          {&CommandLine::bomOutPath, "b.csv"},
          {&CommandLine::pipelineImagePath, "i.png"}}},
        {{"--phase3-test", "s.json", "b.csv", "n.json", "--phase3-debug-dir", "dbg"},
         CliMode::Phase3Test,
         {{&CommandLine::sidecarPath, "s.json"},
          {&CommandLine::bomOutPath, "b.csv"},
          {&CommandLine::netlistOutPath, "n.json"},
          {&CommandLine::pipelineDebugDir, "dbg"}}},
        {{"--rewrite-symbol", "in.kicad_sym", "out.kicad_sym"},
         CliMode::RewriteSymbol,
         {{&CommandLine::rewriteInPath, "in.kicad_sym"}, {&CommandLine::rewriteOutPath, "out.kicad_sym"}}},
        {{"--import-ltspice", "a.asc"}, CliMode::ImportLtspice, {{&CommandLine::ltspicePath, "a.asc"}}},
    };

    for (const ModeCase& c : cases) {
        // The checks below do not stop the loop, so each failure needs the command line it came
        // from.
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const CommandLine cl = parse(c.args);
        EXPECT_EQ(cl.mode, c.mode);
        EXPECT_TRUE(cl.usageError.isEmpty());
        EXPECT_EQ(cl.noCache, c.noCache);
        for (Field f : kAllFields) {
            // A null QString equals an empty one, so a field the row does not name must be empty.
            // For "--load-test a --load-test b" loadPath is expected to be "b", and the other 22
            // fields are compared with the empty string.
            QString expected;
            for (const auto& [field, value] : c.values) {
                if (field == f)
                    expected = value;
            }
            EXPECT_EQ(cl.*f, expected);
        }
    }
}

// Puts each level together with all the levels below it, so its result has to hold against
// everything of lower rank. The first round carries every flag in the table and the last is an
// empty command line.
TEST(CommandLine, FirstModeOfThePriorityListWins)
{
    struct Level
    {
        QStringList args;
        CliMode mode;
        // Empty where the level's mode simply runs. A level that is refused expects UsageError,
        // but only while nothing above it is given: with "--rewrite-symbol" present, "--load-test"
        // and "--open-project" together are no error.
        QString usageError;
    };
    // In priority order; each level also carries every flag of the levels below it.
    const std::vector<Level> levels = {
        {{"--measure-pin-drift", "a"}, CliMode::MeasurePinDrift, {}},
        {{"--measure-grid-drift", "b"}, CliMode::MeasureGridDrift, {}},
        {{"--fetch-cse-mpn", "M1"}, CliMode::FetchCseMpn, {}},
        {{"--fetch-mpn", "M2"}, CliMode::FetchMpn, {}},
        {{"--fetch-cse-epw", "c.epw"}, CliMode::FetchCseEpw, {}},
        {{"--import-ltspice", "d.asc"}, CliMode::ImportLtspice, {}},
        {{"--phase3-test", "s", "b"}, CliMode::Phase3Test, {}},
        {{"--rewrite-symbol", "i", "o"}, CliMode::RewriteSymbol, {}},
        // A load and a project to open together are refused.
        {{"--load-test", "l"}, CliMode::UsageError, QStringLiteral("--open-project cannot be used with --load-test")},
        {{"--open-project", "p"}, CliMode::OpenProject, {}},
        {{"--test-edit", "s"}, CliMode::UsageError, QStringLiteral("--test-edit requires --load-test")},
        {{"--define-symbol", "R1", "o"}, CliMode::UsageError, QStringLiteral("--define-symbol requires --load-test")},
        {{}, CliMode::Gui, {}},
    };
    // Going down one level drops the flag above it, which can change the outcome. At "--load-test"
    // the "--open-project" below it causes the refusal; one step further the load is gone and the
    // project opens, with the edit script accepted beside it. At "--test-edit" neither is left, so
    // the script has nothing to work on.
    for (size_t top = 0; top < levels.size(); ++top) {
        QStringList forward;
        QStringList backward;
        for (size_t i = top; i < levels.size(); ++i) {
            forward += levels[i].args;
            // Whole levels are put in front, so each flag stays ahead of its own values. From
            // "--test-edit" down, forward is "--test-edit s --define-symbol R1 o" and backward is
            // "--define-symbol R1 o --test-edit s".
            backward = levels[i].args + backward;
        }
        // Both orders must give the same result, which shows that rank decides and not position.
        // Each level with arguments starts with a "--" flag, so an optional argument, such as the
        // manufacturer after "--fetch-cse-mpn M1", cannot swallow the next level's flag.
        for (const QStringList& args : {forward, backward}) {
            SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
            const CommandLine cl = parse(args);
            EXPECT_EQ(cl.mode, levels[top].mode);
            EXPECT_EQ(cl.usageError, levels[top].usageError);
        }
    }
}

// Covers flags short of an argument, values whose mode is absent, and hooks without their
// companion flag. Messages are compared whole, so rewording one in the parser means changing its
// row here.
TEST(CommandLine, MissingArgumentsGiveTheirUsageError)
{
    struct UsageCase
    {
        QStringList args;
        QString message;
    };
    // Two kinds of error behave differently. A missing argument beats even the highest mode:
    // "--measure-pin-drift p" ranks first, yet the incomplete "--rewrite-symbol" after it decides
    // the result. A value without its mode, such as "--test-edit s" alone, is an error only when
    // no higher mode runs. An empty string counts as a missing argument, so "--fetch-mpn" followed
    // by "" is refused although "id" comes after it.
    const std::vector<UsageCase> cases = {
        {{"--load-test"}, "--load-test requires a path argument"},
        {{"--test-edit"}, "--test-edit requires a script argument"},
        {{"--define-symbol"}, "--define-symbol needs <refdes> <out_path>"},
        {{"--define-symbol", "R1"}, "--define-symbol needs <refdes> <out_path>"},
        {{"--rewrite-symbol"}, "--rewrite-symbol needs <in_path> <out_path>"},
        {{"--rewrite-symbol", "in"}, "--rewrite-symbol needs <in_path> <out_path>"},
        {{"--phase3-test", "s"}, "--phase3-test needs <sidecar.refdes.json> <out_bom.csv> [<out_netlist.json>]"},
        {{"--phase3-image"}, "--phase3-image requires a path"},
        {{"--phase3-debug-dir"}, "--phase3-debug-dir requires a path"},
        {{"--save-project"}, "--save-project requires a path"},
        {{"--open-project"}, "--open-project requires a path"},
        {{"--import-ltspice"}, "--import-ltspice requires a path"},
        {{"--measure-pin-drift"}, "--measure-pin-drift requires a path"},
        {{"--measure-grid-drift"}, "--measure-grid-drift requires a path"},
        {{"--export-kicad"}, "--export-kicad requires <out_dir>"},
        {{"--export-altium"}, "--export-altium requires <out_dir>"},
        {{"--fetch-mpn"}, "--fetch-mpn requires <MPN> [csePartID]"},
        {{"--fetch-cse-partid"}, "--fetch-cse-partid requires <id> [MPN]"},
        {{"--fetch-cse-epw"}, "--fetch-cse-epw requires <path_to.epw>"},
        {{"--fetch-cse-mpn"},
         "--fetch-cse-mpn requires <MPN> [MANUFACTURER] (manufacturer optional; auto-resolved via "
         "Mouser if omitted)"},
        // The help switch set earlier does not win over a usage error.
        {{"--help", "--export-kicad"}, "--export-kicad requires <out_dir>"},
        // An empty value names nothing.
        {{"--load-test", ""}, "--load-test requires a path argument"},
        {{"--fetch-mpn", "", "id"}, "--fetch-mpn requires <MPN> [csePartID]"},
        {{"--define-symbol", "R1", ""}, "--define-symbol needs <refdes> <out_path>"},
        // A value of a mode that is not given would start the editor on it.
        {{"--save-project", "s"}, "--save-project requires --load-test"},
        {{"--export-kicad", "k"}, "--export-kicad requires --load-test"},
        {{"--export-altium", "a"}, "--export-altium requires --load-test"},
        {{"--phase3-image", "i.png"}, "--phase3-image requires --phase3-test"},
        {{"--phase3-debug-dir", "d"}, "--phase3-debug-dir requires --phase3-test"},
        {{"--load-test", "a", "--open-project", "p.scprj"}, "--open-project cannot be used with --load-test"},
        // Hooks without what they need.
        {{"--shot"}, "--shot requires <png>"},
        {{"--shot", ""}, "--shot requires <png>"},
        {{"board.scprj", "--shot-load", "a.json"}, "--shot-load requires --shot"},
        {{"--shot", "a.png", "--shot-load"}, "--shot-load requires <netlist>"},
        {{"--bom-pan-test", "a.json"}, "--bom-pan-test requires <netlist> <outdir>"},
        {{"--symedit-openclose-draw"}, "--symedit-openclose-draw requires --symedit-openclose"},
        // The scan stops at the first usage error, before a later valid mode flag matters.
        {{"--measure-pin-drift", "p", "--rewrite-symbol", "only-one"}, "--rewrite-symbol needs <in_path> <out_path>"},
    };
    for (const UsageCase& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const CommandLine cl = parse(c.args);
        EXPECT_EQ(cl.mode, CliMode::UsageError);
        EXPECT_EQ(cl.usageError, c.message);
    }
    // Pins the number itself, so that changing the constant fails here.
    EXPECT_EQ(kUsageErrorStatus, 64);
}

// Checks the choice of identity for each mode first, which changes nothing, and then what applying
// an identity does to the names held by QCoreApplication.
TEST(AppIdentity, EachRunSetsItsOwnIdentity)
{
    EXPECT_EQ(identityForMode(CliMode::Help), AppIdentity::None);
    EXPECT_EQ(identityForMode(CliMode::UsageError), AppIdentity::None);
    EXPECT_EQ(identityForMode(CliMode::Phase3Test), AppIdentity::None);
    EXPECT_EQ(identityForMode(CliMode::RewriteSymbol), AppIdentity::NameOnly);
    // No trace names the mode in this loop, so the number of the failing one is printed with the
    // check.
    for (CliMode m : {CliMode::MeasurePinDrift, CliMode::MeasureGridDrift, CliMode::FetchCseMpn, CliMode::FetchMpn,
                      CliMode::FetchCseEpw, CliMode::ImportLtspice, CliMode::LoadTest, CliMode::LoadSaveExport,
                      CliMode::OpenProject, CliMode::Gui})
        EXPECT_EQ(identityForMode(m), AppIdentity::Full) << int(m);

    // Later tests in the same process see these names, and a default QSettings finds its storage
    // through them, so they are saved here and restored below. Keep the checks in between as
    // EXPECTs: a failing ASSERT would return before the restore.
    const QString oldOrg = QCoreApplication::organizationName();
    const QString oldDomain = QCoreApplication::organizationDomain();
    const QString oldApp = QCoreApplication::applicationName();

    // Cleared first, so that an empty domain after NameOnly shows that this identity leaves it
    // alone, whatever was set before the test.
    QCoreApplication::setOrganizationDomain(QString());
    applyIdentity(AppIdentity::NameOnly);
    EXPECT_EQ(QCoreApplication::organizationName(), QStringLiteral("Tavimet Systems"));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("kelvora"));
    EXPECT_TRUE(QCoreApplication::organizationDomain().isEmpty());

    applyIdentity(AppIdentity::Full);
    EXPECT_EQ(QCoreApplication::organizationDomain(), organisationDomain());
    // Without this check the comparison above would also pass if both domains were empty.
    EXPECT_FALSE(organisationDomain().isEmpty());

    QCoreApplication::setOrganizationName(oldOrg);
    QCoreApplication::setOrganizationDomain(oldDomain);
    QCoreApplication::setApplicationName(oldApp);
}

// The help lists the GUI hooks as well as the modes: each hook it names is one the start-up reads,
// with the values the help gives it, and takes those values off the arguments (so that none is
// taken for a project to open).
TEST(CommandLine, TheHelpListsTheGuiHooksTheStartUpReads)
{
    const QString help = helpText();
    const QStringList bare = {QStringLiteral("kelvora")};
    // An empty hook list would let the loop below pass without checking anything.
    ASSERT_FALSE(guiHookFlags().empty());
    for (const GuiHookFlag& hook : guiHookFlags()) {
        SCOPED_TRACE(hook.name);
        // The line break and the indent tie the match to the start of a help line, so a hook
        // merely mentioned in another one's text does not count.
        EXPECT_TRUE(help.contains(QStringLiteral("\n  ") + QLatin1String(hook.synopsis)));
        EXPECT_TRUE(QLatin1String(hook.synopsis).startsWith(QLatin1String(hook.name)));
        QStringList args = bare;
        args << QLatin1String(hook.name);
        // Gives the hook exactly as many values as it declares. "2" can be read as a number and as
        // text, so one filler serves hooks of both kinds.
        for (int i = 0; i < hook.values; ++i)
            args << QStringLiteral("2");
        // A hook that the start-up ignores would parse to the same flags as a bare command line.
        EXPECT_FALSE(parseGuiTestFlags(args) == parseGuiTestFlags(bare)) << "the start-up does not read it";
        // The project file after the hook shows whether the count of values is right. For a hook
        // with one value, "kelvora <hook> 2 board.scprj" must come back as "kelvora board.scprj":
        // taking one too few would leave the "2" behind, and one too many would swallow the file.
        EXPECT_EQ(withoutGuiTestFlags(args + QStringList{QStringLiteral("board.scprj")}),
                  bare + QStringList{QStringLiteral("board.scprj")});
    }
    // The hooks come after the modes, which keep their lines.
    EXPECT_LT(help.indexOf(QStringLiteral("--fetch-cse-mpn")), help.indexOf(QStringLiteral("--shot ")));
}
