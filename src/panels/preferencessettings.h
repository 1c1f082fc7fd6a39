#pragma once

#include <QFont>
#include <QStringList>

#include <optional>

class CredentialStore;
class PreferencesDialog;
class QWidget;

// Moves the preferences between the application settings (and the credential store) and the
// dialog. Applying what takes effect at once (the application font, the scene's grid, an open
// symbol editor's repaint) stays with the window.

// What only the window knows.
struct PreferencesContext
{
    QFont uiFont;                      // the application's font now
    std::optional<double> sceneGridMm; // the scene's grid; without a scene "ui/grid_mm" is shown
    QStringList diskLibraryNames;      // symbol library files of the configuration folder
    QStringList footprintLibraryNames; // scanned footprint libraries, in scan order
    QStringList detectorSearchFolders; // where the detector script is looked for beside the program
};

void fillPreferencesDialog(PreferencesDialog& dialog, const PreferencesContext& context,
                           const CredentialStore& credentials);
// After OK: every field to its setting; a blank class library or detector script removes it. A
// credential is stored only when its field was changed (blank removes it). The credentials go
// first: when one cannot be kept, nothing else is stored and the result says which and why, one
// line each; empty when everything was stored.
QString storePreferences(const PreferencesDialog& dialog, CredentialStore& credentials);

// The names of the libraries under footprintLibraryDirs(), scanned behind the busy dialog.
QStringList scanFootprintLibraryNames(QWidget* parent);
// The built-in classes in their stored form ("gnd", "pwr", "transistor", ...).
QStringList preferenceClasses();
