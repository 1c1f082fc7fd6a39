// The Mouser and DigiKey price quotes against the stand-in, and the price-text reader.
#include "fetch/digikeytokencache.h"
#include "fetch/secretsstore.h"
#include "fetch/serviceurls.h"
#include "fetch/supplierquote.h"
#include "helpers_fetch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>

using namespace fetchtest;
using standin::Reply;

namespace {

const QString kMouserPath = QStringLiteral("/api/v1.0/search/partnumber");
const QString kTokenPath = QStringLiteral("/v1/oauth2/token");

// The parts text goes in unescaped, so it must be a complete JSON value. NumberOfResult stays 1
// however many parts are passed, even for "[]", so the expected results rest on the Parts array
// and not on that count.
QByteArray mouserParts(const QByteArray& partsJson)
{
    return "{\"Errors\":[],\"SearchResults\":{\"NumberOfResult\":1,\"Parts\":" + partsJson + "}}";
}

// Three parts, of which the second should supply the quote: the first has an empty PriceBreaks
// list and no stock number, and the third adds just its manufacturer. The stray spaces, mixed
// letter case and broken third price are deliberate inputs for the trimming, matching and fallback
// checks.
const QByteArray kTwoMouserParts = mouserParts(R"([
  {"Manufacturer":"Texas Instruments","ManufacturerPartNumber":"LM358P","PriceBreaks":[],
   "AvailabilityInStock":"none"},
  {"Manufacturer":"TEXAS INSTRUMENTS ","Description":" Dual op amp ","DataSheetUrl":"https://ti.test/lm358.pdf",
   "ProductDetailUrl":"https://mouser.test/p/lm358","AvailabilityInStock":"1234 In Stock",
   "ProductAttributes":[{"AttributeName":"Mounting Style","AttributeValue":"Through Hole"},
                        {"AttributeName":"package / case","AttributeValue":" PDIP-8 "}],
   "PriceBreaks":[{"Quantity":1,"Price":"$1,234.50","Currency":"USD"},
                  {"Quantity":10,"Price":"0,12 €","Currency":"EUR"},{"Price":"oops"}]},
  {"Manufacturer":"onsemi","PriceBreaks":[{"Quantity":1,"Price":"$0.50","Currency":"USD"}]}
])");

// The variations text is spliced in as raw JSON. "Package / Case" appears twice so that a test can
// tell the first value, 8-DIP, from the last, and the product URL is padded with spaces to show
// that it gets trimmed.
QByteArray digikeyProduct(const QByteArray& variations, int stock = 42)
{
    return QByteArray(R"({"SearchLocaleUsed":{"Currency":"USD"},"Product":{
      "QuantityAvailable":)") +
        QByteArray::number(stock) + R"(,
      "ProductUrl":" https://digikey.test/p/1 ","DatasheetUrl":"https://digikey.test/ds.pdf",
      "Description":{"ProductDescription":"IC OPAMP","DetailedDescription":""},
      "Parameters":[{"ParameterText":"Package / Case","ValueText":"8-DIP"},
                    {"ParameterText":"Supplier Device Package","ValueText":"8-PDIP"},
                    {"ParameterText":"Package / Case","ValueText":"second"}],
      "ProductVariations":)" +
        variations + "}}";
}

// The reel comes first, so taking the first variation would give 2500 at 0.2 instead of the cut
// tape's 1 at 0.9 and 10 at 0.7. The raw string needs its json delimiter because "(TR)" followed
// by a quote would end a plain raw literal early.
const QByteArray kVariations = R"json([
  {"PackageType":{"Name":"Tape & Reel (TR)"},"StandardPricing":[{"BreakQuantity":2500,"UnitPrice":0.2}]},
  {"PackageType":{"Name":"Cut Tape (CT)"},"StandardPricing":[{"BreakQuantity":1,"UnitPrice":0.9},
                                                             {"BreakQuantity":10,"UnitPrice":0.7}]}
])json";

