/*
 * Turns a project into an Altium schematic document, a symbol library and a project file that
 * names both. Power flags are dropped first, then the sheet is laid out and written as a flat list
 * of text records, in which children refer to their component by its position. The serialised
 * records are compared with the connections the layout intended, and finer grids are tried until
 * they agree. Only a document that agrees reaches the disk, where the three files are committed
 * together. The records can also be had without files, and then come back even when the check
 * failed, with the problem beside them.
 */
#include "io/altiumschexporter.h"

#include <QDir>
#include <QFileInfo>

#include "io/altiumschlib.h"
#include "io/altiumsheetcheck.h"
#include "io/compoundfile.h"
#include "io/schematicformat.h"
#include "model/atomicwrite.h"
#include "model/componentclasses.h"
#include "model/filenames.h"
#include "model/project.h"

#include <QSet>

#include <algorithm>
#include <optional>

namespace {

// In the sheet's units of 10 mil, so 1550 by 1110 is 15.5 by 11.1 inches. The layout is not given
// these numbers: they go only into the sheet record.
constexpr int kSheetWidth = 1550;
constexpr int kSheetHeight = 1110;

// Takes 64 bits so that coordinates and Qt's container sizes go through one function without
// narrowing.
QString num(qint64 v)
{
    return QString::number(v);
}

// The parts of the library component a component is placed from: one per unit of its symbol.
int partsOf(const Component& c, const QList<AltiumLibComponent>& libs)
{
    const QString reference = altiumLibReference(c.symbolRef);
    // Names are matched with the compound file's own name comparison instead of plain string
    // equality. When no library component matches, the unit number itself is the least count that
    // can hold it: unit 3 gives 3 and unit 0 gives 1. The clamps on the unit need a count of at
    // least 1.
    for (const AltiumLibComponent& lib : libs) {
        if (compareCfbNames(lib.libReference, reference) == 0)
            return lib.parts;
    }
    return std::max(1, c.unit);
}

// A unit of a part of several is placed as its part of one component: the same designator and
// unique id on every unit's record, each naming its own part.
QString componentRecord(const Component& c, const AltiumPlacement& placement, int indexInSheet,
                        const QString& libraryFileName, int parts)
{
    const QString reference = altiumLibReference(c.symbolRef);
    QStringList fields;
    fields.reserve(32);
    fields << QStringLiteral("RECORD=1");
    // PartCount is written one above the real number of parts: a component of two parts gets 3.
    fields << altiumTextFields(QStringLiteral("LibReference"), reference)
           << altiumTextFields(QStringLiteral("ComponentDescription"), c.cls)
           << QStringLiteral("PartCount=") + num(parts + 1) << QStringLiteral("DisplayModeCount=1")
           << QStringLiteral("IndexInSheet=") + num(indexInSheet) << QStringLiteral("OwnerPartId=-1")
           << QStringLiteral("Location.X=") + num(placement.origin.x())
           << QStringLiteral("Location.Y=") + num(placement.origin.y())
           << QStringLiteral("Orientation=") + num(placement.orientation);
    if (c.mirrored)
        fields << QStringLiteral("IsMirrored=T");
    // The unit is forced into the range of existing parts: unit 5 of a two-part component becomes
    // 2, unit 0 becomes 1. buildDocument clamps in the same way for the children's part number,
    // and the two must agree, or the body and pins would belong to another part than the one
    // shown.
    fields << QStringLiteral("CurrentPartId=") + num(std::clamp(c.unit, 1, parts)) << QStringLiteral("LibraryPath=*")
           << altiumTextFields(QStringLiteral("SourceLibraryName"), libraryFileName)
           << QStringLiteral("SheetPartFileName=*") << QStringLiteral("TargetFileName=*")
           << altiumTextFields(QStringLiteral("UniqueID"), c.refdes) << QStringLiteral("AreaColor=11599871")
           << QStringLiteral("Color=128") << QStringLiteral("PartIDLocked=T")
           << altiumTextFields(QStringLiteral("DesignItemId"), reference)
           << QStringLiteral("AllPinCount=") + num(c.pins.size())
           << altiumTextFields(QStringLiteral("Designator"), c.refdes);
    if (!c.value.isEmpty())
        fields << altiumTextFields(QStringLiteral("ComponentValue"), c.value);
    return joinAltiumFields(fields);
}

// A port counts as ground when its class is "gnd" in any case, or its symbol reference ends in
// exactly ":GND". The second test is case-sensitive and wants the whole name: "power:GND" matches,
// "power:GNDA" does not. The result picks both style and orientation, so the two change together.
QString powerPortRecord(const Component& c, const QPoint& at, const QString& text)
{
    const bool ground =
        c.cls.compare(QLatin1String("gnd"), Qt::CaseInsensitive) == 0 || c.symbolRef.endsWith(QLatin1String(":GND"));
    QStringList fields{QStringLiteral("RECORD=17"),
                       QStringLiteral("OwnerPartId=-1"),
                       QStringLiteral("Style=") + num(ground ? 4 : 2),
                       QStringLiteral("ShowNetName=T"),
                       QStringLiteral("Location.X=") + num(at.x()),
                       QStringLiteral("Location.Y=") + num(at.y()),
                       QStringLiteral("Orientation=") + QLatin1String(ground ? "3" : "1"),
                       QStringLiteral("Color=8388608")};
    fields << altiumTextFields(QStringLiteral("Text"), text);
    return joinAltiumFields(fields);
}

// The placed component's body, pins and designator, children of the record at `ownerIndex`
// (counted from the first record after the header).
void appendChildren(const Component& c, const AltiumPlacement& placement, const QList<AltiumPin>& pins, int ownerIndex,
                    const SymbolLibrary* library, int part, QStringList& records)
{
    // The body is in the symbol's own coordinates, so each point passes through the placement. The
    // pins come from the layout and are written as they are, with no placement applied here.
    records << altiumBodyRecords(
        altiumLibComponentOf(c, library), ownerIndex, [&](const QPoint& p) { return placement.apply(p); }, part);
    for (const AltiumPin& pin : pins)
        records << joinAltiumFields(altiumPinFields(pin, ownerIndex, part));
    // The offset is given in the symbol's coordinates and then placed, so the designator's anchor
    // turns and mirrors with the part instead of staying on one side of it.
    const QPoint designator = placement.apply(QPoint(-20, 25));
    QStringList fields{QStringLiteral("RECORD=34"),
                       QStringLiteral("OwnerIndex=") + num(ownerIndex),
                       QStringLiteral("OwnerPartId=-1"),
                       QStringLiteral("Location.X=") + num(designator.x()),
                       QStringLiteral("Location.Y=") + num(designator.y()),
                       QStringLiteral("Color=8388608"),
                       QStringLiteral("FontID=1"),
                       QStringLiteral("Name=Designator"),
                       QStringLiteral("ReadOnlyState=1")};
    fields << altiumTextFields(QStringLiteral("Text"), c.refdes);
    records << joinAltiumFields(fields);
}

// The sheet as Altium gets it: without KiCad's power flags, which mark a net as driven for
// KiCad's electrical rules and are no part (in Altium they would be a component on the net, in
// its bill of materials and netlist). Nothing when the sheet has none.
std::optional<Project> withoutPowerFlags(const Project& project)
{
    // Both sets are filled from all components before anything is removed, as a net's pins name
    // only a reference and cannot tell a flag from a part.
    QSet<QString> flags;
    QSet<QString> parts;
    for (const Component& c : project.components)
        (isFlagClass(c.cls) ? flags : parts).insert(c.refdes);
    // Returning nothing spares a copy of the whole project; the callers then use the original.
    if (flags.isEmpty())
        return std::nullopt;
    // A reference a part shares with a flag stays on the nets: its pins are the part's.
    flags.subtract(parts);
    Project out = project;
    out.components.removeIf([](const Component& c) { return isFlagClass(c.cls); });
    // A net that loses its last pin here stays in the list, empty.
    for (Net& net : out.nets)
        net.pins.removeIf([&](const auto& pin) { return flags.contains(pin.first); });
    return out;
}

// One attempt at a given grid: the records to write, the layout they were made from, and the
// connections they are meant to make. The last is filled while the records are built and is what
// the check compares them with.
struct Document
{
    QStringList records;
    AltiumSheetLayout layout;
    AltiumIntendedConnections intended;
};

Document buildDocument(const Project& project, const SymbolLibrary* library, const QString& libraryFileName, int grid,
                       const QList<AltiumLibComponent>& libs)
{
    Document doc;
    doc.layout = layoutAltiumSheet(project, library, grid);
    const AltiumSheetLayout& layout = doc.layout;
    QStringList& records = doc.records;
    records << QString(); // the header, once the count is known
    records << joinAltiumFields(
        {QStringLiteral("RECORD=31"), QStringLiteral("FontIDCount=1"), QStringLiteral("System Font=Arial,10"),
         QStringLiteral("UseMBCS=T"), QStringLiteral("IsBOC=T"), QStringLiteral("SheetStyle=1"),
         QStringLiteral("BorderOn=T"), QStringLiteral("TitleBlockOn=T"), QStringLiteral("SheetNumberSpaceSize=4"),
         QStringLiteral("AreaColor=16317695"), QStringLiteral("CustomX=") + num(kSheetWidth),
         QStringLiteral("CustomY=") + num(kSheetHeight), QStringLiteral("UseCustomSheet=T")});

    // The layout's lists run parallel to the project's components, so `ci` indexes them all; the
    // layout must come from this very project. Owners are appended in the order the ports and pins
    // are written, which keeps the intended connections in step with the records.
    for (int ci = 0; ci < project.components.size(); ++ci) {
        const Component& c = project.components.at(ci);
        const AltiumPlacement& placement = layout.placements.at(ci);
        if (layout.portOwners.at(ci) != AltiumSheetLayout::kNotAPort) {
            records << powerPortRecord(c, placement.origin, layout.portTexts.at(ci));
            doc.intended.portOwners.append(layout.portOwners.at(ci));
            continue;
        }
        // Taken before the component's record is appended, so it is that record's own position.
        // With the header at 0 and the sheet at 1, the first component is at 2, and its children
        // name owner 1.
        const int index = int(records.size());
        const int parts = partsOf(c, libs);
        records << componentRecord(c, placement, index, libraryFileName, parts);
        // Objects are numbered from the first record after the header.
        appendChildren(c, placement, layout.pins.at(ci), index - 1, library, std::clamp(c.unit, 1, parts), records);
        doc.intended.pinOwners.append(layout.pinOwners.at(ci));
    }
    // Each wire is one segment with its two ends, hence the fixed LocationCount of 2.
    for (const AltiumWire& w : layout.wires) {
        records << joinAltiumFields({QStringLiteral("RECORD=27"), QStringLiteral("OwnerPartId=-1"),
                                     QStringLiteral("LineWidth=1"), QStringLiteral("Color=8388608"),
                                     QStringLiteral("LocationCount=2"), QStringLiteral("X1=") + num(w.a.x()),
                                     QStringLiteral("Y1=") + num(w.a.y()), QStringLiteral("X2=") + num(w.b.x()),
                                     QStringLiteral("Y2=") + num(w.b.y())});
    }
    for (const AltiumNetLabel& label : layout.labels) {
        QStringList fields{QStringLiteral("RECORD=25"),
                           QStringLiteral("OwnerPartId=-1"),
                           QStringLiteral("Location.X=") + num(label.at.x()),
                           QStringLiteral("Location.Y=") + num(label.at.y()),
                           QStringLiteral("Color=8388608"),
                           QStringLiteral("FontID=1")};
        fields << altiumTextFields(QStringLiteral("Text"), label.text);
        records << joinAltiumFields(fields);
    }
    // Filled in last because the weight counts the records after the header: a header, the sheet
    // and one port make three records and a weight of 2.
    records[0] = QStringLiteral("|HEADER=Protel for Windows - Schematic Capture Binary File Version 5.0|Weight=") +
        num(records.size() - 1) + QStringLiteral("|MinorVersion=4|UniqueID=KELVORA01");
    doc.intended.ownerNames = layout.ownerNames;
    return doc;
}

// Why the serialised records would not connect as the model does; empty when they do.
QString problemOf(const Document& doc, const QByteArrayList& fileHeader)
{
    // What the layout could not resolve is reported first, and the connections are then not
    // compared.
    if (!doc.layout.unresolved.isEmpty())
        return doc.layout.unresolved;
    return altiumConnectionDifference(fileHeader, doc.intended);
}

// The document and its serialised bytes are replaced together, so both belong to the same grid.
// The bytes checked are the bytes later written.
struct Checked
{
    Document doc;
    QByteArrayList fileHeader;
    QString problem; // the first grid's, when no grid connects as the model does
};

// The document on Altium's 100 mil grid; when that joins or splits nets (pins of different nets
// 50 mil apart snap onto one point), on 50 mil, then on 10 mil.
Checked checkedDocument(const Project& project, const SymbolLibrary* library, const QString& libraryFileName)
{
    Checked out;
    // Collected once for all attempts, since the library's components do not depend on the grid.
    const QList<AltiumLibComponent> libs = collectAltiumLibComponents(project, library);
    // The steps are in units of 10 mil, from coarse to fine. If 10 and 5 both fail and 1 connects,
    // the document from 1 replaces the one from 10 and the problem is cleared. If all three fail,
    // the document and the problem of grid 10 are kept, and those of 5 and 1 are dropped.
    for (const int grid : {10, 5, 1}) {
        Document doc = buildDocument(project, library, libraryFileName, grid, libs);
        QByteArrayList fileHeader = serializeAltiumRecordPieces(doc.records);
        const QString problem = problemOf(doc, fileHeader);
        if (grid == 10 || problem.isEmpty()) {
            out.doc = std::move(doc);
            out.fileHeader = std::move(fileHeader);
        }
        if (problem.isEmpty()) {
            out.problem.clear();
            break;
        }
        if (grid == 10)
            out.problem = problem;
    }
    return out;
}

} // namespace

