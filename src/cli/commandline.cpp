/*
 * Turns the program's arguments into a CommandLine holding the option values and the single mode
 * to run, and builds the help text. The parser walks the arguments once, looks each up in a table
 * of flags and lets the matching entry store its values. The stored values then decide the mode by
 * a fixed order of tests, so the order of different mode flags on the command line does not choose
 * between them. Only when the editor is the outcome are the arguments walked again, against a
 * second table of test hooks that the help also prints.
 */
#include "commandline.h"

#include <array>
#include <utility>

namespace {

using Apply = void (*)(CommandLine&, const QStringList& values);

// One entry of the flag table. The usage text may be null only where no argument is required,
// because the parser reads it only when required values run out or one of them is empty.
struct FlagInfo
{
    // Compared with the whole argument, case included, so "--load-test=a.net" does not match
    // "--load-test".
    const char* name;
    int required;      // arguments taken whatever they look like
    bool optional;     // one more argument, taken only when it does not begin with "--"
    const char* usage; // message when the required arguments run out
    Apply apply;       // values: the required arguments, then the optional one if taken
};

// The array size must be kept equal to the number of entries: a smaller number does not compile,
// and a larger one adds entries with a null name and a null apply. The functions may index the
// required values without a check, since the parser calls them only once it has that many.
const std::array<FlagInfo, 23> kFlags = {{
    {"--help", 0, false, nullptr, [](CommandLine& c, const QStringList&) { c.help = true; }},
    {"-h", 0, false, nullptr, [](CommandLine& c, const QStringList&) { c.help = true; }},
    {"--no-cache", 0, false, nullptr, [](CommandLine& c, const QStringList&) { c.noCache = true; }},
    {"--force", 0, false, nullptr, [](CommandLine& c, const QStringList&) { c.noCache = true; }},
    {"--load-test", 1, false, "--load-test requires a path argument",
     [](CommandLine& c, const QStringList& v) { c.loadPath = v[0]; }},
    {"--test-edit", 1, false, "--test-edit requires a script argument",
     [](CommandLine& c, const QStringList& v) { c.editScript = v[0]; }},
    {"--define-symbol", 2, false, "--define-symbol needs <refdes> <out_path>",
     [](CommandLine& c, const QStringList& v) {
         // Only the refdes is tested when the mode is chosen; the output path just travels with
         // it.
         c.symbolRefdes = v[0];
         c.symbolOutPath = v[1];
     }},
    {"--rewrite-symbol", 2, false, "--rewrite-symbol needs <in_path> <out_path>",
     [](CommandLine& c, const QStringList& v) {
         // The input path is what selects the RewriteSymbol mode.
         c.rewriteInPath = v[0];
         c.rewriteOutPath = v[1];
     }},
    {"--phase3-test", 2, true, "--phase3-test needs <sidecar.refdes.json> <out_bom.csv> [<out_netlist.json>]",
     [](CommandLine& c, const QStringList& v) {
         // The sidecar path selects the mode. The optional third value arrives as v[2] only when
         // the parser took one, hence the size test.
         c.sidecarPath = v[0];
         c.bomOutPath = v[1];
         if (v.size() > 2)
             c.netlistOutPath = v[2];
     }},
    {"--phase3-image", 1, false, "--phase3-image requires a path",
     [](CommandLine& c, const QStringList& v) { c.pipelineImagePath = v[0]; }},
    {"--phase3-debug-dir", 1, false, "--phase3-debug-dir requires a path",
     [](CommandLine& c, const QStringList& v) { c.pipelineDebugDir = v[0]; }},
    {"--save-project", 1, false, "--save-project requires a path",
     [](CommandLine& c, const QStringList& v) { c.projectSavePath = v[0]; }},
    {"--open-project", 1, false, "--open-project requires a path",
     [](CommandLine& c, const QStringList& v) { c.projectOpenPath = v[0]; }},
    // Read by the editor start-up straight from the arguments.
    {"--no-recent", 0, false, nullptr, [](CommandLine&, const QStringList&) {}},
    {"--import-ltspice", 1, false, "--import-ltspice requires a path",
     [](CommandLine& c, const QStringList& v) { c.ltspicePath = v[0]; }},
    {"--measure-pin-drift", 1, false, "--measure-pin-drift requires a path",
     [](CommandLine& c, const QStringList& v) { c.pinDriftPath = v[0]; }},
    {"--measure-grid-drift", 1, false, "--measure-grid-drift requires a path",
     [](CommandLine& c, const QStringList& v) { c.gridDriftPath = v[0]; }},
    {"--export-kicad", 1, false, "--export-kicad requires <out_dir>",
     [](CommandLine& c, const QStringList& v) { c.kicadExportDir = v[0]; }},
    {"--export-altium", 1, false, "--export-altium requires <out_dir>",
     [](CommandLine& c, const QStringList& v) { c.altiumExportDir = v[0]; }},
    {"--fetch-mpn", 1, true, "--fetch-mpn requires <MPN> [csePartID]",
     [](CommandLine& c, const QStringList& v) {
         // The part ID is written only when it was given, so one stored by an earlier
         // "--fetch-cse-partid" survives.
         c.fetchMpn = v[0];
         if (v.size() > 1)
             c.csePartId = v[1];
     }},
    {"--fetch-cse-partid", 1, true, "--fetch-cse-partid requires <id> [MPN]",
     [](CommandLine& c, const QStringList& v) {
         c.csePartId = v[0];
         // The mode is chosen by fetchMpn, so it must not stay empty here. With
         // "--fetch-cse-partid 123" alone it becomes "CSE_123"; an MPN from an earlier
         // "--fetch-mpn" is kept instead.
         if (v.size() > 1)
             c.fetchMpn = v[1];
         else if (c.fetchMpn.isEmpty())
             c.fetchMpn = QStringLiteral("CSE_") + v[0];
     }},
    {"--fetch-cse-epw", 1, false, "--fetch-cse-epw requires <path_to.epw>",
     [](CommandLine& c, const QStringList& v) { c.epwPath = v[0]; }},
    {"--fetch-cse-mpn", 1, true,
     "--fetch-cse-mpn requires <MPN> [MANUFACTURER] (manufacturer optional; auto-resolved via "
     "Mouser if omitted)",
     [](CommandLine& c, const QStringList& v) {
         c.lookupMpn = v[0];
         if (v.size() > 1)
             c.lookupManufacturer = v[1];
     }},
}};

// Returns a pointer into the constant table, or null for an argument that is no mode flag. Names
// are unique, so the order of the table does not matter to the search.
const FlagInfo* findFlag(const QString& arg)
{
    for (const FlagInfo& flag : kFlags) {
        if (arg == QLatin1String(flag.name))
            return &flag;
    }
    return nullptr;
}

// Returns at the first test that holds, so the order of the tests is the priority between modes.
// With both "--fetch-mpn X" and "--load-test a.net" the result is FetchMpn and the load path goes
// unused. Each return of UsageError is preceded by setting the message in `c`.
CliMode chooseMode(CommandLine& c)
{
    if (!c.pinDriftPath.isEmpty())
        return CliMode::MeasurePinDrift;
    if (!c.gridDriftPath.isEmpty())
        return CliMode::MeasureGridDrift;
    if (!c.lookupMpn.isEmpty())
        return CliMode::FetchCseMpn;
    if (!c.fetchMpn.isEmpty())
        return CliMode::FetchMpn;
    if (!c.epwPath.isEmpty())
        return CliMode::FetchCseEpw;
    if (!c.ltspicePath.isEmpty())
        return CliMode::ImportLtspice;
    if (!c.sidecarPath.isEmpty())
        return CliMode::Phase3Test;
    if (!c.rewriteInPath.isEmpty())
        return CliMode::RewriteSymbol;
    if (!c.loadPath.isEmpty()) {
        // The load would run and the project named to open be passed over without a word.
        if (!c.projectOpenPath.isEmpty()) {
            c.usageError = QStringLiteral("--open-project cannot be used with --load-test");
            return CliMode::UsageError;
        }
        // Saving or exporting turns the load into LoadSaveExport: "--load-test a.net
        // --export-kicad out" gives that mode. An edit script or a symbol request is not tested
        // here, so with only those added the mode stays LoadTest.
        const bool plainLoad = c.projectSavePath.isEmpty() && c.projectOpenPath.isEmpty() &&
            c.kicadExportDir.isEmpty() && c.altiumExportDir.isEmpty();
        return plainLoad ? CliMode::LoadTest : CliMode::LoadSaveExport;
    }
    if (!c.projectOpenPath.isEmpty())
        return CliMode::OpenProject;
    // A load path has already returned above, so a script found here has no loaded document to act
    // on.
    if (!c.editScript.isEmpty()) {
        c.usageError = QStringLiteral("--test-edit requires --load-test");
        return CliMode::UsageError;
    }
    if (!c.symbolRefdes.isEmpty()) {
        c.usageError = QStringLiteral("--define-symbol requires --load-test");
        return CliMode::UsageError;
    }
    // Without the mode they belong to, these would start the editor, which takes the stray value
    // for a project to open and waits for a user who never comes.
    const std::pair<const QString*, const char*> orphans[] = {
        {&c.projectSavePath, "--save-project requires --load-test"},
        {&c.kicadExportDir, "--export-kicad requires --load-test"},
        {&c.altiumExportDir, "--export-altium requires --load-test"},
        {&c.pipelineImagePath, "--phase3-image requires --phase3-test"},
        {&c.pipelineDebugDir, "--phase3-debug-dir requires --phase3-test"},
    };
    // The pointers refer to members of `c`, so the table must not outlive this call. The first
    // non-empty value decides the message: with both "--save-project" and "--export-kicad" only
    // the former is reported.
    for (const auto& [value, message] : orphans) {
        if (!value->isEmpty()) {
            c.usageError = QString::fromLatin1(message);
            return CliMode::UsageError;
        }
    }
    // Also the result for no arguments and for unknown ones, such as a bare project path. The
    // caller still checks the hook flags before accepting it.
    return CliMode::Gui;
}

const GuiHookFlag* findHook(const QString& arg)
{
    // The span covers a static array, so the returned pointer stays valid after the loop.
    for (const GuiHookFlag& hook : guiHookFlags()) {
        if (arg == QLatin1String(hook.name))
            return &hook;
    }
    return nullptr;
}

// The hook that a hook flag only modifies ("--shot-load" modifies "--shot"), or null.
const char* hookModified(const GuiHookFlag& hook)
{
    // The dash added to each owner keeps "--shot" from counting as its own modifier. The match is
    // on the prefix alone, so "--shot-symedit-tab" belongs to "--shot", not to "--shot-symedit".
    static const char* const kOwners[] = {"--shot", "--symedit-openclose"};
    const QLatin1String name(hook.name);
    for (const char* owner : kOwners) {
        if (name.startsWith(QLatin1String(owner) + QLatin1Char('-')))
            return owner;
    }
    return nullptr;
}

// A hook run ends on its own; one that lacks what it needs would leave an editor waiting for
// nobody instead. Empty when the hooks among `args` can run.
QString hookUsageError(const QStringList& args)
{
    // Names are collected first and their owners looked up afterwards, so "--shot-load" may come
    // before "--shot" on the command line.
    QStringList given;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const GuiHookFlag* hook = findHook(args.at(i));
        if (!hook)
            continue;
        const QString name = QLatin1String(hook->name);
        // Cuts the name off the front of the synopsis to leave the placeholders: "--shot-load
        // <netlist>" gives "--shot-load requires <netlist>". This needs each synopsis to begin
        // with its flag's name.
        const QString usage =
            QStringLiteral("%1 requires %2").arg(name, QLatin1String(hook->synopsis).mid(name.size()).trimmed());
        // The last value sits at i + values and must be a valid index. For "--bom-pan-test a.json"
        // the list has 3 elements, i is 1 and 1 + 2 = 3 is past the end, so the usage is returned.
        if (i + hook->values >= args.size())
            return usage;
        // An empty file for the symbol editor opens it empty; every other value names something.
        for (int v = 1; v <= hook->values; ++v) {
            if (args.at(i + v).isEmpty() && name != QLatin1String("--shot-symedit"))
                return usage;
        }
        given.append(name);
        // Skips the values, so a value spelled like a hook is not taken for one; the loop's own
        // increment then moves to the next argument.
        i += hook->values;
    }
    for (const QString& name : std::as_const(given)) {
        for (const GuiHookFlag& hook : guiHookFlags()) {
            if (name != QLatin1String(hook.name))
                continue;
            // A modifier given without its owner is reported by both names, as in "--shot-load
            // requires --shot".
            if (const char* owner = hookModified(hook); owner && !given.contains(QLatin1String(owner)))
                return QStringLiteral("%1 requires %2").arg(name, QLatin1String(owner));
        }
    }
    return QString();
}

} // namespace

