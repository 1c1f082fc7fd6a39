/*
 * Turns a Project into a JSON netlist document and saves it to disk. netlistDocumentJson builds
 * the root object from the component, net and BOM writers, and serializeNetlistJson turns such a
 * root into indented bytes. Numbers take one of two paths: drawing positions are rounded to a
 * tenth by roundedCoordinateJson, while sizes, prices and the like keep their full value through
 * exactNumberJson. Many optional keys are left out when they hold their default, so a missing key
 * carries meaning for whoever reads the document. Project::saveNetlistJson checks the project
 * against the reader's bounds first, then writes the netlist, and the BOM last.
 */
#include "model/netlistjson.h"

#include <QDebug>
#include <QJsonDocument>

#include <cmath>

#include "model/atomicwrite.h"
#include "model/bommeta.h"
#include "model/component.h"
#include "model/net.h"
#include "model/netlistload.h"
#include "model/project.h"

namespace {

// Beyond this magnitude a double no longer holds every integer, so it stays a double.
constexpr double kMaxExactInteger = 9007199254740992.0; // 2^53

// Gives an integer for a value within 1e-9 of one and the double itself otherwise: 3.0 becomes 3,
// 2.5 stays 2.5. Negative zero also comes out as plain 0, so a coordinate of -0.04, rounded to
// -0.0, is written without a sign.
QJsonValue integralOrDouble(double value)
{
    // The finite and magnitude tests must come before the cast below, since converting a NaN, an
    // infinity or a value too large for qint64 is undefined behaviour.
    if (std::isfinite(value) && std::abs(value) < kMaxExactInteger) {
        const double nearest = std::nearbyint(value);
        if (std::abs(value - nearest) < 1e-9)
            return QJsonValue(qint64(nearest));
    }
    return QJsonValue(value);
}

// The trimmed copy only decides whether the key is written; the text goes in as it stands, so " 5V
// " keeps its spaces while a text of spaces alone is dropped.
void insertIfNotBlank(QJsonObject& o, QLatin1String key, const QString& text)
{
    if (!text.trimmed().isEmpty())
        o.insert(key, text);
}

// Unlike insertIfNotBlank, a text made only of spaces counts as content here and is written.
void insertIfNotEmpty(QJsonObject& o, QLatin1String key, const QString& text)
{
    if (!text.isEmpty())
        o.insert(key, text);
}

} // namespace

// Snapshots and their breaks keep their list order. Prices go through exactNumberJson, because
// rounding to a tenth would turn a unit price of 0.012 into 0.
QJsonArray priceSnapshotsJson(const QList<PriceSnapshot>& snapshots)
{
    QJsonArray list;
    for (const PriceSnapshot& s : snapshots) {
        QJsonArray breaks;
        for (const PriceBreak& b : s.breaks) {
            QJsonObject o;
            o.insert(QLatin1String("q"), b.quantity);
            o.insert(QLatin1String("p"), exactNumberJson(b.unitPrice));
            breaks.append(o);
        }
        QJsonObject o;
        o.insert(QLatin1String("source"), s.source);
        o.insert(QLatin1String("price"), exactNumberJson(s.price));
        o.insert(QLatin1String("currency"), s.currency);
        o.insert(QLatin1String("stock"), s.stock);
        o.insert(QLatin1String("url"), s.url);
        o.insert(QLatin1String("breaks"), breaks);
        list.append(o);
    }
    return list;
}

QJsonValue roundedCoordinateJson(double value)
{
    if (!std::isfinite(value))
        return QJsonValue(value); // written as null: JSON has no infinities
    // For a huge but finite value the multiplication can overflow to infinity; the check below
    // then falls back to the unrounded value.
    const double r = std::round(value * 10.0) / 10.0;
    // Past the range where v * 10 is exact the value is integral anyway.
    return integralOrDouble(std::isfinite(r) ? r : value);
}

// Only a value that is exactly integral is written as an integer, so the tolerance in
// integralOrDouble never alters a number that comes through here: 5.0 becomes 5, while 2.54 and
// 2.9999999999 are kept as doubles.
QJsonValue exactNumberJson(double value)
{
    if (std::isfinite(value) && value == std::nearbyint(value))
        return integralOrDouble(value);
    return QJsonValue(value);
}

