#include "bom/symbolvalueorder.h"

#include "model/naturalorder.h"
#include "model/valueparsers.h"

namespace {

QString symbolNameOf(const QString& libId)
{
    return libId.mid(libId.lastIndexOf(QLatin1Char(':')) + 1);
}

} // namespace

bool symbolValueLess(const SymbolValueMap& values, const QString& a, const QString& b)
{
    double va = 0.0;
    double vb = 0.0;
    const bool aReads = parseSiValue(values.value(a), &va);
    const bool bReads = parseSiValue(values.value(b), &vb);
    if (aReads != bReads)
        return aReads;
    // A NaN differs from everything, and then compares as not less.
    if (aReads && va != vb)
        return va < vb;
    return naturalLess(symbolNameOf(a), symbolNameOf(b));
}
