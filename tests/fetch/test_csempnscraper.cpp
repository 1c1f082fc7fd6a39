// The CSE part-page scraper with a scripted page in place of the browser, its page helpers, the
// part-id cache and the web engine helper's path.
#include "fetch/cachebounds.h"
#include "fetch/configdir.h"
#include "fetch/csempnscraper.h"
#include "fetch/csepartidcache.h"
#include "helpers_fetch.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

using namespace fetchtest;

namespace {

// What the scripted pages of one test do and saw: every load succeeds (or not) and each read of
// the HTML returns the next text of the list (the last one again when the list runs out).
struct PageScript
{
    // The texts are handed out in this order over all loads of a test, so a retry goes on where
    // the first page stopped.
    QStringList htmls;
    bool loadOk = true;
    QList<QUrl> loads;
    // Counts on past the end of the list; requestHtml() does the limiting.
    int reads = 0;
};

// Both answers go through a zero timer, so they arrive from the event loop after the call has
// returned, as a browser's would. With the page as the timer's context, an answer still pending
// when the page is destroyed is dropped.
class ScriptedPage : public ScraperPage
{
public:
    explicit ScriptedPage(std::shared_ptr<PageScript> script)
        : script(std::move(script))
    { }
    void load(const QUrl& url) override
    {
        script->loads.append(url);
        QTimer::singleShot(0, this, [this] { emit loadFinished(script->loadOk); });
    }
    void requestHtml(std::function<void(const QString&)> done) override
    {
        // With two texts, reads 0, 1 and 2 give entries 0, 1 and 1. An empty list gives index -1
        // and so an empty page.
        const int i = std::min<int>(script->reads++, int(script->htmls.size()) - 1);
        const QString html = i >= 0 ? script->htmls.at(i) : QString();
        QTimer::singleShot(0, this, [done, html] { done(html); });
    }

private:
    std::shared_ptr<PageScript> script;
};

// The factory keeps its own reference to the script, so every page it makes shares one list and
// one set of counters, and the returned pointer lets the test look at them after the pages are
// gone.
std::shared_ptr<PageScript> useScriptedPages(const QStringList& htmls, bool loadOk = true)
{
    auto script = std::make_shared<PageScript>();
    script->htmls = htmls;
    script->loadOk = loadOk;
    CseMpnScraper::setPageFactoryForTesting([script] { return std::make_unique<ScriptedPage>(script); });
    return script;
}

// One text is recognised as a challenge; the other is no challenge and matches neither id pattern,
// which is what leads to a retry.
const QString kChallenge = QStringLiteral("<title>Just a moment...</title>");
const QString kNoId = QStringLiteral("<html><body>Part page without an id</body></html>");

} // namespace

TEST(CseScraperPage, FindsThePartIdAndRecognisesChallengePages)
{
    // The first row holds both patterns and partID= wins; where a pattern matches twice, the first
    // match counts, 12 and not 34. The last row shows that letter case and the double quotes
    // matter, so it yields no id and no pattern.
    const struct
    {
        QString html;
        QString partId;
        QString pattern;
    } cases[] = {
        {QStringLiteral("<a href=\"/ga/model.php?partID=77\">x</a> data-samac-id=\"88\""), QStringLiteral("77"),
         QStringLiteral("partID=(\\d+)")},
        {QStringLiteral("<div data-samac-id=\"88\"></div><div data-samac-id=\"99\"></div>"), QStringLiteral("88"),
         QStringLiteral("data-samac-id=\"(\\d+)\"")},
        {QStringLiteral("partID=12 partID=34"), QStringLiteral("12"), QStringLiteral("partID=(\\d+)")},
        {QStringLiteral("partid=12 data-samac-id='5'"), QString(), QString()},
    };
    for (const auto& c : cases) {
        const CseMpnScraper::PartIdMatch m = CseMpnScraper::extractPartId(c.html);
        EXPECT_EQ(m.partId, c.partId) << c.html.toStdString();
        EXPECT_EQ(m.pattern, c.pattern);
    }
    // The challenge texts are matched without regard to case, unlike the id patterns above.
    EXPECT_TRUE(CseMpnScraper::looksLikeCloudflareChallenge(QStringLiteral("JUST A MOMENT")));
    EXPECT_TRUE(CseMpnScraper::looksLikeCloudflareChallenge(QStringLiteral("<div class=\"cf-turnstile\">")));
    EXPECT_TRUE(
        CseMpnScraper::looksLikeCloudflareChallenge(QStringLiteral("src=\"https://challenges.cloudflare.com/x\"")));
    EXPECT_FALSE(CseMpnScraper::looksLikeCloudflareChallenge(kNoId));

    // Each word gets one capital and the rest in lower case, even an acronym such as AVX; "&"
    // becomes "And", outer blanks go, and a blank name becomes empty. The scraper retries only
    // when this spelling differs from the one it was given.
    EXPECT_EQ(CseMpnScraper::normalizeManufacturer(QStringLiteral("TEXAS INSTRUMENTS")),
              QStringLiteral("Texas Instruments"));
    EXPECT_EQ(CseMpnScraper::normalizeManufacturer(QStringLiteral("AVX Corp")), QStringLiteral("Avx Corp"));
    EXPECT_EQ(CseMpnScraper::normalizeManufacturer(QStringLiteral(" Rohm & Haas ")), QStringLiteral("Rohm And Haas"));
    EXPECT_EQ(CseMpnScraper::normalizeManufacturer(QStringLiteral("  ")), QString());

    FetchEnvironment env;
    // The "/" inside the MPN has to become %2F, or it would split the name into two path segments
    // and shift the manufacturer by one.
    const QUrl url = CseMpnScraper::partViewUrl(QStringLiteral("LM358 /NOPB"), QStringLiteral("Texas Instruments"));
    EXPECT_EQ(url.toString(QUrl::FullyEncoded),
              env.server.baseUrl().toString() + QStringLiteral("/part-view/LM358%20%2FNOPB/Texas%20Instruments"));
}

