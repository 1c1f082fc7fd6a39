#pragma once

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include "symbols/symboldef.h"

class CustomPartStore;
class Project;
class SymbolLibrary;

// The "lib_symbols" list of an exported KiCad schematic: a copy of every library symbol the
// sheet places, pins snapped to the 1.27 mm grid, part fields refreshed from the part store,
// plus the placeholder "Kelvora:Unbound" for components without a symbol.

inline const QString kUnboundLibId = QStringLiteral("Kelvora:Unbound");
inline constexpr double kKicadGridMm = 1.27;

// Pins of one export whose position or length snapping changed, and those of them moved more
// than 0.635 mm.
struct KicadExportCounters
{
    int snappedPins = 0;
    int movedPins = 0;
};

// round(v / 1.27) * 1.27, halves away from zero.
double snapToKicadGrid(double mm);

// The lib id a symbol is written under. KiCad refuses a whole schematic over one lib id whose
// symbol name holds a character it does not allow (":", "\\", "<", ">", a double quote or a
// control character), so those become "_"; ids that come out alike get "_2", "_3"... in sorted
// order of the originals, and none takes the placeholder's id when `reserveUnbound` is set. With
// a `library`, a symbol named under a library KiCad installs that this library of KiCad's does not
// hold is written as a rescued copy (strayStockLibIds), so that the file never names a symbol its
// library lacks.
QHash<QString, QString> writtenLibIds(const QSet<QString>& usedLibIds, bool reserveUnbound,
                                      const SymbolLibrary* library = nullptr);

// A library power symbol as one rail of the sheet writes it: the symbol of `libId` with its power
// input pins named `rail`, the name KiCad before version 7 joins the net by (later versions go by
// the placed Value, which is the rail too).
struct KicadPowerRail
{
    QString libId;
    QString rail;
};

// One symbol as embedded in the schematic: the lib id it is written under and its lines, each two
// tabs deep, the first naming it by that lib id.
struct KicadEmbeddedSymbol
{
    QString writtenId;
    QStringList lines;
};

// The embedded symbols of a sheet, sorted by lib id, the placeholder last. A used lib id found in
// `standIns` is written as that stand-in, pins as they are; one found in `powerRails` as its
// library symbol for that rail. Snapped pins are added to `counters` when given.
QList<KicadEmbeddedSymbol> embeddedSymbols(const QSet<QString>& usedLibIds, const SymbolLibrary* library, bool unbound,
                                           const Project* project, const CustomPartStore* partStore,
                                           const QMap<QString, SymbolDef>& standIns = {},
                                           KicadExportCounters* counters = nullptr,
                                           const QHash<QString, KicadPowerRail>& powerRails = {});
// "\t(lib_symbols", the lines of `symbols`, "\t)", joined by line breaks (no final one).
QString libSymbolsSection(const QList<KicadEmbeddedSymbol>& symbols);
// The same from the used lib ids, as embeddedSymbols takes them.
QString libSymbolsSection(const QSet<QString>& usedLibIds, const SymbolLibrary* library, bool unbound,
                          const Project* project, const CustomPartStore* partStore,
                          const QMap<QString, SymbolDef>& standIns = {}, KicadExportCounters* counters = nullptr,
                          const QHash<QString, KicadPowerRail>& powerRails = {});
// A generated stand-in, named by `writtenId`, pins not snapped.
QStringList standInSymbolLines(const SymbolDef& symbol, const QString& writtenId);
// One embedded symbol, named by its full lib id (or `writtenId` when given: the part store is
// still searched by `libId`), each line indented by two tabs. Snapped pins are added to
// `counters` when given. With a `powerRail`, its power input pins are named after it.
QStringList embeddedSymbolLines(const SymbolDef& symbol, const QString& libId, const CustomPartStore* partStore,
                                const QString& writtenId = QString(), KicadExportCounters* counters = nullptr,
                                const QString& powerRail = QString());
// Replaces the value of an existing property, or adds a hidden one; a blank value is ignored.
void setSymbolProperty(SymbolDef& symbol, const QString& name, const QString& value);
// The placeholder symbol, its pins counted from the largest component without a lib id.
SymbolDef makePlaceholderSymbol(const Project* project);

// The symbol copy exactly as it is embedded (pins snapped, its name the lib id's symbol name),
// without touching the counters. The exporter places pins from it.
SymbolDef embeddedSymbolCopy(const SymbolDef& symbol, const QString& libId);

// The block of the first "(symbol " element of `text`, up to its closing parenthesis;
// parentheses inside quoted strings do not count. Empty when there is none or it is unclosed.
QString cutSymbolBlock(const QString& text);
