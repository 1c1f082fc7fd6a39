// The CSE provider against the stand-in: bundles land in their folders (and nowhere else), every
// failure arrives once through finished(), and consumed ".epw" files are filed away.
#include "fetch/csebundle.h"
#include "fetch/csempnscraper.h"
#include "fetch/csepartidcache.h"
#include "fetch/cseprovider.h"
#include "fetch/secretsstore.h"
#include "helpers_fetch.h"
#include "model/zipreader.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

using namespace fetchtest;
using standin::Reply;

namespace {

const QString kModelPath = QStringLiteral("/ga/model.php");

Reply zipReply(const QByteArray& zip)
{
    return Reply::zip(zip);
}

// The helper sheet has nine pages against three in the real one, so a choice by page count alone
// would take the wrong file. The footprint's name has dots in it, so its stem must be cut at the
// last dot only.
QByteArray fullBundle()
{
    return makeZip({
        {QStringLiteral("LM358P/KiCad/LM358P.kicad_sym"), symbolLibrary(QStringLiteral("LM358P")), true},
        {QStringLiteral("LM358P/How to use this library.pdf"), pdfWithPages(9), false},
        {QStringLiteral("LM358P/ABC123.pdf"), pdfWithPages(3), true},
        {QStringLiteral("LM358P/KiCad/footprints/SOIC-8_3.9x4.9mm.kicad_mod"), "(footprint \"SOIC-8\")", true},
    });
}

struct Folders
{
    QString symbols, datasheets, footprints, inbox;
};

// Everything a fetch writes goes below "out", apart from the inbox, so that one listing of "out"
// shows all results. None of the folders is created here; the tests rely on that when they check
// that a failure made none.
Folders useFolders(CseProvider& p, const FetchEnvironment& env)
{
    Folders f{env.path(QStringLiteral("out/symbols")), env.path(QStringLiteral("out/datasheets")),
              env.path(QStringLiteral("out/footprints")), env.path(QStringLiteral("inbox"))};
    p.symbolsDir = f.symbols;
    p.datasheetsDir = f.datasheets;
    p.footprintsDir = f.footprints;
    p.inboxDir = f.inbox;
    return f;
}

// The password has a colon and a blank in it. Basic authentication ends the user name at the first
// colon, so later ones belong to the password and must be sent unchanged.
void setAccount()
{
    setSecretValue(QStringLiteral("cse_username"), QStringLiteral("user@example.test"));
    setSecretValue(QStringLiteral("cse_password"), QStringLiteral("pa:ss word"));
}

// Runs one fetch and returns its one result; finished() must come after fetch() returned.
PartFetchResult runFetch(CseProvider& provider, const QString& mpn)
{
    // The recorder has to be connected before the fetch starts, or an early result would be
    // missed.
    ResultRecorder recorder(&provider);
    EXPECT_TRUE(provider.fetch(mpn));
    // Still empty at this point: the result may only come from the event loop, so a caller can
    // finish its own work after fetch() before it is told.
    EXPECT_TRUE(recorder.results.isEmpty());
    EXPECT_TRUE(recorder.waitFor(1));
    // Leaves a little time for a second result, which the count below would reveal.
    QTest::qWait(20);
    EXPECT_EQ(recorder.results.size(), 1);
    PartFetchResult r = recorder.results.value(0);
    EXPECT_EQ(r.mpn, mpn);
    EXPECT_EQ(r.provider, QStringLiteral("CSE"));
    return r;
}

} // namespace

