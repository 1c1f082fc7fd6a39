#include "session/importlanding.h"

#include "model/partkeys.h"

#include "canvas/mergeimportcmd.h"
#include "canvas/replacesheetcmd.h"
#include "io/importplacement.h"
#include "io/importpreparation.h"
#include "io/ltspicefile.h"
#include "io/ltspiceimportfit.h"
#include "io/ltspiceschematicformat.h"
#include "io/schematicformat.h"
#include "model/componentclasses.h"
#include "model/gridsnap.h"
#include "model/netjoin.h"
#include "model/netlistload.h"
#include "model/pageframe.h"
#include "model/picturefile.h"
#include "model/project.h"
#include "session/projectsession.h"
#include "symbols/libraryworkspace.h"
#include "symbols/symbolfit.h"

#include <QFileInfo>

#include <QScopedValueRollback>
#include <QSet>
#include <QUndoStack>
#include <utility>

#include <numeric>

namespace {

const QString kFirstSheet = QStringLiteral("Sheet1");

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// A drawing whose numbers its project file could not hold (a part whose pins reach past the
// range a document holds) is refused before it lands, or it would be saved and never open again;
// false with the reason.
bool withinRange(const Project& importSet, QString* error)
{
    const DocumentBoundProblems problems = documentBoundProblems(importSet);
    if (!problems.texts.isEmpty()) {
        setError(error, QObject::tr("The drawing holds a text longer than a project can hold: %1").arg(problems.texts));
        return false;
    }
    if (problems.numbers.isEmpty())
        return true;
    setError(error, QObject::tr("The drawing reaches beyond what a project can hold: %1").arg(problems.numbers));
    return false;
}

// The page an import brings when the project's does not hold it: the import's page, or empty.
QString pageToGrowTo(const QString& imported, const QString& open)
{
    const QString page = normalizedPageSize(imported);
    if (page.isEmpty() || pageFrame(open).contains(pageFrame(page)))
        return QString();
    return page;
}

QStringList referencesOf(const QList<Component>& components)
{
    QStringList references;
    references.reserve(components.size());
    for (const Component& c : components)
        references.append(c.refdes);
    return references;
}

// What landed, counted as a reader of the BOM counts it: references (a multi-unit part is one,
// however many of its units were placed), its units when they are more, and power symbols apart.
QString landedCountText(const QList<Component>& components)
{
    QSet<QString> references;
    qsizetype unnamed = 0; // parts without a reference yet, each a part of its own
    qsizetype units = 0;
    qsizetype power = 0;
    for (const Component& c : components) {
        if (isPowerClass(c.cls) || isFlagClass(c.cls)) {
            ++power;
            continue;
        }
        ++units;
        if (c.refdes.trimmed().isEmpty())
            ++unnamed;
        else
            references.insert(c.refdes);
    }
    const qsizetype parts = references.size() + unnamed;
    QStringList counts;
    counts.append(parts == 1 ? QObject::tr("1 reference") : QObject::tr("%1 references").arg(parts));
    if (units != parts)
        counts.append(QObject::tr("%1 symbol units").arg(units));
    if (power > 0)
        counts.append(power == 1 ? QObject::tr("1 power symbol") : QObject::tr("%1 power symbols").arg(power));
    return counts.join(QStringLiteral(", "));
}

// The picture at `path`, turned as its metadata says; null when it cannot be taken.
QImage readBackdrop(const QString& path)
{
    return readBackdropPicture(path, kMaxBackdropPixels, nullptr);
}

} // namespace

ImportLanding::ImportLanding(ProjectSession& session)
    : m_session(session)
{ }

