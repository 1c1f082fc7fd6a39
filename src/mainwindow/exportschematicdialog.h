#pragma once

#include <QDialog>
#include <QHash>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;
class SchematicWriter;

// The choices of one schematic export: format (one per schematic writer, its formatId as item
// data), sheet, base name, output folder and, for a format that merges, whether to merge into an
// existing file. Picking a sheet puts the name it was last exported under into the name field,
// else its own name. Read the accessors after exec() returned Accepted.
class ExportSchematicDialog : public QDialog
{
    Q_OBJECT
public:
    // `fallbackName` names the export when the sheet index is out of range.
    ExportSchematicDialog(const QStringList& sheetNames, int currentSheet, const QString& fallbackName,
                          const QString& startFolder, QWidget* parent = nullptr);

    // The names the sheets were last exported under, by sheet name (the empty name for the
    // fallback); the name field takes the current sheet's.
    void setLastNames(const QHash<QString, QString>& namesBySheet);
    // The chosen sheet's name; empty when the index is out of range.
    QString sheetName() const;

    QString format() const;
    // The writer of the chosen format.
    const SchematicWriter& writer() const;
    int sheetIndex() const;
    QString baseName() const;
    QString outputFolder() const;
    bool merge() const;

    QComboBox* formatCombo() const { return m_format; }
    QComboBox* sheetCombo() const { return m_sheet; }
    QLineEdit* nameEdit() const { return m_name; }
    QLineEdit* folderEdit() const { return m_folder; }
    QRadioButton* overwriteButton() const { return m_overwrite; }
    QRadioButton* mergeButton() const { return m_merge; }
    QWidget* writeModeRow() const { return m_modeRow; }

    // What "Save As File..." does with a chosen path: folder and name fields take it apart.
    void takeSavePath(const QString& path);

    // The user's choices, to be offered again: format (its id), sheet, name, folder, merge.
    struct Choices
    {
        QString format;
        int sheet = -1;
        QString name;
        QString folder;
        bool merge = false;
    };
    Choices choices() const;
    // Shows `choices` as they were; a sheet or format that is gone keeps the dialog's own.
    void restoreChoices(const Choices& choices);

private:
    QString defaultName(int index) const;
    void onBrowse();
    void onSaveAsFile();
    void onFormatChanged();

    QStringList m_sheetNames;
    QString m_fallbackName;
    QHash<QString, QString> m_lastNames;
    QComboBox* m_format = nullptr;
    QComboBox* m_sheet = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_folder = nullptr;
    QRadioButton* m_overwrite = nullptr;
    QRadioButton* m_merge = nullptr;
    QWidget* m_modeRow = nullptr;
};
