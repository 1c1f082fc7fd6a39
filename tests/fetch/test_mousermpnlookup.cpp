// The Mouser manufacturer lookup: candidates, the package attribute, its traces and dump file.
#include "fetch/mousermpnlookup.h"
#include "fetch/secretsstore.h"
#include "helpers_fetch.h"

#include <QDir>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace fetchtest;
using standin::Reply;

namespace {

// Used both to register replies and to build the expected trace and error texts, which contain the
// path after the server's base address.
const QString kPath = QStringLiteral("/api/v1.0/search/partnumber");

// Takes a JSON array as text and wraps it in an answer with an empty error list, so a lookup that
// fails on it fails because of the parts themselves. For example, "[]" makes a valid answer
// without parts.
QByteArray parts(const QByteArray& json)
{
    return "{\"Errors\":[],\"SearchResults\":{\"Parts\":" + json + "}}";
}

} // namespace

TEST(MouserMpnLookup, CollectsDistinctManufacturersAndTheFirstValueOfEachField)
{
    FetchEnvironment env;
    // The key is a distinctive text so that the search for it in the trace further down means
    // something.
    setSecretValue(QStringLiteral("mouser_api_key"), QStringLiteral("secret-key"));
    // Each field is filled by a different part. The maker is trimmed and the second spelling
    // dropped as a duplicate regardless of case; the description comes from the second part, so
    // "later" is ignored; the datasheet comes from the third. "Mounting Style" stands before
    // "Package / Case", so Through Hole wins over PDIP-8.
    env.server.on(kPath, Reply::json(parts(R"([
      {"Manufacturer":" Texas Instruments ","ProductAttributes":[
         {"AttributeName":"Case Size","AttributeValue":"big"},
         {"AttributeName":"Mounting Style","AttributeValue":"Through Hole"},
         {"AttributeName":"Package / Case","AttributeValue":"PDIP-8"}]},
      {"Manufacturer":"TEXAS INSTRUMENTS","Description":"Op amp","ProductDetailUrl":"https://m.test/1"},
      {"Manufacturer":"STMicroelectronics","DataSheetUrl":"https://st.test/ds.pdf","Description":"later"}
    ])")));

    StdoutCapture out;
    // The blanks around the MPN are there to be trimmed: the request body checked below holds
    // plain LM358.
    const MouserMpnLookup::Result r = MouserMpnLookup::lookupBlocking(QStringLiteral(" LM358 "), 0, 0);
    const QString trace = out.text();
    EXPECT_EQ(r.error, QString());
    EXPECT_EQ(r.candidates, QStringList({QStringLiteral("Texas Instruments"), QStringLiteral("STMicroelectronics")}));
    EXPECT_EQ(r.manufacturer, QStringLiteral("Texas Instruments"));
    EXPECT_EQ(r.packageCase, QStringLiteral("Through Hole"));
    EXPECT_EQ(r.description, QStringLiteral("Op amp"));
    EXPECT_EQ(r.productUrl, QStringLiteral("https://m.test/1"));
    EXPECT_EQ(r.datasheetUrl, QStringLiteral("https://st.test/ds.pdf"));

    // value(0) gives an empty request when none was sent, so the checks below fail instead of
    // reading past the end of the list.
    const standin::Request sent = env.server.requestsFor(kPath).value(0);
    EXPECT_EQ(sent.body, QByteArray("{\"SearchByPartRequest\":{\"mouserPartNumber\":\"LM358\"}}"));
    EXPECT_TRUE(sent.header("user-agent").startsWith("kelvora/Sprint20 (+"));

    // The address is traced with the key already replaced, while the query parameter's name stays
    // readable.
    EXPECT_TRUE(trace.contains(QStringLiteral("  [Mouser-lookup] POST ") + env.server.baseUrl().toString() + kPath +
                               QStringLiteral("?apiKey=<redacted>\n")));
    EXPECT_TRUE(trace.contains(QStringLiteral("  [Mouser-parse] attribute name seen: \"Case Size\"\n")));
    EXPECT_TRUE(trace.contains(
        QStringLiteral("  [Mouser-parse] -> matched package attribute \"Mounting Style\" = \"Through Hole\"\n")));
    // The count covers the three parts in the answer, not the two distinct makers.
    EXPECT_TRUE(trace.contains(QStringLiteral("  [Mouser-lookup] candidates=Texas Instruments, STMicroelectronics "
                                              "(parts=3)\n")));
    EXPECT_FALSE(trace.contains(QStringLiteral("secret-key")));
    // The answer is dumped after a successful lookup too, and still parses as JSON.
    EXPECT_TRUE(QJsonDocument::fromJson(readFile(env.configFolder() + QStringLiteral("/mouser_last_response.json")))
                    .isObject());
}

TEST(MouserMpnLookup, PackageNamesThatCountAndTheBodyInThousandCharacterPieces)
{
    FetchEnvironment env;
    setSecretValue(QStringLiteral("mouser_api_key"), QStringLiteral("k"));
    // Neither containing "Case" nor starting like "Package" is enough: "Case Size" and "Packaging"
    // must leave packageCase empty.
    const struct
    {
        const char* attribute;
        bool matches;
    } names[] = {{"Supplier Device Package", true},
                 {"Package", true},
                 {"PackageCase", true},
                 {"Case Size", false},
                 {"Packaging", false}};
    for (const auto& n : names) {
        SCOPED_TRACE(n.attribute);
        env.server.on(kPath,
                      Reply::json(parts(QByteArray(R"([{"Manufacturer":"M","ProductAttributes":[
            {"AttributeName":")") + n.attribute +
                                        R"(","AttributeValue":"V"}]}])")));
        const MouserMpnLookup::Result r = MouserMpnLookup::lookupBlocking(QStringLiteral("X"), 0, 0);
        EXPECT_EQ(r.packageCase, n.matches ? QStringLiteral("V") : QString());
    }

    // The number of pieces is the length divided by 1000, rounded up: 2500 characters make three,
    // the last of 500. An empty body still makes one empty piece, so the trace shows that an
    // answer came.
    const struct
    {
        QByteArray body;
        QStringList pieces;
    } bodies[] = {
        {QByteArray(12, 'x'), {QStringLiteral("(1/1) xxxxxxxxxxxx\n")}},
        {QByteArray(), {QStringLiteral("(1/1) \n")}},
        {QByteArray(2500, 'y'), {QStringLiteral("(1/3) "), QStringLiteral("(2/3) "), QStringLiteral("(3/3) ")}},
    };
    for (const auto& b : bodies) {
        env.server.on(kPath, Reply::html(b.body));
        StdoutCapture out;
        // The result is not looked at, as none of these bodies is JSON; the body is traced even
        // though the lookup fails.
        MouserMpnLookup::lookupBlocking(QStringLiteral("X"), 0, 0);
        const QString trace = out.text();
        for (const QString& piece : b.pieces) {
            EXPECT_TRUE(trace.contains(QStringLiteral("  [Mouser-full-json] ") + piece)) << trace.toStdString();
        }
        // Counting the common prefix rules out extra pieces, which the contains checks would not
        // notice.
        EXPECT_EQ(trace.count(QStringLiteral("  [Mouser-full-json] (")), b.pieces.size());
    }
}

