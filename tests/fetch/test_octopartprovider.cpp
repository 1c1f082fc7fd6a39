// The Octopart provider against the stand-in.
#include "fetch/octopartprovider.h"
#include "fetch/secretsstore.h"
#include "fetch/webfetcher.h"
#include "helpers_fetch.h"

#include <gtest/gtest.h>

using namespace fetchtest;
using standin::Reply;

namespace {

// Drives OctopartProvider::fetch against scripted replies and checks both the PartFetchResult that
// comes back and the request that went out. Each test sets up a FetchEnvironment, whose server
// answers on the path below, and attaches a ResultRecorder before calling fetch, because answers
// arrive later through the event loop. The key comes from the secrets store in the first two
// tests, and is absent and then taken from the environment in the third.
const QString kPath = QStringLiteral("/api/v3/parts/search");
// The space and the "&" make escaping matter: sent raw, the value would end at "octo key" and "1"
// would become a parameter of its own.
const QString kKey = QStringLiteral("octo key&1");

} // namespace

TEST(OctopartProvider, ReadsTheFirstResultsDatasheetAndSpecs)
{
    FetchEnvironment env;
    setSecretValue(QStringLiteral("octopart_api_key"), kKey);
    // Two results and two datasheets show that the first of each is taken. The specs cover an
    // entry with a display_value, an object without one and a bare string.
    env.server.on(kPath, Reply::json(R"({"results":[{"item":{
        "datasheets":[{"url":"https://ds.test/a b.pdf"},{"url":"https://ds.test/second.pdf"}],
        "specs":{"case_package":{"display_value":"DIP-8"},"pin_count":{"value":["8"]},"odd":"text"}}},
      {"item":{"datasheets":[{"url":"https://ds.test/other.pdf"}]}}]})"));
    OctopartProvider provider;
    ResultRecorder recorder(&provider);
    ASSERT_TRUE(provider.fetch(QStringLiteral("LM358P")));
    ASSERT_TRUE(recorder.waitFor());
    const PartFetchResult r = recorder.results.first();
    EXPECT_EQ(r.error, QString());
    EXPECT_EQ(r.mpn, QStringLiteral("LM358P"));
    EXPECT_EQ(r.provider, QStringLiteral("Octopart"));
    EXPECT_EQ(r.datasheetUrl, QUrl(QStringLiteral("https://ds.test/a b.pdf")));
    // A spec without a display_value keeps its name and gets an empty value; it is not dropped.
    EXPECT_EQ(r.parametrics,
              (QMap<QString, QString>{{QStringLiteral("case_package"), QStringLiteral("DIP-8")},
                                      {QStringLiteral("pin_count"), QString()},
                                      {QStringLiteral("odd"), QString()}}));

    const standin::Request sent = env.server.requestsFor(kPath).value(0);
    // Fully decoded, so the key compares equal to kKey. A list of pairs, not a map, because
    // "include[]" occurs twice and the order is compared too.
    const QList<QPair<QString, QString>> items = sent.query.queryItems(QUrl::FullyDecoded);
    const QList<QPair<QString, QString>> expected = {{QStringLiteral("apikey"), kKey},
                                                     {QStringLiteral("q"), QStringLiteral("LM358P")},
                                                     {QStringLiteral("limit"), QStringLiteral("1")},
                                                     {QStringLiteral("include[]"), QStringLiteral("specs")},
                                                     {QStringLiteral("include[]"), QStringLiteral("datasheets")}};
    EXPECT_EQ(items, expected);
}

