// The part-lookup modes of the real executable, against the loopback stand-in for every service.
#include "helpers_executable.h"
#include "model/helpers_qtprint.h"
#include "standinserver.h"
#include "testzip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using standin::Reply;

namespace {

const QString kMouser = QStringLiteral("/api/v1.0/search/partnumber");
const QString kOctopart = QStringLiteral("/api/v3/parts/search");
const QString kCse = QStringLiteral("/ga/model.php");
const QString kDigikeySearch = QStringLiteral("/en/products/result");

Reply cseBundle(const QString& mpn)
{
    // The part number goes between quotes as it stands, with no escaping, so callers must pass one
    // without quotes or backslashes.
    const QByteArray symbol = "(kicad_symbol_lib (version 20231120) (generator \"t\")\n  (symbol \"" + mpn.toUtf8() +
        "\" (property \"Reference\" \"U\" (at 0 0 0)))\n)\n";
    return Reply::zip(standin::makeZip(
        {{mpn + QStringLiteral(".kicad_sym"), symbol}, {mpn + QStringLiteral(".pdf"), "%PDF-1.4 /Type /Page"}}));
}

// Builds the search answer by hand, one part per list entry. {"Maker A", "Maker B"} gives two
// parts, a null string gives one part with an empty manufacturer, and an empty list would give an
// empty "Parts" array.
QByteArray mouserParts(const QStringList& manufacturers)
{
    // Also tells the loop whether a comma is due: it is empty just before the first entry, so each
    // later entry gets the separator in front and none trails.
    QByteArray parts;
    for (const QString& m : manufacturers)
        parts += (parts.isEmpty() ? "" : ",") + QByteArray("{\"Manufacturer\":\"") + m.toUtf8() + "\"}";
    return "{\"SearchResults\":{\"Parts\":[" + parts + "]}}";
}

// Lines of a run's output without the fetch subsystem's trace lines.
QStringList resultLines(const QString& text)
{
    QStringList lines;
    // Blank lines are dropped here, so the indexes and sizes the tests compare count printed lines
    // without the gaps between them.
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The bracket matters as much as the two spaces: result lines such as "  provider:" are
        // indented in the same way and must stay.
        if (!line.startsWith(QLatin1String("  [")))
            lines.append(line);
    }
    return lines;
}

// A private copy of the executable with its own settings, talking to `serviceUrl` only: the
// test build, the one that honours KELVORA_TEST_SERVICE_URL; `program` names another build.
class LookupRun
{
public:
    // A failed installation is reported with EXPECT because a constructor cannot hold the ASSERT
    // macros, which return from the function. The test then goes on with an empty executable path.
    explicit LookupRun(const QString& program = QStringLiteral("kelvora_test_services"))
    {
        exe = clitest::installPrivateCopy(dir.path(), program);
        EXPECT_FALSE(exe.isEmpty());
    }

    // The run's per-user configuration folder, where the caches and downloads go.
    QString config() const { return dir.filePath(QStringLiteral("settings/Tavimet Systems/kelvora")); }
    // Just joins the name to the temporary folder and creates nothing; writeFile makes the missing
    // parent folders.
    QString path(const QString& name) const { return dir.filePath(name); }

    // The value stays for every later run() of this object, and setting a name again replaces it.
    // There is no way to take one back, so a test that needs runs without accounts must do them
    // first.
    void setSecret(const char* envName, const QString& value) { secrets.insert(QLatin1String(envName), value); }

