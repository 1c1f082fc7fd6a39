#pragma once

#include <QObject>
#include <QString>

#include <memory>

class ImportLanding;
class Project;
class ProjectController;
class ProjectSession;
class QAction;
class QMainWindow;
class SchematicView;
class SymbolPaletteDock;
struct ImportDestination;

// The window's imports of netlist JSON documents and other programs' schematics (KiCad, LTspice,
// SPICE netlists) into the open project through the destination dialog, and the export dialog (KiCad 8 or Altium).
// It takes over the File menu's import and export entries that ProjectController lays out.
class ImportExportController : public QObject
{
    Q_OBJECT
public:
    ImportExportController(QMainWindow* window, ProjectSession& session, ProjectController& projects,
                           SchematicView* view, SymbolPaletteDock* palette);
    ~ImportExportController() override;

    QAction* importNetlistAction() const { return m_importNetlist; }
    QAction* importLtspiceAction() const { return m_importLtspice; }
    QAction* importSpiceAction() const { return m_importSpice; }
    ImportLanding& landing() const { return *m_landing; }

    // ---- Commands ----
    void importNetlistJson();
    void importKicadSchematic();
    void importLtspiceSchematic();
    void importSpiceNetlist();
    void exportSchematic();

    // The import road from a read import set on; reports failures in a box titled `title`.
    // Returns true when it landed.
    bool landImport(Project* importSet, const QString& importName, const QString& title);

private:
    bool chooseDestination(const QStringList& sheetNames, const QString& defaultName, ImportDestination* choice);
    QString askForFile(const QString& caption, const QString& filter);
    void importLtspiceFile(const QString& caption, const QString& filter, const QString& title);
    void showExported(const QString& path, const QString& readerNotes);
    void fitView();

    QMainWindow* m_window;
    ProjectSession& m_session;
    ProjectController& m_projects;
    SchematicView* m_view;
    SymbolPaletteDock* m_palette;
    std::unique_ptr<ImportLanding> m_landing;
    QAction* m_importNetlist = nullptr;
    QAction* m_importLtspice = nullptr;
    QAction* m_importSpice = nullptr;
    QString m_lastDir;
};