TEST(OctopartProvider, EveryFailureArrivesOnceWithoutTheKey)
{
    FetchEnvironment env;
    setSecretValue(QStringLiteral("octopart_api_key"), kKey);
    // Valid JSON that is no object counts as malformed, an empty or non-list "results" as no
    // match, and a result without an item as a success with nothing in it.
    const struct
    {
        const char* name;
        Reply reply;
        QString error; // a prefix when it ends in " "
    } cases[] = {
        {"401", Reply::json("{\"message\":\"bad key\"}", 401), QString()},
        {"500", Reply::json("{}", 500), QString()},
        {"not json", Reply::html("<html/>"), QStringLiteral("octopart: malformed JSON")},
        {"array", Reply::json("[]"), QStringLiteral("octopart: malformed JSON")},
        {"no results", Reply::json(R"({"results":[]})"), QStringLiteral("octopart: no parts matched")},
        {"results not a list", Reply::json(R"({"results":{"a":1}})"), QStringLiteral("octopart: no parts matched")},
        {"result without item", Reply::json(R"({"results":[{}]})"), QStringLiteral("ok")},
        {"silent", Reply::silence(), QStringLiteral("Operation canceled")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.server.on(kPath, c.reply);
        OctopartProvider provider;
        // The silent case ends only through this timeout, which therefore sets how long it takes.
        provider.webFetcher().setTimeoutMs(300);
        ResultRecorder recorder(&provider);
        ASSERT_TRUE(provider.fetch(QStringLiteral("X")));
        ASSERT_TRUE(recorder.waitFor());
        // Keeps the event loop running a little longer, so that a second answer to the same fetch
        // would be counted below.
        QTest::qWait(20);
        ASSERT_EQ(recorder.results.size(), 1);
        const PartFetchResult r = recorder.results.first();
        // "ok" expects no error, an empty string expects some error whatever its text, and
        // anything else is compared whole.
        if (c.error == QLatin1String("ok")) {
            EXPECT_EQ(r.error, QString());
        } else if (c.error.isEmpty()) {
            EXPECT_FALSE(r.error.isEmpty()); // the web fetcher's text for the status
        } else {
            EXPECT_EQ(r.error, c.error);
        }
        EXPECT_FALSE(r.error.contains(kKey));
        // An error that quotes the request URL would hold the key as "octo%20key%261", which the
        // check for the raw key does not see.
        EXPECT_FALSE(r.error.contains(QString::fromLatin1(QUrl::toPercentEncoding(kKey))));
    }
}

TEST(OctopartProvider, MissingKeyAnswersAfterTheCallerReturnsAndEachFetchGetsItsOwnAnswer)
{
    FetchEnvironment env;
    OctopartProvider provider;
    ResultRecorder recorder(&provider);
    ASSERT_TRUE(provider.fetch(QStringLiteral("NOKEY")));
    // Nothing has arrived yet although the fetch is bound to fail: the error is not delivered from
    // inside the call.
    EXPECT_TRUE(recorder.results.isEmpty());
    ASSERT_TRUE(recorder.waitFor());
    EXPECT_EQ(recorder.results.first().error, QStringLiteral("OCTOPART_API_KEY not set"));
    EXPECT_EQ(recorder.results.first().provider, QStringLiteral("Octopart"));
    EXPECT_TRUE(env.server.requests().isEmpty());

    // The same provider finds the key now, so it is looked up for each fetch and not kept from
    // construction.
    env.setEnv("OCTOPART_API_KEY", "from-env");
    // The first request is answered last.
    env.server.on(kPath, [](const standin::Request& request) {
        // The part number is echoed as the value of spec "k", so each result shows which request
        // its data came from.
        const QString mpn = request.query.queryItemValue(QStringLiteral("q"));
        Reply r = Reply::json(R"({"results":[{"item":{"specs":{"k":{"display_value":")" + mpn.toUtf8() + R"("}}}}]})");
        r.delayMs = mpn == QLatin1String("A") ? 1000 : 0;
        return r;
    });
    // Drops the NOKEY answer, so that waitFor(2) counts only A and B.
    recorder.results.clear();
    ASSERT_TRUE(provider.fetch(QStringLiteral("A")));
    ASSERT_TRUE(provider.fetch(QStringLiteral("B")));
    ASSERT_TRUE(recorder.waitFor(2));
    QTest::qWait(50);
    ASSERT_EQ(recorder.results.size(), 2);
    // Keyed by the result's own mpn: swapped answers would show as A holding "B".
    QMap<QString, QString> values;
    for (const PartFetchResult& r : recorder.results)
        values.insert(r.mpn, r.parametrics.value(QStringLiteral("k")));
    EXPECT_EQ(values.value(QStringLiteral("A")), QStringLiteral("A"));
    EXPECT_EQ(values.value(QStringLiteral("B")), QStringLiteral("B"));
    EXPECT_EQ(recorder.results.first().mpn, QStringLiteral("B"));
    EXPECT_EQ(env.server.requestsFor(kPath).value(0).query.queryItemValue(QStringLiteral("apikey")),
              QStringLiteral("from-env"));
}
