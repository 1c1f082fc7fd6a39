// The image pipeline with OpenCV, built as a module beside the executable and opened on the
// first picture imported or checked, so that the editor and every other run start without
// OpenCV and its libraries (lapack, blas, tbb among them).

#include "phase3/imagepipelinetable.h"

#include <exception>

#include "phase3/classtables.h"
#include "phase3/emitters.h"
#include "phase3/imageread.h"
#include "phase3/pinlocalisation.h"
#include "phase3/pipeline.h"
#include "phase3/sidecar.h"

namespace {

using std::filesystem::path;

// Runs the whole pipeline and reduces its result to a flag, texts and counts. Exceptions become a
// failed summary here, so that none crosses into the executable through the function pointer.
phase3::PipelineSummary run(const path& sidecar, const path& image, const path& bom, const path& netlist, bool verbose,
                            const std::function<void(int, const char*)>& progress, const path& debugDir)
{
    phase3::PipelineSummary summary;
    try {
        const phase3::PipelineResult result =
            phase3::runPipeline(sidecar, image, bom, netlist, verbose, progress, debugDir);
        summary.ok = result.ok;
        summary.error = result.error;
        for (const phase3::PipelineWarning& warning : result.warnings)
            summary.warnings.push_back(warning.message);
        summary.components = result.detections.size();
        summary.nets = result.nets.size();
        summary.wireComponents = result.wireComponentCount;
    } catch (const std::exception& e) {
        // ok may already hold result.ok when copying a warning throws, so it is reset explicitly.
        summary.ok = false;
        summary.error = e.what();
    } catch (...) {
        summary.ok = false;
        summary.error = "Phase 3 threw an unknown exception.";
    }
    return summary;
}

phase3::PipelineSummary runWithoutImage(const path& sidecar, const path& bom, const path& netlist)
{
    phase3::PipelineSummary summary;
    try {
        std::vector<phase3::Detection> detections = phase3::loadSidecar(sidecar);
        phase3::resolveOrientation(detections);
        phase3::localizePins(detections, cv::Mat());
        phase3::emitBom(detections, bom);
        if (!netlist.empty())
            phase3::emitNetlist({}, detections, netlist);
        // Set only after the last step, so a throw from a step above leaves ok at its starting
        // value; emitBom may already have run by then.
        summary.ok = true;
        summary.components = detections.size();
    } catch (const std::exception& e) {
        summary.error = e.what();
    } catch (...) {
        summary.error = "Phase 3 threw an unknown exception.";
    }
    return summary;
}

// The check refuses by throwing, and the exception's text becomes the answer.
std::string checkImageSize(const path& image)
{
    try {
        phase3::checkSchematicImageSize(image);
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

// The initialisation is positional, so the entries must stay in the member order of
// ImagePipelineTable.
const phase3::ImagePipelineTable kTable = {phase3::kImagePipelineTableVersion, run, runWithoutImage, checkImageSize};

} // namespace

// C linkage keeps the name unmangled so that dlsym can find it, and the attribute exports it even
// when the build hides symbols by default. The returned pointer is valid only while the module
// stays loaded.
extern "C" __attribute__((visibility("default"))) const phase3::ImagePipelineTable* kelvoraImagePipeline()
{
    return &kTable;
}