// The & in the secret would split the form body into an extra field if it were sent unencoded. The
// client id is also part of the key under which the token is cached, so a change here must be
// matched in the validToken calls below.
void setDigikeyCredentials()
{
    setSecretValue(QStringLiteral("digikey_client_id"), QStringLiteral("client-id-1"));
    setSecretValue(QStringLiteral("digikey_client_secret"), QStringLiteral("s3cret&value"));
}

// The part number must arrive already percent-encoded, since it is joined in as it stands.
// LM358/NOPB# is passed as LM358%2FNOPB%23; a raw slash would start a new path segment and a raw #
// would begin a fragment.
QString productPath(const QString& encodedMpn)
{
    return QStringLiteral("/products/v4/search/") + encodedMpn + QStringLiteral("/productdetails");
}

} // namespace

// The cause of a lookup both distributors failed, as the advice to the user is chosen by it.
TEST(SupplierQuote, CombinedFailureNamesWhatToFixFirst)
{
    using F = QuoteFailure;
    struct Case
    {
        F mouser;
        F digikey;
        F combined;
    };
    // A success on either side wins, whatever the other side reports. The remaining rows do not
    // form one ranking: NotListed wins over NoKey, NoKey over Other, and Other over NotListed. A
    // single severity number per cause could therefore not reproduce this table.
    const Case cases[] = {
        {F::None, F::Unreachable, F::None},
        {F::NotListed, F::None, F::None},
        {F::Unreachable, F::NotListed, F::Unreachable},
        {F::NoKey, F::Unreachable, F::Unreachable},
        {F::KeyRefused, F::NotListed, F::KeyRefused},
        {F::NotListed, F::NotListed, F::NotListed},
        {F::NoKey, F::NotListed, F::NotListed},
        {F::NoKey, F::NoKey, F::NoKey},
        {F::Other, F::NoKey, F::NoKey},
        {F::NotListed, F::Other, F::Other},
    };
    for (const Case& c : cases) {
        SupplierQuote mouser;
        mouser.failure = c.mouser;
        SupplierQuote digikey;
        digikey.failure = c.digikey;
        // Each row is checked in both argument orders, so the result must not depend on which
        // supplier comes first and the table needs no mirrored rows.
        EXPECT_EQ(combinedFailure(mouser, digikey), c.combined) << int(c.mouser) << " " << int(c.digikey);
        EXPECT_EQ(combinedFailure(digikey, mouser), c.combined) << int(c.digikey) << " " << int(c.mouser);
    }
}

TEST(PriceText, ReadsCurrencyTextsWithEitherDecimalMark)
{
    // With both marks present the last one is the decimal mark, so 1,234.56 and 1.234,56 read the
    // same. Two commas without a dot, as in 1,234,567, fit neither reading and give 0.0. Empty
    // text and text without a number give 0.0 as well, so a caller sees no separate error for
    // them.
    const struct
    {
        const char* text;
        double value;
    } cases[] = {
        {"$1,234.56", 1234.56}, {"1.234,56 €", 1234.56},
        {"1,234.50", 1234.5},   {"0,12", 0.12},
        {"1,234", 1.234}, // a lone comma is the decimal mark
        {"1,234,567", 0.0},     {"", 0.0},
        {"NZ$ 0.0450", 0.045},  {"free", 0.0},
    };
    for (const auto& c : cases) {
        // The texts are decoded as UTF-8 because of the euro sign.
        EXPECT_DOUBLE_EQ(parsePriceText(QString::fromUtf8(c.text)), c.value) << c.text;
    }
}

