/*
 * Draws schematics pixel by pixel and records a matching box for each symbol, then writes the
 * picture and its sidecar to disk. Symbol methods draw through wire, outline and ink, and finish
 * in addPart, so the order of calls is the order of the sidecar. Wires and dots leave ink but no
 * box. The stroke is read at the moment of drawing, so it has to be set before the first call it
 * should affect. TempDir gives the written files a folder that disappears with the object.
 */
#include "phase3/helpers_synth.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace synth {

TempDir::TempDir()
{
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::ostringstream name;
        name << "kelvora-phase3-" << std::hex << rd() << rd();
        const auto candidate = std::filesystem::temp_directory_path() / name.str();
        // create_directory returns false when the folder already exists, so a name clash leads to
        // another draw instead of sharing a folder. Other failures throw at once.
        if (std::filesystem::create_directory(candidate)) {
            m_path = candidate;
            return;
        }
    }
    throw std::runtime_error("TempDir: cannot create a temporary folder");
}

TempDir::~TempDir()
{
    // With an error code remove_all reports failure without a filesystem exception, which must not
    // escape a destructor. A folder that cannot be removed is left behind.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

Schematic::Schematic(int width, int height)
    : image(height, width, CV_8UC3, cv::Scalar(255, 255, 255))
{ }

void Schematic::ink(const cv::Rect& r)
{
    // Taking a region that reaches outside the image would make OpenCV throw, so the part off the
    // page is cut away and a rectangle wholly outside draws nothing.
    const cv::Rect clipped = r & cv::Rect(0, 0, image.cols, image.rows);
    if (clipped.area() > 0)
        image(clipped).setTo(cv::Scalar(0, 0, 0));
}

void Schematic::outline(const cv::Rect& r)
{
    ink(cv::Rect(r.x, r.y, r.width, stroke));
    // The far borders start `stroke` pixels before the end to stay inside `r`: with y = 70, height
    // 40 and stroke 2 the lower one covers rows 108 and 109.
    ink(cv::Rect(r.x, r.y + r.height - stroke, r.width, stroke));
    ink(cv::Rect(r.x, r.y, stroke, r.height));
    ink(cv::Rect(r.x + r.width - stroke, r.y, stroke, r.height));
}

void Schematic::wire(cv::Point a, cv::Point b, int thickness)
{
    const int s = thickness > 0 ? thickness : stroke;
    // Both ends are extended by about half the thickness, so that wires meeting at a corner fill
    // it. From (5, 90) to (39, 90) at stroke 2, h is 1 and the rectangle covers columns 4 to 39
    // and rows 89 to 90. Equal end points give a square of side s.
    const int h = s / 2;
    if (a.y == b.y) {
        const int x0 = std::min(a.x, b.x);
        ink(cv::Rect(x0 - h, a.y - h, std::abs(b.x - a.x) + s, s));
    } else if (a.x == b.x) {
        const int y0 = std::min(a.y, b.y);
        ink(cv::Rect(a.x - h, y0 - h, s, std::abs(b.y - a.y) + s));
    } else {
        cv::line(image, a, b, cv::Scalar(0, 0, 0), s, cv::LINE_8);
    }
}

void Schematic::polyline(const std::vector<cv::Point>& points, int thickness)
{
    // Fewer than two points draw nothing.
    for (std::size_t i = 1; i < points.size(); ++i)
        wire(points[i - 1], points[i], thickness);
}

void Schematic::dot(cv::Point centre, int radius)
{
    cv::circle(image, centre, radius, cv::Scalar(0, 0, 0), cv::FILLED, cv::LINE_8);
}

Part& Schematic::addPart(Part part)
{
    // The returned reference is good only until the next part is added, since the vector may then
    // move its elements.
    parts.push_back(std::move(part));
    return parts.back();
}

Part& Schematic::twoTerminal(const std::string& className, const std::string& refdes, cv::Point a, cv::Point b,
                             int halfWidth, int bodyLength, std::optional<std::string> value)
{
    if (a.x != b.x && a.y != b.y)
        throw std::invalid_argument("twoTerminal: terminals must share x or y");
    const bool vertical = a.x == b.x;
    // Puts `a` at the top (or the left, below), so the box never gets a negative size and the
    // order in which the terminals are passed does not matter.
    if (vertical && a.y > b.y)
        std::swap(a, b);
    if (!vertical && a.x > b.x)
        std::swap(a, b);

    cv::Rect2d box;
    if (vertical) {
        // For (100, 100) to (100, 180) with the defaults, mid is 140, the body takes rows 125 to
        // 154 and the box is 24 wide and 80 high from (88, 100). The outline is one pixel narrower
        // than the box on either side.
        const int mid = (a.y + b.y) / 2;
        const int bodyTop = mid - bodyLength / 2;
        const int bodyBottom = bodyTop + bodyLength;
        wire(a, {a.x, bodyTop});
        wire({a.x, bodyBottom}, b);
        outline(cv::Rect(a.x - halfWidth + 1, bodyTop, 2 * halfWidth - 2, bodyLength));
        box = cv::Rect2d(a.x - halfWidth, a.y, 2.0 * halfWidth, b.y - a.y);
    } else {
        const int mid = (a.x + b.x) / 2;
        const int bodyLeft = mid - bodyLength / 2;
        const int bodyRight = bodyLeft + bodyLength;
        wire(a, {bodyLeft, a.y});
        wire({bodyRight, a.y}, b);
        outline(cv::Rect(bodyLeft, a.y - halfWidth + 1, bodyLength, 2 * halfWidth - 2));
        box = cv::Rect2d(a.x, a.y - halfWidth, b.x - a.x, 2.0 * halfWidth);
    }
    return addPart({className, refdes, std::move(value), box});
}

Part& Schematic::transistor(const std::string& className, const std::string& refdes, cv::Point centre, int halfWidth,
                            int halfHeight)
{
    // Three fifths of the smaller half size, but at least 6: the defaults 25 and 40 give 15. The
    // leads then run from the box edges to the circle.
    const int r = std::max(6, std::min(halfWidth, halfHeight) * 3 / 5);
    cv::circle(image, centre, r, cv::Scalar(0, 0, 0), stroke, cv::LINE_8);
    wire({centre.x, centre.y - halfHeight}, {centre.x, centre.y - r});
    wire({centre.x, centre.y + r}, {centre.x, centre.y + halfHeight});
    wire({centre.x - halfWidth, centre.y}, {centre.x - r, centre.y});
    const cv::Rect2d box(centre.x - halfWidth, centre.y - halfHeight, 2.0 * halfWidth, 2.0 * halfHeight);
    return addPart({className, refdes, std::nullopt, box});
}

Part& Schematic::ic(const std::string& refdes, cv::Rect box, const std::vector<int>& top, const std::vector<int>& right,
                    const std::vector<int>& bottom, const std::vector<int>& left, int stubLength, int stubWidth,
                    int outside, const std::string& className)
{
    const cv::Rect body(box.x + stubLength, box.y + stubLength, box.width - 2 * stubLength,
                        box.height - 2 * stubLength);
    outline(body);
    // The extra pixel makes a top stub overlap the body's border: with box.y = 100, stubLength 20
    // and outside 0 it covers rows 100 to 120, and the body starts at row 120.
    for (int x : top)
        ink(cv::Rect(x, box.y - outside, stubWidth, stubLength + outside + 1));
    // Bottom and right stubs start right after the body, so here the extra pixel falls beyond the
    // box. With y = 100 and height 120 the body ends at row 199 and the stub covers rows 200 to
    // 220.
    for (int x : bottom)
        ink(cv::Rect(x, box.y + box.height - stubLength, stubWidth, stubLength + outside + 1));
    for (int y : left)
        ink(cv::Rect(box.x - outside, y, stubLength + outside + 1, stubWidth));
    for (int y : right)
        ink(cv::Rect(box.x + box.width - stubLength, y, stubLength + outside + 1, stubWidth));
    return addPart({className, refdes, std::nullopt, cv::Rect2d(box)});
}

Part& Schematic::ground(const std::string& refdes, cv::Point pin)
{
    // At stroke 2 the widest bar covers columns pin.x - 15 to pin.x + 14, exactly the width of the
    // box.
    wire(pin, {pin.x, pin.y + 10});
    wire({pin.x - 14, pin.y + 10}, {pin.x + 14, pin.y + 10});
    wire({pin.x - 9, pin.y + 16}, {pin.x + 9, pin.y + 16});
    wire({pin.x - 4, pin.y + 22}, {pin.x + 4, pin.y + 22});
    return addPart({"gnd", refdes, std::nullopt, cv::Rect2d(pin.x - 15, pin.y, 30, 24)});
}

Part& Schematic::supply(const std::string& refdes, cv::Point pin, const std::string& value)
{
    // Mirrors the ground symbol: the box ends at pin.y, so the terminal is at its bottom middle.
    wire({pin.x - 14, pin.y - 22}, {pin.x + 14, pin.y - 22});
    wire({pin.x, pin.y - 22}, pin);
    return addPart({"pwr", refdes, value, cv::Rect2d(pin.x - 15, pin.y - 24, 30, 24)});
}

void Schematic::writeImage(const std::filesystem::path& path) const
{
    if (!cv::imwrite(path.string(), image))
        throw std::runtime_error("writeImage: cannot write " + path.string());
}

void Schematic::writeSidecar(const std::filesystem::path& path) const
{
    nlohmann::json boxes = nlohmann::json::array();
    for (const Part& p : parts) {
        nlohmann::json box;
        box["class"] = p.className;
        // An unset value leaves its key out, while an empty string is still written.
        if (p.refdes)
            box["refdes"] = *p.refdes;
        if (p.refval)
            box["refval"] = *p.refval;
        // The sidecar holds two corners, not a corner and a size.
        box["bbox"] = {p.box.x, p.box.y, p.box.x + p.box.width, p.box.y + p.box.height};
        box["conf"] = 0.9;
        boxes.push_back(box);
    }
    writeFile(path, nlohmann::json{{"boxes", boxes}}.dump(2));
}

std::string readFile(const std::filesystem::path& path)
{
    // A file that cannot be opened reads as an empty string, just like an empty file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open sets the same stream state, so this check also catches a path that cannot be
    // opened.
    if (!out)
        throw std::runtime_error("writeFile: cannot write " + path.string());
}

} // namespace synth
