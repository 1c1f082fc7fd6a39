#pragma once

#include <QString>

// Writes one trace line of the fetch subsystem, with a line feed, to standard output and flushes
// it, so that the lines interleave in order with those of the command-line modes.
void fetchTrace(const QString& line);

// A value from outside as a trace or a message shows it: at most its first 120 characters, then
// "... (<n> characters)".
QString elidedForTrace(const QString& text);