TEST(MouserQuote, SendsOneSearchAndReadsTheFirstPartWithPrices)
{
    FetchEnvironment env;
    // The characters +, / and = can carry meaning in a URL query. The key is compared after
    // decoding further down, so what counts is that its value survives, not how it was escaped.
    setSecretValue(QStringLiteral("mouser_api_key"), QStringLiteral("key+/="));
    env.server.on(kMouserPath, Reply::json(kTwoMouserParts));

    const SupplierQuote q = mouser(QStringLiteral("LM358P"), 0);
    EXPECT_EQ(q.error, QString());
    EXPECT_EQ(q.supplier, QStringLiteral("Mouser"));
    // The list covers all matching parts, not just the one that supplies the prices. "TEXAS
    // INSTRUMENTS " is merged with "Texas Instruments" by trimming and ignoring letter case, and
    // the spelling met first stays.
    EXPECT_EQ(q.manufacturers, QStringList({QStringLiteral("Texas Instruments"), QStringLiteral("onsemi")}));
    // The chosen part spells its maker in capitals, yet the quote carries the spelling from the
    // merged list.
    EXPECT_EQ(q.manufacturer, QStringLiteral("Texas Instruments"));
    EXPECT_EQ(q.description, QStringLiteral("Dual op amp"));
    EXPECT_EQ(q.productUrl, QStringLiteral("https://mouser.test/p/lm358"));
    EXPECT_EQ(q.productDetailUrl, q.productUrl);
    EXPECT_EQ(q.datasheetUrl, QStringLiteral("https://ti.test/lm358.pdf"));
    // The attribute is named "package / case" in the reply, so its name has to be matched without
    // regard to letter case, and its value is trimmed.
    EXPECT_EQ(q.packageCase, QStringLiteral("PDIP-8"));
    // The number is taken from the start of "1234 In Stock".
    EXPECT_EQ(q.stock, 1234);
    // One currency stands for the whole quote: the first break's USD is kept although the second
    // break is in EUR.
    EXPECT_EQ(q.currency, QStringLiteral("USD"));
    ASSERT_EQ(q.priceBreaks.size(), 3);
    EXPECT_EQ(q.priceBreaks.at(0), (PriceBreak{1, 1234.5}));
    EXPECT_EQ(q.priceBreaks.at(1), (PriceBreak{10, 0.12}));
    // The third break has no quantity and an unreadable price. It is kept with quantity 1 and
    // price 0.0 rather than dropped, so code that uses the breaks must expect a zero price.
    EXPECT_EQ(q.priceBreaks.at(2), (PriceBreak{1, 0.0}));

    const QList<standin::Request> sent = env.server.requestsFor(kMouserPath);
    // This has to stop the test on failure, as the checks below index the first request.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.at(0).method, QByteArray("POST"));
    EXPECT_EQ(sent.at(0).query.queryItemValue(QStringLiteral("apiKey"), QUrl::FullyDecoded), QStringLiteral("key+/="));
    // The body is compared byte for byte, so an added field or changed spacing in the JSON fails
    // here.
    EXPECT_EQ(sent.at(0).body, QByteArray("{\"SearchByPartRequest\":{\"mouserPartNumber\":\"LM358P\"}}"));
    EXPECT_EQ(sent.at(0).header("content-type"), QByteArray("application/json"));
    EXPECT_EQ(sent.at(0).header("accept"), QByteArray("application/json"));
    EXPECT_FALSE(sent.at(0).header("user-agent").startsWith("kelvora"));
}

TEST(MouserQuote, ManufacturerFilterIgnoresLetterCase)
{
    FetchEnvironment env;
    setSecretValue(QStringLiteral("mouser_api_key"), QStringLiteral("k"));
    env.server.on(kMouserPath, Reply::json(kTwoMouserParts));

    // The padded, lower-case filter must still match both Texas Instruments parts. It also narrows
    // the manufacturer list, which is why onsemi is absent below.
    const SupplierQuote ti = mouser(QStringLiteral("LM358P"), 0, QStringLiteral(" texas instruments "));
    EXPECT_EQ(ti.error, QString());
    EXPECT_EQ(ti.manufacturers, QStringList({QStringLiteral("Texas Instruments")}));
    EXPECT_EQ(ti.stock, 1234);

    // A filter that matches nothing gives the same error as an empty search, with the manufacturer
    // appended.
    const SupplierQuote none = mouser(QStringLiteral("LM358P"), 0, QStringLiteral("Analog Devices"));
    EXPECT_EQ(none.error, QStringLiteral("Mouser: no parts for LM358P from Analog Devices"));
}

