#include "phase3/checkedwrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>

namespace phase3 {

namespace {

std::string reasonOf(int error)
{
    return std::strerror(error);
}

// A name nobody can guess, so that nothing can be planted there in advance.
std::filesystem::path temporaryBeside(const std::filesystem::path& path)
{
    static thread_local std::random_device device;
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".tmp-%08x%08x%08x", device(), device(), device());
    std::filesystem::path temp = path;
    temp += suffix;
    return temp;
}

} // namespace

void writeFileChecked(const std::filesystem::path& path, std::string_view bytes, std::string_view who)
{
    const auto fail = [&](const std::string& reason) {
        throw std::runtime_error(std::string(who) + ": cannot write " + path.string() + ": " + reason);
    };
    struct stat existing;
    if (::lstat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode))
        fail("it is not a regular file");

    std::filesystem::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = temporaryBeside(path);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            fail(reasonOf(errno));
    }
    if (fd < 0)
        fail(reasonOf(EEXIST));
    const auto discard = [&](int error) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temp.c_str());
        fail(reasonOf(error));
    };

    // A short write (the disk filled up midway) is retried; the retry fails with the reason.
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            discard(n < 0 ? errno : ENOSPC);
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    // A failed sync (EIO, or ENOSPC where blocks are allocated late) means the bytes may never
    // reach the disk.
    if (::fsync(fd) != 0)
        discard(errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        discard(errno);
    if (::rename(temp.c_str(), path.c_str()) != 0)
        discard(errno);
}

} // namespace phase3