// A failed flag ends the scan at once, leaving the values of earlier flags in the result, so a
// caller must look at the mode first. An empty list or one with just the program path gives Gui.
CommandLine parseCommandLine(const QStringList& args)
{
    CommandLine c;
    int i = 1;
    while (i < args.size()) {
        const FlagInfo* flag = findFlag(args[i]);
        // Steps past the flag before anything is counted, so from here `i` is the index of its
        // first value.
        ++i;
        // Unknown elements may be GUI hook flags, their values or a project file.
        if (!flag)
            continue;
        // With "--define-symbol R1" the list has 3 elements and `i` is 2; 2 + 2 = 4 exceeds 3, so
        // the usage message is returned. A flag without required values cannot fail this test.
        if (i + flag->required > args.size()) {
            c.usageError = QString::fromLatin1(flag->usage);
            c.mode = CliMode::UsageError;
            return c;
        }
        QStringList values = args.mid(i, flag->required);
        // An empty value names nothing to load, open or fetch.
        if (values.contains(QString())) {
            c.usageError = QString::fromLatin1(flag->usage);
            c.mode = CliMode::UsageError;
            return c;
        }
        i += flag->required;
        // Only a leading "--" stops the optional value. In "--fetch-mpn X --no-cache" the second
        // flag is left for the next round, while a single-dash word such as "-h" would be taken as
        // the value.
        if (flag->optional && i < args.size() && !args[i].startsWith(QLatin1String("--"))) {
            values.append(args[i]);
            ++i;
        }
        flag->apply(c, values);
    }

    // Tested before the mode is chosen, so "--help --save-project x" prints the help instead of
    // complaining about a missing "--load-test".
    if (c.help) {
        c.mode = CliMode::Help;
        return c;
    }
    c.mode = chooseMode(c);
    // Hook flags are checked for the editor alone; beside another mode they are passed over like
    // unknown arguments.
    if (c.mode == CliMode::Gui) {
        c.usageError = hookUsageError(args);
        if (!c.usageError.isEmpty())
            c.mode = CliMode::UsageError;
    }
    return c;
}