TEST(MouserQuote, EveryFailureComesBackAsTheQuotesError)
{
    FetchEnvironment env;
    // Parts of the wrong type counts as an empty list, while a top-level array counts as a parse
    // error. In the row without price or stock, "1,234" with a thousands comma is not taken as a
    // stock figure, so the quote has neither value and fails.
    const struct
    {
        const char* name;
        Reply reply;
        QString error; // a prefix when it ends in ": "
    } cases[] = {
        {"unauthorised", Reply::json("{}", 401), QStringLiteral("Mouser HTTP 401: invalid mouser_api_key")},
        {"forbidden", Reply::json("{}", 403), QStringLiteral("Mouser HTTP 403: invalid mouser_api_key")},
        {"server error", Reply::json("{}", 500), QStringLiteral("Mouser HTTP 500")},
        {"not json", Reply::html("<html>maintenance</html>"), QStringLiteral("Mouser JSON parse error: ")},
        {"json array", Reply::json("[1,2]"), QStringLiteral("Mouser JSON parse error: ")},
        {"no parts", Reply::json(mouserParts("[]")), QStringLiteral("Mouser: no parts for X1")},
        {"wrong types", Reply::json(R"({"SearchResults":{"Parts":"many"}})"),
         QStringLiteral("Mouser: no parts for X1")},
        {"no price or stock", Reply::json(mouserParts(R"([{"Manufacturer":"M","Description":"kept","PriceBreaks":[],
                                      "AvailabilityInStock":"1,234"}])")),
         QStringLiteral("Mouser returned no price or stock for X1")},
        {"silent", Reply::silence(), QStringLiteral("Mouser network error: ")},
    };
    setSecretValue(QStringLiteral("mouser_api_key"), QStringLiteral("k"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Registering the path again replaces the reply of the previous row.
        env.server.on(kMouserPath, c.reply);
        // The silent row can end only when the lookup gives up, hence the short limit of 300.
        const SupplierQuote q = mouser(QStringLiteral("X1"), 300);
        if (c.error.endsWith(QLatin1String(": "))) {
            EXPECT_TRUE(q.error.startsWith(c.error)) << q.error.toStdString();
        } else {
            EXPECT_EQ(q.error, c.error);
        }
    }
    // A failed quote keeps what it read.
    env.server.on(kMouserPath, Reply::json(mouserParts(R"([{"Manufacturer":"M","Description":"kept"}])")));
    EXPECT_EQ(mouser(QStringLiteral("X1"), 0).description, QStringLiteral("kept"));

    // A key of blanks counts as no key. The recorded requests are cleared first, so the empty list
    // below shows that the lookup stopped before sending anything.
    setSecretValue(QStringLiteral("mouser_api_key"), QStringLiteral("  "));
    env.server.clearRequests();
    EXPECT_EQ(mouser(QStringLiteral("X1"), 0).error,
              QStringLiteral("Mouser API key not set (Preferences > Keys > Mouser API key)."));
    EXPECT_TRUE(env.server.requests().isEmpty());
}

