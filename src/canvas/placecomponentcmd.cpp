#include "canvas/placecomponentcmd.h"

#include <QSet>
#include <QtMath>

#include "canvas/toolgrid.h"
#include "model/angles.h"
#include "model/classtosymbol.h"
#include "model/componentclasses.h"
#include "model/libid.h"
#include "model/netnaming.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "symbols/custompartstore.h"
#include "symbols/fieldside.h"
#include "symbols/partbinding.h"
#include "symbols/symbolclasses.h"
#include "symbols/symboldef.h"
#include "symbols/symbolfields.h"
#include "symbols/symbolfit.h"

namespace {

QString propertyText(const SymbolDef& symbol, const QString& name)
{
    const auto it = symbol.properties.constFind(name);
    return it == symbol.properties.constEnd() ? QString() : it->value.trimmed();
}

// The lib id's symbol name, trimmed.
QString symbolNameOf(const QString& libId)
{
    return LibId::parse(libId).name().trimmed();
}

// The net a pin of another component than the one at `self` is on, the first of a component
// `other` accepts whose number is `*pinNumber` (any pin when null); empty when there is none.
template <typename Accept>
QString netOfOther(const Project& project, int self, Accept other, const QString* pinNumber = nullptr)
{
    for (int i = 0; i < project.components.size(); ++i) {
        const Component& c = project.components.at(i);
        if (i == self || !other(c))
            continue;
        for (const ComponentPin& pin : c.pins) {
            if ((!pinNumber || pin.number == *pinNumber) && !pin.net.trimmed().isEmpty() &&
                project.indexOfNet(pin.net) >= 0)
                return pin.net;
        }
    }
    return QString();
}

} // namespace

QString symbolFieldValue(const SymbolDef& symbol, const QString& preferred, const QString& fallback)
{
    const QString first = propertyText(symbol, preferred);
    if (!first.isEmpty() || fallback.isEmpty())
        return first;
    return propertyText(symbol, fallback);
}

QPointF placementOnGrid(const QPointF& position, double step, const SymbolDef* symbol, int unit, int rotation,
                        bool mirrored)
{
    QPointF at = snapToStep(position, step);
    if (!symbol || !(step > 0.0))
        return at;
    const QList<SymbolPin> pins = symbol->pinsForUnit(std::max(1, unit), 1);
    if (pins.isEmpty())
        return at;
    const QPointF pin = symbolPinScenePos(at, rotation, mirrored, QPointF(pins.first().x, pins.first().y));
    return at + (snapToStep(pin, step) - pin);
}

PlaceComponentCmd::PlaceComponentCmd(Project* project, const SymbolDef* symbol, const QString& libId,
                                     const QPointF& position, int rotation, bool mirrored, int unit,
                                     QUndoCommand* parent)
    : PlaceComponentCmd(project, symbol, libId, position, rotation, mirrored, PlacementFields(), unit, parent)
{ }

