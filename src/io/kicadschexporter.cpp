#include "io/kicadschexporter.h"
#include "io/schematicformat.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <cmath>
#include <utility>

#include "io/importplacement.h"
#include "io/kicadexportcheck.h"
#include "io/kicadexportlayout.h"
#include "io/kicadlibsymbols.h"
#include "io/kicadpowerflag.h"
#include "io/kicadprojectlibraries.h"
#include "io/kicadschtext.h"
#include "model/atomicwrite.h"
#include "model/componentclasses.h"
#include "model/filenames.h"
#include "model/footprintnames.h"
#include "model/inputfile.h"
#include "model/pageframe.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "model/uuids.h"
#include "symbols/symbollibrary.h"
#include "symbols/symbolwriter.h"

using SymbolWriter::quoted;

namespace {

// The colours the canvas gives references: dark red for power ports, dark blue otherwise.
const QColor kPowerFieldColour(100, 0, 0);
const QColor kFieldColour(0, 0, 100);

double mmOf(qint64 fileUnits)
{
    return double(fileUnits) / double(kFileUnitsPerMm);
}

QPointF mmOf(const FilePoint& p)
{
    return {mmOf(p.x), mmOf(p.y)};
}

// A scene point snapped to the 1.27 mm grid, in millimetres.
QPointF snappedMm(const QPointF& scene)
{
    return {snapToKicadGrid(scene.x() / 10.0), snapToKicadGrid(scene.y() / 10.0)};
}

// The schematic's text, handed to the file as UTF-8 a piece at a time as it is made: a large
// sheet never exists as one block of text (at 40,000 parts that block was 100 MB, each page of it
// a fault on first touch).
class SchematicTextSink
{
public:
    explicit SchematicTextSink(CheckedFileWriter& file)
        : m_file(file)
    {
        m_text.reserve(kPiece + kPiece / 4);
    }

    template <typename Text> SchematicTextSink& operator+=(Text&& text)
    {
        m_text += std::forward<Text>(text);
        if (m_text.size() >= kPiece)
            spill();
        return *this;
    }

    // False when a write failed; the file's errorString() says why.
    bool finish()
    {
        spill();
        return m_ok;
    }

private:
    static constexpr qsizetype kPiece = qsizetype(1) << 19;

    void spill()
    {
        if (m_ok && !m_text.isEmpty())
            m_ok = m_file.write(m_text.toUtf8());
        m_text.resize(0); // keeps its room for the next piece
    }

    CheckedFileWriter& m_file;
    QString m_text;
    bool m_ok = true;
};

// Uuids of what the model keeps no uuid for (wires, labels, junctions, markers, a part's pins),
// made from a uuid of the sheet or part and what the item is: a file written twice from one
// document, or from the document read back from it, holds the same uuids.
class ItemUuids
{
public:
    explicit ItemUuids(const QString& space)
        : m_space(space)
    { }

    QString of(const QByteArray& item)
    {
        const int seen = m_seen[item]++;
        return uuidWithin(m_space, seen == 0 ? item : item + '#' + QByteArray::number(seen));
    }

    QString of(const char* kind, const FilePoint& a, const FilePoint& b = {}, const QString& text = {})
    {
        return of(QByteArray(kind) + ' ' + QByteArray::number(a.x) + ' ' + QByteArray::number(a.y) + ' ' +
                  QByteArray::number(b.x) + ' ' + QByteArray::number(b.y) + ' ' + text.toUtf8());
    }

private:
    QString m_space;
    QHash<QByteArray, int> m_seen;
};

} // namespace

