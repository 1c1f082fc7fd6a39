#include "phase3/emitters.h"

#include <algorithm>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "phase3/checkedwrite.h"

namespace phase3 {

namespace {

bool isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The folder is made when missing; the bytes then go through the checked writer.
void writeOutput(const std::filesystem::path& path, const std::string& bytes, const char* who)
{
    if (path.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec)
            throw std::runtime_error(std::string(who) + ": cannot write " + path.string() + ": " + ec.message());
    }
    writeFileChecked(path, bytes, who);
}

std::string smallestReference(const BomCsvGroup& group)
{
    return group.references.empty() ? std::string()
                                    : *std::min_element(group.references.begin(), group.references.end());
}

// Whether a spreadsheet would take the field for a formula: it starts with "=", "+", "@", a tab
// or a line break, or with a "-" that is more than a signed value. A "-" alone, or followed by a
// digit or "." with no operator, bracket or quote after it ("-12V", "-5") is a value as it stands.
// The program's CSV reader, which takes the guard off again, applies the same rule.
bool readsAsFormula(std::string_view text)
{
    if (text.empty())
        return false;
    const char first = text.front();
    if (first == '=' || first == '+' || first == '@' || first == '\t' || first == '\r' || first == '\n')
        return true;
    if (first != '-' || text.size() == 1)
        return false;
    if (!isAsciiDigit(text[1]) && text[1] != '.')
        return true;
    return text.find_first_of("=+-*/^&()!|<>@:;\"'", 1) != std::string_view::npos;
}

// Quotes before a formula are guarded too, so that the reader's one quote taken off gives back
// the field as it was.
bool needsFormulaGuard(std::string_view text)
{
    while (!text.empty() && text.front() == '\'')
        text.remove_prefix(1);
    return readsAsFormula(text);
}

} // namespace

std::string csvQuote(const std::string& field)
{
    const bool guard = needsFormulaGuard(field);
    if (!guard && field.find_first_of(",\"\r\n") == std::string::npos)
        return field;
    std::string quoted = guard ? "\"'" : "\"";
    for (char c : field) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::ostream& writeCsvRow(std::ostream& out, const std::vector<std::string>& fields)
{
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i)
            out << ',';
        out << csvQuote(fields[i]);
    }
    return out << "\r\n";
}

// Whole-text match of letters, digits and an optional letter, written out by hand: the
// pattern has exactly one way to match, and a recursive regex engine would overflow the
// stack on very long references.
RefdesKey parseRefdesKey(const std::string& reference)
{
    const std::size_t n = reference.size();
    std::size_t i = 0;
    while (i < n && isAsciiLetter(reference[i]))
        ++i;
    const std::size_t letters = i;
    while (i < n && isAsciiDigit(reference[i]))
        ++i;
    const std::size_t digitsEnd = i;
    if (i < n && isAsciiLetter(reference[i]))
        ++i;
    if (letters == 0 || digitsEnd == letters || i != n)
        return {reference, 0, std::string()};

    int number = 0;
    try {
        number = std::stoi(reference.substr(letters, digitsEnd - letters));
    } catch (const std::exception&) {
        number = 0; // more digits than an int holds
    }
    return {reference.substr(0, letters), number, reference.substr(digitsEnd)};
}

bool lessRefdesNatural(const std::string& a, const std::string& b)
{
    return parseRefdesKey(a) < parseRefdesKey(b);
}

bool compareBomGroups(const BomCsvGroup* a, const BomCsvGroup* b)
{
    if (a->className != b->className)
        return a->className < b->className;
    return smallestReference(*a) < smallestReference(*b);
}

void emitBom(const std::vector<Detection>& detections, const std::filesystem::path& path)
{
    std::map<std::pair<std::string, std::string>, BomCsvGroup> groups;
    for (const Detection& d : detections) {
        if (d.className == "gnd" || d.className == "pwr" || !d.refdes || d.refdes->empty())
            continue;
        const std::string value = d.refval.value_or(std::string());
        BomCsvGroup& group = groups[{d.className, value}];
        group.className = d.className;
        group.value = value;
        group.references.push_back(*d.refdes);
    }

    std::vector<const BomCsvGroup*> order;
    order.reserve(groups.size());
    for (const auto& entry : groups)
        order.push_back(&entry.second);
    std::sort(order.begin(), order.end(), compareBomGroups);

    std::ostringstream out;
    writeCsvRow(out, {"refdes_group", "class", "refval", "qty", "footprint", "mpn", "notes"});
    for (const BomCsvGroup* group : order) {
        std::vector<std::string> refs = group->references;
        std::sort(refs.begin(), refs.end());
        refs.erase(std::unique(refs.begin(), refs.end()), refs.end());
        // Stable over the byte order so that equal keys (R1, R01) come out the same every run.
        std::stable_sort(refs.begin(), refs.end(), lessRefdesNatural);
        std::string joined;
        for (std::size_t i = 0; i < refs.size(); ++i) {
            if (i)
                joined += ';';
            joined += refs[i];
        }
        writeCsvRow(out,
                    {joined, group->className, group->value, std::to_string(group->references.size()), "", "", ""});
    }
    writeOutput(path, out.str(), "phase3::emitBom");
}

