#pragma once

#include <QMetaType>
#include <QString>

// Side on which a reference or value label sits. Free means the label sits at its stored offset.
// The numeric values are persisted, so they must not change.
enum class TextAnchor : int {
    Left = 0,
    Right = 1,
    Top = 2,
    Bottom = 3,
    Free = 4,
};

Q_DECLARE_METATYPE(TextAnchor)

// File name of an anchor: "left", "right", "top", "bottom", "free"; anything else is "top".
QString labelSideName(TextAnchor anchor);

// Reads a file name of an anchor, trimmed and case-insensitive; unknown text gives fallback.
TextAnchor parseLabelSide(const QString& text, TextAnchor fallback);
