#include <cmath>

#include <gtest/gtest.h>

#include "model/valueparsers.h"

namespace {

TEST(ValueParsers, NormalizePassiveValue)
{
    const struct
    {
        const char* cls;
        const char* text;
        const char* expected;
    } cases[] = {
        {"Resistor ", "RES 4.7K OHM 1% 1/4W", "4.7k"},
        {"resistor", "10M ohm", "10M"},
        {"resistor", "10m ohm", "0.01R"},
        {"resistor", "100 Ohms", "100R"},
        {"resistor", "2.2 k\u03A9", "2.2k"},
        {"resistor", "1G\u2126", "1G"},
        {"resistor", "10k", ""}, // unit required
        {"resistor", "5 ohmic", ""},
        {"resistor", "0 ohm jumper", ""}, // not above zero
        {"resistor", ".5 ohm", "0.5R"},
        {"resistor", "1234567 ohm", "1.23457M"},
        {"capacitor", "CAP CER 0.1UF 50V X7R", "100nF"},
        {"capacitor", "1000uF", "1mF"},
        {"capacitor", "2.2MF", "2.2mF"},
        {"capacitor", "22 pF", "22pF"},
        {"capacitor", "4.7\u00B5F", "4.7uF"},
        {"capacitor", "4.7\u03BCF", "4.7uF"},
        {"capacitor", "1F supercap", "1F"},
        {"capacitor", "0.5pF", "0.5pF"},
        {"capacitor", "10uFarad", ""},     // a letter right after the unit
        {"capacitor", "16V 10uF", "10uF"}, // first number with the unit
        {"inductor", "Inductor 10uH 2A", "10uH"},
        {"inductor", "47nH", "47nH"},
        {"inductor", "10uF", ""},
        {"fuse", "1A", ""},
        {"resistor", "   ", ""},
        // RKM values read whole, not from the digits after the letter.
        {"resistor", "4k7 ohm", "4.7k"},
        {"resistor", "RES 2R2 \u03A9 1%", "2.2R"},
        {"resistor", "1M5\u2126", "1.5M"},
        {"capacitor", "4n7F 50V", "4.7nF"},
        {"capacitor", "GRM188R61E105KA12D 1uF", "1uF"}, // inside a word: no RKM
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " / " + c.text);
        EXPECT_EQ(normalizePassiveValue(QString::fromUtf8(c.cls), QString::fromUtf8(c.text)),
                  QString::fromUtf8(c.expected));
    }
}

struct ParseCase
{
    const char* text;
    bool ok;
    double value;
};

void expectParses(std::initializer_list<ParseCase> cases)
{
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        double value = -42.0;
        EXPECT_EQ(parseSiValue(QString::fromUtf8(c.text), &value), c.ok);
        if (c.ok)
            EXPECT_NEAR(value, c.value, std::abs(c.value) * 1e-12);
        else
            EXPECT_EQ(value, -42.0);
    }
}

TEST(ValueParsers, ParseSiValue)
{
    expectParses({
        {"4.7k", true, 4700},    {"10 k", true, 10},      {".5", true, 0.5},       {"1.2.3", true, 1.2},
        {"2.2uF", true, 2.2e-6}, {"3U", true, 3},         {"100n", true, 100e-9},  {"47p", true, 47e-12},
        {"1M", true, 1e6},       {"1m", true, 1e-3},      {"2G", true, 2e9},       {"2g", true, 2},
        {"1K", true, 1000},      {"5\u00B5", true, 5e-6}, {"5\u03BC", true, 5e-6}, {" 12 ", true, 12},
        {"7.", true, 7},         {"\u0663", false, 0}, // Arabic-Indic 3 does not convert
        {"abc", false, 0},       {"", false, 0},          {"-5", false, 0},        {".", false, 0},
        {"k10", false, 0},
    });
}

// RKM notation: the prefix letter (or "R" for ohms) stands in place of the decimal point.
TEST(ValueParsers, ParseSiValueRkm)
{
    expectParses({
        {"4k7", true, 4700},        {"4K7", true, 4700},   {"2k2", true, 2200},    {"2R2", true, 2.2},
        {"0R1", true, 0.1},         {"1n5", true, 1.5e-9}, {"4p7", true, 4.7e-12}, {"4u7", true, 4.7e-6},
        {"4\u00B57", true, 4.7e-6}, {"2m2", true, 2.2e-3}, {"1M5", true, 1.5e6},   {"1G2", true, 1.2e9},
        {"4k7 1%", true, 4700},     {"4k75", true, 4750},  {"100R", true, 100}, // the letter without digits after it is no decimal point
        {"2.2k2", true, 2200},     // a number that has its point already ignores the tail
        {"2r2", true, 2},          // only a capital R marks ohms
        {"2g2", true, 2},          // no prefix, no RKM
        {"4k\u06637", true, 4000}, // a fraction that does not convert is not read
        {"R47", false, 0},         // a leading letter is still no number
    });
}

} // namespace
