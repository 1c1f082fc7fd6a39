#pragma once

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>

#include "io/importplacement.h"
#include "model/component.h"

class CustomPartStore;
class LibraryWorkspace;
class Project;
class SymbolLibrary;

// The steps an import set (a Project read from a file, no sheets of its own) passes between
// reading and landing in the open project, and the renaming that lets one project's content
// join another's. Each changes the import set in place.

// Copies the part data of the import set's BOM (importEntryOf) into `store` for every non-power
// component with data worth keeping and an MPN of its own, one the import brought (a symbol's
// name, a stock key or a placeholder such as "N/A" is none); the first component of an MPN gives
// its data, as far as all components of that MPN agree on it.
// Saves the store once when a part went in. Parts are stored in their BOM entry's storage
// library, "kelvora" when blank. Returns the number of parts updated.
int seedPartsFromImport(const Project& importSet, CustomPartStore& store);

// Gives the import set's parts symbols that outlive the import: power flags KiCad's own flag
// ("power:PWR_FLAG"); a part whose symbol only the imported file held (its library is on no disk
// here) a copy of it, and a part with pins whose symbol is missing or does not fit them a symbol
// generated from its own pins, both in the user's library; a part without pins on a generic
// symbol not made yet has it made (makeGenericSymbol). Power ports keep theirs. Returns the
// number of parts whose lib id changed.
int bindImportedSymbols(Project& importSet, LibraryWorkspace& workspace);

// Components without pins get their symbol (lib id, else the class default) and its pins;
// those at the origin are packed into `area` (packComponents, importplacement.h); each matched
// pin's wire point goes where the symbol puts it. `library` may be null. Returns the indexes of
// the packed components (with the units it added), which a landing may pack again elsewhere.
QList<int> layoutUnplacedComponents(Project& importSet, const SymbolLibrary* library,
                                    const QRectF& area = placementArea(QStringLiteral("A4")));

// Binds symbols, gives power components the next free reference of their symbol's prefix
// among every reference of `open` (all sheets and the working set) and of the import set's
// other components, following renamed references in the import set's nets, clears their own
// MPN, and sets label visibility defaults. Nothing without a library.
void prepareImportedProject(const Project& open, Project& importSet, const SymbolLibrary* library);

// Gives the components of `incoming` references that `taken` lacks: a taken reference becomes
// the next free one of its class among `scratch`'s components (else the old one with "_2", "_3"
// ...). The units of one part (one reference and lib id, each unit once) keep one reference
// between them. Every reference given joins `taken` and every component `scratch`. Returns the
// renamed references, old -> new.
QHash<QString, QString> giveFreeReferences(QList<Component>& incoming, QSet<QString>& taken, Project& scratch);

// Gives each part whose reference is not annotated yet (it ends in "?", as "R?") or repeats
// another part's (a copied block, a sheet read without its root) a reference of its own: the
// same letters and the lowest number no component of the import set has. The units of one part
// (one reference and lib id, each unit once) keep theirs, as do power ports and flags. The nets'
// pin lists follow each part's own pins, so the circuit stays as it was. Returns "old → new" for
// each part renamed, in component order.
QStringList annotateReferences(Project& importSet);

// What a merge does with the incoming nets whose names the target's sheet already holds, for
// the user to be told.
struct NetMergeOutcome
{
    QStringList joined;  // names whose nets become one with the target's (power nets)
    QStringList renamed; // "old → new" for every other name but automatic ones (isAutoNetName)
};

// Renames what in `incoming` collides with `target`'s working set: a taken reference becomes
// the next free one of its class (else the old one with "_2", "_3" ...), and a taken net name
// becomes "<name>_imp", "<name>_imp2" ..., unless it is a power name (isPowerNetName) or a power
// port names it on either side: those nets keep their name, and the caller joins each to the
// target's net of that name (appendJoiningByName). Pins and net pin lists follow; the units of
// one part stay together. A further label of a text of its own (Net::moreLabels) that the target
// carries, and every further label of a renamed net, takes its net's name. A part's uuid the
// target's parts hold already is cleared, as by dropTakenUuids. Nothing is copied into `target`.
NetMergeOutcome mergeProjectInto(const Project& target, Project& incoming);

// Clears the uuids of `incoming`'s parts, and its sheet's, that `taken` holds: a second copy of a
// KiCad sheet in one project takes new ones, so that a board finds each part by one uuid.
void dropTakenUuids(Project& incoming, const QSet<QString>& taken);
// The uuids of the parts of every sheet of `project` and of the sheets themselves, the working
// set's included; the sheet at `except` (-1: none) is left out.
QSet<QString> uuidsOfSheets(const Project& project, int except = -1);

// Moves the whole drawing of the working set (parts, pins, wires, labels, texts) so that its
// top left corner lies at `topLeft`, by a whole number of 1.27 mm steps, so that what was on
// the grid stays on it. Files whose drawing sits anywhere (LTspice's origin is the middle of
// the sheet) land on the page this way.
void moveDrawingTo(Project& project, const QPointF& topLeft);

// Where the drawing of one net touches another's: a wire end or pin of one net (`by`) lying on a
// polyline of another (`touched`), each polyline named by its net and place in the net's
// segments; a pin has segment -1.
struct NetTouch
{
    struct Polyline
    {
        int net = -1;
        int segment = -1;
    };
    Polyline touched;
    Polyline by;
    QPointF at;
};

// Every touch of the drawing (wires overlapping on one line, a pin on a foreign wire), in no
// particular order; a polyline touched at several points is named once per point.
QList<NetTouch> touchingNets(const Project& project);

// Keeps the nets of a drawing apart: where a wire end or pin of one net lies on a wire of
// another (touchingNets), the touched wire leaves the drawing and its net shows its label, which
// names it instead. Nets stay as they are: only their drawing changes. Returns the number of
// wires taken out.
int separateTouchingNets(Project& project);

// The point a drawing merged into `target` moves its top left corner to so that it clears the
// target's drawing: below it, 25.4 mm apart, at its left edge. Null when `target` has no drawing.
QPointF freeSpotBelow(const Project& target);

// True for a net name that, trimmed and upper-cased, is GND, ends in GND, is VCC, VDD, VSS or
// VEE, or begins with "+" or "-".
bool isPowerNetName(const QString& name);
