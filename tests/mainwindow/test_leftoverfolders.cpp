/*
 * Builds a folder with chosen contents and ages in a private temporary directory, runs one of the
 * two leftover removals and checks both the count it returns and whether the folder is still
 * there. Each table row gets a temporary directory of its own, so the expected 1 or 0 speaks of
 * that row's candidate alone. Ages are set after the writing, because making entries in a folder
 * renews the folder's own time.
 */
#include <gtest/gtest.h>

#include "model/temporaryfolders.h"
#include "session/projectarchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <filesystem>

namespace {

// What a leftover candidate holds: entries by relative path, each a file, a folder or a link to a
// file, with how many minutes ago it was last written.
struct Entry
{
    const char* path;
    char kind; // 'f' file, 'd' folder, 'l' link
    int minutesOld;
};

void setAge(const QString& path, int minutesOld)
{
    namespace fs = std::filesystem;
    fs::last_write_time(fs::path(path.toStdString()),
                        fs::file_time_type::clock::now() - std::chrono::minutes(minutesOld));
}

// Makes `folder` with `entries`, then dates the folder itself `folderMinutesOld` ago.
void makeCandidate(const QString& folder, std::initializer_list<Entry> entries, int folderMinutesOld)
{
    // A fatal assertion in here returns from this helper only; the test that called it carries on
    // with its own checks.
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const Entry& e : entries) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(e.path));
        // Makes the folder in front of an entry such as "1/sheet.bom.csv". That folder is never
        // dated and keeps the present time, so the extraction row that expects removal also shows
        // that a fresh sheet folder does not hold it back.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        if (e.kind == 'd') {
            ASSERT_TRUE(QDir().mkpath(path));
        } else if (e.kind == 'l') {
            // The target lies beside the candidate, so the folder itself holds the link and no
            // extra file.
            const QString target = folder + QStringLiteral(".target");
            QFile t(target);
            ASSERT_TRUE(t.open(QIODevice::WriteOnly));
            ASSERT_TRUE(QFile::link(target, path));
            // Setting a time follows a link and would date its target, so the link keeps its
            // present time and its minutesOld is not used.
            continue;
        } else {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        setAge(path, e.minutesOld);
    }
    // Has to come last: each entry made directly in the folder would set its time back to now.
    setAge(folder, folderMinutesOld);
}

// The system's temporary folder is a private one while this lives, so that the removal sees only
// the test's candidates.
class PrivateTemporaryFolder
{
public:
    PrivateTemporaryFolder()
        : m_old(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", m_dir.path().toLocal8Bit());
    }
    ~PrivateTemporaryFolder() { qputenv("TMPDIR", m_old); }
    QString path() const { return m_dir.path(); }

private:
    // Made before the constructor body changes TMPDIR, so it lies in the temporary folder that was
    // in force until then.
    QTemporaryDir m_dir;
    QByteArray m_old;
};

// The entry list does not own its elements, so a Case must not outlive the table it was written
// in.
struct Case
{
    const char* name;
    const char* folder;
    std::initializer_list<Entry> entries;
    int folderMinutesOld;
    bool removed;
};

// A killed run's working folder goes; anything a live run or someone else could still use stays.
TEST(LeftoverFolders, TemporaryFoldersOfNamedFiles)
{
    // The first two rows go; each later one differs from a removable folder in a single respect.
    // The ages used are 1 and 20 minutes or more, so the rows hold for an age limit anywhere
    // between those. The last name has four characters after the prefix instead of six.
    const Case cases[] = {
        {"old files of the named kinds",
         "kv-left-a1b2c3",
         {{"x.kicad_sym", 'f', 20}, {"y.kicad_sym", 'f', 30}},
         20,
         true},
        {"empty and old", "kv-left-a1b2c4", {}, 20, true},
        {"folder touched a minute ago", "kv-left-a1b2c5", {{"x.kicad_sym", 'f', 20}}, 1, false},
        {"a file written a minute ago", "kv-left-a1b2c6", {{"x.kicad_sym", 'f', 1}}, 20, false},
        {"a file of another name", "kv-left-a1b2c7", {{"x.kicad_sym", 'f', 20}, {"notes.txt", 'f', 20}}, 20, false},
        {"a subfolder", "kv-left-a1b2c8", {{"sub", 'd', 20}}, 20, false},
        {"a link", "kv-left-a1b2c9", {{"x.kicad_sym", 'l', 20}}, 20, false},
        {"not prefix and six characters", "kv-left-a1b2", {{"x.kicad_sym", 'f', 20}}, 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PrivateTemporaryFolder temp;
        const QString folder = QDir(temp.path()).filePath(QString::fromLatin1(c.folder));
        makeCandidate(folder, c.entries, c.folderMinutesOld);
        EXPECT_EQ(removeLeftoverTemporaryFolders(QStringLiteral("kv-left-"), {QStringLiteral("*.kicad_sym")}),
                  c.removed ? 1 : 0);
        EXPECT_EQ(QFileInfo::exists(folder), !c.removed);
    }
}

TEST(LeftoverFolders, ProjectExtractions)
{
    // Here the files must sit in numbered subfolders, and a half-written "sheet.netlist.json.tmp"
    // counts as a sheet file too. The rows after the first each break one condition and must stay.
    const Case cases[] = {
        {"numbered sheets of extracted files",
         "kelvora-q1w2e3",
         {{"1/sheet.netlist.json", 'f', 20}, {"1/sheet.bom.csv", 'f', 20}, {"2/sheet.netlist.json.tmp", 'f', 20}},
         20,
         true},
        {"a sheet file written a minute ago", "kelvora-q1w2e4", {{"1/sheet.netlist.json", 'f', 1}}, 20, false},
        {"folder touched a minute ago", "kelvora-q1w2e5", {{"1/sheet.netlist.json", 'f', 20}}, 1, false},
        {"a file that is not a sheet's", "kelvora-q1w2e6", {{"1/notes.txt", 'f', 20}}, 20, false},
        {"a file beside the sheets", "kelvora-q1w2e7", {{"sheet.netlist.json", 'f', 20}}, 20, false},
        {"a folder not numbered", "kelvora-q1w2e8", {{"a/sheet.netlist.json", 'f', 20}}, 20, false},
        {"a link among the sheet files", "kelvora-q1w2e9", {{"1/sheet.netlist.json", 'l', 20}}, 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PrivateTemporaryFolder temp;
        const QString folder = QDir(temp.path()).filePath(QString::fromLatin1(c.folder));
        makeCandidate(folder, c.entries, c.folderMinutesOld);
        EXPECT_EQ(ProjectArchive::removeLeftoverExtractions(), c.removed ? 1 : 0);
        EXPECT_EQ(QFileInfo::exists(folder), !c.removed);
    }
}

} // namespace