    // The environment is built anew for each call, but the settings folder is the same one.
    // Caches, downloaded symbols and filed EPW files of one run are therefore there for the next
    // run of the same object.
    clitest::ProcessRun run(const QStringList& args, const QUrl& serviceUrl)
    {
        QProcessEnvironment env = clitest::headlessEnvironment(dir.filePath(QStringLiteral("settings")));
        // Values from the tester's own environment must not reach the program, or a test meant to
        // run without an account would find one. This has to come before the secrets are inserted,
        // since the names overlap and the reverse order would wipe the test's own values.
        for (const char* name : {"MOUSER_API_KEY", "DIGIKEY_CLIENT_ID", "DIGIKEY_CLIENT_SECRET", "OCTOPART_API_KEY",
                                 "CSE_USERNAME", "CSE_PASSWORD", "CHROMIUM_PATH", "CSE_EPW_INBOX"})
            env.remove(QLatin1String(name));
        for (auto it = secrets.constBegin(); it != secrets.constEnd(); ++it)
            env.insert(it.key(), it.value());
        env.insert(QStringLiteral("KELVORA_TEST_SERVICE_URL"), serviceUrl.toString());
        // Home, data and cache folders also lie in the temporary folder, so what the program looks
        // up or leaves there is not the tester's own.
        env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("home/data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("home/cache")));
        // No browser on the search path, and no real host reachable.
        env.insert(QStringLiteral("PATH"), dir.filePath(QStringLiteral("no-programs")));
        return clitest::runProcess(exe, args, env, dir.path());
    }

private:
    // Holds the executable, its settings, its home and the files the tests drop. QTemporaryDir
    // deletes it all on destruction, so paths from config() and path() are of no use once the
    // LookupRun is gone.
    QTemporaryDir dir;
    QString exe;
    QMap<QString, QString> secrets;
};

// A missing or unreadable file gives the same empty result as an empty one. Comparing with
// non-empty bytes therefore proves that the file exists as well.
QByteArray readFileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An existing file is truncated and replaced. The result of mkpath can be ignored, because without
// the folder the open fails and the function returns false.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

TEST(PartLookupModes, FetchMpnPrintsTheMergedResult)
{
    standin::Server server;
    // Supplies the datasheet address and two specs. They fit the expected parametrics count of 3,
    // since a fetch answered by the CSE bundle alone is expected to report 1 in the next test.
    server.on(kOctopart, Reply::json(R"({"results":[{"item":{"datasheets":[{"url":"https://ds.test/lm358.pdf"}],
                                        "specs":{"pins":{"display_value":"8"},"case":{"display_value":"DIP"}}}}]})"));
    server.on(kCse, cseBundle(QStringLiteral("LM358P")));
    LookupRun run;
    run.setSecret("OCTOPART_API_KEY", QStringLiteral("okey"));
    run.setSecret("CSE_USERNAME", QStringLiteral("u"));
    run.setSecret("CSE_PASSWORD", QStringLiteral("p"));

    const clitest::ProcessRun r =
        run.run({QStringLiteral("--fetch-mpn"), QStringLiteral("LM358P"), QStringLiteral("777")}, server.baseUrl());
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // The whole output is compared, so an added, missing or reordered line fails here. "kicad_sym:
    // (none)" stands beside a symbol file that does get stored, as checked below: that line does
    // not report the downloaded copy.
    EXPECT_EQ(resultLines(r.out),
              QStringList({
                  QStringLiteral("fetch-mpn: CSE partID supplied: 777"),
                  QStringLiteral("fetch-mpn: LM358P"),
                  QStringLiteral("  provider:    Octopart+CSE"),
                  QStringLiteral("  datasheet:   https://ds.test/lm358.pdf"),
                  QStringLiteral("  kicad_sym:   (none)"),
                  QStringLiteral("  footprint:   (none)"),
                  QStringLiteral("  parametrics: 3"),
              }));
    EXPECT_FALSE(r.err.contains(QStringLiteral("error:")));
    // value(0) gives a default-made request when none arrived, so a lookup that skipped CSE shows
    // up as a mismatch instead of an index out of range. The id 777 is the third command-line
    // argument.
    EXPECT_EQ(server.requestsFor(kCse).value(0).rawQuery, QStringLiteral("partID=777"));
    EXPECT_TRUE(QFileInfo::exists(run.config() + QStringLiteral("/symbols/LM358P.kicad_sym")));
    EXPECT_TRUE(server.requestsFor(kMouser).isEmpty());

    // "--fetch-cse-partid" with an id alone fetches "CSE_<id>"; a failed fetch ends with status 1,
    // its error line on standard error.
    server.on(kCse, Reply::html("", 401));
    // From here on each provider comes back empty-handed. The test relies on a second on() for a
    // path taking the place of the first reply.
    server.on(kOctopart, Reply::json(R"({"results":[]})"));
    server.on(kDigikeySearch, Reply::html("<p>nothing</p>"));
    const clitest::ProcessRun failed =
        run.run({QStringLiteral("--fetch-cse-partid"), QStringLiteral("42")}, server.baseUrl());
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(resultLines(failed.out).value(1), QStringLiteral("fetch-mpn: CSE_42"));
    // Digi-Key joins the provider line in this run, where neither of the other two delivered; the
    // successful run above lists just Octopart and CSE.
    EXPECT_EQ(resultLines(failed.out).value(2), QStringLiteral("  provider:    Octopart+CSE+Digi-Key"));
    // Seven lines, as many as in the successful run: the error adds none to standard output.
    EXPECT_EQ(resultLines(failed.out).size(), 7);
    EXPECT_TRUE(failed.err.contains(QStringLiteral("  error:       octopart: no parts matched\n")))
        << failed.err.toStdString();
    EXPECT_FALSE(failed.out.contains(QStringLiteral("error:")));
}

