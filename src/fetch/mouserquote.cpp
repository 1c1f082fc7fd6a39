// The Mouser price quote, and the price-text reader it uses.
#include "fetch/supplierquote.h"

#include "fetch/httpclient.h"
#include "fetch/mousersearch.h"
#include "fetch/secretsstore.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

double parsePriceText(const QString& text)
{
    QString kept;
    for (const QChar c : text) {
        if (c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char(','))
            kept.append(c);
    }
    const qsizetype lastDot = kept.lastIndexOf(QLatin1Char('.'));
    const qsizetype lastComma = kept.lastIndexOf(QLatin1Char(','));
    if (lastDot >= 0 && lastComma >= 0) {
        if (lastDot > lastComma) {
            kept.remove(QLatin1Char(','));
        } else {
            kept.remove(QLatin1Char('.'));
            kept.replace(QLatin1Char(','), QLatin1Char('.'));
        }
    } else if (lastComma >= 0) {
        kept.replace(QLatin1Char(','), QLatin1Char('.'));
    }
    bool ok = false;
    const double value = QLocale::c().toDouble(kept, &ok);
    return ok ? value : 0.0;
}

namespace {

QString trimmedText(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toString().trimmed();
}

void readChosenPart(const QJsonObject& part, SupplierQuote& quote)
{
    quote.productDetailUrl = trimmedText(part, "ProductDetailUrl");
    quote.productUrl = quote.productDetailUrl;
    quote.description = trimmedText(part, "Description");
    quote.datasheetUrl = trimmedText(part, "DataSheetUrl");

    for (const QJsonValue& attribute : part.value(QStringLiteral("ProductAttributes")).toArray()) {
        const QJsonObject a = attribute.toObject();
        if (trimmedText(a, "AttributeName").compare(QLatin1String("Package / Case"), Qt::CaseInsensitive) != 0)
            continue;
        const QString value = trimmedText(a, "AttributeValue");
        if (!value.isEmpty()) {
            quote.packageCase = value;
            break;
        }
    }

    const QString inStock = trimmedText(part, "AvailabilityInStock");
    if (!inStock.isEmpty()) {
        bool ok = false;
        const int stock = inStock.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty).toInt(&ok, 10);
        if (ok)
            quote.stock = stock;
    }

    for (const QJsonValue& entry : part.value(QStringLiteral("PriceBreaks")).toArray()) {
        const QJsonObject b = entry.toObject();
        PriceBreak pb;
        pb.quantity = b.value(QStringLiteral("Quantity")).toInt(1);
        pb.unitPrice = parsePriceText(b.value(QStringLiteral("Price")).toString());
        if (quote.currency.isEmpty())
            quote.currency = trimmedText(b, "Currency");
        quote.priceBreaks.append(pb);
    }
}

} // namespace

SupplierQuote mouser(const QString& mpn, int timeoutMs, const QString& manufacturer)
{
    SupplierQuote quote;
    quote.supplier = QStringLiteral("Mouser");
    if (!QCoreApplication::instance()) {
        quote.error = QStringLiteral("mouser() requires a QCoreApplication");
        quote.failure = QuoteFailure::Other;
        return quote;
    }
    const QString key = secretValue(QStringLiteral("mouser_api_key"));
    if (key.trimmed().isEmpty()) {
        quote.error = QStringLiteral("Mouser API key not set (Preferences > Keys > Mouser API key).");
        quote.failure = QuoteFailure::NoKey;
        return quote;
    }

    HttpRequest request = mouserSearchRequest(key);
    request.body = mouserSearchBody(mpn);
    const auto [body, status, networkError] = fetchAnswer(request, ResponseKind::ApiJson, timeoutMs);
    if (!networkError.isEmpty()) {
        quote.error = QStringLiteral("Mouser network error: ") + redactSecret(networkError, key);
        quote.failure = QuoteFailure::Unreachable;
        return quote;
    }
    if (status == 401 || status == 403) {
        quote.error = QStringLiteral("Mouser HTTP %1: invalid mouser_api_key").arg(status);
        quote.failure = QuoteFailure::KeyRefused;
        return quote;
    }
    if (status >= 400) {
        quote.error = QStringLiteral("Mouser HTTP %1").arg(status);
        quote.failure = QuoteFailure::Other;
        return quote;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (!doc.isObject()) {
        quote.error = QStringLiteral("Mouser JSON parse error: ") + parseError.errorString();
        quote.failure = QuoteFailure::Other;
        return quote;
    }
    QJsonArray parts =
        doc.object().value(QStringLiteral("SearchResults")).toObject().value(QStringLiteral("Parts")).toArray();
    if (parts.isEmpty()) {
        quote.error = QStringLiteral("Mouser: no parts for %1").arg(mpn);
        quote.failure = QuoteFailure::NotListed;
        return quote;
    }
    const QString wanted = manufacturer.trimmed();
    if (!wanted.isEmpty()) {
        QJsonArray kept;
        for (const QJsonValue& part : parts) {
            const QString name = part.toObject().value(QStringLiteral("Manufacturer")).toString().trimmed();
            if (name.compare(wanted, Qt::CaseInsensitive) == 0)
                kept.append(part);
        }
        if (kept.isEmpty()) {
            quote.error = QStringLiteral("Mouser: no parts for %1 from %2").arg(mpn, wanted);
            quote.failure = QuoteFailure::NotListed;
            return quote;
        }
        parts = kept;
    }

    QJsonObject chosen = parts.first().toObject();
    for (const QJsonValue& part : parts) {
        if (!part.toObject().value(QStringLiteral("PriceBreaks")).toArray().isEmpty()) {
            chosen = part.toObject();
            break;
        }
    }
    quote.manufacturers = distinctManufacturers(parts);
    if (!quote.manufacturers.isEmpty())
        quote.manufacturer = quote.manufacturers.first();
    readChosenPart(chosen, quote);

    if (quote.priceBreaks.isEmpty() && quote.stock < 0)
        quote.error = QStringLiteral("Mouser returned no price or stock for %1").arg(mpn);
    quote.failure = QuoteFailure::Other;
    return quote;
}
