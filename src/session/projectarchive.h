#pragma once

#include <QString>

#include "session/idestate.h"

class Project;
class SymbolLibrary;

// A ".scprj" project file: a ZIP of stored entries holding "project.json" (the manifest),
// "ide.json" (the view state) and, per sheet, "schematics/<stem>.netlist.json", ".bom.csv" and,
// with a backdrop, ".png". The caller fills the record and calls save; open is static. Open also
// reads deflated entries: a project re-zipped with a standard tool is the same project.
class ProjectArchive
{
public:
    // More sheets than any real project has; a manifest listing more is refused.
    static constexpr int kMaxArchiveSheets = 4096;

    Project* project = nullptr;       // the document to save; not owned
    QString path;                     // the archive file
    SymbolLibrary* library = nullptr; // carried for the caller; not read here
    IdeState ide;                     // the view state to write
    // An automatic save: a sheet's backdrop PNG may be copied from the archive already at path
    // when it still holds exactly the same picture, instead of encoding it again.
    bool autoSave = false;

    // Writes the archive at path. The new file replaces the old one only once it is complete:
    // on failure error (when not null) says why, the file at path is as it was and nothing is
    // left beside it.
    bool save(QString* error) const;

    // Reads the archive at path into project (its sheet list, the first sheet as the working set
    // and the page size) and into ide (left as passed when the archive holds no "ide.json"; ide
    // may be null). On failure error says why and neither project nor ide is changed. Entries
    // are read once into memory and never written to disk; everything taken out of the archive
    // is charged to a budget proportional to its size (InputBudget::forArchive).
    // `warning` (may be null) says what was left out or changed on the way, one line each: a
    // sheet's BOM that could not be read, control characters removed from names and values.
    static bool open(const QString& path, Project* project, IdeState* ide, QString* error, QString* warning = nullptr);

    // Removes, from the temporary folder, the extraction folders that earlier versions' opens
    // left behind when they were killed: "kelvora-XXXXXX" folders of this user, untouched for
    // ten minutes, that hold nothing but numbered sheet folders of extracted sheet files.
    // Returns how many were removed.
    static int removeLeftoverExtractions();
};
