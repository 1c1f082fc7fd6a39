#pragma once

#include "model/bommeta.h"
#include "symbols/custompart.h"

#include <QList>
#include <QPair>
#include <QString>

class Project;

// What the symbol editor asks of the main window it works for: the open document, the part
// store, and the updates that follow a save or a price choice. The editor calls these only
// while it is attached to a main window (SymbolEditor::setHost); each does nothing when its
// preconditions are missing and reports nothing back except where a result is given.
class SymbolEditorHost
{
public:
    // The part texts of the editor's form, trimmed, as a save hands them on.
    struct PartFields
    {
        QString footprint;
        QString description;
        QString datasheet;
        QString manufacturerId;
        QString value;
        QString voltage;
    };

    virtual ~SymbolEditorHost() = default;

    // ---- Reading ----
    // The open document; null when none is open.
    virtual const Project* document() const = 0;
    // Where a save aimed at `path` goes: a library shipped with the program is never written, its
    // symbols are saved to the user's library of the same name, which overrides them.
    virtual QString writableLibraryFile(const QString& path) const { return path; }
    // A copy of the stored part of the trimmed MPN; a default part when there is none.
    virtual CustomPart customPartFor(const QString& mpn) = 0;

    // ---- After a save, in this order ----
    // Gather the component edits of one save into one undo step (used when the save moves the
    // bound component to another symbol).
    virtual void beginSaveStep(const QString& text) { Q_UNUSED(text); }
    virtual void endSaveStep() { }
    // Points the component at the library symbol `libId` (which the library holds), as an undo
    // step, keeping its class.
    virtual void rebindComponent(const QString& reference, const QString& libId)
    {
        Q_UNUSED(reference);
        Q_UNUSED(libId);
    }
    // Replaces the pin (name, number) list of the stored part of `mpn`, when there is one.
    virtual void updateStoredPartForSymbol(const QString& mpn, const QList<QPair<QString, QString>>& pins) = 0;
    // Creates the stored part of `mpn` when missing (drawn with the symbol `libId`) and
    // overwrites its fields that are given (not empty).
    virtual void writeStoredPartFields(const QString& mpn, const PartFields& fields, const QString& libId) = 0;
    // Carries a voltage to every placed instance of the symbol, on every sheet (no undo).
    virtual void applySavedSymbolToComponents(const QString& libId, const QString& voltage) = 0;
    // Keeps the bound component the part `mpn` (its MPN when the editor opened) once the save
    // stored that part or changed what its MPN is read from (a move to a copy of its symbol):
    // the number becomes the component's own, with its BOM data beside it, as one undo step.
    // Nothing when it is its own already, or `mpn` is empty.
    virtual void holdPartNumber(const QString& reference, const QString& mpn)
    {
        Q_UNUSED(reference);
        Q_UNUSED(mpn);
    }
    // The form's values to the bound component's BOM data, as one undo step.
    virtual void applyEditorMetaToComponent(const QString& reference, const PartFields& fields) = 0;
    // Gives the bound component the prefix, keeping its number where it can; returns its
    // reference afterwards.
    virtual QString applyRefdesPrefixFromEditor(const QString& reference, const QString& prefix) = 0;
    // Class and label settings to the bound component, as one undo step. `labelSide` is a
    // TextAnchor value, -1 to keep the component's.
    virtual void applyEditorTransformToComponent(const QString& reference, const QString& cls, bool showReference,
                                                 bool showValue, int labelSide, double labelDistanceMm) = 0;
    // Makes sure the library has its part-store file.
    virtual void registerPartLibrary(const QString& library) = 0;
    // Re-reads a library file into the loaded library.
    virtual void reloadLibraryFile(const QString& path) = 0;
    // The symbol's label layout to every placed instance whose labels were not laid out by hand.
    virtual void rebindComponentsToSavedSymbol(const QString& libId) = 0;
    // Redraws the schematic and the symbol palette.
    virtual void refreshAfterSymbolSave() = 0;

    // ---- Library ----
    // Deletes the library symbol `libId` from its file, the loaded library and the part store,
    // asking the user first and reporting its own failures; true when it was deleted.
    virtual bool deleteSymbolFromLibrary(const QString& libId) = 0;

    // ---- Price comparison ----
    // The offers (or the chosen supplier) into the BOM data of the bound component (no undo).
    virtual void applyBomPriceSnapshots(const QString& reference, const QList<PriceSnapshot>& snapshots) = 0;
    virtual void applyBomPriceSource(const QString& reference, const QString& source, const QString& website) = 0;
    // Price source, website and offers (each only when given) into the stored part of `mpn`.
    virtual void storePartPriceSnapshot(const QString& mpn, const QString& source, const QString& website,
                                        const QList<PriceSnapshot>& snapshots) = 0;
};
