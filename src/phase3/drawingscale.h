#pragma once

// How large the drawing is in the picture. Every pixel size of the pipeline was chosen on
// drawings whose two-terminal parts are 60 to 100 pixels long; a smaller drawing (a screenshot
// of a zoomed-out sheet, a photograph from further away) gets every size shrunk with it.

#include <vector>

namespace phase3 {

struct Detection;

struct DrawingScale
{
    // The parts' size against the drawings the sizes were chosen on; 1 at that size and above,
    // so larger pictures keep today's sizes.
    double factor = 1.0;

    // A size given for the native drawings, at this scale (rounded, ties to even), never below
    // `minimum`. At factor 1 it is `native` itself.
    int px(int native, int minimum = 1) const;
};

// The scale of the sidecar's boxes: the median length of the two-terminal parts against 60
// pixels (their shortest at the native size); without any, the median short side of all boxes
// against 20 pixels (a ground or supply symbol's). No boxes: factor 1. The factor is kept
// between 0.25 and 1.
DrawingScale measureDrawingScale(const std::vector<Detection>& detections);

} // namespace phase3
