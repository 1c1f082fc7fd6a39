#pragma once

// Where wires meet in the wire mask, and the junction dots that join them: the meeting
// candidates (crossings and T meetings), the dot blobs of the ink, and the ink a meeting holds
// beyond what its wires carry. Used by the wire graph.

#include <vector>

#include <opencv2/core.hpp>

namespace phase3 {

enum Arm { ArmUp = 1, ArmDown = 2, ArmLeft = 4, ArmRight = 8 };

struct Meeting
{
    int x = 0;
    int y = 0;
    bool hasDot = false;
    int extent = 0; // larger side of the meeting's candidate blob, in pixels
    int arms = 0;   // Arm bits seen at the meeting point
};

// A solid blob of ink that may be a junction dot: the rounded centroid of its core and the
// distance from paper of its deepest pixel.
struct Dot
{
    cv::Point at;
    float depth = 0.0f;
};

struct Candidate
{
    int x = 0;
    int y = 0;
    int arms = 0;
};

// The deepest dot within `reach` pixels of (x, y) in both directions; null when there is none.
const Dot* deepestDotNear(const std::vector<Dot>& dots, int x, int y, int reach);

// Scans the wire mask for meeting candidates: wire pixels with wire running at least `reach`
// pixels on in all four directions (crossings) or in exactly three (T meetings). Outside the
// picture counts as paper. Run lengths replace four picture-sized erosions.
void scanMeetingCandidates(const cv::Mat& mask, int reach, std::vector<Candidate>& crossings,
                           std::vector<Candidate>& ts);

// Groups candidates as the connected blobs of the candidate map grown by one pixel (points
// closer than 4 pixels in both directions), one meeting at each blob's rounded centroid.
std::vector<Meeting> meetingsOf(const std::vector<Candidate>& points, cv::Size size);

// Dots: solid blobs of the ink whose core (at least coreDepth from paper) covers at least
// coreArea pixels.
std::vector<Dot> findDots(const cv::Mat& binary, float coreDepth, int coreArea);

// The most common width of the wire strokes: the most frequent length of the short ink runs
// (at most 20 pixels) across rows and columns. 0 when there is no such run.
int typicalStrokeWidth(const cv::Mat& mask);

// How deep the ink lies where two strokes of this width cross.
float crossingDepth(int stroke);

// How far from paper a dot's core lies, for the stroke width and the drawing's scale factor.
float dotCoreDepth(int stroke, double factor);

// Pixels a dot's core must cover at the drawing's scale factor.
int dotCoreArea(double factor);

// The ink at a meeting, measured on the grey picture with darkness counted from `paperLevel`:
// within `radius` of it (a square), and per unit length of its wires in the band of `band` pixels
// just outside the square.
struct MeetingInk
{
    // The ink in the square beyond what the wires carry there, against what they carry. Blur,
    // which spreads ink but keeps its amount, and the drawing's scale change nothing: wires that
    // only cross or meet give about 0, a junction dot twice the stroke wide 0.1 (a thick stroke)
    // to 0.5 (a thin one). 0 when the arms carry no ink.
    double extra = 0.0;
    // The wires' ink per unit length (the median over the arms): their width were they solid.
    double width = 0.0;
};
MeetingInk inkAtMeeting(const cv::Mat& grey, double paperLevel, const Meeting& meeting, int radius, int band);

} // namespace phase3
