#include "io/altiumschexporter.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "io/altiumschlib.h"
#include "io/compoundfile.h"
#include "io/kicadexportlayout.h"
#include "io/kicadschtext.h"
#include "model/atomicwrite.h"
#include "model/project.h"

namespace {

constexpr int kSheetWidth = 1550;
constexpr int kSheetHeight = 1110;

QString num(qint64 v)
{
    return QString::number(v);
}

// Multiples of 10 (100 mil), truncating toward zero after adding a half; values past any sheet
// are held at a bound instead of overflowing.
int snapped(double v)
{
    double t = std::trunc(v / 10.0 + 0.5);
    if (!std::isfinite(t))
        t = 0.0;
    return int(std::clamp(t, -1e8, 1e8)) * 10;
}

bool isGroundPort(const Component& c)
{
    return c.cls.compare(QLatin1String("gnd"), Qt::CaseInsensitive) == 0 || c.symbolRef.endsWith(QLatin1String(":GND"));
}

QString powerPortText(const Component& c)
{
    if (!c.value.isEmpty())
        return c.value;
    if (isGroundPort(c))
        return QStringLiteral("GND");
    if (c.symbolRef.contains(QLatin1Char(':')))
        return c.symbolRef.section(QLatin1Char(':'), 1, 1);
    return c.cls.toUpper();
}

// How a placed component lies: Altium turns it counter-clockwise by quarter turns and then
// mirrors it about the vertical axis, as KiCad does; the model mirrors first and then turns
// clockwise. The file's orientation is the KiCad writer's angle for the same placement.
struct Placement
{
    QPoint origin;
    int orientation = 0; // Altium's counter-clockwise quarter turns
    int clockwise = 0;   // the model's clockwise quarter turns
    bool mirrored = false;

    Placement(const QPoint& at, int rotation, bool mirror)
        : origin(at)
        , mirrored(mirror)
    {
        auto [angle, axis] = kicadOrientation(rotation, mirror);
        if (axis == 'x')
            angle = (angle + 180) % 360; // mirrored about x = mirrored about y and half a turn
        orientation = angle / 90 % 4;
        clockwise = mirrored ? orientation : (4 - orientation) % 4;
    }

    QPoint apply(QPoint v) const
    {
        if (mirrored)
            v.setX(-v.x());
        for (int i = 0; i < clockwise; ++i)
            v = QPoint(v.y(), -v.x());
        return origin + v;
    }

    int quarter(int q) const
    {
        if (mirrored)
            q = (6 - q) % 4;
        return ((q - clockwise) % 4 + 4) % 4;
    }
};

// Where each model pin ended up on the sheet, found by the scene point its wires end at.
class PinPoints
{
public:
    void add(const QPointF& scene, const QString& net, const QPoint& sheet)
    {
        if (!std::isfinite(scene.x()) || !std::isfinite(scene.y()))
            return;
        m_cells[cellOf(scene)].append(int(m_entries.size()));
        m_entries.append({scene, net, sheet});
    }

    // The sheet point of the nearest pin of `net` within 4 scene units (0.4 mm, the reader's
    // reach) of `scene`; the pin added first wins a tie.
    std::optional<QPoint> find(const QPointF& scene, const QString& net) const
    {
        if (m_entries.isEmpty() || !std::isfinite(scene.x()) || !std::isfinite(scene.y()))
            return std::nullopt;
        const auto [cx, cy] = cellOf(scene);
        double best = std::numeric_limits<double>::infinity();
        int bestIndex = -1;
        for (qint64 i = -2; i <= 2; ++i) {
            for (qint64 j = -2; j <= 2; ++j) {
                const auto it = m_cells.constFind({cx + i, cy + j});
                if (it == m_cells.constEnd())
                    continue;
                for (const int index : it.value()) {
                    const Entry& e = m_entries.at(index);
                    if (e.net != net)
                        continue;
                    const QPointF d = e.scene - scene;
                    const double d2 = d.x() * d.x() + d.y() * d.y();
                    if (d2 < best || (d2 == best && index < bestIndex)) {
                        best = d2;
                        bestIndex = index;
                    }
                }
            }
        }
        if (bestIndex < 0 || best > 16.0)
            return std::nullopt;
        return m_entries.at(bestIndex).sheet;
    }

private:
    struct Entry
    {
        QPointF scene;
        QString net;
        QPoint sheet;
    };

