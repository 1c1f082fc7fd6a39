#include "io/ltspiceimportfit.h"

#include <QHash>
#include <QLineF>
#include <QList>
#include <QSet>

#include <algorithm>
#include <limits>

#include "io/importpreparation.h"
#include "io/kicadfilesegments.h"
#include "io/ltspiceascimporter.h"
#include "io/spicenetimporter.h"
#include "model/gridsnap.h"
#include "model/partkeys.h"
#include "model/pointunionfind.h"
#include "model/project.h"
#include "symbols/generatedsymbol.h"
#include "symbols/libraryworkspace.h"
#include "symbols/symbolfit.h"
#include "symbols/symbollibrary.h"

namespace {

// 16 LTspice units (64 scene units) become five grid steps (63.5).
constexpr double kScale = 127.0 / 128.0;

// Each value's grid value: the nearest, or the next one up when the value before took it.
class AxisMap
{
public:
    void add(double v) { m_values.append(v * kScale); }
    void build()
    {
        std::sort(m_values.begin(), m_values.end());
        double previous = -std::numeric_limits<double>::infinity();
        for (const double v : std::as_const(m_values)) {
            if (m_grid.contains(v))
                continue;
            double g = gridRound(v);
            if (!(g > previous))
                g = gridRound(previous + kConnectionGrid);
            m_grid.insert(v, g);
            previous = g;
        }
    }
    double operator()(double v) const { return m_grid.value(v * kScale, v * kScale); }

private:
    QList<double> m_values;
    QHash<double, double> m_grid;
};

} // namespace

void fitLtspiceDrawingToGrid(Project& project)
{
    AxisMap xs;
    AxisMap ys;
    const auto add = [&](const QPointF& p) {
        xs.add(p.x());
        ys.add(p.y());
    };
    for (const Component& c : std::as_const(project.components)) {
        add(c.xy);
        for (const ComponentPin& pin : c.pins) {
            add(QPointF(pin.x, pin.y));
            add(pin.wireXy);
            if (pin.hasDetectedWireXy)
                add(pin.detectedWireXy);
        }
    }
    for (const Net& net : std::as_const(project.nets)) {
        for (const QList<QPointF>& line : net.segments) {
            for (const QPointF& p : line)
                add(p);
        }
        if (!net.labelPos.isNull())
            add(net.labelPos);
        for (const NetLabel& more : net.moreLabels)
            add(more.pos);
    }
    for (const TextAnnotation& text : std::as_const(project.textAnnotations))
        add(QPointF(text.x, text.y));
    xs.build();
    ys.build();

    const auto map = [&](const QPointF& p) { return QPointF(xs(p.x()), ys(p.y())); };
    for (Component& c : project.components) {
        c.xy = map(c.xy);
        for (ComponentPin& pin : c.pins) {
            const QPointF at = map(QPointF(pin.x, pin.y));
            pin.x = at.x();
            pin.y = at.y();
            pin.wireXy = map(pin.wireXy);
            if (pin.hasDetectedWireXy)
                pin.detectedWireXy = map(pin.detectedWireXy);
        }
    }
    for (Net& net : project.nets) {
        for (QList<QPointF>& line : net.segments) {
            for (QPointF& p : line)
                p = map(p);
        }
        if (!net.labelPos.isNull())
            net.labelPos = map(net.labelPos);
        for (NetLabel& more : net.moreLabels)
            more.pos = map(more.pos);
    }
    for (TextAnnotation& text : project.textAnnotations) {
        text.x = xs(text.x);
        text.y = ys(text.y);
    }
}

