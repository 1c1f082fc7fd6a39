#include "cli/headlesssession.h"

HeadlessSession::HeadlessSession()
    : m_canvas(m_session)
{
    m_session.setViewStateSource([this] { return m_canvas.unviewedState(); });
}
