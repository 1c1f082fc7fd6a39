/*
 * Works out symbol and junction counts from the Project's data, without changing it. Symbol
 * counting resolves a lib id per component and looks it up in the library. Junction counting
 * indexes the components by refdes once, then gathers the pin points of each net in turn and
 * passes them to findJunctions.
 */
#include "canvas/sheetsummary.h"

#include "canvas/junctions.h"
#include "model/classtosymbol.h"
#include "model/project.h"
#include "symbols/symbollibrary.h"

#include <QSet>

#include <algorithm>

QString componentSymbolLibId(const Component& component)
{
    return component.symbolRef.isEmpty() ? ClassToSymbol::symbolForClass(component.cls) : component.symbolRef;
}

SheetSymbolCounts countSheetSymbols(const Project& sheet, const SymbolLibrary* library)
{
    SheetSymbolCounts counts;
    counts.placed = int(sheet.components.size());
    if (!library)
        return counts;
    // A set lists a class once however many of its parts lack a symbol; its order is unspecified,
    // hence the sort below.
    QSet<QString> unbound;
    for (const Component& c : sheet.components) {
        const QString libId = componentSymbolLibId(c);
        if (!libId.isEmpty() && library->find(libId))
            ++counts.bound;
        else
            unbound.insert(c.cls);
    }
    counts.unboundClasses = QStringList(unbound.cbegin(), unbound.cend());
    std::sort(counts.unboundClasses.begin(), counts.unboundClasses.end());
    return counts;
}

QList<QPointF> netPinPoints(const Project& sheet, const Net& net, const QHash<QString, QList<int>>& byRefdes)
{
    QList<QPointF> points;
    for (const auto& ref : net.pins) {
        const auto it = byRefdes.constFind(ref.first);
        if (it == byRefdes.constEnd())
            continue;
        // Components may share a refdes, so the pin number is looked for in each of them and one
        // reference can yield several points.
        for (int ci : *it) {
            for (const ComponentPin& pin : sheet.components[ci].pins) {
                if (pin.number == ref.second)
                    points.append(pin.wireXy);
            }
        }
    }
    return points;
}

int countSheetJunctions(const Project& sheet)
{
    QHash<QString, QList<int>> byRefdes;
    for (int i = 0; i < sheet.components.size(); ++i)
        byRefdes[sheet.components[i].refdes].append(i);
    int count = 0;
    for (const Net& net : sheet.nets)
        count += int(findJunctions(net, netPinPoints(sheet, net, byRefdes)).size());
    return count;
}
