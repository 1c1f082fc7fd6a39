#include "model/pinnets.h"

#include <QHash>
#include <QPair>

#include <algorithm>

#include "model/project.h"

QList<QList<int>> pinNetIndices(const Project& project)
{
    const QList<Component>& components = project.components;
    const QList<Net>& nets = project.nets;
    QHash<QString, int> netByName;
    for (int n = 0; n < nets.size(); ++n)
        netByName.insert(nets.at(n).name, netByName.value(nets.at(n).name, n));

    QList<QList<int>> memberOf(components.size());
    // (reference, pin number) -> the one pin without a net of its own it names, or -1 when it
    // names several pins.
    QHash<QPair<QString, QString>, QPair<int, int>> unclaimed;
    QHash<QPair<QString, QString>, int> pinsNamed;
    for (int c = 0; c < components.size(); ++c) {
        const Component& component = components.at(c);
        memberOf[c] = QList<int>(component.pins.size(), -1);
        for (int k = 0; k < component.pins.size(); ++k) {
            const ComponentPin& pin = component.pins.at(k);
            const QPair<QString, QString> name(component.refdes, pin.number);
            ++pinsNamed[name];
            if (!pin.net.isEmpty())
                memberOf[c][k] = netByName.value(pin.net, -1);
            if (memberOf[c][k] < 0)
                unclaimed.insert(name, {c, k});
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