PlaceComponentCmd::PlaceComponentCmd(Project* project, const SymbolDef* symbol, const QString& libId,
                                     const QPointF& position, int rotation, bool mirrored,
                                     const PlacementFields& fields, int unit, QUndoCommand* parent)
    : QUndoCommand(parent)
    , project(project)
{
    const int requestedUnit = unit >= 1 ? unit : 0;

    QString cls = fields.cls;
    if (cls.trimmed().isEmpty() || cls.compare(QLatin1String("ic"), Qt::CaseInsensitive) == 0) {
        cls = classFromLibId(libId);
        if (cls.isEmpty() && symbol)
            cls = classFromSymbolDef(*symbol);
        if (cls.isEmpty())
            cls = QStringLiteral("ic");
    }
    if (project && project->partStore) {
        const QString storeKey = libIdLastName(libId).trimmed();
        if (!storeKey.isEmpty() && project->partStore->contains(storeKey)) {
            const QString storedClass = project->partStore->get(storeKey).cls.trimmed();
            if (!storedClass.isEmpty())
                cls = storedClass;
        }
    }

    const QString prefix = symbol ? referencePrefixOfSymbol(*symbol) : QString();
    const int unitCount = symbol && symbol->unitCount > 1 ? symbol->unitCount : 1;

    comp.unit = requestedUnit;
    comp.cls = cls;
    if (fields.refdes.isEmpty() && project)
        chooseReference(libId, prefix, unitCount, requestedUnit);
    if (!fields.refdes.isEmpty())
        comp.refdes = fields.refdes;
    comp.unit = qMax(1, comp.unit);

    comp.detIndex = -1;
    comp.value = fields.value;
    comp.valueNull = fields.value.isEmpty();
    comp.symbolRef = libId;
    comp.xy = position;
    comp.rotation = normalizedDegrees(rotation);
    comp.mirrored = mirrored;
    comp.bodyStyle = 1;
    comp.conf = 0.0;
    comp.userAdded = true;
    comp.userEdited = false;
    comp.showRefdes = !isPowerClass(cls);
    comp.showValue = true;
    comp.ownMpn = fields.ownMpn.trimmed();
    comp.mpnField = fields.mpnField;
    comp.extraFields = fields.extraFields;
    comp.voltage = fields.voltage;
    comp.deviceName = fields.deviceName;
    comp.doNotPopulate = fields.doNotPopulate;

    footprint = fields.footprint;
    mpn = fields.mpn;
    description = fields.description;
    datasheet = fields.datasheet;
    manufacturerId = fields.manufacturerId;
    website = fields.website;
    mpnKey = fields.mpn.trimmed();
    if (symbol)
        applySymbol(*symbol, libId);
    if (mpnKey.trimmed().isEmpty())
        mpnKey = mpn;
    bomFields = !footprint.isEmpty() || !mpn.isEmpty() || !description.isEmpty() || !datasheet.isEmpty() ||
        !manufacturerId.isEmpty() || !website.isEmpty();

    const QString unitText =
        comp.unit > 1 ? QStringLiteral(" unit %1").arg(QChar(char16_t(64 + comp.unit))) : QString();
    setText(QStringLiteral("Place %1 (%2%3)")
                .arg(comp.refdes.isEmpty() ? QStringLiteral("(no refdes)") : comp.refdes, libId, unitText));
}

PlacedUnit unitToPlace(const Project& project, const QString& libId, int unitCount, int requestedUnit)
{
    // The references of the symbol's parts in sheet order, and the units each has, in one walk:
    // a sheet of thousands of resistors answers a placement without a walk per resistor.
    QStringList siblings;
    QSet<QString> listed;
    QSet<std::pair<QString, int>> placedUnits;
    for (const Component& c : project.components) {
        if (c.symbolRef != libId)
            continue;
        placedUnits.insert({c.refdes, c.unit});
        if (!c.refdes.isEmpty() && !listed.contains(c.refdes)) {
            listed.insert(c.refdes);
            siblings.append(c.refdes);
        }
    }
    auto taken = [&](const QString& ref, int unit) { return placedUnits.contains({ref, unit}); };
    const int first = requestedUnit > 0 ? requestedUnit : 1;
    const int last = requestedUnit > 0 ? requestedUnit : unitCount;
    for (const QString& ref : siblings) {
        for (int u = first; u <= last; ++u) {
            if (!taken(ref, u))
                return {ref, u};
        }
    }
    return {QString(), first};
}

void PlaceComponentCmd::chooseReference(const QString& libId, const QString& prefix, int unitCount, int requestedUnit)
{
    const PlacedUnit chosen = unitToPlace(*project, libId, unitCount, requestedUnit);
    comp.unit = chosen.unit;
    comp.refdes = chosen.reference;
    if (!chosen.reference.isEmpty())
        return;
    QString ref;
    if (!prefix.isEmpty())
        ref = nextRefdesForPrefix(*project, prefix);
    if (ref.isEmpty())
        ref = nextRefdes(*project, comp.cls);
    comp.refdes = ref;
}

