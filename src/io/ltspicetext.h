#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

// Text of LTspice schematics and netlists. LTspice has written them as UTF-16LE without a
// byte-order mark, as UTF-8 and, in older versions, as Latin-1 (where "µ" is one byte).

// Decodes by byte-order mark (UTF-8, UTF-16LE, UTF-16BE); without one as UTF-16LE when every
// other byte of the first line is zero, else as UTF-8 when that is valid, else as Latin-1.
QString decodeLtspiceText(const QByteArray& bytes);

// The lines of a regular file, decoded; line ends (LF, CR LF or CR) removed. False, `lines`
// untouched, when the path is not a regular file or does not open. `lastLineEnded` (may be
// null) tells whether the last line ends with a line break, as every line LTspice writes does:
// a file cut short mostly ends inside a line.
bool readLtspiceLines(const QString& path, QStringList* lines, bool* lastLineEnded = nullptr);

// The whole text of a regular file, decoded; false, `text` untouched, when the path is not a
// regular file or does not open.
bool readLtspiceText(const QString& path, QString* text);

// A number as QString::toDouble reads it. Plain decimals ("-112", "0.5"), which are nearly all
// of a drawing's numbers, are read directly, many times faster than the locale's reader; any
// other text (exponents, "inf", a leading "+") goes to that reader.
double readLtspiceNumber(QStringView token, bool* ok);

// Calls visit(line, number) for each line of `text` (line ends removed, numbered from 1) as
// readLtspiceLines splits it, without a copy of each line; stops with false when visit does. A
// line ends at LF, CR LF or a lone CR: old Macintosh versions of LTspice ended lines with CR only.
template <typename Visit> bool forEachLtspiceLine(QStringView text, Visit visit)
{
    int number = 0;
    const qsizetype size = text.size();
    for (qsizetype from = 0; from < size;) {
        qsizetype end = from;
        while (end < size && text.at(end) != u'\n' && text.at(end) != u'\r')
            ++end;
        if (!visit(text.sliced(from, end - from), ++number))
            return false;
        if (end + 1 < size && text.at(end) == u'\r' && text.at(end + 1) == u'\n')
            ++end;
        from = end + 1;
    }
    return true;
}