TEST(CseProvider, AcceptedBundleWritesSymbolDatasheetAndFootprint)
{
    FetchEnvironment env;
    setAccount();
    env.server.on(kModelPath, zipReply(fullBundle()));
    CseProvider provider;
    const Folders f = useFolders(provider, env);
    QSignalSpy phases(&provider, &CseProvider::phaseChanged);
    provider.csePartId = QStringLiteral("777");
    // The stem names the symbol file only; the datasheet is still named after the MPN.
    provider.symbolStem = QStringLiteral("LM358_DIP8");

    const PartFetchResult r = runFetch(provider, QStringLiteral("LM358P"));
    EXPECT_EQ(r.error, QString());
    EXPECT_EQ(r.localSymbolPath, f.symbols + QStringLiteral("/LM358_DIP8.kicad_sym"));
    EXPECT_EQ(r.localDatasheetPath, f.datasheets + QStringLiteral("/LM358P.pdf"));
    EXPECT_EQ(r.localFootprintPath, f.footprints + QStringLiteral("/SOIC-8_3.9x4.9mm.kicad_mod"));
    EXPECT_EQ(r.footprintLibId, QStringLiteral("footprints:SOIC-8_3.9x4.9mm"));
    EXPECT_EQ(r.parametrics.value(QStringLiteral("cse_part_id")), QStringLiteral("777"));
    EXPECT_EQ(r.parametrics.value(QStringLiteral("cse_footprint_stem")), QStringLiteral("SOIC-8_3.9x4.9mm"));
    EXPECT_FALSE(r.parametrics.contains(QStringLiteral("cse_epw_mpn")));
    EXPECT_EQ(readFile(r.localSymbolPath), symbolLibrary(QStringLiteral("LM358P")));
    // The three-page sheet must have been taken, not the nine-page helper.
    EXPECT_EQ(readFile(r.localDatasheetPath), pdfWithPages(3));
    // The full list is compared, so the helper sheet or any other extra file in the folders fails
    // the test.
    EXPECT_EQ(
        filesBelow(env.path(QStringLiteral("out"))),
        QStringList({QStringLiteral("datasheets/LM358P.pdf"), QStringLiteral("footprints/SOIC-8_3.9x4.9mm.kicad_mod"),
                     QStringLiteral("symbols/LM358_DIP8.kicad_sym")}));

    // The per-fetch fields are used once; the folders stay.
    EXPECT_EQ(provider.csePartId, QString());
    EXPECT_EQ(provider.symbolStem, QString());
    EXPECT_EQ(provider.symbolsDir, f.symbols);
    ASSERT_GE(phases.size(), 2);
    EXPECT_EQ(phases.first().first().toString(), QStringLiteral("Downloading LM358P..."));
    // The last phase is an empty text, so a display that shows the phase is cleared at the end.
    EXPECT_EQ(phases.last().first().toString(), QString());

    const standin::Request sent = env.server.requestsFor(kModelPath).value(0);
    EXPECT_EQ(sent.rawQuery, QStringLiteral("partID=777"));
    // Only the name and password are encoded; the word "Basic " stays in front as plain text.
    EXPECT_EQ(sent.header("authorization"), "Basic " + QByteArray("user@example.test:pa:ss word").toBase64());
    EXPECT_TRUE(sent.header("user-agent").startsWith("kelvora/Sprint16 (+"));
}

