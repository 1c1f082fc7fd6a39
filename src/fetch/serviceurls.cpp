/*
 * Builds the addresses and fixed texts the fetch code uses to reach its web services. A request
 * address starts from serviceBaseUrl, which prefers an override held in a process-wide map and
 * otherwise makes an HTTPS URL from the production host; serviceUrl then adds the path. One mutex
 * guards the map for readers and the setter alike. The host name shown to users bypasses the
 * overrides.
 */
#include "fetch/serviceurls.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {

QString productionHost(FetchService service)
{
    switch (service) {
    case FetchService::MouserApi:
        return QStringLiteral("api.mouser.com");
    case FetchService::DigikeyApi:
        return QStringLiteral("api.digikey.com");
    case FetchService::DigikeySandboxApi:
        return QStringLiteral("sandbox-api.digikey.com");
    case FetchService::DigikeyWeb:
        return QStringLiteral("www.digikey.co.nz");
    case FetchService::OctopartApi:
        return QStringLiteral("octopart.com");
    case FetchService::Cse:
        return QStringLiteral("componentsearchengine.com");
    }
    return QString();
}

// The worker threads of the supplier quotes read these while tests may set them.
QMutex& overrideMutex()
{
    static QMutex mutex;
    return mutex;
}

QHash<int, QUrl>& overrides()
{
    static QHash<int, QUrl> map;
    return map;
}

} // namespace

QUrl serviceBaseUrl(FetchService service)
{
    {
        // The lock covers only the lookup; the URL is copied out, so a later change to the map
        // cannot touch it.
        QMutexLocker lock(&overrideMutex());
        const QUrl set = overrides().value(int(service));
        if (set.isValid() && !set.isEmpty())
            return set;
    }
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(productionHost(service));
    return url;
}

QUrl serviceUrl(FetchService service, const QString& path)
{
    QUrl url = serviceBaseUrl(service);
    QString base = url.path();
    // Drops the base's trailing slash because `path` brings its own: base path "/" plus "/v1"
    // gives "/v1", not "//v1".
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + path, QUrl::TolerantMode);
    return url;
}

QString serviceHostName(FetchService service)
{
    return productionHost(service);
}

void setServiceBaseUrlForTesting(FetchService service, const QUrl& base)
{
    QMutexLocker lock(&overrideMutex());
    if (base.isEmpty())
        overrides().remove(int(service));
    else
        overrides().insert(int(service), base);
}

QString fetchUserAgent(const QString& versionToken)
{
    return QStringLiteral("kelvora/%1 (+https://tavimet.com/contact)").arg(versionToken);
}

QString mouserApiRegistrationUrl()
{
    return QStringLiteral("https://www.mouser.com/api-hub/");
}

QString cloudflareChallengeHost()
{
    return QStringLiteral("challenges.cloudflare.com");
}