    static QPair<qint64, qint64> cellOf(const QPointF& p)
    {
        const auto cell = [](double v) { return qint64(std::llround(std::clamp(v * 0.25, -4e18, 4e18))); };
        return {cell(p.x()), cell(p.y())};
    }

    QHash<QPair<qint64, qint64>, QList<int>> m_cells;
    QList<Entry> m_entries;
};

QString componentRecord(const Component& c, const Placement& placement, int indexInSheet,
                        const QString& libraryFileName)
{
    const QString reference = altiumLibReference(c.symbolRef);
    QStringList fields{QStringLiteral("RECORD=1"),
                       QStringLiteral("LibReference=") + reference,
                       QStringLiteral("ComponentDescription=") + c.cls,
                       QStringLiteral("PartCount=2"),
                       QStringLiteral("DisplayModeCount=1"),
                       QStringLiteral("IndexInSheet=") + num(indexInSheet),
                       QStringLiteral("OwnerPartId=-1"),
                       QStringLiteral("Location.X=") + num(placement.origin.x()),
                       QStringLiteral("Location.Y=") + num(placement.origin.y()),
                       QStringLiteral("Orientation=") + num(placement.orientation)};
    if (c.mirrored)
        fields << QStringLiteral("IsMirrored=T");
    fields << QStringLiteral("CurrentPartId=1") << QStringLiteral("LibraryPath=*")
           << QStringLiteral("SourceLibraryName=") + libraryFileName << QStringLiteral("SheetPartFileName=*")
           << QStringLiteral("TargetFileName=*") << QStringLiteral("UniqueID=") + c.refdes
           << QStringLiteral("AreaColor=11599871") << QStringLiteral("Color=128") << QStringLiteral("PartIDLocked=T")
           << QStringLiteral("DesignItemId=") + reference << QStringLiteral("AllPinCount=") + num(c.pins.size())
           << QStringLiteral("Designator=") + c.refdes;
    if (!c.value.isEmpty())
        fields << QStringLiteral("ComponentValue=") + c.value;
    return joinAltiumFields(fields);
}

QString powerPortRecord(const Component& c, const QPoint& at)
{
    const bool ground = isGroundPort(c);
    return joinAltiumFields({QStringLiteral("RECORD=17"), QStringLiteral("OwnerPartId=-1"),
                             QStringLiteral("Style=") + num(ground ? 4 : 2), QStringLiteral("ShowNetName=T"),
                             QStringLiteral("Location.X=") + num(at.x()), QStringLiteral("Location.Y=") + num(at.y()),
                             QStringLiteral("Orientation=") + QLatin1String(ground ? "3" : "1"),
                             QStringLiteral("Color=8388608"), QStringLiteral("Text=") + powerPortText(c)});
}

// Where Altium would join what the model keeps apart. Altium connects an end (a wire's vertex,
// a pin's connection point, a port or a net label) to everything with an end at the same point
// and to every wire passing through it; snapping to 100 mil can bring two nets that close.
class SheetJoins
{
public:
    void addEnd(const QPoint& p, const QString& net) { m_ends.append({p, net}); }

    void addWire(const QPoint& a, const QPoint& b, const QString& net)
    {
        addEnd(a, net);
        addEnd(b, net);
        if (a == b)
            return;
        const int index = int(m_wires.size());
        m_wires.append({a, b, net});
        if (a.y() == b.y())
            m_horizontal[a.y()].append(index);
        else if (a.x() == b.x())
            m_vertical[a.x()].append(index);
        else
            m_slanted.append(index);
    }

