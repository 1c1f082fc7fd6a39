/*
 * Splits the text at newlines, skips empty lines, and sends each remaining line to standard error
 * in the local 8-bit encoding.
 */
#include "model/warninglines.h"

#include <QByteArray>
#include <QStringList>

#include <cstdio>

void writeWarningLines(const QString& text)
{
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QByteArray bytes = (QStringLiteral("warning: ") + line + QLatin1Char('\n')).toLocal8Bit();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    }
    std::fflush(stderr);
}
