#include "phase3/imagecodecs.h"

#include <dlfcn.h>

#include <mutex>
#include <stdexcept>
#include <string>

#include "phase3/imagecodecstable.h"

namespace phase3 {

namespace {

const ImageCodecsTable& codecs()
{
    static std::mutex mutex;
    static const ImageCodecsTable* table = nullptr;
    const std::lock_guard lock(mutex);
    if (table)
        return *table;
    const std::filesystem::path path = imageCodecsModulePath();
    const auto fail = [&](const std::string& why) { throw std::runtime_error("phase3::loadImageCodecs: " + why); };
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        fail("the image decoding module " + path.string() + " is missing; it belongs beside the executable");
    // Never closed: OpenCV keeps codec state for the rest of the process.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = dlerror();
        fail("cannot load " + path.string() + ": " + (error ? error : "unknown error"));
    }
    const auto entry = reinterpret_cast<ImageCodecsEntry>(dlsym(handle, kImageCodecsEntry));
    const ImageCodecsTable* loaded = entry ? entry() : nullptr;
    if (!loaded || loaded->version != kImageCodecsTableVersion)
        fail(path.string() + " is not the image decoding module of this build");
    table = loaded;
    return *table;
}

} // namespace

std::filesystem::path imageCodecsModulePath()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        throw std::runtime_error("phase3::loadImageCodecs: cannot find the running executable: " + ec.message());
    return exe.parent_path() / KELVORA_IMAGECODECS_MODULE;
}

void loadImageCodecs()
{
    codecs();
}

cv::Mat decodeImage(std::span<const unsigned char> bytes, int flags)
{
    return codecs().decode(bytes.data(), bytes.size(), flags);
}

bool writeImage(const std::filesystem::path& path, const cv::Mat& picture, const std::vector<int>& params)
{
    return codecs().write(path.string(), picture, params);
}

} // namespace phase3
