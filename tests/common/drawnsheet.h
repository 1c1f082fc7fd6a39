#pragma once

#include <QByteArray>
#include <QByteArrayList>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdlib>

// A schematic drawn for the image pipeline: white page, black two-pixel wires, hollow bodies,
// and the detector's box per part for the sidecar.
class DrawnSheet
{
public:
    DrawnSheet(int width, int height)
        : image(height, width, CV_8UC3, cv::Scalar::all(255))
    { }

    void wire(cv::Point a, cv::Point b)
    {
        const cv::Point lo(std::min(a.x, b.x), std::min(a.y, b.y));
        image(cv::Rect(lo.x - 1, lo.y - 1, std::abs(b.x - a.x) + 2, std::abs(b.y - a.y) + 2)).setTo(cv::Scalar::all(0));
    }
    void dot(cv::Point c) { cv::circle(image, c, 5, cv::Scalar::all(0), cv::FILLED); }

    // Vertical two-terminal part from terminal `top` down to `top` + 80: leads and a hollow body.
    void part(const char* cls, const char* ref, const char* value, cv::Point top)
    {
        wire(top, {top.x, top.y + 25});
        cv::rectangle(image, cv::Rect(top.x - 11, top.y + 25, 22, 30), cv::Scalar::all(0), 2);
        wire({top.x, top.y + 55}, {top.x, top.y + 80});
        box(cls, ref, value, top.x - 12, top.y, top.x + 12, top.y + 80);
    }
    void ground(cv::Point pin)
    {
        wire(pin, {pin.x, pin.y + 10});
        wire({pin.x - 14, pin.y + 10}, {pin.x + 14, pin.y + 10});
        wire({pin.x - 9, pin.y + 16}, {pin.x + 9, pin.y + 16});
        wire({pin.x - 4, pin.y + 22}, {pin.x + 4, pin.y + 22});
        box("gnd", nullptr, nullptr, pin.x - 15, pin.y, pin.x + 15, pin.y + 24);
    }
    void supply(const char* value, cv::Point pin)
    {
        wire({pin.x - 14, pin.y - 22}, {pin.x + 14, pin.y - 22});
        wire({pin.x, pin.y - 22}, pin);
        box("pwr", nullptr, value, pin.x - 15, pin.y - 24, pin.x + 15, pin.y);
    }

    QByteArray sidecar() const { return "{\"boxes\": [" + boxes.join(",\n") + "]}"; }

    cv::Mat image;

private:
    void box(const char* cls, const char* ref, const char* value, int x1, int y1, int x2, int y2)
    {
        QByteArray b = "{\"class\": \"" + QByteArray(cls) + "\"";
        if (ref)
            b += ", \"refdes\": \"" + QByteArray(ref) + "\"";
        if (value)
            b += ", \"refval\": \"" + QByteArray(value) + "\"";
        b += ", \"bbox\": [" + QByteArray::number(x1) + ", " + QByteArray::number(y1) + ", " + QByteArray::number(x2) +
            ", " + QByteArray::number(y2) + "], \"conf\": 0.9}";
        boxes.append(b);
    }
    QByteArrayList boxes;
};

// A divider under a supply, tapped at a dotted T into a capacitor; the divider and the
// capacitor each end in their own ground symbol, so two separate wires carry "GND".
inline DrawnSheet dividerSheet(const char* r2Value, const char* c1Value)
{
    DrawnSheet s(420, 480);
    s.supply("VCC", {200, 60});
    s.wire({200, 60}, {200, 100});
    s.part("resistor", "R1", "10k", {200, 100});
    s.wire({200, 180}, {200, 260});
    s.part("resistor", "R2", r2Value, {200, 260});
    s.wire({200, 340}, {200, 400});
    s.ground({200, 400});
    s.wire({200, 220}, {320, 220});
    s.dot({200, 220});
    s.wire({320, 220}, {320, 260});
    s.part("capacitor", "C1", c1Value, {320, 260});
    s.wire({320, 340}, {320, 400});
    s.ground({320, 400});
    return s;
}