bool ImportLanding::readSchematic(const QString& path, Project* importSet, QString* notes, QString* error)
{
    const SchematicReader* reader = schematicReaderFor(path);
    if (!reader || !importSet) {
        setError(error, QObject::tr("Not a schematic this program reads: %1").arg(path));
        return false;
    }
    QString warning;
    const LtspiceFileKind ltspice = ltspiceFileKind(path);
    QStringList symbolNames;
    const bool read = ltspice == LtspiceFileKind::Schematic
        ? readLtspiceSchematic(path, *importSet, error, &warning, &symbolNames)
        : reader->read(path, *importSet, m_session.library(), error, &warning);
    if (!read)
        return false;
    if (notes)
        *notes = warning;
    if (ltspice == LtspiceFileKind::None) {
        // KiCad's connection grid, whatever grid the canvas shows: the file is read the same on
        // every machine.
        ProjectSession::snapToGrid(importSet, kConnectionGridMm);
    } else {
        // The drawing is put on the connection grid and its parts given their symbols here, once:
        // the KiCad file written from it then reads back as the same drawing.
        if (ltspice == LtspiceFileKind::Schematic) {
            fitLtspiceDrawingToGrid(*importSet);
            bindLtspiceSymbols(*importSet, symbolNames, m_session.libraries());
        } else {
            bindSpiceNetlistSymbols(*importSet, m_session.libraries());
        }
        moveDrawingTo(*importSet, QPointF(254.0, 254.0));
    }
    QString range;
    if (!withinRange(*importSet, &range)) {
        setError(error, QStringLiteral("%1: %2").arg(path, range));
        return false;
    }
    return true;
}

ImportOutcome ImportLanding::runImport(Project* importSet, const QString& importName, const QString& backdropPath,
                                       QString* error)
{
    m_notes.clear();
    m_mergeNotes.clear();
    m_unsavedSymbols.clear();
    m_outside = 0;
    m_laidOut.clear();
    m_laidOutOf = nullptr;
    const QScopedValueRollback<bool> running(m_running, true);
    if (!importSet) {
        setError(error, QObject::tr("Nothing to import."));
        return ImportOutcome::Failed;
    }
    // A window without a project takes the import into a new untitled one; its first save asks
    // where the project goes.
    if (!m_session.project())
        m_session.newProject();
    Project* open = m_session.project();
    // Before staging, which lists the parts by reference: two parts of one reference would be
    // taken for one.
    noteChanges(QObject::tr("Annotated %1 reference(s) that were not annotated or repeated another part's"),
                annotateReferences(*importSet));
    if (staging) {
        if (const ImportOutcome staged = staging(importSet, importName, error); staged != ImportOutcome::Done)
            return staged;
    }

    LibraryWorkspace& libraries = m_session.libraries();
    // Symbols picked from KiCad's installed libraries are read before anything looks them up.
    libraries.resolveSymbolsOf(importSet->components);
    libraries.ensureCustomParts();
    bindImportedSymbols(*importSet, libraries);
    seedPartsFromImport(*importSet, libraries.partStore());
    // The project has one page for all its sheets: an import on a larger page (A3, A2, its own
    // size) makes it the import's once it lands.
    const QString grownPage = pageToGrowTo(importSet->pageSize, open->pageSize);
    m_laidOutOf = importSet;
    m_laidOut = layoutUnplacedComponents(*importSet, m_session.library(),
                                         placementArea(grownPage.isEmpty() ? open->pageSize : grownPage));
    prepareImportedProject(*open, *importSet, m_session.library());
    // The canvas puts each pin where its symbol has it and drags the wires along; done here, the
    // drawing that lands is the one checked for nets that touch.
    applySymbolFit(*importSet, m_session.library(), kSymbolFitTolerance);
    // Pins a symbol stacks at one point are one connection, as in KiCad: one net from the start,
    // so that the sheet exports as it lands, wired or not.
    QList<int> all(importSet->components.size());
    std::iota(all.begin(), all.end(), 0);
    joinStackedPins(*importSet, all);
    if (const int separated = separateTouchingNets(*importSet); separated > 0)
        m_notes.append(QObject::tr("Took out %1 wire(s) that touched another net's wire or pin; their nets' "
                                   "labels name them instead")
                           .arg(separated));
    if (!withinRange(*importSet, error))
        return ImportOutcome::Failed;

    m_session.ensureSheets();
    open->storeActiveSheet();
    QStringList names;
    for (const SheetEntry& sheet : std::as_const(open->sheets))
        names.append(sheet.name);
    ImportDestination choice;
    if (!chooseDestination || !chooseDestination(names, importName, &choice)) {
        setError(error, QObject::tr("Import cancelled."));
        return ImportOutcome::Cancelled;
    }

    if (!grownPage.isEmpty()) {
        m_notes.append(QObject::tr("The project's page is now %1, the imported sheet's paper (it was %2)")
                           .arg(grownPage, open->pageSize));
        open->pageSize = grownPage;
    }
    // The title block is the project's, as its page is: a project without one takes the import's.
    if (!importSet->titleBlock.isEmpty() && importSet->titleBlock != open->titleBlock) {
        if (open->titleBlock.isEmpty())
            open->titleBlock = importSet->titleBlock;
        else
            m_notes.append(QObject::tr("The imported title block (\"%1\") was not carried: the project keeps its own "
                                       "(\"%2\")")
                               .arg(importSet->titleBlock.title, open->titleBlock.title));
    }
    bool landed = false;
    if (choice.mode == ImportDestination::NewSheet) {
        const QString name = choice.newSheetName.trimmed().isEmpty() ? importName : choice.newSheetName.trimmed();
        landed = addImportedSheet(importSet, m_session.uniqueSheetName(name), backdropPath, error);
    } else {
        if (choice.targetSheet >= 0 && choice.targetSheet < open->sheets.size())
            m_session.switchToSheet(choice.targetSheet);
        landed = choice.mode == ImportDestination::Replace
            ? replaceSheetWithImport(importSet, importName, backdropPath, error)
            : mergeImportIntoSheet(importSet, importName, backdropPath, error);
    }
    // Symbols made for the import that no file could take: the landed sheet names them all the same.
    // The staging and the landing may each have tried the same symbol: it is named once.
    QStringList unsaved = libraries.takeUnsavedSymbolNotes();
    unsaved.removeDuplicates();
    m_unsavedSymbols = unsaved.join(QLatin1Char('\n'));
    if (landed) {
        // Power symbols and fetched parts written while staging are read back as the files hold them.
        libraries.reloadSymbolsFromDisk(true);
        m_session.writeSheetBomSidecar();
        if (!m_unsavedSymbols.isEmpty())
            m_notes.append(m_unsavedSymbols);
    }
    return landed ? ImportOutcome::Done : ImportOutcome::Failed;
}

