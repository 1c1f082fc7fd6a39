#pragma once

// OpenCV's image decoding and encoding, reached through a module of our own (kelvora_imagecodecs)
// that is opened on first use from the folder of the running executable. Linking the codecs
// directly would load about 140 shared libraries at every start, --help and the editor included.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace phase3 {

// Where the module is looked for: beside the running executable.
std::filesystem::path imageCodecsModulePath();

// Opens the module once per process; later calls return at once. Throws std::runtime_error
// naming the module's path when it is missing or cannot be loaded.
void loadImageCodecs();

// cv::imdecode of the bytes with the given cv::ImreadModes flags; empty when they are no
// picture OpenCV can decode. The pixels are made by `into`'s allocator (whatever it held is
// let go first). Loads the module first.
cv::Mat decodeImage(std::span<const unsigned char> bytes, int flags, cv::Mat into = {});

// cv::imencode in the format of `extension` (".png", ".jpg"); throws std::runtime_error when
// OpenCV cannot encode the picture so. Loads the module first.
std::vector<unsigned char> encodeImage(const std::string& extension, const cv::Mat& picture,
                                       const std::vector<int>& params = {});

// The picture encoded by the file's ending and written through the checked writer (its folder
// must exist). False when nothing was written; `error`, when given, then says why.
bool writeImage(const std::filesystem::path& path, const cv::Mat& picture, const std::vector<int>& params = {},
                std::string* error = nullptr);

} // namespace phase3