// The first search goes through the page and leaves its id in the cache; the second is answered
// from there, which the unchanged number of loads proves.
TEST(CseScraper, ReadsTheIdAfterSettlingAndStoresItInTheCache)
{
    FetchEnvironment env;
    const auto script = useScriptedPages({QStringLiteral("<a href=\"model.php?partID=4242\">")});
    StdoutCapture out;
    QString error;
    const std::optional<QString> id =
        CseMpnScraper::resolveBlocking(QStringLiteral("LM358P"), QStringLiteral("Texas Instruments"), 10, 5000, &error);
    ASSERT_TRUE(id) << error.toStdString();
    EXPECT_EQ(*id, QStringLiteral("4242"));
    ASSERT_EQ(script->loads.size(), 1);
    EXPECT_EQ(script->loads.first(),
              CseMpnScraper::partViewUrl(QStringLiteral("LM358P"), QStringLiteral("Texas Instruments")));
    EXPECT_TRUE(out.text().contains(QStringLiteral("  [CSE-scraper] partID=4242 matched by partID=(\\d+)")));
    // The manufacturer is asked for in capitals on purpose: the cache key holds it in lower case,
    // so both spellings meet.
    EXPECT_EQ(cachedCsePartId(QStringLiteral("LM358P"), QStringLiteral("TEXAS INSTRUMENTS")), QStringLiteral("4242"));

    // A second search for the pair loads no page.
    StdoutCapture again;
    EXPECT_EQ(CseMpnScraper::resolveBlocking(QStringLiteral("LM358P"), QStringLiteral("Texas Instruments"), 10, 5000),
              std::optional<QString>(QStringLiteral("4242")));
    EXPECT_EQ(script->loads.size(), 1);
    EXPECT_TRUE(again.text().contains(QStringLiteral("partID cache HIT for LM358P / Texas Instruments -> 4242")));
}

