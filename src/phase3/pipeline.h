#pragma once

// The image pipeline's driver: runs every stage in order on one sidecar and image, reports
// progress through a plain callback and turns any stage failure into a failed result.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "phase3/records.h"

namespace phase3 {

// Empty bomPath / netlistPath: that file is not written. Empty debugDir: no debug images.
// `progress` (percentage, stage tag) runs on the calling thread; an empty one is not called.
PipelineResult runPipeline(const std::filesystem::path& sidecarPath, const std::filesystem::path& imagePath,
                           const std::filesystem::path& bomPath, const std::filesystem::path& netlistPath, bool verbose,
                           const std::function<void(int, const char*)>& progress,
                           const std::filesystem::path& debugDir);

// Writes `line` and a line end to standard output, flushed, when verbose.
void printStage(bool verbose, const std::string& line);

// Pin numbers of every transistor-like part with a reference, keyed by reference, taken
// before the active-device remap.
using ActivePinSnapshot = std::map<std::string, std::vector<std::string>>;
ActivePinSnapshot snapshotActivePins(const std::vector<Detection>& detections);

// Carries the remap's pin renames into the net members, the "Net-(REF-PIN)" names and the
// detections' net names. A renamed net that takes the name of another net joins it.
void applyActivePinRenames(const ActivePinSnapshot& before, std::vector<Detection>& detections,
                           std::vector<DetectedNet>& nets);

} // namespace phase3