void PlaceComponentCmd::applySymbol(const SymbolDef& symbol, const QString& libId)
{
    if (!isPowerClass(comp.cls)) {
        TextAnchor side = TextAnchor::Top;
        double distance = 1.27;
        if (chooseFieldSide(comp, &symbol, &side, &distance)) {
            comp.labelSide = side;
            comp.labelDistanceMm = distance;
            comp.labelLayoutSet = true;
            comp.refdesAnchor = side;
            comp.valueAnchor = side;
        }
    }
    if (!comp.labelLayoutSet) {
        comp.refdesAnchor = symbol.refdesAnchor;
        comp.valueAnchor = symbol.valueAnchor;
        if (symbol.refdesOffsetSet || symbol.referencePosSet)
            comp.refdesOffset = symbol.refdesOffset;
        if (symbol.valueOffsetSet || symbol.valuePosSet)
            comp.valueOffset = symbol.valueOffset;
    }

    // Symbol bounds are millimetres; the box is in scene units, unturned, about the position.
    const QRectF bounds = symbol.boundingRectForUnit(comp.unit, 1);
    if (!bounds.isEmpty()) {
        const double w = bounds.width() * 10.0;
        const double h = bounds.height() * 10.0;
        comp.rawBbox = QRectF(comp.xy.x() - w / 2.0, comp.xy.y() - h / 2.0, w, h);
    }

    const double theta = qDegreesToRadians(double(comp.rotation));
    const double cosT = std::cos(theta);
    const double sinT = std::sin(theta);
    for (const SymbolPin& sp : symbol.pinsForUnit(comp.unit, 1)) {
        ComponentPin pin;
        pin.number = sp.number;
        pin.name = sp.name;
        pin.x = sp.x;
        pin.y = sp.y;
        pin.edge = PinEdge::None;
        pin.autoRouted = false;
        // Symbol y points up, scene y down.
        const double x = comp.mirrored ? -sp.x * 10.0 : sp.x * 10.0;
        const double y = -sp.y * 10.0;
        pin.wireXy = QPointF(comp.xy.x() + x * cosT - y * sinT, comp.xy.y() + x * sinT + y * cosT);
        // Placed where its symbol has it: the part is fitted already, and a later fit of the
        // sheet has nothing to guess or move.
        pin.detectedWireXy = pin.wireXy;
        pin.hasDetectedWireXy = true;
        comp.pins.append(pin);
        // A hidden power input joins the net of its own name wherever it is, as in KiCad.
        const QString pinName = sp.name.trimmed();
        const bool joinsByName =
            sp.electricalType == PinType::PowerIn && !sp.visible && !pinName.isEmpty() && pinName != QLatin1String("~");
        pinGlobalNets.append(joinsByName ? pinName : QString());
    }

    const QString symbolName = symbolNameOf(libId);
    if (footprint.isEmpty())
        footprint = propertyText(symbol, QStringLiteral("Footprint"));
    QString symbolMpn = symbolPartNumber(symbol);
    // A symbol named after its part number says nothing new.
    if (!symbolName.isEmpty() && symbolMpn.compare(symbolName, Qt::CaseInsensitive) == 0)
        symbolMpn.clear();
    if (mpn.isEmpty())
        mpn = symbolMpn;
    if (datasheet.isEmpty()) {
        const QString sheet = propertyText(symbol, QStringLiteral("Datasheet"));
        if (sheet != QLatin1String("~"))
            datasheet = sheet;
    }
    if (description.isEmpty()) {
        description = symbol.description.trimmed();
        if (description.isEmpty())
            description = symbolFieldValue(symbol, QStringLiteral("Description"), QStringLiteral("ki_description"));
    }
    if (comp.value.isEmpty()) {
        const QString value = propertyText(symbol, QStringLiteral("Value"));
        if (!value.isEmpty() && value != QLatin1String("~")) {
            // A value that only repeats the symbol's name yields to a stored part's value.
            if (symbolName.isEmpty() || value.compare(symbolName, Qt::CaseInsensitive) != 0) {
                comp.value = value;
                comp.valueNull = false;
            } else {
                symbolValue = value;
            }
        }
    }
    if (mpnKey.isEmpty())
        mpnKey = symbolMpn.trimmed();
}

void PlaceComponentCmd::touchMeta(const QString& key)
{
    for (const BomKeyState& s : touchedMeta) {
        if (s.key == key)
            return;
    }
    touchedMeta.append(captureBomKey(*project, key));
}

