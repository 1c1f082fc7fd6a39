#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class Project;
class ProjectSession;
struct Component;

// How an import, or its staging step, ended: done (staged, or landed), cancelled by the user (no
// failure: nothing to report) or failed with a reason.
enum class ImportOutcome { Done, Cancelled, Failed };

// Where an import lands, as the destination dialog returns it.
struct ImportDestination
{
    enum Mode { Merge = 0, Replace = 1, NewSheet = 2 };
    int mode = Merge;
    int targetSheet = -1; // merge and replace
    QString newSheetName; // new sheet; blank takes the import name
};

// The road of an import set into the open document of a session, without a widget: staging,
// preparation (part store, layout, power references), the choice of destination and one of
// merging into a sheet, replacing a sheet's content (each one undo step) or adding a sheet,
// then the symbol files read back quietly and the sheet's BOM sidecar written. The window
// supplies the two dialogs as hooks (BomStagingController installs the staging step).
class ImportLanding
{
public:
    explicit ImportLanding(ProjectSession& session);

    // Reviews the import set's BOM; anything but Done stops the import (a failure with the
    // reason in `error`). Empty: the import set goes on as read.
    std::function<ImportOutcome(Project* importSet, const QString& importName, QString* error)> staging;
    // Asks where the import goes; false when the user cancelled. Required.
    std::function<bool(const QStringList& sheetNames, const QString& defaultName, ImportDestination* choice)>
        chooseDestination;
    // What the window calls the import being run ("Import KiCad Schematic"), for the titles of
    // the dialogs it opens; empty for a BOM's own import.
    QString importTitle;

    // Reads a schematic of another program into an import set, the reader picked by the file's
    // suffix (KiCad, LTspice, SPICE netlist), as every road of an import reads one: the symbols a
    // KiCad file holds join the session's library and its drawing is snapped to the grid; an
    // LTspice or SPICE drawing keeps its own spacing (snapping could join wires closer than a
    // grid step) and only moves onto the page. `notes` (may be null) receives what the reader
    // left out. False with the reason for a file no reader takes or that does not read.
    bool readSchematic(const QString& path, Project* importSet, QString* notes, QString* error);

    // The whole road. Done when the import set has landed; then statusText() says what
    // happened and, for a project with a file, the file holds it. A failure gives the reason.
    ImportOutcome runImport(Project* importSet, const QString& importName, const QString& backdropPath, QString* error);

    // The three destinations; the import runner has already switched to the target sheet. Called
    // alone, each starts its notes afresh; within runImport the notes of the road before it stay.
    // Each copies the import set's class "|" value BOM entries to the keys its components are
    // looked up by on a sheet, after their references took their final names.
    bool mergeImportIntoSheet(Project* importSet, const QString& importName, const QString& backdropPath,
                              QString* error);
    bool replaceSheetWithImport(Project* importSet, const QString& importName, const QString& backdropPath,
                                QString* error);
    bool addImportedSheet(Project* importSet, const QString& sheetName, const QString& backdropPath, QString* error);

    // The completion text of the last landing (with its notes), or its save failure.
    QString statusText() const { return m_status; }
    // What the last landing changed of the import on its own, for the user to be told, one
    // change per line: the references it annotated because they were not yet or repeated another
    // part's ("R? → R1"), those it renumbered because parts already in the project had them
    // ("C1 → C104"), the wires it took out where they touched another net, the page grown to
    // hold the drawing or the parts it laid out, and how many of those still lie outside the
    // page's frame. Empty when nothing.
    QString notes() const { return m_notes.join(QLatin1Char('\n')); }
    // How many of the parts the last landing laid out itself (or, for a merged drawing no page
    // holds beside the sheet's, of the parts merged) lie outside the page's frame.
    int partsOutsidePage() const { return m_outside; }
    // What the last merge did beyond adding parts, one change per line, for the user to be told
    // at once: the nets it joined by name and those it renamed, the page it grew, a drawing that
    // no page holds. Empty when nothing (and after any other landing).
    QString mergeNotes() const { return m_mergeNotes.join(QLatin1Char('\n')); }
    // The symbols the last import made that could not be written into their library files (a
    // read-only configuration folder), one line per file, also among the notes; empty when none.
    // The sheet names them, but no file holds them: the window says so in a box.
    QString unsavedSymbols() const { return m_unsavedSymbols; }

private:
    // Clears the notes and the outside count unless runImport is landing.
    void startLanding();
    void finish(const QString& saveFailure, const QString& done);
    // Notes the references of the import set's components that differ from `before` (their
    // references in the same order).
    void noteRenumbered(const QStringList& before, const QList<Component>& after);
    // Notes `changes` ("old → new") under `what`, whose %1 takes their count; nothing when empty.
    void noteChanges(const QString& what, const QStringList& changes);
    void addNote(const QString& note);
    // A note that the merge's own summary shows too.
    void addMergeNote(const QString& note);
    // Packs the parts the layout placed onto the open project's page, below what `sheet` (may be
    // null) already draws, growing an A4 page to A3 when they need it; says what it did. Parts
    // that came with a drawing of their own are only counted.
    void keepLaidOutPartsOnPage(Project* importSet, const Project* sheet);

    ProjectSession& m_session;
    QString m_status;
    QStringList m_notes;
    QStringList m_mergeNotes;
    // Indexes of the components of the import set being landed that the layout placed.
    QList<int> m_laidOut;
    const Project* m_laidOutOf = nullptr;
    int m_outside = 0;
    bool m_running = false;
    QString m_unsavedSymbols;
};