TEST(MouserMpnLookup, FailuresAreReportedAndTheAnswerIsStillKept)
{
    FetchEnvironment env;
    setSecretValue(QStringLiteral("mouser_api_key"), QStringLiteral("k"));
    // An expected text ending in ": " is compared as a prefix, because what follows comes from the
    // JSON parser or the network layer. Service errors are joined with "; ", with the code in
    // front only if there is one, and an entry with neither code nor message is skipped. A part
    // without a maker counts as no part.
    const struct
    {
        const char* name;
        Reply reply;
        QString error;
    } cases[] = {
        {"401", Reply::json("{}", 401), QStringLiteral("Mouser API HTTP 401: invalid or unauthorized mouser_api_key")},
        {"500", Reply::json("{}", 500),
         QStringLiteral("Mouser API HTTP 500 from ") + env.server.baseUrl().toString() + kPath},
        {"not json", Reply::html("<b>down</b>"), QStringLiteral("Mouser API: JSON parse error: ")},
        {"service errors",
         Reply::json(R"({"Errors":[{"Code":"","Message":"Invalid key"},{"Code":"E2","Message":"Quota"},
                                          {"Code":"","Message":""}]})"),
         QStringLiteral("Mouser API error: Invalid key; E2: Quota")},
        {"no parts", Reply::json(parts("[]")), QStringLiteral("Mouser API returned no parts for X")},
        {"no manufacturers", Reply::json(parts(R"([{"Description":"kept"}])")),
         QStringLiteral("Mouser API returned no parts for X")},
        {"silent", Reply::silence(), QStringLiteral("Mouser API network error: ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.server.on(kPath, c.reply);
        // The last argument bounds the wait to 300 ms; without it the silent reply would hold the
        // test up.
        const MouserMpnLookup::Result r = MouserMpnLookup::lookupBlocking(QStringLiteral("X"), 0, 300);
        if (c.error.endsWith(QLatin1String(": "))) {
            EXPECT_TRUE(r.error.startsWith(c.error)) << r.error.toStdString();
        } else {
            EXPECT_EQ(r.error, c.error);
        }
        EXPECT_TRUE(r.candidates.isEmpty());
    }
    // The silent case ran last, so nothing of the earlier answers, such as the HTML page, may
    // remain in the dump. Keep that case at the end of the table.
    EXPECT_EQ(readFile(env.configFolder() + QStringLiteral("/mouser_last_response.json")), QByteArray());

    // An answer that is not JSON fails the lookup but is kept byte for byte.
    env.server.on(kPath, Reply::html("plain answer"));
    MouserMpnLookup::lookupBlocking(QStringLiteral("X"), 0, 0);
    EXPECT_EQ(readFile(env.configFolder() + QStringLiteral("/mouser_last_response.json")), QByteArray("plain answer"));

    // A per-user folder that is gone is made again for the dump.
    ASSERT_TRUE(QDir(env.configFolder()).removeRecursively());
    MouserMpnLookup::lookupBlocking(QStringLiteral("X"), 0, 0);
    EXPECT_EQ(readFile(env.configFolder() + QStringLiteral("/mouser_last_response.json")), QByteArray("plain answer"));

    // Blanks are trimmed before the check, so an MPN made of blanks counts as empty although the
    // key is set.
    EXPECT_EQ(MouserMpnLookup::lookupBlocking(QStringLiteral("  "), 0, 0).error, QStringLiteral("MPN is empty"));
    // Storing an empty secret has the same effect as having none.
    setSecretValue(QStringLiteral("mouser_api_key"), QString());
    EXPECT_TRUE(MouserMpnLookup::lookupBlocking(QStringLiteral("X"), 0, 0)
                    .error.startsWith(QStringLiteral("Mouser API key not set (Edit > Preferences > Keys > Mouser API "
                                                     "key, or the environment variable MOUSER_API_KEY). Register a "
                                                     "free key at https://")));
}

TEST(MouserMpnLookup, SettleTimeComesFromEitherSecretWhenItIsANonNegativeNumber)
{
    FetchEnvironment env;
    // With neither secret set, the caller's default comes back unchanged.
    EXPECT_EQ(mouserScrapeSettleMs(10000), 10000);
    setSecretValue(QStringLiteral("cse_scrape_settle_ms"), QStringLiteral("2500"));
    EXPECT_EQ(mouserScrapeSettleMs(10000), 2500);
    // The Mouser secret wins over the CSE one, which still holds 2500. Blanks are trimmed, and 0
    // is a valid value, not a sign for unset.
    setSecretValue(QStringLiteral("mouser_scrape_settle_ms"), QStringLiteral(" 0 "));
    EXPECT_EQ(mouserScrapeSettleMs(10000), 0);
    // A bad Mouser value leads straight to the default: the CSE secret still holds 2500 and is not
    // used in its place.
    for (const char* bad : {"-5", "soon", "12ms"}) {
        setSecretValue(QStringLiteral("mouser_scrape_settle_ms"), QLatin1String(bad));
        EXPECT_EQ(mouserScrapeSettleMs(10000), 10000) << bad;
    }
}
