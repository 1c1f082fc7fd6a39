#pragma once

// Synthetic schematics for the image-pipeline tests: a white page, black wires, hollow symbol
// bodies and a matching detection sidecar, so every expected pin and net is known by
// construction. All coordinates are image pixels.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace synth {

// A detector box as the sidecar lists it.
struct Part
{
    std::string className;
    std::optional<std::string> refdes;
    std::optional<std::string> refval;
    cv::Rect2d box; // x, y, width, height: corners (x, y) and (x + width, y + height)
};

// Removes its folder (and everything in it) when it goes out of scope.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

class Schematic
{
public:
    Schematic(int width, int height);

    cv::Mat image;           // CV_8UC3, white paper, black ink
    std::vector<Part> parts; // in sidecar order
    int stroke = 2;          // wire and outline width

    // Straight wire; thickness 0 means `stroke`. Drawn as a filled axis-aligned rectangle
    // when horizontal or vertical so that its pixels are exact.
    void wire(cv::Point a, cv::Point b, int thickness = 0);
    // Orthogonal wire through the given corner points.
    void polyline(const std::vector<cv::Point>& points, int thickness = 0);
    // Filled junction dot.
    void dot(cv::Point centre, int radius = 5);

    // Two-terminal part (resistor, capacitor, diode ...) whose terminals are `a` and `b`,
    // which must share x (vertical part) or y (horizontal part). Leads run from the terminals
    // to a hollow body of `bodyLength` along the part and 2 * `halfWidth` across it (all ink
    // stays inside the box). The box spans exactly from terminal to terminal, so template pins
    // land on `a` and `b`. A horizontal part must be longer than 1.4 x its box height
    // (2 * halfWidth) to be taken as horizontal.
    Part& twoTerminal(const std::string& className, const std::string& refdes, cv::Point a, cv::Point b,
                      int halfWidth = 12, int bodyLength = 30, std::optional<std::string> value = std::nullopt);

    // Three-pin transistor drawn upright: leads at the middle of the top (D/C), bottom (S/E)
    // and left (G/B) box edges, and a hollow circle as body. The box is `halfWidth` either side
    // of the centre horizontally and `halfHeight` vertically (keep halfHeight > 1.4 halfWidth
    // for an upright box).
    Part& transistor(const std::string& className, const std::string& refdes, cv::Point centre, int halfWidth = 25,
                     int halfHeight = 40);

    // IC: hollow body inset by `stubLength` from the box, with one stub per listed position
    // running from `outside` pixels beyond the box edge to the body. Positions are absolute x
    // for the top and bottom edge and absolute y for the left and right edge. `stubWidth`
    // pixels wide, starting at the listed position (the column/row the pipeline reports).
    Part& ic(const std::string& refdes, cv::Rect box, const std::vector<int>& top, const std::vector<int>& right,
             const std::vector<int>& bottom, const std::vector<int>& left, int stubLength = 20, int stubWidth = 2,
             int outside = 0, const std::string& className = "ic");

    // Ground symbol whose terminal is `pin` (at the top middle of its box) and supply symbol
    // whose terminal is `pin` (at the bottom middle of its box).
    Part& ground(const std::string& refdes, cv::Point pin);
    Part& supply(const std::string& refdes, cv::Point pin, const std::string& value = "VCC");

    // Adds a sidecar box without drawing anything.
    Part& addPart(Part part);

    void writeImage(const std::filesystem::path& path) const;
    // {"boxes": [...]} with class, refdes, refval, bbox and conf of every part.
    void writeSidecar(const std::filesystem::path& path) const;

    // Hollow rectangle whose `stroke`-wide border lies inside `r`.
    void outline(const cv::Rect& r);

private:
    void ink(const cv::Rect& r);
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

} // namespace synth
