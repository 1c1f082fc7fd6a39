#pragma once

#include <QString>

#include <cstdio>

class Project;

// Output and counts shared by the headless modes that load or open a project.

// Writes text and a line break to stream at once (results to stdout, failures to stderr).
void writeModeLine(std::FILE* stream, const QString& text);

// Wire polylines over all nets of the active sheet.
int segmentCount(const Project& project);

// The four count lines that follow a mode's OK line: components, nets, pins and segments.
void writeProjectCounts(const Project& project);
