// No credential leaves through a log line, a trace, an error text or a dump file, and none is
// sent to a host other than the one it belongs to.
#include "fetch/cseprovider.h"
#include "fetch/mousermpnlookup.h"
#include "fetch/octopartprovider.h"
#include "fetch/secretsstore.h"
#include "fetch/serviceurls.h"
#include "fetch/supplierquote.h"
#include "helpers_fetch.h"

#include <gtest/gtest.h>

using namespace fetchtest;
using standin::Reply;

namespace {

// Runs the Mouser, DigiKey, Octopart and CSE lookups with made-up, easily recognised credentials,
// then searches what they leave behind for those strings and checks which server was contacted. A
// test stores the credentials, scripts the server's replies, calls runEveryLookup for the error
// texts and, in the first test, passes all captured text to expectNoSecret. Entries are picked by
// position, so the order of this list must stay in step with storeSecrets and the tests.
const QStringList kSecrets = {
    QStringLiteral("MOUSERKEY-1a2b"), QStringLiteral("DKID-3c4d"),    QStringLiteral("DKSECRET-5e6f"),
    QStringLiteral("TOKEN-7a8b"),     QStringLiteral("OCTOKEY-9c0d"), QStringLiteral("cseuser-1e2f"),
    QStringLiteral("CSEPASS-3a4b"),
};

// Position 3 is left out: that access token is not stored but handed out by the scripted token
// reply.
void storeSecrets()
{
    setSecretValue(QStringLiteral("mouser_api_key"), kSecrets.at(0));
    setSecretValue(QStringLiteral("digikey_client_id"), kSecrets.at(1));
    setSecretValue(QStringLiteral("digikey_client_secret"), kSecrets.at(2));
    setSecretValue(QStringLiteral("octopart_api_key"), kSecrets.at(4));
    setSecretValue(QStringLiteral("cse_username"), kSecrets.at(5));
    setSecretValue(QStringLiteral("cse_password"), kSecrets.at(6));
}

// Runs every credential-carrying lookup once against the stand-in and returns their error texts.
QStringList runEveryLookup()
{
    // The order is fixed because the redirect test picks by index: 0 Mouser price, 1 Mouser part
    // number, 2 and 3 DigiKey, 4 Octopart, 5 CSE.
    QStringList errors;
    errors << mouser(QStringLiteral("M1"), 0).error;
    errors << MouserMpnLookup::lookupBlocking(QStringLiteral("M1"), 0, 0).error;
    errors << digikey(QStringLiteral("D1"), 0).error;
    // A second part number has its own product path, so one run can meet two different DigiKey
    // failures.
    errors << digikey(QStringLiteral("D2"), 0).error;
    OctopartProvider octopart;
    ResultRecorder octopartResults(&octopart);
    octopart.fetch(QStringLiteral("O1"));
    octopartResults.waitFor();
    // If no answer came, value(0) gives a default result with an empty error, which the callers'
    // checks then reject.
    errors << octopartResults.results.value(0).error;
    CseProvider cse;
    ResultRecorder cseResults(&cse);
    cse.csePartId = QStringLiteral("1");
    cse.fetch(QStringLiteral("C1"));
    cseResults.waitFor();
    errors << cseResults.results.value(0).error;
    return errors;
}

void expectNoSecret(const QString& text, const char* where)
{
    for (const QString& secret : kSecrets) {
        // Ignoring case also catches a secret that was upper- or lower-cased on its way into the
        // text.
        EXPECT_FALSE(text.contains(secret, Qt::CaseInsensitive)) << where << " holds " << secret.toStdString() << ":\n"
                                                                 << text.toStdString();
    }
}

} // namespace

