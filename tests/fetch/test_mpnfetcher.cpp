// The MPN fetcher's provider chain against the stand-in.
#include "fetch/cachebounds.h"
#include "fetch/cseprovider.h"
#include "fetch/digikeyprovider.h"
#include "fetch/mpnfetcher.h"
#include "fetch/octopartprovider.h"
#include "fetch/secretsstore.h"
#include "fetch/serviceurls.h"
#include "fetch/webfetcher.h"
#include "helpers_fetch.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace fetchtest;
using standin::Reply;

namespace {

// One path per service, used both to register replies and to count which stages of the chain sent
// requests.
const QString kMouser = QStringLiteral("/api/v1.0/search/partnumber");
const QString kOctopart = QStringLiteral("/api/v3/parts/search");
const QString kCse = QStringLiteral("/ga/model.php");
const QString kDigikey = QStringLiteral("/en/products/result");

// Makes one part per name, so a repeated name gives a repeated part. The names go into the JSON
// unescaped and must not contain quotes or backslashes. An empty list gives an empty Parts array.
QByteArray mouserParts(const QStringList& manufacturers)
{
    QByteArray parts;
    for (const QString& m : manufacturers)
        parts += (parts.isEmpty() ? "" : ",") + QByteArray("{\"Manufacturer\":\"") + m.toUtf8() + "\"}";
    return "{\"SearchResults\":{\"Parts\":[" + parts + "]}}";
}

// Supplies a symbol but no datasheet, so the chain can stop after CSE only if an earlier stage has
// found the datasheet.
Reply cseBundle()
{
    return Reply::zip(makeZip({{QStringLiteral("p.kicad_sym"), symbolLibrary(QStringLiteral("P")), true}}));
}

// The unnamed namespace keeps this type apart from the struct of the same name in the EPW watcher
// tests.
struct Finished
{
    QString mpn;
    PartFetchResult result;
};

// Records what one fetcher emits, in order. The connected lambdas hold the log's address, so it
// must not be copied or moved, and it must be created before the first enqueue to catch the first
// progress report.
class FetchLog
{
public:
    explicit FetchLog(MpnFetcher& fetcher)
    {
        // The fetcher serves as the context object, so the connections end with it.
        QObject::connect(&fetcher, &MpnFetcher::mpnFinished, &fetcher,
                         [this](const QString& mpn, const PartFetchResult& r) {
                             finished.append({mpn, r});
                         });
        QObject::connect(&fetcher, &MpnFetcher::allDone, &fetcher, [this] { ++allDone; });
        QObject::connect(&fetcher, &MpnFetcher::progress, &fetcher, [this](int done, int total) {
            progress.append({done, total});
        });
    }
    QList<Finished> finished;
    // Pairs of done and total, as emitted.
    QList<QPair<int, int>> progress;
    // A count rather than a flag, so that a second emission for the same batch would show.
    int allDone = 0;
};

} // namespace

