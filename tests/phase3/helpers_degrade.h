#pragma once

// Degradations of a drawn sheet, as a camera, a scanner or a file format hands the picture over:
// the picture changes and the detector's boxes follow it.

#include <functional>
#include <string>
#include <vector>

#include "phase3/helpers_synth.h"

namespace degrade {

using Degrade = std::function<void(synth::Schematic&)>;

// Resized by `factor` (area averaging), boxes with it.
Degrade scaled(double factor);
// Light falling off by `loss` (0.4: to 60 %) from the top-left corner to the bottom-right one.
Degrade lightGradient(double loss);
// Grey sensor noise, the same draw on every channel, from a fixed seed.
Degrade gaussianNoise(double sigma);
Degrade jpeg(int quality);
Degrade blurred(double sigma);
// Turned about the centre onto white paper; each box becomes the bounds of its turned corners.
Degrade skewed(double degrees);

struct Degradation
{
    std::string name;
    Degrade apply;
};

// Downscales to 70, 50 and 35 %, a 40 % light gradient, noise of sigma 45, JPEG at quality 20,
// blur of sigma 2 and a 1 degree skew, then every pair of them but two sizes.
std::vector<Degradation> table();

// The sheet with a fresh copy of its picture, degraded.
synth::Schematic applied(const synth::Schematic& sheet, const Degradation& d);

} // namespace degrade