bool ImportLanding::mergeImportIntoSheet(Project* importSet, const QString& importName, const QString& backdropPath,
                                         QString* error)
{
    startLanding();
    Project* open = m_session.project();
    if (!open || !importSet) {
        setError(error, QObject::tr("No project open to merge into."));
        return false;
    }
    m_mergeNotes.clear();
    const QStringList read = referencesOf(importSet->components);
    // The drawing's nets by the names they will carry (a reader leaves a power net "N$..."
    // until it is named), so that the merge finds the sheet's net of each name.
    importSet->assignNetNames();
    dropTakenUuids(*importSet, uuidsOfSheets(*open));
    const NetMergeOutcome nets = mergeProjectInto(*open, *importSet);
    noteRenumbered(read, importSet->components);
    if (!nets.joined.isEmpty()) {
        addMergeNote(QObject::tr("power nets of one name are one net, as KiCad joins their ports: %1 joined the "
                                 "sheet's net of that name")
                         .arg(nets.joined.join(QStringLiteral(", "))));
    }
    if (!nets.renamed.isEmpty()) {
        // Signal nets stay apart from the sheet's: only power nets join by name.
        addMergeNote(QObject::tr("%1 other net name(s) the sheet already had were renamed to keep those nets apart: "
                                 "%2")
                         .arg(nets.renamed.size())
                         .arg(nets.renamed.join(QStringLiteral(", "))));
    }
    // Never on top of what the sheet holds: pins that met would join nets nobody wired. A drawing
    // goes beside the sheet's, on the page; parts the layout placed are packed below it.
    if (importSet != m_laidOutOf || m_laidOut.size() != importSet->components.size()) {
        const MergedDrawingPlace place = placeMergedDrawing(*open, *importSet, m_session.library(), open->pageSize);
        if (place.pageSize != open->pageSize) {
            open->pageSize = place.pageSize;
            addMergeNote(place.onPage
                             ? QObject::tr("the page is now %1, so that the merged drawing fits beside the sheet's")
                                   .arg(place.pageSize)
                             : QObject::tr("the page is now %1, the largest a project has").arg(place.pageSize));
        }
        if (!place.onPage) {
            QList<int> all;
            for (int i = 0; i < importSet->components.size(); ++i)
                all.append(i);
            m_outside = ::partsOutsidePage(*importSet, all, m_session.library(), open->pageSize);
            addMergeNote(QObject::tr("no page holds both drawings: the merged one lies beside the sheet's, and %1 "
                                     "of its %2 parts are outside the %3 page frame")
                             .arg(m_outside)
                             .arg(importSet->components.size())
                             .arg(open->pageSize));
        }
    }
    keepLaidOutPartsOnPage(importSet, open);
    if (!withinRange(*importSet, error))
        return false;
    copyGroupEntriesToComponentKeys(*importSet);
    auto* merge = new MergeImportCmd(open, importSet->components, importSet->nets, importSet->bomMeta, importName);
    merge->setSheetUuid(importSet->uuid);
    m_session.undoStack()->push(merge);
    m_session.libraries().ensureCustomParts();
    m_session.libraries().relinkComponentsToCustomParts();
    // A merge never replaces a backdrop the sheet already has.
    if (open->image.isNull() && !backdropPath.isEmpty()) {
        const QImage image = readBackdrop(backdropPath);
        if (!image.isNull()) {
            open->image = image;
            open->imagePath = QFileInfo(backdropPath).absoluteFilePath();
        }
    }
    finish(QObject::tr("Imported but save failed: %1"),
           QObject::tr("Imported (%1)").arg(landedCountText(importSet->components)));
    return true;
}