// Covers the ways the manufacturer can be settled when none is given: refused by Mouser, found by
// Mouser, taken from the cache, and asked for again with the cache switched off.
TEST(PartLookupModes, FetchCseMpnResolvesTheManufacturerFirst)
{
    standin::Server server;
    // All parts are asked for at the same path, so the reply is chosen by the part number in the
    // request body. Any other number, here LM358P, falls through to the last reply.
    server.on(kMouser, [](const standin::Request& request) {
        if (request.body.contains("AMBI"))
            return Reply::json(mouserParts({QStringLiteral("Maker A"), QStringLiteral("Maker B")}));
        // One part comes back, but with an empty manufacturer. The expected message is the one for
        // no parts at all, so a nameless part must count as none.
        if (request.body.contains("NONE"))
            return Reply::json(mouserParts({QString()}));
        if (request.body.contains("DENIED"))
            return Reply::json("{}", 401);
        // The same maker in two spellings must count as one and not as ambiguous. The spelling
        // that came first, "Texas Instruments", is the one expected in the output.
        return Reply::json(mouserParts({QStringLiteral("Texas Instruments"), QStringLiteral("TEXAS INSTRUMENTS")}));
    });
    server.on(kCse, cseBundle(QStringLiteral("LM358P")));
    LookupRun run;
    run.setSecret("MOUSER_API_KEY", QStringLiteral("mkey"));
    run.setSecret("CSE_USERNAME", QStringLiteral("u"));
    run.setSecret("CSE_PASSWORD", QStringLiteral("p"));
    // The part id is known for the pair, so no page is rendered.
    ASSERT_TRUE(
        writeFile(run.config() + QStringLiteral("/cse_partid_cache.json"), R"({"LM358P|texas instruments":"555"})"));

    // Status 65 is kept for the ambiguous answer, which the user can settle by naming a
    // manufacturer; a lookup that failed ends with 1.
    const struct
    {
        QString mpn;
        int status;
        QString outcome;
    } failures[] = {
        {QStringLiteral("AMBI"), 65,
         QStringLiteral("fetch-cse-mpn: Mouser ambiguous; candidates: Maker A, Maker B -- re-run with explicit "
                        "manufacturer")},
        {QStringLiteral("NONE"), 1,
         QStringLiteral("fetch-cse-mpn: Mouser lookup failed: Mouser API returned no parts for NONE")},
        {QStringLiteral("DENIED"), 1,
         QStringLiteral("fetch-cse-mpn: Mouser lookup failed: Mouser API HTTP 401: invalid or unauthorized "
                        "mouser_api_key")},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.mpn.toStdString());
        const clitest::ProcessRun r = run.run({QStringLiteral("--fetch-cse-mpn"), f.mpn}, server.baseUrl());
        EXPECT_EQ(r.status, f.status);
        // The lookup's outcome is its result: on standard output, right after the lookup's line.
        const QStringList lines = resultLines(r.out);
        // The lookup's line is searched for instead of expected at a fixed index, so lines printed
        // before it do not matter.
        const qsizetype asked =
            lines.indexOf(QStringLiteral("Looking up manufacturer for ") + f.mpn + QStringLiteral(" via Mouser..."));
        ASSERT_GE(asked, 0) << r.out.toStdString();
        EXPECT_EQ(lines.value(asked + 1), f.outcome) << r.out.toStdString();
        EXPECT_FALSE(r.err.contains(f.outcome)) << r.err.toStdString();
        // In the successful run this line follows the found manufacturer. Its absence shows that
        // the mode stopped before it had a pair to fetch.
        EXPECT_FALSE(r.out.contains(QStringLiteral("fetch-cse-mpn: mpn=")));
    }

    // Forgets the requests of the failing runs, so that index 0 below belongs to the run that
    // follows.
    server.clearRequests();
    const clitest::ProcessRun ok =
        run.run({QStringLiteral("--fetch-cse-mpn"), QStringLiteral("LM358P")}, server.baseUrl());
    EXPECT_EQ(ok.status, 0) << ok.err.toStdString();
    const QStringList lines = resultLines(ok.out);
    // Guards the at(0) below, which must not be called on an empty list. The exact count, nine
    // lines, is enforced by the comparison of everything after the first line.
    ASSERT_GE(lines.size(), 8);
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("fetch-cse-mpn: ")));
    EXPECT_EQ(lines.mid(1),
              QStringList({
                  QStringLiteral("Looking up manufacturer for LM358P via Mouser..."),
                  QStringLiteral("Mouser found manufacturer: Texas Instruments"),
                  QStringLiteral("fetch-cse-mpn: mpn=LM358P  mfg=Texas Instruments"),
                  QStringLiteral("fetch-cse-mpn: LM358P"),
                  QStringLiteral("  provider:     Octopart+CSE"),
                  QStringLiteral("  local_symbol: ") + QFileInfo(run.config()).absoluteFilePath() +
                      QStringLiteral("/symbols/LM358P.kicad_sym"),
                  QStringLiteral("  local_sheet:  ") + QFileInfo(run.config()).absoluteFilePath() +
                      QStringLiteral("/datasheets/LM358P.pdf"),
                  QStringLiteral("  parametrics:  1"),
              }));
    // The id comes from the cache file written above. Its key is "LM358P|texas instruments" while
    // Mouser answered "Texas Instruments", so this also proves that the manufacturer is matched in
    // lower case.
    EXPECT_EQ(server.requestsFor(kCse).value(0).rawQuery, QStringLiteral("partID=555"));

    // A manufacturer in the fetch cache skips Mouser, unless the cache is switched off.
    ASSERT_TRUE(writeFile(run.config() + QStringLiteral("/mpn_cache.json"),
                          R"({"LM358P":{"manufacturer":"Texas Instruments"}})"));
    // Needed for the check that Mouser was not asked: the previous run's lookup would still be in
    // the record.
    server.clearRequests();
    const clitest::ProcessRun cached =
        run.run({QStringLiteral("--fetch-cse-mpn"), QStringLiteral("LM358P")}, server.baseUrl());
    EXPECT_EQ(cached.status, 0);
    EXPECT_TRUE(cached.out.contains(
        QStringLiteral("Cache hit: manufacturer 'Texas Instruments' for LM358P (skipping Mouser)\n")));
    EXPECT_TRUE(server.requestsFor(kMouser).isEmpty());
    const clitest::ProcessRun forced = run.run(
        {QStringLiteral("--fetch-cse-mpn"), QStringLiteral("LM358P"), QStringLiteral("--no-cache")}, server.baseUrl());
    EXPECT_EQ(forced.status, 0);
    EXPECT_TRUE(forced.out.contains(QStringLiteral("fetch-cse-mpn: --no-cache active (cache bypassed)\n")));
    // The record was not cleared after the cached run, which left no Mouser request, so the one
    // counted here is from the forced run.
    EXPECT_EQ(server.requestsFor(kMouser).size(), 1);
}

