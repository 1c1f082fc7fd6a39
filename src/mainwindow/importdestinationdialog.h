#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QRadioButton;

// Asks where an import lands: merged into a sheet, replacing a sheet's content, or as a new
// sheet with a name. Read the accessors after exec() returned Accepted.
class ImportDestinationDialog : public QDialog
{
    Q_OBJECT
public:
    ImportDestinationDialog(const QStringList& sheetNames, const QString& defaultNewName, QWidget* parent = nullptr);

    // 2 new sheet, 1 replace, 0 merge.
    int mode() const;
    // -1 for a new sheet, else the chosen sheet.
    int targetSheetIndex() const;
    QString newSheetName() const;

    QRadioButton* mergeButton() const { return m_merge; }
    QRadioButton* replaceButton() const { return m_replace; }
    QRadioButton* newSheetButton() const { return m_newSheet; }
    QComboBox* sheetCombo() const { return m_sheets; }
    QLineEdit* nameEdit() const { return m_name; }

public slots:
    void updateEnabledState();

private:
    QStringList m_sheetNames;
    QRadioButton* m_merge = nullptr;
    QRadioButton* m_replace = nullptr;
    QRadioButton* m_newSheet = nullptr;
    QComboBox* m_sheets = nullptr;
    QLineEdit* m_name = nullptr;
};
