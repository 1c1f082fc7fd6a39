/*
 * Offers three exclusive choices for an import and turns the checked one into the numbers its
 * caller reads. Merge and replace share one combo box, so mode() and targetSheetIndex() belong
 * together. Toggling a radio button runs updateEnabledState(), which leaves only the field of the
 * checked choice editable.
 */
#include "mainwindow/importdestinationdialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

ImportDestinationDialog::ImportDestinationDialog(const QStringList& sheetNames, const QString& defaultNewName,
                                                 QWidget* parent)
    : QDialog(parent)
    , m_sheetNames(sheetNames)
{
    setWindowTitle(tr("Import Destination"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    // The three buttons exclude each other because they share the dialog as parent; giving one
    // another parent would break that.
    m_merge = new QRadioButton(tr("Merge into existing sheet:"), this);
    // The sheet it replaces is the one chosen in the merge row above: no field of its own.
    m_replace = new QRadioButton(tr("Replace the contents of that sheet"), this);
    m_newSheet = new QRadioButton(tr("Create new sheet:"), this);
    m_sheets = new QComboBox(this);
    m_sheets->addItems(sheetNames);
    m_name = new QLineEdit(defaultNewName.isEmpty() ? tr("Sheet") : defaultNewName, this);
    form->addRow(m_merge, m_sheets);
    form->addRow(m_replace);
    form->addRow(m_newSheet, m_name);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Without sheets there is nothing to merge into or replace, so only a new sheet can be chosen.
    if (sheetNames.isEmpty()) {
        m_merge->setEnabled(false);
        m_replace->setEnabled(false);
        m_sheets->setEnabled(false);
        m_newSheet->setChecked(true);
    } else {
        m_merge->setChecked(true);
    }
    for (QRadioButton* radio : {m_merge, m_replace, m_newSheet})
        connect(radio, &QRadioButton::toggled, this, &ImportDestinationDialog::updateEnabledState);
    // The initial setChecked() ran before the connections were made, so the fields are brought in
    // line once by hand.
    updateEnabledState();
}

int ImportDestinationDialog::mode() const
{
    if (m_newSheet->isChecked())
        return 2;
    return m_replace->isChecked() ? 1 : 0;
}

int ImportDestinationDialog::targetSheetIndex() const
{
    // The combo was filled in the order of sheetNames, so its row is the index in that list.
    return m_newSheet->isChecked() ? -1 : m_sheets->currentIndex();
}

QString ImportDestinationDialog::newSheetName() const
{
    return m_name->text().trimmed();
}

void ImportDestinationDialog::updateEnabledState()
{
    m_sheets->setEnabled((m_merge->isChecked() || m_replace->isChecked()) && !m_sheetNames.isEmpty());
    m_name->setEnabled(m_newSheet->isChecked());
}