#ifdef KELVORA_TEST_WEBENGINE
// The one road that renders a page: Qt WebEngine, opened as a module on first use, reads the part
// id from the stand-in's part page, and the bundle is fetched with it.
TEST(PartLookupModes, FetchCseMpnReadsThePartIdFromARenderedPage)
{
    standin::Server server;
    // No part id is cached in this test, and the manufacturer is given, so the id has to come from
    // this page. The link's address holds it: "partID=4242" matches partID=(\d+) and yields 4242.
    // The space in the manufacturer is percent-encoded in the path.
    server.on(QStringLiteral("/part-view/LM358P/Texas%20Instruments"),
              Reply::html("<html><body><a href=\"/ga/model.php?partID=4242\">LM358P</a></body></html>"));
    server.on(kCse, cseBundle(QStringLiteral("LM358P")));
    LookupRun run;
    run.setSecret("CSE_USERNAME", QStringLiteral("u"));
    run.setSecret("CSE_PASSWORD", QStringLiteral("p"));

    const clitest::ProcessRun r =
        run.run({QStringLiteral("--fetch-cse-mpn"), QStringLiteral("LM358P"), QStringLiteral("Texas Instruments")},
                server.baseUrl());
    EXPECT_TRUE(r.out.contains(QStringLiteral("[CSE-scraper] partID=4242 matched by partID=(\\d+)")))
        << r.out.toStdString() << r.err.toStdString();
    // Stops before first() if no bundle was asked for, and rules out a second download.
    ASSERT_EQ(server.requestsFor(kCse).size(), 1);
    EXPECT_EQ(server.requestsFor(kCse).first().rawQuery, QStringLiteral("partID=4242"));
    EXPECT_TRUE(r.out.contains(QStringLiteral("  local_symbol: ") + QFileInfo(run.config()).absoluteFilePath() +
                               QStringLiteral("/symbols/LM358P.kicad_sym\n")))
        << r.out.toStdString();
}
#endif

TEST(PartLookupModes, FetchCseEpwReportsTheFileAndItsOutcome)
{
    standin::Server server;
    server.on(kCse, cseBundle(QStringLiteral("NE555")));
    LookupRun run;
    run.setSecret("CSE_USERNAME", QStringLiteral("u"));
    run.setSecret("CSE_PASSWORD", QStringLiteral("p"));
    const QString epw = run.path(QStringLiteral("drop/ne555.epw"));
    // The first line is the numeric part id, the rest are key=value lines. "pna" is left out on
    // purpose of the expected output, which shows "(none)" for it.
    ASSERT_TRUE(writeFile(epw, "31337\nmpn=NE555\nmna=TI\n"));

    const clitest::ProcessRun r = run.run({QStringLiteral("--fetch-cse-epw"), epw}, server.baseUrl());
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    const QString inbox = QFileInfo(run.config()).absoluteFilePath() + QStringLiteral("/epw_inbox");
    EXPECT_EQ(resultLines(r.out),
              QStringList({
                  QStringLiteral("fetch-cse-epw: path=") + epw,
                  QStringLiteral("  parsed partID=31337  mpn=NE555  mna=TI  pna=(none)"),
                  QStringLiteral("fetch-cse-epw: epw=") + epw,
                  QStringLiteral("  mpn:           NE555"),
                  QStringLiteral("  local_symbol:  ") + QFileInfo(run.config()).absoluteFilePath() +
                      QStringLiteral("/symbols/NE555.kicad_sym"),
              }));
    // The file is filed into the inbox's "processed" folder, from wherever it was given.
    const QString processed = inbox + QStringLiteral("/processed");
    EXPECT_FALSE(QFileInfo::exists(epw));
    // The filed name carries something between "ne555." and ".epw" that the test cannot know, so
    // the folder is listed and just both ends of the name are compared.
    QStringList filed = QDir(processed).entryList(QDir::Files);
    ASSERT_EQ(filed.size(), 1);
    EXPECT_TRUE(filed.first().startsWith(QStringLiteral("ne555.")) && filed.first().endsWith(QStringLiteral(".epw")))
        << filed.first().toStdString();
    EXPECT_EQ(readFileBytes(processed + QLatin1Char('/') + filed.first()), QByteArray("31337\nmpn=NE555\nmna=TI\n"));
    const QString dropped = inbox + QStringLiteral("/dropped.epw");
    // This file already lies in the inbox and has no "mna" line. It must be moved on all the same,
    // which makes two files in the "processed" folder.
    ASSERT_TRUE(writeFile(dropped, "31338\nmpn=NE556\n"));
    const clitest::ProcessRun inInbox = run.run({QStringLiteral("--fetch-cse-epw"), dropped}, server.baseUrl());
    EXPECT_EQ(inInbox.status, 0) << inInbox.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dropped));
    EXPECT_EQ(QDir(processed).entryList(QDir::Files).size(), 2);

    // A file from outside that fails goes into "failed" with its note; the error line goes to
    // standard error, and the mode ends with status 1.
    const QString bad = run.path(QStringLiteral("drop/bad.epw"));
    // Fails on its first line, before there is an id to fetch with. The reason is expected three
    // times: in the pre-parse line, in the error line and in the note.
    ASSERT_TRUE(writeFile(bad, "not a number\n"));
    const clitest::ProcessRun failed = run.run({QStringLiteral("--fetch-cse-epw"), bad}, server.baseUrl());
    EXPECT_EQ(failed.status, 1);
    EXPECT_TRUE(failed.out.contains(
        QStringLiteral("  pre-parse: FAILED (EPW line 1 is not a numeric partID (got 'not a number'))\n")));
    EXPECT_TRUE(failed.err.contains(QStringLiteral(
        "  error:         CSE EPW parse failed: EPW line 1 is not a numeric partID (got 'not a number')\n")))
        << failed.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(bad));
    const QString failedFolder = inbox + QStringLiteral("/failed");
    // The filter has to match the whole name, so the note, which ends in ".epw.log", is not
    // counted and the single hit is the EPW file itself.
    filed = QDir(failedFolder).entryList({QStringLiteral("bad.*.epw")}, QDir::Files);
    ASSERT_EQ(filed.size(), 1);
    const QString note =
        QString::fromUtf8(readFileBytes(failedFolder + QLatin1Char('/') + filed.first() + QStringLiteral(".log")));
    // Just the start and the end of the note are compared; what stands between them is left open.
    EXPECT_TRUE(note.startsWith(QStringLiteral("CSE EPW fetch failed at "))) << note.toStdString();
    EXPECT_TRUE(note.endsWith(QStringLiteral("reason: EPW line 1 is not a numeric partID (got 'not a number')\n")))
        << note.toStdString();
}

