#pragma once

#include "canvas/tool.h"

#include <QPointF>
#include <QString>

class QGraphicsItemGroup;
class ToolHost;
struct SymbolDef;

// Places library symbols: a translucent ghost of the chosen symbol follows the grid-snapped
// cursor and every left click places one component there; the tool stays active for the next.
// R rotates (Shift+R back), M mirrors; Escape and the right button return to the select tool.
class PlaceTool : public Tool
{
public:
    PlaceTool();
    ~PlaceTool() override;

    QString name() const override;
    void activate(SchematicScene* scene) override;
    void deactivate(SchematicScene* scene) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // R with or without Shift, M and Escape without modifiers.
    bool claimsKey(int key, Qt::KeyboardModifiers modifiers) const override;

    // What the tool asks to return to the Select tool; not owned, may be null.
    void setHost(ToolHost* host) { toolHost = host; }
    ToolHost* host() const { return toolHost; }

    // `symbol` lives in the SymbolLibrary (not owned); unit 0 lets the placement choose. Resets
    // rotation and mirror.
    void setSymbol(const SymbolDef* symbol, const QString& libId, int unit);
    const SymbolDef* symbol() const { return chosen; }
    const QString& libId() const { return chosenLibId; }
    int unit() const { return chosenUnit; }
    // The unit the next click places: the chosen one, or with 0 the one the sheet's parts of the
    // symbol still miss (unitToPlace), 1 without a document.
    int unitPlacedNext() const;
    int rotation() const { return rotationDeg; }
    bool isMirrored() const { return mirrored; }

    // The nearest grid point of the scene; unchanged without a scene or grid.
    QPointF snap(const QPointF& point) const;
    // Rebuilds the preview of the symbol as it would be placed (left at the scene origin).
    void rebuildGhost();
    QGraphicsItemGroup* ghost() const { return ghostGroup; }
    QPointF lastPoint() const { return last; }

private:
    void returnToSelect();
    void removeGhost();
    void showGhostAt(const QPointF& point);

    ToolHost* toolHost = nullptr;
    const SymbolDef* chosen = nullptr;
    QString chosenLibId;
    int chosenUnit = 1;
    int rotationDeg = 0;
    bool mirrored = false;
    QGraphicsItemGroup* ghostGroup = nullptr; // owned while in the scene
    QPointF last;
};
