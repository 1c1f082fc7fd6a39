#include "session/importsetwriteback.h"

#include <QHash>
#include <QSet>

#include <algorithm>

#include "model/componentclasses.h"
#include "model/partkeys.h"
#include "model/project.h"

namespace {

bool isPowerRowLike(const StagedBomRow& row)
{
    return row.isPowerRow || isPowerPortClass(row.cls);
}

// A value with a "|" carries its voltage after the bar; further bars read as blanks.
void splitValue(const QString& text, QString* value, QString* voltage)
{
    const qsizetype bar = text.indexOf(QLatin1Char('|'));
    if (bar < 0) {
        *value = text;
        return;
    }
    *value = text.left(bar).trimmed();
    QString rest = text.mid(bar + 1);
    rest.replace(QLatin1Char('|'), QLatin1Char(' '));
    *voltage = rest.simplified();
}

void keepSurvivors(const QList<StagedBomRow>& rows, Project& importSet)
{
    QSet<QString> survivorKeys;
    QSet<QString> survivorRefs;
    for (const StagedBomRow& row : rows) {
        if (row.userAdded)
            continue;
        if (isPowerRowLike(row)) {
            survivorKeys.insert(row.groupKey);
        } else if (row.designators.size() >= 2) {
            for (const QString& d : row.designators)
                survivorRefs.insert(d);
        } else if (!row.sourceRefdes.isEmpty()) {
            survivorRefs.insert(row.sourceRefdes);
        } else {
            survivorKeys.insert(row.groupKey);
        }
    }
    // In place: a second list of every component would double the import set.
    importSet.components.removeIf([&](const Component& c) {
        const QString key = componentGroupKey(c);
        // Power flags have no rows of their own.
        const bool keep = isFlagClass(c.cls) ? true
            : isPowerPortClass(c.cls)        ? survivorKeys.contains(key)
                                             : survivorRefs.contains(c.refdes) || survivorKeys.contains(key);
        return !keep;
    });
}

void appendUserComponent(const StagedBomRow& row, Project& importSet)
{
    Component c;
    c.cls = row.cls.trimmed();
    if (c.cls.isEmpty())
        c.cls = classFromRefdes(row.reference.trimmed());
    if (c.cls.isEmpty())
        c.cls = QStringLiteral("ic");
    c.refdes = row.reference.trimmed();
    splitValue(row.value.trimmed(), &c.value, &c.voltage);
    c.valueNull = c.value.isEmpty();
    if (!row.useFetchedSymbol && !row.symbolLibId.isEmpty())
        c.symbolRef = row.symbolLibId;
    if (!row.mpn.isEmpty())
        c.ownMpn = row.mpn;
    c.userAdded = true;
    c.showRefdes = !isPowerClass(c.cls);
    c.showValue = true;
    importSet.components.append(c);
}

// `originalKey` is the component's key before any row was applied; empty for new components.
// `designators` holds the row's designators when it lists two or more.
bool rowMatches(const StagedBomRow& row, const QSet<QString>& designators, const Component& c,
                const QString& originalKey, const QSet<QString>& sharedReferences)
{
    if (row.userAdded)
        return componentGroupKey(c) == row.groupKey;
    if (row.designators.size() >= 2)
        return designators.contains(c.refdes);
    if (row.sourceRefdes.isEmpty())
        return componentGroupKey(c) == row.groupKey;
    if (c.refdes != row.sourceRefdes)
        return false;
    // A reference that several components carry (a BOM listing R1 twice) names each of them
    // only together with the class and value its row was made from; otherwise the last such
    // row would overwrite the others.
    return !sharedReferences.contains(c.refdes) || originalKey == row.groupKey;
}

// The components by reference and by class "|" value, kept current while rows change them, so
// that each row looks at its own candidates instead of every component. A component is listed
// again under the names it takes and is not taken off those it leaves: rowMatches checks each
// candidate as it stands, so an entry it outgrew is passed over. One small list per name, not a
// set per name: a sheet has as many references as parts.
class ComponentIndex
{
public:
    explicit ComponentIndex(const QList<Component>& components)
    {
        byReference.reserve(components.size());
        for (qsizetype i = 0; i < components.size(); ++i)
            add(components.at(i), int(i));
    }

    void add(const Component& c, int index)
    {
        byReference[c.refdes].append(index);
        byKey[componentGroupKey(c)].append(index);
    }

    // After a row changed the component: listed under its new reference and key.
    void changed(const QString& oldReference, const QString& oldKey, const Component& c, int index)
    {
        if (c.refdes != oldReference)
            byReference[c.refdes].append(index);
        if (const QString key = componentGroupKey(c); key != oldKey)
            byKey[key].append(index);
    }

