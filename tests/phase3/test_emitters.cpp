/*
 * Checks the bill-of-materials and netlist writers by comparing the files they produce, mostly
 * byte for byte, with text spelled out in each test. Detections and nets are built in memory,
 * handed to emitBom or emitNetlist with a path inside a fresh temporary folder, and the result is
 * read back. The helpers beneath the writers (reference ordering, CSV quoting, rounding) are also
 * tested directly, so a wrong file can be traced to the rule that broke. The failure test blocks
 * the target or feeds text that JSON cannot carry, then checks the reason given and that the
 * folder holds nothing new.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "phase3/emitters.h"
#include "phase3/helpers_synth.h"

using phase3::DetectedNet;
using phase3::Detection;

namespace {

// Sets just the class, reference and value; the other fields keep the defaults of Detection. The
// exact layout test relies on those defaults for its second component, which prints zeros for its
// box.
Detection part(std::string cls, std::optional<std::string> ref, std::optional<std::string> val)
{
    Detection d;
    d.className = std::move(cls);
    d.refdes = std::move(ref);
    d.refval = std::move(val);
    return d;
}

// Sorted because directory_iterator promises no order. Comparing the full list, and not just
// looking for the output, is what exposes a forgotten temporary file.
std::vector<std::string> folderEntries(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Rows are keyed by class and value. C1 occurs twice, so its row counts 2 but names C1 once, while
// R1, R1A, R2 and R10 share one row of 4. The two parts with # references, and the resistors whose
// reference is missing or empty, leave no row; a missing value still makes a row of its own, as R3
// shows. Classes sort by bytes, which puts GND before capacitor.
TEST(BomEmitter, GroupsSortsAndQuotesExactly)
{
    // The literals holding the micro sign are split before F because a hex escape takes in every
    // hex digit that follows, and F is one.
    const std::vector<Detection> detections{
        part("resistor", "R10", "10k"),
        part("resistor", "R3", std::nullopt),
        part("resistor", "R2", "10k"),
        part("capacitor", "C1", "100n"),
        part("gnd", "#PWR1", std::nullopt),
        part("resistor", "R1A", "10k"),
        part("pwr", "#PWR2", "VCC"),
        part("capacitor", "C1", "100n"),
        part("GND", "G1", std::nullopt),
        part("resistor", std::nullopt, "1k"),
        part("resistor", "", "1k"),
        part("ic", "X,1", "say \"hi\""),
        part("diode-uni", "D1", "a\nb"),
        part("diode-uni", "D2", "c\rd"),
        part("resistor", "R1", "10k"),
        part("capacitor", "C2",
             "4.7\xC2\xB5"
             "F"),
    };
    synth::TempDir dir;
    const auto path = dir / "out.bom.csv";
    phase3::emitBom(detections, path);
    EXPECT_EQ(synth::readFile(path),
              "refdes_group,class,refval,qty,footprint,mpn,notes\r\n"
              "G1,GND,,1,,,\r\n"
              "C1,capacitor,100n,2,,,\r\n"
              "C2,capacitor,4.7\xC2\xB5"
              "F,1,,,\r\n"
              "D1,diode-uni,\"a\nb\",1,,,\r\n"
              "D2,diode-uni,\"c\rd\",1,,,\r\n"
              "\"X,1\",ic,\"say \"\"hi\"\"\",1,,,\r\n"
              "R1;R1A;R2;R10,resistor,10k,4,,,\r\n"
              "R3,resistor,,1,,,\r\n");
    // The output is the sole entry, so whatever the writer used on the way is gone.
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"out.bom.csv"});
}

// Two orders meet here: references inside a row run naturally (R3;R10), while rows of one class
// are ordered by their byte-wise smallest reference. Using the natural order for both would put
// the 1k row first, since R2 comes before R3.
TEST(BomEmitter, GroupsOfOneClassSortBySmallestReferenceByteWise)
{
    // (resistor, 9k) holds R10 and R3: its smallest reference is R10, which sorts before R2.
    const std::vector<Detection> detections{part("resistor", "R2", "1k"), part("resistor", "R3", "9k"),
                                            part("resistor", "R10", "9k")};
    synth::TempDir dir;
    phase3::emitBom(detections, dir / "b.csv");
    EXPECT_EQ(synth::readFile(dir / "b.csv"),
              "refdes_group,class,refval,qty,footprint,mpn,notes\r\n"
              "R3;R10,resistor,9k,2,,,\r\n"
              "R2,resistor,1k,1,,,\r\n");
}

// The one detection is of a kind that gets no row, so the header stands alone. The target lies two
// folders deep in a place that does not exist yet, so emitBom has to create the parents.
TEST(BomEmitter, NoDetectionsGiveTheHeaderAlone)
{
    synth::TempDir dir;
    phase3::emitBom({part("gnd", "#G", std::nullopt)}, dir / "sub" / "dir" / "b.csv");
    EXPECT_EQ(synth::readFile(dir / "sub" / "dir" / "b.csv"), "refdes_group,class,refval,qty,footprint,mpn,notes\r\n");
}

TEST(BomEmitter, NaturalReferenceOrder)
{
    struct KeyCase
    {
        std::string ref;
        phase3::RefdesKey key;
    };
    // A key is prefix, number and suffix. R1A splits into R, 1 and A, but two trailing letters, a
    // dash, a leading digit or a non-ASCII prefix make the whole text the prefix with number 0.
    // Leading zeros vanish, so R01 and R1 share a key. A number too large to hold counts as 0 and
    // keeps its prefix R.
    const KeyCase keys[] = {
        {"R12", {"R", 12, ""}},
        {"R1A", {"R", 1, "A"}},
        {"R01", {"R", 1, ""}},
        {"R1AB", {"R1AB", 0, ""}},
        {"10K", {"10K", 0, ""}},
        {"", {"", 0, ""}},
        {"R", {"R", 0, ""}},
        {"R99999999999", {"R", 0, ""}},
        {"U1-2", {"U1-2", 0, ""}},
        {"\xCE\xA9"
         "1",
         {"\xCE\xA9"
          "1",
          0, ""}},
    };
    for (const auto& c : keys)
        EXPECT_EQ(phase3::parseRefdesKey(c.ref), c.key) << c.ref;

    // These follow from comparing the keys part by part: R2 comes before R1AB because the prefix R
    // is shorter than R1AB, and R99999999999 comes before R1 because its number became 0.
    const std::pair<const char*, const char*> ordered[] = {
        {"R1", "R1A"}, {"R1A", "R2"}, {"R2", "R10"}, {"R2", "R1AB"}, {"C9", "R1"}, {"R99999999999", "R1"}, {"Q1", "q1"},
    };
    for (const auto& [a, b] : ordered) {
        // Both directions are checked because a sort needs a strict order; a comparison that is
        // true both ways would pass the first line alone.
        EXPECT_TRUE(phase3::lessRefdesNatural(a, b)) << a << " < " << b;
        EXPECT_FALSE(phase3::lessRefdesNatural(b, a)) << b << " < " << a;
    }
    // Long references must not exhaust the stack.
    EXPECT_EQ(std::get<0>(phase3::parseRefdesKey(std::string(1 << 20, 'R'))).size(), 1u << 20);
}

// Commas, quotes and line breaks force quotes around a field, and inner quotes are doubled, so a
// lone quote becomes four characters. Semicolons and UTF-8 text pass through bare, which matters
// because the reference group itself is joined with semicolons.
TEST(BomEmitter, CsvQuoting)
{
    EXPECT_EQ(phase3::csvQuote("plain;text \xE2\x82\xAC"), "plain;text \xE2\x82\xAC");
    EXPECT_EQ(phase3::csvQuote("a,b"), "\"a,b\"");
    EXPECT_EQ(phase3::csvQuote("\""), "\"\"\"\"");
    EXPECT_EQ(phase3::csvQuote(""), "");
    std::ostringstream out;
    // Rows end in CR LF, yet a line feed inside a field is kept as it is.
    phase3::writeCsvRow(out, {"x", "", "y\nz"});
    EXPECT_EQ(out.str(), "x,,\"y\nz\"\r\n");

    // What a spreadsheet would run as a formula is written after a single quote; values as they are.
    const std::pair<std::string, std::string> formulas[] = {
        {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {"+cmd|' /C calc'!A0", "\"'+cmd|' /C calc'!A0\""},
        {"@SUM(1)", "\"'@SUM(1)\""},
        {"\tx", "\"'\tx\""},
        {"-A1", "\"'-A1\""},
        {"-1+1", "\"'-1+1\""},
        {"'=x", "\"''=x\""},
        {"-12V", "-12V"},
        {"-5", "-5"},
        {"-0.5 V", "-0.5 V"},
        {"-", "-"},
        {"10k", "10k"},
        {"'quoted'", "'quoted'"},
    };
    // A leading minus is the delicate case: -12V and -0.5 V are component values and stay as they
    // are, whereas -A1 and -1+1 get the single quote. A field that already begins with a quote
    // before an equals sign gets another, but 'quoted' does not.
    for (const auto& [field, written] : formulas)
        EXPECT_EQ(phase3::csvQuote(field), written) << field;
}

TEST(NetlistEmitter, WritesTheExactLayout)
{
    Detection r = part("resistor", "R1", "10k");
    // The raw box is written at full precision, so 10.04 stays 10.04, while pin positions and wire
    // ends go through one-decimal rounding.
    r.x1 = 10.04;
    r.y1 = 20;
    r.x2 = 50;
    r.y2 = 30.5;
    r.rawOrientation = "horizontal";
    r.ocrCandidates = {"R1", "RI"};
    r.layoutOrientation = "horizontal";
    r.layoutX = 30;
    r.layoutY = 25.3;
    // 10.04 becomes 10.0, 25.26 becomes 25.3 and 5.06 becomes 5.1. The -0.04 of the third pin
    // rounds to -0.0 with its sign kept, and 1e6 is printed in full without an exponent.
    r.pins = {{"1", 10.04, 25.26, 5.06, 25}, {"2", 50, 25.26, 0, 0}, {"3", -0.04, 1e6, 0, 0}};
    // An edge has three distinct outcomes: a name, null for nullopt, and an empty string that
    // stays an empty string. Pins 2 and 3 have no pinNet entry and get a null net; the entry for 9
    // matches no pin and appears nowhere.
    r.pinEdge["1"] = "left";
    r.pinEdge["2"] = std::nullopt;
    r.pinEdge["3"] = "";
    r.pinNet["1"] = "N1";
    r.pinNet["9"] = "unused";

    // With no OCR candidates the key ocr_candidates is left out altogether, whereas a missing
    // reference or value is written as null.
    Detection g = part("gnd", std::nullopt, std::nullopt);

    DetectedNet n1;
    n1.name = "N1";
    n1.pins = {{"R1", "1"}, {"#PWR", "1"}};
    n1.segments = {{{1.04, 2}, {3, 4.56}}};
    DetectedNet n2;
    // Quote, backslash, tab and the control byte must come out escaped; the slash and the UTF-8
    // letter must not.
    n2.name = "a\"b\\c\td\x01/\xC3\xA9";

    synth::TempDir dir;
    const auto path = dir / "x.netlist.json";
    phase3::emitNetlist({n1, n2}, {r, g}, path);
    // The expected text ends without a newline. The raw string is interrupted for the accented
    // letter because escapes have no effect inside raw strings.
    const std::string expected = R"({
  "components": [
    {
      "refdes": "R1",
      "class": "resistor",
      "refval": "10k",
      "raw_bbox": [
        10.04,
        20.0,
        50.0,
        30.5
      ],
      "raw_orientation": "horizontal",
      "ocr_candidates": [
        "R1",
        "RI"
      ],
      "layout": {
        "orientation": "horizontal",
        "xy": [
          30.0,
          25.3
        ]
      },
      "pins": [
        {
          "number": "1",
          "x": 10.0,
          "y": 25.3,
          "wire_xy": [
            5.1,
            25.0
          ],
          "edge": "left",
          "net": "N1"
        },
        {
          "number": "2",
          "x": 50.0,
          "y": 25.3,
          "wire_xy": [
            0.0,
            0.0
          ],
          "edge": null,
          "net": null
        },
        {
          "number": "3",
          "x": -0.0,
          "y": 1000000.0,
          "wire_xy": [
            0.0,
            0.0
          ],
          "edge": "",
          "net": null
        }
      ]
    },
    {
      "refdes": null,
      "class": "gnd",
      "refval": null,
      "raw_bbox": [
        0.0,
        0.0,
        0.0,
        0.0
      ],
      "raw_orientation": "horizontal",
      "layout": {
        "orientation": "unknown",
        "xy": [
          0.0,
          0.0
        ]
      },
      "pins": []
    }
  ],
  "nets": [
    {
      "name": "N1",
      "pins": [
        [
          "R1",
          "1"
        ],
        [
          "#PWR",
          "1"
        ]
      ],
      "segments": [
        [
          [
            1.0,
            2.0
          ],
          [
            3.0,
            4.6
          ]
        ]
      ]
    },
    {
      "name": "a\"b\\c\td\u0001/)"
                                 "\xC3\xA9"
                                 R"(",
      "pins": [],
      "segments": []
    }
  ]
})";
    EXPECT_EQ(synth::readFile(path), expected);
}

TEST(NetlistEmitter, EmptyDocument)
{
    synth::TempDir dir;
    phase3::emitNetlist({}, {}, dir / "e.json");
    EXPECT_EQ(synth::readFile(dir / "e.json"), "{\n  \"components\": [],\n  \"nets\": []\n}");
}

// The two GND nets merge at the place of the first one, ahead of N1. Their pins are united, so R1
// pin 2 appears once although both nets list it, and their segments are appended in input order.
TEST(NetlistEmitter, NetsOfOneNameAreWrittenAsOne)
{
    DetectedNet a{"GND", {{"R1", "2"}}, {{{0, 0}, {10, 0}}}};
    DetectedNet b{"N1", {{"R1", "1"}}, {}};
    DetectedNet c{"GND", {{"R2", "2"}, {"R1", "2"}}, {{{20, 0}, {30, 0}}}};
    synth::TempDir dir;
    phase3::emitNetlist({a, b, c}, {}, dir / "n.json");
    const auto doc = nlohmann::json::parse(synth::readFile(dir / "n.json"));
    ASSERT_EQ(doc["nets"].size(), 2u);
    EXPECT_EQ(doc["nets"][0]["name"], "GND");
    EXPECT_EQ(doc["nets"][0]["pins"], nlohmann::json::parse(R"([["R1","2"],["R2","2"]])"));
    EXPECT_EQ(doc["nets"][0]["segments"], nlohmann::json::parse("[[[0.0,0.0],[10.0,0.0]],[[20.0,0.0],[30.0,0.0]]]"));
    EXPECT_EQ(doc["nets"][1]["name"], "N1");
}

TEST(Emitters, FailuresLeaveNoPartialFile)
{
    synth::TempDir dir;
    const auto existing = dir / "keep.netlist.json";
    synth::writeFile(existing, "old");
    DetectedNet bad{"bad \xFF name", {}, {}};
    // The byte FF cannot occur in UTF-8, so the JSON library throws while turning the document
    // into text. The old content surviving shows that the target is not touched before that step
    // succeeds.
    EXPECT_THROW(phase3::emitNetlist({bad}, {}, existing), nlohmann::json::type_error);
    EXPECT_EQ(synth::readFile(existing), "old");
    // Here the text ends after the first byte of a two-byte character, this time in a component;
    // the target did not exist and must not appear.
    EXPECT_THROW(phase3::emitNetlist({}, {part("ic", "U\xC3", std::nullopt)}, dir / "new.json"),
                 nlohmann::json::type_error);
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"keep.netlist.json"});

    // A target that cannot be written, with the reason: below a plain file, and a folder in the way.
    synth::writeFile(dir / "plain", "x");
    std::filesystem::create_directory(dir / "folder.csv");
    const std::pair<std::filesystem::path, std::string> blocked[] = {
        {dir / "plain" / "b.csv", "Not a directory"},
        {dir / "folder.csv", "it is not a regular file"},
    };
    // Both writers get the same blocked targets, and each must put its own name before the shared
    // reason. ADD_FAILURE catches a call that returns normally, which the catch block alone would
    // let pass.
    for (const auto& [target, reason] : blocked) {
        try {
            phase3::emitBom({}, target);
            ADD_FAILURE() << "no exception for " << target;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "phase3::emitBom: cannot write " + target.string() + ": " + reason);
        }
        try {
            phase3::emitNetlist({}, {}, target);
            ADD_FAILURE() << "no exception for " << target;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "phase3::emitNetlist: cannot write " + target.string() + ": " + reason);
        }
    }
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"folder.csv", "keep.netlist.json", "plain"}));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "folder.csv"));
}

TEST(Emitters, RoundTo1Decimal)
{
    // 0.25 is an exact tie and goes to the even digit, 0.2, while 10.05 is stored slightly above
    // its decimal value and goes up to 10.1. Near 1e15 doubles lie 0.125 apart, so 0.26 and 0.3
    // there land on the same double.
    const std::pair<double, double> cases[] = {
        {10.04, 10.0},
        {10.05, 10.1},
        {0.25, 0.2},
        {-2.36, -2.4},
        {12.0, 12.0},
        {1e15 + 0.26, 1e15 + 0.3},
        // Too many digits for a printed buffer: already whole, kept as they are.
        {1e300, 1e300},
        {-1e300, -1e300},
        {-9007199254740993.0, -9007199254740993.0},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(phase3::roundTo1Decimal(in), out) << in;
}
