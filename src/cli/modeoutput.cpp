#include "cli/modeoutput.h"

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
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        writeModeLine(stderr, QStringLiteral("warning: ") + line);
}
