#pragma once

#include <QString>

// "--load-test" with "--save-project", "--open-project", "--export-kicad" or "--export-altium":
// loads the document at `loadPath` into a headless session as "--load-test" alone does (see
// loadHeadlessDocument), then saves it as a
// project archive and exports it, each step only when its path is given. Returns 0, 2 when the
// load fails, or 3 when a save or export fails (nothing after a failed step runs).
int runLoadSaveExport(const QString& loadPath, const QString& savePath, const QString& kicadDir,
                      const QString& altiumDir);