// Runs every lookup form twice against an address where no server was started, and asks for status
// 1 and a printed reason each time.
TEST(PartLookupModes, WithoutNetworkEveryModeEndsByItselfWithAFailureAndAReason)
{
    const QUrl nowhere(QStringLiteral("http://127.0.0.1:%1").arg(standin::closedPort()));
    LookupRun run;
    const QString epw = run.path(QStringLiteral("part.epw"));
    ASSERT_TRUE(writeFile(epw, "12\nmpn=P\n"));
    const QList<QStringList> lookups = {
        {QStringLiteral("--fetch-mpn"), QStringLiteral("P")},
        {QStringLiteral("--fetch-cse-partid"), QStringLiteral("12")},
        {QStringLiteral("--fetch-cse-mpn"), QStringLiteral("P")},
        {QStringLiteral("--fetch-cse-mpn"), QStringLiteral("P"), QStringLiteral("Maker")},
        {QStringLiteral("--fetch-cse-epw"), epw},
    };
    // First with no account at all, as on a fresh install; then with every credential set.
    for (int withAccounts = 0; withAccounts < 2; ++withAccounts) {
        // The order of the rounds matters, because the secrets stay in the LookupRun: with
        // accounts first, the round without them could not be had.
        if (withAccounts) {
            for (const char* name : {"MOUSER_API_KEY", "DIGIKEY_CLIENT_ID", "DIGIKEY_CLIENT_SECRET", "OCTOPART_API_KEY",
                                     "CSE_USERNAME", "CSE_PASSWORD"})
                run.setSecret(name, QStringLiteral("x"));
        }
        for (const QStringList& args : lookups) {
            SCOPED_TRACE((args.join(' ') + (withAccounts ? " with accounts" : " without accounts")).toStdString());
            // The EPW lookup moves the file away even when it fails, so it must be put back or the
            // second round would fail for a missing file instead of the missing network.
            ASSERT_TRUE(writeFile(epw, "12\nmpn=P\n"));
            const clitest::ProcessRun r = run.run(args, nowhere);
            EXPECT_EQ(r.status, 1);
            // Both streams are joined because the reasons are split between them: a failed Mouser
            // lookup is reported on standard output, the "  error:" lines on standard error.
            const QStringList lines = (r.out + r.err).split(QLatin1Char('\n'));
            const QStringList reasons =
                lines.filter(QStringLiteral("Mouser lookup failed: ")) + lines.filter(QStringLiteral("  error:"));
            EXPECT_FALSE(reasons.isEmpty()) << r.out.toStdString() << r.err.toStdString();
            // That text would mean the run was cut off by a timer instead of coming to its own
            // end.
            EXPECT_FALSE(r.out.contains(QStringLiteral("safety timeout")));
        }
    }
}

