/*
 * Turns the detector's JSON document into Detection records, one for each box object, in document
 * order. loadSidecar reads the whole text, refuses it when it is nested too deeply, parses it,
 * finds the array of boxes and then fills each record through the small getters. Those getters all
 * go through memberOf, so a missing member and an explicit null are treated alike and lead to a
 * fallback. Problems with the container, and numbers that are not finite or out of range, end the
 * load with an exception, so a caller gets either the complete list or nothing. Pins, nets and
 * layout fields keep their defaults here.
 */
#include "phase3/sidecar.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace phase3 {

using nlohmann::json;

namespace {

// Deeper documents would exhaust the stack inside the JSON library (parsing, printing and
// destroying nested values recurse), so they are refused before parsing.
constexpr int kMaxNesting = 512;

// Tracks the bracket depth in one pass without building any values, so it needs no recursion
// itself. Both kinds of bracket share one counter; whether they match is left to the parser.
bool nestingTooDeep(const std::string& text)
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // The character after a backslash is skipped so that an escaped quote does not end the
            // string; otherwise brackets in the rest of the string would be counted as structure.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // The increment comes first, so 512 open levels pass and the 513th is refused.
            // Siblings do not add up, because each closing bracket takes its level back.
            if (++depth > kMaxNesting)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// Out-of-range values saturate instead of wrapping.
int toIntSaturated(const json& value)
{
    // Both int limits are exactly representable as double, so the comparisons below are exact.
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    if (value.is_number_float()) {
        // Truncation goes towards zero: 2.9 gives 2 and -2.9 gives -2.
        const double d = std::trunc(value.get<double>());
        return d <= lo ? std::numeric_limits<int>::min()
            : d >= hi  ? std::numeric_limits<int>::max()
                       : static_cast<int>(d);
    }
    // Unsigned has to be tested before the general integer case, because the library's
    // is_number_integer is also true for unsigned values, and one above the int64 range would turn
    // negative when read as signed.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                               : static_cast<int>(u);
    }
    if (value.is_number_integer()) {
        const auto s = value.get<std::int64_t>();
        if (s < std::numeric_limits<int>::min())
            return std::numeric_limits<int>::min();
        if (s > std::numeric_limits<int>::max())
            return std::numeric_limits<int>::max();
        return static_cast<int>(s);
    }
    return value.get<int>(); // booleans; anything else raises the library's type error
}

// The returned pointer refers into the object and is valid only while that object lives unchanged.
// Null stands for a non-object, a missing key and a JSON null alike.
const json* memberOf(const json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

// An array with fewer than four elements counts as absent, which lets the caller try another key;
// elements past the fourth are ignored.
const json* cornerArray(const json& box, const char* key)
{
    const json* value = memberOf(box, key);
    if (value && value->is_array() && value->size() >= 4)
        return value;
    return nullptr;
}

// A corner that is not a number becomes 0 instead of failing the load.
double cornerValue(const json& element)
{
    return element.is_number() ? element.get<double>() : 0.0;
}

// Box corners are pixels of a picture the pipeline can hold; a NaN, an infinity or a 1e308 would
// otherwise reach the integer conversions of the stages.
constexpr double kMaxCornerPixels = 1e6;

// Returns silently for a good value and throws otherwise, naming the file, the box's 1-based
// position and the field. Passing the largest double as limit leaves finiteness as the only
// condition.
void checkNumber(double value, double limit, const std::filesystem::path& path, int box, const char* field)
{
    if (std::isfinite(value) && std::abs(value) <= limit)
        return;
    std::ostringstream message;
    // The classic locale keeps the message the same everywhere; a global locale with digit
    // grouping could print box 1234 as 1,234.
    message.imbue(std::locale::classic());
    message << "phase3::loadSidecar: " << path.string() << ": box " << box << " " << field << ": " << value
            << (std::isfinite(value) ? " is out of range (at most " : " is not a finite number");
    if (std::isfinite(value))
        message << limit << ")";
    throw std::runtime_error(message.str());
}

} // namespace

std::string readWholeFile(const std::filesystem::path& path)
{
    // Only bounded regular files: a FIFO would block and a device never end.
    constexpr std::uintmax_t maxBytes = std::uintmax_t(512) << 20;
    // With an error_code the file queries report trouble through their result instead of throwing.
    std::error_code ec;
    if (std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec) &&
        !std::filesystem::is_directory(path, ec))
        throw std::runtime_error("phase3::loadSidecar: not a regular file: " + path.string());
    if (std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) > maxBytes)
        throw std::runtime_error("phase3::loadSidecar: larger than 512 MiB: " + path.string());
    // The stream stays unopened for a directory, so a directory and a missing file end in the same
    // error.
    std::ifstream in;
    if (!std::filesystem::is_directory(path, ec))
        in.open(path, std::ios::in | std::ios::binary);
    if (!in.is_open())
        throw std::runtime_error("phase3::loadSidecar: cannot open " + path.string());
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // Only bad() is tested: inserting an empty file sets the fail bit of the output buffer, yet an
    // empty file is a valid read and returns an empty string.
    if (in.bad())
        throw std::runtime_error("phase3::loadSidecar: cannot open " + path.string());
    return buffer.str();
}

