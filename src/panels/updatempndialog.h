#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The part data of one component as the Update MPN dialog edits it.
struct UpdateMpnFields
{
    QString mpn;
    QString mfgId;
    QString footprint;
    QString datasheet;
    QString description;
    QString manufacturer;
    QString website;

    bool operator==(const UpdateMpnFields&) const = default;
};

// The modal "Update MPN" form behind the properties panel's button: the MPN and part data of
// one component typed by hand. Save stays disabled while the MPN is blank.
class UpdateMpnDialog : public QDialog
{
    Q_OBJECT
public:
    // `placeholderNote` adds a grey line saying the current part number is a placeholder.
    UpdateMpnDialog(const QString& reference, const UpdateMpnFields& initial, bool placeholderNote,
                    QWidget* parent = nullptr);
    ~UpdateMpnDialog() override;

    // The MPN trimmed; every other text exactly as typed.
    UpdateMpnFields values() const;

    QLineEdit* mpnEdit() const { return m_mpnEdit; }
    QPushButton* saveButton() const { return m_saveButton; }

public slots:
    void onAccept();

private:
    QLineEdit* m_mpnEdit = nullptr;
    QLineEdit* m_mfgIdEdit = nullptr;
    QLineEdit* m_footprintEdit = nullptr;
    QLineEdit* m_datasheetEdit = nullptr;
    QPlainTextEdit* m_descriptionEdit = nullptr;
    QLineEdit* m_manufacturerEdit = nullptr;
    QLineEdit* m_websiteEdit = nullptr;
    QPushButton* m_saveButton = nullptr;
};

// Runs the dialog modally on `fields` (MPN, Mfr ID, footprint, datasheet, description,
// manufacturer, website); true with the edited texts after Save. Fits PropertyDock::PartDataEditor.
bool editPartData(QWidget* parent, const QString& reference, bool placeholderMpn, QStringList* fields);
