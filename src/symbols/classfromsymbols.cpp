/*
 * Refines vague component classes from the symbols the library finds, and moves the BOM metadata
 * filed under class and value along with them. A component whose symbol is not found, or suggests
 * no class, stays unchanged.
 */
#include "symbols/classfromsymbols.h"

#include "model/partkeys.h"

#include "model/classtosymbol.h"
#include "model/project.h"
#include "symbols/symbolclasses.h"
#include "symbols/symbollibrary.h"

void normalizeClassesFromSymbols(Project& project, const SymbolLibrary& library)
{
    for (Component& c : project.components) {
        const QString current = c.cls.trimmed().toLower();
        if (!current.isEmpty() && current != QLatin1String("ic"))
            continue;
        QString libId = c.symbolRef;
        if (libId.isEmpty())
            libId = ClassToSymbol::symbolForClass(c.cls);
        if (libId.isEmpty())
            continue;
        const SymbolDef* symbol = library.find(libId);
        if (!symbol)
            continue;
        const QString symbolClass = classFromSymbolDef(*symbol);
        if (symbolClass.isEmpty() || symbolClass == c.cls)
            continue;
        // Taken before c.cls changes, while the key still names the old group. The first component
        // of a group moves the entry; later ones find it gone.
        const QString oldKey = componentGroupKey(c);
        const QString newKey = bomGroupKey(symbolClass, c.value);
        if (project.bomMeta.contains(oldKey) && !project.bomMeta.contains(newKey))
            project.bomMeta.insert(newKey, project.bomMeta.take(oldKey));
        c.cls = symbolClass;
    }
}
