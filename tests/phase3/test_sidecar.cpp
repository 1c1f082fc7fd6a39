/*
 * Exercises phase3::loadSidecar, which turns the JSON text of a file into Detection records, by
 * giving it small documents and comparing the records or the exception that come out. Most tests
 * walk a table of cases: the text is written to a file in a temporary directory, loaded, and
 * checked under a trace that identifies the case. Input that is merely incomplete or ill-typed
 * must yield default values, while an unusable container or an out-of-range number must throw. The
 * last test works on parsed JSON in memory and calls the key getters directly, without a file.
 */
#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "phase3/helpers_synth.h"
#include "phase3/sidecar.h"

using phase3::Detection;

namespace {

// Each case brings its own check. A failing ASSERT inside that lambda returns from the lambda
// alone, which keeps the indexing after it from running, and the loop still goes on to the next
// case.
struct ReadCase
{
    const char* name;
    std::string text;
    std::function<void(const std::vector<Detection>&)> check;
};

// Every call uses the same file name in dir, so a case relies on its text replacing that of the
// case before. Exceptions from the loader pass straight to the test.
std::vector<Detection> load(const synth::TempDir& dir, const std::string& text)
{
    const auto path = dir / "in.refdes.json";
    synth::writeFile(path, text);
    return phase3::loadSidecar(path);
}

} // namespace

TEST(SidecarReader, AcceptedContainersAndMembers)
{
    const ReadCase cases[] = {
        {"bare array numbers boxes by position", R"([{"class":"resistor"},{"class":"capacitor"},{}])",
         [](const auto& d) {
             ASSERT_EQ(d.size(), 3u);
             EXPECT_EQ(d[0].detIndex, 1);
             EXPECT_EQ(d[1].detIndex, 2);
             EXPECT_EQ(d[2].detIndex, 3);
             EXPECT_EQ(d[1].className, "capacitor");
             // The empty object still yields a record: it takes position 3 and the placeholder
             // class "?".
             EXPECT_EQ(d[2].className, "?");
         }},
        {"non-object element is skipped but counted", R"([5, {"class":"resistor"}, "x"])",
         [](const auto& d) {
             ASSERT_EQ(d.size(), 1u);
             // Positions count from 1 over the raw array. The skipped 5 uses up position 1, so the
             // resistor gets 2.
             EXPECT_EQ(d[0].detIndex, 2);
             EXPECT_EQ(d[0].className, "resistor");
         }},
        {"full box under boxes",
         R"({"image":"a.png","boxes":[{"_det_index":7,"class":"resistor","refdes":"R1",
             "refval":"10k","conf":0.87,"bbox":[10,20,30,40.5],
             "ocr_candidates":["R1",7,"RI",null]}]})",
         [](const auto& d) {
             ASSERT_EQ(d.size(), 1u);
             const Detection& r = d[0];
             // An explicit _det_index beats the position, which would have been 1 here.
             EXPECT_EQ(r.detIndex, 7);
             EXPECT_EQ(r.className, "resistor");
             EXPECT_EQ(r.refdes, std::optional<std::string>("R1"));
             EXPECT_EQ(r.refval, std::optional<std::string>("10k"));
             EXPECT_DOUBLE_EQ(r.conf, 0.87);
             EXPECT_DOUBLE_EQ(r.x1, 10);
             EXPECT_DOUBLE_EQ(r.y1, 20);
             EXPECT_DOUBLE_EQ(r.x2, 30);
             EXPECT_DOUBLE_EQ(r.y2, 40.5);
             // Candidates that are not strings are dropped, not converted: 7 and null vanish,
             // whereas a numeric refdes is kept as text.
             EXPECT_EQ(r.ocrCandidates, (std::vector<std::string>{"R1", "RI"}));
             // The input names no orientation or pins, so these are the values a freshly loaded
             // record starts with. The two orientation defaults differ.
             EXPECT_EQ(r.rawOrientation, "horizontal");
             EXPECT_EQ(r.layoutOrientation, "unknown");
             EXPECT_TRUE(r.pins.empty());
             EXPECT_TRUE(r.pinNet.empty());
             EXPECT_TRUE(r.pinEdge.empty());
         }},
        {"object without boxes", R"({"image":"x.png"})", [](const auto& d) { EXPECT_TRUE(d.empty()); }},
        {"boxes that is an object", R"({"boxes":{"a":{"class":"ic"}}})", [](const auto& d) { EXPECT_TRUE(d.empty()); }},
        {"boxes null", R"({"boxes":null})", [](const auto& d) { EXPECT_TRUE(d.empty()); }},
        {"empty array", "[]", [](const auto& d) { EXPECT_TRUE(d.empty()); }},
        {"absent members take defaults", R"([{}])",
         [](const auto& d) {
             ASSERT_EQ(d.size(), 1u);
             EXPECT_EQ(d[0].className, "?");
             EXPECT_FALSE(d[0].refdes.has_value());
             EXPECT_FALSE(d[0].refval.has_value());
             EXPECT_EQ(d[0].conf, 0.0);
             EXPECT_EQ(d[0].x1 + d[0].y1 + d[0].x2 + d[0].y2, 0.0);
             EXPECT_TRUE(d[0].ocrCandidates.empty());
         }},
        {"later duplicate key wins", R"([{"class":"a","class":"b"}])",
         [](const auto& d) { EXPECT_EQ(d.at(0).className, "b"); }},
        {"utf-8 texts pass through",
         "[{\"refdes\":\"\xCE\xA9"
         "1\",\"refval\":{\"v\":\"\xC2\xB5\"}}]",
         [](const auto& d) {
             // The literal is split because a hex escape swallows every hex digit that follows:
             // written in one piece, the 1 would become part of the escape after \xCE.
             EXPECT_EQ(*d.at(0).refdes,
                       "\xCE\xA9"
                       "1");
             EXPECT_EQ(*d.at(0).refval, "{\"v\":\"\xC2\xB5\"}");
         }},
    };
    synth::TempDir dir;
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(load(dir, c.text));
    }
}

