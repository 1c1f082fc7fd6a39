#pragma once

#include <QRectF>
#include <QString>

// The drawing frames a sheet can have, landscape, in scene units (0.1 mm) from the origin: A4
// (2970 by 2100) and A3 (4200 by 2970). A page size text is A3 when, trimmed, it reads exactly
// "A3", as the scene shows it; every other text is A4.
inline const QString kPageA4 = QStringLiteral("A4");
inline const QString kPageA3 = QStringLiteral("A3");

bool isA3PageSize(const QString& pageSize);
QRectF pageFrame(const QString& pageSize);
