/*
 * Writes lines in the local 8-bit encoding and flushes them at once; a warning first flushes
 * standard output, so earlier results precede it.
 */
#include "cli/modeoutput.h"
#include "model/warninglines.h"

#include <QByteArray>
#include <QStringList>

void writeModeLine(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = (text + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void writeModeWarning(const QString& text)
{
    std::fflush(stdout);
    writeWarningLines(text);
}