bool ImportLanding::replaceSheetWithImport(Project* importSet, const QString& importName, const QString& backdropPath,
                                           QString* error)
{
    startLanding();
    Project* open = m_session.project();
    if (!open || !importSet) {
        setError(error, QObject::tr("No project open to replace."));
        return false;
    }
    QImage backdrop;
    QString path;
    if (!backdropPath.isEmpty()) {
        backdrop = readBackdrop(backdropPath);
        if (!backdrop.isNull())
            path = QFileInfo(backdropPath).absoluteFilePath();
    }
    keepLaidOutPartsOnPage(importSet, nullptr);
    copyGroupEntriesToComponentKeys(*importSet);
    dropTakenUuids(*importSet, uuidsOfSheets(*open, open->currentSheet));
    const QString landed = landedCountText(importSet->components);
    // The backdrop changes inside the command, so that undo brings the old one back. The import's
    // lists go to the sheet whole: shared with the import set, the first change to the sheet would
    // copy them.
    auto* replace =
        new ReplaceSheetCmd(open, std::exchange(importSet->components, {}), std::exchange(importSet->nets, {}),
                            std::exchange(importSet->bomMeta, {}), backdrop, path, importName);
    replace->setSheetUuid(importSet->uuid);
    m_session.undoStack()->push(replace);
    m_session.libraries().ensureCustomParts();
    m_session.libraries().relinkComponentsToCustomParts();
    finish(QObject::tr("Replaced but save failed: %1"), QObject::tr("Replaced sheet (%1)").arg(landed));
    return true;
}

bool ImportLanding::addImportedSheet(Project* importSet, const QString& sheetName, const QString& backdropPath,
                                     QString* error)
{
    startLanding();
    Project* open = m_session.project();
    if (!open || !importSet) {
        setError(error, QObject::tr("No project open to add a sheet to."));
        return false;
    }
    m_session.ensureSheets();
    open->storeActiveSheet();

    // References stay unique across the sheets; net names belong to their sheet.
    QSet<QString> inUse;
    Project scratch;
    for (const SheetEntry& sheet : std::as_const(open->sheets)) {
        for (const Component& c : sheet.components) {
            if (!c.refdes.trimmed().isEmpty())
                inUse.insert(c.refdes);
            scratch.components.append(c);
        }
    }
    const QStringList read = referencesOf(importSet->components);
    const QHash<QString, QString> renamed = giveFreeReferences(importSet->components, inUse, scratch);
    noteRenumbered(read, importSet->components);
    for (Net& net : importSet->nets) {
        for (auto& entry : net.pins) {
            const auto it = renamed.constFind(entry.first);
            if (it != renamed.constEnd())
                entry.first = it.value();
        }
    }

    keepLaidOutPartsOnPage(importSet, nullptr);
    copyGroupEntriesToComponentKeys(*importSet);
    dropTakenUuids(*importSet, uuidsOfSheets(*open));

    SheetEntry sheet;
    sheet.name = sheetName;
    if (!backdropPath.isEmpty()) {
        sheet.image = readBackdrop(backdropPath);
        sheet.imagePath = QFileInfo(backdropPath).absoluteFilePath();
    }
    sheet.components = importSet->components;
    sheet.nets = importSet->nets;
    sheet.bomMeta = importSet->bomMeta;
    sheet.textAnnotations = importSet->textAnnotations;
    sheet.uuid = importSet->uuid;
    m_session.appendSheet(sheet);
    finish(QObject::tr("Imported but save failed: %1"),
           QObject::tr("Added sheet %1 (%2)").arg(sheetName, landedCountText(importSet->components)));
    return true;
}

