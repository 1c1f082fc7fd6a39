#pragma once

#include <QString>
#include <QTemporaryDir>

// Points the user-scope settings (native and INI alike) at `folder` and empties them, so that a
// test neither reads nor writes the user's own.
void isolateUserSettings(const QString& folder);

// Settings in a fresh temporary folder for as long as the object lives.
class TemporarySettings
{
public:
    TemporarySettings();
    ~TemporarySettings();

    QString root() const { return m_dir.path(); }
    QString path(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};