namespace {

// The parts whose library symbol, fitted as the import road fits it, would join what LTspice
// keeps apart or take a wire of the drawing out: a short KiCad resistor inside the span of
// LTspice's long one ends where the drawing may have another part's pin; a small KiCad
// transistor drags the wires on its pins sideways, along another net's wire, and the landing
// then takes that wire out (separateTouchingNets). LTspice never joined them.
QSet<int> partsTheirSymbolWouldRedraw(const Project& project, const SymbolLibrary& library)
{
    using KicadFileGeometry::SegmentIndex;
    Project fitted = project;
    applySymbolFit(fitted, &library, kSymbolFitTolerance);
    const auto key = [](const QPointF& p) { return pointKey(p, kFileGrid); };
    QHash<QString, int> netOf;
    for (int n = 0; n < fitted.nets.size(); ++n)
        netOf.insert(fitted.nets.at(n).name, n);
    // A pin on no net is a net of its own.
    int loose = -2;
    const auto netOfPin = [&](const ComponentPin& pin) { return netOf.value(pin.net, loose--); };

    QHash<PointKey, QList<int>> owners; // nets of the pins and flags at each point
    SegmentIndex wires;
    wires.reserveFor(fitted.nets);
    for (int n = 0; n < fitted.nets.size(); ++n) {
        const Net& net = fitted.nets.at(n);
        for (const QList<QPointF>& line : net.segments) {
            for (qsizetype i = 0; i + 1 < line.size(); ++i)
                wires.add(key(line.at(i)), key(line.at(i + 1)), n);
        }
        if (net.showLabel)
            owners[key(net.labelPos)].append(n);
        for (const NetLabel& more : net.moreLabels)
            owners[key(more.pos)].append(n);
    }
    QList<QList<int>> pinNets(fitted.components.size());
    for (int c = 0; c < fitted.components.size(); ++c) {
        for (const ComponentPin& pin : fitted.components.at(c).pins) {
            pinNets[c].append(netOfPin(pin));
            owners[key(pin.wireXy)].append(pinNets[c].last());
        }
    }
    QSet<int> redrawing;
    // The parts with a pin the fit moved, by where it now is, and how far each moved a pin at most.
    QHash<PointKey, QList<int>> movedTo;
    QHash<int, double> farthest;
    for (int c = 0; c < fitted.components.size(); ++c) {
        const QList<ComponentPin>& pins = fitted.components.at(c).pins;
        for (qsizetype k = 0; k < pins.size(); ++k) {
            const QPointF drawn = project.components.at(c).pins.at(k).wireXy;
            if (pins.at(k).wireXy == drawn)
                continue;
            const PointKey at = key(pins.at(k).wireXy);
            movedTo[at].append(c);
            double& distance = farthest[c];
            distance = std::max(distance, QLineF(drawn, pins.at(k).wireXy).length());
            const int own = pinNets.at(c).at(k);
            bool touches =
                std::any_of(owners.value(at).cbegin(), owners.value(at).cend(), [&](int n) { return n != own; });
            wires.forEachOn(at, [&](int, const auto& wire) { touches = touches || wire.owner != own; });
            if (touches)
                redrawing.insert(c);
        }
    }
    // A touch is laid on the part, among those whose moved pins stand on the wires that touch,
    // that moved a pin farthest: the one whose symbol least resembles LTspice's. The others
    // keep their symbols unless a later round still finds the touch.
    for (const NetTouch& touch : touchingNets(fitted)) {
        int blamed = -1;
        const auto consider = [&](const QPointF& p) {
            for (const int c : movedTo.value(key(p))) {
                if (blamed < 0 || farthest.value(c) > farthest.value(blamed))
                    blamed = c;
            }
        };
        consider(touch.at);
        for (const NetTouch::Polyline& line : {touch.touched, touch.by}) {
            if (line.segment < 0)
                continue;
            for (const QPointF& p : fitted.nets.at(line.net).segments.at(line.segment))
                consider(p);
        }
        if (blamed >= 0)
            redrawing.insert(blamed);
    }
    return redrawing;
}

// The road of both LTspice inputs, with each part's kind already a legal symbol name (`kinds`, by
// component).
int bindSymbolsOfKinds(Project& project, const QStringList& kinds, LibraryWorkspace& workspace)
{
    // A part whose library symbol is missing here or has other pins than the part (LTspice's
    // four-pin MOSFET on KiCad's three-pin one), or would join what LTspice keeps apart or take
    // a wire out of the drawing, takes a symbol made from its own pins instead, which puts every
    // pin where the drawing has it. The program's generic symbols keep their lib ids on every
    // machine, so the KiCad file written reads back as itself. Each such change can only take
    // pins back to where they were drawn, so this ends.
    workspace.resolveSymbolsOf(project.components);
    if (const SymbolLibrary* library = workspace.library()) {
        for (qsizetype i = 0; i < project.components.size() && i < kinds.size(); ++i) {
            Component& c = project.components[i];
            if (c.symbolRef.trimmed().isEmpty())
                continue;
            const SymbolDef* symbol = library->find(c.symbolRef.trimmed());
            if (!symbol || !symbolFitsPins(*symbol, c))
                c.symbolRef.clear();
        }
        for (;;) {
            const QSet<int> redrawing = partsTheirSymbolWouldRedraw(project, *library);
            bool changed = false;
            for (const int c : redrawing) {
                if (c < kinds.size() && !project.components.at(c).symbolRef.isEmpty()) {
                    project.components[c].symbolRef.clear();
                    changed = true;
                }
            }
            if (!changed)
                break;
        }
    }
    int bound = 0;
    for (qsizetype i = 0; i < project.components.size() && i < kinds.size(); ++i) {
        Component& c = project.components[i];
        // A part with no pins keeps none: its symbol is a body alone, never a placeholder with
        // pins nothing in the drawing has.
        if (!c.symbolRef.trimmed().isEmpty())
            continue;
        // LTspice's symbols and SPICE's models name kinds of parts ("voltage", "opamp2", "NMOS4"),
        // never a part number: they go where the program's generic symbols are, whose names no BOM
        // takes for a part's.
        const QString libId =
            storeGeneratedSymbol(workspace, symbolFromPins(c, kinds.at(i)), nullptr, genericSymbolLibrary);
        if (libId.isEmpty())
            continue;
        c.symbolRef = libId;
        ++bound;
    }
    return bound;
}

} // namespace

int bindLtspiceSymbols(Project& project, const QStringList& symbolNames, LibraryWorkspace& workspace)
{
    QStringList kinds;
    kinds.reserve(symbolNames.size());
    for (const QString& name : symbolNames)
        kinds.append(legalSymbolName(ltspiceSymbolBaseName(name)));
    return bindSymbolsOfKinds(project, kinds, workspace);
}

int bindSpiceNetlistSymbols(Project& project, LibraryWorkspace& workspace)
{
    QStringList kinds;
    kinds.reserve(project.components.size());
    for (const Component& c : std::as_const(project.components))
        kinds.append(legalSymbolName(spiceKindName(c.refdes, c.value)));
    return bindSymbolsOfKinds(project, kinds, workspace);
}
