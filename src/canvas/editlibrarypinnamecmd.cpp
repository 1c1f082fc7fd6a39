#include "canvas/editlibrarypinnamecmd.h"

#include <QCoreApplication>

#include "model/libid.h"
#include "model/partkeys.h"
#include "symbols/configfolder.h"
#include "symbols/symbollibrary.h"
#include "symbols/symbolwriter.h"

namespace {

// The sub-symbol pin behind entry `index` of the symbol's flat pin list: the flat list holds
// the pins of unit 1 in its normal body style and of the common sub-symbols, in file order.
SymbolPin* unitPinForFlatIndex(SymbolDef& symbol, int index)
{
    int seen = 0;
    for (SymbolUnit& unit : symbol.units) {
        const bool flat = (unit.unit == 0 || unit.unit == 1) && (unit.bodyStyle == 0 || unit.bodyStyle == 1);
        if (!flat)
            continue;
        if (index < seen + unit.pins.size())
            return &unit.pins[index - seen];
        seen += int(unit.pins.size());
    }
    return nullptr;
}

} // namespace

EditLibraryPinNameCmd::EditLibraryPinNameCmd(SymbolLibrary* library, const QString& libId, int pinIndex,
                                             const QString& newName, const QString& applicationFolder,
                                             QUndoCommand* parent)
    : QUndoCommand(parent)
    , library(library)
    , libId(libId)
    , pinIndex(pinIndex)
    , newName(newName)
{
    setText(QCoreApplication::translate("EditLibraryPinNameCmd", "Edit pin %1 name").arg(pinIndex + 1));
    if (!library)
        return;
    const SymbolDef* symbol = library->find(libId);
    if (!symbol || pinIndex < 0 || pinIndex >= symbol->pins.size())
        return;
    oldName = symbol->pins.at(pinIndex).name;
    // A shipped symbol is written to the user's copy of its library, which overrides it.
    file = writableLibraryFile(applicationFolder, symbol->sourceFile);
    // KiCad's installed libraries are never rewritten, and a rename only in memory would be
    // lost at the next load: the command does nothing.
    if (isSystemSymbolFile(file))
        refusal = systemLibraryWriteRefusal(file);
}

void EditLibraryPinNameCmd::applyName(const QString& name)
{
    if (!library)
        return;
    SymbolDef* symbol = library->findForEdit(libId);
    if (!symbol || pinIndex < 0 || pinIndex >= symbol->pins.size())
        return;
    symbol->pins[pinIndex].name = name;
    // The writer emits the sub-symbols, so the name has to change there too.
    if (SymbolPin* pin = unitPinForFlatIndex(*symbol, pinIndex))
        pin->name = name;

    if (!file.isEmpty()) {
        const LibId id = LibId::parse(libId);
        const QString nickname = id.hasNickname() ? id.nickname() : customLibraryNickname;
        QString error;
        // A refused write keeps the file as it was; the writer logs why.
        if (SymbolWriter::mergeSymbol(*symbol, nickname, file, &error))
            symbol->sourceFile = file;
    }
}

void EditLibraryPinNameCmd::redo()
{
    if (!refusal.isEmpty()) {
        setObsolete(true);
        return;
    }
    applyName(newName);
}

void EditLibraryPinNameCmd::undo()
{
    if (!refusal.isEmpty())
        return;
    applyName(oldName);
}