TEST(MpnFetcher, ChainMergesProvidersAndStopsOnceSymbolAndDatasheetAreKnown)
{
    FetchEnvironment env;
    setSecretValue(QStringLiteral("octopart_api_key"), QStringLiteral("o"));
    setSecretValue(QStringLiteral("cse_username"), QStringLiteral("u"));
    setSecretValue(QStringLiteral("cse_password"), QStringLiteral("p"));
    // Octopart knows the datasheet but no symbol, so the chain has to go on to CSE. The
    // cse_part_id in its specs is there to collide with the part id 100 given below.
    env.server.on(kOctopart, Reply::json(R"({"results":[{"item":{"datasheets":[{"url":"https://ds.test/p.pdf"}],
                                                                 "specs":{"cse_part_id":{"display_value":"octo"}}}}]})"));
    env.server.on(kCse, cseBundle());

    MpnFetcher fetcher;
    FetchLog run(fetcher);
    // An empty MPN is refused and does not count towards the total, which is still 1 in the
    // progress check below.
    EXPECT_FALSE(fetcher.enqueue(QString(), QString()));
    ASSERT_TRUE(fetcher.enqueue(QStringLiteral("P1"), QStringLiteral("100")));
    // The same MPN is refused while the first request is under way. The event loop has not run
    // yet, so P1 must still be pending.
    EXPECT_FALSE(fetcher.enqueue(QStringLiteral("P1"), QStringLiteral("100")));
    EXPECT_EQ(fetcher.pendingMpns(), QStringList({QStringLiteral("P1")}));
    ASSERT_TRUE(waitUntil([&] { return run.allDone == 1; }));

    ASSERT_EQ(run.finished.size(), 1);
    const PartFetchResult r = run.finished.first().result;
    // The provider text joins the names of the stages that ran, in chain order.
    EXPECT_EQ(r.provider, QStringLiteral("Octopart+CSE"));
    EXPECT_EQ(r.error, QString());
    EXPECT_EQ(r.datasheetUrl, QUrl(QStringLiteral("https://ds.test/p.pdf")));
    EXPECT_FALSE(r.localSymbolPath.isEmpty());
    // A value already merged is never overwritten by a later provider.
    EXPECT_EQ(r.parametrics.value(QStringLiteral("cse_part_id")), QStringLiteral("octo"));
    // Datasheet and symbol were both known after CSE, so the Digi-Key stage was not started.
    EXPECT_TRUE(env.server.requestsFor(kDigikey).isEmpty());
    EXPECT_TRUE(env.server.requestsFor(kMouser).isEmpty()); // a part id skips the manufacturer lookup
    // The first pair comes with the enqueue, the second with the finished part.
    EXPECT_EQ(run.progress, (QList<QPair<int, int>>{{0, 1}, {1, 1}}));
    EXPECT_TRUE(fetcher.pendingMpns().isEmpty());
    // A finished MPN stays refused for the life of this fetcher, even when the part id differs.
    EXPECT_FALSE(fetcher.enqueue(QStringLiteral("P1"), QString()));
}

TEST(MpnFetcher, EveryStageFailingEndsWithTheFirstErrorAndAllThreeNames)
{
    FetchEnvironment env;
    // No keys are set, so Octopart and CSE fail for lack of credentials, and Digi-Key is the one
    // stage that gets a page, without a result on it.
    env.server.on(kDigikey, Reply::html("<p>no results</p>"));
    MpnFetcher fetcher;
    FetchLog run(fetcher);
    // The part id 5 skips the manufacturer lookup, so a missing Mouser key cannot end the MPN
    // before the chain starts.
    fetcher.enqueue(QStringLiteral("Z9"), QStringLiteral("5"));
    ASSERT_TRUE(waitUntil([&] { return run.allDone == 1; }));
    const PartFetchResult r = run.finished.first().result;
    EXPECT_EQ(r.provider, QStringLiteral("Octopart+CSE+Digi-Key"));
    // The later stages fail too, but the first error is the one reported. Stages that failed still
    // appear in the provider text.
    EXPECT_EQ(r.error, QStringLiteral("OCTOPART_API_KEY not set"));
}

