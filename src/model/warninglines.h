#pragma once

#include <QString>

// Writes each line of `text` to standard error as "warning: " and the line, flushed at once:
// what a road did only in part, or could not keep, said where scripts and logs look for it,
// whether or not a window also shows it. Nothing for an empty text.
void writeWarningLines(const QString& text);
