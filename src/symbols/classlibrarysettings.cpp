/*
 * Keeps library choices per component class in QSettings, one key for each class and purpose.
 * Footprint lists pass through the same cleaning on reading and on storing, so an entry edited by
 * hand comes back clean too.
 */
#include "symbols/classlibrarysettings.h"

#include <QSettings>

namespace {

QStringList cleanedNames(const QStringList& names)
{
    QStringList out;
    for (const QString& name : names) {
        const QString t = name.trimmed();
        // The comparison is case-sensitive and the first occurrence keeps its place: " R", "r",
        // "R" gives "R", "r".
        if (!t.isEmpty() && !out.contains(t))
            out << t;
    }
    return out;
}

} // namespace

QString footprintClassLibsKey(const QString& cls)
{
    return QStringLiteral("libraries/footprint_class_libs/") + cls.trimmed();
}

QString classDefaultLibraryKey(const QString& cls)
{
    return QStringLiteral("import/class_default_library/") + cls.trimmed();
}

QStringList footprintClassLibraries(const QString& cls)
{
    // Without this a blank class would read the bare key prefix.
    if (cls.trimmed().isEmpty())
        return {};
    return cleanedNames(QSettings().value(footprintClassLibsKey(cls)).toStringList());
}

void setFootprintClassLibraries(const QString& cls, const QStringList& libraries)
{
    if (cls.trimmed().isEmpty())
        return;
    const QStringList names = cleanedNames(libraries);
    QSettings settings;
    if (names.isEmpty())
        settings.remove(footprintClassLibsKey(cls));
    else
        settings.setValue(footprintClassLibsKey(cls), names);
}

QString classDefaultLibrary(const QString& cls)
{
    if (cls.trimmed().isEmpty())
        return {};
    return QSettings().value(classDefaultLibraryKey(cls)).toString().trimmed();
}
