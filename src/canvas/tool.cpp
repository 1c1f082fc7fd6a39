/*
 * Supplies the neutral defaults of a tool: activate and deactivate just set and clear the scene
 * pointer, events are ignored, no key is claimed.
 */
#include "tool.h"

Tool::~Tool() = default;

void Tool::activate(SchematicScene* s)
{
    scene = s;
}

void Tool::deactivate(SchematicScene*)
{
    scene = nullptr;
}

void Tool::mousePressEvent(QGraphicsSceneMouseEvent*) { }

void Tool::mouseMoveEvent(QGraphicsSceneMouseEvent*) { }

void Tool::mouseReleaseEvent(QGraphicsSceneMouseEvent*) { }

void Tool::keyPressEvent(QKeyEvent*) { }

bool Tool::claimsKey(int, Qt::KeyboardModifiers) const
{
    return false;
}
