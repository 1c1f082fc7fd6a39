#include "cli/headlesssession.h"

#include "canvas/schematicscene.h"
#include "cli/modeoutput.h"
#include "symbols/libraryworkspace.h"

HeadlessSession::HeadlessSession()
{
    m_session.setViewStateSource([this] {
        return m_canvas ? m_canvas->unviewedState() : SessionCanvas::unviewedState(SessionCanvas::startGridMm());
    });
    // A library file that could not be read is left out; the mode goes on without its symbols.
    writeModeWarning(m_session.libraries().startWarning());
}

HeadlessSession::~HeadlessSession() = default;

SchematicScene* HeadlessSession::scene()
{
    if (!m_canvas) {
        m_canvas = std::make_unique<SessionCanvas>(m_session);
        m_canvas->scene()->rebuildFromProject(m_session.project());
    }
    return m_canvas->scene();
}
