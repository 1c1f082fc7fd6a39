#pragma once

#include <QHash>
#include <QString>

class KicadSheetElements;
class SexprRef;

namespace KicadSchImporter {

// The reference and unit a placed symbol's instance table gives it (KiCad 7 and later), or the
// root's symbol_instances table (KiCad 6).
struct InstanceName
{
    QString reference;
    int unit = 0; // 0: the table gives none
};

// The names the instance tables give the placed symbols of a sheet's root list. The root sheet's
// entry is what KiCad shows and wins over the Reference property, which a copied or re-annotated
// sheet can leave stale (an entry "U?" beside an empty Reference leaves it empty: neither names
// the part yet). A sheet read without its root (no entry of its path) keeps
// its Reference, unless that is not annotated ("R?") or repeats another part's (two of one
// reference and unit, or of one reference on two symbols): then the first annotated entry tells
// its parts apart.
QHash<SexprRef, InstanceName> namesFromInstances(const KicadSheetElements& elements);

} // namespace KicadSchImporter
