#include "session/archivefiles.h"

#include <QStringList>

bool isSafeSheetEntryName(const QString& name)
{
    static const QString prefix = QStringLiteral("schematics/");
    if (!name.startsWith(prefix) || name.size() == prefix.size())
        return false;
    for (const QChar c : name) {
        // A colon would name a drive or an NTFS stream; control characters have no place in a
        // file name and a NUL would cut the path short.
        if (c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    const QStringList segments = name.split(QLatin1Char('/'));
    for (const QString& segment : segments) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            return false;
    }
    return true;
}