FieldLabelPositions fieldLabelPositions(const Component& component, const SymbolDef* symbol)
{
    FieldLabelPositions result;
    if (!symbol)
        return result;
    QRectF rect = symbol->boundingRectForUnit(component.unit, component.bodyStyle);
    if (rect.isEmpty())
        rect = symbol->boundingRect();
    if (rect.isEmpty())
        return result;
    const QRectF r =
        QRectF(QPointF(rect.left() * 10.0, -rect.top() * 10.0), QPointF(rect.right() * 10.0, -rect.bottom() * 10.0))
            .normalized();
    const double gap = component.labelDistanceMm > 0.0 ? component.labelDistanceMm * 5.0 : 5.0;
    const double lineHeight = 18.0;

    int n = 0;
    if (!component.value.trimmed().isEmpty()) {
        n = 1 + int(component.value.count(QLatin1Char('|'))) + int(component.value.count(QLatin1Char('\n')));
    }
    if (!component.voltage.trimmed().isEmpty()) {
        const auto it = symbol->properties.constFind(QStringLiteral("Voltage"));
        if (it == symbol->properties.constEnd() || !it->hidden)
            ++n;
    }
    int valueLine = 0;
    if (component.refdesAnchor != component.valueAnchor || component.refdesAnchor == TextAnchor::Free) {
        result.reference = stackedFieldPosition(r, gap, lineHeight, component.refdesAnchor, 0, 1);
        n = std::max(n, 1);
    } else {
        ++n;
        result.reference = stackedFieldPosition(r, gap, lineHeight, component.refdesAnchor, 0, n);
        valueLine = 1;
    }
    result.value = stackedFieldPosition(r, gap, lineHeight, component.valueAnchor, valueLine, n);
    result.valid = true;
    return result;
}

BomMeta kicadPartData(const Project& project, const Component& component)
{
    // A schematic read for a merge still keeps a part's own data under its row.
    const auto row = component.detIndex >= 0 ? project.bomMeta.constFind(importRowKey(component.detIndex))
                                             : project.bomMeta.constEnd();
    return row != project.bomMeta.constEnd() ? row.value() : project.bomMeta.value(componentBomKey(component));
}

QString kicadPartFieldNote(const Project& project)
{
    QList<std::pair<QString, QString>> footprints;
    for (const Component& component : project.components) {
        if (!isPowerComponent(component) && !isFlagClass(component.cls))
            footprints.append({kicadPartData(project, component).footprint, component.refdes});
    }
    return nonKicadFootprintsNote(footprints);
}

