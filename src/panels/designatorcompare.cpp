#include "panels/designatorcompare.h"

namespace {

// Start of the significant digits of the run at `from`: leading zeros that another digit
// follows are skipped. `end` is the end of the whole run.
int significantStart(const QString& s, int from, int end)
{
    while (from + 1 < end && s.at(from) == QLatin1Char('0'))
        ++from;
    return from;
}

int digitRunEnd(const QString& s, int from)
{
    while (from < s.size() && s.at(from).isDigit())
        ++from;
    return from;
}

} // namespace

int designatorCompare(const QString& a, const QString& b)
{
    int i = 0;
    int j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            // Runs compare by length first, so any number of digits fits.
            const int endA = digitRunEnd(a, i);
            const int endB = digitRunEnd(b, j);
            const int startA = significantStart(a, i, endA);
            const int startB = significantStart(b, j, endB);
            const int lengthA = endA - startA;
            const int lengthB = endB - startB;
            if (lengthA != lengthB)
                return lengthA - lengthB;
            for (int k = 0; k < lengthA; ++k) {
                const int d = a.at(startA + k).digitValue() - b.at(startB + k).digitValue();
                if (d != 0)
                    return d;
            }
            i = endA;
            j = endB;
            continue;
        }
        const int c = QStringView(a).mid(i, 1).compare(QStringView(b).mid(j, 1), Qt::CaseInsensitive);
        if (c != 0)
            return c;
        ++i;
        ++j;
    }
    return int(a.size() - i) - int(b.size() - j);
}
