#pragma once

#include <QString>
#include <QUrl>

// The web services that part-data fetching talks to.
enum class FetchService {
    MouserApi,
    DigikeyApi,
    DigikeySandboxApi,
    DigikeyWeb,
    OctopartApi,
    Cse,
};

// Scheme, host and port of a service, without a path. Production hosts are HTTPS with Qt's
// default certificate checks. Tests point a service at a loopback server through
// setServiceBaseUrlForTesting; nothing read at run time (no environment variable, no setting)
// can redirect the shipped program.
QUrl serviceBaseUrl(FetchService service);

// The service's base URL with `path` (beginning with "/") appended.
QUrl serviceUrl(FetchService service, const QString& path);

// The production host name, for messages that send the user to the service's web site.
QString serviceHostName(FetchService service);

// Test seam: an empty URL restores the default. Thread-safe.
void setServiceBaseUrlForTesting(FetchService service, const QUrl& base);

// "kelvora/<token> (+<contact>)": the user agent of the requests that send one.
QString fetchUserAgent(const QString& versionToken);

// Mouser's page for registering a Search API key.
QString mouserApiRegistrationUrl();

// The host of Cloudflare's challenge service, as it shows in a challenge page.
QString cloudflareChallengeHost();
