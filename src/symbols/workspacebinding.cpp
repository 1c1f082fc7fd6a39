#include "symbols/libraryworkspace.h"

#include "model/classtosymbol.h"
#include "model/componentclasses.h"
#include "model/libid.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "symbols/partbinding.h"
#include "symbols/symbolfields.h"

#include <QHash>

void LibraryWorkspace::relinkComponentsToCustomParts()
{
    if (!m_project)
        return;
    ensureCustomParts();
    pruneStockLeafCustomParts();

    QList<Component>& components = m_project->components;
    QMap<QString, BomMeta>& bomMeta = m_project->bomMeta;
    // Decided before binding rewrites any group's entry, so that the order of the parts does not.
    QList<bool> ownData(components.size());
    for (qsizetype i = 0; i < components.size(); ++i)
        ownData[i] = keepsInstanceEntry(components.at(i), bomMeta);
    // How many parts each group key has, kept as parts change groups below: whether another part
    // still uses a group is then a lookup, not a walk over every part.
    QHash<QString, qsizetype> partsByKey;
    for (const Component& c : std::as_const(components))
        ++partsByKey[componentGroupKey(c)];
    const auto regroup = [&partsByKey](const QString& from, const QString& to) {
        if (from == to)
            return;
        --partsByKey[from];
        ++partsByKey[to];
    };
    bool storeChanged = false;
    for (qsizetype i = 0; i < components.size(); ++i) {
        Component& c = components[i];
        const QString oldKey = componentGroupKey(c);
        // The group's entry, made empty when it has none, looked up once: nothing below adds or
        // removes an entry before the part's value or class moves it to another group.
        BomMeta& meta = bomMeta[oldKey];

        // A stock symbol's name ("R") left behind as the MPN names no real part.
        if (usesStockLibrarySymbol(c) && !isPowerClass(c.cls)) {
            const QString symbolName = componentSymbolName(c);
            if (meta.mpn.trimmed() == symbolName && !m_store.contains(symbolName))
                meta.mpn.clear();
        }

        const QString own = c.ownMpn.trimmed();
        if (ownData.at(i))
            continue;
        // A part is a power port only when its symbol says so: a test point valued "GND" is not
        // the stored ground port of that name.
        const auto samePowerKind = [&](const QString& mpn) {
            const QString cls = m_store.get(mpn).cls.trimmed();
            return cls.isEmpty() || isPowerClass(cls) == isPowerClass(c.cls);
        };
        QString candidate;
        if (m_store.contains(own))
            candidate = own;
        else if (!c.valueNull && m_store.contains(c.value.trimmed()) && samePowerKind(c.value.trimmed()))
            candidate = c.value.trimmed();

        // A component with an entry of its own (a per-instance key, an MPN the store lacks) is
        // not the part its class and value group names: that group may hold another row's part.
        const QString ownKey = componentBomKey(c);
        const bool ownEntry = ownKey != oldKey && bomMeta.contains(ownKey);
        QString key = ownEntry ? QString() : meta.mpn.trimmed();
        if (!m_store.contains(key) || !samePowerKind(key))
            key.clear();
        if (!candidate.isEmpty() && !key.isEmpty() && candidate != key)
            key.clear();
        if (key.isEmpty())
            key = candidate;

        if (key.isEmpty()) {
            QString libId = c.symbolRef.trimmed();
            if (libId.isEmpty())
                libId = ClassToSymbol::symbolForClass(c.cls);
            const QString name = libIdLastName(libId).trimmed();
            const bool stockNonPower = usesStockLibrarySymbol(c) && !isPowerClass(c.cls);
            if (!name.isEmpty() && m_store.contains(name) && !stockNonPower && samePowerKind(name))
                key = name;
            // A symbol of the user's that gives its part number names its part.
            const SymbolDef* symbol = key.isEmpty() && !stockNonPower && m_library ? m_library->find(libId) : nullptr;
            if (const QString number = symbol ? symbolPartNumber(*symbol) : QString();
                !number.isEmpty() && m_store.get(number).symbolLibId.trimmed() == libId)
                key = number;
        }
        if (key.isEmpty())
            continue;

        if (own.isEmpty() || !m_store.contains(own))
            c.ownMpn = key;
        const CustomPart part = m_store.get(key);
        if (meta.mpn.trimmed() != key)
            meta.mpn = key;
        copyStoredFieldsToMeta(part, meta);

        const QString value = part.value.trimmed();
        const bool valueBlank = c.valueNull || c.value.trimmed().isEmpty();
        // A value of the component's own (one BOM row's "10k" on a part number other rows share)
        // stays; only a value that merely names the part or its symbol, or a class placeholder,
        // takes the stored part's.
        const QString ownValue = c.value.trimmed();
        const bool namesPart = ownValue.compare(key, Qt::CaseInsensitive) == 0 ||
            ownValue.compare(part.mpn.trimmed(), Qt::CaseInsensitive) == 0 ||
            ownValue.compare(componentSymbolName(c), Qt::CaseInsensitive) == 0 || isGenericPassiveName(c.cls, ownValue);
        if (!value.isEmpty() && value != c.value && (valueBlank || (!isPowerClass(c.cls) && namesPart))) {
            const BomMeta entry = meta;
            // This part is one of the old group's.
            if (partsByKey.value(oldKey) <= 1)
                bomMeta.remove(oldKey);
            c.value = value;
            c.valueNull = false;
            const QString newKey = componentGroupKey(c);
            regroup(oldKey, newKey);
            if (!bomMeta.contains(newKey))
                bomMeta.insert(newKey, entry);
        }

        const QString cls = part.cls.trimmed();
        if (!cls.isEmpty() && cls != c.cls && isPowerClass(cls) == isPowerClass(c.cls)) {
            const QString currentKey = componentGroupKey(c);
            const QString newKey = bomGroupKey(cls, c.value);
            if (newKey != currentKey && bomMeta.contains(currentKey) && !bomMeta.contains(newKey))
                bomMeta.insert(newKey, bomMeta.take(currentKey));
            c.cls = cls;
            regroup(currentKey, componentGroupKey(c));
        } else if (cls.isEmpty() && !c.cls.trimmed().isEmpty()) {
            // The component knows the class the stored part lacks.
            CustomPart again = m_store.get(key);
            if (!again.mpn.trimmed().isEmpty() && again.cls.trimmed().isEmpty()) {
                again.cls = c.cls.trimmed();
                m_store.put(again);
                storeChanged = true;
            }
        }
    }
    if (storeChanged)
        saveStore("[custompart-path]");

    bindComponentsToCustomParts(m_project->components, m_store, m_project->bomMeta);
    for (int s = 0; s < m_project->sheets.size(); ++s) {
        if (s == m_project->currentSheet)
            continue;
        SheetEntry& sheet = m_project->sheets[s];
        bindComponentsToCustomParts(sheet.components, m_store, sheet.bomMeta);
    }

    if (m_library) {
        applySymbolLabelLayout(m_project->components);
        for (int s = 0; s < m_project->sheets.size(); ++s) {
            if (s != m_project->currentSheet)
                applySymbolLabelLayout(m_project->sheets[s].components);
        }
    }
}

void LibraryWorkspace::reloadCustomParts()
{
    if (!m_project)
        return;
    ensureCustomParts();
    m_store.load();
    relinkComponentsToCustomParts();
    call(hooks.syncSceneGeometry);
    call(hooks.refreshBomDock);
    call(hooks.refreshPropertyDock);
    call(hooks.applyPaletteSymbolFilter);
    call(hooks.writeSheetBomSidecar);
}

CustomPart LibraryWorkspace::customPartFor(const QString& mpn)
{
    const QString key = mpn.trimmed();
    if (key.isEmpty())
        return CustomPart();
    ensureCustomParts();
    return m_store.get(key);
}

QString LibraryWorkspace::findSymbolLibIdForMpn(const QString& mpn) const
{
    if (!m_library || mpn.isEmpty())
        return {};
    const SymbolMap& symbols = m_library->symbols();
    for (auto it = symbols.cbegin(); it != symbols.cend(); ++it) {
        if (libIdSymbolName(it.key()) == mpn)
            return it.key();
    }
    for (auto it = symbols.cbegin(); it != symbols.cend(); ++it) {
        if (stripNumericSuffix(libIdSymbolName(it.key())) == mpn)
            return it.key();
    }
    return {};
}
