#include "phase3/lighting.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "phase3/largebuffer.h"

namespace phase3 {

namespace {

// The paper's brightness is measured on the picture shrunk to at most this many pixels along
// its longer side, where a stroke, a dot or a part's body is a small fraction of a cell.
constexpr int kCoarseSide = 128;
// Neighbourhood, in coarse cells, over which the brightest cell is the paper's brightness.
constexpr int kPaperWindow = 5;

cv::Mat greyCopy(const cv::Mat& image)
{
    cv::Mat grey;
    allocateLarge(grey, image.rows, image.cols, CV_8U);
    if (image.channels() == 3)
        cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    else if (image.channels() == 4)
        cv::cvtColor(image, grey, cv::COLOR_BGRA2GRAY);
    else
        image.copyTo(grey);
    return grey;
}

// The brightest cell of each neighbourhood of the shrunk picture, smoothed: ink never covers a
// whole neighbourhood, so what is left is the light falling on the paper.
cv::Mat coarsePaper(const cv::Mat& grey)
{
    const int step = std::max(1, (std::max(grey.cols, grey.rows) + kCoarseSide - 1) / kCoarseSide);
    cv::Mat coarse;
    cv::resize(grey, coarse, cv::Size(std::max(1, grey.cols / step), std::max(1, grey.rows / step)), 0, 0,
               cv::INTER_AREA);
    cv::dilate(coarse, coarse, cv::getStructuringElement(cv::MORPH_RECT, {kPaperWindow, kPaperWindow}));
    cv::blur(coarse, coarse, {3, 3});
    return coarse;
}

// Spread of the paper's brightness: its 10th to 90th percentile against the 90th, so that a dark
// object (a logo, a filled title block) covering less than a tenth of the page does not count.
double spreadOf(const cv::Mat& paper)
{
    std::vector<uchar> values;
    values.reserve(paper.total());
    for (int r = 0; r < paper.rows; ++r)
        values.insert(values.end(), paper.ptr<uchar>(r), paper.ptr<uchar>(r) + paper.cols);
    if (values.empty())
        return 0.0;
    const auto at = [&](double q) {
        auto it = values.begin() + static_cast<std::ptrdiff_t>(q * double(values.size() - 1));
        std::nth_element(values.begin(), it, values.end());
        return double(*it);
    };
    const double bright = at(0.9), dark = at(0.1);
    return bright > 0 ? (bright - dark) / bright : 0.0;
}

// The median of values counted in a histogram.
int medianOf(const std::vector<long long>& counts, long long total)
{
    long long seen = 0;
    int median = 0;
    while (median < static_cast<int>(counts.size()) - 1 && (seen += counts[median]) * 2 < total)
        ++median;
    return median;
}

// Sensor noise from a sample of rows: the median magnitude of the picture under the 3 x 3
// second-difference kernel (1 -2 1 / -2 4 -2 / 1 -2 1), which cancels every flat or evenly
// sloping area, so that the paper shows only its noise while the few stroke edges do not move
// the median. For Gaussian noise of sigma s the kernel's output has deviation 6 s.
double noiseSigmaOf(const cv::Mat& grey)
{
    if (grey.rows < 3 || grey.cols < 3)
        return 0.0;
    const int rowStep = std::max(1, grey.rows / 256);
    // Magnitudes reach at most 16 * 255; counted, not stored.
    std::vector<long long> counts(16 * 255 + 1, 0);
    long long total = 0;
    for (int r = 1; r + 1 < grey.rows; r += rowStep) {
        const uchar* a = grey.ptr<uchar>(r - 1);
        const uchar* b = grey.ptr<uchar>(r);
        const uchar* c = grey.ptr<uchar>(r + 1);
        for (int x = 1; x + 1 < grey.cols; ++x) {
            const int v =
                a[x - 1] - 2 * a[x] + a[x + 1] - 2 * (b[x - 1] - 2 * b[x] + b[x + 1]) + c[x - 1] - 2 * c[x] + c[x + 1];
            ++counts[std::abs(v)];
            ++total;
        }
    }
    // The median of |N(0, 36 s^2)| is 0.6745 * 6 s.
    return medianOf(counts, total) / (0.6745 * 6.0);
}

// The median grey level over a sample of rows: the paper's, as paper covers most of a page.
double paperLevelOf(const cv::Mat& grey)
{
    const int rowStep = std::max(1, grey.rows / 256);
    std::vector<long long> counts(256, 0);
    long long total = 0;
    for (int r = 0; r < grey.rows; r += rowStep) {
        const uchar* p = grey.ptr<uchar>(r);
        for (int x = 0; x < grey.cols; ++x)
            ++counts[p[x]];
        total += grey.cols;
    }
    return total > 0 ? medianOf(counts, total) : 255.0;
}

} // namespace

namespace {

cv::Mat levelledGrey(const cv::Mat& image, PictureCondition* condition)
{
    cv::Mat grey = greyCopy(image);
    PictureCondition c;
    c.noiseSigma = noiseSigmaOf(grey);
    if (c.noiseSigma > kNoisyPicture) {
        // Enough smoothing to bring the noise to a few grey levels, little enough to keep a
        // one-pixel stroke darker than the paper.
        const double sigma = std::clamp(c.noiseSigma / 35.0, 0.7, 1.5);
        cv::GaussianBlur(grey, grey, cv::Size(), sigma);
        c.smoothed = true;
    }
    const cv::Mat paper = coarsePaper(grey);
    c.backgroundSpread = spreadOf(paper);
    if (c.backgroundSpread > kUnevenLight) {
        cv::Mat light;
        allocateLarge(light, grey.rows, grey.cols, CV_8U);
        cv::resize(paper, light, grey.size(), 0, 0, cv::INTER_LINEAR);
        cv::divide(grey, light, grey, 255.0);
        c.levelled = true;
    }
    c.paperLevel = paperLevelOf(grey);
    if (condition)
        *condition = c;
    return grey;
}

} // namespace

InkPicture findInk(const cv::Mat& image)
{
    InkPicture picture;
    picture.grey = levelledGrey(image, &picture.condition);
    allocateLarge(picture.ink, picture.grey.rows, picture.grey.cols, CV_8U);
    cv::threshold(picture.grey, picture.ink, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    return picture;
}

} // namespace phase3
