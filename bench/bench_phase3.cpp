// The image pipeline on a generated 4000 x 3000 (12-megapixel) schematic with 200 components:
// 10 rows of 20 cells, each part hung between a top and a bottom bus of its row (T meetings
// with dots), with plain vertical wires crossing the buses without dots. The whole run is
// compared with a bare cv::imread plus one connected-components pass of the same picture.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "phase3/boxshrink.h"
#include "phase3/classtables.h"
#include "phase3/imagecodecs.h"
#include "phase3/imageread.h"
#include "phase3/layout.h"
#include "phase3/netresolution.h"
#include "phase3/pinlocalisation.h"
#include "phase3/pinremap.h"
#include "phase3/pipeline.h"
#include "phase3/polylines.h"
#include "phase3/wiregraph.h"
#include "threadclock.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kCols = 20;
constexpr int kRows = 10;
constexpr int kStroke = 2;

struct Generated
{
    cv::Mat image;
    std::vector<phase3::Detection> detections;
};

class Painter
{
public:
    cv::Mat image = cv::Mat(kHeight, kWidth, CV_8UC3, cv::Scalar(255, 255, 255));
    std::vector<phase3::Detection> detections;

    void wire(cv::Point a, cv::Point b)
    {
        const cv::Point lo(std::min(a.x, b.x), std::min(a.y, b.y));
        const cv::Point hi(std::max(a.x, b.x), std::max(a.y, b.y));
        image(cv::Rect(lo.x - kStroke / 2, lo.y - kStroke / 2, hi.x - lo.x + kStroke, hi.y - lo.y + kStroke))
            .setTo(cv::Scalar(0, 0, 0));
    }
    void dot(cv::Point c) { cv::circle(image, c, 5, cv::Scalar(0, 0, 0), cv::FILLED); }
    void outline(cv::Rect r) { cv::rectangle(image, r, cv::Scalar(0, 0, 0), kStroke); }
    void add(const std::string& cls, const std::string& ref, double x1, double y1, double x2, double y2)
    {
        phase3::Detection d;
        d.detIndex = static_cast<int>(detections.size());
        d.className = cls;
        if (!ref.empty())
            d.refdes = ref;
        d.x1 = x1;
        d.y1 = y1;
        d.x2 = x2;
        d.y2 = y2;
        detections.push_back(std::move(d));
    }
};

