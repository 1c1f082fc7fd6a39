/*
 * Completes a netlist read from a picture and reports what stayed unconnected. The first pass
 * names the power ports and joins their pins to the nets they name, and the second pulls wire ends
 * onto the pins of their net. The tally runs last, so it counts the joins just made. The resulting
 * gaps go to a second function that words them for the user. Nets and pins are matched by exact
 * name throughout, so nets sharing a name also share their pins and their member count.
 */
#include "mainwindow/imagenetlist.h"

#include "model/project.h"
#include "symbols/symbolfit.h"

#include <QCoreApplication>
#include <QDir>
#include <QList>
#include <QSet>

#include <cmath>
#include <limits>

namespace {

QString tr(const char* text)
{
    // A free function has no class context of its own, so the lookup names the one these strings
    // are translated under.
    return QCoreApplication::translate("ImageImportController", text);
}

bool isPowerPort(const Component& c)
{
    return c.cls == QLatin1String("gnd") || c.cls == QLatin1String("pwr");
}

// The name the pipeline gives the wire a power port sits on; empty for a supply without text.
QString powerNetName(const Component& c)
{
    // The reference wins over the value. Ground names are upper-cased and fall back to GND, so
    // "gnd" gives "GND", while a supply keeps its case and may end up empty.
    const QString ref = c.refdes.trimmed();
    const QString value = c.value.trimmed();
    if (c.cls == QLatin1String("gnd"))
        return (!ref.isEmpty() ? ref : !value.isEmpty() ? value : QStringLiteral("GND")).toUpper();
    return !ref.isEmpty() ? ref : value;
}

double distance(const QPointF& a, const QPointF& b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

double distanceToNet(const Net& net, const QPointF& at)
{
    // Only the corner and end points are measured, not the stretch between them: a wire from (0,0)
    // to (100,0) is 50 away from (50,0). A net without points gives the largest double.
    double best = std::numeric_limits<double>::max();
    for (const QList<QPointF>& line : net.segments)
        for (const QPointF& p : line)
            best = std::min(best, distance(p, at));
    return best;
}

bool near(double a, double b)
{
    return std::abs(a - b) < 1e-6;
}

// The net's wire ends brought onto its pins: first whole straight runs move sideways onto the
// pin they end at (every point of the net on that line moves, so T-joints along it follow), then
// each end goes to its pin, with an elbow where it is still off.
void attachWireEnds(Net& net, const QList<QPointF>& pins, double reach)
{
    // Starting from `reach` makes it an inclusive limit. On a tie the later pin wins, and `pin` is
    // left untouched when nothing is near enough.
    auto nearestPin = [&](const QPointF& end, QPointF* pin) {
        double best = reach;
        bool found = false;
        for (const QPointF& p : pins) {
            const double d = distance(p, end);
            if (d <= best) {
                best = d;
                *pin = p;
                found = true;
            }
        }
        return found;
    };

    // Pairs of old and new coordinate. They are collected from the unmoved wires first, so the
    // result of one move cannot influence which pin another end picks.
    QList<QPair<double, double>> xShift;
    QList<QPair<double, double>> yShift;
    // The first claim on a coordinate stands. If a vertical run at x=100 ends near pins at x=103
    // and x=98, the whole run goes to the first one claimed and stays straight; the other end is
    // left to the last step.
    auto claim = [](QList<QPair<double, double>>& shifts, double from, double to) {
        for (const auto& [known, target] : std::as_const(shifts))
            if (near(known, from))
                return;
        shifts.append({from, to});
    };
    for (const QList<QPointF>& line : std::as_const(net.segments)) {
        if (line.size() < 2)
            continue;
        for (const bool first : {true, false}) {
            const QPointF end = first ? line.first() : line.last();
            const QPointF next = first ? line.at(1) : line.at(line.size() - 2);
            QPointF pin;
            if (!nearestPin(end, &pin))
                continue;
            // A vertical end piece may only slide in x and a horizontal one in y. A slanted or
            // zero-length piece has no sideways direction and claims nothing.
            const bool vertical = near(end.x(), next.x());
            const bool horizontal = near(end.y(), next.y());
            if (vertical && !horizontal)
                claim(xShift, end.x(), pin.x());
            else if (horizontal && !vertical)
                claim(yShift, end.y(), pin.y());
        }
    }
    for (QList<QPointF>& line : net.segments) {
        // With a wire (100,50) to (100,90), a pin at (103,92) and a reach of 10, both points move
        // to x=103 here, and the end then goes from y=90 to y=92 below.
        for (QPointF& p : line) {
            for (const auto& [from, to] : std::as_const(xShift))
                if (near(p.x(), from)) {
                    p.setX(to);
                    // One shift per axis: with 100 to 103 and 103 to 105 both claimed, a point at
                    // 100 must stop at 103 and not be carried on to 105.
                    break;
                }
            for (const auto& [from, to] : std::as_const(yShift))
                if (near(p.y(), from)) {
                    p.setY(to);
                    break;
                }
        }
    }
    for (QList<QPointF>& line : net.segments) {
        if (line.size() < 2)
            continue;
        QPointF pin;
        if (nearestPin(line.first(), &pin))
            moveWirePoint(line, 0, pin);
        // The size is read after the first end has moved, because an added elbow makes the line
        // longer.
        if (nearestPin(line.last(), &pin))
            moveWirePoint(line, int(line.size()) - 1, pin);
    }
}

} // namespace

ImageNetlistGaps prepareImageNetlist(Project& imported, double reach)
{
    QSet<QString> references;
    for (const Component& c : std::as_const(imported.components))
        if (!c.refdes.trimmed().isEmpty())
            references.insert(c.refdes.trimmed());

    // Power ports: named after their net, given a reference, joined to the net they name.
    int nextPower = 1;
    QHash<int, QString> portNames;
    for (int i = 0; i < imported.components.size(); ++i) {
        Component& c = imported.components[i];
        if (!isPowerPort(c))
            continue;
        // Must be taken before a reference is generated below, since powerNetName would then
        // return something like "#PWR01". The stored name also serves the report at the end.
        const QString name = powerNetName(c);
        portNames.insert(i, name);
        // The staging dialog lists a power port by its value.
        if (c.value.trimmed().isEmpty() && !name.isEmpty()) {
            c.value = name;
            c.valueNull = false;
        }
        if (c.refdes.trimmed().isEmpty()) {
            QString fresh;
            // The counter runs on across all ports and steps over references already in use: if
            // "#PWR01" is taken, the next is "#PWR02".
            do
                fresh = QStringLiteral("#PWR%1").arg(nextPower++, 2, 10, QLatin1Char('0'));
            while (references.contains(fresh));
            references.insert(fresh);
            c.refdes = fresh;
        }
        if (name.isEmpty())
            continue;
        for (ComponentPin& pin : c.pins) {
            // Only a pin that reached a wire: the pipeline gives it the side it left by.
            if (!pin.net.isEmpty() || pin.edge == PinEdge::None)
                continue;
            Net* target = nullptr;
            double best = std::numeric_limits<double>::max();
            for (Net& net : imported.nets) {
                if (net.name != name)
                    continue;
                const double d = distanceToNet(net, pin.wireXy);
                // The test for no target yet lets a net without points be chosen when it is the
                // only one of that name.
                if (!target || d < best) {
                    target = &net;
                    best = d;
                }
            }
            if (!target)
                continue;
            pin.net = name;
            // The membership is recorded on both sides, pin and net. It stores the port's
            // reference, which is why a blank one had to be filled first.
            target->pins.append({c.refdes, pin.number});
        }
    }

    // Runs after the ports are joined, so that wire ends are drawn to port pins too.
    for (Net& net : imported.nets) {
        QList<QPointF> pins;
        for (const Component& c : std::as_const(imported.components))
            for (const ComponentPin& pin : c.pins)
                if (pin.net == net.name)
                    pins.append(pin.wireXy);
        attachWireEnds(net, pins, reach);
    }

    ImageNetlistGaps gaps;
    gaps.partCount = int(imported.components.size());
    for (const Net& net : std::as_const(imported.nets))
        for (const QList<QPointF>& line : net.segments)
            if (line.size() >= 2)
                ++gaps.wireCount;
    // A pin alone on its net (a wire stub that reaches nothing else) is not joined either.
    QHash<QString, int> membersOfNet;
    // Counted from the pins' own net names, not from the nets' pin lists. An empty name is never
    // counted, so an unconnected pin looks up 0 and falls under the limit of 2 below.
    for (const Component& c : std::as_const(imported.components))
        for (const ComponentPin& pin : c.pins)
            if (!pin.net.isEmpty())
                ++membersOfNet[pin.net];
    for (int i = 0; i < imported.components.size(); ++i) {
        const Component& c = imported.components.at(i);
        const QString shown =
            isPowerPort(c) ? tr("%1 port").arg(portNames.value(i).isEmpty() ? c.cls : portNames.value(i)) : c.refdes;
        if (c.pins.isEmpty()) {
            // Such a part is reported by itself and adds nothing to the pin count.
            gaps.pinlessParts.append(shown.isEmpty() ? c.cls : shown);
            continue;
        }
        for (const ComponentPin& pin : c.pins) {
            ++gaps.pinCount;
            if (membersOfNet.value(pin.net) < 2)
                gaps.unjoinedPins.append(isPowerPort(c) ? shown : shown + QLatin1Char('.') + pin.number);
        }
    }
    return gaps;
}

QString describeImageNetlistGaps(const ImageNetlistGaps& gaps, const QString& debugFolder)
{
    if (gaps.complete())
        return QString();
    constexpr int kListed = 12;
    auto listed = [](const QStringList& items) {
        // Fifteen items give the first twelve names followed by " and 3 more".
        QString text = items.mid(0, kListed).join(QStringLiteral(", "));
        if (items.size() > kListed)
            text += tr(" and %1 more").arg(items.size() - kListed);
        return text;
    };
    QStringList lines;
    // Without wires, this sentence replaces the list of unjoined pins, which would only repeat the
    // same cause pin by pin.
    if (gaps.wireCount == 0)
        lines.append(tr("The pipeline found no wires in the picture, so its %1 parts landed without connections.")
                         .arg(gaps.partCount));
    else if (!gaps.unjoinedPins.isEmpty())
        lines.append(tr("%1 of the %2 pins found are not joined to any other pin: %3.")
                         .arg(gaps.unjoinedPins.size())
                         .arg(gaps.pinCount)
                         .arg(listed(gaps.unjoinedPins)));
    if (!gaps.pinlessParts.isEmpty())
        lines.append(tr("No pins were found on %1.").arg(listed(gaps.pinlessParts)));
    lines.append(tr("Check that the wires are dark, unbroken lines on a light background that run right up to the "
                    "parts, and that each detected box covers its part's body. The pipeline's debug images show "
                    "what it saw:\n%1")
                     .arg(QDir::toNativeSeparators(debugFolder)));
    return lines.join(QStringLiteral("\n\n"));
}
