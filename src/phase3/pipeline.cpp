/*
 * Drives one picture from its sidecar to nets, wire polylines and optional output files, with the
 * detections list passed from stage to stage and changed in place. Ink is extracted once; pins and
 * wire graph are computed on the boxes as loaded, and again after the boxes may have shrunk. Nets
 * are resolved on the second graph, then the transistor pins are renamed and the new names carried
 * into the nets, which must happen before tracing and emitting because those work on the final
 * names. An unreadable picture still returns the boxes, while a std::exception from another stage
 * empties the result.
 */
#include "phase3/pipeline.h"

#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "phase3/boxshrink.h"
#include "phase3/classtables.h"
#include "phase3/emitters.h"
#include "phase3/imageread.h"
#include "phase3/layout.h"
#include "phase3/lighting.h"
#include "phase3/netresolution.h"
#include "phase3/pinlocalisation.h"
#include "phase3/pinremap.h"
#include "phase3/polylines.h"
#include "phase3/sidecar.h"
#include "phase3/wiregraph.h"

namespace phase3 {

namespace {

// Formats with a fixed number of decimals: 12.34 with one place gives "12.3". Text beyond 31
// characters would be cut, since snprintf keeps within the buffer.
std::string decimals(double value, int places)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", places, value);
    return text;
}

// The reference is required because both the snapshot and the renames are keyed by it.
bool isActiveDevice(const Detection& d)
{
    return (d.className == "transistor" || d.className == "mosfet" || d.className == "bjt") && d.refdes.has_value();
}

} // namespace

void printStage(bool verbose, const std::string& line)
{
    if (verbose)
        std::cout << line << '\n' << std::flush;
}

// Pin order is kept, since applyActivePinRenames pairs old and new numbers by position. If two
// parts share a reference, the later one replaces the earlier.
ActivePinSnapshot snapshotActivePins(const std::vector<Detection>& detections)
{
    ActivePinSnapshot snapshot;
    for (const Detection& d : detections) {
        if (!isActiveDevice(d))
            continue;
        std::vector<std::string> numbers;
        numbers.reserve(d.pins.size());
        for (const DetectionPin& pin : d.pins)
            numbers.push_back(pin.number);
        snapshot[*d.refdes] = std::move(numbers);
    }
    return snapshot;
}

