// The small value types every library shares: the lib id's one splitting rule and the angle
// normaliser, each with a table of its edge cases.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "helpers_qtprint.h"
#include "model/angles.h"
#include "model/libid.h"

TEST(LibId, OneRuleSplitsEveryId)
{
    // name and lastName differ once there is more than one colon: "a:b:c" splits at the first into
    // "a" and "b:c", while libIdLastName takes what follows the last, "c". A colon at position 0
    // does not split, so ":R" stays whole as the name but its last name is "R".
    const struct
    {
        const char* text;
        const char* nickname;
        const char* name;
        const char* lastName; // libIdLastName
    } cases[] = {
        {"Device:R", "Device", "R", "R"},
        {"", "", "", ""},
        {"R", "", "R", "R"},                        // no colon: all name
        {":R", "", ":R", "R"},                      // a leading colon separates nothing
        {"Device:", "Device", "", ""},              // a trailing colon leaves the name empty
        {"a:b:c", "a", "b:c", "c"},                 // the first colon splits
        {"::", "", "::", ""},                       // leading colon again, whatever follows
        {" Device : R ", " Device ", " R ", " R "}, // blanks belong to the parts
        {"power:+3V3", "power", "+3V3", "+3V3"},
        {"My Lib:Part 1", "My Lib", "Part 1", "Part 1"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const LibId id = LibId::parse(text);
        EXPECT_EQ(id.nickname(), QString::fromUtf8(c.nickname)) << c.text;
        EXPECT_EQ(id.name(), QString::fromUtf8(c.name)) << c.text;
        // The expectation comes from the nickname column, so an id has a nickname exactly when
        // that column is not empty.
        EXPECT_EQ(id.hasNickname(), *c.nickname != '\0') << c.text;
        // Only empty text gives an empty id; "Device:" has no name but still counts as filled.
        EXPECT_EQ(id.isEmpty(), text.isEmpty()) << c.text;
        EXPECT_EQ(id.format(), text) << c.text; // parsing loses nothing
        EXPECT_EQ(libIdLastName(text), QString::fromUtf8(c.lastName)) << c.text;
    }
}

TEST(LibId, FormatJoinsOnlyWithANickname)
{
    EXPECT_EQ(LibId(QStringLiteral("Device"), QStringLiteral("R")).format(), QStringLiteral("Device:R"));
    EXPECT_EQ(LibId(QString(), QStringLiteral("R")).format(), QStringLiteral("R"));
    // The colon stays even with an empty name. Without it, "Device:" would come back as "Device",
    // which parses as a name with no nickname.
    EXPECT_EQ(LibId(QStringLiteral("Device"), QString()).format(), QStringLiteral("Device:"));
    EXPECT_TRUE(LibId().isEmpty());
    EXPECT_EQ(LibId::parse(QStringLiteral("Device:R")), LibId(QStringLiteral("Device"), QStringLiteral("R")));
    // Ids are compared with regard to case.
    EXPECT_NE(LibId::parse(QStringLiteral("device:R")), LibId(QStringLiteral("Device"), QStringLiteral("R")));
}

TEST(Angles, NormalizedDegreesWrapsIntoOneTurn)
{
    // Results lie in 0 to 359, also for negative input: -450 leaves a remainder of -90, and adding
    // 360 gives 270. INT_MAX is 5965232 full turns plus 127, and INT_MIN leaves -128, so 232.
    const struct
    {
        long long in;
        int out;
    } whole[] = {
        {0, 0},    {90, 90},       {359, 359}, {360, 0},       {450, 90},      {-90, 270},
        {-360, 0}, {-450, 270},    {720, 0},   {INT_MAX, 127}, {INT_MIN, 232}, {qint64(INT_MAX) + 180, 307},
        {-1, 359}, {1000000, 280},
    };
    for (const auto& c : whole) {
        EXPECT_EQ(normalizedDegrees(qint64(c.in)), c.out) << c.in;
        // The int overload is tried only with values that fit. INT_MAX + 180 would change in the
        // cast and no longer match its row.
        if (c.in >= INT_MIN && c.in <= INT_MAX) {
            EXPECT_EQ(normalizedDegrees(int(c.in)), c.out) << c.in;
        }
    }
    const struct
    {
        double in;
        double out;
    } fractional[] = {{0.0, 0.0}, {-0.5, 359.5}, {720.25, 0.25}, {-360.0, 0.0}, {359.999, 359.999}, {1e9, 280.0}};
    for (const auto& c : fractional)
        EXPECT_DOUBLE_EQ(normalizedDegrees(c.in), c.out) << c.in;
    // NaN compares unequal to itself, so it cannot be a row in the table above and needs isnan.
    EXPECT_TRUE(std::isnan(normalizedDegrees(std::nan(""))));
}

TEST(Angles, NearestQuarterTurnRoundsHalfwayUp)
{
    // Halfway values go to the higher quarter before wrapping: 45 gives 90, 315 gives 360 and so
    // 0, and -45 gives 0. One degree lower, -46 goes to -90, which wraps to 270.
    const struct
    {
        int in;
        int out;
    } cases[] = {{0, 0},     {44, 0},  {45, 90},   {134, 90}, {135, 180}, {315, 0},
                 {314, 270}, {-45, 0}, {-46, 270}, {450, 90}, {-90, 270}, {359, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(nearestQuarterTurn(c.in), c.out) << c.in;
}
