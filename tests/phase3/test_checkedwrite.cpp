// The pipeline's checked writer: a complete file or the old one, never a leftover temporary
// file, never a write through a planted link, and the system's reason in every failure.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "phase3/checkedwrite.h"
#include "phase3/helpers_synth.h"

namespace {

std::vector<std::string> entries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string failureOf(const std::filesystem::path& path, const std::string& bytes)
{
    try {
        phase3::writeFileChecked(path, bytes, "who");
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no failure";
}

// Every file this process writes is capped at `bytes`, as a full disk would cut it; a write past
// the cap fails with EFBIG instead of raising SIGXFSZ.
class FileSizeCap
{
public:
    explicit FileSizeCap(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit capped = m_old;
        capped.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &capped);
    }
    ~FileSizeCap()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    sighandler_t m_oldHandler = SIG_DFL;
};

} // namespace

TEST(CheckedWrite, WritesAndReplacesWithoutLeftovers)
{
    synth::TempDir dir;
    phase3::writeFileChecked(dir / "a.json", "first", "who");
    EXPECT_EQ(synth::readFile(dir / "a.json"), "first");
    phase3::writeFileChecked(dir / "a.json", "second, longer", "who");
    EXPECT_EQ(synth::readFile(dir / "a.json"), "second, longer");
    phase3::writeFileChecked(dir / "empty", "", "who");
    EXPECT_EQ(std::filesystem::file_size(dir / "empty"), 0u);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"a.json", "empty"}));
}

// A link at the target is replaced by the new file; what it pointed at is left alone.
TEST(CheckedWrite, APlantedLinkIsReplacedNotFollowed)
{
    synth::TempDir dir;
    synth::writeFile(dir / "victim", "precious");
    std::filesystem::create_symlink(dir / "victim", dir / "out.png");
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling.png");
    phase3::writeFileChecked(dir / "out.png", "picture", "who");
    phase3::writeFileChecked(dir / "dangling.png", "picture", "who");
    EXPECT_EQ(synth::readFile(dir / "victim"), "precious");
    for (const char* name : {"out.png", "dangling.png"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir / name))) << name;
        EXPECT_EQ(synth::readFile(dir / name), "picture") << name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
}

TEST(CheckedWrite, FailuresNameTheReasonAndKeepTheOldFile)
{
    synth::TempDir dir;
    synth::writeFile(dir / "kept.csv", "old");
    synth::writeFile(dir / "plain", "x");
    std::filesystem::create_directory(dir / "folder.csv");
    ASSERT_EQ(mkfifo((dir / "fifo.csv").c_str(), 0600), 0);
    struct Case
    {
        std::filesystem::path path;
        std::string reason;
    };
    const Case cases[] = {
        {dir / "missing" / "b.csv", "No such file or directory"},
        {dir / "plain" / "b.csv", "Not a directory"},
        {dir / "folder.csv", "it is not a regular file"},
        {dir / "fifo.csv", "it is not a regular file"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureOf(c.path, "new"), "who: cannot write " + c.path.string() + ": " + c.reason);

    {
        const FileSizeCap full(2);
        EXPECT_EQ(failureOf(dir / "kept.csv", "too long"),
                  "who: cannot write " + (dir / "kept.csv").string() + ": File too large");
    }
    EXPECT_EQ(synth::readFile(dir / "kept.csv"), "old");
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo.csv"));
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"fifo.csv", "folder.csv", "kept.csv", "plain"}));
}
