#pragma once

#include "session/idestate.h"

#include <memory>

class ProjectSession;
class SchematicScene;

// The canvas of a session: a SchematicScene that shows the session's active sheet, edits through
// its undo stack, binds symbols from its library and follows every replacement, sheet switch and
// edit. No widget: the headless modes use it alone, the window puts a view on it.
class SessionCanvas
{
public:
    // Starts with the grid of the setting "ui/grid_mm" (default 1.27 mm). `session` must outlive
    // the canvas.
    explicit SessionCanvas(ProjectSession& session);
    ~SessionCanvas();
    SessionCanvas(const SessionCanvas&) = delete;
    SessionCanvas& operator=(const SessionCanvas&) = delete;

    SchematicScene* scene() const { return m_scene.get(); }

    // The view state of a canvas nobody looks at: zoom 1, the scene's centre, the Select tool,
    // the theme of the setting "ui/darkMode", no window layout, the scene's grid.
    IdeState unviewedState() const;
    // The same for a document shown on no canvas at all, with the grid a canvas starts with.
    static IdeState unviewedState(double gridMm);
    // The grid a canvas starts with: the setting "ui/grid_mm", 1.27 mm by default.
    static double startGridMm();

private:
    std::unique_ptr<SchematicScene> m_scene;
};
