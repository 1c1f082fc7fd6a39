#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class SymbolLibrary;

// Picks one symbol of the loaded libraries by lib id: a filterable tree of libraries and their
// symbols beside a thumbnail of the current one. It only chooses; the caller applies the choice.
class ChangeComponentDialog : public QDialog
{
    Q_OBJECT
public:
    // Symbol items carry their lib id under this role; library items carry none.
    static constexpr int LibIdRole = Qt::UserRole + 1;

    // `library` is not owned and may be null; `currentLibId` is preselected when listed.
    ChangeComponentDialog(const SymbolLibrary* library, const QString& currentLibId, QWidget* parent = nullptr);
    ~ChangeComponentDialog() override;

    // The accepted lib id; never empty after the dialog was accepted, empty otherwise.
    QString selectedLibId() const { return selected; }

private slots:
    void onFilterChanged(const QString& text);
    void onSelectionChanged();
    void onItemActivated(QTreeWidgetItem* item, int column);
    void onAccept();

private:
    void fillTree();
    QString currentItemLibId() const;

    const SymbolLibrary* library = nullptr;
    QString currentLibId;
    QString selected;
    QLineEdit* filterEdit = nullptr;
    QTreeWidget* tree = nullptr;
    QLabel* preview = nullptr;
    QPushButton* okButton = nullptr;
};
