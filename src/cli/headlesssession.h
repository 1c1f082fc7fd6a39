#pragma once

#include "session/projectsession.h"
#include "session/sessioncanvas.h"

// The document of a headless mode: a project session with its canvas and no window. A save
// stores the view state of a canvas nobody looks at.
class HeadlessSession
{
public:
    HeadlessSession();

    ProjectSession& session() { return m_session; }
    SchematicScene* scene() const { return m_canvas.scene(); }

private:
    ProjectSession m_session;
    SessionCanvas m_canvas;
};
