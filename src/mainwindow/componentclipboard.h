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
// and running editors. Only components travel, each with the part's own data (class, value,
// symbol, orientation, position; the MPN, footprint, description, datasheet, maker and web page
// of its own BOM entry, else of its class and value's; its own part number, fields, voltage,
// device name and fitting mark); wires, nets and texts do not.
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
