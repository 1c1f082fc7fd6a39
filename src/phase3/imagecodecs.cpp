/*
 * Turns compressed image bytes into pixel matrices and back by calling through a table of function
 * pointers that a shared library supplies at run time. Decoding and encoding both fetch that table
 * through one locked accessor, so neither needs an explicit load beforehand. Writing a picture
 * builds on encoding and turns its exceptions into a return value.
 */
#include "phase3/imagecodecs.h"

#include <dlfcn.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

#include "phase3/checkedwrite.h"
#include "phase3/imagecodecstable.h"

namespace phase3 {

namespace {

const ImageCodecsTable& codecs()
{
    // The pointer is set only after every check has passed, so a failed load throws again or is
    // retried on the next call. The lock keeps two threads from loading at once.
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
    // The version is compared before either function pointer is used, since a table from another
    // build may have a different layout.
    if (!loaded || loaded->version != kImageCodecsTableVersion)
        fail(path.string() + " is not the image decoding module of this build");
    table = loaded;
    return *table;
}

} // namespace

std::filesystem::path imageCodecsModulePath()
{
    // Resolving the process's own link makes the result independent of the working directory.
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

cv::Mat decodeImage(std::span<const unsigned char> bytes, int flags, cv::Mat into)
{
    return codecs().decode(bytes.data(), bytes.size(), flags, into);
}

std::vector<unsigned char> encodeImage(const std::string& extension, const cv::Mat& picture,
                                       const std::vector<int>& params)
{
    std::vector<unsigned char> bytes;
    bool encoded = false;
    try {
        // A failure to load the module is a std::runtime_error, so it passes the handler below
        // with its own message.
        encoded = codecs().encode(extension, picture, params, bytes);
    } catch (const cv::Exception&) {
        // No encoder for the ending, or none for this kind of picture: said below, in our words.
    }
    if (!encoded)
        throw std::runtime_error("phase3::encodeImage: OpenCV cannot encode the picture as " + extension);
    return bytes;
}

bool writeImage(const std::filesystem::path& path, const cv::Mat& picture, const std::vector<int>& params,
                std::string* error)
{
    try {
        // Encoded completely in memory first, so a picture that cannot be encoded never touches
        // the file.
        const std::vector<unsigned char> bytes = encodeImage(path.extension().string(), picture, params);
        writeFileChecked(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                         "phase3::writeImage");
        return true;
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        return false;
    }
}

} // namespace phase3
