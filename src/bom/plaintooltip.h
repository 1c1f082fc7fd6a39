#pragma once

#include <QString>

// Tooltips are shown as rich text when they look like it; a text of the user's or a
// supplier's (an MPN, a lib id named after one, a fetch error) must show as written.
QString plainToolTip(const QString& text);
