#pragma once

#include <QImage>
#include <QList>
#include <QMap>
#include <QString>
#include <QUndoCommand>

#include "model/bommeta.h"
#include "model/component.h"
#include "model/net.h"

class Project;

// Replaces the open sheet's components, nets, BOM entries and backdrop with an import's, as
// one undo step; undo brings the old ones back, backdrop included. Text annotations stay. Redo
// and undo trade the sheet's content with the one the command holds, so constructing the command
// changes nothing, and the sheet never shares its lists with the command: the first edit after a
// replace does not copy every part of a large sheet.
class ReplaceSheetCmd : public QUndoCommand
{
public:
    static constexpr int Id = 27;

    // `backdrop` and `backdropPath` become the sheet's backdrop (a null image and an empty path
    // remove it). An empty text becomes "Replace sheet".
    ReplaceSheetCmd(Project* project, QList<Component> components, QList<Net> nets, QMap<QString, BomMeta> bomMeta,
                    QImage backdrop, QString backdropPath, const QString& text, QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;
    int id() const override { return Id; }

    // The uuid of the KiCad sheet the content was read from, which the sheet takes with it.
    void setSheetUuid(const QString& uuid) { held.uuid = uuid; }

private:
    struct Content
    {
        QList<Component> components;
        QList<Net> nets;
        QMap<QString, BomMeta> bomMeta;
        QImage backdrop;
        QString backdropPath;
        QString uuid;
    };
    // Puts the held content on the sheet and keeps the sheet's in its place.
    void trade();

    Project* project = nullptr;
    // The import's content until the first redo; then whatever the sheet is not showing.
    Content held;
    bool installed = false;
};
