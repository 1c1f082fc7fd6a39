#pragma once

#include <QRectF>
#include <QString>
#include <QStringList>

// The drawing frame of a sheet, in scene units (0.1 mm) from the origin. A page size is a text:
// one of KiCad's paper names ("A4", "A3" ... "A0", "A5", "A" to "E", "USLetter", "USLegal",
// "USLedger"), landscape unless followed by " portrait", or "User <width> <height>" in
// millimetres. A text that names no page is A4, as the scene shows it.
inline const QString kPageA4 = QStringLiteral("A4");
inline const QString kPageA3 = QStringLiteral("A3");

// The smallest and largest side a "User" page may have, in millimetres.
inline constexpr double kMinUserPageMm = 10.0;
inline constexpr double kMaxUserPageMm = 10000.0;

bool isA3PageSize(const QString& pageSize);
// The page size in its one spelling (" A4  portrait" -> "A4 portrait", "User 500 300.0" ->
// "User 500 300"); empty when the text names no page (names are KiCad's, case and all).
QString normalizedPageSize(const QString& pageSize);
QRectF pageFrame(const QString& pageSize);
// The ISO landscape pages, smallest first: A4, A3, A2, A1, A0.
QStringList isoPageSizes();
