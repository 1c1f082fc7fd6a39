/*
 * Settles the reference and unit of each placed symbol from the file's instance data, in two
 * passes. The first walks the symbol nodes: where the root path has an entry, in the symbol itself
 * or in the sheet-wide table, that entry usually decides at once, and the remaining nodes are
 * grouped by their Reference property. The second pass overrides a group's names only when the
 * property cannot tell its parts apart. A symbol missing from the returned hash has no override.
 */
#include "io/kicadinstancenames.h"

#include "io/kicadsheetelements.h"

#include <QList>
#include <QSet>

#include <optional>

#include "io/kicadplacedfields.h"
#include "io/kicadschimporter.h"
#include "model/filenumbers.h"
#include "symbols/sexprtree.h"

namespace KicadSchImporter {

namespace {

InstanceName instanceEntry(const SexprRef& path)
{
    // The unit stays 0 when the entry has none or one above kMaxSymbolUnits. Callers drop an entry
    // whose reference is empty after trimming.
    InstanceName name{childText(path.find("reference"), 1).trimmed()};
    if (const SexprRef unit = path.find("unit"); unit && positiveInt(unit) <= kMaxSymbolUnits)
        name.unit = positiveInt(unit);
    return name;
}

// The entry of the root sheet's path (`root`), or else the first annotated one (`first`).
struct InstanceEntries
{
    std::optional<InstanceName> root;
    std::optional<InstanceName> first;
};

InstanceEntries instanceEntries(const SexprRef& symbol, const QString& rootPath)
{
    InstanceEntries entries;
    const SexprRef instances = symbol.find("instances");
    if (!instances)
        return entries;
    for (const SexprRef project : instances->children()) {
        if (!project.headIs("project"))
            continue;
        for (const SexprRef path : project.children()) {
            if (!path.headIs("path"))
                continue;
            const InstanceName name = instanceEntry(path);
            if (name.reference.isEmpty())
                continue;
            // The first match wins for both fields, and one entry can fill both. An entry "R?" can
            // become the root's but not `first`.
            if (childText(path, 1) == rootPath && !entries.root)
                entries.root = name;
            if (!name.reference.endsWith(QLatin1Char('?')) && !entries.first)
                entries.first = name;
        }
    }
    return entries;
}

} // namespace

QHash<SexprRef, InstanceName> namesFromInstances(const KicadSheetElements& elements)
{
    // The path is compared whole: with the uuid abc, "/abc" is the root's and "/abc/def" is not.
    const QString rootPath = QLatin1Char('/') + childText(elements.first("uuid"), 1);
    // KiCad 6 keeps one table for the whole hierarchy in the root, keyed by each symbol's path:
    // "/<symbol uuid>" for the root's own.
    QHash<QString, InstanceName> table;
    if (const SexprRef symbolInstances = elements.first("symbol_instances")) {
        for (const SexprRef path : symbolInstances->children()) {
            if (!path.headIs("path"))
                continue;
            const QString key = childText(path, 1);
            const InstanceName name = instanceEntry(path);
            // One slash marks a symbol of the root sheet: "/s1" is kept, while "/a/s1" lies in a
            // sub-sheet. The first entry of a key stays.
            if (key.count(QLatin1Char('/')) == 1 && !name.reference.isEmpty() && !table.contains(key))
                table.insert(key, name);
        }
    }
    struct Placed
    {
        SexprRef node;
        QString libId;
        int unit;
    };
    QHash<QString, QList<Placed>> byReference;
    QList<QString> order;
    QHash<SexprRef, InstanceName> names;
    for (const SexprRef node : elements.headed("symbol")) {
        if (!node.find("lib_id"))
            continue;
        const InstanceEntries entries = instanceEntries(node, rootPath);
        std::optional<InstanceName> rootName = entries.root;
        if (!rootName) {
            const auto it = table.constFind(QLatin1Char('/') + childText(node.find("uuid"), 1));
            if (it != table.constEnd())
                rootName = it.value();
        }
        // An annotated root entry names the part whatever its Reference says: its properties
        // are not read.
        if (rootName && !rootName->reference.endsWith(QLatin1Char('?'))) {
            names.insert(node, *rootName);
            continue;
        }
        const QString reference = collectProperties(node).value(QStringLiteral("Reference")).trimmed();
        // An entry not annotated ("U?") over an empty Reference says the same: no reference yet.
        if (rootName && !reference.isEmpty()) {
            // An entry "U?" beside the Reference "U5" gives "U?".
            names.insert(node, *rootName);
            continue;
        }
        if (!byReference.contains(reference))
            order.append(reference);
        byReference[reference].append({node, childText(node.find("lib_id"), 1), positiveInt(node.find("unit"))});
    }
    for (const QString& reference : std::as_const(order)) {
        const QList<Placed>& parts = byReference.value(reference);
        bool repeated = reference.isEmpty() || reference.endsWith(QLatin1Char('?'));
        QSet<int> units;
        for (const Placed& p : parts) {
            // Units 1 and 2 of one U1 with the same lib_id pass as one part. A second U1 unit 1,
            // or a U1 with another lib_id, marks the whole group as repeated.
            repeated = repeated || units.contains(p.unit) || p.libId != parts.first().libId;
            units.insert(p.unit);
        }
        if (!repeated)
            continue;
        for (const Placed& p : parts) {
            // A part without an annotated entry gets no override, even in a repeated group.
            if (const InstanceEntries entries = instanceEntries(p.node, rootPath); entries.first)
                names.insert(p.node, *entries.first);
        }
    }
    return names;
}
} // namespace KicadSchImporter
