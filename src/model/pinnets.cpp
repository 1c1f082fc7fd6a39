#include "model/pinnets.h"

#include <QHash>
#include <QPair>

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
