// Every answer is read under the cap of its kind and within its time limit: an answer announced
// as 1 GiB, one that never ends and one that trickles forever, through each way the fetch
// subsystem reads from the network or a browser. The stand-in makes the bodies as it sends them.
#include "fetch/configdir.h"
#include "fetch/cseprovider.h"
#include "fetch/headlessbrowser.h"
#include "fetch/mousermpnlookup.h"
#include "fetch/responselimits.h"
#include "fetch/secretsstore.h"
#include "fetch/supplierquote.h"
#include "fetch/webfetcher.h"
#include "helpers_fetch.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

#include <sys/resource.h>

using namespace fetchtest;
using standin::Reply;

namespace {

// The readers ask at these three paths. The first test answers on all of them alike, so a reader
// needs no note of which one it uses.
const QString kMouser = QStringLiteral("/api/v1.0/search/partnumber");
const QString kCse = QStringLiteral("/ga/model.php");
const QString kPage = QStringLiteral("/page");
// A trickle is ended by this time limit; answers over a cap get far longer, so that only the cap
// can end them even on a loaded machine.
constexpr int kTrickleLimitMs = 1500;
constexpr int kCapLimitMs = 60000;

QUrl pageUrl(const FetchEnvironment& env)
{
    QUrl url = env.server.baseUrl();
    url.setPath(kPage);
    return url;
}

// One way of reading an answer; returns the failure it reports.
struct ReadPath
{
    const char* name;
    // The expected cap and message texts are worked out from this kind, so it has to be the kind
    // that the reader asks with.
    ResponseKind kind;
    std::function<QString(FetchEnvironment&, int timeLimitMs)> read;
};

// Argument 1 of the signal is the body and argument 2 the error. If no signal comes, spy.value(0)
// is an empty list and the returned error is empty, which the caller's check for a non-empty error
// then reports.
QString webGet(FetchEnvironment& env, int timeLimitMs)
{
    WebFetcher fetcher;
    fetcher.setTimeoutMs(timeLimitMs);
    QSignalSpy spy(&fetcher, &WebFetcher::finished);
    fetcher.get(pageUrl(env), ResponseKind::HtmlPage);
    EXPECT_TRUE(waitUntil([&] { return spy.size() == 1; }, kCapLimitMs));
    // An answer ended by its time limit may still bring the few bytes that had come, but what was
    // read on the way to a cap must not be handed on.
    EXPECT_TRUE(spy.value(0).value(1).toByteArray().isEmpty() || spy.value(0).value(1).toByteArray().size() < 4096);
    return spy.value(0).value(2).toString();
}

QString webDownload(FetchEnvironment& env, int timeLimitMs)
{
    WebFetcher fetcher;
    fetcher.setTimeoutMs(timeLimitMs);
    QSignalSpy spy(&fetcher, &WebFetcher::downloadFinished);
    const QString target = env.path(QStringLiteral("sheets/d.pdf"));
    fetcher.download(pageUrl(env), target, ResponseKind::Datasheet);
    EXPECT_TRUE(waitUntil([&] { return spy.size() == 1; }, kCapLimitMs));
    // A refused download leaves nothing under the target name, not even a part of the answer.
    EXPECT_FALSE(QFileInfo::exists(target));
    return spy.value(0).value(2).toString();
}

// The environment parameter has no name because it is not used; it is there to fit the signature
// of ReadPath::read.
QString mouserQuote(FetchEnvironment&, int timeLimitMs)
{
    setSecretValue(QStringLiteral("mouser_api_key"), QStringLiteral("k"));
    return mouser(QStringLiteral("P"), timeLimitMs).error;
}

QString cseBundle(FetchEnvironment& env, int timeLimitMs)
{
    // Without both secrets the fetch would end before it sends a request, and the answer under
    // test would never be read.
    setSecretValue(QStringLiteral("cse_username"), QStringLiteral("u"));
    setSecretValue(QStringLiteral("cse_password"), QStringLiteral("p"));
    CseProvider provider;
    provider.setDownloadTimeoutMs(timeLimitMs);
    provider.symbolsDir = env.path(QStringLiteral("symbols"));
    // With a part id given, the fetch needs no scraper and goes straight to the bundle download.
    provider.csePartId = QStringLiteral("1");
    ResultRecorder recorder(&provider);
    provider.fetch(QStringLiteral("P"));
    EXPECT_TRUE(recorder.waitFor(1, kCapLimitMs));
    // The folder itself must be missing, so a refused bundle may not even create it.
    EXPECT_FALSE(QFileInfo::exists(provider.symbolsDir));
    return recorder.results.value(0).error;
}

} // namespace

