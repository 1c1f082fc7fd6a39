/*
 * Records a sheet's buses, bus entries, labels and sheet symbols as scene-unit geometry, then
 * compares that record with the project to word one-line notes on what lost its connection.
 * readLeftoverDrawing has to run first, as both note functions work from its result together with
 * the project's nets and components. Points are matched by distance, within kNear, and not by
 * equality. Sheet pins refer to their sheet by its index in the list of sheets, so that list must
 * keep its order.
 */
#include "io/kicadleftovers.h"

#include "io/kicadsheetelements.h"

#include <QLineF>
#include <QList>
#include <QPointF>
#include <QStringList>

#include <algorithm>

#include "io/kicadschimporter.h"
#include "model/project.h"
#include "symbols/sexprtree.h"

namespace {

// Scene units: the tolerance of a point on a line or on another point.
constexpr double kNear = 0.5;

double mm(const SexprRef& node)
{
    return node ? node->toDouble() : 0.0;
}

// A file point (millimetres) in scene units.
QPointF at(const SexprRef& node, int first = 1)
{
    // One millimetre is 10 scene units, so 2.54 becomes 25.4. Child 0 is the node's head, hence
    // the default of 1 for x. A missing node gives the origin.
    return node ? QPointF(mm(node->child(first)) * 10.0, mm(node->child(first + 1)) * 10.0) : QPointF();
}

bool onSegment(const QPointF& p, const QPointF& a, const QPointF& b)
{
    // A segment shorter than kNear is treated as a point, which also keeps the division below from
    // meeting a zero length.
    const QLineF line(a, b);
    if (line.length() < kNear)
        return QLineF(p, a).length() <= kNear;
    // Distance to the segment, its ends included.
    const double t =
        ((p.x() - a.x()) * (b.x() - a.x()) + (p.y() - a.y()) * (b.y() - a.y())) / (line.length() * line.length());
    // Clamping makes a point beyond an end measure to that end. With a at (0, 0), b at (100, 0)
    // and p at (103, 0), t is 1.03, the foot is b and the distance of 3 is too far.
    const QPointF foot = a + std::clamp(t, 0.0, 1.0) * (b - a);
    return QLineF(p, foot).length() <= kNear;
}

} // namespace

KicadLeftoverDrawing readLeftoverDrawing(const KicadSheetElements& elements)
{
    KicadLeftoverDrawing drawing;
    for (const SexprRef node : elements.headed("bus")) {
        const SexprRef pts = node.find("pts");
        QList<QPointF> points;
        for (int i = 0; pts && i < pts->size(); ++i) {
            const SexprRef xy = pts->child(i);
            if (xy.isList() && xy.headIs("xy"))
                points.append(at(xy));
        }
        // Consecutive points make one piece each, so a bus with fewer than two points adds
        // nothing.
        for (qsizetype i = 1; i < points.size(); ++i)
            drawing.buses.append(QLineF(points.at(i - 1), points.at(i)));
    }
    for (const SexprRef node : elements.headed("bus_entry")) {
        const QPointF from = at(node.find("at"));
        drawing.entryEnds.append(from);
        // The size is an offset from the first end: (10, 20) with size (2.54, 2.54) in millimetres
        // gives the ends (100, 200) and (125.4, 225.4).
        drawing.entryEnds.append(from + at(node.find("size")));
    }
    // Only a sheet with buses asks where its labels stand.
    if (!drawing.buses.isEmpty() || !drawing.entryEnds.isEmpty()) {
        for (const char* kind : {"label", "global_label", "hierarchical_label"}) {
            for (const SexprRef node : elements.headed(QLatin1StringView(kind)))
                drawing.labels.append(at(node.find("at")));
        }
    }
    for (const SexprRef node : elements.headed("sheet")) {
        for (const SexprRef pin : node.findAll("pin")) {
            const SexprRef name = pin->child(1);
            // The sheet is not in the list yet, so the list's size is the index it gets from the
            // append after this loop. Appending it earlier would shift each pin to the next sheet.
            drawing.sheetPins.append(
                {at(pin->find("at")), name ? name->text() : QString(), int(drawing.sheets.size())});
        }
        drawing.sheets.append(kicadSubSheetName(node));
    }
    return drawing;
}

QString kicadBusLeftovers(const KicadLeftoverDrawing& drawing, const Project& project)
{
    const QList<QLineF>& buses = drawing.buses;
    const QList<QPointF>& entryEnds = drawing.entryEnds;
    if (buses.isEmpty() && entryEnds.isEmpty())
        return QString();
    // Bus entries are matched at their two ends only, buses along their whole length.
    const auto onBus = [&](const QPointF& p) {
        for (const QPointF& end : std::as_const(entryEnds)) {
            if (QLineF(p, end).length() <= kNear)
                return true;
        }
        for (const QLineF& bus : std::as_const(buses)) {
            if (onSegment(p, bus.p1(), bus.p2()))
                return true;
        }
        return false;
    };

    int looseEnds = 0;
    QList<QLineF> wires;
    for (const Net& net : project.nets) {
        for (const QList<QPointF>& line : net.segments) {
            for (qsizetype i = 1; i < line.size(); ++i)
                wires.append(QLineF(line.at(i - 1), line.at(i)));
            if (line.isEmpty())
                continue;
            looseEnds += onBus(line.first()) ? 1 : 0;
            // A line of one point has a single end, which is already counted. A wire with both
            // ends on buses counts twice.
            looseEnds += line.size() > 1 && onBus(line.last()) ? 1 : 0;
        }
    }
    int droppedLabels = 0;
    for (const QPointF& p : drawing.labels) {
        bool held = false;
        for (const QLineF& wire : std::as_const(wires))
            held = held || onSegment(p, wire.p1(), wire.p2());
        for (const Component& c : project.components) {
            for (const ComponentPin& pin : c.pins)
                held = held || QLineF(p, pin.wireXy).length() <= kNear;
        }
        // A label on a wire or pin that was read still has something to name, so only one that
        // nothing holds and that stands on a bus is counted.
        droppedLabels += !held && onBus(p) ? 1 : 0;
    }
    if (looseEnds == 0 && droppedLabels == 0)
        return QString();
    QStringList what;
    if (looseEnds > 0)
        what.append(QStringLiteral("%1 wire end(s) that met a bus or bus entry now end loose").arg(looseEnds));
    if (droppedLabels > 0)
        what.append(QStringLiteral("%1 label(s) that stood on a bus are left out").arg(droppedLabels));
    return QStringLiteral("With the buses not carried, ") + what.join(QStringLiteral(" and ")) + QLatin1Char('.');
}

