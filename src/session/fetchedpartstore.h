#pragma once

#include "symbols/custompart.h"
#include "symbols/symboldef.h"

#include <QList>
#include <QString>

#include <functional>

class FetchedParts;
class ProjectSession;
struct ComponentPin;
struct PartFetchResult;

// The user's answer to "which symbol does this fetched part get".
struct SymbolChoice
{
    enum class Kind {
        Fetched, // keep the symbol the fetch brought
        Library, // use `libId`, a symbol of the loaded libraries
    };
    Kind kind = Kind::Fetched;
    QString libId;
    QString library;       // the storage library; "kelvora" when empty
    bool borrowed = false; // `libId` is another part's symbol, taken as it is
};

// How a symbol stored under an MPN enters the loaded library.
enum class SymbolLoad {
    InMemory,        // inserted as written, also when the file could not be written
    ReadBack,        // inserted, then the written library file read again
    OnlyWhenWritten, // nothing is loaded when the file could not be written
};

// Where a symbol stored under an MPN went.
struct StoredSymbol
{
    QString libId;   // "<library>:<mpn>"
    QString library; // the storage library
    QString path;    // absolute path of the library file; empty when nothing was written
    QString error;   // why nothing was written
    bool written() const { return error.isEmpty(); }
};

// Stores a fetched part under its MPN, the one road of every fetch flow: the symbol written into
// the storage library's file and loaded, the part store's record, and the part data the fetch
// brought in the component's BOM entry. The callers keep only their questions to the user and
// hand over the answers (`SymbolChoice`). Writes go to the session's document (undo commands
// where a component changes), libraries and part store; failures are reported through the
// workspace's status message. Widget-free; GUI thread only.
class FetchedPartStore
{
public:
    explicit FetchedPartStore(FetchedParts& parts);

    // ---- The common steps ----
    // Writes `symbol` named `name` into the file of storage library `library` ("kelvora" when
    // empty). Nothing else changes.
    StoredSymbol writeSymbol(const QString& name, const SymbolDef& symbol, const QString& library);
    // Writes `symbol` as "<library>:<mpn>" and loads it as `load` says; a failed write is reported.
    StoredSymbol storeSymbol(const QString& mpn, SymbolDef symbol, const QString& library, SymbolLoad load);
    // The stored part of `mpn` (a new record when there is none) changed by `edit`, put back and
    // the store saved; a failed save is reported.
    void storeRecord(const QString& mpn, const std::function<void(CustomPart&)>& edit);
    // The file of a local symbol of `mpn` (its loaded symbol's, else its stored part's); empty
    // when there is none.
    QString localSymbolFile(const QString& mpn) const;

    // ---- Donors ----
    // The local symbol file of a donor MPN: its stored part's, else a fetched file named after it;
    // empty when there is none.
    QString donorSymbolFile(const QString& mpn) const;
    // Loads the donor's symbol file, only so that a symbol choice can offer it (dropped again with
    // the pending removals); the donor's lib id, or an empty text.
    QString loadDonorSymbol(const QString& mpn, const QString& file);

    // ---- Library symbols under an MPN ----
    // The library symbol `sourceLibId` cloned as the symbol of `mpn` with its stored part; its
    // lib id, or an empty text.
    QString materialize(const QString& mpn, const QString& sourceLibId, const QString& library);
    // A staged row's part stored with the chosen symbol (`fetched` may be null); its lib id, or
    // an empty text. `library` is the row's storage library, used when the choice names none.
    QString storeStagedChoice(const QString& mpn, const SymbolDef* fetched, const SymbolChoice& choice,
                              const QString& library);
    // Records `library` as the storage library of `mpn` (nothing for the user's library).
    void recordStorageLibrary(const QString& mpn, const QString& library);
    // A part fetched into the library with the chosen symbol (`fetched` may be null). Empty
    // `libId` when the fetch brought no usable symbol.
    StoredSymbol storeLibraryFetch(const QString& mpn, const PartFetchResult& result, const SymbolDef* fetched,
                                   const SymbolChoice& choice);
    // A part fetched into the library that kept its existing symbol (`marker`: the lib id the fetch
    // bound, when it names one); the symbol's lib id.
    QString storeExisting(const QString& mpn, const QString& marker);
    // The donor's symbol in `donorFile` stored as the symbol of `mpn` in the user's library with
    // `mpn`'s own quotes; its lib id.
    QString storeBorrowed(const QString& mpn, const QString& donorMpn, const QString& donorFile);

    // ---- A placed component ----
    // The part data of a fetch into the component's BOM entry (value, MPN, datasheet, footprint,
    // description, prices), as undo commands of the caller's macro.
    void writeFetchedBomData(int index, const QString& requestedMpn, const PartFetchResult& result);
    // After the symbol choice: the blanks of the component's BOM entry filled from the quotes,
    // the stored parts relinked and the views refreshed.
    void fillFetchedBlanks(int index, const QString& requestedMpn, const PartFetchResult& result);
    // The component bound to the chosen symbol, stored under `partMpn` with its BOM data.
    // `borrowing`: the symbol is another MPN's, stored as the part's own.
    void storeForComponent(int index, const PartFetchResult& result, const QString& partMpn, const SymbolDef* fetched,
                           const SymbolChoice& choice, bool borrowing);
    // The component given `newMpn` keeping the symbol `libId`, with pins renumbered after the
    // fetched symbol and its stored part; the MPN used.
    QString storeUpdatedMpn(int index, const QString& newMpn, const QString& libId, const PartFetchResult& result);
    // The automatic fetch's data into the blanks of the component's BOM entry and its symbol.
    void storeAutoFetched(int index, const PartFetchResult& result);

private:
    ProjectSession& session() const;
    void report(const QString& text, int timeoutMs) const;
    void refreshPalette() const;

    FetchedParts& m_parts;
};

// The pins of a stored part, in the order of `symbol`'s pins.
QList<CustomPartPin> partPinsOf(const SymbolDef& symbol);
QList<CustomPartPin> partPinsOf(const QList<ComponentPin>& pins);
