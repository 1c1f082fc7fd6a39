/*
 * Turns the failure kinds of distributor quotes into one verdict for a pair and into a message for
 * a single quote. The verdict follows a fixed precedence, so the order of the tests matters and
 * swapping the two quotes changes nothing.
 */
#include "fetch/supplierquote.h"

#include <QCoreApplication>

QuoteFailure combinedFailure(const SupplierQuote& a, const SupplierQuote& b)
{
    const QuoteFailure x = a.failure;
    const QuoteFailure y = b.failure;
    const auto either = [x, y](QuoteFailure f) { return x == f || y == f; };
    if (either(QuoteFailure::None))
        return QuoteFailure::None;
    if (either(QuoteFailure::Unreachable))
        return QuoteFailure::Unreachable;
    if (either(QuoteFailure::KeyRefused))
        return QuoteFailure::KeyRefused;
    // One that was not asked says nothing against the other's answer.
    const auto notListedOrUnasked = [](QuoteFailure f) {
        return f == QuoteFailure::NotListed || f == QuoteFailure::NoKey;
    };
    // NotListed with NoKey gives NotListed, while NotListed with Other falls through to Other,
    // since the second lookup settled nothing.
    if (either(QuoteFailure::NotListed) && notListedOrUnasked(x) && notListedOrUnasked(y))
        return QuoteFailure::NotListed;
    return either(QuoteFailure::NoKey) ? QuoteFailure::NoKey : QuoteFailure::Other;
}

QString quoteFailureText(const SupplierQuote& quote)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("SupplierQuote", text); };
    const QString supplier = quote.supplier.isEmpty() ? tr("the distributor") : quote.supplier;
    switch (quote.failure) {
    case QuoteFailure::None:
        return quote.error.isEmpty() ? QString() : quote.error;
    case QuoteFailure::NoKey:
        return tr("%1: no API key is set (Preferences > Keys)").arg(supplier);
    // Keeps only what follows the first ": " of the error, so "X: host not found" yields "host not
    // found" and the supplier is not named twice.
    case QuoteFailure::Unreachable:
        // The network's own words say which: no route, no name server, refused, timed out.
        return tr("%1 could not be reached (%2)").arg(supplier, quote.error.section(QStringLiteral(": "), 1));
    case QuoteFailure::KeyRefused:
        // Both texts go into one arg call, so a "%1" inside the supplier name is not replaced by
        // the error.
        return tr("%1 refused the API key (%2)").arg(supplier, quote.error);
    case QuoteFailure::NotListed:
        return tr("%1 does not list this MPN").arg(supplier);
    case QuoteFailure::Other:
        break;
    }
    return quote.error;
}
