/*
 * Fills the preferences dialog from QSettings, the credential store and the caller's context, and
 * writes its fields back once they are accepted. Both directions walk the same two lists,
 * credentialKeys() and preferenceClasses(), so a key or class added there is both shown and
 * stored. Storing has two stages: the changed credentials go first, and the settings are touched
 * only when none of them failed. For the class libraries and the detector script, "automatic" is
 * kept as an absent key, not as a blank string.
 */
#include "preferencessettings.h"

#include "model/componentclasses.h"
#include "panels/credentialstore.h"
#include "panels/footprintlibraries.h"
#include "panels/footprintscanbusy.h"
#include "panels/preferencesdialog.h"
#include "symbols/classlibrarysettings.h"

#include <QSettings>

#include <algorithm>

namespace {

// A blank library means the automatic choice, which is the absence of the key.
void storeClassDefaultLibrary(const QString& cls, const QString& library)
{
    QSettings settings;
    // The test and the stored value are both trimmed: "  " removes the key, while " Device " is
    // stored as "Device".
    if (library.trimmed().isEmpty())
        settings.remove(classDefaultLibraryKey(cls));
    else
        settings.setValue(classDefaultLibraryKey(cls), library.trimmed());
}

} // namespace

QStringList preferenceClasses()
{
    // Settings keys and the dialog's per-class fields are addressed by the canonical form, so the
    // display names are converted here once. The order stays that of builtinClassNames().
    QStringList classes;
    for (const QString& display : builtinClassNames())
        classes.append(canonicalClassName(display));
    return classes;
}

QStringList scanFootprintLibraryNames(QWidget* parent)
{
    QStringList names;
    for (const FootprintLibInfo& library : FootprintScanBusy::scanWithBusy(parent, footprintLibraryDirs(), QString()))
        names.append(library.name);
    return names;
}

void fillPreferencesDialog(PreferencesDialog& dialog, const PreferencesContext& context,
                           const CredentialStore& credentials)
{
    QSettings settings;
    dialog.setUiFont(context.uiFont);
    // The scene's grid wins over the stored one, which may be older; 1.27 applies only when there
    // is neither.
    dialog.setGridMm(context.sceneGridMm ? *context.sceneGridMm
                                         : settings.value(QStringLiteral("ui/grid_mm"), 1.27).toDouble());
    dialog.setSymbolEditorGridMm(settings.value(QStringLiteral("ui/symedit_grid_mm"), 1.27).toDouble());
    // The stored device is not shown: only the CPU runs the image inference.
    dialog.setInferenceDevice(QStringLiteral("cpu"));
    dialog.setDetectorSearchFolders(context.detectorSearchFolders);
    dialog.setDetectorScript(settings.value(QStringLiteral("import/detectorScript")).toString());
    for (const PreferencesDialog::CredentialKey& key : PreferencesDialog::credentialKeys()) {
        const QString name = QString::fromLatin1(key.name);
        // No value at all means that reading failed, which differs from a credential that is
        // present but empty. Marking it unreadable keeps its blank field from passing for a
        // cleared one.
        if (const std::optional<QString> value = credentials.value(name))
            dialog.setKeyValue(name, *value);
        else
            dialog.setKeyUnreadable(name);
    }

    // A class's stored library stays on offer even when its file is gone.
    QStringList libraries = context.diskLibraryNames;
    const QStringList classes = preferenceClasses();
    for (const QString& cls : classes) {
        const QString stored = classDefaultLibrary(cls);
        if (!stored.isEmpty() && !libraries.contains(stored))
            libraries.append(stored);
    }
    // Sorted after the stored names were added, so that they take their alphabetical place:
    // "Device" and "analog" from disk plus a stored "Mylib" give analog, Device, Mylib.
    std::sort(libraries.begin(), libraries.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // The offer goes in before the choices below, so that each stored name finds its entry in the
    // list instead of being taken as typed text.
    dialog.setAvailableLibraries(libraries);
    for (const QString& cls : classes)
        dialog.setClassDefaultLibrary(cls, classDefaultLibrary(cls));

    dialog.setFootprintDirs(footprintLibraryDirs());
    dialog.setAvailableFootprintLibraries(context.footprintLibraryNames);
    for (const QString& cls : classes)
        dialog.setClassFootprintLibraries(cls, footprintClassLibraries(cls));
}

QString storePreferences(const PreferencesDialog& dialog, CredentialStore& credentials)
{
    QStringList failures;
    for (const PreferencesDialog::CredentialKey& key : PreferencesDialog::credentialKeys()) {
        const QString name = QString::fromLatin1(key.name);
        if (!dialog.keyChanged(name))
            continue;
        QString why;
        // A failure does not end the loop: the remaining changed keys are still tried, so the user
        // sees every failure at once.
        if (!credentials.setValue(name, dialog.keyValue(name), &why))
            failures.append(PreferencesDialog::tr("%1 not stored: %2")
                                .arg(PreferencesDialog::tr(key.label).remove(QLatin1Char(':')), why));
    }
    // Returning here leaves all the settings below as they were.
    if (!failures.isEmpty())
        return failures.join(QLatin1Char('\n'));
    {
        QSettings settings;
        const QFont font = dialog.uiFont();
        settings.setValue(QStringLiteral("ui/font/family"), font.family());
        settings.setValue(QStringLiteral("ui/font/pointSize"), font.pointSize());
        settings.setValue(QStringLiteral("ui/grid_mm"), dialog.gridMm());
        settings.setValue(QStringLiteral("ui/symedit_grid_mm"), dialog.symbolEditorGridMm());
        const QString device = dialog.inferenceDevice();
        settings.setValue(QStringLiteral("pipeline/device"), device.isEmpty() ? QStringLiteral("auto") : device);
        if (dialog.detectorScript().isEmpty())
            settings.remove(QStringLiteral("import/detectorScript"));
        else
            settings.setValue(QStringLiteral("import/detectorScript"), dialog.detectorScript());
    }
    const QStringList classes = preferenceClasses();
    for (const QString& cls : classes)
        storeClassDefaultLibrary(cls, dialog.classDefaultLibrary(cls));
    setFootprintLibraryDirs(dialog.footprintDirs());
    for (const QString& cls : classes)
        setFootprintClassLibraries(cls, dialog.classFootprintLibraries(cls));
    return QString();
}
