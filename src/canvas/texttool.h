#pragma once

#include "canvas/tool.h"

// Places free text annotations.
class TextTool : public Tool
{
public:
    TextTool();
    ~TextTool() override;

    QString name() const override;
    void activate(SchematicScene* scene) override;
    void deactivate(SchematicScene* scene) override;
};