QString symbolInstanceText(const Component& component, int unit, const Project& project, const QString& projectName,
                           const QString& rootUuid, const SymbolLibrary* library, const KicadSymbolPlacement& placement,
                           const QString& uuid)
{
    const double X = mmOf(placement.at.x);
    const double Y = mmOf(placement.at.y);
    const bool power = isPowerComponent(component);
    // Power ports and flags are drawing only: no part, no board footprint, reference hidden.
    const bool flag = isFlagClass(component.cls);
    const QString libId = !placement.libId.isEmpty() ? placement.libId
        : component.symbolRef.isEmpty()              ? kUnboundLibId
                                                     : component.symbolRef;
    const QString unitText = QString::number(unit);

    QStringList lines;
    lines.append(QStringLiteral("\t(symbol (lib_id ") + quoted(libId) + QStringLiteral(") (at ") + formatMm(X) +
                 QLatin1Char(' ') + formatMm(Y) + QLatin1Char(' ') + QString::number(placement.angle) +
                 QStringLiteral(") (unit ") + unitText + QLatin1Char(')'));
    const QString dnp = component.doNotPopulate ? QStringLiteral("yes") : QStringLiteral("no");
    lines.append(power || flag
                     ? QStringLiteral("\t\t(exclude_from_sim no) (in_bom no) (on_board no) (dnp ") + dnp + ')'
                     : QStringLiteral("\t\t(exclude_from_sim no) (in_bom yes) (on_board yes) (dnp ") + dnp + ')');
    if (placement.mirror)
        lines.append(QStringLiteral("\t\t(mirror ") + QLatin1Char(placement.mirror) + QLatin1Char(')'));
    lines.append(QStringLiteral("\t\t(uuid \"") + uuid + QStringLiteral("\")"));

    const SymbolDef* symbol = library && !component.symbolRef.isEmpty() ? library->find(component.symbolRef) : nullptr;
    const FieldLabelPositions layout = power ? FieldLabelPositions{} : fieldLabelPositions(component, symbol);
    const auto fieldPosition = [&](TextAnchor anchor, const QPointF& offset, const QPointF& laidOut, double defaultDy) {
        // A text placed by hand (or by the file it came from) keeps its place beside the part.
        if (anchor == TextAnchor::Free)
            return QPointF(X, Y) + offset / 10.0;
        if (layout.valid)
            return snappedMm(laidOut + component.xy);
        return QPointF(X, Y + defaultDy);
    };
    const QPointF refPos = fieldPosition(component.refdesAnchor, component.refdesOffset, layout.reference, -2.54);
    const QPointF valuePos = fieldPosition(component.valueAnchor, component.valueOffset, layout.value, 2.54);
    const QColor colour = power ? kPowerFieldColour : kFieldColour;

    // KiCad's mandatory fields come first, in its order, present even when empty (hidden
    // then), so that tools reading the file always find them; the part fields follow.
    if (power) {
        const QString reference = component.refdes.isEmpty() ? QStringLiteral("#PWR") : component.refdes;
        const QString value = placement.powerValue.isEmpty() ? powerPortValue(component) : placement.powerValue;
        lines.append(propertyLine(QStringLiteral("Reference"), reference, refPos.x(), refPos.y(), true, colour,
                                  component.refdesText));
        lines.append(propertyLine(QStringLiteral("Value"), value, valuePos.x(), valuePos.y(), !component.showValue,
                                  colour, component.valueText));
        for (const char* name : {"Footprint", "Datasheet", "Description"})
            lines.append(propertyLine(QString::fromLatin1(name), QString(), X, Y, true, QColor()));
        for (const PartField& field : component.extraFields)
            lines.append(propertyLine(field.name, field.value, X, Y, true, QColor()));
    } else {
        lines.append(propertyLine(QStringLiteral("Reference"), component.refdes, refPos.x(), refPos.y(),
                                  flag || !component.showRefdes, colour, component.refdesText));
        const bool hasValue = !component.value.isEmpty();
        lines.append(propertyLine(QStringLiteral("Value"), component.value, valuePos.x(), valuePos.y(),
                                  !hasValue || !component.showValue, colour, component.valueText));

        // Part fields stack below the symbol in this order; an empty one takes no room.
        const BomMeta meta = kicadPartData(project, component);
        const QString datasheet = datasheetField(meta.datasheet, meta.website);
        // The MPN goes back to the field its file kept it in.
        const QString mpnName = component.mpnField.isEmpty() ? QStringLiteral("MPN") : component.mpnField;
        const std::pair<QString, QString> fields[] = {
            {QStringLiteral("Footprint"), meta.footprint},   {mpnName, realMpn(component, QString(), project.bomMeta)},
            {QStringLiteral("Mfr ID"), meta.manufacturerId}, {QStringLiteral("Website"), meta.website},
            {QStringLiteral("Datasheet"), datasheet},        {QStringLiteral("Description"), meta.description},
        };
        QHash<QString, std::pair<QString, QPointF>> written; // name -> value and place
        double y = Y + 5.08;
        for (const auto& [name, value] : fields) {
            if (value.trimmed().isEmpty())
                continue;
            written.insert(name, {value, QPointF(X, y)});
            y += 2.54;
        }
        const auto fieldLine = [&](const QString& key) {
            const auto [value, at] = written.value(key, {QString(), QPointF(X, Y)});
            return propertyLine(key, value, at.x(), at.y(), true, QColor());
        };
        for (const char* name : {"Footprint", "Datasheet", "Description"})
            lines.append(fieldLine(QString::fromLatin1(name)));

        if (!component.voltage.trimmed().isEmpty()) {
            bool hidden = false;
            if (symbol) {
                const auto it = symbol->properties.constFind(QStringLiteral("Voltage"));
                hidden = it != symbol->properties.constEnd() && it->hidden;
            }
            lines.append(propertyLine(QStringLiteral("Voltage"), component.voltage, valuePos.x(),
                                      valuePos.y() + (hasValue ? 2.54 : 0.0), hidden, colour));
        }
        for (const QString& name : {mpnName, QStringLiteral("Mfr ID"), QStringLiteral("Website")}) {
            if (written.contains(name))
                lines.append(fieldLine(name));
        }
        for (const PartField& field : component.extraFields) {
            if (!written.contains(field.name))
                lines.append(propertyLine(field.name, field.value, X, Y, true, QColor()));
        }
    }
    ItemUuids pinUuids(uuid);
    for (const QString& number : placement.pinNumbers)
        lines.append(QStringLiteral("\t\t(pin ") + quoted(number) + QStringLiteral(" (uuid \"") +
                     pinUuids.of(QByteArrayLiteral("pin ") + number.toUtf8()) + QStringLiteral("\"))"));

    QString reference = component.refdes;
    if (reference.isEmpty())
        reference = power ? QStringLiteral("#PWR") : QStringLiteral("U?");
    lines.append(QStringLiteral("\t\t(instances"));
    lines.append(QStringLiteral("\t\t\t(project ") + quoted(projectName));
    lines.append(QStringLiteral("\t\t\t\t(path ") + quoted(QLatin1Char('/') + rootUuid));
    lines.append(QStringLiteral("\t\t\t\t\t(reference ") + quoted(reference) + QStringLiteral(") (unit ") + unitText +
                 QLatin1Char(')'));
    lines.append(QStringLiteral("\t\t\t\t)"));
    lines.append(QStringLiteral("\t\t\t)"));
    lines.append(QStringLiteral("\t\t)"));
    lines.append(QStringLiteral("\t)"));
    return lines.join(QLatin1Char('\n'));
}

