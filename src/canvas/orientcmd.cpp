#include "canvas/orientcmd.h"

#include "model/project.h"

OrientComponentsCmd::OrientComponentsCmd(Project* project, const SymbolLibrary* library, QList<int> indices,
                                         QUndoCommand* parent)
    : QUndoCommand(parent)
    , m_project(project)
    , m_library(library)
    , m_indices(std::move(indices))
{ }

void OrientComponentsCmd::capture(const std::function<QPointF(const Component&, const QPointF&)>& place)
{
    m_pinTransforms.clear();
    m_wireEdits.clear();
    if (!m_project)
        return;
    PinFollowEdit edit;
    for (const int c : std::as_const(m_indices)) {
        if (c < 0 || c >= m_project->components.size())
            continue;
        const Component& comp = m_project->components.at(c);
        Component placed = comp;
        orient(placed, true);
        for (int k = 0; k < comp.pins.size(); ++k) {
            const ComponentPin& pin = comp.pins.at(k);
            const QPointF pos(pin.x, pin.y);
            const QPointF wire = place(comp, pin.wireXy);
            m_pinTransforms.append({c, k, pos, place(comp, pos), pin.wireXy, wire});
            edit.pins.append({c, k, pin.wireXy, wire - pin.wireXy});
            placed.pins[k].wireXy = wire;
        }
        edit.placed.insert(c, placed);
    }
    if (!edit.pins.isEmpty())
        m_wireEdits = followPinWires(*m_project, edit, m_library, wireFollowGridStep());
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
    applyWireSegmentEdits(*m_project, m_wireEdits, forward);
    m_project->dirty = true;
}
