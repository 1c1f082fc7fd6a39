#include "panels/designatorcompare.h"

#include <gtest/gtest.h>

namespace {

int sign(int v)
{
    return (v > 0) - (v < 0);
}

TEST(DesignatorCompare, OrdersReferencesNaturally)
{
    struct Case
    {
        const char* a;
        const char* b;
        int expected; // sign of the result
    } cases[] = {
        {"R2", "R10", -1},
        {"r3", "R10", -1},
        {"R2", "r3", -1},
        {"R01", "R1", 0}, // leading zeros do not count
        {"R007", "R7", 0},
        {"R0", "R00", 0},
        {"R100", "R99", 1},
        {"R1", "R1A", -1}, // the shorter rest first
        {"U1A", "U1b", -1},
        {"c1", "C1", 0},
        {"", "R1", -1},
        {"", "", 0},
        // Runs longer than any integer compare by length, then digit by digit.
        {"R99999999999999999999", "R100000000000000000000", -1},
        {"R123456789012345678901", "R123456789012345678902", -1},
        {"R1.5", "R1.10", -1},
        {"R_1", "R1", 1}, // "_" sorts after the digits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const QString a = QString::fromUtf8(c.a);
        const QString b = QString::fromUtf8(c.b);
        EXPECT_EQ(sign(designatorCompare(a, b)), c.expected);
        EXPECT_EQ(sign(designatorCompare(b, a)), -c.expected);
    }
}

} // namespace
