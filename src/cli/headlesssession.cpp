#include "cli/headlesssession.h"

#include "cli/modeoutput.h"
#include "symbols/libraryworkspace.h"

HeadlessSession::HeadlessSession()
    : m_canvas(m_session)
{
    m_session.setViewStateSource([this] { return m_canvas.unviewedState(); });
    // A library file that could not be read is left out; the mode goes on without its symbols.
    writeModeWarning(m_session.libraries().startWarning());
}
