#include "fetch/mousersearch.h"

#include "fetch/httpclient.h"
#include "fetch/serviceurls.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

QUrl mouserSearchEndpoint()
{
    return serviceUrl(FetchService::MouserApi, QStringLiteral("/api/v1.0/search/partnumber"));
}

HttpRequest mouserSearchRequest(const QString& apiKey)
{
    QUrl url = mouserSearchEndpoint();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("apiKey"), QString::fromLatin1(QUrl::toPercentEncoding(apiKey)));
    url.setQuery(query);
    HttpRequest request = httpRequest(url, ResponseKind::ApiJson, HttpRedirects::SameOriginOnly);
    request.verb = "POST";
    request.headers.emplaceBack("Content-Type", "application/json");
    request.headers.emplaceBack("Accept", "application/json");
    return request;
}

QByteArray mouserSearchBody(const QString& mpn)
{
    QJsonObject inner;
    inner.insert(QStringLiteral("mouserPartNumber"), mpn);
    QJsonObject outer;
    outer.insert(QStringLiteral("SearchByPartRequest"), inner);
    return QJsonDocument(outer).toJson(QJsonDocument::Compact);
}

QStringList distinctManufacturers(const QJsonArray& parts)
{
    QStringList names;
    for (const QJsonValue& part : parts) {
        const QString name = part.toObject().value(QStringLiteral("Manufacturer")).toString().trimmed();
        if (!name.isEmpty() && !names.contains(name, Qt::CaseInsensitive))
            names.append(name);
    }
    return names;
}
