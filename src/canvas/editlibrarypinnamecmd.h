#pragma once

#include <QString>
#include <QUndoCommand>

class SymbolLibrary;

// Renames one pin (by its index in the symbol's pin list) of a loaded library symbol, rewrites
// the library file the symbol came from (for a library shipped beside the executable of
// `applicationFolder`, the user's copy of it); the views show the name on every component drawn with
// the symbol as after any command. Changes no project field. A symbol from a library of the KiCad
// installation is refused: such a command does nothing and leaves the undo history at once.
class EditLibraryPinNameCmd : public QUndoCommand
{
public:
    static constexpr int Id = 18;

    EditLibraryPinNameCmd(SymbolLibrary* library, const QString& libId, int pinIndex, const QString& newName,
                          const QString& applicationFolder = QString(), QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;
    int id() const override { return Id; }

    QString sourceFile() const { return file; }
    // Why the command does nothing: its symbol comes from a library of the KiCad installation.
    // Empty when it applies.
    QString refusalMessage() const { return refusal; }

private:
    void applyName(const QString& name);

    SymbolLibrary* library = nullptr;
    QString libId;
    int pinIndex = -1;
    QString oldName;
    QString newName;
    QString file;
    QString refusal;
};
