#pragma once

#include <QList>
#include <QUndoCommand>

#include "model/textannotation.h"

class Project;

// Removes text annotations by index; undo puts each back at its old index.
class DeleteTextAnnotationsCmd : public QUndoCommand
{
public:
    static constexpr int Id = 32;

    // Indices not below the annotation count are ignored.
    DeleteTextAnnotationsCmd(Project* project, QList<int> indices, QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;
    int id() const override { return Id; }

private:
    Project* project = nullptr;
    // (index, annotation) ascending by index, as they stood before redo.
    QList<QPair<int, TextAnnotation>> removed;
};
