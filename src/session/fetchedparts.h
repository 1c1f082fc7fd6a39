#pragma once

#include "fetch/supplierquote.h"
#include "model/bommeta.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class ProjectSession;
struct CustomPart;
struct SymbolDef;

// The two supplier quotes fetched for one MPN.
struct PartQuotes
{
    QString mpn; // trimmed; empty when no fetch got past its manufacturer step yet
    SupplierQuote mouser;
    SupplierQuote digikey;
};

// Package and description settled for an MPN.
struct PackageAndDescription
{
    QString package;
    QString description;
};

// What the fetch flows do to the document, the libraries and the part store once part data has
// arrived: price data into the BOM, fetched symbols into storage libraries, stored parts, and the
// blank BOM fields of a component filled from the supplier quotes of its MPN. Quotes are kept by
// the MPN they were fetched for and only ever written for that MPN. Widget-free; the views follow
// through the session's refresh requests. GUI thread only.
class FetchedParts
{
public:
    explicit FetchedParts(ProjectSession& session);

    ProjectSession& session() const { return m_session; }

    // Donor symbols loaded only so that a symbol choice could offer them.
    QStringList pendingSymbolRemovals;

    // ---- Supplier quotes, by MPN ----
    // The quotes of the last fetch that got past its manufacturer step, fetched for `mpn`; kept
    // for that MPN for a while when either supplier answered.
    void setLastQuotes(const QString& mpn, const SupplierQuote& mouser, const SupplierQuote& digikey);
    // Puts back what lastQuotes() returned (after a nested fetch for another MPN).
    void restoreLastQuotes(const PartQuotes& quotes) { m_last = quotes; }
    const PartQuotes& lastQuotes() const { return m_last; }
    // The quotes fetched for `mpn` (trimmed): the last ones, else the kept ones; empty quotes
    // (never asked) when none were fetched for it.
    PartQuotes quotesFor(const QString& mpn) const;
    // True when quotes with at least one answer are known for `mpn`.
    bool hasQuotesFor(const QString& mpn) const;

    // ---- BOM price data (no undo: the project is only marked dirty) ----
    // Under the class "|" value key of the first component whose reference is exactly `refdes`.
    void applyBomPriceSnapshots(const QString& refdes, const QList<PriceSnapshot>& snapshots);
    void applyBomPriceSource(const QString& refdes, const QString& priceSource, const QString& website);
    // Package and description from the quotes of `mpn` (asked afresh when both failed
    // empty-handed), else the trimmed fallbacks.
    PackageAndDescription resolvePackageAndDescription(const QString& mpn, const QString& fallbackPackage,
                                                       const QString& fallbackDescription) const;
    // The quotes of `mpn` as snapshots, Mouser first.
    QList<PriceSnapshot> quoteSnapshots(const QString& mpn) const;
    // The DigiKey datasheet of the quotes of `mpn`, else Mouser's.
    QString quoteDatasheet(const QString& mpn) const;
    // Snapshots, and the price source when the part has none, from the quotes of the part's MPN.
    void fillSupplierData(CustomPart& part) const;

    // ---- Symbols and stored parts ----
    // "<config>/symbols".
    QString symbolsFolder() const;
    // True when the stored part of `mpn` has a usable symbol (its lib id in `libId` when loaded).
    bool customPartSymbolForMpn(const QString& mpn, QString* libId);
    void dropPendingSymbolRemovals();
    // The symbol of a fetched symbol file meant for `mpn`: the first named after it (a trailing
    // "_<digits>" ignored), else the first; false when the file holds none.
    static bool fetchedSymbolOf(const QString& path, const QString& mpn, SymbolDef* symbol);
    static void seedPartValue(CustomPart& part, const QString& classHint);

    // ---- Components ----
    // Binds component `index` to a loaded lib id or to the symbol of a ".kicad_sym" file (read
    // into the library first) through one undo command. False when there is nothing to bind,
    // the library included: a lib id it does not hold changes nothing.
    bool changeSymbol(int index, const QString& libIdOrPath, const QString& classHint = QString());
    // The MPN and the quote data into the component's BOM group as one undo macro.
    void applyScrapedPartData(int index, const QString& mpn);
    // Fills the component's blank part data (all of it with `overwrite`) from the quotes of
    // `mpn`: in its BOM entry and, when its data comes from a stored part, in that part too.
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
    PartQuotes m_last;
    // Quotes with an answer, by MPN, with the time they were fetched.
    struct KeptQuotes
    {
        PartQuotes quotes;
        qint64 fetchedMs = 0;
    };
    QHash<QString, KeptQuotes> m_kept;
};

// True for a field without usable text: blank, or KiCad's "~".
bool isBlankOrTilde(const QString& text);
