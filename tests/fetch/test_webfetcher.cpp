// WebFetcher against the loopback stand-in: answers, errors, time limits and downloads, and the
// link extractor.
#include "fetch/webfetcher.h"
#include "helpers_fetch.h"

#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace fetchtest;
using standin::Reply;

namespace {

QUrl at(const FetchEnvironment& env, const QString& path)
{
    QUrl url = env.server.baseUrl();
    url.setPath(path);
    return url;
}

} // namespace

TEST(WebFetcher, GetDeliversTheBodyAndHttpErrorsKeepTheirBody)
{
    FetchEnvironment env;
    env.server.on(QStringLiteral("/ok"), Reply::html("<p>hello</p>"));
    env.server.on(QStringLiteral("/missing"), Reply::html("error page", 404));
    WebFetcher fetcher;
    QSignalSpy spy(&fetcher, &WebFetcher::finished);

    // The same address is asked for twice to show that requests are not merged: each gets its own
    // handle and its own answer.
    const int a = fetcher.get(at(env, QStringLiteral("/ok")));
    const int b = fetcher.get(at(env, QStringLiteral("/ok")));
    const int c = fetcher.get(at(env, QStringLiteral("/missing")));
    EXPECT_NE(a, b);
    ASSERT_TRUE(waitUntil([&] { return spy.size() == 3; }));
    // Answers may arrive in any order, so they are sorted by handle. The signal carries the
    // handle, the body and an error text, which is empty on success.
    QMap<int, QList<QVariant>> byHandle;
    for (const QList<QVariant>& args : spy)
        byHandle.insert(args.at(0).toInt(), args);
    EXPECT_EQ(byHandle.value(a).at(1).toByteArray(), QByteArray("<p>hello</p>"));
    EXPECT_EQ(byHandle.value(a).at(2).toString(), QString());
    EXPECT_EQ(byHandle.value(b).at(1).toByteArray(), QByteArray("<p>hello</p>"));
    EXPECT_EQ(byHandle.value(c).at(1).toByteArray(), QByteArray("error page"));
    // The 404 delivers its body and an error text together, so a body alone does not mean success.
    EXPECT_FALSE(byHandle.value(c).at(2).toString().isEmpty());

    const standin::Request request = env.server.requestsFor(QStringLiteral("/ok")).value(0);
    EXPECT_TRUE(request.header("user-agent").startsWith("kelvora/Sprint10 (+"));
    // An invalid address is refused at once with -1 in place of a handle.
    EXPECT_EQ(fetcher.get(QUrl()), -1);
}