    // The first place where two different nets would join, as a message; empty when none.
    QString firstJoin() const
    {
        QHash<QPoint, QString> endNets;
        for (const auto& [p, net] : m_ends) {
            const auto it = endNets.constFind(p);
            if (it == endNets.constEnd())
                endNets.insert(p, net);
            else if (it.value() != net)
                return message(it.value(), net, p);
        }
        for (const auto& [p, net] : m_ends) {
            for (const int i : m_horizontal.value(p.y()))
                if (const QString other = netThrough(m_wires.at(i), p, net); !other.isEmpty())
                    return message(other, net, p);
            for (const int i : m_vertical.value(p.x()))
                if (const QString other = netThrough(m_wires.at(i), p, net); !other.isEmpty())
                    return message(other, net, p);
            for (const int i : m_slanted)
                if (const QString other = netThrough(m_wires.at(i), p, net); !other.isEmpty())
                    return message(other, net, p);
        }
        return {};
    }

private:
    struct Wire
    {
        QPoint a, b;
        QString net;
    };

    // The wire's net when it is another than `net` and passes through `p`.
    static QString netThrough(const Wire& w, const QPoint& p, const QString& net)
    {
        if (w.net == net)
            return {};
        const qint64 cross =
            qint64(w.b.x() - w.a.x()) * (p.y() - w.a.y()) - qint64(w.b.y() - w.a.y()) * (p.x() - w.a.x());
        const bool within = p.x() >= std::min(w.a.x(), w.b.x()) && p.x() <= std::max(w.a.x(), w.b.x()) &&
            p.y() >= std::min(w.a.y(), w.b.y()) && p.y() <= std::max(w.a.y(), w.b.y());
        return cross == 0 && within ? w.net : QString();
    }

    static QString message(const QString& a, const QString& b, const QPoint& p)
    {
        return QStringLiteral("%1 and %2 would join at (%3, %4) mil on Altium's 100 mil grid")
            .arg(a, b)
            .arg(qint64(p.x()) * 10)
            .arg(qint64(p.y()) * 10);
    }

    QList<std::pair<QPoint, QString>> m_ends;
    QList<Wire> m_wires;
    QHash<int, QList<int>> m_horizontal; // by y
    QHash<int, QList<int>> m_vertical;   // by x
    QList<int> m_slanted;
};

// The net a pin stands for on the sheet: an unconnected pin is a net of its own.
QString pinNet(const Component& c, const ComponentPin& pin)
{
    return pin.net.isEmpty() ? QStringLiteral("%1 pin %2").arg(c.refdes, pin.number) : QStringLiteral("net ") + pin.net;
}

// The direction a pin without a library pin points: away from the component's origin.
int outwardQuarter(const QPoint& from, const QPoint& to)
{
    const QPoint d = to - from;
    if (std::abs(d.x()) >= std::abs(d.y()))
        return d.x() >= 0 ? 0 : 2;
    return d.y() >= 0 ? 1 : 3;
}

// The placed component's pins and designator, children of the record at `ownerIndex` (counted
// from the first record after the header). Each pin connects where the model has it, so the
// wires drawn to it end on it whatever symbol the model's pins came from; its line takes the
// direction and length of the library pin of its number, turned and mirrored with the part.
void appendChildren(const Component& c, const Placement& placement, int ownerIndex, const SymbolLibrary* library,
                    const AltiumSheetFrame& frame, QStringList& records, PinPoints& pins, SheetJoins& joins)
{
    const AltiumLibComponent lib = altiumLibComponentOf(c, library);
    const QList<AltiumPin> libPins = altiumLibPins(lib);
    QHash<QString, AltiumPin> byNumber;
    for (const AltiumPin& pin : libPins) {
        if (!byNumber.contains(pin.number))
            byNumber.insert(pin.number, pin);
    }
    for (qsizetype k = 0; k < c.pins.size(); ++k) {
        const ComponentPin& pin = c.pins.at(k);
        const QPoint at = frame.toSheet(pin.wireXy);
        AltiumPin placed;
        placed.number = pin.number.isEmpty() ? QString::number(k + 1) : pin.number;
        const auto it = byNumber.constFind(placed.number);
        if (lib.symbol && it != byNumber.constEnd()) {
            placed.name = it->name;
            placed.length = it->length;
            placed.quarter = placement.quarter(it->quarter);
        } else if (!lib.symbol && k < libPins.size()) {
            placed.quarter = placement.quarter(libPins.at(k).quarter);
        } else {
            placed.quarter = outwardQuarter(placement.origin, at);
        }
        placed.location = at - altiumStep(placed.quarter) * placed.length;
        records << joinAltiumFields(altiumPinFields(placed, ownerIndex));
        pins.add(pin.wireXy, pin.net, at);
        joins.addEnd(at, pinNet(c, pin));
    }
    const QPoint designator = placement.apply(QPoint(-20, 25));
    records << joinAltiumFields({QStringLiteral("RECORD=34"), QStringLiteral("OwnerIndex=") + num(ownerIndex),
                                 QStringLiteral("OwnerPartId=-1"), QStringLiteral("Location.X=") + num(designator.x()),
                                 QStringLiteral("Location.Y=") + num(designator.y()), QStringLiteral("Color=8388608"),
                                 QStringLiteral("FontID=1"), QStringLiteral("Name=Designator"),
                                 QStringLiteral("ReadOnlyState=1"), QStringLiteral("Text=") + c.refdes});
}

} // namespace

