/*
 * Builds a modal form from a set of part data, keeps Save in step with the MPN field, and hands
 * the edited texts back. editPartData wraps the whole round trip for callers that hold the data as
 * a string list: list to struct, struct to form, and after Save the same way back. The list is
 * positional, so its order has to match at both ends.
 */
#include "updatempndialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

UpdateMpnDialog::UpdateMpnDialog(const QString& reference, const UpdateMpnFields& initial, bool placeholderNote,
                                 QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Update MPN"));
    setModal(true);
    // Height 0 leaves the height to the layout, which does not let the dialog shrink below its
    // minimum.
    resize(560, 0);
    auto* layout = new QVBoxLayout(this);

    // A blank reference would leave a gap in the sentence, so it gets a heading without one.
    const QString ref = reference.trimmed();
    auto* heading = new QLabel(
        ref.isEmpty() ? tr("Edit the part data for this component.") : tr("Edit the part data for %1.").arg(ref), this);
    heading->setWordWrap(true);
    layout->addWidget(heading);
    if (placeholderNote) {
        auto* note = new QLabel(tr("This component currently carries a placeholder part number. Type a real "
                                   "manufacturer part number to promote it to a stored custom part."),
                                this);
        note->setWordWrap(true);
        note->setStyleSheet(QStringLiteral("color: gray;"));
        layout->addWidget(note);
    }

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_mpnEdit = new QLineEdit(initial.mpn, this);
    m_mpnEdit->setPlaceholderText(tr("Manufacturer part number"));
    m_mfgIdEdit = new QLineEdit(initial.mfgId, this);
    m_manufacturerEdit = new QLineEdit(initial.manufacturer, this);
    m_footprintEdit = new QLineEdit(initial.footprint, this);
    m_datasheetEdit = new QLineEdit(initial.datasheet, this);
    m_websiteEdit = new QLineEdit(initial.website, this);
    m_descriptionEdit = new QPlainTextEdit(initial.description, this);
    m_descriptionEdit->setMinimumHeight(60);
    form->addRow(tr("MPN:"), m_mpnEdit);
    form->addRow(tr("Mfr ID:"), m_mfgIdEdit);
    form->addRow(tr("Manufacturer:"), m_manufacturerEdit);
    form->addRow(tr("Footprint:"), m_footprintEdit);
    form->addRow(tr("Datasheet:"), m_datasheetEdit);
    form->addRow(tr("Website:"), m_websiteEdit);
    form->addRow(tr("Description:"), m_descriptionEdit);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    m_saveButton = buttons->button(QDialogButtonBox::Save);
    layout->addWidget(buttons);
    // Save goes through onAccept rather than straight to accept, so the MPN is checked once more
    // before the dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &UpdateMpnDialog::onAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto updateSave = [this] { m_saveButton->setEnabled(!m_mpnEdit->text().trimmed().isEmpty()); };
    connect(m_mpnEdit, &QLineEdit::textChanged, this, updateSave);
    // The initial text was set before the connection existed, so the button's first state has to
    // be worked out by hand.
    updateSave();
}

// The widgets are children of the dialog, and Qt deletes them with it.
UpdateMpnDialog::~UpdateMpnDialog() = default;

// A public slot can be called without the button, so its disabled state alone would not keep a
// blank MPN out.
void UpdateMpnDialog::onAccept()
{
    if (!m_mpnEdit->text().trimmed().isEmpty())
        accept();
}

UpdateMpnFields UpdateMpnDialog::values() const
{
    UpdateMpnFields fields;
    fields.mpn = m_mpnEdit->text().trimmed();
    fields.mfgId = m_mfgIdEdit->text();
    fields.footprint = m_footprintEdit->text();
    fields.datasheet = m_datasheetEdit->text();
    fields.description = m_descriptionEdit->toPlainText();
    fields.manufacturer = m_manufacturerEdit->text();
    fields.website = m_websiteEdit->text();
    return fields;
}

// On a null list or Cancel the result is false and the list stays as it was. After Save it holds
// seven entries, however many came in.
bool editPartData(QWidget* parent, const QString& reference, bool placeholderMpn, QStringList* fields)
{
    if (!fields)
        return false;
    const QStringList in = *fields;
    // value() gives an empty string past the end, so a list of two fills MPN and Mfr ID and leaves
    // the other five blank. The indexes follow the struct's member order, not the form's row
    // order.
    const UpdateMpnFields initial{in.value(0), in.value(1), in.value(2), in.value(3),
                                  in.value(4), in.value(5), in.value(6)};
    UpdateMpnDialog dialog(reference, initial, placeholderMpn, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const UpdateMpnFields out = dialog.values();
    *fields = {out.mpn, out.mfgId, out.footprint, out.datasheet, out.description, out.manufacturer, out.website};
    return true;
}
