#pragma once

#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

struct Component;
struct Net;
struct Project;
class SymbolLibrary;

// What a sheet shows once it is drawn, worked out from the document alone, by the rules the scene
// draws it with: the headless modes report it without building a scene.

// The symbol a component is drawn with: its own lib id, else its class's default.
QString componentSymbolLibId(const Component& component);

struct SheetSymbolCounts
{
    int placed = 0;
    int bound = 0;              // parts whose symbol the library holds
    QStringList unboundClasses; // sorted, each once
};

// With no library nothing is bound and no class is named.
SheetSymbolCounts countSheetSymbols(const Project& sheet, const SymbolLibrary* library);

// The wire points of the pins `net` lists; `byRefdes` holds the sheet's component indices by
// reference.
QList<QPointF> netPinPoints(const Project& sheet, const Net& net, const QHash<QString, QList<int>>& byRefdes);

// The junction dots the scene draws on the sheet.
int countSheetJunctions(const Project& sheet);
