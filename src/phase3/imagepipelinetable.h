#pragma once

// The image pipeline as the module kelvora_imagepipeline hands it to the program, in standard
// types only: the callers never see OpenCV, so the executable does not load it. Both sides are
// built from this header in one build; the version only catches a module left over from another
// build.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace phase3 {

// What a run did, or why it failed; warnings are the pipeline's own, in picture order.
struct PipelineSummary
{
    bool ok = false;
    std::string error;
    std::vector<std::string> warnings;
    std::size_t components = 0;
    std::size_t nets = 0;
    int wireComponents = 0;
};

inline constexpr int kImagePipelineTableVersion = 1;
inline constexpr const char* kImagePipelineEntry = "kelvoraImagePipeline";

// None of these throws: a failure comes back as the summary's error.
struct ImagePipelineTable
{
    int version;
    // runPipeline: every stage on the sidecar and the picture.
    PipelineSummary (*run)(const std::filesystem::path& sidecar, const std::filesystem::path& image,
                           const std::filesystem::path& bom, const std::filesystem::path& netlist, bool verbose,
                           const std::function<void(int, const char*)>& progress,
                           const std::filesystem::path& debugDir);
    // The stages that need no picture: sidecar, orientation, template pins, the BOM and, when
    // `netlist` is not empty, a netlist without nets.
    PipelineSummary (*runWithoutImage)(const std::filesystem::path& sidecar, const std::filesystem::path& bom,
                                       const std::filesystem::path& netlist);
    // checkSchematicImageSize: empty when the picture may be handed on, else why not.
    std::string (*checkImageSize)(const std::filesystem::path& image);
};

using ImagePipelineEntry = const ImagePipelineTable* (*)();

} // namespace phase3