TEST(MpnFetcher, MouserNamesTheManufacturerOrEndsTheMpn)
{
    FetchEnvironment env;
    setSecretValue(QStringLiteral("mouser_api_key"), QStringLiteral("m"));
    env.server.on(kDigikey, Reply::html(""));
    // The MPN is part of the request body, so one handler can serve all three lookups. The four
    // parts for AMBI hold three distinct makers, as "maker a" repeats the first in another case.
    // FAIL matches neither test and gets the 500.
    env.server.on(kMouser, [](const standin::Request& request) {
        const QByteArray body = request.body;
        if (body.contains("AMBI"))
            return Reply::json(mouserParts(
                {QStringLiteral("Maker A"), QStringLiteral("maker a"), QStringLiteral("B"), QStringLiteral("C")}));
        if (body.contains("ONE"))
            return Reply::json(mouserParts({QStringLiteral("Only Maker")}));
        return Reply::json("{}", 500);
    });

    MpnFetcher fetcher;
    FetchLog run(fetcher);
    QSignalSpy ambiguous(&fetcher, &MpnFetcher::mpnSkippedAmbiguous);
    QSignalSpy mouserStatus(&fetcher, &MpnFetcher::mouserStatusChanged);
    // With neither a part id nor a maker given, each of the three has to pass the Mouser lookup
    // first.
    fetcher.enqueue(QStringLiteral("AMBI"), QString());
    fetcher.enqueue(QStringLiteral("FAIL"), QString());
    fetcher.enqueue(QStringLiteral("ONE"), QString());
    ASSERT_TRUE(waitUntil([&] { return run.finished.size() == 3; }));

    ASSERT_EQ(ambiguous.size(), 1);
    // The first spelling of a repeated maker is the one kept.
    EXPECT_EQ(ambiguous.first().at(1).toStringList(),
              QStringList({QStringLiteral("Maker A"), QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_EQ(run.finished.at(0).result.error,
              QStringLiteral("Mouser ambiguous: Maker A, B, C -- re-run with explicit manufacturer"));
    // The MPN ended before a provider was asked, so the provider text is empty.
    EXPECT_EQ(run.finished.at(0).result.provider, QString());
    EXPECT_EQ(run.finished.at(1).result.error,
              QStringLiteral("Mouser lookup failed: Mouser API HTTP 500 from ") + env.server.baseUrl().toString() +
                  kMouser);
    EXPECT_EQ(run.finished.at(2).mpn, QStringLiteral("ONE"));
    // A single candidate is taken as the maker, and the chain then runs through all its stages.
    EXPECT_EQ(run.finished.at(2).result.manufacturer, QStringLiteral("Only Maker"));
    EXPECT_EQ(run.finished.at(2).result.provider, QStringLiteral("Octopart+CSE+Digi-Key"));
    // The status text is set when a lookup starts and cleared with an empty text before the next
    // one is announced.
    EXPECT_EQ(mouserStatus.first().first().toString(), QStringLiteral("Resolving manufacturer for AMBI..."));
    EXPECT_EQ(mouserStatus.at(1).first().toString(), QString());
}

TEST(MpnFetcher, LateAnswersForAnotherMpnChangeNothing)
{
    FetchEnvironment env;
    MpnFetcher fetcher;
    FetchLog run(fetcher);
    PartFetchResult stray;
    stray.mpn = QStringLiteral("OTHER");
    stray.provider = QStringLiteral("Octopart");
    // Nothing is in progress yet, so the result must be dropped rather than reported for a part
    // nobody asked for.
    fetcher.onProviderFinished(stray);
    EXPECT_TRUE(run.finished.isEmpty());

    // The silent page keeps REAL in the chain for a while; the 300 ms limit then ends the Digi-Key
    // stage.
    env.server.on(kDigikey, Reply::silence());
    fetcher.digikeyProvider().webFetcher().setTimeoutMs(300);
    fetcher.enqueue(QStringLiteral("REAL"), QStringLiteral("1"));
    // The stray result names Octopart, a real stage of the chain, so it can only be told apart by
    // its MPN. Taken for REAL's own, it would stand in for the Octopart answer with another part's
    // data.
    fetcher.onProviderFinished(stray);
    ASSERT_TRUE(waitUntil([&] { return run.allDone == 1; }));
    ASSERT_EQ(run.finished.size(), 1);
    EXPECT_EQ(run.finished.first().result.provider, QStringLiteral("Octopart+CSE+Digi-Key"));
}

namespace {

// Content that does not parse, empty content included, gives an empty object. An absent record and
// an unreadable file therefore look the same to the checks.
QJsonObject readCache(const FetchEnvironment& env)
{
    return QJsonDocument::fromJson(readFile(env.configFolder() + QStringLiteral("/mpn_cache.json"))).object();
}

} // namespace

TEST(MpnFetcherCache, OutcomesAreCachedAndAnsweredFromTheCacheOneTurnLater)
{
    FetchEnvironment env;
    setSecretValue(QStringLiteral("octopart_api_key"), QStringLiteral("o"));
    setSecretValue(QStringLiteral("cse_username"), QStringLiteral("u"));
    setSecretValue(QStringLiteral("cse_password"), QStringLiteral("p"));
    // The datasheet lies on the test server because the chain downloads what it finds, and that
    // download is part of this test.
    const QString datasheet = env.server.baseUrl().toString() + QStringLiteral("/files/p.pdf");
    env.server.on(kOctopart,
                  Reply::json(R"({"results":[{"item":{"datasheets":[{"url":")" + datasheet.toUtf8() + R"("}]}}]})"));
    env.server.on(QStringLiteral("/files/p.pdf"), Reply::json(pdfWithPages(1), 200));
    env.server.on(kCse, cseBundle());
    {
        // The inner scope destroys this fetcher before the second one is made, so what the second
        // knows about P/1 must come from the file.
        MpnFetcher fetcher;
        FetchLog run(fetcher);
        // A file name must not leave its folder, whatever the MPN.
        fetcher.enqueue(QStringLiteral("P/1"), QStringLiteral("100"), QStringLiteral("Maker"));
        ASSERT_TRUE(waitUntil([&] { return run.allDone == 1; }));
        // allDone waits for the download that the chain started.
        EXPECT_EQ(fetcher.pendingDownloads(), 0);
        EXPECT_TRUE(QFileInfo::exists(env.configFolder() + QStringLiteral("/datasheets/P_1.pdf")));
    }
    // The record keeps the MPN as given; only the name of the file on disk has the slash replaced,
    // as in P_1.pdf.
    const QJsonObject entry = readCache(env).value(QStringLiteral("P/1")).toObject();
    EXPECT_EQ(entry.value(QStringLiteral("datasheet_url")).toString(), datasheet);
    EXPECT_EQ(entry.value(QStringLiteral("kicad_sym_url")).toString(), QString());
    // The key is written even though no footprint address was found, while the datasheet's local
    // path and an error are left out below.
    EXPECT_TRUE(entry.contains(QStringLiteral("footprint_url")));
    EXPECT_FALSE(entry.value(QStringLiteral("local_symbol_path")).toString().isEmpty());
    EXPECT_FALSE(entry.contains(QStringLiteral("local_datasheet_path")));
    EXPECT_EQ(entry.value(QStringLiteral("provider")).toString(), QStringLiteral("Octopart+CSE"));
    EXPECT_EQ(entry.value(QStringLiteral("manufacturer")).toString(), QStringLiteral("Maker"));
    EXPECT_TRUE(entry.value(QStringLiteral("parametrics")).isObject());
    EXPECT_FALSE(entry.contains(QStringLiteral("error")));

    // From here on P/1 is to be answered from the cache, with Z9 as a part that needs the full
    // chain.
    env.server.clearRequests();
    env.server.on(kDigikey, Reply::html(""));
    MpnFetcher fetcher;
    FetchLog run(fetcher);
    fetcher.enqueue(QStringLiteral("Z9"), QStringLiteral("5"));
    fetcher.enqueue(QStringLiteral("P/1"), QString());
    // The event loop has not run since the enqueue, so even an answer that is already known must
    // not have been reported from inside the call.
    EXPECT_TRUE(std::none_of(run.finished.cbegin(), run.finished.cend(),
                             [](const Finished& f) { return f.mpn == QStringLiteral("P/1"); }));
    ASSERT_TRUE(waitUntil([&] { return run.allDone == 1; }));
    // The total grows with each enqueue while nothing is done. Only these two pairs are compared,
    // as the order in which the two parts finish is left open.
    EXPECT_EQ(run.progress.mid(0, 2), (QList<QPair<int, int>>{{0, 1}, {0, 2}}));
    ASSERT_EQ(run.finished.size(), 2);
    // Gives a second allDone the time to turn up: the cached and the fetched part must end as one
    // batch.
    QTest::qWait(50);
    EXPECT_EQ(run.allDone, 1);
    // The result is looked up by MPN, since the cached answer may come before or after Z9.
    const auto cached = std::find_if(run.finished.cbegin(), run.finished.cend(),
                                     [](const Finished& f) { return f.mpn == QStringLiteral("P/1"); });
    ASSERT_NE(cached, run.finished.cend());
    EXPECT_TRUE(cached->result.error.isEmpty());
    EXPECT_EQ(cached->result.datasheetUrl, QUrl(datasheet));
    EXPECT_EQ(cached->result.provider, QStringLiteral("Octopart+CSE"));
}

TEST(MpnFetcherCache, AFailureThatASettingCanMendIsNeverCachedAndAKeySetLaterIsUsedAtOnce)
{
    FetchEnvironment env;
    env.server.on(kDigikey, Reply::html("<p>no results</p>"));
    const QByteArray found = R"({"results":[{"item":{"datasheets":[{"url":"https://ds.test/z9.pdf"}]}}]})";
    // The service could answer from the start; in the first case below only the key is missing.
    env.server.on(kOctopart, Reply::json(found));
    // Without a key, with the service down, busy or slow to answer: asked again next time.
    const struct
    {
        const char* name;
        std::function<void()> setUp;
        QString error;
    } failures[] = {
        {"no key", [] {}, QStringLiteral("OCTOPART_API_KEY not set")},
        {"server error",
         [&] {
             setSecretValue(QStringLiteral("octopart_api_key"), QStringLiteral("o"));
             env.server.on(kOctopart, Reply::json("{}", 500));
         },
         QString()},
        {"rate limited", [&] { env.server.on(kOctopart, Reply::json("{}", 429)); }, QString()},
        {"no network",
         [&] {
             // Moves Octopart to a port where nothing listens. This outlives the loop, so the real
             // address has to be set again afterwards.
             setServiceBaseUrlForTesting(FetchService::OctopartApi,
                                         QUrl(QStringLiteral("http://127.0.0.1:%1").arg(standin::closedPort())));
         },
         QString()},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        f.setUp();
        MpnFetcher fetcher;
        FetchLog run(fetcher);
        fetcher.enqueue(QStringLiteral("Z9"), QStringLiteral("5"));
        ASSERT_TRUE(waitUntil([&] { return run.allDone == 1; }));
        // value(0) returns a temporary, which lives on because the reference binds to one of its
        // members. Without a report it is an empty result, and the error check below fails.
        const PartFetchResult& r = run.finished.value(0).result;
        EXPECT_FALSE(r.error.isEmpty());
        // An empty expectation means that the exact wording is left open; that there is an error
        // has been checked already.
        if (!f.error.isEmpty()) {
            EXPECT_EQ(r.error, f.error);
        }
        EXPECT_FALSE(readCache(env).contains(QStringLiteral("Z9")));
    }

    // The key works now: the very next lookup asks and is answered.
    setServiceBaseUrlForTesting(FetchService::OctopartApi, env.server.baseUrl());
    env.server.on(kOctopart, Reply::json(found));
    env.server.clearRequests();
    {
        MpnFetcher fetcher;
        FetchLog run(fetcher);
        fetcher.enqueue(QStringLiteral("Z9"), QStringLiteral("5"));
        ASSERT_TRUE(waitUntil([&] { return run.allDone == 1; }));
        // The other stages have nothing to offer, but a datasheet from one of them is enough for a
        // result without an error.
        EXPECT_EQ(run.finished.value(0).result.error, QString());
        EXPECT_EQ(run.finished.value(0).result.datasheetUrl, QUrl(QStringLiteral("https://ds.test/z9.pdf")));
    }
    // The requests were cleared just before, so one request shows that the new lookup really asked
    // the service instead of repeating an earlier failure.
    EXPECT_EQ(env.server.requestsFor(kOctopart).size(), 1);
    EXPECT_TRUE(readCache(env).contains(QStringLiteral("Z9")));
}

TEST(MpnFetcherCache, NotFoundIsCachedForADayAndOlderFailuresAreNotServed)
{
    FetchEnvironment env;
    setSecretValue(QStringLiteral("octopart_api_key"), QStringLiteral("o"));
    setSecretValue(QStringLiteral("cse_username"), QStringLiteral("u"));
    setSecretValue(QStringLiteral("cse_password"), QStringLiteral("p"));
    // An empty result list means that the service does not know the part, unlike the HTTP 404 set
    // for CSE on the next line, which says nothing about it.
    env.server.on(kOctopart, Reply::json(R"({"results":[]})"));
    env.server.on(kCse, Reply::json("{}", 404));
    {
        // The CSE answer is no "not found" of the part: nothing is kept.
        MpnFetcher fetcher;
        FetchLog run(fetcher);
        fetcher.enqueue(QStringLiteral("NOPE"), QStringLiteral("5"));
        ASSERT_TRUE(waitUntil([&] { return run.allDone == 1; }));
        // The first error is reported, and it does read like "not found"; the record is still held
        // back because the CSE stage failed for another reason.
        EXPECT_EQ(run.finished.value(0).result.error, QStringLiteral("octopart: no parts matched"));
        EXPECT_FALSE(readCache(env).contains(QStringLiteral("NOPE")));
    }

    // Every service that failed said it knows no such part: kept, and answered from the file.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The failures differ in two points: GONE has the not_found mark and is one minute old, STALE
    // has the mark but is one minute past the age limit, and OLDFAIL is recent but lacks the mark.
    // Only GONE may be served. ODD and BARE carry neither an error nor a time.
    QJsonObject cache{
        {QStringLiteral("GONE"),
         QJsonObject{{QStringLiteral("provider"), QStringLiteral("Octopart+Digi-Key")},
                     {QStringLiteral("error"), QStringLiteral("octopart: no parts matched")},
                     {QStringLiteral("not_found"), true},
                     {QStringLiteral("stored_at"), double(now - 60000)}}},
        {QStringLiteral("STALE"),
         QJsonObject{{QStringLiteral("provider"), QStringLiteral("Octopart")},
                     {QStringLiteral("error"), QStringLiteral("octopart: no parts matched")},
                     {QStringLiteral("not_found"), true},
                     {QStringLiteral("stored_at"), double(now - kNotFoundCacheMaxAgeMs - 60000)}}},
        // What an older version kept: a failure that a key would have mended.
        {QStringLiteral("OLDFAIL"),
         QJsonObject{{QStringLiteral("provider"), QStringLiteral("Octopart")},
                     {QStringLiteral("error"), QStringLiteral("OCTOPART_API_KEY not set")},
                     {QStringLiteral("stored_at"), double(now - 60000)}}},
        // Written by hand: parametrics of the wrong type, and an entry that knows only a maker.
        {QStringLiteral("ODD"),
         QJsonObject{{QStringLiteral("datasheet_url"), QStringLiteral("https://o.test/d.pdf")},
                     {QStringLiteral("parametrics"), QStringLiteral("oops")}}},
        {QStringLiteral("BARE"), QJsonObject{{QStringLiteral("manufacturer"), QStringLiteral("Maker")}}},
    };
    // The file is written before the fetcher is made, so the records are there whenever it reads
    // them.
    ASSERT_TRUE(writeFile(env.configFolder() + QStringLiteral("/mpn_cache.json"), QJsonDocument(cache).toJson()));
    env.server.clearRequests();
    MpnFetcher fetcher;
    FetchLog run(fetcher);
    fetcher.enqueue(QStringLiteral("GONE"), QStringLiteral("5"));
    ASSERT_TRUE(waitUntil([&] { return run.finished.size() == 1; }));
    EXPECT_EQ(run.finished.at(0).result.error, QStringLiteral("octopart: no parts matched"));
    // Not one request to a service was sent, so the failure came from the file.
    EXPECT_TRUE(env.server.requests().isEmpty());
    fetcher.enqueue(QStringLiteral("STALE"), QStringLiteral("5"));
    fetcher.enqueue(QStringLiteral("OLDFAIL"), QStringLiteral("5"));
    ASSERT_TRUE(waitUntil([&] { return run.finished.size() == 3; }));
    // One request each for STALE and OLDFAIL: neither record was used.
    EXPECT_EQ(env.server.requestsFor(kOctopart).size(), 2);
    // The stored text about the missing key is gone, replaced by what the service says now that a
    // key is set.
    EXPECT_EQ(run.finished.at(2).result.error, QStringLiteral("octopart: no parts matched"));

    // A record with a datasheet is served although it has no time stamp; the age limit concerns
    // failures.
    fetcher.enqueue(QStringLiteral("ODD"), QString());
    ASSERT_TRUE(waitUntil([&] { return run.finished.size() == 4; }));
    EXPECT_TRUE(run.finished.at(3).result.error.isEmpty());
    // Parametrics that are not an object are read as an empty map, and the rest of the record is
    // still used.
    EXPECT_TRUE(run.finished.at(3).result.parametrics.isEmpty());
    EXPECT_EQ(env.server.requestsFor(kOctopart).size(), 2);

    // Knowing only the maker is no answer: fetched afresh with that maker (no Mouser lookup), and
    // a chain that finds nothing says so.
    fetcher.enqueue(QStringLiteral("BARE"), QString());
    ASSERT_TRUE(waitUntil([&] { return run.finished.size() == 5; }));
    // The third request belongs to BARE, as ODD was answered from the file.
    EXPECT_EQ(env.server.requestsFor(kOctopart).size(), 3);
    EXPECT_TRUE(env.server.requestsFor(kMouser).isEmpty());
    EXPECT_EQ(run.finished.at(4).result.manufacturer, QStringLiteral("Maker"));
    EXPECT_FALSE(run.finished.at(4).result.error.isEmpty());
}

TEST(MpnFetcherCache, TheFileKeepsTheNewestRecordsWithinItsBounds)
{
    FetchEnvironment env;
    env.server.on(kDigikey, Reply::html(""));
    // Z9 is found, so its answer is stored and the file rewritten.
    setSecretValue(QStringLiteral("octopart_api_key"), QStringLiteral("o"));
    env.server.on(kOctopart,
                  Reply::json(R"({"results":[{"item":{"datasheets":[{"url":"https://ds.test/z9.pdf"}]}}]})"));
    const QString path = env.configFolder() + QStringLiteral("/mpn_cache.json");
    // Builds a found record. The parametric text serves as filler to reach a wanted size, and a
    // time of 0 leaves the stamp out, as in a record that never had one.
    auto record = [](qint64 storedAt, const QString& parametric) {
        QJsonObject o{{QStringLiteral("datasheet_url"), QStringLiteral("https://cached.test/d.pdf")},
                      {QStringLiteral("parametrics"), QJsonObject{{QStringLiteral("p"), parametric}}}};
        if (storedAt)
            o.insert(QStringLiteral("stored_at"), double(storedAt));
        return o;
    };
    // Uses a new fetcher for each call, so the file just written is read afresh. A failing
    // ASSERT_TRUE leaves only this lambda, and the test goes on to its own checks.
    auto fetchZ9 = [&] {
        MpnFetcher fetcher;
        FetchLog run(fetcher);
        fetcher.enqueue(QStringLiteral("Z9"), QStringLiteral("5"));
        ASSERT_TRUE(waitUntil([&] { return run.allDone == 1; }));
    };

    // Over the entry bound (as a file written by hand may be): the oldest go, unstamped first.
    QJsonObject cache;
    // The index is also the time, so M00000 has no stamp and M00001 is the oldest stamped record.
    // The names are padded to five digits.
    for (int i = 0; i < kMaxMpnCacheEntries + 2; ++i)
        cache.insert(QStringLiteral("M%1").arg(i, 5, 10, QLatin1Char('0')), record(i, QString()));
    ASSERT_TRUE(writeFile(path, QJsonDocument(cache).toJson()));
    fetchZ9();
    QJsonObject written = readCache(env);
    EXPECT_EQ(written.size(), kMaxMpnCacheEntries);
    // The file held two records too many and Z9 adds one more, so exactly three have to go: the
    // unstamped one and those stamped 1 and 2.
    for (const char* gone : {"M00000", "M00001", "M00002"})
        EXPECT_FALSE(written.contains(QLatin1String(gone))) << gone;
    EXPECT_TRUE(written.contains(QStringLiteral("M00003")));
    // The stamp is the current time in milliseconds, far above the small numbers used for the
    // other records.
    EXPECT_GT(written.value(QStringLiteral("Z9")).toObject().value(QStringLiteral("stored_at")).toDouble(), 1e12);

    // Over the size bound: long records go, oldest first, until the file fits.
    const QString huge(int(kMaxMpnCacheBytes / 2), QLatin1Char('x'));
    cache = QJsonObject{{QStringLiteral("OLD"), record(1, huge)}, {QStringLiteral("NEWER"), record(2, huge)}};
    ASSERT_TRUE(writeFile(path, QJsonDocument(cache).toJson()));
    fetchZ9();
    EXPECT_LE(QFileInfo(path).size(), kMaxMpnCacheBytes);
    written = readCache(env);
    // keys() comes back sorted, so the list can be compared directly. OLD, with the lower stamp,
    // was the one to go.
    EXPECT_EQ(written.keys(), (QStringList{QStringLiteral("NEWER"), QStringLiteral("Z9")}));
}

TEST(MpnFetcherCache, NoCacheFetchesAgainAndNeverRewritesTheFile)
{
    FetchEnvironment env;
    env.server.on(kDigikey, Reply::html(""));
    // A found record for the very MPN asked for below, which would be served if the cache were in
    // use.
    const QByteArray file = R"({"Z9":{"datasheet_url":"https://cached.test/z.pdf","provider":"Octopart"}})";
    ASSERT_TRUE(writeFile(env.configFolder() + QStringLiteral("/mpn_cache.json"), file));
    MpnFetcher fetcher;
    // Has to be set before the enqueue, which is where the lookup starts.
    fetcher.noCache = true;
    FetchLog run(fetcher);
    fetcher.enqueue(QStringLiteral("Z9"), QStringLiteral("5"));
    ASSERT_TRUE(waitUntil([&] { return run.allDone == 1; }));
    // The cached record names Octopart alone; the three names show that the live chain ran.
    EXPECT_EQ(run.finished.first().result.provider, QStringLiteral("Octopart+CSE+Digi-Key"));
    EXPECT_FALSE(env.server.requestsFor(kDigikey).isEmpty());
    // The comparison is byte for byte, so even rewriting the same record in another layout would
    // fail.
    EXPECT_EQ(readFile(env.configFolder() + QStringLiteral("/mpn_cache.json")), file);
}

TEST(MpnFetcherCache, AProviderThatNeverAnswersEndsItsStageWithATimeOut)
{
    FetchEnvironment env;
    setSecretValue(QStringLiteral("octopart_api_key"), QStringLiteral("o"));
    // The request is accepted but never answered, so without a limit of its own the stage would
    // not end.
    env.server.on(kOctopart, Reply::silence());
    env.server.on(kDigikey, Reply::html(""));
    MpnFetcher fetcher;
    fetcher.noCache = true;
    // The limit is given in milliseconds and reported in seconds, so 200 appears as 0.2 s in the
    // error below.
    fetcher.setProviderTimeoutMs(200);
    FetchLog run(fetcher);
    fetcher.enqueue(QStringLiteral("SLOW"), QStringLiteral("5"));
    ASSERT_TRUE(waitUntil([&] { return run.allDone == 1; }, 10000));
    const PartFetchResult r = run.finished.first().result;
    EXPECT_EQ(r.error, QStringLiteral("Octopart: no answer within 0.2 s"));
    // The time-out ends only the Octopart stage: the chain goes on through the other two, and as
    // the first failure it remains the error reported.
    EXPECT_EQ(r.provider, QStringLiteral("Octopart+CSE+Digi-Key"));
}
