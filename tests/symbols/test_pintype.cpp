// Pin electrical types and shapes against KiCad's keywords, both ways, with the edge cases the
// reader meets (letter case, blanks, unknown words) and the writer's fallback for bad values.
#include <gtest/gtest.h>

#include "symbols/pintype.h"

// Each keyword is written, read back, and read again in upper case: TriState gives "tri_state",
// and "TRI_STATE" gives TriState.
TEST(PinType, KeywordsBothWays)
{
    const struct
    {
        PinType type;
        const char* keyword;
    } types[] = {
        {PinType::Input, "input"},
        {PinType::Output, "output"},
        {PinType::Bidirectional, "bidirectional"},
        {PinType::TriState, "tri_state"},
        {PinType::Passive, "passive"},
        {PinType::Free, "free"},
        {PinType::Unspecified, "unspecified"},
        {PinType::PowerIn, "power_in"},
        {PinType::PowerOut, "power_out"},
        {PinType::OpenCollector, "open_collector"},
        {PinType::OpenEmitter, "open_emitter"},
        {PinType::NoConnect, "no_connect"},
    };
    for (const auto& c : types) {
        EXPECT_EQ(pinElectricalTypeName(c.type), QLatin1String(c.keyword));
        EXPECT_EQ(pinElectricalTypeFromKeyword(QLatin1String(c.keyword)), c.type) << c.keyword;
        EXPECT_EQ(pinElectricalTypeFromKeyword(QString::fromLatin1(c.keyword).toUpper()), c.type) << c.keyword;
    }
    // Checks that writer and reader agree on all nine shapes, 0 to 8, without fixing the keywords
    // themselves.
    for (int shape = 0; shape < 9; ++shape)
        EXPECT_EQ(pinShapeFromKeyword(pinShapeName(shape)), shape);
}

TEST(PinType, EdgeCasesFallBackToPassiveAndLine)
{
    // Every word goes to both readers, which judge it independently: "Inverted_Clock" is no type
    // and so Passive, yet shape 3, while "Power_In" is a type but no shape and gives 0. Case is
    // ignored, but blanks are not trimmed, so " input" is unknown.
    const struct
    {
        const char* keyword;
        PinType type;
        int shape;
    } cases[] = {
        {"Power_In", PinType::PowerIn, 0}, {" input", PinType::Passive, 0},   {"input ", PinType::Passive, 0},
        {"", PinType::Passive, 0},         {"wobbly", PinType::Passive, 0},   {"Inverted_Clock", PinType::Passive, 3},
        {"CLOCK", PinType::Passive, 2},    {"power-in", PinType::Passive, 0}, {"non_logic", PinType::Passive, 8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pinElectricalTypeFromKeyword(QLatin1String(c.keyword)), c.type) << c.keyword;
        EXPECT_EQ(pinShapeFromKeyword(QLatin1String(c.keyword)), c.shape) << c.keyword;
    }
    // Values outside the tables are written as the defaults.
    EXPECT_EQ(pinElectricalTypeName(PinType(12)), QStringLiteral("passive"));
    // Negative values need their own check, as a test against the upper end alone would let them
    // through to the table.
    EXPECT_EQ(pinElectricalTypeName(PinType(-1)), QStringLiteral("passive"));
    // 9 is the first number past the last shape, 8.
    EXPECT_EQ(pinShapeName(9), QStringLiteral("line"));
    EXPECT_EQ(pinShapeName(-1), QStringLiteral("line"));
}
