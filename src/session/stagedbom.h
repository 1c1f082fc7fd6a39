#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

#include "session/stagedbomrow.h"
#include "session/stagingsymbols.h"

class Project;
class SymbolLibrary;
struct SymbolDef;

// The staged rows of one import and the rules that need no widget: how rows are made from an
// import set, their order and grouping, a row's default display symbol and storage library, what
// a change of class does, and the import gate. The staging dialog owns one; GUI thread only.
//
// The rows change only through the operations below, which keep the number of unresolved rows
// in step, so that the import gate is answered without looking at every row: it is asked after
// every row a bulk fetch resolves.
class StagedBom
{
public:
    explicit StagedBom(const SymbolLibrary* library = nullptr, InstalledSymbols installed = {})
        : library(library)
        , installed(std::move(installed))
    { }

    const SymbolLibrary* library; // not owned; null means no symbols
    InstalledSymbols installed;   // KiCad's libraries behind the library's own

    // The rows; index n is table row n.
    const QList<StagedBomRow>& rows() const { return m_rows; }
    // Replaces every row (a staged edit undone or redone, rows made elsewhere).
    void setRows(QList<StagedBomRow> rows);
    void appendRow(StagedBomRow row);
    // Indexes outside the rows are ignored.
    void removeRow(qsizetype index);
    // A row's status text; statusOk follows it. Indexes outside the rows are ignored.
    void setRowStatus(qsizetype index, const QString& text);
    // Changes any fields of one row through `edit` (called with the row, returning what edit
    // returns); the row's status may change too. `edit` must not change the rows itself.
    template <typename Edit> decltype(auto) editRow(qsizetype index, Edit&& edit)
    {
        StagedBomRow& row = m_rows[index];
        const UnresolvedInStep inStep(*this, row);
        return std::forward<Edit>(edit)(row);
    }

    // The symbol of a lib id: the library's own, else an installed one (read on demand).
    const SymbolDef* findSymbol(const QString& libId) const;
    // A "Device:" symbol (letter case significant) that the library or KiCad's Device holds.
    bool hasDeviceSymbol(const QString& libId) const;
    // The hint when it is such a symbol, else the first Device symbol the class suggests (the
    // hint's class when the class is blank); empty when none is found.
    QString defaultDeviceSymbolForClass(const QString& cls, const QString& hint) const;
    // A class's default display symbol: a Device symbol for the class, else the class map's
    // symbol wherever it is found (the generic library's symbol of that name when KiCad's is
    // not installed).
    QString defaultSymbolFor(const QString& cls, const QString& hint) const;
    // A row's default display symbol, from what the row says about its part before its class:
    // KiCad's connector of the kind it names (USB, audio jack) or the generic one for its pin
    // count, a symbol its footprint library names, or a symbol named like its MPN or value (an
    // IC "74HC125", "ATMEGA32U4-AU" on KiCad's "ATmega32U4-A") that is a part of its kind; else
    // defaultSymbolFor. A part whose package gives its pin count never gets a symbol with fewer
    // pins: another of its kind that has them, else the generic symbol of that many pins.
    QString defaultSymbolForRow(const StagedBomRow& row, const QString& hint) const;
    // The lib id of a symbol whose name is `name` (letter case ignored): the library's own
    // first, then the installed libraries in order; empty when none is.
    QString symbolNamed(const QString& name) const;
    // A symbol named by a part number: its exact name, else the longest symbol name the number
    // begins with when only a packing or grade suffix follows ("MIC5219-5.0YM5-TR",
    // "ATMEGA32U4-AU"); empty when none is.
    QString symbolNamedByPartNumber(const QString& partNumber) const;
    // The pins of a lib id's symbol, a generic one not yet made included; -1 when unknown.
    int pinCountOf(const QString& libId) const;

    // Rebuilds the rows from the import set: one power row per power class and value, one row
    // per other component; ordered (power rows first, then by class and reference) and grouped.
    // An import set without components gives one blank row; a null import set none at all.
    void loadRows(const Project* importSet);
    // Merges rows of the same class and non-blank value into the first of them.
    void regroupRows();
    // Gives a row a new (stored) class with the symbol, MPN and library rules that follow from it.
    void changeRowClass(int index, const QString& cls);
    // True when there are rows and every status begins with "OK" (letter case ignored).
    bool allRowsOk() const { return !m_rows.isEmpty() && m_unresolved == 0; }
    // Rows whose status does not begin with "OK".
    qsizetype unresolvedCount() const { return m_unresolved; }
    // Rows that share an MPN but not their value or part data, one line per MPN naming the
    // rows and what each says; such rows stay apart and keep their own values.
    QStringList mpnDisagreements() const;
    // The MPNs of mpnDisagreements.
    QSet<QString> disagreeingMpns() const;

    // The storage library a row falls back to when it names none: the class's configured
    // default, else "Device" for an MPN-less row on a Device symbol, else "kelvora".
    static QString fallbackLibrary(const StagedBomRow& row);

private:
    // Takes one row out of the count of unresolved rows while it is changed, and counts it again
    // as it stands afterwards (also when the edit throws).
    class UnresolvedInStep
    {
    public:
        UnresolvedInStep(StagedBom& staging, const StagedBomRow& row)
            : staging(staging)
            , row(row)
        {
            staging.m_unresolved -= isResolvedStatus(row.status) ? 0 : 1;
        }
        ~UnresolvedInStep() { staging.m_unresolved += isResolvedStatus(row.status) ? 0 : 1; }
        UnresolvedInStep(const UnresolvedInStep&) = delete;
        UnresolvedInStep& operator=(const UnresolvedInStep&) = delete;

    private:
        StagedBom& staging;
        const StagedBomRow& row;
    };

    void recount();
    // fallbackLibrary with the class's configured library given.
    static QString fallbackLibrary(const StagedBomRow& row, const QString& configured);
    // The rows taken in `order` (positions in `rows`), those of one class and value merged
    // (regroupRows).
    static QList<StagedBomRow> regrouped(QList<StagedBomRow> rows, const std::vector<qsizetype>& order);
    // The class change of changeRowClass on one row.
    void changeClass(StagedBomRow& row, const QString& cls) const;
    // defaultSymbolForRow before the pin count is checked.
    QString symbolForRowKind(const StagedBomRow& row, const QString& hint) const;
    // `chosen` when it has at least `pins` pins (or its count is unknown), else the first symbol
    // of the row's kind that has, else the generic symbol of that many pins.
    QString withEnoughPins(const StagedBomRow& row, const QString& chosen, int pins) const;

    QList<StagedBomRow> m_rows;
    qsizetype m_unresolved = 0;               // rows whose status does not begin with "OK"
    mutable QHash<QString, QString> m_byName; // lower-cased symbol name -> lib id, built once
};
