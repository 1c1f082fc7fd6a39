#pragma once

// A canvas for tool tests: a Project on a scene shown in an offscreen view whose viewport
// pixels are scene units, an undo stack, and a small refresh hub like the main window's.

#include "canvas/schematicscene.h"
#include "canvas/schematicview.h"
#include "model/project.h"
#include "symbols/symboldef.h"

#include <QPoint>
#include <QPointF>
#include <QUndoStack>

#include <memory>

class Tool;

namespace tooltest {

class CanvasRig
{
public:
    CanvasRig();
    ~CanvasRig();

    // Makes `p` the document and rebuilds the scene from it.
    void load(const Project& p);
    void use(Tool* tool);

    QPoint at(const QPointF& scenePos) const;
    void press(const QPointF& p, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier);
    // A move with the buttons held by the last press (none after a release).
    void move(const QPointF& p);
    void release(const QPointF& p, Qt::MouseButton button = Qt::LeftButton,
                 Qt::KeyboardModifiers mods = Qt::NoModifier);
    void click(const QPointF& p, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier);
    // Press, moves in a few steps, release.
    void drag(const QPointF& from, const QPointF& to, Qt::KeyboardModifiers mods = Qt::NoModifier);
    void key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier);

    // Id of the command last applied (the one below the stack's index), -1 when none.
    int lastCommandId() const;

    Project project;
    QUndoStack stack;
    SchematicScene scene;
    std::unique_ptr<SchematicView> view;
    int rebuilds = 0; // full rebuilds made by the hub

private:
    Qt::MouseButtons held;
};

SymbolPin symbolPin(const char* number, const char* name, double x, double y, int angle = 0, double length = 2.54);
// Two units of three pins each, reference prefix "U".
SymbolDef dualOpAmpSymbol();
// Two pins 7.62 mm above and below the origin, reference prefix "R".
SymbolDef resistorSymbol();

} // namespace tooltest
