#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include "session/stagingsymbols.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class SymbolLibrary;
struct SymbolDef;

// Picks one symbol of the loaded libraries by lib id: a filterable tree of libraries and their
// symbols beside a thumbnail of the current one. It only chooses; the caller applies the choice.
class ChangeComponentDialog : public QDialog
{
    Q_OBJECT
public:
    // Symbol items carry their lib id under this role; library items carry none.
    static constexpr int LibIdRole = Qt::UserRole + 1;

    // `library` is not owned and may be null; `currentLibId` is preselected when listed. A
    // non-empty `onlyLibIds` lists just those symbols (the symbols of one file) and offers no
    // other file. `installed` adds KiCad's installed libraries, as the symbol palette lists them:
    // a symbol of one is read into the library when it is previewed or chosen.
    ChangeComponentDialog(const SymbolLibrary* library, const QString& currentLibId, QWidget* parent = nullptr,
                          const QStringList& onlyLibIds = {}, InstalledSymbols installed = {});
    ~ChangeComponentDialog() override;

    // The accepted lib id; empty when the dialog was rejected or a file was chosen instead.
    QString selectedLibId() const { return selected; }
    // The symbol library file chosen with "From File..."; empty otherwise. The caller lets the
    // user pick among its symbols.
    QString selectedFile() const { return chosenFile; }

private slots:
    void onFilterChanged(const QString& text);
    void onSelectionChanged();
    void onItemActivated(QTreeWidgetItem* item, int column);
    void onAccept();
    void onFromFile();

private:
    void fillTree();
    QString currentItemLibId() const;
    // The symbol of a lib id, read from its installed library first when only that has it.
    const SymbolDef* symbolOf(const QString& libId) const;

    const SymbolLibrary* library = nullptr;
    InstalledSymbols installed;
    QString currentLibId;
    QStringList only;
    QString selected;
    QString chosenFile;
    QLineEdit* filterEdit = nullptr;
    QTreeWidget* tree = nullptr;
    QLabel* preview = nullptr;
    QPushButton* okButton = nullptr;
};
