#pragma once

#include "fetch/supplierquote.h"
#include "model/bommeta.h"

#include <QList>
#include <QString>

#include <optional>

// One successful quote as a BOM price snapshot appended to `snapshots`: the lowest positive unit
// price of all its breaks (0 when none) and its first four breaks. A quote with an error, or one
// never made (no supplier), adds nothing; one without breaks still adds a snapshot.
void appendPriceSnapshot(QList<PriceSnapshot>& snapshots, const SupplierQuote& quote);

// A part's price source: the supplier ("Mouser" or "DigiKey") and its product page.
struct PriceSource
{
    QString supplier;
    QString url;
};

// The supplier whose product page becomes a part's price source: Mouser when its quote succeeded
// with a product link, else DigiKey under the same test. None when neither qualifies.
std::optional<PriceSource> pickPriceSource(const SupplierQuote& mouser, const SupplierQuote& digikey);
