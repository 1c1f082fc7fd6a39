#pragma once

#include <QString>

// One free text of a sheet.
struct TextAnnotation
{
    double x = 0.0; // scene units
    double y = 0.0;
    QString text;
    int rotation = 0; // degrees
    double sizeMm = 2.54;

    bool operator==(const TextAnnotation&) const = default;
};
