#pragma once

#include <QList>
#include <QString>

class Project;
class SymbolLibrary;

// One foreign schematic format, seen from the import and export roads: a reader fills a project
// (and the symbol library) from a file, a writer puts a project's working set into files. Each
// format is one class pair beside this header; callers pick a reader by the file and a writer by
// the user's choice, and never need to know which format they hold.

class SchematicReader
{
public:
    virtual ~SchematicReader() = default;

    // The format's name for messages ("KiCad schematic").
    virtual QString formatName() const = 0;
    // True when the file's suffix is one this format reads (any letter case).
    virtual bool accepts(const QString& path) const = 0;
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
    // Writes the working set of `project` into `outDir` (created when missing) as files named
    // `baseName` ("schematic" when empty) and the format's suffixes; `library` (may be null)
    // supplies the symbols of the components. False with the reason in `error`.
    virtual bool write(const Project& project, const SymbolLibrary* library, const QString& outDir,
                       const QString& baseName, QString* error) const = 0;
};

// Every reader this build has, in the order they are asked.
QList<const SchematicReader*> schematicReaders();
// The first reader that accepts `path`, or null.
const SchematicReader* schematicReaderFor(const QString& path);
