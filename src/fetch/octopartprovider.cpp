/*
 * Asks Octopart's search for a single match and reduces the JSON answer to a datasheet link and a
 * map of specifications. A fetch reads the key from the secrets store each time, builds the query
 * and ties the fetcher's shared finished signal to its own request by handle. The answer then goes
 * through parseResponse, which emits finished exactly once, with either data or an error text.
 */
#include "fetch/octopartprovider.h"

#include "fetch/httpclient.h"
#include "fetch/secretsstore.h"
#include "fetch/serviceurls.h"
#include "fetch/webfetcher.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <memory>

OctopartProvider::OctopartProvider(QObject* parent)
    : IPartProvider(parent)
    , fetcher(new WebFetcher(this))
{
    // The key travels in the query, so it must not follow a redirect to another host.
    fetcher->setSameOriginRedirectsOnly(true);
}

QString OctopartProvider::name() const
{
    return QStringLiteral("Octopart");
}

bool OctopartProvider::fetch(const QString& mpn)
{
    const QString key = secretValue(QStringLiteral("octopart_api_key"));
    // A missing key is reported as a result, and the fetch still counts as started. notFound stays
    // false, since the service was not asked about the part.
    if (key.isEmpty()) {
        PartFetchResult result;
        result.mpn = mpn;
        result.provider = name();
        result.error = QStringLiteral("OCTOPART_API_KEY not set");
        postFinished(result);
        return true;
    }
    QUrl url = serviceUrl(FetchService::OctopartApi, QStringLiteral("/api/v3/parts/search"));
    QUrlQuery query;
    auto add = [&query](const char* name, const QString& value) {
        // The value is encoded here because QUrlQuery leaves a plus sign as it is, and servers
        // commonly read that as a space: "AB+" is sent as "AB%2B".
        query.addQueryItem(QLatin1String(name), QString::fromLatin1(QUrl::toPercentEncoding(value)));
    };
    add("apikey", key);
    add("q", mpn);
    add("limit", QStringLiteral("1"));
    add("include[]", QStringLiteral("specs"));
    add("include[]", QStringLiteral("datasheets"));
    url.setQuery(query);

    const int handle = fetcher->get(url, ResponseKind::ApiJson);
    // Nothing was started, so no handler is connected and this fetch will emit no result; the
    // return value is the only notice.
    if (handle < 0)
        return false;
    // One handler per fetch; it goes once its own answer has arrived.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(fetcher, &WebFetcher::finished, this,
                          [this, mpn, handle, key, connection](int h, const QByteArray& bytes, const QString& error) {
                              // The fetcher announces every request through the same signal, so
                              // answers to other fetches are passed over.
                              if (h != handle)
                                  return;
                              // Disconnected before parsing, since parseResponse emits finished
                              // and a receiver may start the next fetch from there.
                              disconnect(*connection);
                              parseResponse(mpn, bytes, error, key);
                          });
    return true;
}

void OctopartProvider::parseResponse(const QString& mpn, const QByteArray& bytes, const QString& error,
                                     const QString& apiKey)
{
    PartFetchResult result;
    result.mpn = mpn;
    result.provider = name();
    if (!error.isEmpty()) {
        // Qt's texts for HTTP errors quote the whole URL, key included.
        result.error = redactSecret(error, apiKey);
        emit finished(result);
        return;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject()) {
        result.error = QStringLiteral("octopart: malformed JSON");
        emit finished(result);
        return;
    }
    const QJsonArray results = doc.object().value(QStringLiteral("results")).toArray();
    // The one failure marked notFound: the service answered and had no match. Network errors and
    // malformed JSON leave the flag false because a later try may succeed. An answer without a
    // "results" array also ends up here.
    if (results.isEmpty()) {
        result.error = QStringLiteral("octopart: no parts matched");
        result.notFound = true;
        emit finished(result);
        return;
    }
    // Missing or mistyped members turn into empty objects and arrays, so a match without
    // datasheets or specs is still a success, just with those fields empty.
    const QJsonObject item = results.first().toObject().value(QStringLiteral("item")).toObject();
    const QJsonArray datasheets = item.value(QStringLiteral("datasheets")).toArray();
    if (!datasheets.isEmpty())
        result.datasheetUrl =
            QUrl(datasheets.first().toObject().value(QStringLiteral("url")).toString(), QUrl::TolerantMode);
    const QJsonObject specs = item.value(QStringLiteral("specs")).toObject();
    for (auto it = specs.constBegin(); it != specs.constEnd(); ++it)
        result.parametrics.insert(it.key(), it.value().toObject().value(QStringLiteral("display_value")).toString());
    emit finished(result);
}
