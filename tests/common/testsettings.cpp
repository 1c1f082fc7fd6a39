#include "testsettings.h"

#include <QSettings>

void isolateUserSettings(const QString& folder)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    QSettings().clear();
}

TemporarySettings::TemporarySettings()
{
    isolateUserSettings(m_dir.filePath(QStringLiteral("settings")));
}

TemporarySettings::~TemporarySettings()
{
    QSettings().sync();
}
