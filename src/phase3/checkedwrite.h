#pragma once

// The pipeline's one way to write a file. The bytes go to a temporary file created exclusively
// under an unguessable name beside the target (O_EXCL and O_NOFOLLOW: a link planted there is
// never followed); every write, the sync and the close are checked; then one rename puts the
// file in place. A link at the target itself is replaced, never written through. On failure the
// temporary file is removed and whatever was at the target stays as it was.

#include <filesystem>
#include <string_view>

namespace phase3 {

// Throws std::runtime_error "<who>: cannot write <path>: <the system's reason>". A target that
// exists and is neither a regular file nor a link (a folder, a FIFO, a device) is refused; the
// target's folder must exist.
void writeFileChecked(const std::filesystem::path& path, std::string_view bytes, std::string_view who);

} // namespace phase3
