#pragma once

#include <QString>

// "--open-project": opens the archive at `path` in a headless session and prints its counts.
// Returns 0, or 2 when the archive cannot be opened.
int runOpenProject(const QString& path);
