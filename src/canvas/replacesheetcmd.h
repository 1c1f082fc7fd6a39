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
// one undo step; undo brings the old ones back, backdrop included. Text annotations stay. The
// old content is taken on the first redo, so constructing the command changes nothing.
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
    void setSheetUuid(const QString& uuid) { incoming.uuid = uuid; }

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
    void install(const Content& content);

    Project* project = nullptr;
    Content incoming;
    bool captured = false;
    Content old;
};