Generated generate()
{
    Painter p;
    int serial = 1;
    for (int row = 0; row < kRows; ++row) {
        const int y0 = row * (kHeight / kRows);
        const int topBus = y0 + 40, bottomBus = y0 + 260;
        p.wire({20, topBus}, {kWidth - 20, topBus});
        p.wire({20, bottomBus}, {kWidth - 20, bottomBus});
        for (int col = 0; col < kCols; ++col) {
            const int x0 = col * (kWidth / kCols);
            const int cx = x0 + 100;
            const std::string n = std::to_string(serial++);
            const int kind = (row * kCols + col) % 6;
            if (col % 5 == 2) // a wire crossing both buses without joining them
                p.wire({x0 + 20, y0 + 10}, {x0 + 20, y0 + 290});
            if (kind <= 2) {
                // Resistor or capacitor: leads from the buses into a hollow body.
                p.wire({cx, topBus}, {cx, y0 + 120});
                p.dot({cx, topBus});
                p.outline(cv::Rect(cx - 12, y0 + 120, 24, 60));
                p.wire({cx, y0 + 180}, {cx, bottomBus});
                p.dot({cx, bottomBus});
                p.add(kind == 2 ? "capacitor" : "resistor", (kind == 2 ? "C" : "R") + n, cx - 16, y0 + 100, cx + 16,
                      y0 + 200);
            } else if (kind == 3) {
                // Transistor: drain and source on the buses, gate from a resistor on the left.
                p.wire({cx, topBus}, {cx, y0 + 125});
                p.dot({cx, topBus});
                cv::circle(p.image, {cx, y0 + 150}, 25, cv::Scalar(0, 0, 0), kStroke);
                p.wire({cx, y0 + 175}, {cx, bottomBus});
                p.dot({cx, bottomBus});
                p.wire({cx - 70, y0 + 150}, {cx - 25, y0 + 150});
                p.add("mosfet", "Q" + n, cx - 30, y0 + 110, cx + 30, y0 + 190);
            } else if (kind == 4) {
                // IC: two stubs on top (one to the bus), two at the bottom (one to the bus).
                const cv::Rect box(cx - 60, y0 + 100, 120, 100);
                p.outline(cv::Rect(box.x + 20, box.y + 20, box.width - 40, box.height - 40));
                for (int sx : {cx - 30, cx + 30}) {
                    p.wire({sx, box.y}, {sx, box.y + 20});
                    p.wire({sx, box.y + box.height - 20}, {sx, box.y + box.height});
                }
                p.wire({cx - 30, topBus}, {cx - 30, box.y});
                p.dot({cx - 30, topBus});
                p.wire({cx + 30, box.y + box.height}, {cx + 30, bottomBus});
                p.dot({cx + 30, bottomBus});
                p.wire({cx + 30, box.y}, {cx + 30, box.y - 30});
                p.wire({cx - 30, box.y + box.height}, {cx - 30, box.y + box.height + 30});
                p.add("ic", "U" + n, box.x, box.y, box.x + box.width, box.y + box.height);
            } else {
                // Ground on the bottom bus of even rows, supply on the top bus of odd ones.
                if (row % 2 == 0) {
                    p.wire({cx, bottomBus}, {cx, bottomBus + 15});
                    p.dot({cx, bottomBus});
                    p.wire({cx, bottomBus + 15}, {cx, bottomBus + 25});
                    p.wire({cx - 14, bottomBus + 25}, {cx + 14, bottomBus + 25});
                    p.wire({cx - 8, bottomBus + 31}, {cx + 8, bottomBus + 31});
                    p.add("gnd", "", cx - 15, bottomBus + 15, cx + 15, bottomBus + 37);
                } else {
                    p.wire({cx, topBus - 15}, {cx, topBus});
                    p.dot({cx, topBus});
                    p.wire({cx - 14, topBus - 30}, {cx + 14, topBus - 30});
                    p.wire({cx, topBus - 30}, {cx, topBus - 15});
                    p.add("pwr", "", cx - 15, topBus - 34, cx + 15, topBus - 15);
                    p.detections.back().refval = "VCC";
                }
            }
        }
    }
    return {p.image, p.detections};
}

const Generated& schematic()
{
    static const Generated g = generate();
    return g;
}

void BM_WireNetLayoutStages(benchmark::State& state)
{
    cv::setNumThreads(1);
    const Generated& g = schematic();
    std::map<std::string, double> totals;
    auto timed = [&](const char* stage, const std::function<void()>& f) {
        const double t = threadCpuMs();
        f();
        totals[stage] += threadCpuMs() - t;
    };
    for (auto _ : state) {
        std::vector<phase3::Detection> dets = g.detections;
        phase3::WireGraph graph;
        std::vector<phase3::DetectedNet> nets;
        timed("3b_3c_pins", [&] {
            phase3::resolveOrientation(dets);
            phase3::localizePins(dets, g.image);
        });
        timed("3c_prelim_graph", [&] {
            const phase3::WireGraph prelim = phase3::buildWireGraph(g.image, dets, 0, 1, {}, "3c-prelim");
            if (phase3::shrinkOversizedBoxes(dets, g.image, prelim, 3) > 0)
                phase3::localizePins(dets, g.image);
        });
        timed("3d_graph", [&] { graph = phase3::buildWireGraph(g.image, dets, 0, 1, {}, "3d"); });
        timed("3c_cont", [&] { phase3::dropDiscontinuousStubs(dets, graph); });
        timed("3e_nets", [&] { nets = phase3::resolveNets(dets, graph); });
        timed("3e_active", [&] { phase3::remapActivePins(dets); });
        timed("3e_post_layout", [&] { phase3::deriveLayoutAndSnap(dets, &graph); });
        timed("3d_post_trace", [&] { phase3::traceWirePolylines(nets, dets, graph); });
        benchmark::DoNotOptimize(nets.data());
        state.counters["nets"] = static_cast<double>(nets.size());
        state.counters["wires"] = graph.componentCount;
    }
    for (const auto& [stage, ms] : totals)
        state.counters[stage + "_ms"] = benchmark::Counter(ms, benchmark::Counter::kAvgIterations);
}

