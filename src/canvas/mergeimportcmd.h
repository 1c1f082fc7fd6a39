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
// it does not have yet, as one undo step. Undo removes exactly what redo appended.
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
    int firstNetIndex() const { return firstNet; }

private:
    Project* project = nullptr;
    QList<Component> components;
    QList<Net> nets;
    QMap<QString, BomMeta> bomMeta;
    int firstComponent = -1;
    int firstNet = -1;
    QMap<QString, BomMeta> replacedMeta;
    QMap<QString, bool> metaExisted;

    // The sheet's own net names as they were before redo renamed nets, so undo restores them
    // exactly instead of naming afresh (which would spend anonymous net numbers).
    QStringList savedNetNames;
    QList<QStringList> savedPinNets;
    int savedNextAnonNetId = 1;
    bool namesSaved = false;
};
