#pragma once

#include "canvas/tool.h"

#include <functional>

// Draws orthogonal wire runs. Its creator decides what follows a committed run and an Escape.
class WireTool : public Tool
{
public:
    WireTool();
    ~WireTool() override;

    QString name() const override;
    void activate(SchematicScene* scene) override;
    void deactivate(SchematicScene* scene) override;
    void keyPressEvent(QKeyEvent* event) override;

    // Each may be empty.
    void setAfterCommitCallback(std::function<void()> callback) { afterCommit = std::move(callback); }
    void setEscapeCallback(std::function<void()> callback) { onEscape = std::move(callback); }
    const std::function<void()>& afterCommitCallback() const { return afterCommit; }
    const std::function<void()>& escapeCallback() const { return onEscape; }

private:
    std::function<void()> afterCommit;
    std::function<void()> onEscape;
};
