// The DigiKey page provider against the stand-in, and the headless browser with stand-in
// executables in place of Chromium.
#include "fetch/digikeyprovider.h"
#include "fetch/headlessbrowser.h"
#include "fetch/secretsstore.h"
#include "fetch/webfetcher.h"
#include "helpers_fetch.h"

#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace fetchtest;
using standin::Reply;

namespace {

const QString kSearch = QStringLiteral("/en/products/result");

// A shell script standing in for the browser: records its arguments, then runs `body`.
QString fakeBrowser(const FetchEnvironment& env, const QString& name, const QByteArray& body)
{
    const QString path = env.path(name);
    const QByteArray script =
        "#!/bin/sh\nPATH=/usr/bin:/bin\nprintf '%s\\n' \"$@\" > \"" + env.path(name + ".args").toUtf8() + "\"\n" + body;
    writeFile(path, script);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

PartFetchResult fetchOnce(DigikeyProvider& provider, const QString& mpn)
{
    ResultRecorder recorder(&provider);
    EXPECT_TRUE(provider.fetch(mpn));
    EXPECT_TRUE(recorder.waitFor());
    QTest::qWait(20);
    EXPECT_EQ(recorder.results.size(), 1);
    return recorder.results.value(0);
}

} // namespace

TEST(DigikeyProvider, FollowsTheFirstProductLinkToItsFirstPdf)
{
    FetchEnvironment env;
    env.server.on(kSearch,
                  Reply::html("<a href=\"/en/Product-Detail/x\">wrong case</a>"
                              "<a href = \"/en/products/detail/lm358\">list</a>"
                              "<a href=\"/en/product-detail/ti/LM358P/1\">first</a>"
                              "<a href=\"/en/product-detail/ti/LM358P/2\">second</a>"));
    env.server.on(QStringLiteral("/en/product-detail/ti/LM358P/1"),
                  Reply::html("<a href=\"specs/LM358.PDF\">datasheet</a><a href=\"/other.pdf\">x</a>"));
    DigikeyProvider provider;
    const PartFetchResult r = fetchOnce(provider, QStringLiteral("LM358 P"));
    EXPECT_EQ(r.error, QString());
    EXPECT_EQ(r.provider, QStringLiteral("Digi-Key"));
    EXPECT_EQ(r.datasheetUrl.toString(),
              env.server.baseUrl().toString() + QStringLiteral("/en/product-detail/ti/LM358P/specs/LM358.PDF"));
    EXPECT_EQ(
        env.server.requestsFor(kSearch).value(0).query.queryItemValue(QStringLiteral("keywords"), QUrl::FullyDecoded),
        QStringLiteral("LM358 P"));
}

TEST(DigikeyProvider, PagesWithoutLinksEndWithTheirTextsWhenNoBrowserIsFound)
{
    FetchEnvironment env;
    const struct
    {
        const char* name;
        Reply search;
        Reply product;
        QString error; // empty: any non-empty text
    } cases[] = {
        {"no product link", Reply::html("<a href=\"/en/Product-Detail/x\">only this</a>"), Reply::html(""),
         QStringLiteral("digikey: no product match in search results")},
        {"no pdf", Reply::html("<a href=\"/en/product-detail/p\">p</a>"), Reply::html("<a href=\"/x.html\">x</a>"),
         QStringLiteral("digikey: product page had no PDF link")},
        {"search 500", Reply::html("", 500), Reply::html(""), QString()},
        {"search 403", Reply::html("blocked", 403), Reply::html(""), QString()},
        {"product 404", Reply::html("<a href=\"/en/product-detail/p\">p</a>"), Reply::html("", 404), QString()},
        {"search silent", Reply::silence(), Reply::html(""), QStringLiteral("Operation canceled")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.server.on(kSearch, c.search);
        env.server.on(QStringLiteral("/en/product-detail/p"), c.product);
        DigikeyProvider provider;
        provider.webFetcher().setTimeoutMs(300);
        StdoutCapture out;
        const PartFetchResult r = fetchOnce(provider, QStringLiteral("X"));
        if (c.error.isEmpty()) {
            EXPECT_FALSE(r.error.isEmpty());
        } else {
            EXPECT_EQ(r.error, c.error);
        }
        EXPECT_TRUE(r.datasheetUrl.isEmpty());
        if (QLatin1String(c.name) == QLatin1String("no product link")) {
            EXPECT_EQ(out.text(),
                      QStringLiteral("  [Digi-Key] static search yielded no product link; no headless "
                                     "browser available\n"));
        }
    }
}

TEST(DigikeyProvider, RendersScriptedPagesWithTheHeadlessBrowser)
{
    FetchEnvironment env;
    env.server.on(kSearch, Reply::html("<div id=app></div>"));
    env.server.on(QStringLiteral("/en/product-detail/rendered"), Reply::html("<div id=app></div>"));
    const QString browser = fakeBrowser(env, QStringLiteral("chromium-standin"), R"(
case "$*" in
  *product-detail*) echo '<a href="../files/ds.pdf">datasheet</a>' ;;
  *) echo '<a href="/en/product-detail/rendered">rendered</a>' ;;
esac
)");
    env.setEnv("CHROMIUM_PATH", browser.toLocal8Bit());
    DigikeyProvider provider;
    StdoutCapture out;
    const PartFetchResult r = fetchOnce(provider, QStringLiteral("NE555"));
    EXPECT_EQ(r.error, QString());
    EXPECT_EQ(r.datasheetUrl.toString(), env.server.baseUrl().toString() + QStringLiteral("/en/files/ds.pdf"));
    EXPECT_EQ(out.text(),
              QStringLiteral("  [Digi-Key] static search yielded no product link; escalating to headless "
                             "(%1)\n")
                  .arg(browser));
}