// Joins the fixed text for the mode flags with lines generated from the hook table. A new hook
// therefore shows up by itself, but a new entry in kFlags needs its line added to the text by
// hand.
QString helpText()
{
    // Descriptions start at column 42; the quoted "--test-edit" synopsis is two short.
    static const char* const kText = R"HELP(kelvora - Tavimet Systems schematic toolbench

Usage: kelvora [flag [args...]] [...]

Flags:
  --help, -h                              Print this help and exit.
  --no-cache, --force                     Bypass the MpnFetcher cache for this run (no read, no write).
  --load-test <path>                      Headless load a .netlist.json / .scprj / .asc / .net and report counts.
  --test-edit "<script>"                Apply a semicolon-separated edit script (requires --load-test).
  --define-symbol <refdes> <out>          Emit a default .kicad_sym from a loaded component bbox + pins.
  --rewrite-symbol <in> <out>             Round-trip a .kicad_sym through SymbolWriter; structural diff on stdout.
  --save-project <path>                   Save the loaded project to a .scprj archive.
  --open-project <path>                   Open a .scprj archive headlessly; print counts.
  --no-recent                             Suppress auto-open-most-recent-project on GUI startup.
  --import-ltspice <path>                 Headless smoke test of the LTspice .asc / .net importer.
  --measure-pin-drift <path>              Report pin-tip drift between detected wires and rendered pins.
  --measure-grid-drift <path>             Measure + snap off-grid coords; print before/after stats.
  --export-kicad <dir>                    Export the loaded project as a KiCad sch project.
  --export-altium <dir>                   Export the loaded project as an Altium sch project.
  --fetch-mpn <MPN> [csePartID]           Run an MPN through Octopart->CSE->Digi-Key; cache-aware.
  --fetch-cse-partid <id> [MPN]           CSE partID-first convenience form (skips WebEngine init).
  --fetch-cse-epw <path.epw>              CSE EPW direct-file fetch (headless).
  --fetch-cse-mpn <MPN> [MANUFACTURER]    Full CSE pipeline; Mouser auto-resolves manufacturer if omitted.
)HELP";
    QString text = QString::fromLatin1(kText);
    text += QStringLiteral("\nGUI test hooks (the editor window opens and runs them once it is shown):\n");
    for (const GuiHookFlag& flag : guiHookFlags()) {
        // The two leading spaces count toward the width. "--shot <png>" makes 14 characters and is
        // padded to 42, while "--bompreview-fetch-test" with its four values makes 56 and pushes
        // its description to the next line.
        const QString synopsis = QStringLiteral("  ") + QLatin1String(flag.synopsis);
        // Descriptions line up with the flags above; a longer synopsis gets a line of its own.
        text += synopsis.size() < 42 ? synopsis.leftJustified(42)
                                     : synopsis + QStringLiteral("\n") + QString(42, QLatin1Char(' '));
        text += QLatin1String(flag.description) + QLatin1Char('\n');
    }
    return text;
}