// The fallback depends on the member. A class that is not a string becomes "?", and a refdes of
// another type becomes its compact JSON text unless it is null. conf takes numbers but neither
// strings nor booleans. _det_index also takes booleans, cuts fractions toward zero (-4.7 gives -4)
// and caps large values at 2147483647.
TEST(SidecarReader, IllTypedMembersFallBack)
{
    struct Case
    {
        const char* box;
        // Each box stands alone in its array, so 1 is the fallback position. Since true also
        // converts to 1, it is the false row, giving 0, that shows booleans are converted.
        int detIndex;
        std::string className;
        // No value means absent or null. An empty string in the file stays a present, empty
        // refdes.
        std::optional<std::string> refdes;
        double conf;
    };
    const Case cases[] = {
        {R"({"class":3})", 1, "?", std::nullopt, 0},
        {R"({"refdes":3})", 1, "?", "3", 0},
        {R"({"refdes":1.5})", 1, "?", "1.5", 0},
        {R"({"refdes":true})", 1, "?", "true", 0},
        {R"({"refdes":[1, 2]})", 1, "?", "[1,2]", 0},
        {R"({"refdes":{"a" : 1}})", 1, "?", "{\"a\":1}", 0},
        {R"({"refdes":null})", 1, "?", std::nullopt, 0},
        {R"({"refdes":""})", 1, "?", "", 0},
        {R"({"conf":"0.9"})", 1, "?", std::nullopt, 0},
        {R"({"conf":true})", 1, "?", std::nullopt, 0},
        {R"({"conf":3})", 1, "?", std::nullopt, 3},
        {R"({"_det_index":4.7})", 4, "?", std::nullopt, 0},
        {R"({"_det_index":-4.7})", -4, "?", std::nullopt, 0},
        {R"({"_det_index":true})", 1, "?", std::nullopt, 0},
        {R"({"_det_index":false})", 0, "?", std::nullopt, 0},
        {R"({"_det_index":"4"})", 1, "?", std::nullopt, 0},
        {R"({"_det_index":null})", 1, "?", std::nullopt, 0},
        {R"({"_det_index":[4]})", 1, "?", std::nullopt, 0},
        {R"({"_det_index":1e30})", 2147483647, "?", std::nullopt, 0},
        {R"({"_det_index":18446744073709551615})", 2147483647, "?", std::nullopt, 0},
    };
    synth::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        const auto d = load(dir, std::string("[") + c.box + "]");
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ(d[0].detIndex, c.detIndex);
        EXPECT_EQ(d[0].className, c.className);
        EXPECT_EQ(d[0].refdes, c.refdes);
        EXPECT_EQ(d[0].conf, c.conf);
    }
}