QJsonArray pointToJson(const QPointF& point)
{
    return QJsonArray{roundedCoordinateJson(point.x()), roundedCoordinateJson(point.y())};
}

// Writes two corners, not a corner and a size: a rectangle at (10, 20) that is 30 wide and 40 high
// gives [10, 20, 40, 60].
QJsonArray rectToJson(const QRectF& rect)
{
    // QRectF::isNull looks at width and height only, so a rectangle of no size is written as four
    // zeros wherever it stands.
    if (rect.isNull())
        return QJsonArray{0, 0, 0, 0};
    return QJsonArray{roundedCoordinateJson(rect.left()), roundedCoordinateJson(rect.top()),
                      roundedCoordinateJson(rect.right()), roundedCoordinateJson(rect.bottom())};
}

// The switch has no default, so a compiler that checks enum switches can point out a PinEdge added
// later; until it gets a case, such a value is written as null, like None.
QJsonValue pinEdgeJson(PinEdge edge)
{
    switch (edge) {
    case PinEdge::Top:
        return QStringLiteral("top");
    case PinEdge::Bottom:
        return QStringLiteral("bottom");
    case PinEdge::Left:
        return QStringLiteral("left");
    case PinEdge::Right:
        return QStringLiteral("right");
    case PinEdge::None:
        break;
    }
    return QJsonValue(QJsonValue::Null);
}

// The pin's x and y keep full precision while its wire end is rounded like other drawing points.
// An absent no_connect stands for false, and an absent detected_wire_xy for no detected point.
QJsonObject writePinJson(const ComponentPin& pin)
{
    QJsonObject o;
    o.insert(QLatin1String("number"), pin.number);
    o.insert(QLatin1String("x"), exactNumberJson(pin.x));
    o.insert(QLatin1String("y"), exactNumberJson(pin.y));
    o.insert(QLatin1String("wire_xy"), pointToJson(pin.wireXy));
    o.insert(QLatin1String("edge"), pinEdgeJson(pin.edge));
    // A pin on no net gets an explicit null, not an empty string, and the key is always there.
    o.insert(QLatin1String("net"), pin.net.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(pin.net));
    o.insert(QLatin1String("auto_routed"), pin.autoRouted);
    if (pin.hasDetectedWireXy)
        o.insert(QLatin1String("detected_wire_xy"), pointToJson(pin.detectedWireXy));
    if (pin.noConnect)
        o.insert(QLatin1String("no_connect"), true);
    return o;
}

QJsonObject fieldTextJson(const FieldText& text)
{
    return QJsonObject{{QLatin1String("angle"), text.angle},
                       {QLatin1String("height_mm"), exactNumberJson(text.heightMm)},
                       {QLatin1String("justify"), text.justify},
                       {QLatin1String("width_mm"), exactNumberJson(text.widthMm)}};
}