TEST(SecretRedaction, NoSecretReachesLogsTracesErrorsOrDumps)
{
    FetchEnvironment env;
    storeSecrets();
    // Answers that make every lookup log, trace and dump as much as it can; error answers whose
    // Qt error text quotes the request URL.
    env.server.on(QStringLiteral("/api/v1.0/search/partnumber"), Reply::json("{\"message\":\"denied\"}", 401));
    // The token request has to succeed, or the DigiKey lookups would stop there and the token
    // could never reach a log or a trace.
    env.server.on(QStringLiteral("/v1/oauth2/token"),
                  Reply::json("{\"access_token\":\"" + kSecrets.at(3).toUtf8() + "\",\"expires_in\":3600}"));
    env.server.on(QStringLiteral("/products/v4/search/D1/productdetails"), Reply::json("{\"Product\":{}}", 401));
    env.server.on(QStringLiteral("/products/v4/search/D2/productdetails"), Reply::json("{}", 500));
    env.server.on(QStringLiteral("/api/v3/parts/search"), Reply::json("{}", 401));
    env.server.on(QStringLiteral("/ga/model.php"), Reply::html("denied", 500));

    QStringList errors;
    QStringList logLines;
    QString trace;
    {
        // Both captures end with this block, after their text is copied out. The checks below run
        // outside them, since a failing one prints the secret it found.
        LogCapture log;
        StdoutCapture out;
        errors = runEveryLookup();
        logLines = log.lines();
        trace = out.text();
    }
    ASSERT_EQ(errors.size(), 6);
    for (const QString& e : errors) {
        EXPECT_FALSE(e.isEmpty());
    }
    // These three lines prove that the captures hold the credential-related output; an empty log
    // would pass the searches below just as well.
    EXPECT_TRUE(logLines.join('\n').contains(QStringLiteral("[digikey] token HTTP status=200")));
    // Only lengths are logged: "DKID-3c4d" has 9 characters and "DKSECRET-5e6f" has 13.
    EXPECT_TRUE(logLines.join('\n').contains(QStringLiteral("clientId.len=9 clientSecret.len=13")));
    EXPECT_TRUE(trace.contains(QStringLiteral("(Authorization: Basic <redacted>)")));
    for (const QString& line : logLines)
        expectNoSecret(line, "log line");
    expectNoSecret(trace, "standard output");
    for (const QString& e : errors)
        expectNoSecret(e, "error text");
    // Bytes that are not UTF-8 turn into replacement characters, while an ASCII secret among them
    // stays readable and is still found.
    for (const QString& file : filesBelow(env.configFolder()))
        expectNoSecret(QString::fromUtf8(readFile(env.configFolder() + QLatin1Char('/') + file)), "file");

    // The secrets are really sent where they belong.
    EXPECT_EQ(env.server.requestsFor(QStringLiteral("/api/v3/parts/search"))
                  .value(0)
                  .query.queryItemValue(QStringLiteral("apikey")),
              kSecrets.at(4));
}

TEST(SecretRedaction, CredentialsFollowRedirectsOnlyWithinTheirOrigin)
{
    FetchEnvironment env;
    storeSecrets();
    // A second server has an origin of its own, so a redirect to it leaves the one the credentials
    // belong to.
    standin::Server elsewhere;
    const QString away = elsewhere.baseUrl().toString() + QStringLiteral("/collect");
    // Status 307 keeps method and body, so a client that followed it would repeat a request with
    // any credentials in its body.
    for (const char* path :
         {"/api/v1.0/search/partnumber", "/v1/oauth2/token", "/api/v3/parts/search", "/ga/model.php"})
        env.server.on(QLatin1String(path), Reply::redirect(away, 307));
    // The target does answer, so a followed redirect would show up as a recorded request and not
    // just as a failed connection.
    elsewhere.on(QStringLiteral("/collect"), Reply::json("{}"));

    const QStringList errors = runEveryLookup();
    // Stricter than finding no credential there: the other server must not be contacted at all.
    EXPECT_TRUE(elsewhere.requests().isEmpty());
    EXPECT_EQ(errors.at(0), QStringLiteral("Mouser network error: refused a redirect to another host"));
    EXPECT_EQ(errors.at(1), QStringLiteral("Mouser API network error: refused a redirect to another host"));
    EXPECT_EQ(errors.at(2), QStringLiteral("DigiKey token network error: refused a redirect to another host"));
    EXPECT_EQ(errors.at(4), QStringLiteral("refused a redirect to another host"));
    EXPECT_EQ(errors.at(5), QStringLiteral("CSE fetch failed: refused a redirect to another host"));

    // A redirect within the same origin is followed, credential and all.
    env.server.on(QStringLiteral("/ga/model.php"), Reply::redirect(QStringLiteral("/ga/model2.php?partID=1"), 302));
    // The redirect target returns a real archive with a symbol library, so the whole fetch can
    // succeed and not merely reach the second path.
    env.server.on(QStringLiteral("/ga/model2.php"),
                  Reply::zip(makeZip({{QStringLiteral("s.kicad_sym"), symbolLibrary(QStringLiteral("S")), false}})));
    CseProvider cse;
    ResultRecorder results(&cse);
    cse.csePartId = QStringLiteral("1");
    cse.fetch(QStringLiteral("S"));
    ASSERT_TRUE(results.waitFor());
    EXPECT_EQ(results.results.first().error, QString());
    // Read from the request to the redirect target. Had it never been made, value(0) would give an
    // empty request and the check would fail.
    EXPECT_TRUE(
        env.server.requestsFor(QStringLiteral("/ga/model2.php")).value(0).header("authorization").startsWith("Basic "));
}
