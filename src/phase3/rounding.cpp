#include "phase3/records.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace phase3 {

int roundHalfEven(double x)
{
    // Saturate far outside any picture so that callers can add margins without overflow.
    constexpr double kLimit = 1e9;
    if (std::isnan(x))
        return 0;
    x = std::clamp(x, -kLimit, kLimit);
    const double f = std::floor(x);
    const double frac = x - f;
    int adjust = 0;
    if (frac > 0.5)
        adjust = 1;
    else if (frac == 0.5)
        adjust = std::fmod(f, 2.0) != 0.0 ? 1 : 0;
    return static_cast<int>(f) + adjust;
}

double roundTo1Decimal(double x)
{
    // From 2^52 on every double is a whole number, and its printed digits may not fit the
    // buffer; such values (and infinities and NaN) come back unchanged.
    if (!(std::abs(x) < 4503599627370496.0))
        return x;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", x);
    return std::strtod(buf, nullptr);
}

} // namespace phase3
