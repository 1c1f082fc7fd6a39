#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include "model/bommeta.h"
#include "model/component.h"
#include "model/partkeys.h"

class CustomPartStore;
class Project;
struct CustomPart;

// Keys that tie placed components, their BOM entries and stored parts together.

// The symbol name of a lib id (LibId's rule), untrimmed; the whole lib id when that is empty
// ("Device:" stands for itself).
QString libIdSymbolName(const QString& libId);
// The same as a view into `libId`, for walks over many ids.
QStringView libIdSymbolNameView(QStringView libId);
// The text without a trailing "_<digits>", so that LM358_2 counts as a variant of LM358.
QString stripNumericSuffix(const QString& text);
// Whether stripNumericSuffix would change `text`.
bool hasNumericSuffix(QStringView text);

// The stored part's non-blank catalogue fields (footprint, datasheet, description, maker id,
// website, price source, price snapshot) over the BOM entry's, and the reverse; blank fields
// never clear what the other side has.
void copyStoredFieldsToMeta(const CustomPart& part, BomMeta& meta);
void copyMetaFieldsToStored(const BomMeta& meta, CustomPart& part);

// A stored part that belongs to the power library or a power class.
bool isPowerLibraryPart(const CustomPart& part);

// The part number shown for a component and the one a distributor is asked for: its own or its
// BOM entry's real MPN (realMpn), or, on a symbol outside the stock libraries that the part store
// holds a part under, that name (fetched parts are filed and named by MPN). A symbol name by
// itself or a per-instance key is no part number: empty when the part has none.
QString partNumberOf(const Component& component, const QMap<QString, BomMeta>& bomMeta, const CustomPartStore* store);
// The key of the stored part a component stands for: its own MPN when the store holds it, else
// its symbol's name when the store holds that and the symbol names no kind of part ("Device:R"
// draws resistors, it is no part). Empty when it stands for no stored part.
QString storedPartKeyOf(const Component& component, const CustomPartStore& store);

// True when partNumberOf reads the component's number from its BOM entry (under componentBomKey),
// where a number typed for it must then go; false when the number is its own MPN or its stored
// part's name, which Update MPN or Change Component change.
bool bomEntryHoldsPartNumber(const Component& component, const CustomPartStore* store);

// Effective MPN of a component: its own MPN, else its group entry's MPN, else its value (unless
// cleared), else the name of its symbol or of its class's configured symbol. Empty without a
// project.
QString resolveComponentMpn(const Project* project, const Component& component);
// The same, reading the group entry from `bomMeta` (the sheet the component belongs to).
QString resolveComponentMpn(const QMap<QString, BomMeta>& bomMeta, const Component& component);

// Per-sheet pass: components on symbols that are not stored parts (typically shared stock
// symbols) get a per-instance key of their own as ownMpn, their group's BOM entry copied to it.
void bindComponentsToCustomParts(QList<Component>& components, const CustomPartStore& store,
                                 QMap<QString, BomMeta>& bomMeta);
