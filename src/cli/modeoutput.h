#pragma once

#include <QString>

#include <cstdio>

// Writes text and a line break to stream at once and flushes it, so the lines of a headless
// mode (results to stdout, failures to stderr) keep their order when both go to one pipe.
void writeModeLine(std::FILE* stream, const QString& text);
