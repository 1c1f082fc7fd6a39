#include "fetch/mousermpnlookup.h"

#include "fetch/configdir.h"
#include "fetch/fetchtrace.h"
#include "fetch/httpclient.h"
#include "fetch/mousersearch.h"
#include "fetch/secretsstore.h"
#include "fetch/serviceurls.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {

const QLatin1String kLookup("  [Mouser-lookup] ");
const QLatin1String kFullJson("  [Mouser-full-json] ");
const QLatin1String kParse("  [Mouser-parse] ");

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

bool isPackageAttribute(const QString& name)
{
    QString key = name.toLower();
    key.remove(QLatin1Char(' '));
    return key == QLatin1String("package/case") || key == QLatin1String("packagecase") ||
        key == QLatin1String("package") || key == QLatin1String("supplierdevicepackage") ||
        key == QLatin1String("mountingstyle") || key.contains(QLatin1String("package"));
}

// The body in pieces of 1000 characters, "(i/n)" numbered; an empty body is one empty piece. A
// long answer shows its first pieces only.
void traceBody(const QByteArray& body)
{
    constexpr qsizetype kShownPieces = 64;
    const QString text = QString::fromUtf8(body);
    const qsizetype pieces = std::max<qsizetype>(1, (text.size() + 999) / 1000);
    for (qsizetype i = 0; i < std::min(pieces, kShownPieces); ++i)
        fetchTrace(kFullJson + QStringLiteral("(%1/%2) ").arg(i + 1).arg(pieces) + text.mid(i * 1000, 1000));
    if (pieces > kShownPieces)
        fetchTrace(kFullJson + QStringLiteral("(%1 more pieces not shown)").arg(pieces - kShownPieces));
}

void traceDump(const QByteArray& body)
{
    qint64 written = 0;
    const QString path = writeLastResponseDump(QStringLiteral("mouser_last_response.json"), body, &written);
    if (path.isEmpty())
        fetchTrace(kFullJson + QStringLiteral("could not write dump file into ") + configDir());
    else
        fetchTrace(kFullJson + QStringLiteral("written to ") + path + QStringLiteral(" (%1 bytes)").arg(written));
}

void readParts(const QJsonArray& parts, MouserMpnLookup::Result& result)
{
    QSet<QString> seen;
    QStringList candidates;
    for (const QJsonValue& value : parts) {
        const QJsonObject part = value.toObject();
        const QString manufacturer = part.value(QStringLiteral("Manufacturer")).toString().trimmed();
        if (result.productUrl.isEmpty())
            result.productUrl = part.value(QStringLiteral("ProductDetailUrl")).toString().trimmed();
        if (result.description.isEmpty())
            result.description = part.value(QStringLiteral("Description")).toString().trimmed();
        if (result.datasheetUrl.isEmpty())
            result.datasheetUrl = part.value(QStringLiteral("DataSheetUrl")).toString().trimmed();
        if (result.manufacturer.isEmpty())
            result.manufacturer = manufacturer;
        if (result.packageCase.isEmpty()) {
            for (const QJsonValue& a : part.value(QStringLiteral("ProductAttributes")).toArray()) {
                const QJsonObject attribute = a.toObject();
                const QString name = attribute.value(QStringLiteral("AttributeName")).toString().trimmed();
                fetchTrace(kParse + QStringLiteral("attribute name seen: ") + quoted(name));
                if (!isPackageAttribute(name))
                    continue;
                const QString packageValue = attribute.value(QStringLiteral("AttributeValue")).toString().trimmed();
                if (packageValue.isEmpty())
                    continue;
                result.packageCase = packageValue;
                fetchTrace(kParse + QStringLiteral("-> matched package attribute ") + quoted(name) +
                           QStringLiteral(" = ") + quoted(packageValue));
                break;
            }
        }
        if (!manufacturer.isEmpty() && !seen.contains(manufacturer.toLower())) {
            seen.insert(manufacturer.toLower());
            candidates.append(manufacturer);
        }
    }
    fetchTrace(kLookup + QStringLiteral("packageCase=") +
               quoted(result.packageCase.isEmpty() ? QStringLiteral("(none)") : result.packageCase) +
               QStringLiteral(" productUrl=") +
               (result.productUrl.isEmpty() ? QStringLiteral("(none)") : result.productUrl));
    if (!candidates.isEmpty()) {
        fetchTrace(kLookup + QStringLiteral("candidates=") + candidates.join(QStringLiteral(", ")) +
                   QStringLiteral(" (parts=%1)").arg(parts.size()));
        result.candidates = candidates;
    }
}

} // namespace

