/*
 * Builds functions that spoil a synthetic schematic in place, for testing against poor pictures.
 * Each factory captures its strength and returns a Degrade; those that move pixels, scaled and
 * skewed, also move the part boxes so that they still match the image, while the others change
 * pixel values only. table() lists the single degradations and their pairs, and applied() runs one
 * on a copy, leaving the source sheet untouched.
 */
#include "phase3/helpers_degrade.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace degrade {

namespace {

// Every box becomes the axis-aligned bounds of its corners under `map`.
void mapBoxes(synth::Schematic& s, const std::function<cv::Point2d(cv::Point2d)>& map)
{
    for (synth::Part& p : s.parts) {
        const cv::Point2d corners[] = {map(p.box.tl()), map({p.box.x + p.box.width, p.box.y}),
                                       map({p.box.x, p.box.y + p.box.height}), map(p.box.br())};
        // All four corners count, since after a rotation any of them may be the extreme one. A 100
        // by 50 box turned by 1 degree grows to about 100.9 by 51.7.
        double x0 = corners[0].x, y0 = corners[0].y, x1 = x0, y1 = y0;
        for (const cv::Point2d& c : corners) {
            x0 = std::min(x0, c.x);
            y0 = std::min(y0, c.y);
            x1 = std::max(x1, c.x);
            y1 = std::max(y1, c.y);
        }
        p.box = cv::Rect2d(x0, y0, x1 - x0, y1 - y0);
    }
}

} // namespace

Degrade scaled(double factor)
{
    return [factor](synth::Schematic& s) {
        const cv::Size size(static_cast<int>(std::lround(s.image.cols * factor)),
                            static_cast<int>(std::lround(s.image.rows * factor)));
        // The boxes follow the rounded size, not the requested factor: 101 columns at 0.5 become
        // 51, a ratio of about 0.505. The ratios must be taken before resize replaces s.image.
        const double fx = double(size.width) / s.image.cols, fy = double(size.height) / s.image.rows;
        cv::resize(s.image, s.image, size, 0, 0, cv::INTER_AREA);
        mapBoxes(s, [&](cv::Point2d p) { return cv::Point2d(p.x * fx, p.y * fy); });
    };
}

Degrade lightGradient(double loss)
{
    return [loss](synth::Schematic& s) {
        // This is the largest r + c, reached at the bottom right pixel, so the gain falls from 1
        // at the top left to 1 - loss there. With a loss of 0.4, white 255 ends at 153.
        const double span = s.image.cols + s.image.rows - 2;
        for (int r = 0; r < s.image.rows; ++r) {
            cv::Vec3b* p = s.image.ptr<cv::Vec3b>(r);
            for (int c = 0; c < s.image.cols; ++c) {
                const double gain = 1.0 - loss * (r + c) / span;
                for (int k = 0; k < 3; ++k)
                    p[c][k] = cv::saturate_cast<uchar>(p[c][k] * gain);
            }
        }
    };
}

Degrade gaussianNoise(double sigma)
{
    return [sigma](synth::Schematic& s) {
        cv::Mat noise(s.image.size(), CV_32F);
        // The fixed seed gives the same noise for the same image size on every run, which keeps
        // results repeatable.
        cv::RNG rng(20240611);
        rng.fill(noise, cv::RNG::NORMAL, 0.0, sigma);
        cv::Mat noisy;
        // Sums are kept in floating point so that they may leave 0 to 255; the final conversion
        // back to 8 bits clamps them.
        s.image.convertTo(noisy, CV_32FC3);
        cv::Mat planes[3];
        cv::split(noisy, planes);
        // One noise plane is added to all three channels, so the grain changes brightness rather
        // than tinting the pixels, except where a channel clamps.
        for (cv::Mat& plane : planes)
            plane += noise;
        cv::merge(planes, 3, noisy);
        noisy.convertTo(s.image, CV_8UC3);
    };
}

Degrade jpeg(int quality)
{
    return [quality](synth::Schematic& s) {
        std::vector<uchar> bytes;
        if (!cv::imencode(".jpg", s.image, bytes, {cv::IMWRITE_JPEG_QUALITY, quality}))
            throw std::runtime_error("jpeg: cannot encode");
        s.image = cv::imdecode(bytes, cv::IMREAD_COLOR);
    };
}

Degrade blurred(double sigma)
{
    // The empty size lets OpenCV derive the kernel from sigma.
    return [sigma](synth::Schematic& s) { cv::GaussianBlur(s.image, s.image, cv::Size(), sigma); };
}

Degrade skewed(double degrees)
{
    return [degrees](synth::Schematic& s) {
        const cv::Point2f centre(s.image.cols / 2.0f, s.image.rows / 2.0f);
        const cv::Mat m = cv::getRotationMatrix2D(centre, degrees, 1.0);
        // The canvas keeps its size, so corners turned past the edge are cut off and the gaps are
        // filled with white paper. warpAffine takes m as the map from source to result, so the
        // same matrix moves the boxes below.
        cv::warpAffine(s.image, s.image, m, s.image.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                       cv::Scalar::all(255));
        mapBoxes(s, [&](cv::Point2d p) {
            return cv::Point2d(m.at<double>(0, 0) * p.x + m.at<double>(0, 1) * p.y + m.at<double>(0, 2),
                               m.at<double>(1, 0) * p.x + m.at<double>(1, 1) * p.y + m.at<double>(1, 2));
        });
    };
}

std::vector<Degradation> table()
{
    const std::vector<Degradation> single = {
        {"70 %", scaled(0.7)},
        {"50 %", scaled(0.5)},
        {"35 %", scaled(0.35)},
        {"light gradient 40 %", lightGradient(0.4)},
        {"noise sigma 45", gaussianNoise(45)},
        {"JPEG quality 20", jpeg(20)},
        {"blur sigma 2", blurred(2)},
        {"skew 1 degree", skewed(1)},
    };
    std::vector<Degradation> all = single;
    // Two at once, the picture's own faults first and the change of size last, as a photograph
    // of a poor print would have them. Two sizes make no pair.
    for (size_t i = 0; i < single.size(); ++i)
        for (size_t j = i + 1; j < single.size(); ++j) {
            // This relies on the three scalings being the first entries of the list; adding or
            // moving one means changing the 3. The 28 possible pairs lose 3 here, so the table
            // holds 8 + 25 = 33 entries.
            const bool iScales = i < 3, jScales = j < 3;
            if (iScales && jScales)
                continue;
            // Since i is below j, only i can be a scaling here, and swapping puts it last: i = 0
            // with j = 5 gives "JPEG quality 20 + 70 %".
            const Degradation& first = iScales ? single[j] : single[i];
            const Degradation& second = iScales ? single[i] : single[j];
            // Both functions are captured by value because the list they come from is gone once
            // table() returns.
            all.push_back({first.name + " + " + second.name, [a = first.apply, b = second.apply](synth::Schematic& s) {
                               a(s);
                               b(s);
                           }});
        }
    return all;
}

synth::Schematic applied(const synth::Schematic& sheet, const Degradation& d)
{
    synth::Schematic s = sheet;
    // Copying the struct copies only the cv::Mat header, so without the clone a degradation that
    // writes in place, such as lightGradient, would alter the caller's sheet.
    s.image = sheet.image.clone();
    d.apply(s);
    return s;
}

} // namespace degrade