TEST(BoundedResponses, EveryReaderRefusesAnAnswerOverItsCapAndEndsANeverEndingOne)
{
    const ReadPath paths[] = {
        {"web page", ResponseKind::HtmlPage, webGet},
        {"datasheet download", ResponseKind::Datasheet, webDownload},
        {"Mouser quote", ResponseKind::ApiJson, mouserQuote},
        {"CSE bundle", ResponseKind::ZipBundle, cseBundle},
    };
    const struct
    {
        const char* name;
        // Reply::stream takes the size of the body and then the announced length; -1 means a body
        // without end and an answer without a length.
        Reply reply;
        bool overCap; // else the time limit ends it
    } answers[] = {
        {"announced as 1 GiB", Reply::stream(qint64(1) << 30, qint64(1) << 30, "application/zip"), true},
        {"never ending, unannounced", Reply::stream(-1, -1, "application/zip"), true},
        {"a trickle that never ends", Reply::trickle(), false},
    };
    for (const ReadPath& path : paths) {
        for (const auto& answer : answers) {
            SCOPED_TRACE(std::string(path.name) + ", " + answer.name);
            // A new environment for each of the twelve rounds keeps the files and answers of one
            // round from deciding the checks of the next.
            FetchEnvironment env;
            for (const QString& at : {kMouser, kCse, kPage})
                env.server.on(at, answer.reply);
            const QString error = path.read(env, answer.overCap ? kCapLimitMs : kTrickleLimitMs);
            EXPECT_FALSE(error.isEmpty());
            // The message names the limit it hit.
            EXPECT_EQ(error.contains(overCapText(path.kind)), answer.overCap) << error.toStdString();
            // Comparing with overCap checks both ways: the two large answers must name the cap,
            // and the trickle must not, so a time-out reported as an answer over the cap fails as
            // well.
            EXPECT_EQ(error.contains(byteLimitText(responseCap(path.kind))), answer.overCap) << error.toStdString();
        }
    }
}

// The cap itself is still allowed: an answer of exactly cap bytes arrives whole, and one of cap +
// 1 bytes is refused.
TEST(BoundedResponses, AnAnswerJustUnderTheCapIsRead)
{
    FetchEnvironment env;
    const qint64 cap = responseCap(ResponseKind::HtmlPage);
    env.server.on(kPage, Reply::stream(cap, cap, "text/html"));
    WebFetcher fetcher;
    QSignalSpy spy(&fetcher, &WebFetcher::finished);
    fetcher.get(pageUrl(env), ResponseKind::HtmlPage);
    ASSERT_TRUE(waitUntil([&] { return spy.size() == 1; }));
    EXPECT_EQ(spy.value(0).value(2).toString(), QString());
    EXPECT_EQ(spy.value(0).value(1).toByteArray().size(), cap);

    // One byte more, without a length to warn: refused once the running total passes the cap.
    env.server.on(kPage, Reply::stream(cap + 1, -1, "text/html"));
    // The same fetcher and spy go on after the first answer, so the second result is entry 1 and
    // the wait is for a count of 2.
    fetcher.get(pageUrl(env), ResponseKind::HtmlPage);
    ASSERT_TRUE(waitUntil([&] { return spy.size() == 2; }));
    EXPECT_EQ(spy.value(1).value(2).toString(), overCapText(ResponseKind::HtmlPage));
}