// Keys fall into two groups: those always written, some with a fallback word for an empty text,
// and those written only when they differ from a default. A new optional field needs a default
// that its absence can stand for.
QJsonObject writeComponentJson(const Component& c)
{
    QJsonObject o;
    o.insert(QLatin1String("refdes"), c.refdes);
    o.insert(QLatin1String("class"), c.cls);
    insertIfNotBlank(o, QLatin1String("symbol_ref"), c.symbolRef);
    insertIfNotBlank(o, QLatin1String("device_name"), c.deviceName);
    insertIfNotBlank(o, QLatin1String("own_mpn"), c.ownMpn);
    // Null and an empty string are kept apart here. valueNull counts only while the value is
    // empty; once there is a text, the text is written whatever the flag says.
    o.insert(QLatin1String("refval"),
             c.valueNull && c.value.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(c.value));
    insertIfNotBlank(o, QLatin1String("voltage"), c.voltage);
    o.insert(QLatin1String("conf"), exactNumberJson(c.conf));
    o.insert(QLatin1String("det_index"), c.detIndex);
    o.insert(QLatin1String("user_added"), c.userAdded);
    o.insert(QLatin1String("user_edited"), c.userEdited);
    insertIfNotEmpty(o, QLatin1String("fetch_status"), c.fetchStatus);
    insertIfNotEmpty(o, QLatin1String("mouser_url_override"), c.mouserUrlOverride);
    o.insert(QLatin1String("raw_bbox"), rectToJson(c.rawBbox));
    o.insert(QLatin1String("raw_orientation"),
             c.rawOrientation.isEmpty() ? QStringLiteral("unknown") : c.rawOrientation);
    if (!c.ocrCandidates.isEmpty())
        o.insert(QLatin1String("ocr_candidates"), QJsonArray::fromStringList(c.ocrCandidates));

    QJsonObject layout;
    layout.insert(QLatin1String("orientation"), c.orientation.isEmpty() ? QStringLiteral("horizontal") : c.orientation);
    layout.insert(QLatin1String("rotation"), c.rotation);
    layout.insert(QLatin1String("mirrored"), c.mirrored);
    // Unit and body style 1 are implied by a missing key, so a reader must take 1 when it finds
    // none.
    if (c.unit != 1)
        layout.insert(QLatin1String("unit"), c.unit);
    if (c.bodyStyle != 1)
        layout.insert(QLatin1String("body_style"), c.bodyStyle);
    layout.insert(QLatin1String("xy"), pointToJson(c.xy));
    o.insert(QLatin1String("layout"), layout);

    QJsonObject anchors;
    anchors.insert(QLatin1String("refdes"), labelSideName(c.refdesAnchor));
    anchors.insert(QLatin1String("value"), labelSideName(c.valueAnchor));
    // An offset is written only for a Free anchor; with any other anchor the stored offset is left
    // out of the document.
    if (c.refdesAnchor == TextAnchor::Free)
        anchors.insert(QLatin1String("refdes_offset"), pointToJson(c.refdesOffset));
    if (c.valueAnchor == TextAnchor::Free)
        anchors.insert(QLatin1String("value_offset"), pointToJson(c.valueOffset));
    o.insert(QLatin1String("anchors"), anchors);

    // The Set flags decide whether a key appears, the show flags what it holds. An explicit
    // "hidden" is therefore written as false and stays distinct from a choice never made.
    if (c.showRefdesSet || c.showValueSet) {
        QJsonObject vis;
        if (c.showRefdesSet)
            vis.insert(QLatin1String("show_refdes"), c.showRefdes);
        if (c.showValueSet)
            vis.insert(QLatin1String("show_value"), c.showValue);
        o.insert(QLatin1String("label_visibility"), vis);
    }
    if (c.labelLayoutSet) {
        QJsonObject ll;
        ll.insert(QLatin1String("side"), labelSideName(c.labelSide));
        ll.insert(QLatin1String("distance_mm"), exactNumberJson(c.labelDistanceMm));
        o.insert(QLatin1String("label_layout"), ll);
    }

    insertIfNotEmpty(o, QLatin1String("mpn_field"), c.mpnField);
    // Fields are written as [name, value] pairs in an array, since a JSON object would sort them
    // by name and merge two fields of the same name.
    if (!c.extraFields.isEmpty()) {
        QJsonArray fields;
        for (const PartField& field : c.extraFields)
            fields.append(QJsonArray{field.name, field.value});
        o.insert(QLatin1String("extra_fields"), fields);
    }
    if (c.doNotPopulate)
        o.insert(QLatin1String("dnp"), true);
    insertIfNotEmpty(o, QLatin1String("uuid"), c.uuid);
    if (!c.refdesText.isDefault() || !c.valueText.isDefault()) {
        QJsonObject texts;
        if (!c.refdesText.isDefault())
            texts.insert(QLatin1String("refdes"), fieldTextJson(c.refdesText));
        if (!c.valueText.isDefault())
            texts.insert(QLatin1String("value"), fieldTextJson(c.valueText));
        o.insert(QLatin1String("field_texts"), texts);
    }

    QJsonArray pins;
    for (const ComponentPin& pin : c.pins)
        pins.append(writePinJson(pin));
    o.insert(QLatin1String("pins"), pins);
    return o;
}