TEST(CseProvider, HostileNamesStayInsideTheirFolders)
{
    FetchEnvironment env;
    setAccount();
    env.server.on(kModelPath,
                  zipReply(makeZip({
                      {QStringLiteral("../../../escape.kicad_sym"), symbolLibrary(QStringLiteral("X")), false},
                      {QStringLiteral("..\\..\\evil\\sheet.pdf"), pdfWithPages(1), false},
                      {QStringLiteral("/abs/../../fp/..\\up.kicad_mod"), "(footprint)", false},
                  })));
    // The MPN names the symbol and datasheet files. Both kinds of slash become "_", so "..\..\C"
    // turns into ".._.._C", and the dots left over no longer lead to another folder.
    const struct
    {
        QString mpn;
        QString symbolFile;
        QString datasheetFile;
    } cases[] = {
        {QStringLiteral("../x"), QStringLiteral("symbols/.._x.kicad_sym"), QStringLiteral("datasheets/.._x.pdf")},
        {QStringLiteral("A/B"), QStringLiteral("symbols/A_B.kicad_sym"), QStringLiteral("datasheets/A_B.pdf")},
        {QStringLiteral("..\\..\\C"), QStringLiteral("symbols/.._.._C.kicad_sym"),
         QStringLiteral("datasheets/.._.._C.pdf")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mpn.toStdString());
        // Starts each row without the results of the last one, since the listing below must match
        // exactly.
        QDir(env.path(QStringLiteral("out"))).removeRecursively();
        CseProvider provider;
        useFolders(provider, env);
        provider.csePartId = QStringLiteral("1");
        const PartFetchResult r = runFetch(provider, c.mpn);
        EXPECT_EQ(r.error, QString());
        EXPECT_EQ(filesBelow(env.path(QStringLiteral("out"))),
                  QStringList({c.datasheetFile, QStringLiteral("footprints/up.kicad_mod"), c.symbolFile}));
    }
    // Nothing landed beside the test's folders.
    EXPECT_EQ(QDir(env.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("out"), QStringLiteral("settings")}));
}

