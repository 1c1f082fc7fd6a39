#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointF>

#include <functional>

class Project;
class ProjectSession;
class SchematicScene;
class SymbolLibrary;

// Copy and paste of placed components through the system clipboard, between sheets, projects
// and running editors. Only components travel (class, value, symbol, orientation, position and
// their BOM line's footprint, MPN, description and datasheet); wires, nets and texts do not.
class ComponentClipboard : public QObject
{
    Q_OBJECT
public:
    static const char* const MimeType;

    // `cursor` gives the scene position a paste lands on.
    ComponentClipboard(ProjectSession& session, SchematicScene* scene, std::function<QPointF()> cursor,
                       QObject* parent = nullptr);

    // The clipboard text for components `indices` of `project` (those in range, in that order).
    static QByteArray encode(const Project& project, const QList<int>& indices);

    // Copies the selected components; nothing without a selection.
    void copySelection();
    // Places the clipboard's components around the cursor, each with a fresh reference, as one
    // undo step. Returns the number placed.
    int pasteAtCursor();

private:
    ProjectSession& m_session;
    SchematicScene* m_scene;
    std::function<QPointF()> m_cursor;
};
