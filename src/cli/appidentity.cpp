/*
 * Supplies the application's identity strings and maps a run mode to how many of them are set.
 * identityForMode turns a CliMode into an AppIdentity, and applyIdentity acts on that value by
 * writing QCoreApplication's static properties.
 */
#include "appidentity.h"

#include <QCoreApplication>

QString organisationName()
{
    return QStringLiteral("Tavimet Systems");
}

QString organisationDomain()
{
    return QStringLiteral("tavimet.com");
}

QString applicationName()
{
    return QStringLiteral("kelvora");
}

AppIdentity identityForMode(CliMode mode)
{
    switch (mode) {
    case CliMode::Help:
    case CliMode::UsageError:
    case CliMode::Phase3Test: // plain C++ pipeline, no Qt application
        return AppIdentity::None;
    case CliMode::RewriteSymbol:
        return AppIdentity::NameOnly;
    case CliMode::MeasurePinDrift:
    case CliMode::MeasureGridDrift:
    case CliMode::FetchCseMpn:
    case CliMode::FetchMpn:
    case CliMode::FetchCseEpw:
    case CliMode::ImportLtspice:
    case CliMode::LoadTest:
    case CliMode::LoadSaveExport:
    case CliMode::OpenProject:
    case CliMode::Gui:
        return AppIdentity::Full;
    }
    // Reached only by a value outside the listed cases. With no default label, a compiler can warn
    // when a new CliMode has no case here.
    return AppIdentity::Full;
}

void applyIdentity(AppIdentity identity)
{
    if (identity == AppIdentity::None)
        return;
    QCoreApplication::setOrganizationName(organisationName());
    if (identity == AppIdentity::Full)
        QCoreApplication::setOrganizationDomain(organisationDomain());
    QCoreApplication::setApplicationName(applicationName());
}
