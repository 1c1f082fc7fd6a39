#include "testsettings.h"

#include <QFile>
#include <QSettings>

void isolateUserSettings(const QString& folder)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    QSettings().clear();
    // The per-user configuration folder (the user's own symbol libraries) goes there as well.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder + QStringLiteral("/config-home")));
}

TemporarySettings::TemporarySettings()
{
    isolateUserSettings(m_dir.filePath(QStringLiteral("settings")));
}

TemporarySettings::~TemporarySettings()
{
    QSettings().sync();
}