TEST(CseScraper, ChallengeAndMissingIdsEndAsTheirReasons)
{
    FetchEnvironment env;
    const struct
    {
        const char* name;
        QStringList htmls;
        bool loadOk;
        QString manufacturer;
        // An empty value means that the scraper must fail with the reason below; otherwise it must
        // find this id.
        std::optional<QString> id;
        QString reason;
        // Two loads mean that the retry took place. In the "load fails" row TI would normalise to
        // Ti, so its single load shows that a failed load is not retried, only a page without an
        // id.
        int loads;
    } cases[] = {
        // The challenge gets one longer wait; a manufacturer already in its normal spelling gets no retry.
        {"challenge stays",
         {kChallenge},
         true,
         QStringLiteral("Texas Instruments"),
         std::nullopt,
         QStringLiteral("Cloudflare interstitial did not clear within settle window (body still contains 'Just a "
                        "moment' / Turnstile)"),
         1},
        {"challenge clears",
         {kChallenge, QStringLiteral("partID=5")},
         true,
         QStringLiteral("Texas Instruments"),
         QStringLiteral("5"),
         QString(),
         1},
        {"no id",
         {kNoId},
         true,
         QStringLiteral("Texas Instruments"),
         std::nullopt,
         QStringLiteral("CSE page format may have changed -- neither partID= nor data-samac-id pattern matched in "
                        "%1B body")
             .arg(kNoId.size()),
         1},
        // One retry with the normalised manufacturer, which finds the id.
        {"retry finds",
         {kNoId, QStringLiteral("data-samac-id=\"31\"")},
         true,
         QStringLiteral("TEXAS INSTRUMENTS"),
         QStringLiteral("31"),
         QString(),
         2},
        {"retry challenged",
         {kNoId, kChallenge, kChallenge},
         true,
         QStringLiteral("TEXAS INSTRUMENTS"),
         std::nullopt,
         QStringLiteral("Cloudflare interstitial did not clear within settle window (body still contains 'Just a "
                        "moment' / Turnstile)"),
         2},
        {"load fails",
         {kNoId},
         false,
         QStringLiteral("TI"),
         std::nullopt,
         QStringLiteral("page load failed (network error)"),
         1},
    };
    // Take "retry challenged": the first page has no id, so a second load follows with the
    // normalised name. That page reads as a challenge, is read again after the longer wait, is
    // still a challenge, and the scraper fails after two loads and three reads.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto script = useScriptedPages(c.htmls, c.loadOk);
        // The first five characters of the row's name go into the MPN, so "retry finds" asks for
        // "MPN-retry" and "no id" for "MPN-no id", with a blank that has to survive in the URL.
        const QString mpn = QStringLiteral("MPN-") + QLatin1String(c.name).left(5);
        CseMpnScraper scraper(CseMpnScraper::partViewUrl(mpn, c.manufacturer), 5, 10000);
        // Shortens the extra wait for a challenge to 20 ms, far inside the budget of 10000 ms, so
        // the budget does not end a row.
        scraper.setChallengeSettleMs(20);
        QSignalSpy found(&scraper, &CseMpnScraper::partIdFound);
        QSignalSpy failed(&scraper, &CseMpnScraper::failed);
        scraper.start();
        ASSERT_TRUE(waitUntil([&] { return found.size() + failed.size() > 0; }));
        QTest::qWait(50); // nothing more may follow
        // Counting both signals together also catches a scraper that reports an id and a failure
        // for one start.
        EXPECT_EQ(found.size() + failed.size(), 1);
        if (c.id) {
            EXPECT_EQ(found.value(0).value(0).toString(), *c.id);
        } else {
            EXPECT_EQ(failed.value(0).value(0).toString(), c.reason);
        }
        EXPECT_EQ(script->loads.size(), c.loads);
        if (c.loads == 2) {
            EXPECT_EQ(script->loads.at(1), CseMpnScraper::partViewUrl(mpn, QStringLiteral("Texas Instruments")));
        }
    }
}

// The first page has no id, and "TI INC" normalises to "Ti Inc", so a retry follows and meets a
// challenge. The wait for that is set to 60000 ms, so only the budget of 300 ms, running since the
// start, can end the scraper in time.
TEST(CseScraper, TheBudgetCountsFromTheFirstStartAndCoversTheRetry)
{
    FetchEnvironment env;
    const auto script = useScriptedPages({kNoId, kChallenge});
    // An MPN with an encoded "/" keeps it when the scraper reads the pair back from its URL.
    CseMpnScraper scraper(CseMpnScraper::partViewUrl(QStringLiteral("LM358/NOPB"), QStringLiteral("TI INC")), 5, 300);
    scraper.setChallengeSettleMs(60000);
    QSignalSpy failed(&scraper, &CseMpnScraper::failed);
    scraper.start();
    ASSERT_TRUE(waitUntil([&] { return !failed.isEmpty(); }));
    EXPECT_EQ(failed.first().first().toString(),
              QStringLiteral("overall timeout (300 ms) reached before partID extracted"));
    ASSERT_EQ(script->loads.size(), 2);
    EXPECT_EQ(script->loads.at(1), CseMpnScraper::partViewUrl(QStringLiteral("LM358/NOPB"), QStringLiteral("Ti Inc")));
}

