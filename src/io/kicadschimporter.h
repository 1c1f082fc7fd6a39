#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QString>
#include <QStringList>

#include "symbols/pintype.h"

struct Component;
struct SNode;
class KicadSheetElements;
class SexprRef;
class Project;
class SymbolLibrary;
struct KicadNetGraph;
struct SymbolDef;

// Reader of the root sheet of a KiCad schematic (.kicad_sch). Placed symbols become components
// with their pins, the wires, junctions, labels and pins that touch become nets, and the part
// fields of the placed symbols become BOM data. Hierarchical sub-sheets are not followed.
namespace KicadSchImporter {

// Clears `project` and fills it from the file. `message` (may be null) receives the error on
// failure and may receive a warning on success. `library` (may be null) receives the symbols
// embedded in the file; without it no component gets pins. A file that does not parse, or has
// no (kicad_sch ...) root, leaves the project untouched.
bool importSchematic(const QString& path, Project* project, QString* message, SymbolLibrary* library);

// One placed pin: component index, pin index and position in scene units.
struct PinPlacement
{
    int component = -1;
    int pin = -1;
    QPointF position;
    PinType electricalType = PinType::Passive; // of the library pin
};

// Property name -> value of a placed symbol; a later property of one name wins.
QMap<QString, QString> collectProperties(const SexprRef& node);
// Applies the free offset of the field `name` to the component's anchor and offset. A field
// within 0.1 mm of the default offset keeps the default anchor only when `defaultKept`.
void readLabelOffset(const SexprRef& node, const QString& name, double defaultDy, Component& component,
                     bool defaultKept = true);
QString classifyImportedSymbol(const QString& libId, const QString& reference, const SymbolLibrary* library);
QString normalizeImportedClass(const QString& text);
// Names sets (and joins the wires they lie on) from every label of one kind.
void readLabels(const KicadSheetElements& elements, const char* kind, bool global, KicadNetGraph& graph);

// The nickname given to embedded symbols whose names have none.
inline const QString kImportedNickname = QStringLiteral("imported");

// What registering a file's own symbols did to keep them.
struct FileSymbols
{
    // Lib id in the file -> the lib id its parts take instead: a rescued copy (see below).
    QHash<QString, QString> placedAs;
    // "Device:R as kelvora_rescue:R-Device", one per rescued symbol, in file order.
    QStringList rescued;
};

// Registers the symbols of a "lib_symbols" list in `library` under the lib ids they carry
// ("imported:" when a name has no nickname): the file draws its parts with its own symbols. A lib
// id this machine already has (loaded, or in KiCad's installed library of its nickname) with
// another drawing, pins or fields keeps the machine's symbol, and the file's copy is registered
// as a rescued symbol of its own (rescuedSymbolLibrary, "R-Device"; an equal one there is reused),
// which `kept` (may be null) lists; power symbols alone replace the machine's. They pass through
// library files in a fresh private temporary folder whose file names are generated, never taken
// from the schematic, and are read by the symbol library reader, with its checks. When a library
// of them does not read (a unit past the bound, a number out of range), none is registered:
// false, and `error` (may be null) names the library and why.
bool writeImportedSymbolLibrary(const SNode& libSymbols, SymbolLibrary* library, QString* error = nullptr,
                                FileSymbols* kept = nullptr);
// Keeps the units of one reference that the file draws from two library symbols (a 74LS74 whose
// power unit is a 74HC74's) one part: each takes the symbol of the part's lowest unit, or, where
// the others draw their units otherwise, a rescued copy of it holding each unit as its file drew
// it. Pins stay where they are. References whose units repeat (copied blocks) are left to the
// annotation. Returns one line per part joined, naming the symbols as the file does (`placedAs`
// of writeImportedSymbolLibrary): "U4 (units 1, 2 of 74xx:74LS74; unit 3 of 74xx:74HC74), as
// 74xx:74LS74".
QStringList joinUnitsOfOnePart(QList<Component>& components, SymbolLibrary* library,
                               const QHash<QString, QString>& placedAs = {});
// True when the KiCad writer writes the two symbols alike under one lib id: same drawing, pins,
// fields and flags.
bool sameWrittenSymbol(const SymbolDef& a, const SymbolDef& b);
// Removes the folders of writeImportedSymbolLibrary that a killed run left (see
// removeLeftoverTemporaryFolders); returns how many.
int removeLeftoverImportedSymbolFolders();
// The symbol as one line of S-expression text, its name replaced by `bareName`.
QString reemitSymbolBareName(const SNode& symbol, const QString& bareName);
// S-expression text of a node: atoms as they are, strings quoted and escaped.
QString sexprText(const SNode& node);

} // namespace KicadSchImporter
