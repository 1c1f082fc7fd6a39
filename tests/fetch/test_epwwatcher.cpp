// The inbox watcher: the order and names of its fetches, and what it does with each file.
#include "fetch/epwwatcher.h"
#include "fetch/secretsstore.h"
#include "helpers_fetch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace fetchtest;
using standin::Reply;

namespace {

// The symbol in the zip is called S, yet the first test expects symbols/CSE_11.kicad_sym, so the
// stored name comes from the dropped file and not from the bundle.
Reply bundle()
{
    return Reply::zip(makeZip({{QStringLiteral("s.kicad_sym"), symbolLibrary(QStringLiteral("S")), true}}));
}

// One epwFinished report. The fields stand in the order of the signal's arguments, since
// finishedOf fills them by position.
struct Finished
{
    QString path, mpn, symbol, error;
};

// Converts everything the spy has recorded so far, so indices follow the order of emission, and a
// call after a further wait also sees the newer reports.
QList<Finished> finishedOf(const QSignalSpy& spy)
{
    QList<Finished> out;
    for (const QList<QVariant>& a : spy)
        out.append({a.at(0).toString(), a.at(1).toString(), a.at(2).toString(), a.at(3).toString()});
    return out;
}

} // namespace

TEST(EpwWatcher, FetchNamesComeFromTheFileAndStaySafe)
{
    QTemporaryDir dir;
    // Without an mpn= line the number on the first line gives the name, as 12345 gives CSE_12345.
    // Slashes and blanks each turn into an underscore and are not trimmed, so " LM358 " becomes
    // _LM358_, while letters such as Ω and µ stay. Content that cannot be read falls back to the
    // file's base name, and ".epw", whose base name is empty, to CSE_part.
    const struct
    {
        const char* file;
        QByteArray content;
        QString name;
    } cases[] = {
        {"a.epw", "1\nmpn=LM358/NOPB\n", QStringLiteral("LM358_NOPB")},
        {"b.epw", "12345\n", QStringLiteral("CSE_12345")},
        {"c.epw", "1\nmpn= LM358 \n", QStringLiteral("_LM358_")},
        {"d.epw", "1\nmpn=Ω-1.2 µF\n", QStringLiteral("Ω-1.2_µF")},
        {"broken part.epw", "nonsense", QStringLiteral("broken_part")},
        {".epw", "nonsense", QStringLiteral("CSE_part")},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromUtf8(c.file));
        ASSERT_TRUE(writeFile(path, c.content));
        EXPECT_EQ(epwFetchName(path), c.name) << c.file;
    }
}

