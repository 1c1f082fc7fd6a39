#include "canvas/orientcmd.h"

#include "model/project.h"

OrientComponentsCmd::OrientComponentsCmd(Project* project, QList<int> indices, QUndoCommand* parent)
    : QUndoCommand(parent)
    , m_project(project)
    , m_indices(std::move(indices))
{ }

void OrientComponentsCmd::capture(const std::function<QPointF(const Component&, const QPointF&)>& place)
{
    m_pinTransforms.clear();
    m_pointMoves.clear();
    if (!m_project)
        return;
    QList<WireDragSource> sources;
    for (const int c : std::as_const(m_indices)) {
        if (c < 0 || c >= m_project->components.size())
            continue;
        const Component& comp = m_project->components.at(c);
        for (int k = 0; k < comp.pins.size(); ++k) {
            const ComponentPin& pin = comp.pins.at(k);
            const QPointF pos(pin.x, pin.y);
            const QPointF wire = place(comp, pin.wireXy);
            m_pinTransforms.append({c, k, pos, place(comp, pos), pin.wireXy, wire});
            sources.append({c, k, pin.wireXy, wire - pin.wireXy});
        }
    }
    m_pointMoves = attachedWirePointMoves(*m_project, sources);
}

void OrientComponentsCmd::apply(bool forward)
{
    if (!m_project)
        return;
    for (const int c : std::as_const(m_indices)) {
        if (c >= 0 && c < m_project->components.size())
            orient(m_project->components[c], forward);
    }
    applyPinTransforms(*m_project, m_pinTransforms, forward);
    applyWirePointMoves(*m_project, m_pointMoves, forward);
    m_project->dirty = true;
}