QPoint AltiumSheetFrame::toSheet(const QPointF& scene) const
{
    return {snapped(scene.x() / 2.54 + ox), snapped(oy - scene.y() / 2.54)};
}

AltiumSheetFrame AltiumSheetFrame::centred(const Project& project)
{
    const AltiumSheetFrame raw{0.0, 0.0};
    bool seen = false;
    qint64 minX = 0;
    qint64 maxX = 0;
    qint64 minY = 0;
    qint64 maxY = 0;
    const auto take = [&](const QPointF& scene) {
        const QPoint p = raw.toSheet(scene);
        if (!seen) {
            minX = maxX = p.x();
            minY = maxY = p.y();
            seen = true;
            return;
        }
        minX = std::min<qint64>(minX, p.x());
        maxX = std::max<qint64>(maxX, p.x());
        minY = std::min<qint64>(minY, p.y());
        maxY = std::max<qint64>(maxY, p.y());
    };
    for (const Component& c : project.components)
        take(c.xy);
    for (const Net& net : project.nets) {
        for (const QList<QPointF>& line : net.segments) {
            for (const QPointF& p : line)
                take(p);
        }
    }
    if (!seen)
        return {};
    return {kSheetWidth / 2.0 - double(minX + maxX) * 0.5, kSheetHeight / 2.0 - double(minY + maxY) * 0.5};
}

