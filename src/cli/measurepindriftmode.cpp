/*
 * Measures, in scene units, the distance between a pin's wire attachment point and two positions
 * for its tip: where the canvas item draws it now, and where the class's default symbol would put
 * it at the component's origin. Items of the headless scene are matched to the project's
 * components by index, and the distances gather in two lists that are reduced to a median and a
 * maximum. A large drift brings a warning but leaves the status at 0.
 */
#include "cli/measurepindriftmode.h"
#include "cli/modeoutput.h"

#include "canvas/componentitem.h"
#include "canvas/schematicscene.h"
#include "cli/headlesssession.h"
#include "model/classtosymbol.h"
#include "model/project.h"
#include "symbols/symbollibrary.h"

#include <QByteArray>
#include <QTextStream>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

QString real(double value)
{
    QString out;
    QTextStream(&out) << value;
    return out;
}

// Median (the upper middle element for an even count) and maximum; both 0 without samples.
void summarise(QList<double>& samples, double* median, double* max)
{
    // Sorts the caller's list in place. Samples 0, 1, 3 and 7 give index 4 / 2 = 2, so the median
    // is 3 and the maximum 7.
    std::sort(samples.begin(), samples.end());
    *median = samples.isEmpty() ? 0.0 : samples[samples.size() / 2];
    *max = samples.isEmpty() ? 0.0 : samples.last();
}

} // namespace

int runMeasurePinDrift(const QString& path)
{
    HeadlessSession headless;
    QString error;
    if (!headless.session().loadNetlist(path, &error)) {
        writeModeLine(stderr, QStringLiteral("measure-pin-drift: load failed: ") + error);
        return 2;
    }
    // A load can succeed and still leave one of these null; both are dereferenced below.
    if (!headless.scene() || !headless.session().project()) {
        writeModeLine(stderr, QStringLiteral("measure-pin-drift: no scene/project"));
        return 2;
    }
    const Project& project = *headless.session().project();
    const SymbolLibrary* library = headless.session().library();
    int measured = 0;
    int placeholder = 0;
    int missing = 0;
    QList<double> newSamples;
    QList<double> oldSamples;

    const QList<QGraphicsItem*> items = headless.scene()->items();
    for (QGraphicsItem* it : items) {
        // The scene's list holds items of other types too, so the type is checked before the
        // static cast.
        if (it->type() != ComponentItem::Type)
            continue;
        const auto* item = static_cast<const ComponentItem*>(it);
        const int index = item->componentIndex();
        // An index outside the project's list has no component to compare with, and the item is
        // left out of the counts.
        if (index < 0 || index >= project.components.size())
            continue;
        if (!item->symbol()) {
            // An item without a symbol is counted here and its pins are skipped, so they add
            // neither samples nor missing lookups.
            ++placeholder;
            continue;
        }
        const Component& c = project.components[index];
        // The class's default symbol, as placed before pins followed the wires.
        const SymbolDef* oldSymbol = nullptr;
        if (library) {
            const QString libId = ClassToSymbol::symbolForClass(c.cls);
            if (!libId.isEmpty())
                oldSymbol = library->find(libId);
        }
        // Calls on a QTransform apply to a point in reverse order. With rotation 90 and mirroring,
        // a library pin at (2.54, 0) becomes (25.4, 0) in scene units, then (-25.4, 0), then (0,
        // -25.4), before the component's position is added.
        QTransform t;
        if (c.rotation != 0)
            t.rotate(c.rotation);
        if (c.mirrored)
            t.scale(-1, 1); // mirrored first, then turned

        // Set once a pin is found, so a component whose pins are all missing is not counted as
        // measured.
        bool any = false;
        for (const ComponentPin& pin : c.pins) {
            QPointF drawn;
            if (!item->pinScenePos(pin.number, &drawn)) {
                ++missing;
                continue;
            }
            newSamples.append(std::hypot(drawn.x() - pin.wireXy.x(), drawn.y() - pin.wireXy.y()));
            any = true;
            // Without a default symbol the pin gives a new sample but no old one, so the two
            // counts can differ and the medians may cover different pins.
            if (!oldSymbol)
                continue;
            for (const SymbolPin& libPin : oldSymbol->pins) {
                if (libPin.number != pin.number)
                    continue;
                // The library's y axis points up and the scene's down, hence the minus sign; the
                // factor 10 turns millimetres into scene units.
                const QPointF at = t.map(QPointF(libPin.x * 10.0, -libPin.y * 10.0)) + c.xy;
                oldSamples.append(std::hypot(at.x() - pin.wireXy.x(), at.y() - pin.wireXy.y()));
                // The first library pin with this number is used, so a repeated number adds one
                // old sample.
                break;
            }
        }
        if (any)
            ++measured;
    }

    double newMedian = 0.0;
    double newMax = 0.0;
    double oldMedian = 0.0;
    double oldMax = 0.0;
    const int newCount = int(newSamples.size());
    const int oldCount = int(oldSamples.size());
    summarise(newSamples, &newMedian, &newMax);
    summarise(oldSamples, &oldMedian, &oldMax);

    writeModeLine(stdout, QStringLiteral("measure-pin-drift: ") + path);
    writeModeLine(stdout, QStringLiteral("  bound components measured: %1").arg(measured));
    writeModeLine(stdout, QStringLiteral("  placeholder components:    %1").arg(placeholder));
    writeModeLine(stdout, QStringLiteral("  pin samples (new):         %1").arg(newCount));
    writeModeLine(stdout, QStringLiteral("  pin samples (old):         %1").arg(oldCount));
    writeModeLine(stdout, QStringLiteral("  missing-pin lookups:       %1").arg(missing));
    writeModeLine(stdout,
                  QStringLiteral("  BEFORE (mm-anchor only):   median=") + real(oldMedian) + QStringLiteral("  max=") +
                      real(oldMax));
    writeModeLine(stdout,
                  QStringLiteral("  AFTER  (snap-to-wire_xy):  median=") + real(newMedian) + QStringLiteral("  max=") +
                      real(newMax));
    // Tests the maximum and not the median, so a single stray pin is enough for the warning.
    if (newMax > 0.5)
        writeModeLine(stderr, QStringLiteral("measure-pin-drift: WARN AFTER max drift > 0.5 px"));
    return 0;
}