std::vector<DetectedNet> mergeNetsByName(std::vector<DetectedNet> nets)
{
    std::vector<DetectedNet> merged;
    merged.reserve(nets.size());
    std::unordered_map<std::string, std::size_t> byName;
    for (DetectedNet& net : nets) {
        const auto [it, fresh] = byName.emplace(net.name, merged.size());
        if (fresh) {
            merged.push_back(std::move(net));
            continue;
        }
        DetectedNet& target = merged[it->second];
        for (auto& member : net.pins)
            if (std::find(target.pins.begin(), target.pins.end(), member) == target.pins.end())
                target.pins.push_back(std::move(member));
        for (auto& polyline : net.segments)
            target.segments.push_back(std::move(polyline));
    }
    return merged;
}

void emitNetlist(const std::vector<DetectedNet>& nets, const std::vector<Detection>& detections,
                 const std::filesystem::path& path)
{
    using ojson = nlohmann::ordered_json;
    const auto optionalText = [](const std::optional<std::string>& text) {
        return text ? ojson(*text) : ojson(nullptr);
    };

    ojson root = ojson::object();
    ojson components = ojson::array();
    for (const Detection& d : detections) {
        ojson c = ojson::object();
        c["refdes"] = optionalText(d.refdes);
        c["class"] = d.className;
        c["refval"] = optionalText(d.refval);
        c["raw_bbox"] = ojson::array({d.x1, d.y1, d.x2, d.y2});
        c["raw_orientation"] = d.rawOrientation;
        if (!d.ocrCandidates.empty())
            c["ocr_candidates"] = d.ocrCandidates;
        ojson layout = ojson::object();
        layout["orientation"] = d.layoutOrientation;
        layout["xy"] = ojson::array({d.layoutX, d.layoutY});
        c["layout"] = std::move(layout);
        ojson pins = ojson::array();
        for (const DetectionPin& p : d.pins) {
            ojson pin = ojson::object();
            pin["number"] = p.number;
            pin["x"] = roundTo1Decimal(p.x);
            pin["y"] = roundTo1Decimal(p.y);
            pin["wire_xy"] = ojson::array({roundTo1Decimal(p.wireX), roundTo1Decimal(p.wireY)});
            const auto edge = d.pinEdge.find(p.number);
            pin["edge"] = edge != d.pinEdge.end() ? optionalText(edge->second) : ojson(nullptr);
            const auto net = d.pinNet.find(p.number);
            pin["net"] = net != d.pinNet.end() ? ojson(net->second) : ojson(nullptr);
            pins.push_back(std::move(pin));
        }
        c["pins"] = std::move(pins);
        components.push_back(std::move(c));
    }
    root["components"] = std::move(components);

    // The document names a net by its name, so two nets of one name would silently collapse
    // (or clash) on reading; they are one net and are written as one.
    ojson netArray = ojson::array();
    for (const DetectedNet& net : mergeNetsByName(nets)) {
        ojson n = ojson::object();
        n["name"] = net.name;
        ojson members = ojson::array();
        for (const auto& [reference, pin] : net.pins)
            members.push_back(ojson::array({reference, pin}));
        n["pins"] = std::move(members);
        ojson segments = ojson::array();
        for (const auto& polyline : net.segments) {
            ojson points = ojson::array();
            for (const cv::Point2d& pt : polyline)
                points.push_back(ojson::array({roundTo1Decimal(pt.x), roundTo1Decimal(pt.y)}));
            segments.push_back(std::move(points));
        }
        n["segments"] = std::move(segments);
        netArray.push_back(std::move(n));
    }
    root["nets"] = std::move(netArray);

    // Serialised before the file is touched: invalid UTF-8 throws here and writes nothing.
    const std::string text = root.dump(2, ' ', false, ojson::error_handler_t::strict);
    writeOutput(path, text, "phase3::emitNetlist");
}

} // namespace phase3
