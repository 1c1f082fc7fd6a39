#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "guihooks/guitesthooks.h"

class MainWindow;

// The GUI test-hook flags, read from the raw arguments independently of the mode scan: each
// flag compared exactly, each value decoded as given.
struct GuiTestFlags
{
    // "--shot" and its variants; the hook runs only when the PNG path is set.
    ShotRequest shot;
    QString shotLoad; // netlist loaded by the start-up itself
    QString shotEdit; // edit script run by the start-up itself

    int openCloseCount = 0; // "--symedit-openclose"
    bool openCloseDraw = false;
    QString openCloseLoad;

    // "--bom-pan-test LOAD OUTDIR" and "--bompreview-fetch-test LOAD REF MPN OUTDIR": the first
    // complete occurrence of each.
    std::optional<QStringList> bomPan;
    std::optional<QStringList> bomPreview;

    // "--first-paint-quit": the run ends as soon as the canvas has painted once (the start-up
    // benchmark times it).
    bool firstPaintQuit = false;

    bool operator==(const GuiTestFlags&) const = default;
};

GuiTestFlags parseGuiTestFlags(const QStringList& args);

// The arguments without the hook flags and the values they take, so that a hook's file or count
// is never taken for the file the editor is asked to open.
QStringList withoutGuiTestFlags(const QStringList& args);

// Whether the arguments schedule any hook. A hook run is unattended: nothing may wait for a
// user to answer it.
bool schedulesGuiTestHook(const GuiTestFlags& flags);

// Runs the loads and edit script the flags ask for and schedules each hook on a single-shot timer
// of the window. Returns the exit status when the run must end before the event loop (a failed
// load of the shot, BOM pan or BOM preview hook), else nothing.
std::optional<int> scheduleGuiTestHooks(MainWindow& window, const GuiTestFlags& flags);
