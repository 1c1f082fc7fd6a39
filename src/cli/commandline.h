#pragma once

#include <QString>
#include <QStringList>

#include <span>

// The one run that an invocation of kelvora performs, in dispatch priority order
// (the first mode whose value is set wins; Gui when none is).
enum class CliMode {
    Help,       // help text on stdout, status 0
    UsageError, // message on stderr, status 64
    MeasurePinDrift,
    MeasureGridDrift,
    FetchCseMpn,
    FetchMpn, // also "--fetch-cse-partid"
    FetchCseEpw,
    ImportLtspice,
    Phase3Test,
    RewriteSymbol,
    LoadTest,       // "--load-test" alone or with "--test-edit" / "--define-symbol"
    LoadSaveExport, // "--load-test" with a save, open or export flag
    OpenProject,
    Gui,
};

inline constexpr int kUsageErrorStatus = 64;
// A run stopped because an allocation failed.
inline constexpr int kOutOfMemoryStatus = 71;

// Option values of one invocation. Texts are empty when their flag is absent; a later
// occurrence of a flag overwrites the value of an earlier one.
struct CommandLine
{
    QString loadPath;
    QString editScript;
    QString symbolRefdes;
    QString symbolOutPath;
    QString rewriteInPath;
    QString rewriteOutPath;
    QString sidecarPath;
    QString bomOutPath;
    QString netlistOutPath;
    QString pipelineImagePath;
    QString pipelineDebugDir;
    QString projectSavePath;
    QString projectOpenPath;
    QString ltspicePath;
    QString pinDriftPath;
    QString gridDriftPath;
    QString kicadExportDir;
    QString altiumExportDir;
    QString fetchMpn;
    QString csePartId;
    QString epwPath;
    QString lookupMpn;
    QString lookupManufacturer;
    bool noCache = false;
    bool help = false;

    CliMode mode = CliMode::Gui;
    QString usageError; // the stderr line (without newline) when mode is UsageError
};

// Scans the arguments (index 0 is the program path), then picks the run: a usage error of
// the scan first, then help, then the first mode of the dispatch priority that has a value.
CommandLine parseCommandLine(const QStringList& args);

// A flag of the GUI test hooks, which the editor's start-up reads from the arguments besides the
// modes: its name, how many values follow it, and its line in the help.
struct GuiHookFlag
{
    const char* name;
    int values;
    const char* synopsis; // the flag and its values as the help shows them
    const char* description;
};

// Every GUI test-hook flag, in the order of the help.
std::span<const GuiHookFlag> guiHookFlags();

// The exact help text, every line ending in "\n": the flags of the modes, then the GUI hooks.
QString helpText();
