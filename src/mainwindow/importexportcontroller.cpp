/*
 * Carries drawings into and out of the open project. An import reads a file into a Project of its
 * own and passes it to landImport(), which lets ImportLanding ask for the destination through
 * chooseDestination() and then fits the view and reports. An export copies one sheet into a
 * separate Project and either writes it as a new file or joins it with what the target file
 * already holds. Export names and the choices of a failed export are kept per project path, with
 * the empty path for an unsaved document.
 */
#include "mainwindow/importexportcontroller.h"

#include "canvas/schematicscene.h"
#include "canvas/schematicview.h"
#include "io/importpreparation.h"
#include "io/kicadexportcheck.h"
#include "io/schematicformat.h"
#include "mainwindow/exportschematicdialog.h"
#include "mainwindow/importdestinationdialog.h"
#include "mainwindow/projectcontroller.h"
#include "model/netjoin.h"
#include "model/netlistload.h"
#include "model/project.h"
#include "model/warninglines.h"
#include "panels/symbolpalettedock.h"
#include "panels/weburl.h"
#include "session/exportfolder.h"
#include "session/importlanding.h"
#include "session/projectsession.h"
#include "symbols/custompartstore.h"
#include "symbols/libraryworkspace.h"
#include "symbols/symbollibrary.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

namespace {

constexpr int kStatusMs = 5000;

} // namespace

ImportExportController::ImportExportController(QMainWindow* window, ProjectSession& session,
                                               ProjectController& projects, SchematicView* view,
                                               SymbolPaletteDock* palette)
    : m_window(window)
    , m_session(session)
    , m_projects(projects)
    , m_view(view)
    , m_palette(palette)
    , m_landing(std::make_unique<ImportLanding>(session))
{
    // ImportLanding asks for the destination through this callback, so it is set before any
    // command can start an import. Capturing `this` holds because the controller owns the landing.
    m_landing->chooseDestination = [this](const QStringList& names, const QString& name, ImportDestination* choice) {
        return chooseDestination(names, name, choice);
    };
    if (QMenu* menu = projects.importMenu()) {
        m_importNetlist = new QAction(tr("Netlist &JSON..."), menu);
        // On an empty menu value(0) is null, and insertAction() then appends instead of inserting
        // before the first entry.
        menu->insertAction(menu->actions().value(0), m_importNetlist);
        connect(m_importNetlist, &QAction::triggered, this, &ImportExportController::importNetlistJson);
        // One entry per schematic format, before the BOM entries.
        for (const SchematicReader* reader : schematicReaders()) {
            auto* action = new QAction(importMenuText(*reader), menu);
            menu->insertAction(projects.importBomAction(), action);
            // The reader is captured by pointer, so the object behind it must live as long as the
            // menu entry.
            connect(action, &QAction::triggered, this, [this, reader] { importSchematic(*reader); });
        }
    }
    if (QAction* exportAction = projects.exportSchematicAction()) {
        exportAction->setEnabled(true);
        connect(exportAction, &QAction::triggered, this, &ImportExportController::exportSchematic);
    }
    // The names an unsaved document was exported under go with it: to its file when it is saved,
    // nowhere when another document takes its place.
    connect(&session, &ProjectSession::saved, this, [this](const QString& path) {
        // Names move from the empty key to the new path only when that path has none yet; a file
        // with names of its own keeps them.
        if (m_exportNames.contains(QString()) && !m_exportNames.contains(path))
            m_exportNames.insert(path, m_exportNames.take(QString()));
    });
    connect(&session, &ProjectSession::projectReplaced, this, [this] { m_exportNames.remove(QString()); });
}

// Defined here because the header only declares ImportLanding, and the unique_ptr needs the
// complete type to delete it.
ImportExportController::~ImportExportController() = default;

bool ImportExportController::chooseDestination(const QStringList& sheetNames, const QString& defaultName,
                                               ImportDestination* choice)
{
    ImportDestinationDialog dialog(sheetNames, defaultName, m_window);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The choice is filled in only after OK; on Cancel the caller's struct stays as it was.
    choice->mode = dialog.mode();
    choice->targetSheet = dialog.targetSheetIndex();
    choice->newSheetName = dialog.newSheetName();
    return true;
}