MouserMpnLookup::MouserMpnLookup(QObject* parent)
    : QObject(parent)
{ }

MouserMpnLookup::~MouserMpnLookup() = default;

MouserMpnLookup::Result MouserMpnLookup::lookupBlocking(QString mpn, int settleMs, int timeoutMs)
{
    Q_UNUSED(settleMs);
    Result result;
    mpn = mpn.trimmed();
    if (mpn.isEmpty()) {
        result.error = QStringLiteral("MPN is empty");
        return result;
    }
    if (!QCoreApplication::instance()) {
        result.error = QStringLiteral("lookupBlocking requires a QApplication / QCoreApplication");
        fetchTrace(kLookup + result.error);
        return result;
    }
    const QString key = secretValue(QStringLiteral("mouser_api_key"));
    if (key.trimmed().isEmpty()) {
        result.error = QStringLiteral("Mouser API key not set (Edit > Preferences > Keys > Mouser API key, or "
                                      "the environment variable MOUSER_API_KEY). Register a free key at ") +
            mouserApiRegistrationUrl();
        return result;
    }

    HttpRequest request = mouserSearchRequest(key);
    request.headers.emplaceBack("User-Agent", fetchUserAgent(QStringLiteral("Sprint20")).toUtf8());
    const QByteArray requestBody = mouserSearchBody(mpn);
    request.body = requestBody;
    const QString endpoint = mouserSearchEndpoint().toString();
    fetchTrace(kLookup + QStringLiteral("POST ") + endpoint + QStringLiteral("?apiKey=<redacted>"));
    fetchTrace(kLookup + QStringLiteral("body=") + QString::fromUtf8(requestBody));

    const auto [body, status, networkError] = fetchAnswer(request, ResponseKind::ApiJson, timeoutMs);
    fetchTrace(kLookup + QStringLiteral("HTTP status=%1  bytes=%2").arg(status).arg(body.size()));
    traceBody(body);
    traceDump(body);

    if (!networkError.isEmpty()) {
        result.error = QStringLiteral("Mouser API network error: ") + redactSecret(networkError, key);
        return result;
    }
    if (status == 401 || status == 403) {
        result.error = QStringLiteral("Mouser API HTTP %1: invalid or unauthorized mouser_api_key").arg(status);
        return result;
    }
    if (status >= 400) {
        result.error = QStringLiteral("Mouser API HTTP %1 from %2").arg(status).arg(endpoint);
        return result;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (!doc.isObject()) {
        result.error = QStringLiteral("Mouser API: JSON parse error: ") + parseError.errorString();
        return result;
    }
    const QJsonObject top = doc.object();
    QStringList serviceErrors;
    for (const QJsonValue& e : top.value(QStringLiteral("Errors")).toArray()) {
        const QString code = e.toObject().value(QStringLiteral("Code")).toString();
        const QString message = e.toObject().value(QStringLiteral("Message")).toString();
        if (code.isEmpty() && message.isEmpty())
            continue;
        serviceErrors.append(code.isEmpty() ? message : code + QStringLiteral(": ") + message);
    }
    if (!serviceErrors.isEmpty()) {
        result.error = QStringLiteral("Mouser API error: ") + serviceErrors.join(QStringLiteral("; "));
        return result;
    }
    const QJsonArray parts =
        top.value(QStringLiteral("SearchResults")).toObject().value(QStringLiteral("Parts")).toArray();
    if (parts.isEmpty()) {
        result.error = QStringLiteral("Mouser API returned no parts for ") + mpn;
        return result;
    }
    readParts(parts, result);
    if (result.candidates.isEmpty())
        result.error = QStringLiteral("Mouser API returned no parts for ") + mpn;
    return result;
}

int mouserScrapeSettleMs(int defaultMs)
{
    QString value = secretValue(QStringLiteral("mouser_scrape_settle_ms")).trimmed();
    if (value.isEmpty())
        value = secretValue(QStringLiteral("cse_scrape_settle_ms")).trimmed();
    bool ok = false;
    const int ms = value.toInt(&ok, 10);
    return ok && ms >= 0 ? ms : defaultMs;
}
