#pragma once

#include "mainwindow/exportschematicdialog.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class ImportLanding;
class Project;
class ProjectController;
class ProjectSession;
class SchematicWriter;
class QAction;
class QMainWindow;
class SchematicReader;
class SchematicView;
class SymbolPaletteDock;
struct ImportDestination;

// The window's imports of netlist JSON documents and other programs' schematics (one File menu
// entry per schematic reader) into the open project through the destination dialog, and the
// export dialog (one format per schematic writer). It adds the import entries to the menu that
// ProjectController lays out and takes over its export entry.
class ImportExportController : public QObject
{
    Q_OBJECT
public:
    ImportExportController(QMainWindow* window, ProjectSession& session, ProjectController& projects,
                           SchematicView* view, SymbolPaletteDock* palette);
    ~ImportExportController() override;

    QAction* importNetlistAction() const { return m_importNetlist; }
    ImportLanding& landing() const { return *m_landing; }

    // ---- Commands ----
    void importNetlistJson();
    // Asks for a file of the reader's type and imports it (read by the reader its suffix picks).
    void importSchematic(const SchematicReader& reader);
    void exportSchematic();

    // The import road from a read import set on; reports failures in a box titled `title`.
    // Returns true when it landed.
    bool landImport(Project* importSet, const QString& importName, const QString& title);

private:
    bool chooseDestination(const QStringList& sheetNames, const QString& defaultName, ImportDestination* choice);
    QString askForFile(const QString& caption, const QString& filter);
    void showExported(const QString& path, const QString& readerNotes, const QString& writerNotes,
                      const QString& changes);
    void fitView();
    // Where the KiCad writer refused `sheet` (exported from sheet `sheetIndex`, -1: the active
    // one) because the file would connect otherwise: centred on the canvas with what meets there
    // selected, when that sheet is the one shown. False when nothing could be shown.
    bool showRefusedSpot(const Project& sheet, const SchematicWriter& writer, int sheetIndex);

    QMainWindow* m_window;
    ProjectSession& m_session;
    ProjectController& m_projects;
    SchematicView* m_view;
    SymbolPaletteDock* m_palette;
    std::unique_ptr<ImportLanding> m_landing;
    QAction* m_importNetlist = nullptr;
    QString m_lastDir;
    // The choices of an export that failed, offered again by the next export of the same
    // document so that the user need not type folder and name anew; dropped by a success.
    std::optional<ExportSchematicDialog::Choices> m_failedExport;
    QString m_failedExportDocument; // the project file it was made from
    // The name each sheet was last exported under, by project file (empty: the unsaved document
    // open now), so that the next export offers it again.
    QHash<QString, QHash<QString, QString>> m_exportNames;
};