TEST(WebFetcher, SilentServerEndsAtTheTimeLimitOnceAndLateAnswersAreDropped)
{
    FetchEnvironment env;
    env.server.on(QStringLiteral("/silent"), Reply::silence());
    Reply late = Reply::html("late");
    // The reply comes at 600 ms, well past the 150 ms limit set below, so it arrives after its
    // request has been given up.
    late.delayMs = 600;
    env.server.on(QStringLiteral("/late"), late);
    WebFetcher fetcher;
    fetcher.setTimeoutMs(150);
    QSignalSpy spy(&fetcher, &WebFetcher::finished);
    QSignalSpy downloads(&fetcher, &WebFetcher::downloadFinished);

    fetcher.get(at(env, QStringLiteral("/silent")));
    fetcher.get(at(env, QStringLiteral("/late")));
    const QString target = env.path(QStringLiteral("dl/file.bin"));
    // A download is bound by the same time limit as a get.
    fetcher.download(at(env, QStringLiteral("/silent")), target, ResponseKind::Datasheet);
    ASSERT_TRUE(waitUntil([&] { return spy.size() == 2 && downloads.size() == 1; }));
    for (const QList<QVariant>& args : spy) {
        EXPECT_FALSE(args.at(2).toString().isEmpty());
    }
    EXPECT_FALSE(downloads.first().at(1).toBool());
    // The late answer arrives after its request was given up: nothing more is delivered.
    QTest::qWait(800);
    EXPECT_EQ(spy.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST(WebFetcher, DownloadCreatesTheFolderAndWritesOnlyOnSuccess)
{
    FetchEnvironment env;
    env.server.on(QStringLiteral("/sheet.pdf"), Reply::html("%PDF-1.4 body"));
    env.server.on(QStringLiteral("/gone.pdf"), Reply::html("nope", 404));
    WebFetcher fetcher;
    QSignalSpy spy(&fetcher, &WebFetcher::downloadFinished);

    const QString good = env.path(QStringLiteral("new/folder/sheet.pdf"));
    const QString kept = env.path(QStringLiteral("other/kept.pdf"));
    // The old content shows whether a failed download touches a file that already exists.
    ASSERT_TRUE(writeFile(kept, "previous"));
    const int h1 = fetcher.download(at(env, QStringLiteral("/sheet.pdf")), good, ResponseKind::Datasheet);
    const int h2 = fetcher.download(at(env, QStringLiteral("/gone.pdf")), kept, ResponseKind::Datasheet);
    ASSERT_TRUE(waitUntil([&] { return spy.size() == 2; }));
    // The two downloads may end in either order, so each result is matched by its handle.
    for (const QList<QVariant>& args : spy) {
        if (args.at(0).toInt() == h1) {
            EXPECT_TRUE(args.at(1).toBool());
        }
        if (args.at(0).toInt() == h2) {
            EXPECT_FALSE(args.at(1).toBool());
        }
    }
    EXPECT_EQ(readFile(good), QByteArray("%PDF-1.4 body"));
    EXPECT_EQ(readFile(kept), QByteArray("previous"));

    // The folder is made before the request, also when the request then fails.
    const QString failing = env.path(QStringLiteral("made/anyway/x.pdf"));
    fetcher.download(at(env, QStringLiteral("/gone.pdf")), failing, ResponseKind::Datasheet);
    // This is checked before waiting for the answer, so the folder must exist by the time
    // download() returns.
    EXPECT_TRUE(QFileInfo(env.path(QStringLiteral("made/anyway"))).isDir());
    ASSERT_TRUE(waitUntil([&] { return spy.size() == 3; }));
    EXPECT_FALSE(QFileInfo::exists(failing));
}

TEST(WebFetcher, SameOriginRuleKeepsCredentialRequestsOnTheirHost)
{
    FetchEnvironment env;
    standin::Server other;
    QUrl elsewhere = other.baseUrl();
    elsewhere.setPath(QStringLiteral("/stolen"));
    env.server.on(QStringLiteral("/away"), Reply::redirect(elsewhere.toString()));
    // A relative redirect stays on the same host, so it must still be followed under the rule.
    env.server.on(QStringLiteral("/here"), Reply::redirect(QStringLiteral("/target")));
    env.server.on(QStringLiteral("/target"), Reply::html("arrived"));
    other.on(QStringLiteral("/stolen"), Reply::html("should not be asked"));

    WebFetcher fetcher;
    fetcher.setSameOriginRedirectsOnly(true);
    QSignalSpy spy(&fetcher, &WebFetcher::finished);
    const int away = fetcher.get(at(env, QStringLiteral("/away")));
    const int here = fetcher.get(at(env, QStringLiteral("/here")));
    ASSERT_TRUE(waitUntil([&] { return spy.size() == 2; }));
    for (const QList<QVariant>& args : spy) {
        if (args.at(0).toInt() == away) {
            EXPECT_EQ(args.at(2).toString(), QStringLiteral("refused a redirect to another host"));
        }
        if (args.at(0).toInt() == here) {
            EXPECT_EQ(args.at(1).toByteArray(), QByteArray("arrived"));
        }
    }
    // An error text alone would not prove enough: the other host must not have been contacted at
    // all.
    EXPECT_TRUE(other.requests().isEmpty());
}

TEST(WebFetcher, ExtractHrefsFindsDoubleQuotedLinksResolvedAgainstTheBase)
{
    const QUrl base(QStringLiteral("https://example.test/products/item?x=1"));
    // The first link has HREF in capitals and spaces around the equals sign, and must still be
    // found. Single-quoted, unquoted and blank links are left out of the result.
    const QByteArray html = "<a HREF = \"/files/DS.PDF\">a</a>"
                            "<a href='/single.pdf'>b</a><a href=/bare.pdf>c</a>"
                            "<a href=\"  \">blank</a>"
                            "<a href=\"other/page.html\">d</a>"
                            "<a href=\"https://cdn.test/x.pdf?dl=1\">e</a>"
                            "<a href=\"/files/DS.PDF\">again</a>";
    // The suffix test ignores letter case, so DS.PDF matches, and x.pdf?dl=1 matches despite its
    // query. The repeated link is returned twice, so a caller that wants unique links has to
    // remove duplicates.
    const QList<QUrl> pdfs = WebFetcher::extractHrefs(html, base, {QStringLiteral(".pdf")});
    ASSERT_EQ(pdfs.size(), 3);
    EXPECT_EQ(pdfs.at(0).toString(), QStringLiteral("https://example.test/files/DS.PDF"));
    EXPECT_EQ(pdfs.at(1).toString(), QStringLiteral("https://cdn.test/x.pdf?dl=1"));
    EXPECT_EQ(pdfs.at(2), pdfs.at(0));

    // An empty suffix list means no filter, which adds the HTML page to the three PDF links.
    const QList<QUrl> all = WebFetcher::extractHrefs(html, base, {});
    ASSERT_EQ(all.size(), 4);
    // The relative link replaces the last segment of the base path: /products/item with
    // other/page.html gives /products/other/page.html, and the base's query is dropped.
    EXPECT_EQ(all.at(1).toString(), QStringLiteral("https://example.test/products/other/page.html"));
}
