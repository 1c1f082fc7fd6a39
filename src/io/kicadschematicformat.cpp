#include "io/kicadschematicformat.h"

#include "io/kicadschexporter.h"
#include "io/kicadschimporter.h"
#include "model/controlcharacters.h"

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
    KicadSchExporter exporter;
    exporter.project = &project;
    exporter.library = library;
    exporter.partStore = partStore;
    exporter.outDir = outDir;
    exporter.baseName = baseName;
    return exporter.exportTo(error, changes);
}

QString KicadSchWriter::writeNotes(const Project& project, const SymbolLibrary* library) const
{
    QStringList notes;
    for (const QString& note : {kicadPaper(project, library).note, kicadPartFieldNote(project)}) {
        if (!note.isEmpty())
            notes.append(note);
    }
    return notes.join(QLatin1Char('\n'));
}
