#pragma once

// From the picture to its ink. A clean picture (evenly lit paper, no sensor noise) is its grey
// picture thresholded with Otsu's method over the whole page. Where the light is uneven (a
// gradient, a shadow) the grey picture is first divided by its measured paper brightness, and
// where sensor noise would break strokes into specks it is first smoothed, so that one global
// threshold fits every part of the page again.

#include <opencv2/core.hpp>

namespace phase3 {

// What was measured of the picture and what was done about it.
struct PictureCondition
{
    double backgroundSpread = 0.0; // paper brightness range across the page, as a fraction of its brightest
    double noiseSigma = 0.0;       // estimated grey-level noise of the sensor
    bool levelled = false;         // divided by the paper brightness
    bool smoothed = false;         // smoothed before the threshold
    double paperLevel = 255.0;     // the paper's grey level in the picture handed on (its median)
};

// The picture as the stages see it: the grey picture they measure ink amounts on, and its ink.
struct InkPicture
{
    cv::Mat grey; // 8-bit, levelled and smoothed as needed
    cv::Mat ink;  // 8-bit, ink 255, paper 0
    PictureCondition condition;
};

// Paper brighter or darker by more than this fraction across the page counts as uneven light.
inline constexpr double kUnevenLight = 0.15;
// Sensor noise above this (grey levels) is smoothed before the threshold.
inline constexpr double kNoisyPicture = 10.0;

// The picture's grey (its own grey when it is clean; levelled and smoothed as needed otherwise)
// and its ink, each in a buffer of its own.
InkPicture findInk(const cv::Mat& image);

} // namespace phase3