// The pins and segments arrays are written even when empty; the other parts, apart from the name,
// appear only when they hold something.
QJsonObject writeNetJson(const Net& net)
{
    QJsonObject o;
    o.insert(QLatin1String("name"), net.name);
    if (net.userNamed)
        o.insert(QLatin1String("user_named"), true);
    // Position, scope and further labels are nested under the shown label, so a net whose label is
    // hidden is written without them even if it still holds them.
    if (net.showLabel) {
        o.insert(QLatin1String("show_label"), true);
        // The position is left out only when both coordinates are exactly zero; (0, 25) is written
        // in full.
        if (net.labelPos.x() != 0.0 || net.labelPos.y() != 0.0)
            o.insert(QLatin1String("label_pos"), pointToJson(net.labelPos));
        if (net.labelGlobal)
            o.insert(QLatin1String("label_global"), true);
        if (!net.moreLabels.isEmpty()) {
            QJsonArray more;
            for (const NetLabel& label : net.moreLabels) {
                QJsonObject m{{QLatin1String("pos"), pointToJson(label.pos)}};
                if (label.global)
                    m.insert(QLatin1String("global"), true);
                if (!label.text.isEmpty())
                    m.insert(QLatin1String("text"), label.text);
                more.append(m);
            }
            o.insert(QLatin1String("more_labels"), more);
        }
    }
    if (!net.noConnects.isEmpty()) {
        QJsonArray markers;
        for (const QPointF& p : net.noConnects)
            markers.append(pointToJson(p));
        o.insert(QLatin1String("no_connects"), markers);
    }
    QJsonArray pins;
    for (const auto& ref : net.pins)
        pins.append(QJsonArray{ref.first, ref.second});
    o.insert(QLatin1String("pins"), pins);
    QJsonArray segments;
    // Each segment is a polyline written as an array of points, giving three levels of arrays:
    // lines, points, coordinates.
    for (const QList<QPointF>& line : net.segments) {
        QJsonArray points;
        for (const QPointF& p : line)
            points.append(pointToJson(p));
        segments.append(points);
    }
    o.insert(QLatin1String("segments"), segments);
    return o;
}

// Returns an empty object when nothing is filled in, which netlistDocumentJson relies on to leave
// the entry out.
QJsonObject writeBomMetaJson(const BomMeta& m)
{
    QJsonObject o;
    insertIfNotEmpty(o, QLatin1String("footprint"), m.footprint);
    insertIfNotEmpty(o, QLatin1String("mpn"), m.mpn);
    insertIfNotEmpty(o, QLatin1String("notes"), m.notes);
    insertIfNotEmpty(o, QLatin1String("description"), m.description);
    insertIfNotEmpty(o, QLatin1String("datasheet"), m.datasheet);
    insertIfNotEmpty(o, QLatin1String("manufacturer_id"), m.manufacturerId);
    insertIfNotEmpty(o, QLatin1String("website"), m.website);
    insertIfNotEmpty(o, QLatin1String("price_source"), m.priceSource);
    insertIfNotEmpty(o, QLatin1String("storage_library"), m.storageLibrary);
    if (!m.priceSnapshots.isEmpty())
        o.insert(QLatin1String("price_snapshot"), priceSnapshotsJson(m.priceSnapshots));
    return o;
}