QString ImportExportController::askForFile(const QString& caption, const QString& filter)
{
    // The first request starts in the project's last open folder; later ones start where the last
    // file was picked. Cancelling leaves the folder as it was.
    if (m_lastDir.isEmpty())
        m_lastDir = m_projects.lastOpenDir();
    const QString path = QFileDialog::getOpenFileName(m_window, caption, m_lastDir, filter);
    if (!path.isEmpty())
        m_lastDir = QFileInfo(path).absolutePath();
    return path;
}

void ImportExportController::fitView()
{
    const Project* project = m_session.project();
    if (!m_view || !project)
        return;
    // The drawing itself, not the page frame and grid the scene also holds.
    QRectF bounds;
    // Each point counts as a 1 x 1 rectangle because united() ignores a null one, so a point
    // without size would not widen the bounds. A single part without pins at (100, 50) gives a
    // shown area from (0, -50) to (201, 151) once the margin of 100 is added.
    const auto take = [&](const QPointF& p) { bounds = bounds.united(QRectF(p, QSizeF(1, 1))); };
    for (const Component& c : project->components) {
        take(c.xy);
        for (const ComponentPin& pin : c.pins)
            take(pin.wireXy);
    }
    for (const Net& net : project->nets)
        for (const QList<QPointF>& line : net.segments)
            for (const QPointF& p : line)
                take(p);
    // A project without parts and wires leaves the bounds null; the view then stays where it is
    // and only the scale is announced.
    if (!bounds.isNull()) {
        const QRectF shown = bounds.adjusted(-100, -100, 100, 100);
        // The view cannot scroll past the scene's rectangle.
        if (QGraphicsScene* scene = m_view->scene(); scene && !scene->sceneRect().contains(shown))
            scene->setSceneRect(scene->sceneRect().united(shown));
        m_view->fitInView(shown, Qt::KeepAspectRatio);
    }
    // fitInView() changes the view's transform directly, so listeners are told the resulting scale
    // here.
    emit m_view->zoomChanged(m_view->currentScale());
}

bool ImportExportController::landImport(Project* importSet, const QString& importName, const QString& title)
{
    QString error;
    // The title is set only while runImport() runs and cleared on every outcome, so it cannot
    // carry over into a later import.
    m_landing->importTitle = title;
    const ImportOutcome outcome = m_landing->runImport(importSet, importName, QString(), &error);
    m_landing->importTitle.clear();
    // Any outcome but Done ends the import here, but a box appears only for a failure that comes
    // with a text; other outcomes end silently.
    if (outcome != ImportOutcome::Done) {
        if (outcome == ImportOutcome::Failed && !error.isEmpty())
            QMessageBox::warning(m_window, title, error);
        return false;
    }
    fitView();
    // The canvas settles its scene rectangle once the rebuilt sheet is laid out; fit again then.
    QTimer::singleShot(0, this, &ImportExportController::fitView);
    m_window->statusBar()->showMessage(m_landing->statusText(), kStatusMs);
    // At most one of these two boxes appears: parts outside the page take precedence, and the
    // merge notes are shown only when every part is on the page.
    if (m_landing->partsOutsidePage() > 0) {
        QMessageBox::warning(m_window, title,
                             tr("Imported, but not every part is on the page: %1.").arg(m_landing->notes()));
    } else if (const QString merged = m_landing->mergeNotes(); !merged.isEmpty()) {
        QMessageBox::information(m_window, title, tr("Merged into the sheet; what the merge changed:\n%1").arg(merged));
    }
    // Checked apart from the boxes above, since symbols can stay unsaved whichever of them was
    // shown. The text also goes to the warning output, where it outlasts the box.
    if (const QString unsaved = m_landing->unsavedSymbols(); !unsaved.isEmpty()) {
        writeWarningLines(unsaved);
        QMessageBox::warning(m_window, title, unsaved);
    }
    return true;
}

void ImportExportController::importNetlistJson()
{
    const QString title = tr("Import Netlist JSON");
    const QString path = askForFile(tr("Import phase3 netlist (JSON)"), tr("Netlist JSON (*.netlist.json *.json)"));
    if (path.isEmpty())
        return;
    m_projects.rememberFolder(path);
    Project importSet;
    QString error;
    QString warning;
    // An error ends the import before anything reaches the project; a warning is shown and the
    // import goes on.
    if (!loadNetlistJson(path, importSet, &error, &warning)) {
        QMessageBox::warning(m_window, title, error);
        return;
    }
    if (!warning.isEmpty())
        QMessageBox::warning(m_window, title, warning);
    // Snapping is done while the import is still a set of its own, so this call does not touch
    // what already lies on the sheet.
    ProjectSession::snapToGrid(&importSet, 0.0);
    landImport(&importSet, QFileInfo(path).completeBaseName(), title);
}

