#include "model/pinnets.h"

#include <QHash>
#include <QPair>

#include <algorithm>

#include "model/project.h"

QList<QList<int>> pinNetIndices(const Project& project)
{
    const QList<Component>& components = project.components;
    const QList<Net>& nets = project.nets;
    const QHash<QString, int> netByName = project.netIndexByName();

    QList<QList<int>> memberOf(components.size());
    // (reference, pin number) -> a pin without a net of its own it names; the net lists speak for
    // it only when the name is that pin's alone.
    QHash<QPair<QString, QString>, QPair<int, int>> unclaimed;
    for (int c = 0; c < components.size(); ++c) {
        const Component& component = components.at(c);
        memberOf[c] = QList<int>(component.pins.size(), -1);
        for (int k = 0; k < component.pins.size(); ++k) {
            const ComponentPin& pin = component.pins.at(k);
            if (!pin.net.isEmpty())
                memberOf[c][k] = netByName.value(pin.net, -1);
            if (memberOf[c][k] < 0)
                unclaimed.insert({component.refdes, pin.number}, {c, k});
        }
    }
    // Every pin has its net: the usual sheet lists no pin by name.
    if (unclaimed.isEmpty())
        return memberOf;
    // How many pins, with a net or without, carry each name an unclaimed pin has.
    QHash<QPair<QString, QString>, int> pinsNamed;
    for (const Component& component : components) {
        for (const ComponentPin& pin : component.pins) {
            const QPair<QString, QString> name(component.refdes, pin.number);
            if (unclaimed.contains(name))
                ++pinsNamed[name];
        }
    }
    for (int n = 0; n < nets.size(); ++n) {
        for (const auto& entry : nets.at(n).pins) {
            if (pinsNamed.value(entry) != 1)
                continue;
            const auto it = unclaimed.constFind(entry);
            if (it == unclaimed.constEnd())
                continue;
            int& member = memberOf[it->first][it->second];
            if (member < 0)
                member = n;
        }
    }
    return memberOf;
}

QHash<QString, QList<int>> pinHoldersByReference(const Project& project)
{
    QHash<QString, QList<int>> byReference;
    for (int c = 0; c < project.components.size(); ++c)
        byReference[project.components.at(c).refdes].append(c);
    return byReference;
}

int pinListingsWanted(const Project& project, const QHash<QString, QList<int>>& byReference, const QString& net,
                      const QString& reference, const QString& number)
{
    // Lib id -> unit -> components of that unit holding the pin on the net.
    QHash<QString, QHash<int, int>> holders;
    for (const int c : byReference.value(reference)) {
        const Component& component = project.components.at(c);
        for (const ComponentPin& pin : component.pins) {
            if (pin.number == number && (pin.net == net || pin.net.isEmpty())) {
                ++holders[component.symbolRef][component.unit];
                break;
            }
        }
    }
    int parts = 0;
    for (const QHash<int, int>& units : std::as_const(holders)) {
        int most = 0;
        for (const int count : units)
            most = std::max(most, count);
        parts += most;
    }
    return parts;
}

int dropRepeatedPinListings(Project& project)
{
    QHash<QString, QList<int>> byReference;
    int dropped = 0;
    for (Net& net : project.nets) {
        QHash<QPair<QString, QString>, int> seen;
        for (const auto& entry : std::as_const(net.pins))
            ++seen[entry];
        if (seen.size() == net.pins.size())
            continue;
        if (byReference.isEmpty())
            byReference = pinHoldersByReference(project);
        QHash<QPair<QString, QString>, int> kept;
        QHash<QPair<QString, QString>, int> wantedOf;
        for (qsizetype i = 0; i < net.pins.size();) {
            const QPair<QString, QString> entry = net.pins.at(i);
            if (seen.value(entry) > 1) {
                // The first listings stay; a pin nobody holds on the net keeps them all.
                auto wanted = wantedOf.constFind(entry);
                if (wanted == wantedOf.constEnd())
                    wanted = wantedOf.insert(
                        entry, pinListingsWanted(project, byReference, net.name, entry.first, entry.second));
                if (*wanted > 0 && kept.value(entry) >= *wanted) {
                    net.pins.removeAt(i);
                    ++dropped;
                    continue;
                }
            }
            ++kept[entry];
            ++i;
        }
    }
    return dropped;
}
