#pragma once

#include <QString>
#include <qnamespace.h>

class QGraphicsSceneMouseEvent;
class QKeyEvent;
class SchematicScene;

// Base of the canvas tools. The scene hands each mouse and key event to its active tool first;
// a tool consumes an event by leaving it accepted, otherwise the scene handles it itself. Note
// that key events arrive accepted, so a tool that wants the default handling must ignore them.
// A tool reaches the Project, library and undo stack through the scene stored by activate().
class Tool
{
public:
    virtual ~Tool();

    // Display name, shown in the status bar and stored in the session.
    virtual QString name() const = 0;
    // True when a double-click under this tool opens what it hits (a pin, a wire, a part).
    virtual bool opensOnDoubleClick() const { return false; }
    // Remember the scene and set up the view (cursor, drag mode, transient items).
    virtual void activate(SchematicScene* scene);
    // Undo what activate did, drop transient items and forget the scene.
    virtual void deactivate(SchematicScene* scene);
    virtual void mousePressEvent(QGraphicsSceneMouseEvent* event);
    virtual void mouseMoveEvent(QGraphicsSceneMouseEvent* event);
    virtual void mouseReleaseEvent(QGraphicsSceneMouseEvent* event);
    virtual void keyPressEvent(QKeyEvent* event);
    // True for a key that the tool handles itself while it is active, so that window-wide
    // shortcuts on the same key must leave it to the tool. `modifiers` never hold the keypad flag.
    virtual bool claimsKey(int key, Qt::KeyboardModifiers modifiers) const;

    SchematicScene* scene = nullptr; // null while inactive
};
