#pragma once

#include <QDialog>

#include <QFont>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

class CheckableComboBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QFontComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;

// The modal "Preferences": font and grids, supplier credentials, the default symbol library
// per component class and the footprint folders and libraries per class. A form only: the
// caller fills it, runs it and on Accepted reads every value back (preferencessettings.h).
class PreferencesDialog : public QDialog
{
    Q_OBJECT
public:
    struct CredentialKey
    {
        const char* name;
        const char* label;
        bool secret;
    };
    // The credentials in the order the Keys tab shows them.
    static const QList<CredentialKey>& credentialKeys();

    explicit PreferencesDialog(QWidget* parent = nullptr);
    ~PreferencesDialog() override;

    // A font without a point size (pixel-sized) shows 10 pt.
    void setUiFont(const QFont& font);
    QFont uiFont() const;
    // Millimetres, held to 0.1 .. 10 with three decimals.
    void setGridMm(double mm);
    double gridMm() const;
    void setSymbolEditorGridMm(double mm);
    double symbolEditorGridMm() const;
    // "auto", "cuda" or "cpu"; anything else selects "auto".
    void setInferenceDevice(const QString& device);
    QString inferenceDevice() const;
    // The absolute path of the image import's detector script; empty looks for it beside the
    // application, in `folders` (shown as the field's hint and where the file chooser starts).
    void setDetectorScript(const QString& path);
    QString detectorScript() const;
    void setDetectorSearchFolders(const QStringList& folders);

    // Unknown names are ignored or read empty; values read back trimmed.
    void setKeyValue(const QString& name, const QString& value);
    QString keyValue(const QString& name) const;
    // The key has a value that could not be read (a keyring that did not answer): its field stays
    // empty with a hint, and the dialog says so on the Keys page.
    void setKeyUnreadable(const QString& name);
    // True when the user changed the key's field from what it was given: only such a key is
    // stored, so that one shown empty because it could not be read is never cleared.
    bool keyChanged(const QString& name) const;

    // Run when OK or Apply is pressed, before the dialog closes: the text it returns (what could
    // not be stored) is shown on the Keys page and the dialog stays open with what was typed;
    // empty lets it close.
    using StoreOnAccept = std::function<QString()>;
    void setStoreOnAccept(StoreOnAccept store) { m_storeOnAccept = std::move(store); }
    void accept() override;

    // The symbol libraries every class may choose after "(auto)"; a typed or chosen name stays.
    void setAvailableLibraries(const QStringList& names);
    // Empty selects "(auto)"; a name not offered becomes the typed text.
    void setClassDefaultLibrary(const QString& cls, const QString& library);
    // Empty for "(auto)", a blank text or an unknown class.
    QString classDefaultLibrary(const QString& cls) const;

    void setFootprintDirs(const QStringList& dirs);
    // Trimmed, non-empty, without exact repeats, in list order.
    QStringList footprintDirs() const;
    void setAvailableFootprintLibraries(const QStringList& names);
    void setClassFootprintLibraries(const QString& cls, const QStringList& names);
    QStringList classFootprintLibraries(const QString& cls) const;

    // For tests and the window: the widgets behind the values.
    QLineEdit* keyEdit(const QString& name) const { return m_keyEdits.value(name); }
    QPushButton* showButton(const QString& name) const { return m_showButtons.value(name); }
    QComboBox* classLibraryCombo(const QString& cls) const { return m_classLibraryCombos.value(cls); }
    CheckableComboBox* classFootprintBox(const QString& cls) const { return m_classFootprintBoxes.value(cls); }
    QListWidget* footprintDirList() const { return m_footprintDirList; }
    QComboBox* deviceCombo() const { return m_deviceCombo; }
    QLineEdit* detectorScriptEdit() const { return m_detectorScriptEdit; }
    QPushButton* detectorBrowseButton() const { return m_detectorBrowseButton; }

private:
    QWidget* buildGeneralPage();
    QWidget* buildKeysPage();
    QWidget* buildLibrariesPage();
    QWidget* buildFootprintsPage();
    void addFootprintDir();
    void chooseDetectorScript();

    QFontComboBox* m_fontBox = nullptr;
    QSpinBox* m_fontSizeBox = nullptr;
    QDoubleSpinBox* m_gridBox = nullptr;
    QDoubleSpinBox* m_symbolEditorGridBox = nullptr;
    QComboBox* m_deviceCombo = nullptr;
    QLineEdit* m_detectorScriptEdit = nullptr;
    QPushButton* m_detectorBrowseButton = nullptr;
    QStringList m_detectorSearchFolders;
    QHash<QString, QLineEdit*> m_keyEdits;
    QHash<QString, QString> m_keysGiven; // as set, trimmed
    QLabel* m_keyringNotice = nullptr;
    QLabel* m_keysNotStored = nullptr;
    QTabWidget* m_tabs = nullptr;
    StoreOnAccept m_storeOnAccept;
    QHash<QString, QPushButton*> m_showButtons;
    QHash<QString, QComboBox*> m_classLibraryCombos;
    QListWidget* m_footprintDirList = nullptr;
    QPushButton* m_removeDirButton = nullptr;
    QHash<QString, CheckableComboBox*> m_classFootprintBoxes;
};