QStringList altiumSchematicRecords(const Project& project, const SymbolLibrary* library, const QString& libraryFileName,
                                   QString* join)
{
    SheetJoins joins;
    const AltiumSheetFrame frame = AltiumSheetFrame::centred(project);
    QStringList records;
    records << QString(); // the header, once the count is known
    records << joinAltiumFields(
        {QStringLiteral("RECORD=31"), QStringLiteral("FontIDCount=1"), QStringLiteral("System Font=Arial,10"),
         QStringLiteral("UseMBCS=T"), QStringLiteral("IsBOC=T"), QStringLiteral("SheetStyle=1"),
         QStringLiteral("BorderOn=T"), QStringLiteral("TitleBlockOn=T"), QStringLiteral("SheetNumberSpaceSize=4"),
         QStringLiteral("AreaColor=16317695"), QStringLiteral("CustomX=") + num(kSheetWidth),
         QStringLiteral("CustomY=") + num(kSheetHeight), QStringLiteral("UseCustomSheet=T")});

    PinPoints pins;
    for (const Component& c : project.components) {
        const QPoint at = frame.toSheet(c.xy);
        if (isPowerComponent(c)) {
            records << powerPortRecord(c, at);
            for (const ComponentPin& pin : c.pins) {
                pins.add(pin.wireXy, pin.net, at);
                joins.addEnd(at, pinNet(c, pin));
            }
            continue;
        }
        const Placement placement(at, c.rotation, c.mirrored);
        const int index = int(records.size());
        records << componentRecord(c, placement, index, libraryFileName);
        // Objects are numbered from the first record after the header.
        appendChildren(c, placement, index - 1, library, frame, records, pins, joins);
    }

    for (const Net& net : project.nets) {
        const QString netName = QStringLiteral("net ") + net.name;
        const auto sheetPoint = [&](const QPointF& scene) {
            return pins.find(scene, net.name).value_or(frame.toSheet(scene));
        };
        for (const QList<QPointF>& line : net.segments) {
            for (qsizetype i = 0; i + 1 < line.size(); ++i) {
                const QPoint a = sheetPoint(line.at(i));
                const QPoint b = sheetPoint(line.at(i + 1));
                joins.addWire(a, b, netName);
                records << joinAltiumFields({QStringLiteral("RECORD=27"), QStringLiteral("OwnerPartId=-1"),
                                             QStringLiteral("LineWidth=1"), QStringLiteral("Color=8388608"),
                                             QStringLiteral("LocationCount=2"), QStringLiteral("X1=") + num(a.x()),
                                             QStringLiteral("Y1=") + num(a.y()), QStringLiteral("X2=") + num(b.x()),
                                             QStringLiteral("Y2=") + num(b.y())});
            }
        }
        if (net.name.isEmpty() || net.name.startsWith(QLatin1String("N$")) || net.segments.isEmpty() ||
            net.segments.first().isEmpty())
            continue;
        const QPoint at = sheetPoint(net.segments.first().first());
        joins.addEnd(at, netName);
        records << joinAltiumFields({QStringLiteral("RECORD=25"), QStringLiteral("OwnerPartId=-1"),
                                     QStringLiteral("Location.X=") + num(at.x()),
                                     QStringLiteral("Location.Y=") + num(at.y()), QStringLiteral("Color=8388608"),
                                     QStringLiteral("FontID=1"), QStringLiteral("Text=") + net.name});
    }

    records[0] = QStringLiteral("|HEADER=Protel for Windows - Schematic Capture Binary File Version 5.0|Weight=") +
        num(records.size() - 1) + QStringLiteral("|MinorVersion=4|UniqueID=KELVORA01");
    if (join)
        *join = joins.firstJoin();
    return records;
}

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
    const QDir dir(outDir);
    if (!dir.exists() && !QDir().mkpath(outDir))
        return fail(QStringLiteral("could not create %1").arg(outDir));

    const QString base = baseName.isEmpty() ? QStringLiteral("schematic") : baseName;
    const QString docPath = dir.filePath(base + QStringLiteral(".SchDoc"));
    const QString libName = base + QStringLiteral(".SchLib");
    const QString libPath = dir.filePath(libName);
    const QString projectPath = dir.filePath(base + QStringLiteral(".PrjPcb"));
    const auto message = [](const QString& path) {
        return [path](SaveStep, const QString& reason) {
            return QStringLiteral("could not write %1: %2").arg(path, reason);
        };
    };

    QString join;
    const QStringList records = altiumSchematicRecords(*project, library, libName, &join);
    // Snapped closer than the grid keeps apart, the file would connect other nets than the
    // model; nothing is written then.
    if (!join.isEmpty())
        return fail(join);
    const QByteArray document = writeCompoundFileStreams({
        {QStringLiteral("FileHeader"), serializeAltiumRecords(records)},
        {QStringLiteral("Additional"),
         serializeAltiumRecords(
             {QStringLiteral("|HEADER=Protel for Windows - Schematic Capture Binary File Version 5.0")})},
        {QStringLiteral("Storage"), serializeAltiumRecords({QStringLiteral("|HEADER=Icon storage|Weight=0")})},
    });
    if (!saveBinaryAtomically(docPath, document, message(docPath), error))
        return false;

    const QByteArray schLib = writeAltiumSchLib(collectAltiumLibComponents(*project, library));
    if (!saveBinaryAtomically(libPath, schLib, message(libPath), error))
        return false;

    const QString text = QStringLiteral("[Design]\nVersion=1.0\n\n[Document1]\nDocumentPath=") +
        QFileInfo(docPath).fileName() + QStringLiteral("\nDocumentKind=SCH\n\n[Document2]\nDocumentPath=") + libName +
        QStringLiteral("\nDocumentKind=SCHLIB\n");
    return saveBytesAtomically(projectPath, text.toUtf8(), message(projectPath), error);
}
