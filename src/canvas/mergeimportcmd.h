#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUndoCommand>

#include "model/bommeta.h"
#include "model/component.h"
#include "model/net.h"

class Project;

// Appends an imported sheet's components and nets to the open sheet and adds the BOM entries
// it does not have yet, as one undo step. A net whose name the sheet holds already joins the
// sheet's net of that name (the merge renamed every other name that collided), so that the sheet
// never holds two nets of one name. Undo puts the sheet back exactly as redo found it.
class MergeImportCmd : public QUndoCommand
{
public:
    static constexpr int Id = 22;

    MergeImportCmd(Project* project, QList<Component> components, QList<Net> nets, QMap<QString, BomMeta> bomMeta,
                   const QString& text, QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;
    int id() const override { return Id; }

    int firstComponentIndex() const { return firstComponent; }
    // The uuid of the KiCad sheet the merged content was read from: an empty sheet without a
    // uuid of its own takes it, as if the sheet had been read.
    void setSheetUuid(const QString& uuid) { sheetUuid = uuid; }

private:
    Project* project = nullptr;
    QList<Component> components;
    QList<Net> nets;
    QMap<QString, BomMeta> bomMeta;
    QString sheetUuid;
    QString savedUuid;
    int firstComponent = -1;
    QMap<QString, BomMeta> replacedMeta;
    QMap<QString, bool> metaExisted;

    // The sheet's own nets and pin nets as they were before redo joined and renamed nets, so
    // that undo restores them exactly instead of naming afresh (which would spend anonymous net
    // numbers).
    QList<Net> savedNets;
    QList<QStringList> savedPinNets;
    int savedNextAnonNetId = 1;
    bool saved = false;
};