KicadPaper kicadPaper(const Project& project, const SymbolLibrary* library)
{
    QString own = normalizedPageSize(project.pageSize);
    if (own.isEmpty())
        own = kPageA4;
    const QRectF drawing = drawingBounds(project, library);
    if (drawing.isNull() || pageFrame(own).contains(drawing))
        return {own, QString()};
    if (const QString holding = pageSizeHolding(drawing); !holding.isEmpty()) {
        return {holding,
                QStringLiteral("The drawing does not fit the project's %1 page: written on %2, which holds it.")
                    .arg(own, holding)};
    }
    // No page holds it (it reaches beyond A0, or above or left of the page's corner): the paper
    // stays the project's, and the file says where parts lie.
    const QSizeF size = pageFrame(own).size() / 10.0;
    return {own,
            QStringLiteral("Parts lie outside the %1 paper (%2 x %3 mm): the drawing spans (%4, %5) to (%6, %7) mm.")
                .arg(own, formatMm(size.width()), formatMm(size.height()), formatMm(drawing.left() / 10.0),
                     formatMm(drawing.top() / 10.0), formatMm(drawing.right() / 10.0),
                     formatMm(drawing.bottom() / 10.0))};
}

bool KicadSchExporter::exportTo(QString* error, QString* changes) const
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
    if (const QString problem = exportTextProblem(*project, library, partStore); !problem.isEmpty())
        return fail(
            QStringLiteral("cannot export to %1: a text is longer than a file may hold: %2").arg(outDir, problem));
    QDir dir(outDir);
    if (!dir.exists() && !QDir().mkpath(outDir))
        return fail(QStringLiteral("could not create %1").arg(outDir));

    const QString schPath = dir.filePath(base + QStringLiteral(".kicad_sch"));
    const QString proPath = dir.filePath(base + QStringLiteral(".kicad_pro"));

    KicadExportCounters counters;

    KicadExportLayout layout = layoutKicadExport(*project, library);
    // A file is never written with nets the model does not have.
    if (const QString fault = kicadConnectivityFault(*project, layout); !fault.isEmpty())
        return fail(fault);
    const KicadStandIns& standIns = layout.standIns;
    // The lib id each component is placed under before it is made legal: its stand-in, the
    // layout's variant of its power symbol, or its own.
    QStringList ids;
    ids.reserve(project->components.size());
    QSet<QString> used;
    bool unbound = false;
    for (int i = 0; i < project->components.size(); ++i) {
        QString id = standIns.libIdOf.at(i);
        if (id.isEmpty())
            id = layout.placements.at(i).libId;
        if (id.isEmpty())
            id = project->components.at(i).symbolRef;
        if (id.isEmpty())
            unbound = true;
        else
            used.insert(id);
        ids.append(id);
    }
    const QHash<QString, QString> writtenIds = writtenLibIds(used, unbound, library);
    for (int i = 0; i < project->components.size(); ++i) {
        if (!ids.at(i).isEmpty())
            layout.placements[i].libId = writtenIds.value(ids.at(i), ids.at(i));
    }
    // The sheet and each part keep the uuid their file gave them (a board laid out from that file
    // finds its parts by them); a part made here, or a second copy of a part merged twice, takes
    // a new one.
    QString rootUuid = normalizedUuid(project->uuid);
    if (rootUuid.isEmpty())
        rootUuid = newUuid();
    QStringList symbolUuids;
    symbolUuids.reserve(project->components.size());
    QSet<QString> takenUuids{rootUuid};
    for (const Component& c : project->components) {
        QString uuid = normalizedUuid(c.uuid);
        if (uuid.isEmpty() || takenUuids.contains(uuid))
            uuid = newUuid();
        takenUuids.insert(uuid);
        symbolUuids.append(uuid);
    }
    ItemUuids itemUuids(rootUuid);
    const QString paper = kicadPaper(*project, library).size;
    const QList<KicadEmbeddedSymbol> symbols = !used.isEmpty() || unbound
        ? embeddedSymbols(used, library, unbound, project, partStore, standIns.symbols, &counters, layout.powerRails)
        : QList<KicadEmbeddedSymbol>();

    // The libraries the schematic names that KiCad does not have go beside it, listed in the
    // project's table; entries the user's table already holds stay as they are.
    const QList<KicadProjectLibrary> projectLibraries = kicadProjectLibraries(symbols, base);
    const QString tablePath = dir.filePath(QStringLiteral("sym-lib-table"));
    QString table;
    QStringList tableElsewhere;
    if (!projectLibraries.isEmpty()) {
        QByteArray existing;
        QString problem;
        if (QFileInfo::exists(tablePath) && !readInputFile(tablePath, &existing, &problem))
            return fail(QStringLiteral("cannot read the symbol library table %1: %2").arg(tablePath, problem));
        if (!kicadSymLibTable(QString::fromUtf8(existing), projectLibraries, &table, &problem, &tableElsewhere))
            return fail(QStringLiteral("cannot add to the symbol library table %1: %2").arg(tablePath, problem));
    }

    // The schematic, its project and its libraries stand or fall together: none replaces its
    // file before all are complete.
    CheckedFileSet files;
    CheckedFileWriter& file = files.add(schPath, true);
    CheckedFileWriter& proFile = files.add(proPath, true);
    const auto writeFailed = [&] {
        const CheckedFileWriter* failed = files.failed();
        if (!failed)
            failed = proFile.errorString().isEmpty() ? &file : &proFile;
        return fail(QStringLiteral("could not write %1: %2").arg(failed->path(), failed->errorString()));
    };
    if (!file.open())
        return writeFailed();
    SchematicTextSink text(file);
    text += QStringLiteral("(kicad_sch (version 20231120) (generator \"kelvora\")\n");
    text += QStringLiteral("\t(uuid \"") + rootUuid + QStringLiteral("\")\n");
    text += QStringLiteral("\t(paper ") + paperText(paper) + QStringLiteral(")\n");
    if (!project->titleBlock.isEmpty())
        text += titleBlockText(project->titleBlock) + QLatin1Char('\n');
    if (!used.isEmpty() || unbound) {
        text += libSymbolsSection(symbols);
        text += QLatin1Char('\n');
    }
    for (int i = 0; i < project->components.size(); ++i) {
        const Component& c = project->components.at(i);
        text += symbolInstanceText(c, std::max(1, c.unit), *project, base, rootUuid, library, layout.placements.at(i),
                                   symbolUuids.at(i));
        text += QLatin1Char('\n');
    }
    // Nets drawn with wires first, then those drawn by labels alone, each in the model's order: a
    // reader that takes nets in the order their first point comes (wires before labels) reads them
    // back in this order, so that the file written from that reading is this file again.
    QList<const KicadNetDrawing*> drawingOrder;
    drawingOrder.reserve(layout.nets.size());
    for (const bool wired : {true, false}) {
        for (const KicadNetDrawing& net : layout.nets) {
            if (net.polylines.isEmpty() != wired)
                drawingOrder.append(&net);
        }
    }
    for (const KicadNetDrawing* drawing : std::as_const(drawingOrder)) {
        const KicadNetDrawing& net = *drawing;
        for (const QList<FilePoint>& line : net.polylines) {
            for (qsizetype k = 1; k < line.size(); ++k) {
                text +=
                    wireText(mmOf(line.at(k - 1)), mmOf(line.at(k)), itemUuids.of("wire", line.at(k - 1), line.at(k)));
                text += QLatin1Char('\n');
            }
        }
        for (const KicadLabel& label : net.labels) {
            text += labelText(label.text, mmOf(label.at), label.global,
                              itemUuids.of(label.global ? "global_label" : "label", label.at, {}, label.text));
            text += QLatin1Char('\n');
        }
    }
    for (const FilePoint& j : layout.junctions) {
        text += junctionText(mmOf(j), itemUuids.of("junction", j));
        text += QLatin1Char('\n');
    }
    for (const FilePoint& marker : layout.noConnects) {
        text += noConnectText(mmOf(marker), itemUuids.of("no_connect", marker));
        text += QLatin1Char('\n');
    }
    text += QStringLiteral("\t(sheet_instances\n\t\t(path \"/\" (page \"1\"))\n\t)\n)\n");

    const QString schName = QFileInfo(schPath).fileName();
    QString jsonName = QString::fromUtf8(QJsonDocument(QJsonArray{schName}).toJson(QJsonDocument::Compact));
    jsonName = jsonName.mid(1, jsonName.size() - 2); // the quoted string without the brackets
    QString pro;
    pro += QStringLiteral("{\n");
    pro += QStringLiteral("  \"board\": {},\n");
    pro += QStringLiteral("  \"meta\": { \"filename\": ") + jsonName + QStringLiteral(", \"version\": 1 },\n");
    pro += QStringLiteral("  \"net_settings\": { \"classes\": [ { \"name\": \"Default\",") +
        QStringLiteral(" \"clearance\": 0.2, \"trace_width\": 0.25 } ] },\n");
    pro += QStringLiteral("  \"schematic\": { \"annotate_start_num\": 0, \"page_layout_descr_file\": \"\" },\n");
    pro += QStringLiteral("  \"sheets\": [ [ \"") + rootUuid + QStringLiteral("\", \"Root\" ] ]\n");
    pro += QStringLiteral("}\n");
    if (!text.finish() || !proFile.write(pro.toUtf8()))
        return writeFailed();
    for (const KicadProjectLibrary& projectLibrary : projectLibraries) {
        CheckedFileWriter& libraryFile = files.add(dir.filePath(projectLibrary.fileName), true);
        if (!libraryFile.open() || !libraryFile.write(projectLibrary.text.toUtf8()))
            return fail(QStringLiteral("could not write %1: %2").arg(libraryFile.path(), libraryFile.errorString()));
    }
    if (!table.isEmpty()) {
        CheckedFileWriter& tableFile = files.add(tablePath, true);
        if (!tableFile.open() || !tableFile.write(table.toUtf8()))
            return fail(QStringLiteral("could not write %1: %2").arg(tableFile.path(), tableFile.errorString()));
    }
    if (!files.commit())
        return writeFailed();

    qInfo("[kicad-export] snapped %d pins to 1.27mm grid", counters.snappedPins);
    // The log keeps its own lines; what the file draws differently from the sheet goes to the user.
    if (counters.movedPins > 0) {
        qWarning("[kicad-export] %d pin(s) moved > 0.635mm when snapping to grid (source "
                 "geometry was noticeably off-grid)",
                 counters.movedPins);
    }
    QStringList generated = standIns.symbols.keys();
    generated.removeOne(kKicadPowerFlagLibId);
    if (!generated.isEmpty()) {
        qInfo("[kicad-export] %d symbol(s) generated with the components' own pins, no library holding "
              "them: %s",
              int(generated.size()), qPrintable(generated.join(QStringLiteral(", "))));
    }
    if (layout.wiresDropped > 0) {
        qInfo("[kicad-export] %d net(s) drawn by labels on their pins where their wires touched another net",
              layout.wiresDropped);
    }
    if (layout.repairLabels > 0)
        qInfo("[kicad-export] %d label(s) added to keep nets connected", layout.repairLabels);
    if (layout.unplacedPins > 0)
        qWarning("[kicad-export] %d net pin(s) have no pin in the file (symbol or pin number "
                 "not found)",
                 layout.unplacedPins);
    if (layout.crossNetContacts > 0)
        qWarning("[kicad-export] %d point(s) where different nets touch; KiCad will join them",
                 layout.crossNetContacts);
    if (changes) {
        QStringList lines = kicadDrawingChanges(*project, layout);
        lines << tableElsewhere;
        // A stand-in holds only what the sheet knows of the part (its pin numbers, where they
        // are), not the symbol the part was drawn with, so the user hears of it.
        if (!generated.isEmpty()) {
            lines << QObject::tr("%n symbol(s) written as plain boxes holding the parts' own pins, where no library "
                                 "here holds the symbol or its pins differ from the part's: %1",
                                 nullptr, int(generated.size()))
                         .arg(generated.join(QStringLiteral(", ")));
        }
        *changes = lines.join(QLatin1Char('\n'));
    }

    return true;
}
