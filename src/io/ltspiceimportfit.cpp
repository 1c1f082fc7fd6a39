#include "io/ltspiceimportfit.h"

#include <QHash>
#include <QList>

#include <algorithm>
#include <limits>

#include "io/ltspiceascimporter.h"
#include "model/gridsnap.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "symbols/generatedsymbol.h"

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

int bindLtspiceSymbols(Project& project, const QStringList& symbolNames, LibraryWorkspace& workspace)
{
    int bound = 0;
    for (qsizetype i = 0; i < project.components.size() && i < symbolNames.size(); ++i) {
        Component& c = project.components[i];
        if (c.pins.isEmpty() || !c.symbolRef.trimmed().isEmpty())
            continue;
        const QString name = legalSymbolName(ltspiceSymbolBaseName(symbolNames.at(i)));
        // LTspice's symbols name kinds of parts ("voltage", "opamp2"), never a part number: they go
        // where the program's generic symbols are, whose names no BOM takes for a part's.
        const QString libId = storeGeneratedSymbol(workspace, symbolFromPins(c, name), nullptr, genericSymbolLibrary);
        if (libId.isEmpty())
            continue;
        c.symbolRef = libId;
        ++bound;
    }
    return bound;
}
