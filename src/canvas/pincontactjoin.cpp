#include "canvas/pincontactjoin.h"

#include "model/netjoin.h"
#include "model/project.h"

bool PinContactJoin::apply(Project& project, const QList<int>& components, JoinOrder order)
{
    m_nets.clear();
    m_pinNets.clear();
    // The nets are kept as they were only when something is about to join: most placements and
    // moves join nothing, and keeping every pin's net costs a walk over the sheet.
    const auto keep = [&] {
        m_nets = project.nets;
        m_pinNets.reserve(project.components.size());
        for (const Component& comp : std::as_const(project.components)) {
            QStringList nets;
            nets.reserve(comp.pins.size());
            for (const ComponentPin& pin : comp.pins)
                nets.append(pin.net);
            m_pinNets.append(nets);
        }
        m_nextAnonNetId = project.nextAnonNetId;
    };
    m_joined = joinTouchingPins(project, components, keep, order) > 0;
    m_held = m_joined;
    if (!m_joined) {
        m_nets.clear();
        m_pinNets.clear();
    }
    return m_joined;
}

void PinContactJoin::revert(Project& project)
{
    if (!m_held)
        return;
    m_held = false;
    project.nets = m_nets;
    // The components are those apply saw: the command that owns this undoes in strict order.
    for (int c = 0; c < project.components.size() && c < m_pinNets.size(); ++c) {
        QList<ComponentPin>& pins = project.components[c].pins;
        const QStringList& nets = m_pinNets.at(c);
        for (int k = 0; k < pins.size() && k < nets.size(); ++k)
            pins[k].net = nets.at(k);
    }
    project.nextAnonNetId = m_nextAnonNetId;
    m_nets.clear();
    m_pinNets.clear();
}