const CustomPart* PlaceComponentCmd::findStoredPart(Component& placedComp, const QString& groupKey,
                                                    CustomPart* part) const
{
    const CustomPartStore* store = project->partStore;
    // The store in memory is the current one: it is not reread from its folder here, since that
    // would drop parts added or removed since the last save.
    QString candidate = mpn.trimmed();
    if (candidate.isEmpty())
        candidate = project->bomMeta.value(groupKey).mpn.trimmed();
    if (candidate.isEmpty())
        candidate = mpnKey.trimmed();

    const QString valueText = comp.valueNull ? QString() : comp.value.trimmed();
    if ((candidate.isEmpty() || !store->contains(candidate)) && !valueText.isEmpty() && store->contains(valueText))
        candidate = valueText;

    if (candidate.isEmpty() || !store->contains(candidate)) {
        const QString libId = comp.symbolRef.trimmed();
        const QString symbolName = libIdLastName(libId).trimmed();
        const QString library = LibId::parse(libId).nickname().trimmed();
        if (!symbolName.isEmpty() && (valueText.isEmpty() || valueText == symbolName) &&
            (!isStockKicadLibrary(library) || isPowerClass(comp.cls)) && store->contains(symbolName))
            candidate = symbolName;
    }
    if (candidate.isEmpty() || !store->contains(candidate))
        return nullptr;
    *part = store->get(candidate);
    if (placedComp.ownMpn.trimmed().isEmpty())
        placedComp.ownMpn = candidate;
    return part;
}

