// Feeds arbitrary bytes to the image pipeline as its detection sidecar, over a small drawn
// schematic: every stage from the reader to both writers must end in results or a thrown
// error, whatever boxes, classes and texts the sidecar holds.
#include "phase3/boxshrink.h"
#include "phase3/classtables.h"
#include "phase3/emitters.h"
#include "phase3/layout.h"
#include "phase3/netresolution.h"
#include "phase3/pinlocalisation.h"
#include "phase3/pinremap.h"
#include "phase3/pipeline.h"
#include "phase3/polylines.h"
#include "phase3/sidecar.h"
#include "phase3/wiregraph.h"

#include <opencv2/imgproc.hpp>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <unistd.h>

namespace {

// A resistor between two wires, a crossing, a dotted T and an IC outline with stubs.
const cv::Mat& page()
{
    static const cv::Mat picture = [] {
        cv::Mat m(160, 200, CV_8UC3, cv::Scalar::all(255));
        const cv::Scalar ink = cv::Scalar::all(0);
        cv::line(m, {10, 40}, {190, 40}, ink, 2);
        cv::line(m, {60, 10}, {60, 150}, ink, 2);
        cv::line(m, {120, 40}, {120, 90}, ink, 2);
        cv::circle(m, {120, 40}, 5, ink, cv::FILLED);
        cv::rectangle(m, cv::Rect(100, 90, 40, 20), ink, 2);
        cv::rectangle(m, cv::Rect(150, 100, 30, 40), ink, 1);
        cv::line(m, {165, 90}, {165, 100}, ink, 1);
        cv::line(m, {180, 120}, {195, 120}, ink, 1);
        return m;
    }();
    return picture;
}

std::filesystem::path scratch(const char* name)
{
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("kelvora-fuzz-phase3-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir / name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto sidecar = scratch("s.refdes.json");
    {
        std::ofstream out(sidecar, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    std::streambuf* saved = std::cout.rdbuf(nullptr); // the stages' diagnostic lines
    try {
        std::vector<phase3::Detection> detections = phase3::loadSidecar(sidecar);
        const cv::Mat& image = page();
        phase3::resolveOrientation(detections);
        phase3::localizePins(detections, image);
        const phase3::WireGraph prelim = phase3::buildWireGraph(image, detections, 0, 1, {}, "p");
        if (phase3::shrinkOversizedBoxes(detections, image, prelim, 3) > 0)
            phase3::localizePins(detections, image);
        const phase3::WireGraph graph = phase3::buildWireGraph(image, detections, 0, 1, {}, "d");
        phase3::dropDiscontinuousStubs(detections, graph);
        std::vector<phase3::DetectedNet> nets = phase3::resolveNets(detections, graph);
        const phase3::ActivePinSnapshot before = phase3::snapshotActivePins(detections);
        phase3::remapActivePins(detections);
        phase3::applyActivePinRenames(before, detections, nets);
        phase3::deriveLayoutAndSnap(detections, &graph);
        phase3::traceWirePolylines(nets, detections, graph);
        phase3::emitBom(detections, scratch("b.csv"));
        phase3::emitNetlist(nets, detections, scratch("n.json"));
    } catch (const std::exception&) {
        // A clear failure is a valid outcome.
    }
    std::cout.rdbuf(saved);
    return 0;
}