// The array is chosen first and its corners are read afterwards. A bbox of three numbers is passed
// over for bbox_f, but one with four unusable elements is still chosen and gives four zeros. In
// [10,"a",30,40,99] the bad second element alone becomes 0 and the fifth is ignored.
TEST(SidecarReader, BoxCorners)
{
    struct Case
    {
        const char* box;
        double x1, y1, x2, y2;
    };
    const Case cases[] = {
        {R"({"bbox":[1,2,3],"bbox_f":[1.5,2.5,3.5,4.5]})", 1.5, 2.5, 3.5, 4.5},
        {R"({"bbox":[10,"a",30,40,99]})", 10, 0, 30, 40},
        {R"({"bbox":[null,true,[1],{}],"bbox_f":[1,2,3,4]})", 0, 0, 0, 0},
        {R"({"bbox":"1,2,3,4","bbox_f":[5,6,7,8]})", 5, 6, 7, 8},
        {R"({"bbox":null,"bbox_f":[5,6,7,8]})", 5, 6, 7, 8},
        {R"({"bbox_f":[-5,6e2,7.25,1e6]})", -5, 600, 7.25, 1e6},
        {R"({"bbox_f":[1,2,3]})", 0, 0, 0, 0},
        {R"({})", 0, 0, 0, 0},
    };
    synth::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        const auto d = load(dir, std::string("[") + c.box + "]");
        ASSERT_EQ(d.size(), 1u);
        EXPECT_DOUBLE_EQ(d[0].x1, c.x1);
        EXPECT_DOUBLE_EQ(d[0].y1, c.y1);
        EXPECT_DOUBLE_EQ(d[0].x2, c.x2);
        EXPECT_DOUBLE_EQ(d[0].y2, c.y2);
    }
}