void applyActivePinRenames(const ActivePinSnapshot& before, std::vector<Detection>& detections,
                           std::vector<DetectedNet>& nets)
{
    std::map<std::string, std::map<std::string, std::string>> renames;
    for (const Detection& d : detections) {
        if (!isActiveDevice(d))
            continue;
        const auto snap = before.find(*d.refdes);
        // Pairing by index makes sense only while the pin count is the same as at the snapshot.
        if (snap == before.end() || snap->second.size() != d.pins.size())
            continue;
        std::map<std::string, std::string> pairs;
        // A snapshot of 1, 2, 3 against pins now named D, G, S gives 1 to D, 2 to G and 3 to S;
        // numbers that stayed the same are left out.
        for (std::size_t i = 0; i < d.pins.size(); ++i)
            if (snap->second[i] != d.pins[i].number)
                pairs[snap->second[i]] = d.pins[i].number;
        if (!pairs.empty())
            renames[*d.refdes] = std::move(pairs);
    }
    if (renames.empty())
        return;

    // Returns a pointer into `renames`, or null when the pin kept its number; `renames` must
    // therefore stay unchanged while the lambda is in use.
    const auto renamedPin = [&](const std::string& ref, const std::string& pin) -> const std::string* {
        const auto device = renames.find(ref);
        if (device == renames.end())
            return nullptr;
        const auto it = device->second.find(pin);
        return it == device->second.end() ? nullptr : &it->second;
    };

    // Each member is looked up once with its old number, so a D and S exchange does not rename a
    // pin back again.
    for (DetectedNet& net : nets)
        for (auto& [ref, pin] : net.pins)
            if (const std::string* renamed = renamedPin(ref, pin))
                pin = *renamed;

    static const std::string kAutoPrefix = "Net-(";
    std::map<std::string, std::string> nameMap;
    for (DetectedNet& net : nets) {
        const std::string& name = net.name;
        // Six characters are the prefix of five plus the closing bracket, which keeps the length
        // passed to substr below from wrapping around.
        if (name.size() < 6 || name.compare(0, kAutoPrefix.size(), kAutoPrefix) != 0)
            continue;
        // "Net-(Q1-2)" leaves "Q1-2", which the first dash splits into reference Q1 and pin 2. If
        // pin 2 became G, the net becomes "Net-(Q1-G)".
        const std::string inner = name.substr(5, name.size() - 6);
        const auto dash = inner.find('-');
        if (inner.empty() || dash == std::string::npos)
            continue;
        const std::string ref = inner.substr(0, dash);
        const std::string* renamed = renamedPin(ref, inner.substr(dash + 1));
        if (!renamed)
            continue;
        std::string newName = kAutoPrefix + ref + "-" + *renamed + ")";
        if (newName != name) {
            // Must come before the assignment to net.name: `name` is a reference to that same
            // string and would already read as the new name.
            nameMap[name] = newName;
            net.name = std::move(newName);
        }
    }
    if (nameMap.empty())
        return;

    // One lookup per entry, again so that two names that trade places do not chain into each
    // other.
    for (Detection& d : detections)
        for (auto& [pin, netName] : d.pinNet) {
            const auto it = nameMap.find(netName);
            if (it != nameMap.end())
                netName = it->second;
        }
    // Two nets named after the same device pin both meet that pin: they are one net.
    nets = mergeNetsByName(std::move(nets));
}

