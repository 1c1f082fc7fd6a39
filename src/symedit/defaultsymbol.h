#pragma once

#include "symedit/editablesymbol.h"

#include <QSizeF>
#include <QString>

class Project;
struct Component;

// A starting symbol made from what the schematic knows of a placed component: its detection
// box becomes the body, centred on the symbol origin, and each pin sits on the body edge
// nearest to it. The editor opens it bound to the component; the command line writes it out.
namespace symedit {

// The letters that lead a reference, before its number or "?" ("R12" gives "R", "U?" gives
// "U", "#PWR03" gives "#PWR"); "U" when there are none.
QString referencePrefixOf(const QString& reference);

// The symbol a new blank symbol starts from: a body rectangle on the 1.27 mm grid around the
// origin, drawn as a shape so that it is saved with the symbol, and no pins.
EditableSymbol blankSymbol();

// The room the names of `pins` need inside a body (mm), drawn `nameOffset` mm beyond each pin's
// inner end in KiCad's 1.27 mm font: the width for the pins of the left and right edges (0 and
// 180 degrees), the height for those of the lower and upper edges. Names of facing pins whose
// rows (columns) are closer than a name is tall share the room, with a 1.27 mm gap between
// them; every name needs room of its own. 0 where no name needs any.
QSizeF roomForPinNames(const QList<EditablePin>& pins, double nameOffset);

// The generated symbol of `component` (scene units in, symbol millimetres out). Never fails: a
// component without pins gives a symbol without pins, one without a box a 6 mm body.
EditableSymbol defaultSymbolForComponent(const Component& component);

// Adds the generated symbol of the first component of the active sheet whose reference is
// `reference` to the library at `path` (created when missing; a symbol of the same name is
// replaced, the others are kept and the old file stays as "<path>.bak"), under `libraryName`
// when that is not empty. `writtenLibId` (may be null) receives the lib id the file holds it
// under. False with `error` when there is no such component, it has no pins, or the library
// cannot be read or written.
bool emitDefaultSymbol(const Project& project, const QString& reference, const QString& path,
                       const QString& libraryName, QString* error, QString* writtenLibId = nullptr);

} // namespace symedit
