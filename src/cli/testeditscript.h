#pragma once

#include <QString>

class MainWindow;

// Runs an edit script ("--test-edit", "--shot-edit") against the project open in `window`:
// commands separated by ";", words by whitespace, the command word case-insensitive. Every
// edit goes through the window's undo stack, so the window refreshes after each one. Echoes each
// command and, when all ran, prints the final state of what the script touched.
// Returns 0, 3 without a project or undo stack, 4 for a bad command, argument or failed
// operation, 5 for a failed count assertion; a failing command ends the run at once.
int runTestEditScript(MainWindow* window, const QString& script);
