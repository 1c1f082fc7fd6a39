#pragma once

#include <QStringList>

#include <functional>

class QApplication;

// The editor start-up on an application object that already carries its icon and identity:
// style and font, the main window, the project named on the command line or else the most
// recent one, then the event loop. `afterFirstPaint`, when given, runs once the window has
// painted. Returns the event loop's exit status.
int runGuiStartup(QApplication& app, const QStringList& args, std::function<void()> afterFirstPaint = {});

// The first argument after the program name that does not begin with "--", ends in ".scprj" in
// any letter case and names an existing file; empty when there is none.
QString projectArgument(const QStringList& args);

// The first argument after the program name that does not begin with "--"; empty when there is
// none. This is the file the user asked the editor to open.
QString startupFileArgument(const QStringList& args);

class MainWindow;
// Opens the file named on the command line: a ".netlist.json" as a netlist document, anything
// else as a project. False with the reason in `error` when it cannot be opened. What the file held
// that was not used goes to `warning` when given, else into a box.
bool openStartupFile(MainWindow& window, const QString& path, QString* error, QString* warning = nullptr);
