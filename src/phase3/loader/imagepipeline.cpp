/*
 * Forwards each request for picture work to a table of functions exported by a shared module,
 * which is opened on the first request. The public functions all go through pipelineModule(), test
 * the table pointer, and then either call the table entry or hand back the stored error text. The
 * outcome of the opening is static state behind a once flag, so threads that arrive together wait
 * for one attempt and read the same result.
 */
#include "phase3/loader/imagepipeline.h"

#include <dlfcn.h>

#include <mutex>
#include <system_error>

namespace phase3 {

namespace {

// Either table is set and error is empty, or table is null and error says why; callers test table
// alone.
struct Loaded
{
    const ImagePipelineTable* table = nullptr;
    std::string error;
};

// Opened once per process and never closed: OpenCV keeps its state for the rest of the run. A
// failure is remembered too, so every later call says the same.
const Loaded& pipelineModule()
{
    static std::once_flag once;
    static Loaded loaded;
    std::call_once(once, [] {
        const auto fail = [](const std::string& why) { loaded.error = "phase3::loadImagePipeline: " + why; };
        std::error_code ec;
        const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec)
            return fail("cannot find the running executable: " + ec.message());
        // Beside the running executable, as every program of the build is.
        const std::filesystem::path path = exe.parent_path() / KELVORA_IMAGEPIPELINE_MODULE;
        if (!std::filesystem::exists(path, ec))
            return fail("the image pipeline module " + path.string() + " is missing; it belongs beside the executable");
        // RTLD_NOW resolves the function symbols here, so a missing one fails with a message at
        // this point instead of in the middle of a run. RTLD_LOCAL keeps the module's symbols from
        // serving libraries loaded later.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* error = dlerror();
            return fail("cannot load " + path.string() + ": " + (error ? error : "unknown error"));
        }
        const auto entry = reinterpret_cast<ImagePipelineEntry>(dlsym(handle, kImagePipelineEntry));
        const ImagePipelineTable* table = entry ? entry() : nullptr;
        // The version is compared before any function pointer is used, since the entries take C++
        // types whose layout both sides must agree on.
        if (!table || table->version != kImagePipelineTableVersion)
            return fail(path.string() + " is not the image pipeline module of this build");
        loaded.table = table;
    });
    return loaded;
}

PipelineSummary failed(const std::string& error)
{
    PipelineSummary summary;
    summary.error = error;
    return summary;
}

} // namespace

PipelineSummary runImagePipeline(const std::filesystem::path& sidecarPath, const std::filesystem::path& imagePath,
                                 const std::filesystem::path& bomPath, const std::filesystem::path& netlistPath,
                                 bool verbose, const std::function<void(int, const char*)>& progress,
                                 const std::filesystem::path& debugDir)
{
    const Loaded& module = pipelineModule();
    if (!module.table)
        return failed(module.error);
    return module.table->run(sidecarPath, imagePath, bomPath, netlistPath, verbose, progress, debugDir);
}

PipelineSummary runImagePipelineWithoutImage(const std::filesystem::path& sidecarPath,
                                             const std::filesystem::path& bomPath,
                                             const std::filesystem::path& netlistPath)
{
    const Loaded& module = pipelineModule();
    if (!module.table)
        return failed(module.error);
    return module.table->runWithoutImage(sidecarPath, bomPath, netlistPath);
}

std::string schematicImageSizeProblem(const std::filesystem::path& imagePath)
{
    const Loaded& module = pipelineModule();
    if (!module.table)
        return module.error;
    return module.table->checkImageSize(imagePath);
}

} // namespace phase3