void PlaceComponentCmd::redo()
{
    if (!project)
        return;
    touchedMeta.clear();
    placed = int(project->components.size());
    project->components.append(comp);
    Component& placedComp = project->components.last();

    CustomPart storedPart;
    const CustomPart* stored =
        project->partStore ? findStoredPart(placedComp, componentGroupKey(comp), &storedPart) : nullptr;
    // The value: the caller's, else the symbol's own, else the stored part's, else the symbol's
    // Value even where it repeats the symbol's name, so that the model holds what is shown.
    if (comp.value.isEmpty()) {
        QString value = stored ? stored->value.trimmed() : QString();
        if (value.isEmpty())
            value = symbolValue;
        if (!value.isEmpty()) {
            comp.value = value;
            comp.valueNull = false;
            placedComp.value = value;
            placedComp.valueNull = false;
        }
    }

    // Parts on stock symbols carry a per-instance key as their part number.
    QString lib = placedComp.symbolRef.trimmed();
    if (lib.isEmpty())
        lib = ClassToSymbol::symbolForClass(placedComp.cls);
    const QString symbolName = libIdLastName(lib).trimmed();
    if (!symbolName.isEmpty() && !(project->partStore && project->partStore->contains(symbolName)) &&
        placedComp.ownMpn.trimmed().isEmpty()) {
        placedComp.ownMpn = stockPartKey(symbolName, placedComp.refdes);
    }
    comp.ownMpn = placedComp.ownMpn;

    // The part's texts go where every reader of this component looks: its own BOM key, never a
    // class-and-value entry that other parts share.
    const QString key = componentBomKey(placedComp);
    if (bomFields || stored) {
        touchMeta(key);
        BomMeta& meta = project->bomMeta[key];
        if (!footprint.isEmpty())
            meta.footprint = footprint;
        if (!mpn.isEmpty())
            meta.mpn = mpn;
        if (!description.isEmpty())
            meta.description = description;
        if (!datasheet.isEmpty())
            meta.datasheet = datasheet;
        if (!manufacturerId.isEmpty())
            meta.manufacturerId = manufacturerId;
        if (!website.isEmpty())
            meta.website = website;
        if (stored) {
            if (meta.mpn.trimmed().isEmpty())
                meta.mpn = placedComp.ownMpn;
            copyStoredFieldsToMeta(*stored, meta);
        }
        // The grouped BOM lists parts by class and value: its line learns what it lacks, and
        // what another part of that value gave it stays.
        const QString groupKey = componentGroupKey(placedComp);
        if (!placedComp.value.trimmed().isEmpty() && groupKey != key) {
            const BomMeta own = project->bomMeta.value(key);
            BomMeta group = project->bomMeta.value(groupKey);
            bool learned = false;
            for (auto field : {&BomMeta::footprint, &BomMeta::mpn, &BomMeta::description, &BomMeta::datasheet}) {
                if ((group.*field).trimmed().isEmpty() && !(own.*field).trimmed().isEmpty()) {
                    group.*field = own.*field;
                    learned = true;
                }
            }
            if (learned) {
                touchMeta(groupKey);
                project->bomMeta[groupKey] = group;
            }
        }
    }

    if (run)
        run->componentAppended(placed);
    nets.clear();
    joinedPins.clear();
    const QString refText = placedComp.refdes.isEmpty() ? QStringLiteral("?") : placedComp.refdes;
    // A power port's pins are on the one net its value names, shared with every other port of
    // that name; any other free pin starts a net of its own, named as automatic naming would.
    const QString portNet = isPowerClass(placedComp.cls) ? powerPortNetName(placedComp) : QString();
    for (int k = 0; k < placedComp.pins.size(); ++k) {
        ComponentPin& pin = placedComp.pins[k];
        if (!pin.net.trimmed().isEmpty())
            continue;
        const QPair<QString, QString> ref(refText, pin.number);
        const QString global = !portNet.isEmpty() ? portNet : pinGlobalNets.value(k);
        if (!global.isEmpty()) {
            // A net another port of this name is on (it may carry a name the user gave it),
            // else the net of this name.
            QString joined;
            if (!portNet.isEmpty()) {
                joined = run ? run->netOfPort(placed, portNet) : netOfOther(*project, placed, [&](const Component& c) {
                    return isPowerClass(c.cls) && powerPortNetName(c) == portNet;
                });
            }
            if (joined.isEmpty())
                joined = global;
            const int existing = indexOfNet(joined);
            if (existing >= 0) {
                pin.net = joined;
                QList<QPair<QString, QString>>& refs = project->nets[existing].pins;
                if (!refs.contains(ref)) {
                    refs.append(ref);
                    joinedPins.append({joined, ref});
                }
                continue;
            }
        }
        // A pin that another unit of the part has already placed is the same pad, on its net.
        // (An empty reference is no part's.)
        QString samePad;
        if (global.isEmpty() && !placedComp.refdes.isEmpty()) {
            samePad = run
                ? run->netOfPad(placed, placedComp.refdes, pin.number)
                : netOfOther(
                      *project, placed, [&](const Component& c) { return c.refdes == placedComp.refdes; }, &pin.number);
        }
        if (!samePad.isEmpty()) {
            pin.net = samePad;
            continue;
        }
        const QString name = !global.isEmpty()
            ? global
            : uniqueNetName(QStringLiteral("Net-(%1-%2)").arg(refText, pin.number),
                            [this](const QString& taken) { return indexOfNet(taken) >= 0; });
        pin.net = name;
        Net net;
        net.name = name;
        net.pins.append(ref);
        // A port's net is what automatic naming gives it anyway; a pin's own name is not.
        net.userNamed = !global.isEmpty() && portNet.isEmpty();
        project->nets.append(net);
        if (run)
            run->netAppended(int(project->nets.size()) - 1);
        nets.append(name);
    }
    // A step of many placements joins the nets its parts meet once, after the last.
    if (!run)
        contacts.apply(*project, {placed});
    project->dirty = true;
}

void PlaceComponentCmd::undo()
{
    if (!project || placed < 0 || placed >= project->components.size())
        return;
    contacts.revert(*project);
    for (qsizetype i = joinedPins.size() - 1; i >= 0; --i) {
        const int n = indexOfNet(joinedPins.at(i).first);
        if (n < 0)
            continue;
        QList<QPair<QString, QString>>& refs = project->nets[n].pins;
        const qsizetype at = refs.lastIndexOf(joinedPins.at(i).second);
        if (at >= 0)
            refs.removeAt(at);
    }
    joinedPins.clear();
    // The last made first: each is then the sheet's last net, found and taken out at once.
    for (qsizetype i = nets.size() - 1; i >= 0; --i) {
        const int n = indexOfNet(nets.at(i));
        if (n >= 0)
            project->nets.removeAt(n);
    }
    nets.clear();
    project->components.removeAt(placed);
    for (qsizetype i = touchedMeta.size() - 1; i >= 0; --i)
        restoreBomKey(*project, touchedMeta.at(i));
    touchedMeta.clear();
    project->dirty = true;
}