void ImportExportController::importSchematic(const SchematicReader& reader)
{
    const QString title = tr("Import %1").arg(reader.fileTypeName());
    const QString path = askForFile(title, fileFilter(reader) + tr(";;All files (*)"));
    if (path.isEmpty())
        return;
    Project importSet;
    QString message;
    QString notes;
    // The given reader supplies only the title and the file filter. The file is read by path, so
    // one picked under "All files" need not be of this reader's type.
    if (!m_landing->readSchematic(path, &importSet, &notes, &message)) {
        QMessageBox::warning(m_window, title, tr("Could not import the schematic:\n%1").arg(message));
        return;
    }
    if (!notes.isEmpty())
        QMessageBox::information(m_window, title, notes);
    // The file may have brought symbols, or the import made some for parts without one.
    if (m_palette && m_session.library())
        m_palette->setSymbolLibrary(m_session.library());
    landImport(&importSet, QFileInfo(path).completeBaseName(), title);
}

// Works on a copy of one sheet, so what the merge renames or moves never reaches the open project.
// The road splits once the target path is known: a plain write, or reading the existing file and
// writing both together. Each early return after the dialog was accepted keeps the choices for the
// next try.
void ImportExportController::exportSchematic()
{
    const QString title = tr("Export Schematic");
    Project* project = m_session.project();
    if (!project) {
        QMessageBox::information(m_window, title, tr("No project loaded."));
        return;
    }
    // The sheets must exist before their names are listed, because the dialog's sheet index is
    // later used on project->sheets.
    m_session.ensureSheets();
    QStringList names;
    for (const SheetEntry& sheet : std::as_const(project->sheets))
        names.append(sheet.name);
    ExportSchematicDialog dialog(names, project->currentSheet, QFileInfo(project->netlistPath).completeBaseName(),
                                 ExportFolder::startFolder(m_session.projectPath(), m_projects.lastOpenDir()),
                                 m_window);
    dialog.setLastNames(m_exportNames.value(m_session.projectPath()));
    // The choices come back only for the document they were made in; after switching to another
    // project they are held but not offered.
    if (m_failedExport && m_failedExportDocument == m_session.projectPath())
        dialog.restoreChoices(*m_failedExport);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The name is noted before anything is written, so a failed export is remembered too. The key
    // is the sheet's name, so sheets of equal name share one entry.
    if (!dialog.baseName().isEmpty())
        m_exportNames[m_session.projectPath()].insert(dialog.sheetName(), dialog.baseName());
    // Every road below that does not end in a written file leaves these for the next try.
    m_failedExport = dialog.choices();
    m_failedExportDocument = m_session.projectPath();
    const QString format = dialog.format();
    const QString outDir = dialog.outputFolder();
    const QString baseName = dialog.baseName();
    const auto warn = [&](const QString& text) { QMessageBox::warning(m_window, title, text); };
    if (outDir.isEmpty() || baseName.isEmpty()) {
        warn(tr("Output dir and name are required."));
        return;
    }
    // The active sheet is edited in the project's own fields. Storing it first brings its entry in
    // project->sheets up to date; without this, exporting it by index would write an older state.
    project->storeActiveSheet();
    Project sheet;
    const int index = dialog.sheetIndex();
    // An index outside the list, such as -1, means the active sheet, which is read from the
    // project's own fields instead of an entry.
    if (index >= 0 && index < project->sheets.size()) {
        const SheetEntry& entry = project->sheets.at(index);
        sheet.components = entry.components;
        sheet.nets = entry.nets;
        sheet.bomMeta = entry.bomMeta;
        sheet.textAnnotations = entry.textAnnotations;
        sheet.uuid = entry.uuid;
        sheet.image = entry.image;
        sheet.imagePath = entry.imagePath;
    } else {
        sheet.components = project->components;
        sheet.nets = project->nets;
        sheet.bomMeta = project->bomMeta;
        sheet.textAnnotations = project->textAnnotations;
        sheet.uuid = project->uuid;
        sheet.image = project->image;
        sheet.imagePath = project->imagePath;
    }
    // These values belong to the whole project and not to a sheet entry, so they are taken from it
    // in both cases.
    sheet.netlistPath = project->netlistPath;
    sheet.nextAnonNetId = project->nextAnonNetId;
    sheet.pageSize = project->pageSize;
    sheet.titleBlock = project->titleBlock;

    const SchematicWriter& writer = dialog.writer();
    LibraryWorkspace& libraries = m_session.libraries();
    // ensureCustomParts() comes before partStore() is used, an order that the library commands
    // keep as well.
    libraries.ensureCustomParts();
    libraries.partStore().load();
    QString error;
    const QString target = QDir(outDir).filePath(baseName + writer.suffix());
    QString changes;
    // Asking for a merge when the target does not exist yet is no error; it becomes a plain write.
    if (!dialog.merge() || !QFileInfo::exists(target)) {
        if (!writer.write(sheet, m_session.library(), &libraries.partStore(), outDir, baseName, &error, &changes)) {
            // The spot is looked up before the warning opens, so that the canvas already shows it
            // behind the box and the text can mention it.
            const bool shown = showRefusedSpot(sheet, writer, index);
            warn(tr("%1 export failed: %2").arg(writer.programName(), error) +
                 (shown ? tr("\n\nThe spot is shown and selected on the canvas.") : QString()));
            return;
        }
        ExportFolder::remember(outDir, m_session.projectPath());
        // Only a written file drops the kept choices; the merge road does the same at its end.
        m_failedExport.reset();
        m_window->statusBar()->showMessage(tr("Exported schematic to %1").arg(outDir), kStatusMs);
        showExported(target, QString(), writer.writeNotes(sheet, m_session.library()), changes);
        return;
    }

    // Merge into the existing file: read it, rename what collides, write the union.
    Project existing;
    SymbolLibrary embedded;
    QString notes;
    // The reader is picked from the target's path. A format that can be written but has no reader
    // ends here, and the file stays untouched.
    const SchematicReader* reader = schematicReaderFor(target);
    if (!reader || !reader->read(target, existing, &embedded, &error, &notes)) {
        warn(tr("Merge failed: could not read existing target\n%1\n\n%2").arg(target, error));
        return;
    }
    Project incoming;
    incoming.components = sheet.components;
    // The file's parts keep data of their own under their rows (numbered by their place in the
    // file); the sheet's parts keep theirs under their BOM keys and must not take a row's.
    for (Component& c : incoming.components)
        c.detIndex = -1;
    incoming.nets = sheet.nets;
    incoming.bomMeta = sheet.bomMeta;
    // The sheet lands clear of the file's drawing: a part or wire on top of another would join
    // their nets.
    if (const QPointF spot = freeSpotBelow(existing); !spot.isNull())
        moveDrawingTo(incoming, spot);
    // Both by the names they carry, so that their nets of one power name become one.
    existing.assignNetNames();
    incoming.assignNetNames();
    // Collisions between the two sets are settled before they are joined: the parts, nets and BOM
    // entries appended below are already the adjusted ones. Appending first would mix equal names
    // of both sides beyond telling apart.
    mergeProjectInto(existing, incoming);
    Project merged = existing;
    merged.components.append(incoming.components);
    // Power nets the file already has take the sheet's pins: one net of one name, as KiCad reads it.
    appendJoiningByName(merged.nets, incoming.nets);
    // Under an equal key the file's BOM entry wins; the sheet adds only keys the file does not
    // have.
    for (auto it = incoming.bomMeta.constBegin(); it != incoming.bomMeta.constEnd(); ++it) {
        if (!merged.bomMeta.contains(it.key()))
            merged.bomMeta.insert(it.key(), it.value());
    }
    // The symbols embedded in the file go in first, and the session's library fills only the ids
    // still missing. If both hold Device:R, the file's version is written, so its existing parts
    // keep their look.
    SymbolLibrary writeLibrary;
    for (const auto& [id, symbol] : embedded.symbols().asKeyValueRange())
        writeLibrary.insert(id, symbol);
    if (const SymbolLibrary* own = m_session.library()) {
        for (const auto& [id, symbol] : own->symbols().asKeyValueRange()) {
            if (!writeLibrary.find(id))
                writeLibrary.insert(id, symbol);
        }
    }
    // The user's file is rewritten in place: keep what it held.
    const QString backup = target + QStringLiteral(".bak");
    // QFile::copy() refuses to overwrite, so an older backup has to go first. One backup is kept,
    // holding the file as it was before this merge.
    QFile::remove(backup);
    if (!QFile::copy(target, backup)) {
        warn(tr("%1 merge export failed: %2").arg(writer.programName(), tr("could not keep a copy at %1").arg(backup)));
        return;
    }
    // The backup stands before the write begins, so after a failure the earlier content can still
    // be taken from it.
    if (!writer.write(merged, &writeLibrary, &libraries.partStore(), outDir, baseName, &error, &changes)) {
        warn(tr("%1 merge export failed: %2").arg(writer.programName(), error));
        return;
    }
    ExportFolder::remember(outDir, m_session.projectPath());
    m_failedExport.reset();
    m_window->statusBar()->showMessage(tr("Merged schematic into %1").arg(target), kStatusMs);
    // The merge passes on the reader's notes, because what was not read from the old file is also
    // absent from the rewritten one. The plain export has no such notes.
    showExported(target, notes, writer.writeNotes(merged, &writeLibrary), changes);
}