QStringList altiumSchematicRecords(const Project& project, const SymbolLibrary* library, const QString& libraryFileName,
                                   QString* problem)
{
    const std::optional<Project> unflagged = withoutPowerFlags(project);
    const Checked checked = checkedDocument(unflagged ? *unflagged : project, library, libraryFileName);
    // Written on success too, where it becomes empty, so a caller's old text does not linger.
    if (problem)
        *problem = checked.problem;
    return checked.doc.records;
}

// Checks run from cheap to costly, and no output file is opened until the names, the texts and the
// connections have passed. On failure it returns false, with the reason in `error` if the caller
// gave one.
bool AltiumSchExporter::exportTo(QString* error) const
{
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (!project)
        return fail(QStringLiteral("no project"));
    if (outDir.isEmpty())
        return fail(QStringLiteral("no output directory"));
    const QString base = baseName.isEmpty() ? QStringLiteral("schematic") : baseName;
    if (const QString problem = savedFileNameProblem(base); !problem.isEmpty())
        return fail(QStringLiteral("cannot export to %1: %2").arg(outDir, problem));
    if (const QString problem = exportTextProblem(*project, library, nullptr); !problem.isEmpty())
        return fail(
            QStringLiteral("cannot export to %1: a text is longer than a file may hold: %2").arg(outDir, problem));
    // mkpath also creates missing parent directories. A directory made here stays when a later
    // step fails.
    const QDir dir(outDir);
    if (!dir.exists() && !QDir().mkpath(outDir))
        return fail(QStringLiteral("could not create %1").arg(outDir));

    const QString docPath = dir.filePath(base + QStringLiteral(".SchDoc"));
    const QString libName = base + QStringLiteral(".SchLib");
    const QString libPath = dir.filePath(libName);
    const QString projectPath = dir.filePath(base + QStringLiteral(".PrjPcb"));
    // Gives a formatter bound to one path; it ignores the step that failed and reports only the
    // path and the reason.
    const auto message = [](const QString& path) {
        return [path](SaveStep, const QString& reason) {
            return QStringLiteral("could not write %1: %2").arg(path, reason);
        };
    };

    const std::optional<Project> unflagged = withoutPowerFlags(*project);
    // Refers into `unflagged` when flags were removed, so that copy must live as long as `sheet`
    // is used. The document and the library are both made from this sheet, so neither contains the
    // flags.
    const Project& sheet = unflagged ? *unflagged : *project;
    const Checked checked = checkedDocument(sheet, library, libName);
    // A document that would connect other nets than the model is not written at all.
    if (!checked.problem.isEmpty())
        return fail(checked.problem);
    const Document& doc = checked.doc;
    const QByteArrayList& fileHeader = checked.fileHeader;
    // A layout grid of 5 is reported as 50 mil.
    if (doc.layout.frame.grid != 10)
        qInfo("[altium-export] pins of different nets closer than 100 mil: drawn on a %d mil grid",
              doc.layout.frame.grid * 10);
    if (doc.layout.wiresLeftOut > 0)
        qInfo("[altium-export] %d wire(s) left out where they touched another net on the %d mil grid; labels join "
              "their nets instead",
              doc.layout.wiresLeftOut, doc.layout.frame.grid * 10);
    if (doc.layout.stubs > 0)
        qInfo("[altium-export] %d short wire(s) added to carry the labels of pins on no wire", doc.layout.stubs);
    // The three files stand or fall together: each goes to a temporary file, and none replaces
    // its target before all are complete. The document goes to the disk piece by piece: a large
    // sheet's records are tens of megabytes, never copied into one block.
    CheckedFileSet files;
    CheckedFileWriter& docFile = files.add(docPath);
    CheckedFileWriter& libFile = files.add(libPath);
    CheckedFileWriter& projectFile = files.add(projectPath, true);
    // The project names its two documents by bare file name, without a directory, so the set can
    // be moved as long as the three files stay together.
    const QString text = QStringLiteral("[Design]\nVersion=1.0\n\n[Document1]\nDocumentPath=") +
        QFileInfo(docPath).fileName() + QStringLiteral("\nDocumentKind=SCH\n\n[Document2]\nDocumentPath=") + libName +
        QStringLiteral("\nDocumentKind=SCHLIB\n");
    // The chain stops at the first failure, so commit() is reached only when all three files were
    // written in full.
    const bool written =
        docFile.open() &&
        writeCompoundFileStreams(
            {
                {QStringLiteral("FileHeader"), fileHeader},
                {QStringLiteral("Additional"),
                 {serializeAltiumRecords(
                     {QStringLiteral("|HEADER=Protel for Windows - Schematic Capture Binary File Version 5.0")})}},
                {QStringLiteral("Storage"),
                 {serializeAltiumRecords({QStringLiteral("|HEADER=Icon storage|Weight=0")})}},
            },
            [&docFile](const QByteArray& bytes) { return docFile.write(bytes); }) &&
        libFile.write(writeAltiumSchLib(collectAltiumLibComponents(sheet, library))) &&
        projectFile.write(text.toUtf8()) && files.commit();
    if (written)
        return true;
    // Moves on while the current file has no error, so it stops at the first one that failed. If
    // the library failed, the document's empty error passes the choice to the library, whose own
    // error keeps it there. If no file has an error text, the project file is named.
    const CheckedFileWriter* failed = &docFile;
    for (const CheckedFileWriter* file : {&libFile, &projectFile}) {
        if (failed->errorString().isEmpty())
            failed = file;
    }
    return fail(message(failed->path())(failed->failedStep(), failed->errorString()));
}
