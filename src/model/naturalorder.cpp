/*
 * Walks two strings side by side, comparing digit runs as numbers and other code units singly
 * until something differs. Both public functions share the walk and differ only in case folding.
 */
#include "model/naturalorder.h"

namespace {

int digitRunEnd(const QString& s, int from)
{
    int end = from;
    while (end < s.size() && s.at(end).isDigit())
        ++end;
    return end;
}

// A run that does not fit in 32 bits counts as 0.
int digitRunValue(const QString& s, int from, int end)
{
    bool ok = false;
    const int value = QStringView(s).mid(from, end - from).toInt(&ok);
    // So "R99999999999" sorts as "R0", before "R1".
    return ok ? value : 0;
}

bool naturalCompare(const QString& a, const QString& b, bool foldCase)
{
    int j = 0;
    int i = 0;
    while (j < a.size() && i < b.size()) {
        if (a.at(j).isDigit() && b.at(i).isDigit()) {
            const int endA = digitRunEnd(a, j);
            const int endB = digitRunEnd(b, i);
            const int va = digitRunValue(a, j, endA);
            const int vb = digitRunValue(b, i, endB);
            if (va != vb)
                return va < vb;
            // Runs of equal value may differ in length, so each index skips its own: after "R007"
            // and "R7" they stand at 4 and 2.
            j = endA;
            i = endB;
            continue;
        }
        const char16_t ca = foldCase ? a.at(j).toLower().unicode() : a.at(j).unicode();
        const char16_t cb = foldCase ? b.at(i).toLower().unicode() : b.at(i).unicode();
        // A digit against a non-digit is also decided here, by code unit: "R1" comes before "RA".
        if (ca != cb)
            return ca < cb;
        ++j;
        ++i;
    }
    // Whole lengths, not what is left: "R7" before "R007".
    return a.size() < b.size();
}

} // namespace

bool naturalLess(const QString& a, const QString& b)
{
    return naturalCompare(a, b, true);
}

bool naturalLessCaseSensitive(const QString& a, const QString& b)
{
    return naturalCompare(a, b, false);
}