TEST(DigikeyQuote, ExchangesATokenOnceAndReadsTheCutTapePricing)
{
    FetchEnvironment env;
    setDigikeyCredentials();
    env.server.on(kTokenPath, Reply::json(R"({"access_token":"tok-123","expires_in":3600})"));
    // The path is registered in its encoded form, so the lookup succeeds only if it escapes the
    // slash and the # of the part number.
    env.server.on(productPath(QStringLiteral("LM358%2FNOPB%23")), Reply::json(digikeyProduct(kVariations)));
    env.server.on(productPath(QStringLiteral("NE555")), Reply::json(digikeyProduct("[]")));

    const SupplierQuote q = digikey(QStringLiteral("LM358/NOPB#"), 0);
    EXPECT_EQ(q.error, QString());
    EXPECT_EQ(q.supplier, QStringLiteral("DigiKey"));
    EXPECT_EQ(q.stock, 42);
    EXPECT_EQ(q.productUrl, QStringLiteral("https://digikey.test/p/1"));
    EXPECT_EQ(q.description, QStringLiteral("IC OPAMP"));
    EXPECT_EQ(q.packageCase, QStringLiteral("8-DIP"));
    EXPECT_EQ(q.supplierDevicePackage, QStringLiteral("8-PDIP"));
    // The currency comes from the reply's SearchLocaleUsed, not from the NZD that the request asks
    // for.
    EXPECT_EQ(q.currency, QStringLiteral("USD"));
    EXPECT_EQ(q.priceBreaks, (QList<PriceBreak>{{1, 0.9}, {10, 0.7}}));

    const QList<standin::Request> token = env.server.requestsFor(kTokenPath);
    ASSERT_EQ(token.size(), 1);
    // The whole form body is compared, so the order of the fields matters as well as the %26 for
    // the & in the secret.
    EXPECT_EQ(token.at(0).body,
              QByteArray("client_id=client-id-1&client_secret=s3cret%26value&grant_type=client_credentials"));
    EXPECT_EQ(token.at(0).header("content-type"), QByteArray("application/x-www-form-urlencoded"));
    // value(0) gives an empty request when none was recorded, so the header checks then fail
    // instead of reading past the end of the list.
    const standin::Request product = env.server.requestsFor(productPath(QStringLiteral("LM358%2FNOPB%23"))).value(0);
    EXPECT_EQ(product.header("authorization"), QByteArray("Bearer tok-123"));
    EXPECT_EQ(product.header("x-digikey-client-id"), QByteArray("client-id-1"));
    EXPECT_EQ(product.header("x-digikey-locale-site"), QByteArray("NZ"));
    EXPECT_EQ(product.header("x-digikey-locale-language"), QByteArray("en"));
    EXPECT_EQ(product.header("x-digikey-locale-currency"), QByteArray("NZD"));

    // Within the reuse time no second token is asked for; no pricing with a known stock succeeds.
    const SupplierQuote second = digikey(QStringLiteral("NE555"), 0);
    EXPECT_EQ(second.error, QString());
    EXPECT_TRUE(second.priceBreaks.isEmpty());
    EXPECT_EQ(env.server.requestsFor(kTokenPath).size(), 1);
    qint64 left = 0;
    // The cache key is the API base URL, a bar and the client id, which keeps hosts and accounts
    // apart. validToken also writes the remaining life in milliseconds to left.
    EXPECT_FALSE(digikeyTokenCache()
                     .validToken(env.server.baseUrl().toString() + QStringLiteral("|client-id-1"),
                                 QDateTime::currentMSecsSinceEpoch(), &left)
                     .isEmpty());
    // A token announced for 3600 seconds is kept for 3540, one minute less. The lower bound leaves
    // 40 seconds for the test itself to run.
    EXPECT_GT(left, qint64(3500) * 1000);
    EXPECT_LE(left, qint64(3540) * 1000);
}

