// The DigiKey price quote: an OAuth2 client-credentials token, then the product details.
#include "fetch/supplierquote.h"

#include "fetch/configdir.h"
#include "fetch/digikeytokencache.h"
#include "fetch/httpclient.h"
#include "fetch/secretsstore.h"
#include "fetch/serviceurls.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace {

// The first n characters of a body, simplified, with the client credentials cut out in case the
// service echoes them.
QString bodyExcerpt(const QByteArray& body, int n, const QString& clientId, const QString& clientSecret)
{
    const QString text = QString::fromUtf8(body).left(n).simplified();
    return redactSecret(redactSecret(text, clientSecret), clientId);
}

// Only "1", "true" and "yes", in any letter case and with surrounding spaces, select the sandbox;
// an unset or different value means production.
bool sandboxSelected()
{
    const QString value = secretValue(QStringLiteral("digikey_sandbox")).trimmed().toLower();
    return value == QLatin1String("1") || value == QLatin1String("true") || value == QLatin1String("yes");
}

// A setting that holds nothing but spaces counts as unset and gives the fallback.
QString secretOr(const char* name, const char* fallback)
{
    const QString value = secretValue(QLatin1String(name)).trimmed();
    return value.isEmpty() ? QLatin1String(fallback) : value;
}

// Reuse time of a token: one minute short of its lifetime, or 25 minutes for a lifetime of a
// minute or less.
qint64 tokenReuseMs(int expiresIn)
{
    // A lifetime of 1800 seconds gives (1800 - 60) * 1000 = 1740000 ms, or 29 minutes. The
    // widening to qint64 comes before the multiplication, since an int product would overflow from
    // about 2.1 million seconds.
    return expiresIn <= 60 ? qint64(1500000) : qint64(expiresIn - 60) * 1000;
}

// Requests a token; on failure fills quote.error and returns an empty text.
QString requestToken(HttpClient& client, const QUrl& host, const QString& slotKey, bool sandbox,
                     const QString& clientId, const QString& clientSecret, int timeoutMs, SupplierQuote& quote)
{
    QUrl url = host;
    // Appended to the path already there, so a base address with a path prefix of its own keeps
    // it.
    url.setPath(url.path() + QStringLiteral("/v1/oauth2/token"));
    HttpRequest request = httpRequest(url, ResponseKind::ApiJson, HttpRedirects::SameOriginOnly);
    request.verb = "POST";
    request.headers.emplaceBack("Content-Type", "application/x-www-form-urlencoded");
    QUrlQuery form;
    // The values are encoded before they enter the query because a form body reads a bare plus as
    // a space and "&" as a separator: a secret "a+b" must travel as "a%2Bb".
    form.addQueryItem(QStringLiteral("client_id"), QString::fromLatin1(QUrl::toPercentEncoding(clientId)));
    form.addQueryItem(QStringLiteral("client_secret"), QString::fromLatin1(QUrl::toPercentEncoding(clientSecret)));
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("client_credentials"));

    // The credentials go in the form body, not in the address logged here.
    qInfo("[digikey] token POST -> %s", qUtf8Printable(url.toString()));
    request.body = form.toString(QUrl::FullyEncoded).toUtf8();
    const auto [body, status, networkError] = fetchAnswer(request, ResponseKind::ApiJson, timeoutMs, &client);
    // The answer holds the access token, so only its size is logged.
    qInfo("[digikey] token HTTP status=%d netErr='%s' bodyBytes=%d", status, qUtf8Printable(networkError),
          int(body.size()));

    // Tested before the status, so an answer with a network error is reported as Unreachable
    // whatever its status says.
    if (!networkError.isEmpty()) {
        quote.error = QStringLiteral("DigiKey token network error: ") + networkError;
        quote.failure = QuoteFailure::Unreachable;
        return QString();
    }
    if (status >= 400) {
        QString excerpt = bodyExcerpt(body, 200, clientId, clientSecret);
        if (excerpt.isEmpty())
            excerpt = QStringLiteral("check client id/secret");
        quote.error = QStringLiteral("DigiKey token HTTP %1 (%2 host): %3")
                          .arg(status)
                          .arg(sandbox ? QStringLiteral("sandbox") : QStringLiteral("prod"), excerpt);
        // 400 counts as a refused key here because OAuth2 token endpoints also use it for bad
        // client details. A status such as 429 or 500 says nothing about the key and becomes
        // Other.
        quote.failure =
            status == 400 || status == 401 || status == 403 ? QuoteFailure::KeyRefused : QuoteFailure::Other;
        return QString();
    }
    // A body that is not a JSON object yields an empty object, and so ends in the missing-token
    // error below.
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    const QString token = answer.value(QStringLiteral("access_token")).toString();
    if (token.isEmpty()) {
        quote.error = QStringLiteral("DigiKey: no access_token in response");
        quote.failure = QuoteFailure::Other;
        return QString();
    }
    // A missing or non-numeric expires_in becomes 0, which tokenReuseMs() turns into 25 minutes.
    const int expiresIn = answer.value(QStringLiteral("expires_in")).toInt(0);
    const qint64 reuseMs = tokenReuseMs(expiresIn);
    // The cache compares against an absolute time, so the reuse period is added to the current
    // clock in milliseconds.
    digikeyTokenCache().store(slotKey, token, QDateTime::currentMSecsSinceEpoch() + reuseMs);
    qInfo("[digikey] cached new OAuth token (expires_in=%d s, reuse for %d s)", expiresIn, int(reuseMs / 1000));
    return token;
}

