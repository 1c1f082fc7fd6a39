#pragma once

#include <QString>
#include <QUndoCommand>

class SchematicScene;
class SymbolLibrary;

// Renames one pin (by its index in the symbol's pin list) of a loaded library symbol, rewrites
// the library file the symbol came from and refreshes the scene, so every component drawn with
// the symbol shows the name. Changes no project field. A symbol from a library of the KiCad
// installation is refused: such a command does nothing and leaves the undo history at once.
class EditLibraryPinNameCmd : public QUndoCommand
{
public:
    static constexpr int Id = 18;

    EditLibraryPinNameCmd(SymbolLibrary* library, SchematicScene* scene, const QString& libId, int pinIndex,
                          const QString& newName, QUndoCommand* parent = nullptr);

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
    SchematicScene* scene = nullptr;
    QString libId;
    int pinIndex = -1;
    QString oldName;
    QString newName;
    QString file;
    QString refusal;
};
