#include "bom/symbolvalueorder.h"

#include "model/libid.h"
#include "model/naturalorder.h"
#include "model/valueparsers.h"

namespace { } // namespace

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
    return naturalLess(libIdLastName(a), libIdLastName(b));
}
