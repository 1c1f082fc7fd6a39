#pragma once

#include "session/projectsession.h"
#include "session/sessioncanvas.h"

#include <memory>

// The document of a headless mode: a project session with no window. Most modes only load, save
// and export, so the canvas is made only when a mode asks for its scene (an edit script, the pin
// drift measure), from the document as it is then. A save stores the view state of a canvas
// nobody looks at.
class HeadlessSession
{
public:
    HeadlessSession();
    ~HeadlessSession();
    HeadlessSession(const HeadlessSession&) = delete;
    HeadlessSession& operator=(const HeadlessSession&) = delete;

    ProjectSession& session() { return m_session; }
    SchematicScene* scene();

private:
    ProjectSession m_session;
    // Declared after the session, so that it goes first.
    std::unique_ptr<SessionCanvas> m_canvas;
};