TEST(BoundedResponses, ABrowserThatNeverStopsWritingIsCutAtTheRenderedPageCap)
{
    FetchEnvironment env;
    const QString browser = env.path(QStringLiteral("endless-browser"));
    // The exec puts cat in the place of the shell, so the process that was started is itself the
    // one that writes, and ending it ends the output.
    ASSERT_TRUE(writeFile(browser, "#!/bin/sh\nexec /bin/cat /dev/zero\n"));
    QFile(browser).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    HeadlessBrowser headless;
    headless.browserPath = browser;
    headless.timeoutMs = 20000;
    const HeadlessBrowser::Result r = headless.render(QStringLiteral("https://example.test/"));
    EXPECT_FALSE(r.ok);
    // What was read before the cut is dropped, so a caller cannot take a truncated page for a
    // whole one.
    EXPECT_TRUE(r.dom.isEmpty());
    EXPECT_EQ(r.error, overCapText(ResponseKind::RenderedPage));
}

TEST(BoundedResponses, ABrowserThatFloodsItsErrorOutputKeepsOnlyItsHead)
{
    // On Linux ru_maxrss is the highest resident size of the process so far, in KiB. It never
    // falls, so the difference of two readings shows how far the work between them raised the
    // peak.
    const auto peakKiB = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return qint64(usage.ru_maxrss);
    };
    FetchEnvironment env;
    // The script's head passes on 268435456 zero bytes, which is 256 * 1024 * 1024, and tr turns
    // each into an "e" on the error output. Standard output stays empty.
    const QString browser = env.path(QStringLiteral("noisy-browser"));
    // 256 MiB of complaints and no page.
    ASSERT_TRUE(
        writeFile(browser, "#!/bin/sh\n/usr/bin/head -c 268435456 /dev/zero | /usr/bin/tr '\\0' e >&2\nexit 0\n"));
    QFile(browser).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    HeadlessBrowser headless;
    headless.browserPath = browser;
    headless.timeoutMs = 60000;
    // The peak may rise by less than 64 << 10 = 65536 KiB, that is 64 MiB. Holding all 256 MiB of
    // error output in memory would go far past that.
    const qint64 before = peakKiB();
    const HeadlessBrowser::Result r = headless.render(QStringLiteral("https://example.test/"));
    EXPECT_FALSE(r.ok);
    // The message quotes 200 characters of the error output, however much was written.
    EXPECT_EQ(r.error, QStringLiteral("headless render produced empty DOM (stderr: %1)").arg(QString(200, 'e')));
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer holds freed blocks back for a while, so its peak says nothing here.
    EXPECT_LT(peakKiB() - before, 64 << 10);
#endif
}

TEST(BoundedResponses, ALoggedAnswerIsCutInItsFileAndInTheTrace)
{
    FetchEnvironment env;
    setSecretValue(QStringLiteral("mouser_api_key"), QStringLiteral("k"));
    // 2 << 20 is 2097152 bytes, so the answer has to be cut for the log while the lookup still
    // parses it whole and finds its one manufacturer.
    const QByteArray description(2 << 20, 'd');
    env.server.on(kMouser,
                  Reply::json(R"({"Errors":[],"SearchResults":{"Parts":[{"Manufacturer":"Maker",)"
                              R"("Description":")" +
                              description + R"("}]}})"));
    StdoutCapture out;
    const MouserMpnLookup::Result r = MouserMpnLookup::lookupBlocking(QStringLiteral("P"), 0, 10000);
    EXPECT_EQ(r.error, QString());
    EXPECT_EQ(r.candidates, QStringList({QStringLiteral("Maker")}));
    const QString dump = env.configFolder() + QStringLiteral("/mouser_last_response.json");
    ASSERT_TRUE(QFileInfo::exists(dump));
    // The 100 bytes on top leave room for the closing note, whose end is checked next.
    EXPECT_LE(QFileInfo(dump).size(), kMaxResponseDumpBytes + 100);
    EXPECT_TRUE(readFile(dump).endsWith(" bytes\n"));
    const QStringList pieces = out.text().split(QLatin1Char('\n')).filter(QStringLiteral("[Mouser-full-json] ("));
    // The filter keeps the lines that carry the tag, so the size is the number of pieces traced,
    // not of all lines printed.
    EXPECT_LE(pieces.size(), 65);
    EXPECT_TRUE(out.text().contains(QStringLiteral("more pieces not shown)")));
}