    // The components a row may match, in list order, each once; rowMatches decides.
    QList<int> candidates(const StagedBomRow& row) const
    {
        QList<int> found;
        const auto take = [&found](const QHash<QString, QList<int>>& map, const QString& name) {
            const auto at = map.constFind(name);
            if (at != map.constEnd())
                found.append(*at);
        };
        if (row.userAdded || (row.designators.size() < 2 && row.sourceRefdes.isEmpty())) {
            take(byKey, row.groupKey);
        } else if (row.designators.size() >= 2) {
            for (const QString& d : row.designators)
                take(byReference, d);
        } else {
            take(byReference, row.sourceRefdes);
        }
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        return found;
    }

private:
    QHash<QString, QList<int>> byReference;
    QHash<QString, QList<int>> byKey;
};

void applyRowTo(const StagedBomRow& row, Component& c, QHash<QString, QString>& renames)
{
    const QString cls = row.cls.trimmed();
    if (!cls.isEmpty() && cls != c.cls)
        c.cls = cls;

    const QString value = row.value.trimmed();
    const bool power = isPowerRowLike(row) || isPowerPortClass(c.cls);
    if (value != c.value) {
        if (power)
            c.value = value;
        else
            splitValue(value, &c.value, &c.voltage);
        c.valueNull = c.value.isEmpty();
    }

    const QString reference = row.reference.trimmed();
    if (!power && !row.sourceRefdes.isEmpty() && c.refdes == row.sourceRefdes && reference != row.sourceRefdes) {
        renames.insert(c.refdes, reference);
        c.refdes = reference;
    }
    if (!row.useFetchedSymbol && !row.symbolLibId.isEmpty())
        c.symbolRef = row.symbolLibId;
    if (!row.mpn.isEmpty())
        c.ownMpn = row.mpn;
}

void updateNets(const QHash<QString, QString>& renames, Project& importSet)
{
    if (!renames.isEmpty()) {
        for (Net& net : importSet.nets) {
            for (auto& pin : net.pins) {
                const auto found = renames.constFind(pin.first);
                if (found != renames.constEnd())
                    pin.first = found.value();
            }
        }
    }
    QSet<QString> present;
    for (const Component& c : std::as_const(importSet.components))
        present.insert(c.refdes);
    for (Net& net : importSet.nets) {
        for (qsizetype i = net.pins.size() - 1; i >= 0; --i) {
            if (!present.contains(net.pins.at(i).first))
                net.pins.removeAt(i);
        }
    }
}

} // namespace

void applyStagedRows(const QList<StagedBomRow>& rows, Project& importSet)
{
    keepSurvivors(rows, importSet);

    // Each component's part data as it came, before rows change the class and value it is
    // looked up by; rows then write their MPN and storage library into it.
    QList<BomMeta> entries;
    QStringList originalKeys;
    QSet<QString> seenReferences;
    QSet<QString> sharedReferences;
    entries.reserve(importSet.components.size());
    originalKeys.reserve(importSet.components.size());
    for (const Component& c : std::as_const(importSet.components)) {
        entries.append(importEntryOf(importSet, c));
        originalKeys.append(componentGroupKey(c));
        if (seenReferences.contains(c.refdes))
            sharedReferences.insert(c.refdes);
        seenReferences.insert(c.refdes);
    }
    const qsizetype imported = importSet.components.size();

    QHash<QString, QString> renames;
    ComponentIndex index(importSet.components);
    for (const StagedBomRow& row : rows) {
        if (row.userAdded) {
            if (row.cls.trimmed().isEmpty() && row.value.trimmed().isEmpty() && row.mpn.trimmed().isEmpty() &&
                row.symbolLibId.trimmed().isEmpty())
                continue;
            appendUserComponent(row, importSet);
            index.add(importSet.components.last(), int(importSet.components.size() - 1));
        }

        BomMeta meta = importSet.bomMeta.value(row.groupKey);
        if (!row.mpn.isEmpty())
            meta.mpn = row.mpn;
        meta.storageLibrary = row.library.trimmed();
        importSet.bomMeta.insert(row.groupKey, meta);

        // A row of thousands of like parts is not searched once per part.
        const QSet<QString> designators = row.designators.size() >= 2
            ? QSet<QString>(row.designators.cbegin(), row.designators.cend())
            : QSet<QString>();
        for (const int i : index.candidates(row)) {
            Component& c = importSet.components[i];
            if (!rowMatches(row, designators, c, i < originalKeys.size() ? originalKeys.at(i) : QString(),
                            sharedReferences))
                continue;
            const QString reference = c.refdes;
            const QString key = componentGroupKey(c);
            applyRowTo(row, c, renames);
            index.changed(reference, key, c, i);
            if (i < imported) {
                if (!row.mpn.isEmpty())
                    entries[i].mpn = row.mpn;
                entries[i].storageLibrary = row.library.trimmed();
            }
        }
    }
    // A component whose data its (possibly new) class and value group does not hold keeps it
    // under its own row.
    for (qsizetype i = 0; i < imported; ++i) {
        const Component& c = importSet.components.at(i);
        if (c.detIndex < 0)
            continue;
        if (importSet.bomMeta.value(componentGroupKey(c)) == entries.at(i))
            importSet.bomMeta.remove(importRowKey(c.detIndex));
        else
            importSet.bomMeta.insert(importRowKey(c.detIndex), entries.at(i));
    }
    updateNets(renames, importSet);
}
