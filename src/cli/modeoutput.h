#pragma once

#include <QString>

#include <cstdio>

// Writes text and a line break to stream at once and flushes it, so the lines of a headless
// mode (results to stdout, failures to stderr) keep their order when both go to one pipe.
void writeModeLine(std::FILE* stream, const QString& text);

// Writes each line of `text` to standard error as "warning: " and the line: what a mode did only
// in part (a sheet left out, pins guessed) or changed on its own (references renumbered).
// Nothing for an empty text.
void writeModeWarning(const QString& text);
