#pragma once

#include "fetch/supplierquote.h"
#include "model/bommeta.h"

#include <QList>

// One successful quote as a BOM price snapshot appended to `snapshots`: the lowest positive unit
// price of all its breaks (0 when none) and its first four breaks. A quote with an error, or one
// never made (no supplier), adds nothing; one without breaks still adds a snapshot.
void appendPriceSnapshot(QList<PriceSnapshot>& snapshots, const SupplierQuote& quote);

// The supplier whose product page becomes a part's price source: Mouser when its quote succeeded
// with a product link, else DigiKey under the same test. False when neither qualifies.
bool pickPriceSource(const SupplierQuote& mouser, const SupplierQuote& digikey, QString* source, QString* url);
