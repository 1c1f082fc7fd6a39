/*
 * Words the reasons why a number, a count or a text length from a file is refused. An empty result
 * means accepted, and a value equal to its limit is accepted.
 */
#include "model/filenumbers.h"

#include <QLocale>

#include <cmath>

QString fileNumberProblem(double value, double limit, bool mayBeNegative)
{
    const QString text = QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest);
    // Has to come before the comparisons: a NaN compares false with everything and would pass them
    // both as a good number.
    if (!std::isfinite(value))
        return QStringLiteral("%1 is not a finite number").arg(text);
    if (std::abs(value) > limit)
        return QStringLiteral("%1 is out of range (at most %2)").arg(text, QLocale::c().toString(limit, 'g', 6));
    if (!mayBeNegative && value < 0.0)
        return QStringLiteral("%1 is negative").arg(text);
    return QString();
}

QString fileCountProblem(qint64 value, qint64 limit)
{
    if (value <= limit)
        return QString();
    return QStringLiteral("%1 is out of range (at most %2)").arg(value).arg(limit);
}

QString fileTextProblem(qsizetype length, qsizetype limit)
{
    if (length <= limit)
        return QString();
    return QStringLiteral("%1 characters long (at most %2)").arg(length).arg(limit);
}