TEST(HeadlessBrowser, RunsTheBrowserWithItsArgumentsAndReportsItsFailures)
{
    FetchEnvironment env;
    const QString good = fakeBrowser(env, QStringLiteral("good"), "echo '<html>dom</html>'\n");
    HeadlessBrowser browser;
    EXPECT_EQ(browser.browserPath, QString());
    EXPECT_EQ(browser.render(QStringLiteral("https://x.test/")).error,
              QStringLiteral("no headless browser available (set CHROMIUM_PATH to the browser's executable or "
                             "install chromium/google-chrome)"));

    setSecretValue(QStringLiteral("chromium_path"), good);
    EXPECT_EQ(findHeadlessBrowser(), good);
    browser.browserPath = good;
    EXPECT_EQ(browser.render(QString()).error, QStringLiteral("empty url"));
    const HeadlessBrowser::Result ok = browser.render(QStringLiteral("https://x.test/page"));
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(ok.dom, QByteArray("<html>dom</html>\n"));
    QStringList args =
        QString::fromUtf8(readFile(env.path(QStringLiteral("good.args")))).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(args.size(), ::geteuid() == 0 ? 11 : 10);
    EXPECT_EQ(args.first(), QStringLiteral("--headless=new"));
    EXPECT_EQ(args.contains(QStringLiteral("--no-sandbox")), ::geteuid() == 0);
    EXPECT_TRUE(args.at(args.size() - 4).startsWith(QStringLiteral("--user-data-dir=")));
    EXPECT_EQ(args.at(args.size() - 3), QStringLiteral("--virtual-time-budget=25000"));
    EXPECT_EQ(args.at(args.size() - 2), QStringLiteral("--dump-dom"));
    EXPECT_EQ(args.last(), QStringLiteral("https://x.test/page"));

    browser.browserPath = fakeBrowser(env, QStringLiteral("quiet"), "printf 'E%.0s' $(seq 300) >&2\n");
    EXPECT_EQ(browser.render(QStringLiteral("https://x.test/")).error,
              QStringLiteral("headless render produced empty DOM (stderr: %1)").arg(QString(200, QLatin1Char('E'))));

    browser.browserPath = fakeBrowser(env, QStringLiteral("slow"), "exec sleep 30\n");
    browser.timeoutMs = 300;
    const HeadlessBrowser::Result late = browser.render(QStringLiteral("https://x.test/"));
    EXPECT_FALSE(late.ok);
    EXPECT_EQ(late.error, QStringLiteral("headless render timed out after 300 ms"));

    browser.browserPath = env.path(QStringLiteral("does-not-exist"));
    EXPECT_EQ(browser.render(QStringLiteral("https://x.test/")).error,
              QStringLiteral("failed to start browser: ") + browser.browserPath);
}

TEST(HeadlessBrowser, TheBrowserGetsNoKeyOfOurs)
{
    FetchEnvironment env;
    const char* const keys[] = {"MOUSER_API_KEY",   "DIGIKEY_CLIENT_ID", "DIGIKEY_CLIENT_SECRET",
                                "OCTOPART_API_KEY", "CSE_USERNAME",      "CSE_PASSWORD"};
    for (const char* key : keys)
        env.setEnv(key, QByteArray("planted-") + key);
    env.setEnv("SOME_OTHER_TOKEN", "planted-other");
    env.setEnv("LC_MESSAGES", "C");
    const QString dump = env.path(QStringLiteral("browser.env"));
    HeadlessBrowser browser;
    browser.browserPath =
        fakeBrowser(env, QStringLiteral("env-dump"), "env > \"" + dump.toUtf8() + "\"\necho '<html/>'\n");
    ASSERT_TRUE(browser.render(QStringLiteral("https://x.test/")).ok);
    const QStringList seen = QString::fromUtf8(readFile(dump)).split(QLatin1Char('\n'));
    EXPECT_TRUE(seen.filter(QStringLiteral("planted-")).isEmpty()) << seen.join(' ').toStdString();
    // What it needs to find its files and to speak the user's language is still there.
    EXPECT_TRUE(seen.contains(QStringLiteral("HOME=") + qEnvironmentVariable("HOME")));
    EXPECT_TRUE(seen.contains(QStringLiteral("LC_MESSAGES=C")));
}

TEST(HeadlessBrowser, FindsTheConfiguredExecutableElseOneOnTheSearchPath)
{
    FetchEnvironment env;
    const QString notExecutable = env.path(QStringLiteral("chromium-file"));
    ASSERT_TRUE(writeFile(notExecutable, "#!/bin/sh\n"));
    setSecretValue(QStringLiteral("chromium_path"), notExecutable);
    EXPECT_EQ(findHeadlessBrowser(), QString());

    const QString bin = env.path(QStringLiteral("bin"));
    const QString onPath = fakeBrowser(env, QStringLiteral("bin/google-chrome"), "echo x\n");
    env.setEnv("PATH", bin.toLocal8Bit());
    EXPECT_EQ(findHeadlessBrowser(), onPath);
    fakeBrowser(env, QStringLiteral("bin/chromium-browser"), "echo x\n");
    EXPECT_EQ(findHeadlessBrowser(), env.path(QStringLiteral("bin/chromium-browser")));
}
