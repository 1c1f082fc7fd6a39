#pragma once

#include <QString>

// A text safe to use as a file-name stem: every UTF-16 unit that is a letter or number, or one
// of "-", "." and "_", is kept; every other unit (white space included) becomes "_". An empty
// result becomes "sheet". Case and length are kept.
QString sanitizeFileStem(const QString& text);