TEST(EpwWatcher, FetchesTheInboxInNameOrderAndFilesEachAway)
{
    FetchEnvironment env;
    // The login must be in place before setInboxDir, which starts fetching what already lies in
    // the inbox.
    setSecretValue(QStringLiteral("cse_username"), QStringLiteral("u"));
    setSecretValue(QStringLiteral("cse_password"), QStringLiteral("p"));
    env.server.on(QStringLiteral("/ga/model.php"), bundle());
    const QString inbox = env.path(QStringLiteral("inbox"));
    // The drops are written out of order and in mixed case. The reports come as a, B, c, where a
    // plain byte order would put B.EPW first. The zip holds only a text file, so it is taken up
    // and then fails; notes.txt and the dotfile must be left alone.
    ASSERT_TRUE(writeFile(inbox + QStringLiteral("/c.zip"), makeZip({{QStringLiteral("x.txt"), "1\n"}})));
    ASSERT_TRUE(writeFile(inbox + QStringLiteral("/B.EPW"), "22\nmpn=BEE\n"));
    ASSERT_TRUE(writeFile(inbox + QStringLiteral("/a.epw"), "11\n"));
    ASSERT_TRUE(writeFile(inbox + QStringLiteral("/notes.txt"), "ignored"));
    ASSERT_TRUE(writeFile(inbox + QStringLiteral("/.hidden.epw"), "33\n"));

    EpwWatcher watcher;
    watcher.setSymbolsDir(env.path(QStringLiteral("symbols")));
    // Both spies must exist before setInboxDir, because watchingChanged is emitted during that
    // call: its count is checked below without running the event loop.
    QSignalSpy finished(&watcher, &EpwWatcher::epwFinished);
    QSignalSpy watching(&watcher, &EpwWatcher::watchingChanged);
    watcher.setInboxDir(inbox);
    ASSERT_EQ(watching.size(), 1);
    EXPECT_TRUE(watching.first().at(1).toBool());
    // Three reports are due: a.epw, B.EPW and the zip that cannot be parsed.
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 3; }));

    const QList<Finished> got = finishedOf(finished);
    EXPECT_EQ(got.at(0).path, inbox + QStringLiteral("/a.epw"));
    EXPECT_EQ(got.at(0).mpn, QStringLiteral("CSE_11"));
    EXPECT_EQ(got.at(0).symbol, env.path(QStringLiteral("symbols/CSE_11.kicad_sym")));
    EXPECT_EQ(got.at(0).error, QString());
    EXPECT_EQ(got.at(1).mpn, QStringLiteral("BEE"));
    EXPECT_EQ(got.at(2).path, inbox + QStringLiteral("/c.zip"));
    // The archive yields no part data, so the report carries the zip's base name.
    EXPECT_EQ(got.at(2).mpn, QStringLiteral("c"));
    EXPECT_EQ(got.at(2).error, QStringLiteral("CSE EPW parse failed: EPW .zip flavour: no .epw entry inside archive"));
    EXPECT_EQ(QDir(inbox + QStringLiteral("/processed")).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(QDir(inbox + QStringLiteral("/failed")).entryList(QDir::Files).size(), 2); // the zip and its note
    // QDir::Hidden is needed here, as entryList would otherwise leave the dotfile out. The
    // processed and failed folders do not show up because only files are asked for.
    EXPECT_EQ(QDir(inbox).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral(".hidden.epw"), QStringLiteral("notes.txt")}));

    // A file dropped later under a name already fetched waits until the inbox is set again.
    ASSERT_TRUE(writeFile(inbox + QStringLiteral("/a.epw"), "44\n"));
    // Nothing can signal that a file was ignored, so the test lets time pass and checks that the
    // count is still 3.
    QTest::qWait(700);
    EXPECT_EQ(finished.size(), 3);
    // Setting the same folder again is not a no-op: it forgets the names already fetched, so the
    // new a.epw is read and its number 44 gives CSE_44.
    watcher.setInboxDir(inbox);
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 4; }));
    EXPECT_EQ(finishedOf(finished).at(3).mpn, QStringLiteral("CSE_44"));
}

