#pragma once

#include <QString>
#include <QUndoCommand>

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
