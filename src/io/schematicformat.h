#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class CustomPartStore;
class Project;
class SymbolLibrary;

// One foreign schematic format, seen from the import and export roads: a reader fills a project
// (and the symbol library) from a file, a writer puts a project's working set into files. Each
// format is one class pair beside this header; callers pick a reader by the file and a writer by
// the user's choice, and never need to know which format they hold. The window builds its import
// entries, file filters and export choices from the registries below.

class SchematicReader
{
public:
    virtual ~SchematicReader() = default;

    // The format's name for messages ("KiCad schematic").
    virtual QString formatName() const = 0;
    // The file type as file dialogs and window titles name it ("KiCad Schematic").
    virtual QString fileTypeName() const = 0;
    // The name on the File menu's Import entry, with its mnemonic ("KiCad &Schematic").
    virtual QString menuName() const = 0;
    // The suffixes this format reads, with their dot (".kicad_sch").
    virtual QStringList suffixes() const = 0;
    // True when the file's suffix is one of suffixes() (any letter case).
    bool accepts(const QString& path) const;
    // Clears `project` and fills its working set from the file; symbols the file brings are added
    // to `library` (may be null; then they are left out). False with the reason in `error`. On
    // success `warning` (may be null) may say what was left out; otherwise it is not touched.
    virtual bool read(const QString& path, Project& project, SymbolLibrary* library, QString* error,
                      QString* warning) const = 0;
};

class SchematicWriter
{
public:
    virtual ~SchematicWriter() = default;

    // The format's name for messages ("KiCad schematic").
    virtual QString formatName() const = 0;
    // The format's key, as the export dialog keeps it ("kicad").
    virtual QString formatId() const = 0;
    // The program's name, as the export's messages begin ("KiCad").
    virtual QString programName() const = 0;
    // The export dialog's choice: the program and the files written ("KiCad 8 (.kicad_sch + ...)").
    virtual QString choiceText() const = 0;
    // The file that names the written set: its type as file dialogs name it and its suffix.
    virtual QString fileTypeName() const = 0;
    virtual QString suffix() const = 0;
    // Whether an export may merge into an existing file of this format, read by its reader.
    virtual bool mergesIntoExisting() const { return false; }
    // Writes the working set of `project` into `outDir` (created when missing) as files named
    // `baseName` ("schematic" when empty) and the format's suffixes; `library` (may be null)
    // supplies the symbols of the components, `partStore` (may be null) their stored part fields.
    // False with the reason in `error`. On success `changes` (may be null) says what the files
    // draw differently from the sheet (empty when nothing), for the user to be told.
    virtual bool write(const Project& project, const SymbolLibrary* library, const CustomPartStore* partStore,
                       const QString& outDir, const QString& baseName, QString* error,
                       QString* changes = nullptr) const = 0;
    // What the files written from `project` hold differently from it, for the user to be told
    // (a page the drawing did not fit), one line each; empty when nothing.
    virtual QString writeNotes(const Project& project, const SymbolLibrary* library) const
    {
        Q_UNUSED(project);
        Q_UNUSED(library);
        return QString();
    }
};

// Every reader this build has, in the order they are asked and offered.
QList<const SchematicReader*> schematicReaders();
// The first reader that accepts `path`, or null.
const SchematicReader* schematicReaderFor(const QString& path);
// The File menu's Import entry of a reader ("KiCad &Schematic (.kicad_sch)...") and its file
// dialog filter ("KiCad Schematic (*.kicad_sch)").
QString importMenuText(const SchematicReader& reader);
QString fileFilter(const SchematicReader& reader);

// The first text a writer would put into its files past the bound every reader keeps
// (kMaxFileTextLength): of the sheet's working set, its BOM entries and title block, the library
// symbols its components name, and the stored parts of those symbols. Empty when there is none;
// every writer refuses to write otherwise.
QString exportTextProblem(const Project& project, const SymbolLibrary* library, const CustomPartStore* partStore);

// Every writer this build has, in the order the export dialog offers them.
QList<const SchematicWriter*> schematicWriters();
// The writer whose formatId() is `id`, or null.
const SchematicWriter* schematicWriterFor(const QString& id);
// A writer's file dialog filter ("KiCad Schematic (*.kicad_sch)").
QString fileFilter(const SchematicWriter& writer);
