#include "fetch/pricesnapshots.h"

void appendPriceSnapshot(QList<PriceSnapshot>& snapshots, const SupplierQuote& quote)
{
    // A quote without a supplier was never asked (the state before any fetch): no offer.
    if (!quote.error.isEmpty() || quote.supplier.isEmpty())
        return;
    PriceSnapshot snapshot;
    snapshot.source = quote.supplier;
    snapshot.currency = quote.currency;
    snapshot.stock = quote.stock;
    snapshot.url = quote.productUrl;
    for (const PriceBreak& b : quote.priceBreaks) {
        if (b.unitPrice > 0.0 && (snapshot.price <= 0.0 || b.unitPrice < snapshot.price))
            snapshot.price = b.unitPrice;
    }
    snapshot.breaks = quote.priceBreaks.mid(0, 4);
    snapshots.append(snapshot);
}

bool pickPriceSource(const SupplierQuote& mouser, const SupplierQuote& digikey, QString* source, QString* url)
{
    const auto usable = [](const SupplierQuote& q) { return q.error.isEmpty() && !q.productUrl.trimmed().isEmpty(); };
    const SupplierQuote* chosen = usable(mouser) ? &mouser : usable(digikey) ? &digikey : nullptr;
    if (!chosen)
        return false;
    if (source)
        *source = chosen == &mouser ? QStringLiteral("Mouser") : QStringLiteral("DigiKey");
    if (url)
        *url = chosen->productUrl.trimmed();
    return true;
}