void ImportLanding::startLanding()
{
    if (m_running)
        return;
    m_notes.clear();
    m_outside = 0;
}

void ImportLanding::finish(const QString& saveFailure, const QString& done)
{
    // Binding to stored parts changed the components after the command was shown.
    for (const ProjectSession::Refresh what :
         {ProjectSession::Refresh::Scene, ProjectSession::Refresh::Bom, ProjectSession::Refresh::Properties})
        emit m_session.refreshRequested(what);
    m_session.markDirectEdit();
    m_status = done;
    if (!m_notes.isEmpty())
        m_status += QStringLiteral(" \u2014 ") + m_notes.join(QStringLiteral("; "));
    if (!m_session.projectPath().isEmpty()) {
        QString error;
        if (!m_session.save(&error))
            m_status = saveFailure.arg(error);
    }
}

void ImportLanding::addNote(const QString& note)
{
    m_notes.append(note);
}

void ImportLanding::addMergeNote(const QString& note)
{
    m_notes.append(note);
    m_mergeNotes.append(note);
}

void ImportLanding::keepLaidOutPartsOnPage(Project* importSet, const Project* sheet)
{
    Project* open = m_session.project();
    if (m_laidOut.isEmpty() || !open || importSet != m_laidOutOf)
        return;
    const SymbolLibrary* library = m_session.library();
    QString page = open->pageSize;
    // Parts placed by a drawing of their own keep their places; those the layout placed go
    // under it.
    if (m_laidOut.size() == importSet->components.size()) {
        const QRectF occupied = sheet ? drawingBounds(*sheet, library) : QRectF();
        page = packOntoPage(*importSet, m_laidOut, library, page, occupied).pageSize;
    }
    if (page != open->pageSize && isA3PageSize(page)) {
        // The page is the project's; the scene takes it from there when it is rebuilt.
        open->pageSize = page;
        addNote(QObject::tr("the page is now A3, so that the imported parts fit inside its frame"));
    }
    m_outside = ::partsOutsidePage(*importSet, m_laidOut, library, open->pageSize);
    if (m_outside > 0) {
        addNote(QObject::tr("%1 of the %2 imported parts lie outside the %3 page frame")
                    .arg(m_outside)
                    .arg(m_laidOut.size())
                    .arg(open->pageSize));
    }
}

void ImportLanding::noteRenumbered(const QStringList& before, const QList<Component>& after)
{
    // A part's units share one reference: each change is told once. Power ports and flags keep
    // references nobody sees, so their numbers are not news.
    QStringList changes;
    QSet<QString> told;
    for (qsizetype i = 0; i < after.size() && i < before.size(); ++i) {
        const Component& c = after.at(i);
        if (c.refdes == before.at(i) || isPowerClass(c.cls) || isFlagClass(c.cls))
            continue;
        const QString change = before.at(i) + QStringLiteral(" \u2192 ") + c.refdes;
        if (!told.contains(change)) {
            told.insert(change);
            changes.append(change);
        }
    }
    noteChanges(QObject::tr("Renumbered %1 reference(s) already used in the project"), changes);
}

void ImportLanding::noteChanges(const QString& what, const QStringList& changes)
{
    if (changes.isEmpty())
        return;
    // A long list would fill the screen; the first few show what happened.
    constexpr qsizetype kListed = 10;
    QString list = changes.mid(0, kListed).join(QStringLiteral(", "));
    if (changes.size() > kListed)
        list += QObject::tr(" and %1 more").arg(changes.size() - kListed);
    m_notes.append(what.arg(changes.size()) + QStringLiteral(": ") + list);
}
