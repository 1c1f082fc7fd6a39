#pragma once

#include "fetch/supplierquote.h"
#include "model/bommeta.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class ProjectSession;
class SchematicScene;
struct CustomPart;
struct SymbolDef;

// What the fetch flows do to the document, the libraries and the part store once part data has
// arrived: price data into the BOM, fetched symbols into storage libraries, stored parts, and the
// blank BOM fields of a component filled from the supplier quotes of the last fetch. Widget-free;
// the views follow through the session's refresh requests. GUI thread only.
class FetchedParts
{
public:
    explicit FetchedParts(ProjectSession& session);

    ProjectSession& session() const { return m_session; }
    // The canvas that symbol changes refresh; may stay null.
    void setScene(SchematicScene* scene) { m_scene = scene; }

    // The supplier quotes of the last fetch that got past its manufacturer step.
    SupplierQuote lastMouserQuote;
    SupplierQuote lastDigikeyQuote;
    // Donor symbols loaded only so that a symbol choice could offer them.
    QStringList pendingSymbolRemovals;

    // ---- BOM price data (no undo: the project is only marked dirty) ----
    // Under the class "|" value key of the first component whose reference is exactly `refdes`.
    void applyBomPriceSnapshots(const QString& refdes, const QList<PriceSnapshot>& snapshots);
    void applyBomPriceSource(const QString& refdes, const QString& priceSource, const QString& website);
    // Package and description from the last quotes (asked afresh when both failed empty-handed),
    // else the trimmed fallbacks.
    void resolvePackageAndDescription(const QString& mpn, const QString& fallbackPackage,
                                      const QString& fallbackDescription, QString* package, QString* description) const;
    // The last quotes as snapshots, Mouser first.
    QList<PriceSnapshot> lastQuoteSnapshots() const;
    // The DigiKey datasheet of the last quotes, else Mouser's.
    QString lastQuoteDatasheet() const;
    // Snapshots, and the price source when the part has none, from the last quotes.
    void fillSupplierData(CustomPart& part) const;

    // ---- Symbols and stored parts ----
    // "<config>/symbols".
    QString symbolsFolder() const;
    // "<config>/symbols/fetched".
    QString fetchedSymbolsFolder() const;
    // Writes `symbol` named `name` into the file of storage library `library` ("kelvora" when
    // empty); `path` gets the file's absolute path. False with `error` when nothing was written.
    bool mergeFetchedSymbolIntoLibrary(const QString& name, const SymbolDef& symbol, QString* path,
                                       const QString& library, QString* error = nullptr);
    // The library symbol `sourceLibId` cloned as the symbol of `mpn` with its stored part; its
    // lib id, or an empty text.
    QString materializeFetchedPart(const QString& mpn, const QString& sourceLibId, const QString& library);
    // True when the stored part of `mpn` has a usable symbol (its lib id in `libId` when loaded).
    bool customPartSymbolForMpn(const QString& mpn, QString* libId);
    void dropPendingSymbolRemovals();
    // The symbol of a fetched symbol file meant for `mpn`: the first named after it (a trailing
    // "_<digits>" ignored), else the first; false when the file holds none.
    static bool fetchedSymbolOf(const QString& path, const QString& mpn, SymbolDef* symbol);
    static void seedPartValue(CustomPart& part, const QString& classHint);

    // ---- Components ----
    // Binds component `index` to a loaded lib id or to the symbol of a ".kicad_sym" file (read
    // into the library first) through one undo command. False when there is nothing to bind.
    bool changeSymbol(int index, const QString& libIdOrPath, const QString& classHint = QString());
    // The MPN and the quote data into the component's BOM group as one undo macro.
    void applyScrapedPartData(int index, const QString& mpn);
    // Fills the component's blank BOM fields (all of them with `overwrite`) from the last quotes.
    void backfillFromFetch(int index, const QString& mpn, bool overwrite);
    // The text the properties panel shows; not an edit of the document.
    void setComponentFetchStatus(int index, const QString& text);
    bool validIndex(int index) const;

private:
    // Applies `edit` to the BOM entry of the component with that reference, then marks the
    // project edited and refreshes the BOM panel; nothing when no component has it.
    void editBomMetaOf(const QString& refdes, const std::function<void(BomMeta&)>& edit);
    QString configFolder() const;
    void refreshPanels() const;

    ProjectSession& m_session;
    SchematicScene* m_scene = nullptr;
};

// True for a field without usable text: blank, or KiCad's "~".
bool isBlankOrTilde(const QString& text);