TEST(EpwWatcher, NoticesNewDropsAndFilesAwayFilesFromOutsideTheInbox)
{
    FetchEnvironment env;
    setSecretValue(QStringLiteral("cse_username"), QStringLiteral("u"));
    setSecretValue(QStringLiteral("cse_password"), QStringLiteral("p"));
    env.server.on(QStringLiteral("/ga/model.php"), bundle());
    const QString inbox = env.path(QStringLiteral("inbox"));
    EpwWatcher watcher;
    QSignalSpy finished(&watcher, &EpwWatcher::epwFinished);
    watcher.setInboxDir(inbox);
    // Both folders exist as soon as setInboxDir returns, before a file has been dropped.
    EXPECT_TRUE(QFileInfo(inbox + QStringLiteral("/processed")).isDir());
    EXPECT_TRUE(QFileInfo(inbox + QStringLiteral("/failed")).isDir());

    ASSERT_TRUE(writeFile(inbox + QStringLiteral("/new.epw"), "5\n"));
    // The inbox is not set again here, so the report can only come from the watch noticing the new
    // file.
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
    EXPECT_EQ(finishedOf(finished).at(0).mpn, QStringLiteral("CSE_5"));

    // Only the empty path is refused here. The link, the folder and the missing file below get
    // true as well, so true means that the path was accepted, not that a fetch will follow.
    EXPECT_FALSE(watcher.processFile(QString()));
    const QString outside = env.path(QStringLiteral("downloads/part.epw"));
    ASSERT_TRUE(writeFile(outside, "6\nmpn=OUT\n"));
    EXPECT_TRUE(watcher.processFile(outside));
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 2; }));
    EXPECT_EQ(finishedOf(finished).at(1).path, outside);
    EXPECT_EQ(finishedOf(finished).at(1).error, QString());
    // Filed into the inbox's folders like the inbox's own files.
    EXPECT_FALSE(QFileInfo::exists(outside));
    // Filing puts something between the base name and the suffix, hence the wildcard: part.epw is
    // looked for as part.*.epw.
    EXPECT_EQ(QDir(inbox + QStringLiteral("/processed")).entryList({QStringLiteral("part.*.epw")}, QDir::Files).size(),
              1);

    // A failure files it into "failed" with a note beside it.
    const QString broken = env.path(QStringLiteral("downloads/broken.epw"));
    ASSERT_TRUE(writeFile(broken, "nonsense\n"));
    EXPECT_TRUE(watcher.processFile(broken));
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 3; }));
    EXPECT_FALSE(finishedOf(finished).at(2).error.isEmpty());
    // Neither part.epw nor broken.epw is left behind: a failed file is moved out of its folder
    // just like a fetched one.
    EXPECT_TRUE(filesBelow(env.path(QStringLiteral("downloads"))).isEmpty());
    const QStringList failed = QDir(inbox + QStringLiteral("/failed")).entryList(QDir::Files);
    ASSERT_EQ(failed.size(), 2);
    // entryList sorts by name, so the moved file comes before its note, whose name goes on with
    // .log.
    EXPECT_TRUE(failed.at(0).startsWith(QStringLiteral("broken.")) && failed.at(1).endsWith(QStringLiteral(".epw.log")))
        << failed.join(' ').toStdString();

    // A link, in the inbox or given by hand, is never handed on; nor is what it points at moved.
    const QString target = env.path(QStringLiteral("downloads/target.epw"));
    ASSERT_TRUE(writeFile(target, "7\n"));
    // One link lies in the inbox for the watch to find, the other is passed to processFile, so
    // both ways in are covered.
    ASSERT_TRUE(QFile::link(target, inbox + QStringLiteral("/linked.epw")));
    ASSERT_TRUE(QFile::link(target, env.path(QStringLiteral("downloads/target-link.epw"))));
    EXPECT_TRUE(watcher.processFile(env.path(QStringLiteral("downloads/target-link.epw"))));
    QTest::qWait(700);
    EXPECT_EQ(finished.size(), 3);
    // The link itself also stays where it was, still as a link.
    EXPECT_TRUE(QFileInfo(inbox + QStringLiteral("/linked.epw")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target));

    // A folder named like an EPW file, in the inbox or given by hand, is never handed on.
    ASSERT_TRUE(writeFile(inbox + QStringLiteral("/folder.epw/mine.txt"), "mine"));
    // The folder is offered twice: by lying in the inbox with a matching suffix, and by hand. Its
    // content must survive both.
    EXPECT_TRUE(watcher.processFile(inbox + QStringLiteral("/folder.epw")));
    QTest::qWait(700);
    EXPECT_EQ(finished.size(), 3);
    EXPECT_TRUE(QFileInfo::exists(inbox + QStringLiteral("/folder.epw/mine.txt")));

    // A queued file that is gone at its turn is dropped without a report.
    EXPECT_TRUE(watcher.processFile(env.path(QStringLiteral("missing.epw"))));
    QTest::qWait(100);
    EXPECT_EQ(finished.size(), 3);

    // This spy is made late on purpose, so that it counts the stop alone and not the start of
    // watching.
    QSignalSpy watching(&watcher, &EpwWatcher::watchingChanged);
    // An empty path ends the watching, reported once with the empty path and false.
    watcher.setInboxDir(QString());
    ASSERT_EQ(watching.size(), 1);
    EXPECT_EQ(watching.first().at(0).toString(), QString());
    EXPECT_FALSE(watching.first().at(1).toBool());
}
