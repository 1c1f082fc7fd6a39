#pragma once

#include "cli/modeoutput.h"

#include <QString>

#include <cstdio>

class Project;

// Output and counts shared by the headless modes that load or open a project.

// Wire polylines over all nets of the active sheet.
int segmentCount(const Project& project);

// The four count lines that follow a mode's OK line: components, nets, pins and segments.
void writeProjectCounts(const Project& project);