TEST(DigikeyQuote, ShortLivedTokensAreKeptFor25MinutesAndSandboxUsesItsOwnHost)
{
    FetchEnvironment env;
    standin::Server sandbox;
    // The sandbox gets a server of its own, and its address must be set before the first sandbox
    // lookup.
    setServiceBaseUrlForTesting(FetchService::DigikeySandboxApi, sandbox.baseUrl());
    setDigikeyCredentials();
    // Both hosts give identical answers, so only the requests each one recorded show where a
    // lookup went.
    for (standin::Server* s : {&env.server, &sandbox}) {
        s->on(kTokenPath, Reply::json(R"({"access_token":"short","expires_in":60})"));
        s->on(productPath(QStringLiteral("X")), Reply::json(digikeyProduct(kVariations)));
    }
    EXPECT_EQ(digikey(QStringLiteral("X"), 0).error, QString());
    qint64 left = 0;
    digikeyTokenCache().validToken(env.server.baseUrl().toString() + QStringLiteral("|client-id-1"),
                                   QDateTime::currentMSecsSinceEpoch(), &left);
    // Taking one minute off a 60-second token would leave nothing; it is kept for 1500 seconds
    // instead. The lower bound allows ten seconds of running time.
    EXPECT_GT(left, qint64(1490) * 1000);
    EXPECT_LE(left, qint64(1500) * 1000);

    // The switch is read trimmed and without regard to letter case, as "Yes " shows.
    for (const char* value : {"Yes ", "true", "1"}) {
        setSecretValue(QStringLiteral("digikey_sandbox"), QLatin1String(value));
        EXPECT_EQ(digikey(QStringLiteral("X"), 0).error, QString());
    }
    EXPECT_EQ(sandbox.requestsFor(kTokenPath).size(), 1); // one token, then reused
    // "on" is not among the values that select the sandbox, so this lookup goes to the production
    // host and the sandbox's product count stays at three.
    setSecretValue(QStringLiteral("digikey_sandbox"), QStringLiteral("on"));
    EXPECT_EQ(digikey(QStringLiteral("X"), 0).error, QString());
    EXPECT_EQ(env.server.requestsFor(kTokenPath).size(), 2); // the slot held the sandbox's token
    EXPECT_EQ(sandbox.requestsFor(productPath(QStringLiteral("X"))).size(), 3);
}

