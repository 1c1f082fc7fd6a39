#pragma once

#include <cmath>
#include <type_traits>

// Degrees brought into [0, 360): the remainder of a division by 360, plus 360 when negative.
// Whole degrees stay whole; pass a 64-bit integer when adding two rotations, so that the sum
// cannot overflow on the way.
template <typename T> T normalizedDegrees(T degrees)
{
    if constexpr (std::is_floating_point_v<T>) {
        const T r = std::fmod(degrees, T(360));
        return r < 0 ? r + T(360) : r;
    } else {
        const T r = degrees % 360;
        return r < 0 ? r + 360 : r;
    }
}

// The right angle nearest to a whole number of degrees (0, 90, 180 or 270; 45 rounds up), for
// the places that take quarter turns only.
inline int nearestQuarterTurn(int degrees)
{
    return (normalizedDegrees(degrees) + 45) / 90 % 4 * 90;
}
