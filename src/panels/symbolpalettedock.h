#pragma once

#include <QDockWidget>
#include <QString>

#include "panels/paletteuserentry.h"

class SymbolLibrary;

// The symbol palette on the left of the main window. Picks and library requests leave as
// signals; the window turns them into placements and library operations.
class SymbolPaletteDock : public QDockWidget
{
    Q_OBJECT
public:
    explicit SymbolPaletteDock(QWidget* parent = nullptr);
    ~SymbolPaletteDock() override;

    // Not owned; may be null.
    void setSymbolLibrary(SymbolLibrary* library);
    SymbolLibrary* symbolLibrary() const { return library; }

signals:
    void symbolPicked(QString libId, int unit);
    void userEntryPicked(PaletteUserEntry entry);
    void fetchMpnRequested(QString mpn);
    void symbolDeleteRequested(QString libId);
    void symbolMoveRequested(QString libId, QString targetLibName, QString newName);
    void symbolRenameRequested(QString libId, QString newName);
    void symbolEditRequested(QString libId);

private:
    SymbolLibrary* library = nullptr;
};
