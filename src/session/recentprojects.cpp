/*
 * Holds no copy in memory: each call reads the list afresh from QSettings, and push writes it back
 * whole.
 */
#include "session/recentprojects.h"

#include <QSettings>

namespace RecentProjects {

namespace {

const QString kKey = QStringLiteral("recent/projects");

} // namespace

QStringList list()
{
    return QSettings().value(kKey).toStringList();
}

QString mostRecent()
{
    const QStringList recent = list();
    return recent.isEmpty() ? QString() : recent.first();
}

void push(const QString& path)
{
    if (path.isEmpty())
        return;
    QStringList recent = list();
    // Paths match as exact, case-sensitive text, so two spellings of one file are two entries.
    recent.removeAll(path);
    recent.prepend(path);
    while (recent.size() > kMaxEntries)
        recent.removeLast();
    QSettings().setValue(kKey, recent);
}

} // namespace RecentProjects