TEST(PartLookupModes, AnEpwPathThatIsNoRegularFileFailsAtOnceAndNothingIsMoved)
{
    standin::Server server;
    server.on(kCse, cseBundle(QStringLiteral("P")));
    LookupRun run;
    run.setSecret("CSE_USERNAME", QStringLiteral("u"));
    run.setSecret("CSE_PASSWORD", QStringLiteral("p"));
    // A folder of the user's, named like an EPW file and holding the user's files.
    const QString folder = run.path(QStringLiteral("work/parts.epw"));
    // Writing the note also creates the folder "parts.epw" around it. Its content is read back at
    // the end, to show that the folder was neither moved nor emptied.
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/notes.txt"), "mine"));
    const QString fifo = run.path(QStringLiteral("work/pipe.epw"));
    // Opening a pipe for reading blocks until someone writes to it, and nobody does here. The
    // program must therefore look at the file's type before it opens the path, or this case would
    // hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Links, to a valid EPW file and to nothing: neither the link nor its target is moved.
    const QString target = run.path(QStringLiteral("work/real.epw"));
    // The content is valid, so nothing but the link can be the reason for the refusal.
    ASSERT_TRUE(writeFile(target, "31337\nmpn=P\n"));
    const QString link = run.path(QStringLiteral("work/link.epw"));
    ASSERT_TRUE(QFile::link(target, link));
    const QString dangling = run.path(QStringLiteral("work/dangling.epw"));
    // The target does not exist, yet the expected message is "is not a regular file" and not "does
    // not exist": the link itself is examined, not what it points to.
    ASSERT_TRUE(QFile::link(run.path(QStringLiteral("work/gone.epw")), dangling));
    const struct
    {
        QString path;
        QString message;
    } cases[] = {
        {run.path(QStringLiteral("missing.epw")), QStringLiteral(" does not exist")},
        {folder, QStringLiteral(" is not a regular file")},
        {fifo, QStringLiteral(" is not a regular file")},
        {QStringLiteral("/dev/null"), QStringLiteral(" is not a regular file")},
        {link, QStringLiteral(" is not a regular file")},
        {dangling, QStringLiteral(" is not a regular file")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const clitest::ProcessRun r = run.run({QStringLiteral("--fetch-cse-epw"), c.path}, server.baseUrl());
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("fetch-cse-epw: ") + c.path + c.message + QLatin1Char('\n')))
            << r.err.toStdString();
        EXPECT_FALSE(r.out.contains(QStringLiteral("safety timeout")));
        // The record is not cleared between the cases, so this holds for all cases so far. It also
        // leaves the count at zero for the single request expected at the end.
        EXPECT_TRUE(server.requestsFor(kCse).isEmpty());
    }
    EXPECT_EQ(readFileBytes(folder + QStringLiteral("/notes.txt")), QByteArray("mine"));
    EXPECT_TRUE(QFileInfo(fifo).exists());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // isSymLink looks at the link itself. exists() follows it and would report false for this one
    // even though the link is still in place.
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    EXPECT_EQ(readFileBytes(target), QByteArray("31337\nmpn=P\n"));
    const QString inbox = run.config() + QStringLiteral("/epw_inbox");
    // True for a missing folder as well as for an empty one, so this does not depend on whether
    // the program creates its folders when it refuses a path.
    EXPECT_TRUE(QDir(inbox + QStringLiteral("/failed")).isEmpty());
    EXPECT_TRUE(QDir(inbox + QStringLiteral("/processed")).isEmpty());

    // A link lying in the inbox is passed over too, while a regular file beside it is fetched.
    const QString linkInInbox = inbox + QStringLiteral("/a-link.epw");
    // The link cannot be created without its folder, which the refused runs need not have made.
    ASSERT_TRUE(QDir().mkpath(inbox));
    ASSERT_TRUE(QFile::link(target, linkInInbox));
    // In name order the link "a-link.epw" comes before this file, and the two lead to different
    // ids: 31337 behind the link, 31338 here.
    const QString dropped = inbox + QStringLiteral("/b-real.epw");
    ASSERT_TRUE(writeFile(dropped, "31338\nmpn=P\n"));
    const clitest::ProcessRun r = run.run({QStringLiteral("--fetch-cse-epw"), dropped}, server.baseUrl());
    EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("fetch-cse-epw: epw=") + dropped + QLatin1Char('\n')));
    // One request with id 31338 proves both halves: had the link been followed, a request for
    // 31337 would be in the record.
    ASSERT_EQ(server.requestsFor(kCse).size(), 1);
    EXPECT_EQ(server.requestsFor(kCse).first().rawQuery, QStringLiteral("partID=31338"));
    EXPECT_TRUE(QFileInfo(linkInInbox).isSymLink());
    EXPECT_EQ(readFileBytes(target), QByteArray("31337\nmpn=P\n"));
}

