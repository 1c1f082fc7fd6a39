#include <algorithm>

#include <QStringList>

#include <gtest/gtest.h>

#include "model/naturalorder.h"

namespace {

TEST(NaturalOrder, PairsInBothDirections)
{
    const struct
    {
        const char* a;
        const char* b;
        bool aFirst;
        bool bFirst;
    } cases[] = {
        {"R2", "R10", true, false},
        {"r10", "R9", false, true},
        {"abc", "ABC", false, false},  // equivalent
        {"R7", "R007", true, false},   // equal runs: shorter text first
        {"R007a", "R7b", true, false}, // the tails decide
        {"", "a", true, false},
        {"", "", false, false},
        {"R1", "R1A", true, false},
        {"R1", "RA", true, false}, // digit before letter
        {"C1", "C_1", true, false},
        {"_x", "ax", true, false},           // underscore below lower-case letters
        {"X99999999999", "X1", true, false}, // overflowing run counts as 0
        {"-5", "-10", true, false},
        {"a01", "a1a", false, false},
        {"a01", "a1b", false, false},
        {"a1a", "a1b", true, false},
        {"C5", "R1", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(naturalLess(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.aFirst);
        EXPECT_EQ(naturalLess(QString::fromUtf8(c.b), QString::fromUtf8(c.a)), c.bFirst);
    }
}

TEST(NaturalOrder, CaseSensitivePairs)
{
    const struct
    {
        const char* a;
        const char* b;
        bool aFirst;
        bool bFirst;
    } cases[] = {
        {"ABC", "abc", true, false}, {"Ax", "_x", true, false}, // capitals lie below the underscore
        {"R2", "R10", true, false},  {"R7", "R007", true, false},
        {"r1", "R2", false, true}, // no folding: "R" before "r" whatever the numbers
        {"", "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(naturalLessCaseSensitive(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.aFirst);
        EXPECT_EQ(naturalLessCaseSensitive(QString::fromUtf8(c.b), QString::fromUtf8(c.a)), c.bFirst);
    }
}

TEST(NaturalOrder, SortsReferences)
{
    QStringList refs{"R10", "r3", "C2", "R2", "C10", "R1"};
    std::stable_sort(refs.begin(), refs.end(), naturalLess);
    EXPECT_EQ(refs, (QStringList{"C2", "C10", "R1", "R2", "r3", "R10"}));

    // The order is not transitive here; a sort must still keep every element.
    QStringList odd{"a1b", "a01", "a1a"};
    std::stable_sort(odd.begin(), odd.end(), naturalLess);
    std::sort(odd.begin(), odd.end());
    EXPECT_EQ(odd, (QStringList{"a01", "a1a", "a1b"}));
}

} // namespace