TEST(DigikeyQuote, EveryFailureComesBackAsTheQuotesError)
{
    FetchEnvironment env;
    setDigikeyCredentials();
    const QString path = productPath(QStringLiteral("P1"));
    const QByteArray okToken = R"({"access_token":"tok","expires_in":3600})";
    // Each row pairs a token reply with a product reply; where the token step fails, the product
    // reply is just a filler. An error body is quoted with its runs of white space reduced to
    // single spaces, so the line break in the 401 row disappears. An empty body gets a fixed text
    // instead, such as "(no body)".
    const struct
    {
        const char* name;
        Reply token;
        Reply product;
        QString error; // a prefix when it ends in ": "
    } cases[] = {
        {"token rejected", Reply::json("", 400), Reply::json("{}"),
         QStringLiteral("DigiKey token HTTP 400 (prod host): check client id/secret")},
        {"token error body", Reply::json("{\"error\":  \"invalid\n client\"}", 401), Reply::json("{}"),
         QStringLiteral("DigiKey token HTTP 401 (prod host): {\"error\": \"invalid client\"}")},
        {"token not json", Reply::html("<html/>"), Reply::json("{}"),
         QStringLiteral("DigiKey: no access_token in response")},
        {"token silent", Reply::silence(), Reply::json("{}"), QStringLiteral("DigiKey token network error: ")},
        {"product 401", Reply::json(okToken), Reply::json("", 401),
         QStringLiteral("DigiKey lookup HTTP 401: token rejected")},
        {"product 403 body", Reply::json(okToken), Reply::json("denied", 403),
         QStringLiteral("DigiKey lookup HTTP 403: denied")},
        {"product 404", Reply::json(okToken), Reply::json("{}", 404), QStringLiteral("DigiKey: no product for P1")},
        {"product 500", Reply::json(okToken), Reply::json("", 500),
         QStringLiteral("DigiKey lookup HTTP 500: (no body)")},
        {"product not json", Reply::json(okToken), Reply::html("<html/>"),
         QStringLiteral("DigiKey: empty product for P1")},
        {"product silent", Reply::json(okToken), Reply::silence(), QStringLiteral("DigiKey lookup network error: ")},
        {"no price or stock", Reply::json(okToken),
         Reply::json(R"({"Product":{"Description":{"ProductDescription":"d"},"ProductVariations":"x"}})"),
         QStringLiteral("DigiKey returned no price or stock for P1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a token cached by an earlier row would be reused and the token reply of
        // the current row would not be asked for.
        digikeyTokenCache().clear();
        env.server.on(kTokenPath, c.token);
        env.server.on(path, c.product);
        const SupplierQuote q = digikey(QStringLiteral("P1"), 300);
        if (c.error.endsWith(QLatin1String(": "))) {
            EXPECT_TRUE(q.error.startsWith(c.error)) << q.error.toStdString();
        } else {
            EXPECT_EQ(q.error, c.error);
        }
    }

    // A rejected token is forgotten, so the next lookup asks for a new one.
    digikeyTokenCache().clear();
    // The table left token requests behind, and the count of two below is meant for the next two
    // lookups alone.
    env.server.clearRequests();
    env.server.on(kTokenPath, Reply::json(okToken));
    env.server.on(path, Reply::json("", 401));
    digikey(QStringLiteral("P1"), 0);
    digikey(QStringLiteral("P1"), 0);
    EXPECT_EQ(env.server.requestsFor(kTokenPath).size(), 2);

    // Every product answer is kept beside the configuration, failures included.
    EXPECT_EQ(readFile(env.configFolder() + QStringLiteral("/digikey_last_response.json")), QByteArray());
    env.server.on(path, Reply::json(R"({"Product":{}})", 200));
    digikey(QStringLiteral("P1"), 0);
    // Both sides are parsed first, so the check does not depend on how the JSON is laid out.
    EXPECT_EQ(QJsonDocument::fromJson(readFile(env.configFolder() + QStringLiteral("/digikey_last_response.json"))),
              QJsonDocument::fromJson(R"({"Product":{}})"));

    // The client id stays set: one missing half of the pair is enough to refuse the lookup.
    setSecretValue(QStringLiteral("digikey_client_secret"), QString());
    EXPECT_EQ(digikey(QStringLiteral("P1"), 0).error,
              QStringLiteral("DigiKey API credentials not set (Preferences > Keys > DigiKey client id / secret)."));
}

TEST(DigikeyQuote, LookupsOnSeveralThreadsShareTheOneToken)
{
    FetchEnvironment env;
    setDigikeyCredentials();
    env.server.on(kTokenPath, Reply::json(R"({"access_token":"shared","expires_in":3600})"));
    env.server.on(productPath(QStringLiteral("T1")), Reply::json(digikeyProduct(kVariations)));
    // One lookup first, so that the threads find a token to share.
    ASSERT_EQ(digikey(QStringLiteral("T1"), 0).error, QString());

    // Each thread appends to its own list, so the lists need no lock. They are read only after the
    // threads have been waited for, and the checks stay on the main thread.
    QList<QString> errors[3];
    std::vector<std::unique_ptr<QThread>> threads;
    for (QList<QString>& out : errors) {
        threads.emplace_back(QThread::create([&out] {
            for (int i = 0; i < 5; ++i)
                out.append(digikey(QStringLiteral("T1"), 0).error);
        }));
        threads.back()->start();
    }
    for (auto& t : threads) {
        ASSERT_TRUE(t->wait(60000));
    }
    for (const QList<QString>& out : errors) {
        // Comparing with five empty strings checks two things at once: each thread finished its
        // five lookups, and none of them reported an error.
        EXPECT_EQ(out, QList<QString>(5, QString()));
    }
    // Sixteen lookups, one before the threads and fifteen on them, must have led to a single token
    // request.
    EXPECT_EQ(env.server.requestsFor(kTokenPath).size(), 1);
    for (const standin::Request& r : env.server.requestsFor(productPath(QStringLiteral("T1")))) {
        EXPECT_EQ(r.header("authorization"), QByteArray("Bearer shared"));
    }
}
