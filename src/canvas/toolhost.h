#pragma once

// What a canvas tool may ask of the window it works in, as a typed interface that the compiler
// and the layer check both see. The window side implements it; a tool holds a pointer to it that
// may be null (then the request does nothing).
class ToolHost
{
public:
    virtual ~ToolHost() = default;
    // Leaves the active tool for the Select tool, the window's tool actions and readout following.
    virtual void activateSelectTool() = 0;
};