TEST(PartLookupModes, HostileEpwFilesAndBundlesAreRefusedByTheirLimits)
{
    standin::Server server;
    LookupRun run;
    run.setSecret("CSE_USERNAME", QStringLiteral("u"));
    run.setSecret("CSE_PASSWORD", QStringLiteral("p"));
    const QByteArray symbol =
        "(kicad_symbol_lib (version 20231120) (generator \"t\")\n  (symbol \"BIG\" (property \"Reference\" \"U\" "
        "(at 0 0 0)))\n)\n";
    // Small on disk, huge once inflated: made here, never kept.
    const QByteArray hugeSymbol = symbol + QByteArray(qint64(9) << 20, ' ');
    // 65 MiB of one repeated byte, one above the 64 MiB limit for datasheets; the symbol above has
    // 9 MiB of spaces against a limit of 8. Both begin with acceptable content, so the size alone
    // decides.
    const QByteArray hugePdf = "%PDF-1.4 /Type /Page" + QByteArray(qint64(65) << 20, '0');
    const QString symbols = run.config() + QStringLiteral("/symbols");
    const QString datasheets = run.config() + QStringLiteral("/datasheets");
    const struct
    {
        const char* name;
        // The limit is 65,536 bytes. The first file is a small zip whose entry inflates to 10 MiB,
        // the second holds 102,402 plain bytes. The long MPN makes a file of 50,007 bytes, which
        // stays below the limit and so gets as far as the handling of the MPN itself.
        QByteArray epw;
        standin::ZipEntry entry; // beside a small valid symbol unless it is the symbol itself
        // An oversized symbol library ends the fetch with 1, while an oversized datasheet is left
        // out and the rest of the bundle is still taken, hence 0.
        int status;
        QString line; // on standard output or error
    } cases[] = {
        {"an EPW inflating far past its limit",
         standin::makeZip({{QStringLiteral("x.epw"), "7\n" + QByteArray(10 << 20, '1'), true}}),
         {},
         1,
         QStringLiteral("over the 64 KiB limit")},
        {"an EPW file over its limit",
         "7\n" + QByteArray(100 << 10, '#'),
         {},
         1,
         QStringLiteral("EPW file is larger than 64 KiB")},
        {"an MPN of fifty thousand characters",
         "7\nmpn=" + QByteArray(50000, 'M') + "\n",
         {QStringLiteral("s.kicad_sym"), symbol, true},
         0,
         QStringLiteral("(50000 characters)")},
        {"a symbol library inflating past its limit",
         "8\nmpn=BIG\n",
         {QStringLiteral("big.kicad_sym"), hugeSymbol, true},
         1,
         QStringLiteral("over the 8 MiB limit")},
        {"a datasheet inflating past its limit",
         "9\nmpn=PDF\n",
         {QStringLiteral("PDF.pdf"), hugePdf, true},
         0,
         QStringLiteral("not taken: over the 64 MiB limit")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<standin::ZipEntry> entries;
        // The two cases that fail on the EPW file leave the entry empty, and a nameless entry must
        // not go into the bundle.
        if (!c.entry.name.isEmpty())
            entries.append(c.entry);
        // The datasheet case gets a valid symbol beside it and can so succeed without the PDF. The
        // cases that bring their own symbol get no second one, which could otherwise hide the
        // refusal of the first.
        if (!c.entry.name.endsWith(QLatin1String(".kicad_sym")))
            entries.append({QStringLiteral("ok.kicad_sym"), symbol, true});
        server.on(kCse, Reply::zip(standin::makeZip(entries)));
        const QString epw = run.path(QStringLiteral("drop/part.epw"));
        // Written again in every round, because the run before has moved the file into the inbox.
        ASSERT_TRUE(writeFile(epw, c.epw));
        const clitest::ProcessRun r = run.run({QStringLiteral("--fetch-cse-epw"), epw}, server.baseUrl());
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        EXPECT_TRUE((r.out + r.err).contains(c.line)) << (r.out + r.err).toStdString();
        // The MPN is never echoed whole, and no file is stored past its limit.
        EXPECT_LT(r.out.size() + r.err.size(), 20000);
        // Both names are checked after every case, so a file left behind by a later run would be
        // noticed too.
        EXPECT_FALSE(QFileInfo::exists(symbols + QStringLiteral("/BIG.kicad_sym")));
        EXPECT_FALSE(QFileInfo::exists(datasheets + QStringLiteral("/PDF.pdf")));
    }
    // The long MPN names no file: the part id does.
    EXPECT_TRUE(QFileInfo::exists(symbols + QStringLiteral("/CSE_7.kicad_sym")));
}

// A folder in the symbol file's place makes the write fail whatever rights the tester has; a
// read-only folder would not stop a test run as root.
TEST(PartLookupModes, AFetchWhoseFilesCannotBeWrittenEndsWithASaveFailure)
{
    standin::Server server;
    server.on(kCse, cseBundle(QStringLiteral("NE555")));
    LookupRun run;
    run.setSecret("CSE_USERNAME", QStringLiteral("u"));
    run.setSecret("CSE_PASSWORD", QStringLiteral("p"));
    // The symbol file's place is taken by a folder.
    ASSERT_TRUE(QDir().mkpath(run.config() + QStringLiteral("/symbols/NE555.kicad_sym")));
    const QString epw = run.path(QStringLiteral("drop/ne555.epw"));
    ASSERT_TRUE(writeFile(epw, "31337\nmpn=NE555\n"));
    const clitest::ProcessRun r = run.run({QStringLiteral("--fetch-cse-epw"), epw}, server.baseUrl());
    // Status 3 sets a save failure apart from a failed fetch, which ends with 1: here the bundle
    // did arrive.
    EXPECT_EQ(r.status, 3);
    // The line is compared up to the colon after the path; the cause that follows it is left open.
    EXPECT_TRUE(r.err.contains(QStringLiteral("  write failed:  ") + run.config() +
                               QStringLiteral("/symbols/NE555.kicad_sym: ")))
        << r.err.toStdString();
    // Not processed: the file waits among the failures, with the reason, for another try.
    EXPECT_FALSE(QFileInfo::exists(epw));
    const QString failed = run.config() + QStringLiteral("/epw_inbox/failed");
    // Filters for the note alone. Its name is the filed EPW file's name with ".log" added.
    const QStringList notes = QDir(failed).entryList({QStringLiteral("ne555.*.epw.log")}, QDir::Files);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(
        QString::fromUtf8(readFileBytes(failed + QLatin1Char('/') + notes.first()))
            .contains(QStringLiteral("reason: ") + run.config() + QStringLiteral("/symbols/NE555.kicad_sym: ")));
    EXPECT_TRUE(QDir(run.config() + QStringLiteral("/epw_inbox/processed")).isEmpty());
}

// A fetched part whose EPW file cannot be filed as processed (a file stands where the folder
// goes) files it among the failures with the reason, never leaving it where it was given, and no
// line but the mode's own reaches standard error.
TEST(PartLookupModes, AnEpwThatCannotBeFiledAsProcessedGoesToFailed)
{
    standin::Server server;
    server.on(kCse, cseBundle(QStringLiteral("NE555")));
    LookupRun run;
    run.setSecret("CSE_USERNAME", QStringLiteral("u"));
    run.setSecret("CSE_PASSWORD", QStringLiteral("p"));
    const QString inbox = run.config() + QStringLiteral("/epw_inbox");
    // With a plain file of that name in the way, the folder cannot be created and nothing can be
    // moved into it.
    ASSERT_TRUE(writeFile(inbox + QStringLiteral("/processed"), "not a folder"));
    const QString epw = run.path(QStringLiteral("drop/ne555.epw"));
    ASSERT_TRUE(writeFile(epw, "31337\nmpn=NE555\n"));
    const clitest::ProcessRun r = run.run({QStringLiteral("--fetch-cse-epw"), epw}, server.baseUrl());
    EXPECT_EQ(r.status, 3);
    // Built once and expected word for word in two places, the line on standard error and the end
    // of the note.
    const QString reason = epw + QStringLiteral(": could not be moved to ") + inbox + QStringLiteral("/processed");
    EXPECT_TRUE(r.err.contains(QStringLiteral("  write failed:  ") + reason + QLatin1Char('\n')))
        << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("stat()"))) << r.err.toStdString();
    // The symbol was stored although the status is 3: the fetch itself worked and just the filing
    // went wrong.
    EXPECT_TRUE(QFileInfo::exists(run.config() + QStringLiteral("/symbols/NE555.kicad_sym")));
    EXPECT_FALSE(QFileInfo::exists(epw));
    const QString failed = inbox + QStringLiteral("/failed");
    // entryList sorts by name, and "ne555.….epw" is a prefix of the note's "ne555.….epw.log", so
    // the EPW file is at index 0 and its note at index 1.
    const QStringList filed = QDir(failed).entryList({QStringLiteral("ne555.*")}, QDir::Files);
    ASSERT_EQ(filed.size(), 2) << filed.join(' ').toStdString();
    EXPECT_EQ(readFileBytes(failed + QLatin1Char('/') + filed.at(0)), QByteArray("31337\nmpn=NE555\n"));
    EXPECT_TRUE(QString::fromUtf8(readFileBytes(failed + QLatin1Char('/') + filed.at(1)))
                    .endsWith(QStringLiteral("reason: ") + reason + QLatin1Char('\n')));
    EXPECT_EQ(readFileBytes(inbox + QStringLiteral("/processed")), QByteArray("not a folder"));
}

TEST(PartLookupModes, TheShippedProgramSendsNothingWhereTheTestVariablePoints)
{
    standin::Server server;
    server.on(kOctopart, Reply::json(R"({"results":[]})"));
    // The program name picks the other build. run() sets KELVORA_TEST_SERVICE_URL for it just the
    // same, which is what the test is about.
    LookupRun shipped(QStringLiteral("kelvora"));
    shipped.setSecret("OCTOPART_API_KEY", QStringLiteral("secret-key"));
    shipped.setSecret("CSE_USERNAME", QStringLiteral("u"));
    shipped.setSecret("CSE_PASSWORD", QStringLiteral("p"));
    const clitest::ProcessRun r =
        shipped.run({QStringLiteral("--fetch-mpn"), QStringLiteral("LM358P"), QStringLiteral("1")}, server.baseUrl());
    EXPECT_EQ(r.status, 1);
    // Looks at the requests for all paths, not just the one with a reply registered, so a call to
    // any other service's path would count as well.
    EXPECT_TRUE(server.requests().isEmpty());
    // The key must not show up in the failure's output either, on whichever stream.
    EXPECT_FALSE((r.out + r.err).contains(QStringLiteral("secret-key")));
}
