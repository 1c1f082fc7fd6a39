#pragma once

#include <QString>

// Case-insensitive natural order: runs of digits compare by value ("R2" before "R10"), other
// code units by their lower-case forms. Not transitive in every case ("a01" is equivalent to
// both "a1a" and "a1b"), so sorts that use it must tolerate inconsistent answers.
bool naturalLess(const QString& a, const QString& b);

// The same order with letters compared as they are ("ABC" before "abc").
bool naturalLessCaseSensitive(const QString& a, const QString& b);
