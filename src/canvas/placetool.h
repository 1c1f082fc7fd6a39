#pragma once

#include "canvas/tool.h"

#include <QString>

class QObject;
struct SymbolDef;

// Places library symbols; a symbol must be chosen before the tool can be used.
class PlaceTool : public Tool
{
public:
    PlaceTool();
    ~PlaceTool() override;

    QString name() const override;
    void activate(SchematicScene* scene) override;
    void deactivate(SchematicScene* scene) override;

    // The window that owns the tool; it has the slot onActivateSelectTool. Not owned.
    void setMainWindow(QObject* window) { mainWindow = window; }
    QObject* window() const { return mainWindow; }

    // `symbol` lives in the SymbolLibrary (not owned); unit 0 lets the placement choose.
    void setSymbol(const SymbolDef* symbol, const QString& libId, int unit);
    const SymbolDef* symbol() const { return chosen; }
    const QString& libId() const { return chosenLibId; }
    int unit() const { return chosenUnit; }
    int rotation() const { return rotationDeg; }
    bool isMirrored() const { return mirrored; }

private:
    QObject* mainWindow = nullptr;
    const SymbolDef* chosen = nullptr;
    QString chosenLibId;
    int chosenUnit = 1;
    int rotationDeg = 0;
    bool mirrored = false;
};
