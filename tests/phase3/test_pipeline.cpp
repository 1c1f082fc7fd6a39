/*
 * Runs phase3::runPipeline on a drawn voltage divider in a temporary folder, and checks the files,
 * printed stage lines, progress calls and returned result. The PipelineDriver fixture writes the
 * picture and its sidecar before each test, and its run() gathers what one call produces into an
 * Outcome. The ActivePinRenames tests need no picture and drive the net renaming directly: a
 * snapshot of the pin numbers has to be taken before the pins change, and is then applied to the
 * detections and nets.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "phase3/helpers_stages.h"
#include "phase3/helpers_synth.h"
#include "phase3/imageread.h"
#include "phase3/pipeline.h"

using phase3::DetectedNet;
using phase3::Detection;
using phase3::PipelineResult;

namespace {

// Supply, two resistors in series and a ground, on one vertical line with a tap to the right.
synth::Schematic divider()
{
    synth::Schematic s(420, 480);
    s.supply("#PWR1", {200, 60});
    s.twoTerminal("resistor", "R1", {200, 100}, {200, 200}, 12, 30, "10k");
    s.twoTerminal("resistor", "R2", {200, 260}, {200, 360}, 12, 30, "4k7");
    s.ground("#PWR2", {200, 400});
    s.wire({200, 60}, {200, 100});
    s.wire({200, 200}, {200, 260});
    s.wire({200, 360}, {200, 400});
    // The tap leaves the middle of the wire between the resistors, at y 230 between 200 and 260,
    // and ends at x 330 with no part on it. It adds ink to that net but no member, so the sheet
    // has three nets.
    s.wire({200, 230}, {330, 230});
    s.dot({200, 230});
    return s;
}

struct Outcome
{
    PipelineResult result;
    std::string out;
    std::vector<std::pair<int, std::string>> progress;
};

// Each test draws the divider into its own folder, beside the outputs it asks for.
class PipelineDriver : public ::testing::Test
{
protected:
    // The folder holds exactly these two files when a test starts; the test with empty output
    // paths relies on that count.
    void SetUp() override
    {
        sheet = divider();
        sheet.writeImage(dir / "sheet.png");
        sheet.writeSidecar(dir / "sheet.refdes.json");
    }

    Outcome run(const std::filesystem::path& sidecar, const std::filesystem::path& image,
                const std::filesystem::path& bom, const std::filesystem::path& netlist, bool verbose = true)
    {
        Outcome r;
        // Capture must begin before the call and end after it, so that r.out holds the lines of
        // this run only.
        testing::internal::CaptureStdout();
        r.result = phase3::runPipeline(sidecar, image, bom, netlist, verbose,
                                       [&](int p, const char* tag) { r.progress.emplace_back(p, tag); }, {});
        r.out = testing::internal::GetCapturedStdout();
        return r;
    }

    synth::TempDir dir;
    synth::Schematic sheet{1, 1};
};

bool hasLine(const std::string& text, const std::string& line)
{
    // The added leading newline lets the first line match as well, while a last line that lacks
    // its newline does not match.
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// Calls of a complete run, in order. The last one follows the emitters, so a run that fails while
// writing the BOM stops after seven.
const std::vector<std::pair<int, std::string>> kAllProgress{
    {82, "3a-loaded"}, {84, "3c-pins"},        {88, "3c-post-shrink"}, {92, "3d-wiregraph"},
    {94, "3e-nets"},   {96, "3e-post-layout"}, {98, "3d-post-trace"},  {99, "3fg-emitted"}};

} // namespace

TEST_F(PipelineDriver, FullRunWritesBothFilesAndReportsEveryStage)
{
    const auto bom = dir / "out" / "sheet.bom.csv";
    const auto netlist = dir / "out" / "sheet.netlist.json";
    const Outcome r = run(dir / "sheet.refdes.json", dir / "sheet.png", bom, netlist);
    ASSERT_TRUE(r.result.ok) << r.result.error;
    EXPECT_TRUE(r.result.error.empty());
    EXPECT_EQ(r.progress, kAllProgress);
    // Two power symbols and two resistors; the BOM below lists only the resistors, while the
    // netlist keeps all four.
    EXPECT_EQ(r.result.detections.size(), 4u);
    EXPECT_GT(r.result.wireComponentCount, 0);
    EXPECT_FALSE(r.result.nets.empty());

    const std::string sidecarLine = "[3a] loading sidecar: " + (dir / "sheet.refdes.json").string();
    const std::string lines[] = {
        sidecarLine,
        "     4 components",
        "[3a] loading image: " + (dir / "sheet.png").string(),
        "[3b] resolving orientation (bbox aspect ratio)",
        "[3c] localizing pins",
        "[3c-post] shrinking oversized bboxes to actual extent",
        "[3d] building wire graph (mask + dilate + CC label)",
        "     " + std::to_string(r.result.wireComponentCount) + " connected components found",
        "[3e] resolving pin-to-net assignments",
        "     " + std::to_string(r.result.nets.size()) + " nets",
        "[3e-active] remapping transistor D/S/G + C/E/B",
        "[3e-post] deriving layout + snapping pins to wires",
        "[3d-post] tracing wire polylines from CC label map",
        "[3f] emitting BOM",
        "[3g] emitting netlist",
    };
    std::size_t from = 0;
    for (const std::string& line : lines) {
        const auto at = r.out.find(line + "\n", from);
        ASSERT_NE(at, std::string::npos) << "missing or out of order: " << line << "\n" << r.out;
        // Searching on from the end of the last match is what enforces the order: a line printed
        // too early is not found, and the assertion names it.
        from = at + line.size();
    }
    EXPECT_NE(r.out.find(" bboxes tightened\n"), std::string::npos);
    EXPECT_EQ(r.out.find("[3c-cont]"), std::string::npos) << "no stub is dropped here";

    EXPECT_EQ(synth::readFile(bom),
              "refdes_group,class,refval,qty,footprint,mpn,notes\r\n"
              "R1,resistor,10k,1,,,\r\n"
              "R2,resistor,4k7,1,,,\r\n");
    const auto doc = nlohmann::json::parse(synth::readFile(netlist));
    // This has to stop the test on a wrong size, because doc is const and indexing a const
    // nlohmann array past its end is undefined.
    ASSERT_EQ(doc["components"].size(), 4u);
    EXPECT_EQ(doc["components"][1]["refdes"], "R1");
    EXPECT_EQ(doc["components"][1]["raw_orientation"], "vertical");
    ASSERT_EQ(doc["nets"].size(), r.result.nets.size());
    for (std::size_t i = 0; i < r.result.nets.size(); ++i)
        EXPECT_EQ(doc["nets"][i]["name"], r.result.nets[i].name);
}

TEST_F(PipelineDriver, EmptyOutputPathsWriteNothingButStillReportTheEnd)
{
    const Outcome r = run(dir / "sheet.refdes.json", dir / "sheet.png", {}, {});
    ASSERT_TRUE(r.result.ok) << r.result.error;
    EXPECT_EQ(r.progress, kAllProgress);
    EXPECT_EQ(r.out.find("[3f]"), std::string::npos);
    EXPECT_EQ(r.out.find("[3g]"), std::string::npos);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 2);
}

TEST_F(PipelineDriver, QuietRunPrintsNoStageLine)
{
    const Outcome r = run(dir / "sheet.refdes.json", dir / "sheet.png", {}, {}, false);
    ASSERT_TRUE(r.result.ok) << r.result.error;
    // The five spaces catch the indented count lines, such as the number of components, which
    // carry no stage tag.
    for (const char* tag : {"[3a]", "[3b]", "[3c]", "[3d]", "[3e] ", "[3f]", "[3g]", "     "})
        EXPECT_EQ(r.out.find(tag), std::string::npos) << tag << " in:\n" << r.out;
}

TEST_F(PipelineDriver, NoBoxesStillRunsEveryStage)
{
    // An empty list must still give a BOM with its header row and a netlist whose components are
    // an empty array, which nlohmann does not treat as equal to null.
    synth::writeFile(dir / "empty.json", "{\"boxes\":[]}");
    const Outcome r = run(dir / "empty.json", dir / "sheet.png", dir / "b.csv", dir / "n.json");
    ASSERT_TRUE(r.result.ok) << r.result.error;
    EXPECT_TRUE(hasLine(r.out, "     0 components"));
    EXPECT_TRUE(hasLine(r.out, "     0/0 bboxes tightened"));
    EXPECT_EQ(r.progress, kAllProgress);
    EXPECT_EQ(synth::readFile(dir / "b.csv"), "refdes_group,class,refval,qty,footprint,mpn,notes\r\n");
    const auto doc = nlohmann::json::parse(synth::readFile(dir / "n.json"));
    EXPECT_EQ(doc["components"], nlohmann::json::array());
}

// The sidecar is read before the picture, so a bad picture still returns the 4 detections and a
// bad sidecar returns none. Both end before the first progress call. A BOM that cannot be written
// fails late, after seven calls, and then the detections come back empty as well.
TEST_F(PipelineDriver, Failures)
{
    synth::writeFile(dir / "overflow.json", "[{\"conf\": 1e999}]");
    synth::writeFile(dir / "null.json", "null");
    synth::writeFile(dir / "blocker", "x");
    const auto sidecar = dir / "sheet.refdes.json";
    const auto image = dir / "sheet.png";
    struct Case
    {
        const char* name;
        std::filesystem::path sidecar, image, bom;
        std::string error; // exact, or a prefix when it ends in "..."
        std::size_t detections;
        // Tells whether the image line was printed, not whether reading worked: it is true for the
        // missing picture, since the line comes before the read.
        bool imageRead;
        std::size_t progressCalls;
    };
    const Case cases[] = {
        {"missing image",
         sidecar,
         dir / "none.png",
         {},
         "cv::imread failed: " + (dir / "none.png").string(),
         4,
         true,
         0},
        {"image that is not a picture", sidecar, sidecar, {}, "cv::imread failed: " + sidecar.string(), 4, true, 0},
        {"image that is a folder",
         sidecar,
         dir.path(),
         {},
         "phase3::readSchematicImage: " + dir.path().string() + " is not a regular file",
         4,
         true,
         0},
        {"missing sidecar",
         dir / "none.json",
         image,
         {},
         "phase3::loadSidecar: cannot open " + (dir / "none.json").string(),
         0,
         false,
         0},
        {"null sidecar",
         dir / "null.json",
         image,
         {},
         "phase3::loadSidecar: top-level JSON must be object or array in " + (dir / "null.json").string(),
         0,
         false,
         0},
        {"number overflow",
         dir / "overflow.json",
         image,
         {},
         "[json.exception.out_of_range.406] number overflow parsing '1e999'...",
         0,
         false,
         0},
        {"unwritable BOM", sidecar, image, dir / "blocker" / "b.csv",
         "phase3::emitBom: cannot write " + (dir / "blocker" / "b.csv").string() + ": Not a directory", 0, true, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = run(c.sidecar, c.image, c.bom, {});
        EXPECT_FALSE(r.result.ok);
        // Only the part before the dots is compared, which leaves the rest of the library's
        // wording open. The size test keeps size() - 3 from wrapping round on shorter texts.
        if (c.error.size() > 3 && c.error.compare(c.error.size() - 3, 3, "...") == 0) {
            const std::string prefix = c.error.substr(0, c.error.size() - 3);
            EXPECT_EQ(r.result.error.substr(0, prefix.size()), prefix) << r.result.error;
        } else {
            EXPECT_EQ(r.result.error, c.error);
        }
        EXPECT_EQ(r.result.detections.size(), c.detections);
        // A failed run hands back no nets, even when it fails after they were resolved.
        EXPECT_TRUE(r.result.nets.empty());
        EXPECT_EQ(r.out.find("[3a] loading image") != std::string::npos, c.imageRead);
        EXPECT_EQ(r.progress.size(), c.progressCalls);
        EXPECT_EQ(r.out.find("[3b]") != std::string::npos, c.progressCalls > 0);
    }
    // A stage failure after the final wire graph keeps its component count.
    const Outcome late = run(sidecar, image, dir / "blocker" / "b.csv", {});
    EXPECT_GT(late.result.wireComponentCount, 0);
}

TEST_F(PipelineDriver, EveryPictureFormatGivesTheSameNets)
{
    const Outcome reference = run(dir / "sheet.refdes.json", dir / "sheet.png", {}, {}, false);
    ASSERT_TRUE(reference.result.ok) << reference.result.error;
    const stages::Partition expected = stages::partitionOf(reference.result.nets);
    // Without this check, two empty partitions would compare equal below and prove nothing. The
    // three nets are supply to R1, R1 to R2, and R2 to ground.
    ASSERT_EQ(expected.size(), 3u);

    cv::Mat grey;
    cv::cvtColor(sheet.image, grey, cv::COLOR_BGR2GRAY);
    cv::Mat grey16;
    // 255 * 257 is 65535, so white paper reaches the top of the 16-bit range and black stays 0.
    grey.convertTo(grey16, CV_16U, 257.0);
    // Transparent paper over black, ink opaque: what many exporters write.
    cv::Mat clearOnBlack(grey.size(), CV_8UC4, cv::Scalar(0, 0, 0, 0));
    // Black ink (0) gets alpha 255 and white paper (255) gets alpha 0. The colour channels of
    // clearOnBlack are all 0, so its drawing exists in the alpha channel alone; a reader that
    // dropped alpha would see a black sheet.
    cv::Mat inkAlpha = 255 - grey;
    cv::insertChannel(inkAlpha, clearOnBlack, 3);
    cv::Mat clearOnBlack16;
    clearOnBlack.convertTo(clearOnBlack16, CV_16U, 257.0);
    cv::Mat clearOnWhite;
    cv::cvtColor(sheet.image, clearOnWhite, cv::COLOR_BGR2BGRA);
    cv::insertChannel(inkAlpha, clearOnWhite, 3);
    struct Case
    {
        const char* file;
        cv::Mat picture;
        std::vector<int> params;
        bool transparent;
    };
    const Case cases[] = {
        {"grey.png", grey, {}, false},
        {"grey16.png", grey16, {}, false},
        {"clear-on-black.png", clearOnBlack, {}, true},
        {"clear-on-black16.png", clearOnBlack16, {}, true},
        {"clear-on-white.png", clearOnWhite, {}, true},
        {"sheet.jpg", sheet.image, {cv::IMWRITE_JPEG_QUALITY, 70}, false},
        {"sheet.bmp", sheet.image, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(cv::imwrite((dir / c.file).string(), c.picture, c.params));
        EXPECT_EQ(phase3::pngHasTransparency(dir / c.file), c.transparent);
        const cv::Mat read = phase3::readSchematicImage(dir / c.file);
        // Grey, 16-bit and four-channel inputs all have to arrive as three 8-bit channels;
        // at<cv::Vec3b> below is only valid for that type.
        ASSERT_EQ(read.type(), CV_8UC3);
        // Paper reads as white and ink as black whatever the format.
        EXPECT_GT(cv::mean(read)[0], 200.0);
        // at() takes row then column, so this is x 260, y 230, on the tap that runs from x 200 to
        // 330. A limit of 60 instead of 0 leaves room for JPEG loss.
        EXPECT_LT(read.at<cv::Vec3b>(230, 260)[0], 60) << "the tap wire";
        const Outcome r = run(dir / "sheet.refdes.json", dir / c.file, {}, {}, false);
        ASSERT_TRUE(r.result.ok) << r.result.error;
        EXPECT_EQ(stages::partitionOf(r.result.nets), expected);
    }
    // A PNG cut short after its header is no picture: the read fails cleanly.
    const std::string png = synth::readFile(dir / "clear-on-black.png");
    // The PNG signature takes 8 bytes and the IHDR chunk 25, so 40 bytes keep the header whole
    // plus 7 bytes of what follows.
    synth::writeFile(dir / "cut.png", png.substr(0, 40));
    EXPECT_TRUE(phase3::readSchematicImage(dir / "cut.png").empty());
    const Outcome cut = run(dir / "sheet.refdes.json", dir / "cut.png", {}, {}, false);
    EXPECT_EQ(cut.result.error, "cv::imread failed: " + (dir / "cut.png").string());
}

namespace {

Detection device(const std::string& cls, std::optional<std::string> ref, std::vector<std::string> pins)
{
    Detection d;
    d.className = cls;
    d.refdes = std::move(ref);
    for (auto& n : pins)
        d.pins.push_back({n, 0, 0, 0, 0});
    return d;
}

// Plays the part of the remap: numbers change by position while pinNet keeps its old keys.
void renumber(Detection& d, const std::vector<std::string>& numbers)
{
    d.pins.clear();
    for (const auto& n : numbers)
        d.pins.push_back({n, 0, 0, 0, 0});
}

} // namespace

TEST(ActivePinRenames, FollowTheRemapIntoNetsAndNames)
{
    std::vector<Detection> ds{device("transistor", "Q1", {"1", "2", "3"}), device("resistor", "R1", {"1", "2"}),
                              device("mosfet", std::nullopt, {"1", "2", "3"}), device("bjt", "Q2", {"C", "E", "B"}),
                              device("Transistor", "Q3", {"1", "2"})};
    ds[0].pinNet = {{"1", "Net-(Q1-1)"}, {"2", "Net-(Q1-2)"}, {"3", "GND"}};
    ds[1].pinNet = {{"2", "Net-(Q1-2)"}};
    std::vector<DetectedNet> nets{
        {"Net-(Q1-1)", {{"Q1", "1"}}, {}},
        {"Net-(Q1-2)", {{"Q1", "2"}, {"R1", "2"}}, {}},
        {"GND", {{"Q1", "3"}, {"Q2", "E"}, {"Q3", "1"}}, {}},
        {"Net-(", {}, {}},
        {"Net-(Q1)", {}, {}},
        {"Net-(Q2-B)", {{"Q2", "B"}}, {}},
    };
    // Q1 and Q2 are kept; R1 is a resistor, the mosfet has no reference, and the capitalised
    // "Transistor" does not match.
    const auto before = phase3::snapshotActivePins(ds);
    EXPECT_EQ(before.size(), 2u) << "only transistor-like parts with a reference";
    renumber(ds[0], {"G", "D", "S"});
    renumber(ds[3], {"C", "E", "B", "X"}); // pin count changed: no rename
    renumber(ds[4], {"A", "B"});           // not an active class
    phase3::applyActivePinRenames(before, ds, nets);

    EXPECT_EQ(nets[0].name, "Net-(Q1-G)");
    EXPECT_EQ(nets[1].name, "Net-(Q1-D)");
    EXPECT_EQ(nets[1].pins, (std::vector<std::pair<std::string, std::string>>{{"Q1", "D"}, {"R1", "2"}}));
    EXPECT_EQ(nets[2].name, "GND");
    EXPECT_EQ(nets[2].pins, (std::vector<std::pair<std::string, std::string>>{{"Q1", "S"}, {"Q2", "E"}, {"Q3", "1"}}));
    EXPECT_EQ(nets[3].name, "Net-(");
    EXPECT_EQ(nets[4].name, "Net-(Q1)");
    EXPECT_EQ(nets[5].name, "Net-(Q2-B)");
    // Keys stay; values follow the new names.
    EXPECT_EQ(ds[0].pinNet,
              (std::map<std::string, std::string>{{"1", "Net-(Q1-G)"}, {"2", "Net-(Q1-D)"}, {"3", "GND"}}));
    EXPECT_EQ(ds[1].pinNet.at("2"), "Net-(Q1-D)");
}

TEST(ActivePinRenames, ARenamedNetMeetingAnotherNameJoinsIt)
{
    std::vector<Detection> ds{device("transistor", "Q1", {"D", "S", "G"})};
    std::vector<DetectedNet> nets{{"Net-(Q1-S)", {{"Q1", "S"}, {"R1", "1"}}, {}},
                                  {"Net-(Q1-D)", {{"R2", "1"}}, {{{1, 2}, {3, 2}}}}};
    const auto before = phase3::snapshotActivePins(ds);
    // S becomes D, so Net-(Q1-S) turns into the name that the second net already has. The two
    // merge into one with members Q1.D, R1.1 and R2.1 and the single segment that the second net
    // held.
    renumber(ds[0], {"D", "D", "G"});
    phase3::applyActivePinRenames(before, ds, nets);
    ASSERT_EQ(nets.size(), 1u);
    EXPECT_EQ(nets[0].name, "Net-(Q1-D)");
    EXPECT_EQ(nets[0].pins.size(), 3u);
    EXPECT_EQ(nets[0].segments.size(), 1u);
}

TEST(PrintStage, OnlyWhenVerbose)
{
    testing::internal::CaptureStdout();
    phase3::printStage(false, "hidden");
    phase3::printStage(true, "shown");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "shown\n");
}
