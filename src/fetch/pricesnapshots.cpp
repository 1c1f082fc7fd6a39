/*
 * Condenses supplier quotes into what a BOM part stores: a price snapshot per successful quote,
 * and one product page as the price source.
 */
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
        // Zero and negative prices are skipped: breaks of 0.12, 0 and 0.09 give 0.09.
        if (b.unitPrice > 0.0 && (snapshot.price <= 0.0 || b.unitPrice < snapshot.price))
            snapshot.price = b.unitPrice;
    }
    // The lowest price above looks at all breaks, so it may belong to one not kept here. With
    // fewer than four, mid returns what there is.
    snapshot.breaks = quote.priceBreaks.mid(0, 4);
    snapshots.append(snapshot);
}

std::optional<PriceSource> pickPriceSource(const SupplierQuote& mouser, const SupplierQuote& digikey)
{
    const auto usable = [](const SupplierQuote& q) { return q.error.isEmpty() && !q.productUrl.trimmed().isEmpty(); };
    if (usable(mouser))
        return PriceSource{QStringLiteral("Mouser"), mouser.productUrl.trimmed()};
    if (usable(digikey))
        return PriceSource{QStringLiteral("DigiKey"), digikey.productUrl.trimmed()};
    return std::nullopt;
}
