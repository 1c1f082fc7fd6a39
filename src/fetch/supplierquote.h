#pragma once

#include "model/bommeta.h"

#include <QList>
#include <QString>
#include <QStringList>

// What stopped a distributor's lookup.
enum class QuoteFailure {
    None,        // it answered
    NoKey,       // no credentials are set, so it was not asked
    Unreachable, // the request did not get through (no network, host not found, refused, timed out)
    KeyRefused,  // the service refused the credentials
    NotListed,   // it answered and does not list the part
    Other,       // any other answer it could not be read from
};

// One distributor's current offer on one MPN. A quote whose error is empty is a success, even
// with some fields empty; on failure the fields read before the failure stay filled.
struct SupplierQuote
{
    QString supplier; // "Mouser" or "DigiKey"
    QList<PriceBreak> priceBreaks;
    QString currency;
    int stock = -1; // -1 when the supplier gave none
    QString productUrl;
    QString description;
    QString packageCase;
    QString supplierDevicePackage; // DigiKey only
    QString datasheetUrl;
    QStringList manufacturers; // Mouser only: distinct names of the parts found
    QString manufacturer;      // Mouser only: the first of manufacturers
    QString productDetailUrl;  // Mouser only
    QString error;
    QuoteFailure failure = QuoteFailure::None; // set with error
};

// What stopped both distributors' lookups, for the advice given to the user: None when either
// answered; Unreachable when either could not be reached (nothing else can be judged offline);
// a refused key; NotListed when those asked answered that they do not list the part; no key;
// else Other.
QuoteFailure combinedFailure(const SupplierQuote& a, const SupplierQuote& b);

// Why the quote's lookup failed, in words a user can act on, naming the distributor ("DigiKey:
// no API key is set (Preferences > Keys)"); empty for a quote that succeeded.
QString quoteFailureText(const SupplierQuote& quote);

// Blocking lookups: each waits in a local event loop on the calling thread (any thread with a
// QCoreApplication), one request at a time, each request for at most timeoutMs (below 1: 30000).
// Credentials come from the secrets store; failures come back in the quote's error, never thrown.

// Mouser Search API part-number search. A non-empty manufacturer keeps only its parts.
SupplierQuote mouser(const QString& mpn, int timeoutMs, const QString& manufacturer = QString());

// DigiKey Product Information API v4 product details, after an OAuth2 client-credentials token
// exchange whose token is reused (digikeyTokenCache) until shortly before it expires.
SupplierQuote digikey(const QString& mpn, int timeoutMs);

// A price text as a number: currency signs and blanks dropped; with both "." and "," the later
// one is the decimal point; a lone "," is one. 0 when no number can be read.
double parsePriceText(const QString& text);
