#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class SymbolLibrary;
struct SymbolDef;

// Decides which symbol a fetched part gets and under which storage library it is registered:
// keep the fetched site symbol, pick a standard symbol of the loaded libraries, or borrow a
// near-identical part's symbol through the caller's borrow handler. Writes nothing itself; the
// caller reads the public results after exec() returned Accepted.
class FetchSymbolChoiceDialog : public QDialog
{
    Q_OBJECT
public:
    // `fetchedSymbol` and `library` are not owned and may be null. `diskLibraryNames` are the
    // library files offered as storage libraries (besides "kelvora").
    FetchSymbolChoiceDialog(const QString& mpn, const SymbolDef* fetchedSymbol, SymbolLibrary* library,
                            const QString& partClass, QWidget* parent, const QStringList& diskLibraryNames = {});

    // MPN in, lib id of that part's symbol out (empty when none); shows the borrow button.
    void setBorrowHandler(std::function<QString(const QString& mpn)> handler);

    // ---- Results, read after Accepted ----
    int mode = 0;        // 0 keeps the fetched symbol, 1 uses chosenLibId
    QString chosenLibId; // empty in mode 0
    QString library;     // the storage library, never empty after Accept
    bool borrowed = false;
    QString borrowedMpn;
    QString borrowedLibId;

private slots:
    void onModeChanged();
    void onStandardSelectionChanged();
    void onAccept();
    void onBorrowFromMpn();

private:
    void fillLibraryCombo(const QStringList& diskLibraryNames);
    void fillSymbolLibraryCombo();
    void fillSymbolList();
    void fillPinList(const SymbolDef* symbol);
    void showPreview(const SymbolDef* symbol);
    void updateOkButton();
    QString currentListLibId() const;

    QString mpn;
    QString partClass;
    const SymbolDef* fetchedSymbol = nullptr;
    SymbolLibrary* symbolLibrary = nullptr;
    std::function<QString(const QString&)> borrowHandler;

    QRadioButton* fetchedRadio = nullptr;
    QRadioButton* standardRadio = nullptr;
    QListWidget* symbolList = nullptr;
    QLabel* previewLabel = nullptr;
    QPushButton* okButton = nullptr;
    QComboBox* libraryCombo = nullptr;
    QComboBox* symbolLibraryCombo = nullptr;
    QPushButton* borrowButton = nullptr;
    QLabel* pinsCaption = nullptr;
    QListWidget* pinsList = nullptr;
};
