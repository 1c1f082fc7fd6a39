#include "symbols/symbolrelocation.h"

#include "model/libid.h"
#include "model/project.h"
#include "symbols/custompartstore.h"
#include "symbols/symboldef.h"

#include <QRegularExpression>

QString nameOfLibId(const QString& libId)
{
    return LibId::parse(libId).name();
}

QString libIdWithName(const QString& libId, const QString& newName)
{
    return LibId(LibId::parse(libId).nickname(), newName).format();
}

SymbolDef renamedSymbolCopy(const SymbolDef& symbol, const QString& newName)
{
    SymbolDef copy = symbol;
    copy.name = newName;
    auto value = copy.properties.find(QStringLiteral("Value"));
    if (value != copy.properties.end() && value->value == symbol.name)
        value->value = newName;
    return copy;
}

int repointComponents(Project& project, const QString& oldLibId, const QString& newLibId)
{
    int count = 0;
    const auto repoint = [&](QList<Component>& components) {
        for (Component& c : components) {
            if (c.symbolRef == oldLibId) {
                c.symbolRef = newLibId;
                ++count;
            }
        }
    };
    repoint(project.components);
    for (int s = 0; s < project.sheets.size(); ++s) {
        if (s != project.currentSheet)
            repoint(project.sheets[s].components);
    }
    return count;
}

bool repointStoredParts(CustomPartStore& store, const QString& oldLibId, const QString& newLibId,
                        const QString& newSymbolFile)
{
    bool changed = false;
    for (const QString& mpn : store.mpns()) {
        CustomPart part = store.get(mpn);
        if (part.symbolLibId != oldLibId)
            continue;
        part.symbolLibId = newLibId;
        if (!newSymbolFile.isEmpty() && !part.symbolFile.isEmpty())
            part.symbolFile = newSymbolFile;
        store.put(part);
        changed = true;
    }
    if (changed)
        store.save();
    return changed;
}

bool removeStoredPartOfSymbol(CustomPartStore& store, const QString& libId)
{
    const LibId id = LibId::parse(libId);
    const QString mpn = id.hasNickname() ? id.name() : QString();
    if (mpn.isEmpty())
        return false;
    if (store.remove(mpn))
        return true;
    // The symbol's name may carry a "_<digits>" suffix that the part's key lacks.
    QString shorter = mpn;
    shorter.remove(QRegularExpression(QStringLiteral("_\\d+$")));
    return shorter != mpn && store.remove(shorter);
}