// The value count must match the placeholders in the synopsis, since the argument check skips that
// many elements. A new name starting with "--shot-" or "--symedit-openclose-" becomes dependent on
// that owner without further code.
std::span<const GuiHookFlag> guiHookFlags()
{
    // Static because the returned span only points at the array and does not own it.
    static const GuiHookFlag kHooks[] = {
        {"--shot", 1, "--shot <png>", "Save a picture of the window to <png> after start-up, then quit."},
        {"--shot-load", 1, "--shot-load <netlist>", "Load a netlist JSON before the --shot picture."},
        {"--shot-edit", 1, "--shot-edit \"<script>\"", "Run an edit script (as --test-edit) before the picture."},
        {"--shot-menu", 1, "--shot-menu <title>", "Open the menu-bar menu <title> (\"File\") in the picture."},
        {"--shot-spinner", 0, "--shot-spinner", "Show the busy spinner in the picture."},
        {"--shot-prop-tab", 1, "--shot-prop-tab <n>", "Show tab <n> of the Properties panel."},
        {"--shot-zoom-comp", 1, "--shot-zoom-comp <ref>", "Zoom the canvas onto component <ref>."},
        {"--shot-zoom-factor", 1, "--shot-zoom-factor <x>", "Zoom factor of --shot-zoom-comp (default 4)."},
        {"--shot-preselect", 1, "--shot-preselect <ref,...>", "Select these components first."},
        {"--shot-rightclick", 1, "--shot-rightclick <ref>", "Open the canvas context menu on component <ref>."},
        {"--shot-bom-edit-symbol", 1, "--shot-bom-edit-symbol <ref>", "Open <ref>'s symbol from the BOM panel."},
        {"--shot-bom-staging", 0, "--shot-bom-staging", "Open the BOM staging dialog on the sheet's parts."},
        {"--shot-bom-import", 1, "--shot-bom-import <csv>",
         "Import a BOM CSV accepting what is proposed, then take the picture."},
        {"--shot-symedit", 1, "--shot-symedit <file.kicad_sym>",
         "Open the symbol editor on a library (\"\" for an empty editor)."},
        {"--shot-symedit-tab", 1, "--shot-symedit-tab <n>", "Show tab <n> of the symbol editor's side panel."},
        {"--shot-symedit-draw-rect", 0, "--shot-symedit-draw-rect", "Draw a rectangle in the symbol editor."},
        {"--shot-symedit-pick-color", 1, "--shot-symedit-pick-color <colour>",
         "Fill with <colour> and show the colour dialog."},
        {"--shot-symedit-select-all", 0, "--shot-symedit-select-all", "Select everything in the symbol editor."},
        {"--shot-symedit-popup-device", 0, "--shot-symedit-popup-device", "Open the symbol editor's device list."},
        {"--symedit-openclose", 1, "--symedit-openclose <n>", "Open and close the symbol editor <n> times."},
        {"--symedit-openclose-draw", 0, "--symedit-openclose-draw", "Draw in the editor each time it is open."},
        {"--symedit-openclose-load", 1, "--symedit-openclose-load <file>", "Load a library each time it is open."},
        {"--bom-pan-test", 2, "--bom-pan-test <netlist> <outdir>",
         "Load a netlist, pan the BOM panel and save pictures to <outdir>."},
        {"--bompreview-fetch-test", 4, "--bompreview-fetch-test <netlist> <ref> <MPN> <outdir>",
         "Give <ref> the MPN and save pictures of the panels before and after."},
        {"--first-paint-quit", 0, "--first-paint-quit", "Quit as soon as the canvas has painted once."},
    };
    return kHooks;
}
