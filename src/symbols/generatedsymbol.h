#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "model/partkeys.h"
#include "symbols/symboldef.h"

struct Component;
class LibraryWorkspace;
class SymbolLibrary;

// Symbols made from a placed part's own pins, for parts that no library symbol fits (a SPICE
// subcircuit, an LTspice symbol the reader does not know, a part whose library is missing). Every
// pin of the symbol ends exactly where the part has it, so each wire still meets its pin, and the
// symbol lives in the user's library ("kelvora"), never under a KiCad library's nickname.

// True when the symbol's pins for the part's unit carry exactly the part's pin numbers, each as
// many times as the part has it.
bool symbolFitsPins(const SymbolDef& symbol, const Component& component);

// A symbol named `name` whose pins sit at the part's pin positions (undoing its rotation and
// mirror), each reaching 2.54 mm into a rectangular body: down from a row of pins, right from a
// column, otherwise towards the middle.
SymbolDef symbolFromPins(const Component& component, const QString& name);

// The name a part's generated symbol is given: its value, else its reference's letters and its
// pin count ("U_4pins"), with what KiCad does not allow in a symbol name replaced.
QString generatedSymbolName(const Component& component);
// `name` with the characters KiCad does not allow in a symbol name (path, nickname and quote
// characters, control characters, spaces) replaced by "_".
QString legalSymbolName(QString name);

// Symbols bound for the user's library files, written together when write() is called (or the
// batch goes): an import that keeps hundreds of symbols reads and writes each file once instead
// of once per symbol. Until then they are in the workspace's library, in memory.
class GeneratedSymbolWrites
{
public:
    explicit GeneratedSymbolWrites(LibraryWorkspace& workspace);
    ~GeneratedSymbolWrites();
    GeneratedSymbolWrites(const GeneratedSymbolWrites&) = delete;
    GeneratedSymbolWrites& operator=(const GeneratedSymbolWrites&) = delete;

    // Queues `symbol` (named by its lib id) for the library `nickname`.
    void add(const QString& nickname, const SymbolDef& symbol);
    // Writes every file with symbols queued; a file that cannot be written is logged and its
    // symbols stay in memory only.
    void write();

private:
    LibraryWorkspace& m_workspace;
    QStringList m_order; // nicknames, first queued first
    QHash<QString, QList<SymbolDef>> m_queued;
};

// Puts `symbol` into the user's library and returns its lib id: an equal symbol (same pin
// numbers at the same places) already there under "kelvora:<name>" or "kelvora:<name>_<n>" is
// reused; otherwise the first free of those names is written into "kelvora.kicad_sym" of the
// symbols folder and added to the workspace's library. Empty with `error` without a library;
// a file that cannot be written is logged and the symbol is used from memory.
// With `writes`, the file is written when the batch is.
QString storeGeneratedSymbol(LibraryWorkspace& workspace, const SymbolDef& symbol, QString* error = nullptr,
                             const QString& nickname = userLibraryNickname, GeneratedSymbolWrites* writes = nullptr);

// Writes `symbol` (named by its lib id) into the user's library file of `nickname` and puts it
// into the workspace's library; with `writes`, when the batch is written. A file that cannot be
// written is logged and the symbol is used from memory.
void writeUserLibrarySymbol(LibraryWorkspace& workspace, SymbolDef symbol, const QString& nickname,
                            GeneratedSymbolWrites* writes = nullptr);

// For a part whose symbol only an imported file held (it was read from no library file here):
// keeps that symbol where the project finds it again once saved and opened, so that the part
// keeps its drawing. A symbol of the program's own libraries (isProgramSymbolLibrary) keeps its
// lib id and goes into the user's file of that library; any other is copied into the user's
// library of imported symbols ("kelvora_imported", whose symbols are no stored parts) and the
// part is pointed at the copy. True when its lib id changed.
bool keepSymbolOnlyTheFileHeld(Component& component, LibraryWorkspace& workspace,
                               GeneratedSymbolWrites* writes = nullptr);

// The program's own drawing behind a generic symbol: "kelvora_generic:IC" is drawn as the
// program's "Device:IC", never as a symbol read from KiCad's installation. The classes KiCad has
// no generic symbol for (an IC, a relay) default to such lib ids. Null for a lib id of another
// library or without such a drawing.
const SymbolDef* genericSymbolDrawing(const SymbolLibrary& library, const QString& libId);

// The generic symbol of an integrated circuit with `pins` pins (1 to kMostGenericPins), for a part
// whose package gives its pin count when no library symbol has that many: a box with pins 1 to
// n counter-clockwise from the top left, as a DIP is numbered. "kelvora_generic:IC_<n>pins".
inline constexpr int kMostGenericPins = 500;
QString genericIcLibId(int pins);
// The pin count of such a lib id; 0 for any other.
int genericIcPinCount(const QString& libId);
SymbolDef genericIcSymbol(int pins);

// For a part without pins (a BOM line) whose lib id, its own or else its class default, is a
// generic symbol (genericSymbolDrawing, or genericIcLibId) missing from the library: writes it from the drawing into
// "kelvora_generic.kicad_sym" of the symbols folder and adds it to the library. True when it was
// made.
bool makeGenericSymbol(const Component& component, LibraryWorkspace& workspace,
                       GeneratedSymbolWrites* writes = nullptr);

// For a part with pins (not a power port or flag) whose symbol, its own lib id or else its class
// default, is missing or does not fit its pins: gives it a generated symbol in the user's
// library; a part on a generic symbol made from a drawing's pins gets another of that name among
// the generic symbols. True when its lib id changed.
bool bindGeneratedSymbolIfUnfit(Component& component, LibraryWorkspace& workspace,
                                GeneratedSymbolWrites* writes = nullptr);
