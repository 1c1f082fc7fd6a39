#pragma once

#include "canvas/tool.h"

#include <QString>

class QWidget;

#include <functional>

// Places free text annotations: a left click asks for a text and adds it at the click as a
// text annotation of the Project. Text is not undoable; it only marks the project dirty.
class TextTool : public Tool
{
public:
    TextTool();
    ~TextTool() override;

    QString name() const override;
    void activate(SchematicScene* scene) override;
    void deactivate(SchematicScene* scene) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;

    // Asks the user for the text; false when cancelled. Replaceable so that tests need no
    // modal dialog.
    using TextPrompt = std::function<bool(QWidget* parent, QString* text)>;
    void setTextPrompt(TextPrompt prompt) { ask = std::move(prompt); }

private:
    TextPrompt ask;
};