TEST(CseScraper, ResolveNeedsBothNamesAndReportsTheScrapersReason)
{
    FetchEnvironment env;
    // Stored under the MPN alone, this id would be found by a cache lookup. The search must refuse
    // all the same, since the names are checked first.
    storeCsePartId(QStringLiteral("X1"), QString(), QStringLiteral("9"));
    QString error;
    EXPECT_FALSE(CseMpnScraper::resolveBlocking(QStringLiteral("X1"), QString(), 10, 1000, &error));
    EXPECT_EQ(error, QStringLiteral("MPN and manufacturer both required"));

    useScriptedPages({kNoId}, false);
    EXPECT_FALSE(CseMpnScraper::resolveBlocking(QStringLiteral("X2"), QStringLiteral("Maker"), 10, 1000, &error));
    EXPECT_EQ(error, QStringLiteral("page load failed (network error)"));
    // A failed search leaves nothing in the cache, so the next one for the pair asks the page
    // again.
    EXPECT_EQ(cachedCsePartId(QStringLiteral("X2"), QStringLiteral("Maker")), QString());
}

TEST(CsePartIdCache, KeysByMpnAndManufacturerWithTheMpnAloneAsFallback)
{
    FetchEnvironment env;
    EXPECT_EQ(csePartIdCachePath(), env.configFolder() + QStringLiteral("/cse_partid_cache.json"));
    // Both parts are trimmed, but only the manufacturer is put in lower case. Without a
    // manufacturer the key is the MPN with no "|".
    EXPECT_EQ(csePartIdCacheKey(QStringLiteral(" LM358P "), QStringLiteral(" Texas Instruments ")),
              QStringLiteral("LM358P|texas instruments"));
    EXPECT_EQ(csePartIdCacheKey(QStringLiteral("LM358P"), QStringLiteral("  ")), QStringLiteral("LM358P"));

    // Forgetting on a missing file writes nothing.
    forgetCsePartId(QStringLiteral("LM358P"), QStringLiteral("TI"));
    EXPECT_FALSE(QFileInfo::exists(csePartIdCachePath()));

    // Each store writes two keys, the pair and the MPN alone. After both stores the pairs hold 111
    // and 222, and the MPN alone holds 222, the latest.
    storeCsePartId(QStringLiteral("LM358P"), QStringLiteral("Texas Instruments"), QStringLiteral(" 111 "));
    storeCsePartId(QStringLiteral("LM358P"), QStringLiteral("onsemi"), QStringLiteral("222"));
    EXPECT_EQ(cachedCsePartId(QStringLiteral("LM358P  "), QStringLiteral("TEXAS INSTRUMENTS")), QStringLiteral("111"));
    // An unknown manufacturer falls back to the id under the MPN alone, so the answer may belong
    // to another maker's part.
    EXPECT_EQ(cachedCsePartId(QStringLiteral("LM358P"), QStringLiteral("Never Seen")), QStringLiteral("222"));
    EXPECT_EQ(cachedCsePartId(QStringLiteral("LM358P"), QString()), QStringLiteral("222"));
    // The MPN is compared with its case, so the lower-case spelling finds neither the pair nor the
    // fallback.
    EXPECT_EQ(cachedCsePartId(QStringLiteral("lm358p"), QStringLiteral("onsemi")), QString());
    EXPECT_EQ(cachedCsePartId(QStringLiteral(" "), QStringLiteral("onsemi")), QString());

    // Forgetting a pair also removes the key of the MPN alone, or the fallback would go on
    // returning the forgotten id. The pair of the other manufacturer stays.
    forgetCsePartId(QStringLiteral("LM358P"), QStringLiteral("onsemi"));
    const QJsonObject cache = loadCsePartIdCache();
    // The empty key is not a part: it holds the object with the store times, and keys() sorts it
    // first.
    EXPECT_EQ(cache.keys(), QStringList({QString(), QStringLiteral("LM358P|texas instruments")}));

    // A pair without manufacturer is stored, and forgotten, under the MPN key alone.
    storeCsePartId(QStringLiteral("NE555"), QString(), QStringLiteral("3"));
    EXPECT_EQ(loadCsePartIdCache().value(QStringLiteral("NE555")).toString(), QStringLiteral("3"));
    forgetCsePartId(QStringLiteral("NE555"), QString());
    EXPECT_FALSE(loadCsePartIdCache().contains(QStringLiteral("NE555")));

    // A file that is not a JSON object reads as empty and is replaced at the next store.
    ASSERT_TRUE(writeFile(csePartIdCachePath(), "[1,2,3]"));
    EXPECT_TRUE(loadCsePartIdCache().isEmpty());
    storeCsePartId(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("7"));
    EXPECT_EQ(loadCsePartIdCache().keys(), QStringList({QString(), QStringLiteral("A"), QStringLiteral("A|b")}));
}