TEST(CseProvider, EveryFailureArrivesOnceAndWritesNothing)
{
    FetchEnvironment env;
    setAccount();
    const QByteArray emptyLibrary = "(kicad_symbol_lib (version 20231120) (generator \"t\"))";
    // The body has 6 + 23 + 7 = 36 bytes, the number that the expected message quotes.
    Reply html = Reply::html("<html>Please accept the terms</html>");
    Reply pkHtml = Reply::html("PK but a page");
    // Type and content must both fit: the page above starts with PK but has the wrong type, and
    // this one has the right type but seven bytes of markup.
    Reply zipNoPk = zipReply("<html/>");
    const struct
    {
        const char* name;
        Reply reply;
        // Only the beginning is compared, because several messages go on with details of the
        // parser or the transfer.
        QString error;
    } cases[] = {
        {"401", Reply::html("", 401), QStringLiteral("CSE HTTP 401: bad credentials")},
        {"500", Reply::html("oops", 500), QStringLiteral("CSE HTTP 500")},
        {"404", Reply::html("", 404), QStringLiteral("CSE HTTP 404")},
        {"silent", Reply::silence(), QStringLiteral("CSE fetch failed: Operation canceled")},
        {"empty", zipReply(QByteArray()), QStringLiteral("CSE returned empty body")},
        {"terms page", html,
         QStringLiteral("CSE response is not a ZIP (content-type=text/html; charset=utf-8, 36 bytes). CSE T&Cs may "
                        "need re-acceptance -- log into componentsearchengine.com in your browser, click any part, "
                        "accept the current terms once, then retry.")},
        {"PK without zip type", pkHtml, QStringLiteral("CSE response is not a ZIP (content-type=text/html")},
        {"zip type without PK", zipNoPk, QStringLiteral("CSE response is not a ZIP (content-type=application/zip, 7")},
        {"broken zip", zipReply("PK\x03\x04garbage"), QStringLiteral("CSE: ZIP unreadable")},
        {"no symbol", zipReply(makeZip({{QStringLiteral("a.pdf"), pdfWithPages(1), false}})),
         QStringLiteral("CSE: ZIP had no .kicad_sym")},
        {"empty symbol", zipReply(makeZip({{QStringLiteral("a.kicad_sym"), QByteArray(), false}})),
         QStringLiteral("CSE: extract failed: ")},
        {"bad symbol", zipReply(makeZip({{QStringLiteral("a.kicad_sym"), "(kicad_symbol_lib (symbol", false}})),
         QStringLiteral("extracted .kicad_sym did not parse: ")},
        {"no symbols", zipReply(makeZip({{QStringLiteral("a.kicad_sym"), emptyLibrary, false}})),
         QStringLiteral("extracted .kicad_sym did not parse (no symbols)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.server.on(kModelPath, c.reply);
        CseProvider provider;
        // Ends the "silent" row, whose server never answers, after 300 ms; the other rows are
        // answered at once.
        provider.setDownloadTimeoutMs(300);
        useFolders(provider, env);
        provider.csePartId = QStringLiteral("9");
        const PartFetchResult r = runFetch(provider, QStringLiteral("P1"));
        EXPECT_TRUE(r.error.startsWith(c.error)) << r.error.toStdString();
        EXPECT_EQ(r.localSymbolPath, QString());
        EXPECT_TRUE(r.parametrics.isEmpty());
    }
    // Looked at once after all rows: no failure may create even an empty output folder.
    EXPECT_FALSE(QFileInfo::exists(env.path(QStringLiteral("out"))));
}

// One provider runs all the fetches in turn, so the test also shows that the values of one fetch
// do not reach the next.
TEST(CseProvider, PartIdComesFromTheEpwThenTheCallerThenTheScraper)
{
    FetchEnvironment env;
    env.server.on(kModelPath, zipReply(fullBundle()));
    CseProvider provider;
    useFolders(provider, env);

    // Credentials are checked before anything else is tried.
    provider.csePartId = QStringLiteral("5");
    EXPECT_EQ(runFetch(provider, QStringLiteral("P")).error, QStringLiteral("CSE credentials not set"));
    EXPECT_TRUE(env.server.requests().isEmpty());
    // The id 5 was used up by the fetch that failed for want of credentials, so the next one has
    // no id although nobody cleared it.
    setAccount();

    // No id and no manufacturer: nothing is asked.
    EXPECT_EQ(runFetch(provider, QStringLiteral("P")).error, QStringLiteral("no CSE EPW/partID for P"));
    EXPECT_TRUE(env.server.requests().isEmpty());

    // The scraper answers from the part-id cache when it can.
    storeCsePartId(QStringLiteral("P"), QStringLiteral("Maker"), QStringLiteral("31"));
    provider.manufacturer = QStringLiteral("Maker");
    EXPECT_EQ(runFetch(provider, QStringLiteral("P")).parametrics.value(QStringLiteral("cse_part_id")),
              QStringLiteral("31"));

    // A scraper that fails ends the fetch with its reason.
    provider.manufacturer = QStringLiteral("Other Maker");
    // A factory that returns no page stands for a build without the web engine; the scraper turns
    // that into its own reason, which the fetch passes on in brackets.
    CseMpnScraper::setPageFactoryForTesting([]() -> std::unique_ptr<ScraperPage> { return nullptr; });
    const PartFetchResult scraped = runFetch(provider, QStringLiteral("Q"));
    EXPECT_EQ(scraped.error,
              QStringLiteral("no CSE EPW/partID for Q (scraper: this build has no web engine to render "
                             "the CSE part page)"));

    // An ".epw" file's id wins over the caller's; its MPN is reported.
    const QString epw = env.path(QStringLiteral("drop/part.epw"));
    // The first line is the part id, and named values follow. The leading zeros have to reach the
    // request, so the id is handled as text and not as a number.
    ASSERT_TRUE(writeFile(epw, "000888\nmpn=FROM-EPW\nmna=Maker\n"));
    // Without this the first recorded request would be that of the earlier fetch with id 31.
    env.server.clearRequests();
    provider.csePartId = QStringLiteral("5");
    provider.epwPath = epw;
    const PartFetchResult r = runFetch(provider, QStringLiteral("FROM-EPW"));
    EXPECT_EQ(r.error, QString());
    EXPECT_EQ(env.server.requestsFor(kModelPath).value(0).rawQuery, QStringLiteral("partID=000888"));
    EXPECT_EQ(r.parametrics.value(QStringLiteral("cse_epw_mpn")), QStringLiteral("FROM-EPW"));
    // A file from outside the inbox is filed away like one in the inbox.
    EXPECT_FALSE(QFileInfo::exists(epw));
    const QString inInbox = env.path(QStringLiteral("inbox/part.epw"));
    ASSERT_TRUE(writeFile(inInbox, "000888\nmpn=FROM-EPW\nmna=Maker\n"));
    provider.epwPath = inInbox;
    EXPECT_EQ(runFetch(provider, QStringLiteral("FROM-EPW")).error, QString());
    EXPECT_FALSE(QFileInfo::exists(inInbox));
    const QStringList processed = filesBelow(env.path(QStringLiteral("inbox")));
    ASSERT_FALSE(processed.isEmpty());
    // The number of files is left open: the stamp counts whole seconds, and both files were called
    // part.epw.
    for (const QString& file : processed) {
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^processed/part\\.\\d{8}_\\d{6}\\.epw$")).match(file).hasMatch())
            << file.toStdString();
    }
}

TEST(CseProvider, FailedEpwFetchesAreFiledWithANote)
{
    FetchEnvironment env;
    env.server.on(kModelPath, Reply::html("", 401));
    CseProvider provider;
    const Folders f = useFolders(provider, env);
    const struct
    {
        const char* name;
        QByteArray content;
        bool account;
        // The note has its own wording and may differ from the reported error, as it does for the
        // 401 row.
        QString reason;
        QString error;
    } cases[] = {
        {"bad.epw", "not a number\n", true, QStringLiteral("EPW line 1 is not a numeric partID (got 'not a number')"),
         QStringLiteral("CSE EPW parse failed: EPW line 1 is not a numeric partID (got 'not a number')")},
        {"noaccount.epw", "12\n", false, QStringLiteral("CSE credentials not set"),
         QStringLiteral("CSE credentials not set")},
        {"denied.epw", "12\n", true, QStringLiteral("HTTP 401: bad CSE credentials"),
         QStringLiteral("CSE HTTP 401: bad credentials")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the inbox, because each row expects exactly its own two files there.
        QDir(f.inbox).removeRecursively();
        // Storing an empty secret counts as not having one, which gives the row without an account
        // its error.
        setSecretValue(QStringLiteral("cse_username"), c.account ? QStringLiteral("u") : QString());
        setSecretValue(QStringLiteral("cse_password"), c.account ? QStringLiteral("p") : QString());
        const QString path = f.inbox + QLatin1Char('/') + QLatin1String(c.name);
        ASSERT_TRUE(writeFile(path, c.content));
        provider.epwPath = path;
        EXPECT_EQ(runFetch(provider, QStringLiteral("N")).error, c.error);
        const QStringList files = filesBelow(f.inbox);
        // Stops here if the number is wrong, since the next lines read entries 0 and 1 directly.
        ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();
        EXPECT_TRUE(files.at(0).startsWith(QStringLiteral("failed/") + QFileInfo(path).completeBaseName() + '.'));
        // The note has the archived file's full name plus ".log", so it sorts right behind the
        // file it explains.
        EXPECT_EQ(files.at(1), files.at(0) + QStringLiteral(".log"));
        const QString note = QString::fromUtf8(readFile(f.inbox + QLatin1Char('/') + files.at(1)));
        EXPECT_TRUE(note.startsWith(QStringLiteral("CSE EPW fetch failed at ")));
        EXPECT_TRUE(note.endsWith(QStringLiteral("\nreason: ") + c.reason + QLatin1Char('\n'))) << note.toStdString();
    }
}

// The answer is held back for 1500 ms. About 100 ms into the download a second fetch is asked for
// and refused, then the first is cancelled. It must report "cancelled" once, and the late answer
// must change nothing.
TEST(CseProvider, CancelEndsTheRunningFetchAndLeavesTheEpwWhereItWas)
{
    FetchEnvironment env;
    setAccount();
    Reply slow = zipReply(fullBundle());
    slow.delayMs = 1500;
    env.server.on(kModelPath, slow);
    CseProvider provider;
    const Folders f = useFolders(provider, env);
    const QString epw = f.inbox + QStringLiteral("/part.epw");
    ASSERT_TRUE(writeFile(epw, "000888\n"));
    provider.epwPath = epw;
    ResultRecorder recorder(&provider);
    // Asked while the download waits: the fetch returns, then reports once.
    bool secondAccepted = true;
    // fetch() does not return before the download has ended, so the test can only act from inside
    // it, through a signal and a timer. The connection must be cut before the last fetch, or that
    // one would be cancelled in the same way.
    const QMetaObject::Connection asker =
        QObject::connect(&provider, &CseProvider::phaseChanged, &provider, [&](const QString& phase) {
            // Other phases are announced as well, the closing empty one among them, and must not
            // start the timer.
            if (!phase.startsWith(QStringLiteral("Downloading")))
                return;
            QTimer::singleShot(100, &provider, [&] {
                secondAccepted = provider.fetch(QStringLiteral("OTHER"));
                provider.cancel();
            });
        });
    EXPECT_TRUE(provider.fetch(QStringLiteral("LM358P")));
    EXPECT_FALSE(provider.isFetching());
    // Checked through a variable that starts as true, so the test also fails if the timer never
    // ran.
    EXPECT_FALSE(secondAccepted);
    ASSERT_TRUE(recorder.waitFor(1));
    // Longer than the delay of 1500 ms, so that the held answer has had time to arrive and cause a
    // second result or a file, if it were going to.
    QTest::qWait(1600);
    ASSERT_EQ(recorder.results.size(), 1);
    EXPECT_EQ(recorder.results.first().error, QStringLiteral("cancelled"));
    // A cancelled fetch is not a failure of the file: it stays in the inbox under its own name,
    // without a note, and can be taken again.
    EXPECT_EQ(filesBelow(f.inbox), QStringList({QStringLiteral("part.epw")}));
    EXPECT_FALSE(QFileInfo::exists(env.path(QStringLiteral("out"))));

    // Not fetching: nothing to cancel, and the next fetch runs whole.
    QObject::disconnect(asker);
    // A cancel while nothing runs must not be remembered, or it would end the fetch that follows.
    provider.cancel();
    provider.csePartId = QStringLiteral("777");
    env.server.on(kModelPath, zipReply(fullBundle()));
    EXPECT_EQ(runFetch(provider, QStringLiteral("LM358P")).error, QString());
}

// The rows go through the rules in their order: helper sheets are passed over, then more pages win
// even over a larger file, then the larger file wins, then the earlier name. If there are only
// helpers, one of them is still chosen.
TEST(CseBundle, ChoosesTheDatasheetByPagesThenSizeAndSkipsHelperSheets)
{
    const struct
    {
        const char* name;
        QList<ZipEntry> entries;
        QString chosen;
    } cases[] = {
        {"helper skipped",
         {{QStringLiteral("How to use this library.pdf"), pdfWithPages(9)},
          {QStringLiteral("ABC123.pdf"), pdfWithPages(1)}},
         QStringLiteral("ABC123.pdf")},
        {"more pages",
         {{QStringLiteral("a.pdf"), pdfWithPages(2, 900)}, {QStringLiteral("b.pdf"), pdfWithPages(5)}},
         QStringLiteral("b.pdf")},
        {"same pages larger",
         {{QStringLiteral("a.pdf"), pdfWithPages(2)}, {QStringLiteral("b.pdf"), pdfWithPages(2, 10)}},
         QStringLiteral("b.pdf")},
        {"full tie keeps the first",
         {{QStringLiteral("a.pdf"), pdfWithPages(2)}, {QStringLiteral("b.pdf"), pdfWithPages(2)}},
         QStringLiteral("a.pdf")},
        {"only helpers",
         {{QStringLiteral("x/SamacSys_Parts.pdf"), pdfWithPages(1)},
          {QStringLiteral("LibraryLoader.pdf"), pdfWithPages(1)}},
         QStringLiteral("x/SamacSys_Parts.pdf")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The reader takes over the buffer, so the buffer needs its data before it is moved.
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(makeZip(c.entries));
        ZipReader reader(std::move(buffer));
        ASSERT_TRUE(reader.ok());
        // The names are listed in the order of the entries, which is what decides a full tie.
        QStringList names;
        for (const ZipEntry& e : c.entries)
            names.append(e.name);
        EXPECT_EQ(chooseDatasheetPdf(reader, names), c.chosen);
    }
    // Hyphens count like blanks, and case does not matter. Only the file's own name is judged, so
    // a helper-like folder does not rule out the datasheet in it.
    EXPECT_TRUE(isHelperPdf(QStringLiteral("dir/HOW-TO-USE.pdf")));
    EXPECT_FALSE(isHelperPdf(QStringLiteral("how to use/datasheet.pdf")));
}

TEST(CseBundle, ArchivedEpwNamesCarryTheTimeAndKeepTheSuffix)
{
    FetchEnvironment env;
    // Without a file or without an inbox nothing is moved, and the empty result says so.
    EXPECT_EQ(archiveEpw(QString(), env.root(), QStringLiteral("processed")), QString());
    EXPECT_EQ(archiveEpw(env.path(QStringLiteral("x.epw")), QString(), QStringLiteral("processed")), QString());
    // Only a regular file is ever moved: never a folder with whatever it holds.
    ASSERT_TRUE(writeFile(env.path(QStringLiteral("folder.epw/mine.txt")), "mine"));
    EXPECT_EQ(
        archiveEpw(env.path(QStringLiteral("folder.epw")), env.path(QStringLiteral("inbox")), QStringLiteral("failed")),
        QString());
    EXPECT_TRUE(QFileInfo::exists(env.path(QStringLiteral("folder.epw/mine.txt"))));
    const struct
    {
        const char* file;
        // The time goes in before the last suffix only, so "part.v2.zip" keeps "v2" in its stem. A
        // name without a suffix ends in a bare dot.
        const char* pattern;
    } cases[] = {
        {"part.epw", "^part\\.\\d{8}_\\d{6}\\.epw$"},
        {"part.v2.zip", "^part\\.v2\\.\\d{8}_\\d{6}\\.zip$"},
        {"noext", "^noext\\.\\d{8}_\\d{6}\\.$"},
    };
    for (const auto& c : cases) {
        const QString path = env.path(QLatin1String(c.file));
        ASSERT_TRUE(writeFile(path, "1\n"));
        const QString moved = archiveEpw(path, env.path(QStringLiteral("inbox")), QStringLiteral("processed"));
        // The inbox does not exist before the first row, so archiving has to create it together
        // with the subfolder.
        EXPECT_EQ(QFileInfo(moved).absolutePath(), env.path(QStringLiteral("inbox/processed")));
        EXPECT_TRUE(QRegularExpression(QLatin1String(c.pattern)).match(QFileInfo(moved).fileName()).hasMatch())
            << moved.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}

TEST(CseProvider, AFetchEndsWithinItsTimeLimitAndSaysSo)
{
    FetchEnvironment env;
    setAccount();
    Reply late = zipReply(fullBundle());
    late.delayMs = 5000;
    env.server.on(kModelPath, late);
    CseProvider provider;
    const Folders f = useFolders(provider, env);
    provider.setTimeLimitMs(400);
    const QString epw = f.inbox + QStringLiteral("/slow.epw");
    ASSERT_TRUE(writeFile(epw, "12\n"));
    provider.epwPath = epw;
    EXPECT_EQ(runFetch(provider, QStringLiteral("SLOW")).error,
              QStringLiteral("CSE fetch took longer than its 0.4 s limit"));
    // The bundle never arrived, so no folder may have been made for it.
    EXPECT_FALSE(QFileInfo::exists(f.symbols));
    // Filed away as any failure is, so that a rerun does not take it again.
    EXPECT_EQ(filesBelow(f.inbox).size(), 2);
}