void ImportExportController::showExported(const QString& path, const QString& readerNotes, const QString& writerNotes,
                                          const QString& changes)
{
    QString text = tr("Schematic exported successfully.\n\nSaved to:\n%1").arg(path);
    if (!writerNotes.isEmpty())
        text += tr("\n\n%1").arg(writerNotes);
    // Every place is named; past a screenful the rest are under Show Details.
    constexpr int kShownPlaces = 12;
    // Splitting an empty string would give a list with one empty entry and so announce a change
    // that does not exist.
    const QStringList places = changes.isEmpty() ? QStringList() : changes.split(QLatin1Char('\n'));
    if (!places.isEmpty()) {
        text += tr("\n\nWhat the file draws differently from the sheet:\n%1")
                    .arg(places.mid(0, kShownPlaces).join(QLatin1Char('\n')));
        // With 15 places the text names 12 and says that 3 more are listed.
        if (places.size() > kShownPlaces)
            text += tr("\n... and %n more, listed under Show Details.", nullptr, int(places.size()) - kShownPlaces);
    }
    if (!readerNotes.isEmpty())
        text += tr("\n\nWhat the existing file held that was not read:\n%1").arg(readerNotes);
    QMessageBox box(QMessageBox::Information, tr("Export Schematic"), text, QMessageBox::Ok, m_window);
    // The details hold the complete list, including the places already named in the text.
    if (places.size() > kShownPlaces)
        box.setDetailedText(changes);
    QPushButton* open = box.addButton(tr("Open Folder"), QMessageBox::ActionRole);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    // The folder is opened only after the box has closed, and it is the one that holds the written
    // file.
    if (box.clickedButton() == open)
        openLocalFolder(QFileInfo(path).absolutePath());
}