int PlaceComponentCmd::indexOfNet(const QString& name) const
{
    return run && run->isOn() ? run->indexOfNet(name) : project->indexOfNet(name);
}

void PlacementRun::begin(const Project& project)
{
    m_project = &project;
    m_nets = project.netIndexByName();
    m_byReference.clear();
    m_ports.clear();
    m_placed.clear();
    for (int i = 0; i < project.components.size(); ++i) {
        const Component& c = project.components.at(i);
        if (!c.refdes.isEmpty())
            m_byReference[c.refdes].append(i);
        if (isPowerClass(c.cls))
            m_ports[powerPortNetName(c)].append(i);
    }
}

void PlacementRun::end()
{
    m_project = nullptr;
    m_nets.clear();
    m_byReference.clear();
    m_ports.clear();
}

int PlacementRun::indexOfNet(const QString& name) const
{
    // Within a run nets are only appended (and told) or, in an undo, taken out: a name the table
    // lacks is on no net, and an index the table has is checked before it is trusted.
    const auto it = m_nets.constFind(name);
    if (it == m_nets.cend())
        return -1;
    const QList<Net>& nets = m_project->nets;
    if (*it < nets.size() && nets.at(*it).name == name)
        return *it;
    return m_project->indexOfNet(name);
}

void PlacementRun::netAppended(int index)
{
    const QString& name = m_project->nets.at(index).name;
    if (!m_nets.contains(name))
        m_nets.insert(name, index);
}

void PlacementRun::componentAppended(int index)
{
    const Component& c = m_project->components.at(index);
    if (!c.refdes.isEmpty())
        m_byReference[c.refdes].append(index);
    if (isPowerClass(c.cls))
        m_ports[powerPortNetName(c)].append(index);
    m_placed.append(index);
}

QString PlacementRun::firstNetOf(const QList<int>& candidates, int self, const QString* number) const
{
    for (const int i : candidates) {
        if (i == self || i >= m_project->components.size())
            continue;
        for (const ComponentPin& pin : m_project->components.at(i).pins) {
            if ((!number || pin.number == *number) && !pin.net.trimmed().isEmpty() && indexOfNet(pin.net) >= 0)
                return pin.net;
        }
    }
    return QString();
}

QString PlacementRun::netOfPad(int self, const QString& reference, const QString& number) const
{
    return firstNetOf(m_byReference.value(reference), self, &number);
}

QString PlacementRun::netOfPort(int self, const QString& portNet) const
{
    return firstNetOf(m_ports.value(portNet), self, nullptr);
}

PlacementStepCmd::PlacementStepCmd(Project* project, const QString& text)
    : m_project(project)
{
    setText(text);
}

const PlaceComponentCmd* PlacementStepCmd::place(const SymbolDef* symbol, const QString& libId, const QPointF& position,
                                                 int rotation, bool mirrored, const PlacementFields& fields, int unit)
{
    if (!m_run.isOn())
        m_run.begin(*m_project);
    auto* placement = new PlaceComponentCmd(m_project, symbol, libId, position, rotation, mirrored, fields, unit, this);
    placement->run = &m_run;
    placement->redo();
    return placement;
}

void PlacementStepCmd::finish()
{
    if (m_run.isOn()) {
        m_contacts.apply(*m_project, m_run.placed(), JoinOrder::AsPlaced);
        m_run.end();
    }
    m_applied = true;
}

void PlacementStepCmd::redo()
{
    if (m_applied) {
        m_applied = false;
        return;
    }
    if (!m_project)
        return;
    m_run.begin(*m_project);
    QUndoCommand::redo();
    m_contacts.apply(*m_project, m_run.placed(), JoinOrder::AsPlaced);
    m_run.end();
}

void PlacementStepCmd::undo()
{
    m_applied = false;
    if (!m_project)
        return;
    m_contacts.revert(*m_project);
    m_run.begin(*m_project);
    QUndoCommand::undo();
    m_run.end();
}