// A present value of the wrong type does not stop the search: the type error is swallowed and the
// next alias is tried. So a member holding the string "7" gives the fallback, while true gives 1.
int firstIntOf(const json& object, std::initializer_list<const char*> keys, int fallback)
{
    for (const char* key : keys) {
        const json* value = memberOf(object, key);
        if (!value)
            continue;
        try {
            return toIntSaturated(*value);
        } catch (const json::type_error&) { }
    }
    return fallback;
}

// Unlike firstIntOf, a boolean does not count as a number here.
double firstNumberOf(const json& object, std::initializer_list<const char*> keys, double fallback)
{
    for (const char* key : keys) {
        const json* value = memberOf(object, key);
        if (value && value->is_number())
            return value->get<double>();
    }
    return fallback;
}

std::string firstStringOf(const json& object, std::initializer_list<const char*> keys, std::string fallback)
{
    for (const char* key : keys) {
        const json* value = memberOf(object, key);
        if (value && value->is_string())
            return value->get<std::string>();
    }
    return fallback;
}

// Non-strings are kept as their JSON text, so the number 47 becomes "47".
std::optional<std::string> optionalStringField(const json& object, const char* key)
{
    const json* value = memberOf(object, key);
    if (!value)
        return std::nullopt;
    if (value->is_string())
        return value->get<std::string>();
    return value->dump();
}

std::vector<Detection> loadSidecar(const std::filesystem::path& path)
{
    const std::string text = readWholeFile(path);
    if (nestingTooDeep(text))
        throw std::runtime_error("phase3::loadSidecar: JSON parse error in " + path.string() +
                                 ": nesting deeper than " + std::to_string(kMaxNesting) + " levels");
    json doc;
    try {
        // Only parse errors are rewrapped with the path; other exceptions of the library pass
        // through as they are.
        doc = json::parse(text);
    } catch (const json::parse_error& e) {
        throw std::runtime_error("phase3::loadSidecar: JSON parse error in " + path.string() + ": " + e.what());
    }

    // Gives the pointer below something to refer to, so an object without a "boxes" array yields
    // an empty list instead of an error. The pointer avoids copying the array, and doc must
    // outlive the loop.
    static const json noBoxes = json::array();
    const json* boxes = &noBoxes;
    if (doc.is_object()) {
        const auto it = doc.find("boxes");
        if (it != doc.end() && it->is_array())
            boxes = &*it;
    } else if (doc.is_array()) {
        boxes = &doc;
    } else {
        throw std::runtime_error("phase3::loadSidecar: top-level JSON must be object or array in " + path.string());
    }

    std::vector<Detection> detections;
    detections.reserve(boxes->size());
    int position = 0;
    for (const json& box : *boxes) {
        // Counted before the type check, so skipped entries use up a number too: in [5, {}] the
        // object gets position 2, both as fallback index and in error messages.
        ++position;
        if (!box.is_object())
            continue;
        Detection d;
        d.detIndex = firstIntOf(box, {"_det_index"}, position);
        d.className = firstStringOf(box, {"class"}, "?");
        d.refdes = optionalStringField(box, "refdes");
        d.refval = optionalStringField(box, "refval");
        d.conf = firstNumberOf(box, {"conf"}, 0.0);
        checkNumber(d.conf, std::numeric_limits<double>::max(), path, position, "conf");
        // "bbox" wins and "bbox_f" is read only when the first has no four elements. With neither,
        // the box is still kept, with all corners at 0.
        const json* corners = cornerArray(box, "bbox");
        if (!corners)
            corners = cornerArray(box, "bbox_f");
        if (corners) {
            d.x1 = cornerValue((*corners)[0]);
            d.y1 = cornerValue((*corners)[1]);
            d.x2 = cornerValue((*corners)[2]);
            d.y2 = cornerValue((*corners)[3]);
            static const char* const names[] = {"bbox[0]", "bbox[1]", "bbox[2]", "bbox[3]"};
            const double values[] = {d.x1, d.y1, d.x2, d.y2};
            for (int i = 0; i < 4; ++i)
                checkNumber(values[i], kMaxCornerPixels, path, position, names[i]);
        }
        if (const json* ocr = memberOf(box, "ocr_candidates"); ocr && ocr->is_array()) {
            for (const json& candidate : *ocr)
                if (candidate.is_string())
                    d.ocrCandidates.push_back(candidate.get<std::string>());
        }
        detections.push_back(std::move(d));
    }
    return detections;
}

} // namespace phase3