// The writer reports its refusal only as text, so the fault is looked for again in the same
// exported copy to get its position. Without a fault, as when writing failed for some other
// reason, nothing on the canvas changes.
bool ImportExportController::showRefusedSpot(const Project& sheet, const SchematicWriter& writer, int sheetIndex)
{
    const Project* project = m_session.project();
    auto* scene = m_view ? qobject_cast<SchematicScene*>(m_view->scene()) : nullptr;
    // Only the sheet on the canvas can be shown.
    if (writer.formatId() != QLatin1String("kicad") || !scene || !project ||
        (sheetIndex >= 0 && sheetIndex != project->currentSheet))
        return false;
    const std::optional<KicadConnectivityFault> fault = kicadExportFault(sheet, m_session.library());
    if (!fault)
        return false;
    scene->clearSelection();
    // A square of 6 x 6 units centred on the fault: for (100, 50) it spans 97 to 103 and 47 to 53.
    // It also catches items that end slightly beside the point.
    const QRectF spot(fault->at - QPointF(3.0, 3.0), QSizeF(6.0, 6.0));
    for (QGraphicsItem* item : scene->items(spot, Qt::IntersectsItemShape)) {
        // Items that cannot be selected are passed over, so only what the user can act on is
        // highlighted.
        if (item->flags() & QGraphicsItem::ItemIsSelectable)
            item->setSelected(true);
    }
    // Zooms in to a scale of at least 2.0 but never out: 0.5 becomes 2.0, while 3.0 stays.
    m_view->zoomCenteredOn(fault->at, std::max(m_view->currentScale(), 2.0));
    return true;
}