TEST(CsePartIdCache, KeepsTheNewestKeysWithinItsBound)
{
    FetchEnvironment env;
    // A full file from before store times were kept, but for one key stored lately.
    QJsonObject cache;
    // Five digits with leading zeros make the order of the keys the order of the numbers, which
    // decides who goes first among keys without a time.
    for (int i = 0; i < kMaxCsePartIdCacheKeys; ++i)
        cache.insert(QStringLiteral("P%1").arg(i, 5, 10, QLatin1Char('0')), QString::number(i));
    cache.insert(QString(), QJsonObject{{QStringLiteral("P00000"), 5e12}});
    ASSERT_TRUE(writeFile(csePartIdCachePath(), QJsonDocument(cache).toJson()));

    // The store adds NEW and NEW|maker to a full cache, so two keys have to go. P00000 has a time
    // and stays; P00001 and P00002 are the first of those without one and are dropped; P00003 is
    // kept.
    storeCsePartId(QStringLiteral("NEW"), QStringLiteral("Maker"), QStringLiteral("9"));
    const QJsonObject written = loadCsePartIdCache();
    EXPECT_EQ(written.size(), kMaxCsePartIdCacheKeys + 1); // with the times
    EXPECT_EQ(cachedCsePartId(QStringLiteral("NEW"), QStringLiteral("maker")), QStringLiteral("9"));
    EXPECT_EQ(cachedCsePartId(QStringLiteral("NEW"), QString()), QStringLiteral("9"));
    EXPECT_EQ(cachedCsePartId(QStringLiteral("P00000"), QString()), QStringLiteral("0"));
    EXPECT_FALSE(written.contains(QStringLiteral("P00001")));
    EXPECT_FALSE(written.contains(QStringLiteral("P00002")));
    EXPECT_TRUE(written.contains(QStringLiteral("P00003")));
    const QJsonObject times = written.value(QString()).toObject();
    // Old keys that stay are not given a time by the rewrite, so they remain the first to go at
    // later stores.
    EXPECT_EQ(times.keys(),
              (QStringList{QStringLiteral("NEW"), QStringLiteral("NEW|maker"), QStringLiteral("P00000")}));
}

TEST(WebEngineHelper, TheEnvironmentWinsAndAnEmptyValueCountsAsUnset)
{
    FetchEnvironment env;
    env.setEnv("QTWEBENGINEPROCESS_PATH", "/opt/custom/QtWebEngineProcess");
    EXPECT_EQ(ensureWebEngineProcessPath(), QStringLiteral("/opt/custom/QtWebEngineProcess"));
    env.setEnv("QTWEBENGINEPROCESS_PATH", "");
    // The result depends on the machine: the helper may or may not be installed at one of the
    // known places, so both outcomes are checked.
    const QString found = ensureWebEngineProcessPath();
    const QStringList known = {
        QStringLiteral("/usr/lib/qt6/libexec/QtWebEngineProcess"),
        QStringLiteral("/usr/lib/x86_64-linux-gnu/qt6/libexec/QtWebEngineProcess"),
        QStringLiteral("/usr/libexec/qt6/QtWebEngineProcess"),
        QStringLiteral("/opt/qt6/libexec/QtWebEngineProcess"),
    };
    // An empty result is right only if none of the known files exists, and then the variable stays
    // empty.
    if (found.isEmpty()) {
        for (const QString& path : known) {
            EXPECT_FALSE(QFileInfo::exists(path));
        }
        EXPECT_EQ(qgetenv("QTWEBENGINEPROCESS_PATH"), QByteArray());
    } else {
        EXPECT_TRUE(known.contains(found));
        // A path that was found is also put into the environment, where the web engine looks for
        // it.
        EXPECT_EQ(qEnvironmentVariable("QTWEBENGINEPROCESS_PATH"), found);
    }
    EXPECT_EQ(cseScrapeSettleMs(), 2000);
}
