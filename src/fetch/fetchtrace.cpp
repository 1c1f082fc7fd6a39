/*
 * Prints trace lines and shortens long values for them.
 */
#include "fetch/fetchtrace.h"

#include <QByteArray>

#include <cstdio>

void fetchTrace(const QString& line)
{
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

QString elidedForTrace(const QString& text)
{
    constexpr qsizetype kShown = 120;
    // A text of 120 characters is returned whole; one of 121 shows 120 and then "... (121
    // characters)".
    if (text.size() <= kShown)
        return text;
    return text.left(kShown) + QStringLiteral("... (%1 characters)").arg(text.size());
}
