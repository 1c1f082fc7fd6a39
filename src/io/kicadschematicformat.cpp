/*
 * Connects the format interface to KiCad import and export and gathers the messages for the user.
 * Reading hands the path to the importer, then runs the control character scrub over the filled
 * project. Writing joins stacked pins first, then exports the resulting copy or, when there is
 * none, the caller's project.
 */
#include "io/kicadschematicformat.h"

#include "io/kicadschexporter.h"
#include "io/kicadschimporter.h"
#include "model/controlcharacters.h"
#include "model/netjoin.h"
#include "model/project.h"

QString KicadSchReader::formatName() const
{
    return QStringLiteral("KiCad schematic");
}

QString KicadSchReader::fileTypeName() const
{
    return QStringLiteral("KiCad Schematic");
}

QString KicadSchReader::menuName() const
{
    return QStringLiteral("KiCad &Schematic");
}

QStringList KicadSchReader::suffixes() const
{
    return {QStringLiteral(".kicad_sch")};
}

bool KicadSchReader::read(const QString& path, Project& project, SymbolLibrary* library, QString* error,
                          QString* warning) const
{
    // The importer reports a failure and a warning through one text.
    QString message;
    // A failed import sets only `error` and skips the scrub; a successful one leaves `error` alone
    // and may set `warning`.
    if (!KicadSchImporter::importSchematic(path, &project, &message, library)) {
        if (error)
            *error = message;
        return false;
    }
    appendWarning(&message, scrubbedControlCharacters(project));
    if (warning && !message.isEmpty())
        *warning = message;
    return true;
}

QString KicadSchWriter::formatName() const
{
    return QStringLiteral("KiCad schematic");
}

QString KicadSchWriter::formatId() const
{
    return QStringLiteral("kicad");
}

QString KicadSchWriter::programName() const
{
    return QStringLiteral("KiCad");
}

QString KicadSchWriter::choiceText() const
{
    return QStringLiteral("KiCad 8 (.kicad_sch + .kicad_pro)");
}

QString KicadSchWriter::fileTypeName() const
{
    return QStringLiteral("KiCad Schematic");
}

QString KicadSchWriter::suffix() const
{
    return QStringLiteral(".kicad_sch");
}

bool KicadSchWriter::write(const Project& project, const SymbolLibrary* library, const CustomPartStore* partStore,
                           const QString& outDir, const QString& baseName, QString* error, QString* changes) const
{
    // A part's stacked pins are one node in the file, as KiCad joins them.
    QStringList joined;
    // The exporter holds just a pointer to this copy, so it must live until exportTo returns.
    const std::optional<Project> stacked = withStackedPinsJoined(project, &joined);
    KicadSchExporter exporter;
    exporter.project = stacked ? &*stacked : &project;
    exporter.library = library;
    exporter.partStore = partStore;
    exporter.outDir = outDir;
    exporter.baseName = baseName;
    if (!exporter.exportTo(error, changes))
        return false;
    // exportTo overwrites `changes`, so the join notes can go in front only afterwards. Notes "a"
    // and "b" with an empty export text join to "a\nb\n", and trimming drops the last line break.
    if (changes && !joined.isEmpty())
        *changes = (joined + QStringList(*changes)).join(QLatin1Char('\n')).trimmed();
    return true;
}

QString KicadSchWriter::writeNotes(const Project& project, const SymbolLibrary* library) const
{
    QStringList notes;
    // exportTo takes its paper size from kicadPaper too. A drawing that fits its page gives an
    // empty note, which is skipped.
    for (const QString& note : {kicadPaper(project, library).note, kicadPartFieldNote(project)}) {
        if (!note.isEmpty())
            notes.append(note);
    }
    return notes.join(QLatin1Char('\n'));
}
