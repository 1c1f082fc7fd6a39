#pragma once

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QUndoCommand>

#include "canvas/bomkeymoves.h"
#include "canvas/pincontactjoin.h"
#include "model/component.h"

class Project;
struct CustomPart;
struct SymbolDef;

// Optional texts a caller hands over for the component it places; an empty text is not given.
struct PlacementFields
{
    QString cls;    // blank or "ic" (any case): derived from the lib id or the symbol
    QString refdes; // empty: the command chooses
    QString value;
    QString footprint;
    QString mpn;
    QString description;
    QString datasheet;
    QString manufacturerId;
    QString website;
    // What a copied part brings of its own: its own MPN (a part number, never a stand-in key),
    // the file field its MPN is kept in, its other fields, voltage, device name and fitting mark.
    QString ownMpn;
    QString mpnField;
    QList<PartField> extraFields;
    QString voltage;
    QString deviceName;
    bool doNotPopulate = false;
};

// The trimmed value of the symbol's `preferred` property when set and not blank, else that of
// `fallback` (when named) under the same rule, else empty. Names match exactly.
QString symbolFieldValue(const SymbolDef& symbol, const QString& preferred, const QString& fallback = QString());

// Where a component placed at `position` (scene units) lands: its position on the grid of `step`
// scene units, moved further only when that leaves the symbol's first pin off the grid, so that
// its pins meet the grid (and wires drawn on it). Every placement (the place tool, the palette's
// entries and drops, paste) goes through here. A step of 0 or less, or no symbol, only rounds
// the position as far as it can.
QPointF placementOnGrid(const QPointF& position, double step, const SymbolDef* symbol, int unit, int rotation,
                        bool mirrored);

// The part and unit a placement of `libId` on `project` completes: with `requestedUnit` 1 or
// more, the first part of that symbol (by reference, in sheet order) still missing that unit;
// with 0, the first part missing any of its `unitCount` units, lowest unit first. An empty
// reference when none does: the placement starts a new part, with the requested unit or 1.
struct PlacedUnit
{
    QString reference;
    int unit = 1;
};
PlacedUnit unitToPlace(const Project& project, const QString& libId, int unitCount, int requestedUnit);

// Adds one component built from a library symbol. The constructor decides everything (class,
// reference and unit, pins, box, label layout, BOM texts); redo appends the component, fills its
// value and its own BOM metadata (under `componentBomKey`) from those texts and the part store,
// and puts every unconnected pin on a net: a power port's pins on the net another port of its
// name is on, else, like hidden power inputs, on the net of their name (joined when it exists);
// a pin another unit of the part has placed on its unit's net; every other pin on a new net
// named "Net-(<reference>-<pin>)". A pin that ends on another part's pin end or on a wire end
// then joins that net, as in KiCad (PinContactJoin). Undo takes the pins back out of the nets they joined, removes the
// component and the nets it made, and puts back the metadata redo wrote, so the document is as
// before.
class PlaceComponentCmd : public QUndoCommand
{
public:
    static constexpr int Id = 12;

    // `symbol` is read during construction only; the position is in scene units, not snapped;
    // a unit of 0 or less lets the command choose a free unit of an existing part.
    PlaceComponentCmd(Project* project, const SymbolDef* symbol, const QString& libId, const QPointF& position,
                      int rotation, bool mirrored, const PlacementFields& fields, int unit,
                      QUndoCommand* parent = nullptr);
    PlaceComponentCmd(Project* project, const SymbolDef* symbol, const QString& libId, const QPointF& position,
                      int rotation, bool mirrored, int unit, QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;
    int id() const override { return Id; }

    const Component& component() const { return comp; }
    // Index of the component appended by the last redo; -1 before the first.
    int placedIndex() const { return placed; }
    const QStringList& createdNets() const { return nets; }

private:
    void chooseReference(const QString& libId, const QString& prefix, int unitCount, int requestedUnit);
    void applySymbol(const SymbolDef& symbol, const QString& libId);
    // Records how a metadata key stood before this redo first wrote it.
    void touchMeta(const QString& key);
    // The stored part this placement names (by MPN, value or symbol name), copied into `part`;
    // null when the store holds none. Gives the placed component that part's MPN when it has none.
    const CustomPart* findStoredPart(Component& placedComp, const QString& groupKey, CustomPart* part) const;

    Project* project = nullptr;
    Component comp;
    int placed = -1;
    bool bomFields = false;
    QString footprint;
    QString mpn;
    QString description;
    QString datasheet;
    QString manufacturerId;
    QString website;
    QString mpnKey;
    QString symbolValue;       // the symbol's Value where it only repeats the symbol's name
    QStringList nets;          // nets the last redo made
    QStringList pinGlobalNets; // per pin: the net it joins by name, or empty
    QList<QPair<QString, QPair<QString, QString>>> joinedPins; // (net, (reference, pin)) added to existing nets
    QList<BomKeyState> touchedMeta;
    PinContactJoin contacts;
};
