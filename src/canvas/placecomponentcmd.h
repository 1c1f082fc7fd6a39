#pragma once

#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QUndoCommand>

#include "canvas/bomkeymoves.h"
#include "canvas/pincontactjoin.h"
#include "model/component.h"

class PlacementRun;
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
    friend class PlacementStepCmd;

    // The net named `name`, from the run's table when the placement is part of one.
    int indexOfNet(const QString& name) const;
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
    PlacementRun* run = nullptr; // set for a placement of a PlacementStepCmd
};

// What the placements of one step share while they are applied: the nets by name and the parts
// by reference and by power net, made once for the step and kept up as each part lands, instead
// of a walk over the sheet for every pin. Answers are those of the walks they replace.
class PlacementRun
{
public:
    void begin(const Project& project);
    void end();
    bool isOn() const { return m_project != nullptr; }

    // As Project::indexOfNet; a net taken out since begin is looked for in the sheet.
    int indexOfNet(const QString& name) const;
    void netAppended(int index);
    void componentAppended(int index);
    // Components placed since begin, in order.
    const QList<int>& placed() const { return m_placed; }

    // The net of the first other part (in sheet order) with this reference whose pin `number`
    // is on a net of the sheet; empty when none is.
    QString netOfPad(int self, const QString& reference, const QString& number) const;
    // The net of the first other power port of this net name with a pin on a net of the sheet.
    QString netOfPort(int self, const QString& portNet) const;

private:
    QString firstNetOf(const QList<int>& candidates, int self, const QString* number) const;

    const Project* m_project = nullptr;
    QHash<QString, int> m_nets;
    QHash<QString, QList<int>> m_byReference;
    QHash<QString, QList<int>> m_ports;
    QList<int> m_placed;
};

// One undo step that places many parts (a paste): each part is placed as the place command does,
// in order, each seeing the ones before it, with the lookups of one PlacementRun, and the nets
// its pins meet are joined once for all the parts after the last (PinContactJoin), not once per
// part. Undo takes the joins back, then the parts in reverse order. A pin that joins a net by
// name (a power port's, a hidden power input's) is listed in that net before the pins that parts
// placed earlier in the step brought to it by touching it.
class PlacementStepCmd : public QUndoCommand
{
public:
    PlacementStepCmd(Project* project, const QString& text);

    // Places one more part now (the arguments are PlaceComponentCmd's); the step is pushed
    // after the last, with finish() called, and its first redo then does nothing.
    const PlaceComponentCmd* place(const SymbolDef* symbol, const QString& libId, const QPointF& position, int rotation,
                                   bool mirrored, const PlacementFields& fields, int unit);
    void finish();

    void redo() override;
    void undo() override;

private:
    Project* m_project = nullptr;
    PlacementRun m_run;
    PinContactJoin m_contacts;
    bool m_applied = false;
};
