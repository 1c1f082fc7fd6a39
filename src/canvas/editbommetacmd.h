#pragma once

#include <QString>
#include <QUndoCommand>

#include "symbols/custompart.h"

class CustomPartStore;
class Project;

// The field of a BOM metadata entry that EditBomMetaCmd edits. Other values name no field.
enum BomMetaField : int {
    BomFootprint = 0,
    BomMpn = 1,
    BomNotes = 2,
    BomDescription = 3,
    BomDatasheet = 4,
    BomManufacturerId = 5,
};

// "Footprint", "MPN", "Notes", "Description", "Datasheet", "Mfr ID"; empty for any other value.
QString bomFieldLabel(int field);

// Whether setting `field` of the entry under `key` to `newText` changes the document: the text
// differs from the field's, or there is no entry yet and the text is not empty.
bool bomMetaEditChanges(const Project& project, const QString& key, int field, const QString& newText);

// Sets one field of the BOM metadata entry under a part key, creating the entry when missing.
// Undo puts the old text back, or removes the entry again when redo created it.
class EditBomMetaCmd : public QUndoCommand
{
public:
    static constexpr int Id = 8;

    EditBomMetaCmd(Project* project, const QString& key, int field, const QString& newText,
                   QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;
    int id() const override { return Id; }

private:
    Project* project = nullptr;
    QString key;
    int field = BomFootprint;
    QString newText;
    bool existed = false;
    QString oldText;
};

// Sets one catalogue field of a stored part (CustomPart::footprint, manufacturerId, website,
// datasheet or description), making the part when the store lacks it, and saves the store. Undo
// puts the old text back (or removes the part redo made) and saves again. A BOM panel edit pairs it
// with the EditBomMetaCmd of every entry the part's components are read by, so that the store,
// those entries and what the panel shows agree after redo and undo alike.
class EditStoredPartCmd : public QUndoCommand
{
public:
    EditStoredPartCmd(Project* project, CustomPartStore* store, const QString& mpn, QString CustomPart::*field,
                      const QString& newText, QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;

    // Whether redo changes the store.
    bool changes() const;

private:
    Project* project = nullptr;
    CustomPartStore* store = nullptr;
    QString mpn;
    QString CustomPart::*field = nullptr;
    QString newText;
    bool existed = false;
    CustomPart oldPart;
};
