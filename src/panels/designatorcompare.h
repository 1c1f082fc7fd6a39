#pragma once

#include <QString>

// Orders references the way a bill of materials lists them: letters without regard to case,
// digit runs by value ("R2" before "R10"), leading zeros ignored ("R01" equals "R1").
// Negative, zero or positive like QString::compare.
int designatorCompare(const QString& a, const QString& b);