// The order of the root insertions has no effect, as QJsonObject sorts its keys, but components,
// nets and text annotations keep their order in the project's lists.
QJsonObject netlistDocumentJson(const Project& project)
{
    QJsonObject root;
    QJsonArray components;
    for (const Component& c : project.components) {
        components.append(writeComponentJson(c));
    }
    root.insert(QLatin1String("components"), components);

    QJsonArray nets;
    for (const Net& n : project.nets)
        nets.append(writeNetJson(n));
    root.insert(QLatin1String("nets"), nets);

    QJsonObject bom;
    for (auto it = project.bomMeta.constBegin(); it != project.bomMeta.constEnd(); ++it) {
        const QJsonObject entry = writeBomMetaJson(it.value());
        if (!entry.isEmpty())
            bom.insert(it.key(), entry);
    }
    if (!bom.isEmpty())
        root.insert(QLatin1String("bom_meta"), bom);

    // The state object is always written: the counter for anonymous nets has no default to leave
    // out, and an empty page size becomes A4.
    QJsonObject state;
    state.insert(QLatin1String("next_anon_net_id"), project.nextAnonNetId);
    state.insert(QLatin1String("page_size"), project.pageSize.isEmpty() ? QStringLiteral("A4") : project.pageSize);
    // Once any part of the title block is filled in, its four main texts are written together,
    // empty ones included; only the comments stay optional.
    if (!project.titleBlock.isEmpty()) {
        const TitleBlock& t = project.titleBlock;
        QJsonObject title{{QLatin1String("title"), t.title},
                          {QLatin1String("date"), t.date},
                          {QLatin1String("rev"), t.revision},
                          {QLatin1String("company"), t.company}};
        if (!t.comments.isEmpty())
            title.insert(QLatin1String("comments"), QJsonArray::fromStringList(t.comments));
        state.insert(QLatin1String("title_block"), title);
    }
    insertIfNotEmpty(state, QLatin1String("sheet_uuid"), project.uuid);
    root.insert(QLatin1String("project_state"), state);

    if (!project.textAnnotations.isEmpty()) {
        QJsonArray texts;
        for (const TextAnnotation& t : project.textAnnotations) {
            QJsonObject o;
            o.insert(QLatin1String("x"), roundedCoordinateJson(t.x));
            o.insert(QLatin1String("y"), roundedCoordinateJson(t.y));
            o.insert(QLatin1String("text"), t.text);
            o.insert(QLatin1String("rotation"), t.rotation);
            o.insert(QLatin1String("size_mm"), exactNumberJson(t.sizeMm));
            texts.append(o);
        }
        root.insert(QLatin1String("text_annotations"), texts);
    }
    return root;
}

QByteArray serializeNetlistJson(const QJsonObject& root)
{
    // Qt's indented form is the file's layout: four spaces, sorted keys (UTF-16 order), line
    // breaks inside empty brackets and after the final brace.
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Returns true only when everything asked for was written; an empty bomPath asks for no BOM.
// `error` may be null, and the messages composed here are then dropped.
bool Project::saveNetlistJson(const QString& path, const QString& bomPath, QString* error) const
{
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("Save path is empty");
        return false;
    }
    // A document its reader would refuse is not written: it could never be opened again.
    const DocumentBoundProblems problems = documentBoundProblems(*this);
    // One problem is reported at a time, and a number out of bounds goes before a text.
    const QString problem = problems.numbers.isEmpty() ? problems.texts : problems.numbers;
    if (!problem.isEmpty()) {
        if (error)
            *error = QStringLiteral("Cannot save '%1': it could not be opened again: %2").arg(path, problem);
        return false;
    }
    const QByteArray bytes = netlistJsonBytes(*this);
    // Words a failure by the step that failed. Both values go into a single arg call, which
    // substitutes in one pass, so a path that itself contains %2 is shown unchanged.
    const auto message = [&path](SaveStep step, const QString& reason) {
        switch (step) {
        case SaveStep::Open:
            return QStringLiteral("Cannot open '%1' for write: %2").arg(path, reason);
        case SaveStep::Write:
            return QStringLiteral("Short write to '%1': %2").arg(path, reason);
        case SaveStep::Commit:
            break;
        }
        return QStringLiteral("Commit failed for '%1': %2").arg(path, reason);
    };
    // A failed netlist write ends the save here, so the BOM is not exported beside a netlist that
    // was not saved.
    if (!saveBytesAtomically(path, bytes, message, error))
        return false;
    // The netlist is already in place when the BOM fails; only the BOM's message is reported.
    if (!bomPath.isEmpty() && !exportBomCsv(bomPath, error))
        return false;
    return true;
}
