#pragma once

#include <QString>
#include <QStringList>

// The list of recently opened or saved project files, newest first, at most ten, kept in the
// setting "recent/projects". Shared by every session and window of the process.
namespace RecentProjects {

inline constexpr int kMaxEntries = 10;

QStringList list();
// The newest entry; empty when there is none.
QString mostRecent();
// Moves `path` to the front (adding it when new) and drops entries past the tenth. An empty
// path changes nothing.
void push(const QString& path);

} // namespace RecentProjects
