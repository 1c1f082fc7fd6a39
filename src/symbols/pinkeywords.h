#pragma once

#include <QString>

// KiCad keywords of pin electrical types (0 input .. 11 no_connect) and pin shapes (0 line ..
// 8 non_logic). Out-of-range values give passive and line; unknown keywords give 4 and 0.
// The parsers lower-case their input and compare it exactly.
QString pinElectricalTypeName(int type);
int pinElectricalTypeFromName(const QString& keyword);
QString pinShapeName(int shape);
int pinShapeFromName(const QString& keyword);
