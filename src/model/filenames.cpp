#include "model/filenames.h"

QString sanitizeFileStem(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        const bool keep =
            c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('_');
        if (!keep)
            c = QLatin1Char('_');
    }
    if (out.isEmpty())
        return QStringLiteral("sheet");
    return out;
}
