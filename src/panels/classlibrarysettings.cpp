/*
 * Reads and writes per-class library choices through a QSettings object created for each call,
 * with a blank class turned away before a key is built, so that no value lands under a bare
 * prefix.
 */
#include "classlibrarysettings.h"

#include <QSettings>

namespace {

// Keeps the first of equal names and their order: " A", "A" and "" become just "A". The comparison
// is case-sensitive, so "a" and "A" both stay.
QStringList cleaned(const QStringList& names)
{
    QStringList kept;
    for (const QString& name : names) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty() && !kept.contains(trimmed))
            kept.append(trimmed);
    }
    return kept;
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
    if (cls.trimmed().isEmpty())
        return {};
    // Cleaned on reading too, so a stored list holding blanks or repeats still comes back tidy.
    return cleaned(QSettings().value(footprintClassLibsKey(cls)).toStringList());
}

void setFootprintClassLibraries(const QString& cls, const QStringList& libraries)
{
    if (cls.trimmed().isEmpty())
        return;
    const QStringList kept = cleaned(libraries);
    QSettings settings;
    if (kept.isEmpty())
        settings.remove(footprintClassLibsKey(cls));
    else
        settings.setValue(footprintClassLibsKey(cls), kept);
}

QString classDefaultLibrary(const QString& cls)
{
    if (cls.trimmed().isEmpty())
        return QString();
    return QSettings().value(classDefaultLibraryKey(cls)).toString().trimmed();
}

void storeClassDefaultLibrary(const QString& cls, const QString& library)
{
    if (cls.trimmed().isEmpty())
        return;
    QSettings settings;
    if (library.trimmed().isEmpty())
        settings.remove(classDefaultLibraryKey(cls));
    else
        settings.setValue(classDefaultLibraryKey(cls), library.trimmed());
}
