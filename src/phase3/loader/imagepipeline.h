#pragma once

// The image pipeline reached through its module (kelvora_imagepipeline), opened on first use
// from the folder of the running executable. Linking it directly would load OpenCV and its
// libraries at every start of the editor. Nothing here throws: a module that is missing or
// cannot be loaded gives a failed summary that names it.

#include <filesystem>
#include <functional>
#include <string>

#include "phase3/imagepipelinetable.h"

namespace phase3 {

// runPipeline through the module. Empty bomPath / netlistPath: that file is not written; empty
// debugDir: no debug images. `progress` runs on the calling thread.
PipelineSummary runImagePipeline(const std::filesystem::path& sidecarPath, const std::filesystem::path& imagePath,
                                 const std::filesystem::path& bomPath, const std::filesystem::path& netlistPath,
                                 bool verbose, const std::function<void(int, const char*)>& progress,
                                 const std::filesystem::path& debugDir);

// The stages that need no picture, through the module: the sidecar's parts, the BOM and, when
// netlistPath is not empty, a netlist without nets.
PipelineSummary runImagePipelineWithoutImage(const std::filesystem::path& sidecarPath,
                                             const std::filesystem::path& bomPath,
                                             const std::filesystem::path& netlistPath);

// Empty when the picture is one the pipeline takes (checked from the file's header), else why
// not, as checkSchematicImageSize says it.
std::string schematicImageSizeProblem(const std::filesystem::path& imagePath);

} // namespace phase3