PipelineResult runPipeline(const std::filesystem::path& sidecarPath, const std::filesystem::path& imagePath,
                           const std::filesystem::path& bomPath, const std::filesystem::path& netlistPath, bool verbose,
                           const std::function<void(int, const char*)>& progress, const std::filesystem::path& debugDir)
{
    PipelineResult result;
    // Percentages run from 82 to 99 in rising order; the early return for an unreadable picture
    // comes before the first report.
    const auto report = [&](int percent, const char* tag) {
        if (progress)
            progress(percent, tag);
    };
    try {
        printStage(verbose, "[3a] loading sidecar: " + sidecarPath.string());
        std::vector<Detection> detections = loadSidecar(sidecarPath);
        const auto count = [&] { return std::to_string(detections.size()); };
        printStage(verbose, "     " + count() + " components");

        printStage(verbose, "[3a] loading image: " + imagePath.string());
        // A refused picture keeps the boxes, as a missing one does.
        cv::Mat image;
        // A separate try, so that a throw here does not reach the outer handler, which would
        // discard the detections. Both ways of failing leave `image` empty and the reason in
        // result.error.
        try {
            image = readSchematicImage(imagePath);
            if (image.empty())
                result.error = "cv::imread failed: " + imagePath.string();
        } catch (const std::exception& e) {
            result.error = e.what();
        }
        if (image.empty()) {
            result.detections = std::move(detections);
            return result;
        }
        report(82, "3a-loaded");

        // The ink is found once, for every stage; the colour picture is not needed after that.
        const InkPicture picture = findInk(image);
        const PictureCondition& condition = picture.condition;
        const cv::Mat& ink = picture.ink;
        image.release();
        if (condition.smoothed)
            printStage(verbose, "     smoothed against sensor noise (sigma " + decimals(condition.noiseSigma, 1) + ")");
        if (condition.levelled)
            printStage(verbose,
                       "     light levelled (paper brightness varies by " +
                           decimals(condition.backgroundSpread * 100.0, 0) + " %)");
        // Measured on the boxes as loaded and then kept, so shrinking them later does not change
        // the sizes used by the following stages.
        const DrawingScale scale = measureDrawingScale(detections);
        if (scale.factor < 1.0)
            printStage(verbose, "     drawing at " + decimals(scale.factor * 100.0, 0) + " % of the native size");

        printStage(verbose, "[3b] resolving orientation (bbox aspect ratio)");
        resolveOrientation(detections);

        printStage(verbose, "[3c] localizing pins");
        localizePinsOnInk(detections, ink, scale);
        report(84, "3c-pins");

        printStage(verbose, "[3c-post] shrinking oversized bboxes to actual extent");
        {
            // The block ends the life of this preliminary graph before the final one is built, so
            // the two are not held in memory together.
            const WireGraph prelim = buildWireGraph(picture, detections, 0, 1, debugDir, "3c-prelim", scale);
            const int tightened = shrinkOversizedBoxes(detections, ink, prelim, scale.px(3));
            printStage(verbose, "     " + std::to_string(tightened) + "/" + count() + " bboxes tightened");
            // Pins were placed on the edges of the old boxes, so they are found again as soon as
            // one box has changed. The call replaces the pin lists, hence no leftovers.
            if (tightened > 0)
                localizePinsOnInk(detections, ink, scale);
        }
        report(88, "3c-post-shrink");

        printStage(verbose, "[3d] building wire graph (mask + dilate + CC label)");
        const WireGraph graph = buildWireGraph(picture, detections, 0, 1, debugDir, "3d", scale);
        result.wireComponentCount = graph.componentCount;
        printStage(verbose, "     " + std::to_string(graph.componentCount) + " connected components found");
        for (const PipelineWarning& warning : graph.warnings)
            printStage(verbose, "     warning: " + warning.message);
        report(92, "3d-wiregraph");

        // Done before nets are resolved, so that dropped pins do not become net members.
        const int dropped = dropDiscontinuousStubs(detections, graph);
        if (dropped != 0)
            printStage(verbose, "[3c-cont] dropped " + std::to_string(dropped) + " stub pins failing continuity");

        printStage(verbose, "[3e] resolving pin-to-net assignments");
        std::vector<DetectedNet> nets = resolveNets(detections, graph);
        printStage(verbose, "     " + std::to_string(nets.size()) + " nets");
        report(94, "3e-nets");

        printStage(verbose, "[3e-active] remapping transistor D/S/G + C/E/B");
        // Has to precede the remap, which overwrites the numbers in place and keeps no record of
        // the old ones.
        const ActivePinSnapshot before = snapshotActivePins(detections);
        remapActivePins(detections);
        applyActivePinRenames(before, detections, nets);

        printStage(verbose, "[3e-post] deriving layout + snapping pins to wires");
        deriveLayoutAndSnap(detections, &graph);
        report(96, "3e-post-layout");

        printStage(verbose, "[3d-post] tracing wire polylines from CC label map");
        // Looks net members up by reference and pin number, so members and detections must already
        // agree on the renamed pins.
        traceWirePolylines(nets, detections, graph);
        report(98, "3d-post-trace");

        if (!bomPath.empty()) {
            printStage(verbose, "[3f] emitting BOM");
            emitBom(detections, bomPath);
        }
        if (!netlistPath.empty()) {
            printStage(verbose, "[3g] emitting netlist");
            emitNetlist(nets, detections, netlistPath);
        }
        report(99, "3fg-emitted");

        // Set after the emitters, so a throw while writing a file also counts as a failed run.
        result.ok = true;
        // These are the final graph's warnings; those of the preliminary graph are not passed on.
        result.warnings = graph.warnings;
        result.detections = std::move(detections);
        result.nets = std::move(nets);
    } catch (const std::exception& e) {
        // Clears detections and nets so the caller sees no half-processed data. A
        // wireComponentCount already stored stays.
        result.ok = false;
        result.error = e.what();
        result.detections.clear();
        result.nets.clear();
    }
    return result;
}

} // namespace phase3