TEST(SidecarReader, ContainerErrors)
{
    synth::TempDir dir;
    const auto file = dir / "s.refdes.json";
    const std::string p = file.string();
    const std::string parsePrefix = "phase3::loadSidecar: JSON parse error in " + p + ": ";
    struct Case
    {
        const char* name;
        std::optional<std::string> text; // no value: the file does not exist
        std::string expectedPrefix;
    };
    // In the nesting row the brackets balance, 100001 of each, so depth is the sole reason to
    // reject it. In the range messages boxes count from 1 and corners from 0, and a corner read
    // from bbox_f is reported as bbox too.
    const Case cases[] = {
        {"missing file", std::nullopt, "phase3::loadSidecar: cannot open " + p},
        {"empty file", "", parsePrefix + "[json.exception.parse_error.101] parse error at line 1, column 1"},
        {"null", "null", "phase3::loadSidecar: top-level JSON must be object or array in " + p},
        {"number", " 42 ", "phase3::loadSidecar: top-level JSON must be object or array in " + p},
        {"string", "\"boxes\"", "phase3::loadSidecar: top-level JSON must be object or array in " + p},
        {"boolean", "true", "phase3::loadSidecar: top-level JSON must be object or array in " + p},
        {"text after the value", "{} x", parsePrefix + "[json.exception.parse_error.101]"},
        {"comment", "// c\n[]", parsePrefix + "[json.exception.parse_error.101]"},
        {"truncated", R"({"boxes":[{"class":"ic")", parsePrefix + "[json.exception.parse_error.101]"},
        {"bad utf-8 in a string", "[{\"class\":\"\xC3\x28\"}]", parsePrefix + "[json.exception.parse_error.101]"},
        {"deep nesting", "[" + std::string(100000, '[') + std::string(100001, ']'),
         parsePrefix + "nesting deeper than 512 levels"},
        // Corners beyond any picture never reach the stages' integer conversions.
        {"corner past any picture", R"([{"bbox":[0,0,1,1]},{"bbox_f":[-5,6e2,7.25,18446744073709551615]}])",
         "phase3::loadSidecar: " + p + ": box 2 bbox[3]: 1.84467e+19 is out of range (at most 1e+06)"},
        {"negative huge corner", R"([{"bbox":[-1e300,0,1,1]}])",
         "phase3::loadSidecar: " + p + ": box 1 bbox[0]: -1e+300 is out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the file first gives the missing-file case a truly absent path. Removing a path
        // that does not exist is no error, so the first round passes as well.
        std::filesystem::remove(file);
        if (c.text)
            synth::writeFile(file, *c.text);
        // The handler takes std::runtime_error, which nlohmann's exceptions do not derive from. A
        // parse error therefore has to arrive rewrapped by the loader, or it would escape this
        // loop and end the test.
        try {
            phase3::loadSidecar(file);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            // Comparing the start leaves the rest of the library's wording open. substr clips at
            // the end of the string, so a message that is too short fails the comparison instead
            // of throwing.
            EXPECT_EQ(std::string(e.what()).substr(0, c.expectedPrefix.size()), c.expectedPrefix) << e.what();
            if (!c.text) {
                EXPECT_EQ(std::string(e.what()), c.expectedPrefix);
            }
        }
    }

    // A directory cannot be read as a sidecar.
    EXPECT_THROW(
        {
            try {
                phase3::loadSidecar(dir.path());
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), "phase3::loadSidecar: cannot open " + dir.path().string());
                // The exception is thrown again after its text is checked, because EXPECT_THROW
                // must see it leave the block.
                throw;
            }
        },
        std::runtime_error);
}

// 1e999 is well-formed JSON but too large for a double. The library's out_of_range comes through
// unwrapped, so callers need a handler for it besides the one for std::runtime_error.
TEST(SidecarReader, NumberOverflowPassesTheLibraryError)
{
    synth::TempDir dir;
    const auto file = dir / "s.json";
    synth::writeFile(file, R"([{"conf":1e999}])");
    try {
        phase3::loadSidecar(file);
        ADD_FAILURE() << "no exception";
    } catch (const nlohmann::json::out_of_range& e) {
        EXPECT_NE(std::string(e.what()).find("number overflow parsing '1e999'"), std::string::npos) << e.what();
    }
}

TEST(SidecarReader, FirstPresentKeyGetters)
{
    const auto j = nlohmann::json::parse(R"({"a":null,"b":"text","c":2.9,"d":true,"e":[1],"f":7})");
    // Keys are tried in the order given, and values of an unusable type are skipped: null, text
    // and the array are passed over, then 2.9 is cut to 2.
    EXPECT_EQ(phase3::firstIntOf(j, {"a", "b", "e", "c"}, -1), 2);
    EXPECT_EQ(phase3::firstIntOf(j, {"d", "f"}, -1), 1);
    EXPECT_EQ(phase3::firstIntOf(j, {"zz"}, -1), -1);
    EXPECT_EQ(phase3::firstNumberOf(j, {"a", "d", "b", "f"}, -1), 7.0);
    // Unlike firstIntOf, which reads true as 1, this getter does not count a boolean as a number.
    EXPECT_EQ(phase3::firstNumberOf(j, {"d"}, -1), -1.0);
    EXPECT_EQ(phase3::firstStringOf(j, {"f", "a", "b"}, "x"), "text");
    // An array has no keys, so the default is returned even though "b" is one of its elements.
    EXPECT_EQ(phase3::firstStringOf(nlohmann::json::array({"b"}), {"b"}, "x"), "x");
    EXPECT_EQ(phase3::optionalStringField(j, "c"), std::optional<std::string>("2.9"));
    EXPECT_EQ(phase3::optionalStringField(j, "a"), std::nullopt);
    EXPECT_EQ(phase3::optionalStringField(nlohmann::json(3), "a"), std::nullopt);
}