// The pricing of the cut-tape variation when there is one, else of the first variation that
// has pricing.
QJsonArray chosenPricing(const QJsonArray& variations)
{
    QJsonArray first;
    for (const QJsonValue& v : variations) {
        const QJsonObject variation = v.toObject();
        const QJsonArray pricing = variation.value(QStringLiteral("StandardPricing")).toArray();
        // A variation without prices is passed over even when it is cut tape. With an unpriced cut
        // tape and a priced reel the reel's pricing is returned; with both priced the cut tape
        // wins, in whichever order they come.
        if (pricing.isEmpty())
            continue;
        // Filled once, by the first priced variation, and used only if the loop finds no priced
        // cut tape. It stays empty when nothing has prices, which leaves the quote without price
        // breaks.
        if (first.isEmpty())
            first = pricing;
        const QString package =
            variation.value(QStringLiteral("PackageType")).toObject().value(QStringLiteral("Name")).toString();
        if (package.contains(QLatin1String("Cut Tape"), Qt::CaseInsensitive) ||
            package.contains(QLatin1String("(CT)"), Qt::CaseInsensitive))
            return pricing;
    }
    return first;
}

// Copies the product's fields into the quote. Absent JSON values turn into empty texts or the
// defaults given here, so a sparse product still gives a usable quote; the caller decides whether
// enough was found.
void readProduct(const QJsonObject& response, const QJsonObject& product, const QString& localeCurrency,
                 SupplierQuote& quote)
{
    // -1 marks a stock figure that is absent, which digikey() must be able to tell from a real
    // stock of 0.
    quote.stock = product.value(QStringLiteral("QuantityAvailable")).toInt(-1);
    quote.productUrl = product.value(QStringLiteral("ProductUrl")).toString().trimmed();
    quote.datasheetUrl = product.value(QStringLiteral("DatasheetUrl")).toString().trimmed();
    const QJsonObject description = product.value(QStringLiteral("Description")).toObject();
    quote.description = description.value(QStringLiteral("DetailedDescription")).toString().trimmed();
    if (quote.description.isEmpty())
        quote.description = description.value(QStringLiteral("ProductDescription")).toString().trimmed();

    const QJsonArray parameters = product.value(QStringLiteral("Parameters")).toArray();
    QStringList names;
    for (const QJsonValue& p : parameters)
        names.append(p.toObject().value(QStringLiteral("ParameterText")).toString());
    qInfo("[digikey] Parameters (%d): %s", int(parameters.size()), qUtf8Printable(names.join(QStringLiteral(" | "))));
    for (const QJsonValue& p : parameters) {
        const QJsonObject parameter = p.toObject();
        const QString name = parameter.value(QStringLiteral("ParameterText")).toString().trimmed();
        const QString value = parameter.value(QStringLiteral("ValueText")).toString().trimmed();
        // Skipped before the names are compared, so a blank entry does not stop a later one of the
        // same name from filling the field.
        if (value.isEmpty())
            continue;
        // The first non-empty value wins for both fields; a repeated parameter does not replace
        // it.
        if (quote.supplierDevicePackage.isEmpty() &&
            name.compare(QLatin1String("Supplier Device Package"), Qt::CaseInsensitive) == 0)
            quote.supplierDevicePackage = value;
        else if (quote.packageCase.isEmpty() && name.compare(QLatin1String("Package / Case"), Qt::CaseInsensitive) == 0)
            quote.packageCase = value;
    }
    qInfo("[digikey] parsed: desc='%s' supplierPkg='%s' package='%s' stock=%d url='%s' breaks=%d",
          qUtf8Printable(quote.description), qUtf8Printable(quote.supplierDevicePackage),
          qUtf8Printable(quote.packageCase), quote.stock, qUtf8Printable(quote.productUrl),
          int(quote.priceBreaks.size()));

    for (const QJsonValue& entry : chosenPricing(product.value(QStringLiteral("ProductVariations")).toArray())) {
        const QJsonObject b = entry.toObject();
        PriceBreak pb;
        // An entry without a quantity counts as a break at 1 piece and one without a price gets
        // 0.0; neither is dropped.
        pb.quantity = b.value(QStringLiteral("BreakQuantity")).toInt(1);
        pb.unitPrice = b.value(QStringLiteral("UnitPrice")).toDouble(0.0);
        quote.priceBreaks.append(pb);
    }
    // The currency named in the answer takes precedence over the requested one, since the prices
    // belong to the locale the service actually used.
    quote.currency = response.value(QStringLiteral("SearchLocaleUsed"))
                         .toObject()
                         .value(QStringLiteral("Currency"))
                         .toString()
                         .trimmed();
    if (quote.currency.isEmpty())
        quote.currency = localeCurrency;
}

} // namespace

