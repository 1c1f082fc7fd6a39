#pragma once

#include "canvas/tool.h"

// The default tool: selection, with a rubber band on empty canvas.
class SelectTool : public Tool
{
public:
    SelectTool();
    ~SelectTool() override;

    QString name() const override;
    void activate(SchematicScene* scene) override;
    void deactivate(SchematicScene* scene) override;
};
