/*
 * Makes a file-name stem out of any text, and tells why a given name cannot be used for saved
 * files. The first function replaces what does not fit; the second changes nothing and returns a
 * message about the first problem it meets.
 */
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

QString savedFileNameProblem(const QString& name)
{
    const auto shown = [&name] {
        QString text = name.left(60);
        for (QChar& c : text) {
            if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F))
                c = QChar(0x2423); // a visible stand-in for the character
        }
        return text;
    };
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        // U+2028 and U+2029, the Unicode line and paragraph separators, lie outside both control
        // ranges and are tested by themselves.
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029)
            return QStringLiteral("the name \"%1\" holds a line break or another control character, which the "
                                  "files that name each other cannot hold")
                .arg(shown());
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return QStringLiteral("the name \"%1\" holds a folder separator; the files are named by a name, not a "
                                  "path")
                .arg(shown());
    }
    // Both pass the loop above, but they stand for the folder itself and its parent.
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("\"%1\" is no file name").arg(name);
    return QString();
}
