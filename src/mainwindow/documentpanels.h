#pragma once

#include <QObject>

class BomDock;
class ProjectSession;
class PropertyDock;
class SchematicScene;

// Keeps the BOM and properties panels on a session's document: hands them every new document
// and sheet, refreshes them after each edit and when the library upkeep asks, and follows the
// canvas selection (the properties panel shows it; the BOM shows a lone selected component).
// Either panel may be null; both must outlive this object.
class DocumentPanels : public QObject
{
    Q_OBJECT
public:
    DocumentPanels(ProjectSession& session, SchematicScene* scene, BomDock* bomDock, PropertyDock* propertyDock);

private:
    void showDocument(bool present);
    void refresh(bool geometryOnly);
    void followSelection(int count);

    ProjectSession& m_session;
    SchematicScene* m_scene;
    BomDock* m_bomDock;
    PropertyDock* m_propertyDock;
};