// Gets a token from the cache or the service, requests the product details and reads them into the
// quote. Failures are returned in the quote's error and failure fields. timeoutMs is passed to
// each request separately, so a call that needs a new token may wait for two of them.
SupplierQuote digikey(const QString& mpn, int timeoutMs)
{
    SupplierQuote quote;
    quote.supplier = QStringLiteral("DigiKey");
    // Tested first, so that without an application object no secret is read and no request is
    // started.
    if (!QCoreApplication::instance()) {
        quote.error = QStringLiteral("digikey() requires a QCoreApplication");
        quote.failure = QuoteFailure::Other;
        return quote;
    }
    const QString clientId = secretValue(QStringLiteral("digikey_client_id")).trimmed();
    const QString clientSecret = secretValue(QStringLiteral("digikey_client_secret")).trimmed();
    // Only the lengths of the credentials are logged, which is enough to spot an empty or
    // truncated value.
    qInfo("[digikey] mpn=%s clientId.len=%d clientSecret.len=%d", qUtf8Printable(mpn), int(clientId.size()),
          int(clientSecret.size()));
    if (clientId.isEmpty() || clientSecret.isEmpty()) {
        quote.error =
            QStringLiteral("DigiKey API credentials not set (Preferences > Keys > DigiKey client id / secret).");
        quote.failure = QuoteFailure::NoKey;
        return quote;
    }

    const bool sandbox = sandboxSelected();
    const QUrl host = serviceBaseUrl(sandbox ? FetchService::DigikeySandboxApi : FetchService::DigikeyApi);
    const QString slotKey =
        host.toString() + QLatin1Char('|') + clientId; // one token slot per host and client, not a BOM key

    HttpClient client;
    qint64 msLeft = 0;
    // The cache is locked for this look alone, not until a new token is stored. Two threads that
    // both miss will each request a token, and the later store() replaces the earlier one.
    QString token = digikeyTokenCache().validToken(slotKey, QDateTime::currentMSecsSinceEpoch(), &msLeft);
    if (!token.isEmpty()) {
        qInfo("[digikey] reusing cached OAuth token (%lld s left)", static_cast<long long>(msLeft / 1000));
    } else {
        token = requestToken(client, host, slotKey, sandbox, clientId, clientSecret, timeoutMs, quote);
        // requestToken() has already filled in the error and its failure kind.
        if (token.isEmpty())
            return quote;
    }

    const QString site = secretOr("digikey_site", "NZ");
    const QString language = secretOr("digikey_language", "en");
    const QString currency = secretOr("digikey_currency", "NZD");

    QUrl url = host;
    // The part number must stay one path segment, so "AB/C" is encoded as "AB%2FC". TolerantMode
    // keeps that encoding; the default mode of setPath() would encode the percent sign again and
    // send "%252F".
    url.setPath(url.path() + QStringLiteral("/products/v4/search/") +
                    QString::fromLatin1(QUrl::toPercentEncoding(mpn)) + QStringLiteral("/productdetails"),
                QUrl::TolerantMode);
    HttpRequest request = httpRequest(url, ResponseKind::ApiJson, HttpRedirects::SameOriginOnly);
    // The assignment replaces any headers that httpRequest() put in the list, whereas
    // requestToken() appends to them. The locale headers choose the regional site, language and
    // currency of the answer.
    request.headers = {{"Authorization", "Bearer " + token.toUtf8()},
                       {"X-DIGIKEY-Client-Id", clientId.toUtf8()},
                       {"Accept", "application/json"},
                       {"X-DIGIKEY-Locale-Site", site.toUtf8()},
                       {"X-DIGIKEY-Locale-Language", language.toUtf8()},
                       {"X-DIGIKEY-Locale-Currency", currency.toUtf8()}};

    qInfo("[digikey] lookup GET -> %s", qUtf8Printable(url.toString()));
    const auto [body, status, networkError] = fetchAnswer(request, ResponseKind::ApiJson, timeoutMs, &client);
    qInfo("[digikey] lookup HTTP status=%d netErr='%s' bodyBytes=%d", status, qUtf8Printable(networkError),
          int(body.size()));

    // Written before the checks below, so the body of an error answer is kept for diagnosis as
    // well.
    const QString dump = writeLastResponseDump(QStringLiteral("digikey_last_response.json"), body);
    if (!dump.isEmpty())
        qInfo("[digikey] full response written to %s", qUtf8Printable(dump));

    if (!networkError.isEmpty()) {
        quote.error = QStringLiteral("DigiKey lookup network error: ") + networkError;
        quote.failure = QuoteFailure::Unreachable;
        return quote;
    }
    if (status == 401 || status == 403) {
        // The refused token must leave the cache, or later calls would go on reusing it until its
        // expiry time. This call is not retried; the next one requests a new token.
        digikeyTokenCache().dropIfKey(slotKey);
        QString excerpt = bodyExcerpt(body, 200, clientId, clientSecret);
        if (excerpt.isEmpty())
            excerpt = QStringLiteral("token rejected");
        quote.error = QStringLiteral("DigiKey lookup HTTP %1: %2").arg(status).arg(excerpt);
        quote.failure = QuoteFailure::KeyRefused;
        return quote;
    }
    // Handled ahead of the general error branch so that an unknown part is reported as NotListed
    // and not as Other.
    if (status == 404) {
        quote.error = QStringLiteral("DigiKey: no product for %1").arg(mpn);
        quote.failure = QuoteFailure::NotListed;
        return quote;
    }
    // Unlike in the token request, a 400 here is not taken as a refused key, because it may
    // concern the part number or the locale.
    if (status >= 400) {
        QString excerpt = bodyExcerpt(body, 200, clientId, clientSecret);
        if (excerpt.isEmpty())
            excerpt = QStringLiteral("(no body)");
        quote.error = QStringLiteral("DigiKey lookup HTTP %1: %2").arg(status).arg(excerpt);
        quote.failure = QuoteFailure::Other;
        return quote;
    }

    const QJsonObject response = QJsonDocument::fromJson(body).object();
    const QJsonObject product = response.value(QStringLiteral("Product")).toObject();
    // An answer without a Product object, or with an empty one, is treated like an unlisted part.
    if (product.isEmpty()) {
        quote.error = QStringLiteral("DigiKey: empty product for %1").arg(mpn);
        quote.failure = QuoteFailure::NotListed;
        return quote;
    }
    readProduct(response, product, currency, quote);
    // The error needs both to be absent: a part with stock 0 and no prices still counts as an
    // answer, as does one with prices but no stock figure.
    if (quote.priceBreaks.isEmpty() && quote.stock < 0)
        quote.error = QStringLiteral("DigiKey returned no price or stock for %1").arg(mpn);
    quote.failure = QuoteFailure::Other;
    return quote;
}
