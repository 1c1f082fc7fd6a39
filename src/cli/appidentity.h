#pragma once

#include "commandline.h"

#include <QString>

// Which identity values a run sets on its application object; they decide where QSettings
// (the secrets store included) keeps the application settings.
enum class AppIdentity {
    None,     // the run creates no application object
    NameOnly, // organisation name and application name
    Full,     // organisation name, organisation domain and application name
};

QString organisationName();
QString organisationDomain();
QString applicationName();

AppIdentity identityForMode(CliMode mode);

// Sets the identity on the application object, in the order organisation name, organisation
// domain, application name.
void applyIdentity(AppIdentity identity);