// The picture and its sidecar on disk, written once per process.
struct Files
{
    std::filesystem::path dir;
    std::filesystem::path image;
    std::filesystem::path sidecar;
    Files()
    {
        dir = std::filesystem::temp_directory_path() / ("kelvora-bench-phase3-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        image = dir / "page.png";
        sidecar = dir / "page.refdes.json";
        const Generated& g = schematic();
        phase3::writeImage(image, g.image);
        nlohmann::json boxes = nlohmann::json::array();
        for (const phase3::Detection& d : g.detections) {
            nlohmann::json box = {{"class", d.className}, {"bbox", {d.x1, d.y1, d.x2, d.y2}}, {"conf", 0.9}};
            if (d.refdes)
                box["refdes"] = *d.refdes;
            if (d.refval)
                box["refval"] = *d.refval;
            boxes.push_back(box);
        }
        std::ofstream(sidecar) << nlohmann::json{{"boxes", boxes}}.dump();
    }
    ~Files()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

const Files& files()
{
    static const Files f;
    return f;
}

double wallMs(const std::function<void()>& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The whole driver, files in and out; per-stage CPU times come from its progress calls, each
// of which closes the stage named by its tag.
void BM_RunPipeline(benchmark::State& state)
{
    cv::setNumThreads(1);
    const Files& f = files();
    std::map<std::string, double> totals;
    for (auto _ : state) {
        double last = threadCpuMs();
        const auto progress = [&](int, const char* tag) {
            const double now = threadCpuMs();
            totals[tag] += now - last;
            last = now;
        };
        const phase3::PipelineResult r = phase3::runPipeline(f.sidecar, f.image, f.dir / "page.bom.csv",
                                                             f.dir / "page.netlist.json", false, progress, {});
        if (!r.ok)
            state.SkipWithError(r.error.c_str());
        state.counters["nets"] = static_cast<double>(r.nets.size());
    }
    for (const auto& [stage, ms] : totals)
        state.counters[stage + "_ms"] = benchmark::Counter(ms, benchmark::Counter::kAvgIterations);
}

// The 12-megapixel page against its floor, interleaved round by round so that a busy machine
// slows every figure alike; each figure is the best of its rounds (wall time, OpenCV on one
// thread). The floor is a bare cv::imread of the page plus one connected-components pass over
// its ink (grey, fixed threshold, 8-connected labels). Judged: load_ratio, the pipeline's load
// stage against cv::imread (target 1.2), and run_ratio, the whole run (sidecar, picture, every
// stage, both files written) against the floor (target 1.3, and run_ms under 1000).
void BM_TwelveMegapixelsAgainstImread(benchmark::State& state)
{
    cv::setNumThreads(1);
    const Files& f = files();
    phase3::loadImageCodecs();
    constexpr int kRounds = 7;
    double imreadMs = 1e30, floorMs = 1e30, loadMs = 1e30, runMs = 1e30;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            imreadMs = std::min(imreadMs, wallMs([&] {
                                    benchmark::DoNotOptimize(cv::imread(f.image.string(), cv::IMREAD_COLOR).data);
                                }));
            floorMs = std::min(floorMs, wallMs([&] {
                                   const cv::Mat picture = cv::imread(f.image.string(), cv::IMREAD_COLOR);
                                   cv::Mat grey, ink, labels;
                                   cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
                                   cv::threshold(grey, ink, 128, 255, cv::THRESH_BINARY_INV);
                                   benchmark::DoNotOptimize(cv::connectedComponents(ink, labels, 8, CV_32S));
                               }));
            loadMs =
                std::min(loadMs, wallMs([&] { benchmark::DoNotOptimize(phase3::readSchematicImage(f.image).data); }));
            runMs = std::min(runMs, wallMs([&] {
                                 const phase3::PipelineResult r =
                                     phase3::runPipeline(f.sidecar, f.image, f.dir / "page.bom.csv",
                                                         f.dir / "page.netlist.json", false, {}, {});
                                 if (!r.ok)
                                     state.SkipWithError(r.error.c_str());
                             }));
        }
    }
    state.counters["imread_ms"] = imreadMs;
    state.counters["floor_ms"] = floorMs;
    state.counters["load_ms"] = loadMs;
    state.counters["run_ms"] = runMs;
    state.counters["load_ratio"] = loadMs / imreadMs;
    state.counters["run_ratio"] = runMs / floorMs;
}

} // namespace

BENCHMARK(BM_TwelveMegapixelsAgainstImread)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_RunPipeline)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WireNetLayoutStages)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