QString kicadSubSheetName(const SexprRef& sheet)
{
    // KiCad 6 names the fields "Sheet name" and "Sheet file", later versions "Sheetname" and
    // "Sheetfile"; a KiCad 6 running in another language writes them in its words ("Nom feuille"),
    // always the name first and the file second.
    const QMap<QString, QString> props = KicadSchImporter::collectProperties(sheet);
    const QList<SexprRef> fields = sheet.findAll("property");
    // A single English name turns off reading by position. Otherwise a sheet with "Sheetname" and
    // some user field second would show that field as its file.
    const bool english = props.contains(QStringLiteral("Sheetname")) || props.contains(QStringLiteral("Sheet name")) ||
        props.contains(QStringLiteral("Sheetfile")) || props.contains(QStringLiteral("Sheet file"));
    const auto nth = [&](int i) {
        const SexprRef value = !english && i < fields.size() ? fields.at(i).child(2) : SexprRef();
        return value ? value->text() : QString();
    };
    // The fallbacks apply only when the key is absent: an empty "Sheetname" stays empty and is
    // shown as "(unnamed)".
    const QString name = props.value(QStringLiteral("Sheetname"), props.value(QStringLiteral("Sheet name"), nth(0)));
    const QString file = props.value(QStringLiteral("Sheetfile"), props.value(QStringLiteral("Sheet file"), nth(1)));
    const QString shown = name.isEmpty() ? QStringLiteral("(unnamed)") : name;
    return file.isEmpty() ? shown : shown + QStringLiteral(" (") + file + QLatin1Char(')');
}

QString kicadSubSheetLeftovers(const KicadLeftoverDrawing& drawing, const Project& project)
{
    using SheetPin = KicadLeftoverDrawing::SheetPin;
    const QStringList& sheets = drawing.sheets;
    const QList<SheetPin>& sheetPins = drawing.sheetPins;
    if (sheetPins.isEmpty())
        return QString();

    // A wire end is loose when nothing else of the sheet as read stands on it.
    QList<QPointF> ends;
    // Labels and component pins, either of which keeps a wire end from being loose.
    QList<QPointF> others;
    for (const Net& net : project.nets) {
        for (const QList<QPointF>& line : net.segments) {
            if (line.size() < 2)
                continue;
            ends.append(line.first());
            ends.append(line.last());
        }
        if (net.showLabel)
            others.append(net.labelPos);
        for (const NetLabel& more : net.moreLabels)
            others.append(more.pos);
    }
    for (const Component& c : project.components) {
        for (const ComponentPin& pin : c.pins)
            others.append(pin.wireXy);
    }
    const auto near = [](const QPointF& a, const QPointF& b) { return QLineF(a, b).length() <= kNear; };
    int loose = 0;
    // One list of pin names per sheet, indexed by SheetPin::sheet.
    QList<QStringList> pinsBySheet(sheets.size());
    for (qsizetype e = 0; e < ends.size(); ++e) {
        const QPointF& end = ends.at(e);
        const auto sheetPin =
            std::find_if(sheetPins.cbegin(), sheetPins.cend(), [&](const SheetPin& p) { return near(p.at, end); });
        if (sheetPin == sheetPins.cend())
            continue;
        // The end counts itself, so 1 means it is alone. Two wires meeting on a sheet pin give 2,
        // and neither is loose.
        const qsizetype meeting =
            std::count_if(ends.cbegin(), ends.cend(), [&](const QPointF& o) { return near(o, end); });
        if (meeting > 1 || std::any_of(others.cbegin(), others.cend(), [&](const QPointF& o) { return near(o, end); }))
            continue;
        ++loose;
        QStringList& names = pinsBySheet[sheetPin->sheet];
        // Further loose ends at a pin of the same name raise the count, but the name is listed
        // once.
        if (!names.contains(sheetPin->name))
            names.append(sheetPin->name);
    }
    if (loose == 0)
        return QString();
    QStringList where;
    for (int s = 0; s < sheets.size(); ++s) {
        // Gives text such as "Power: VIN, GND; Audio: OUT" once joined. Sheets without loose ends
        // are passed over.
        if (!pinsBySheet.at(s).isEmpty())
            where.append(sheets.at(s) + QStringLiteral(": ") + pinsBySheet.at(s).join(QStringLiteral(", ")));
    }
    // The number goes in first because it cannot contain a place marker. A sheet name could, and
    // the second arg would then replace it.
    return QStringLiteral("With the sub-sheets skipped, %1 wire end(s) that ended on their sheet pins now end loose: "
                          "%2.")
        .arg(loose)
        .arg(where.join(QStringLiteral("; ")));
}
