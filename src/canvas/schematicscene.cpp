#include "schematicscene.h"

#include "canvascolours.h"
#include "componentitem.h"
#include "itempainting.h"
#include "junctionitem.h"
#include "junctions.h"
#include "netcolouring.h"
#include "netlabelitem.h"
#include "sheetsummary.h"
#include "textannotationitem.h"
#include "tool.h"
#include "wireitem.h"

#include "model/angles.h"
#include "model/classtosymbol.h"
#include "model/pageframe.h"
#include "model/project.h"
#include "symbols/symbollibrary.h"

#include <QCoreApplication>
#include <QGraphicsPixmapItem>
#include <QGraphicsSceneHelpEvent>
#include <QGraphicsSceneMouseEvent>
#include <QHash>
#include <QKeyEvent>
#include <QPainter>
#include <QSet>
#include <QStyleOptionGraphicsItem>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

const QRectF kDefaultSceneRect(-5000, -5000, 10000, 10000);

// Exact comparison: QPointF's operator== is fuzzy.
bool samePoint(const QPointF& a, const QPointF& b)
{
    return a.x() == b.x() && a.y() == b.y();
}

// Whether `p` lies on one of the net's wires (ends included).
bool onNetWire(const Net& net, const QPointF& p)
{
    constexpr double kTolerance = 1e-3; // scene units
    for (const QList<QPointF>& line : net.segments) {
        for (qsizetype k = 0; k < line.size(); ++k) {
            const QPointF a = line.at(k);
            const QPointF b = line.at(k + 1 < line.size() ? k + 1 : k);
            const QPointF ab = b - a;
            const double length = std::hypot(ab.x(), ab.y());
            if (length == 0.0) {
                if (std::hypot(p.x() - a.x(), p.y() - a.y()) <= kTolerance)
                    return true;
                continue;
            }
            const QPointF ap = p - a;
            const double along = QPointF::dotProduct(ap, ab) / length;
            const double across = std::abs(ap.x() * ab.y() - ap.y() * ab.x()) / length;
            if (across <= kTolerance && along >= -kTolerance && along <= length + kTolerance)
                return true;
        }
    }
    return false;
}

// The offset from a placed label to the point its leader line ends at: none when the label
// stands on a wire of its net or on one of its pins (`pinPoints`), as an imported label does,
// else the first point of the net's first wire.
QPointF labelAnchorOffset(const Net& net, const QList<QPointF>& pinPoints)
{
    if (net.segments.isEmpty() || net.segments.first().isEmpty() || onNetWire(net, net.labelPos))
        return QPointF();
    constexpr double kTolerance = 1e-3; // scene units
    for (const QPointF& pin : pinPoints) {
        if (std::hypot(pin.x() - net.labelPos.x(), pin.y() - net.labelPos.y()) <= kTolerance)
            return QPointF();
    }
    return net.segments.first().first() - net.labelPos;
}

} // namespace

SchematicScene::SchematicScene(QObject* parent)
    : QGraphicsScene(parent)
{
    setSceneRect(kDefaultSceneRect);
    connect(this, &QGraphicsScene::selectionChanged, this, &SchematicScene::onSceneSelectionChanged);
}

SchematicScene::~SchematicScene()
{
    // Nothing may react to the selection changes the item deletion below reports.
    disconnect(this, &QGraphicsScene::selectionChanged, this, &SchematicScene::onSceneSelectionChanged);
    // Headless runs never enter the event loop.
    finishDeferredWorkBeforeClearing();
    m_componentItems.clear();
    m_wireItems.clear();
    m_labelItems.clear();
    m_junctionItems.clear();
    clear();
}

// ---- Items -----------------------------------------------------------------------------------

void SchematicScene::finishDeferredWorkBeforeClearing()
{
    for (ComponentItem* item : std::as_const(m_componentItems))
        item->retire();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void SchematicScene::clearItems()
{
    Tool* active = m_tool;
    if (active)
        active->deactivate(this);
    finishDeferredWorkBeforeClearing();
    // The whole sheet is drawn anew. Asked before the items go and the new ones come, this
    // spares Qt noting each item's area for every view (a table per item, a kilobyte each), and
    // the scene's bounds (which first sort every item by stacking order) are not needed.
    update();
    // Deselected in one step: each selected item deleted would otherwise tell the selection's
    // followers (the panels refresh over all selected parts) that it changed, once per item.
    clearSelection();
    // One bulk clear: removing thousands of items one by one re-indexes the scene each time.
    m_componentItems.clear();
    m_wireItems.clear();
    m_labelItems.clear();
    m_junctionItems.clear();
    m_wireItemAt.clear();
    m_labelsByNet.clear();
    m_labelsIndexed = false;
    m_dotsByNet.clear();
    m_dotsIndexed = false;
    m_sheetGrid.clear();
    m_netPinRefs.clear();
    dropSheetIndices();
    clear();
    m_backdropItem = nullptr;
    if (active)
        active->activate(this);
}

QString SchematicScene::libIdForComponent(int index) const
{
    if (!m_project || index < 0 || index >= m_project->components.size())
        return QString();
    return componentSymbolLibId(m_project->components[index]);
}

void SchematicScene::rebuildFromProject(Project* p)
{
    clearItems();
    m_project = p;
    m_netColours.clear();
    m_placedCount = 0;
    m_boundCount = 0;
    m_unboundClasses.clear();
    if (!p) {
        setSceneRect(kDefaultSceneRect);
        return;
    }
    const QString page = normalizedPageSize(p->pageSize);
    m_pageSize = page == kPageA3 ? A3 : page == kPageA4 || page.isEmpty() ? A4 : Other;
    emit pageSizeChanged(m_pageSize);

    if (!p->image.isNull()) {
        m_backdropItem = new QGraphicsPixmapItem(QPixmap::fromImage(p->image));
        m_backdropItem->setPos(0, 0);
        m_backdropItem->setZValue(-10);
        m_backdropItem->setVisible(m_backgroundVisible);
        addItem(m_backdropItem);
    }

    // The lists are read in place: the open sheet shares them with the sheet's stored copy, and
    // a non-const walk would copy them whole.
    QSet<QString> unbound;
    for (int i = 0; i < p->components.size(); ++i) {
        const Component& c = std::as_const(p->components).at(i);
        auto* item = new ComponentItem(c);
        item->setComponentIndex(i);
        if (m_library) {
            const QString libId = componentSymbolLibId(c);
            const SymbolDef* def = libId.isEmpty() ? nullptr : m_library->find(libId);
            if (def) {
                item->setSymbol(def);
                ++m_boundCount;
            } else {
                unbound.insert(c.cls);
            }
        }
        addItem(item);
        m_componentItems.append(item);
        ++m_placedCount;
    }
    m_unboundClasses = QStringList(unbound.cbegin(), unbound.cend());
    std::sort(m_unboundClasses.begin(), m_unboundClasses.end());

    for (const Net& net : std::as_const(p->nets)) {
        for (int s = 0; s < net.segments.size(); ++s) {
            if (net.segments[s].size() < 2)
                continue;
            auto* wire = new WireItem(net, net.segments[s]);
            wire->netName = net.name;
            wire->segmentIndex = s;
            wire->netIndex = netIndexByName().value(net.name, -1);
            addItem(wire);
            m_wireItems.append(wire);
        }
    }

    addNetLabels();
    addJunctions();
    markPinCrossings(m_wireItems);

    QList<QGraphicsItem*> texts;
    for (int i = 0; i < p->textAnnotations.size(); ++i) {
        texts.append(new TextAnnotationItem(std::as_const(p->textAnnotations).at(i), i));
        addItem(texts.last());
    }

    // The sheet's extent from the items just made, which are all the scene holds: the scene's
    // own itemsBoundingRect() first sorts every item by stacking order, which grows faster than
    // the sheet.
    QRectF bounds = m_backdropItem ? m_backdropItem->sceneBoundingRect() : QRectF();
    const auto extend = [&bounds](const auto& items) {
        for (const QGraphicsItem* item : items)
            bounds |= item->sceneBoundingRect();
    };
    extend(std::as_const(m_componentItems));
    extend(std::as_const(m_wireItems));
    extend(std::as_const(m_labelItems));
    extend(std::as_const(m_junctionItems));
    extend(std::as_const(texts));
    setSceneRect(bounds.isEmpty() ? kDefaultSceneRect : bounds.adjusted(-50, -50, 50, 50).united(kDefaultSceneRect));
}

void SchematicScene::addNetLabels(const QList<int>* netIndices, QHash<QString, QList<NetLabelItem*>>* reusable)
{
    const QList<Net>& nets = m_project->nets;
    const qsizetype count = netIndices ? netIndices->size() : nets.size();
    for (qsizetype i = 0; i < count; ++i) {
        const Net& net = nets.at(netIndices ? netIndices->at(i) : i);
        if (!net.showLabel || net.name.isEmpty())
            continue;
        const bool hasAnchor = !net.segments.isEmpty() && !net.segments.first().isEmpty();
        const QPointF anchor = hasAnchor ? net.segments.first().first() : QPointF();
        const bool positioned = net.labelPos.x() != 0.0 || net.labelPos.y() != 0.0;
        if (!positioned && !hasAnchor)
            continue;
        const QPointF at = positioned ? net.labelPos : anchor;
        const QPointF offset = positioned ? labelAnchorOffset(net, pinPointsOf(net)) : QPointF();
        QList<NetLabelItem*>* old = reusable ? &(*reusable)[net.name] : nullptr;
        if (old && !old->isEmpty()) {
            NetLabelItem* label = old->takeFirst();
            label->setKindAndAnchor(net.labelGlobal, offset);
            if (!samePoint(label->pos(), at))
                label->setPos(at);
            continue;
        }
        auto* label = new NetLabelItem(net.name, net.labelGlobal, offset);
        label->setPos(at);
        addItem(label);
        m_labelItems.append(label);
        m_labelsIndexed = false;
    }
    if (!reusable)
        return;
    QSet<NetLabelItem*> gone;
    for (const QList<NetLabelItem*>& labels : std::as_const(*reusable)) {
        for (NetLabelItem* label : labels)
            gone.insert(label);
    }
    reusable->clear();
    if (gone.isEmpty())
        return;
    m_labelsIndexed = false;
    m_labelItems.removeIf([&gone](NetLabelItem* label) { return gone.contains(label); });
    for (NetLabelItem* label : std::as_const(gone)) {
        removeItem(label);
        delete label;
    }
}

void SchematicScene::addJunctions(const QList<int>* netIndices, QHash<QString, QList<JunctionItem*>>* reusable)
{
    m_dotsIndexed = false;
    QSet<JunctionItem*> gone;
    const QList<Net>& nets = m_project->nets;
    const qsizetype count = netIndices ? netIndices->size() : nets.size();
    for (qsizetype i = 0; i < count; ++i) {
        const Net& net = nets.at(netIndices ? netIndices->at(i) : i);
        const QList<QPointF> pinPoints = pinPointsOf(net);
        // Dots already at a junction point stay; the rest of the old ones go below.
        DotsByPoint existing;
        if (reusable) {
            for (JunctionItem* old : reusable->take(net.name))
                existing.emplace(std::make_pair(old->pos().x(), old->pos().y()), old);
        }
        placeDots(net, findJunctions(net, pinPoints), existing);
        for (const auto& [at, old] : existing)
            gone.insert(old);
    }
    // Old dots of nets no longer in the sheet.
    if (reusable) {
        for (const QList<JunctionItem*>& dots : std::as_const(*reusable)) {
            for (JunctionItem* old : dots)
                gone.insert(old);
        }
        reusable->clear();
    }
    if (gone.isEmpty())
        return;
    m_junctionItems.removeIf([&gone](JunctionItem* dot) { return gone.contains(dot); });
    for (JunctionItem* old : std::as_const(gone)) {
        removeItem(old);
        delete old;
    }
}

const QHash<QString, int>& SchematicScene::netIndexByName()
{
    const QList<Net>& nets = m_project->nets;
    if (m_netIndex.isEmpty() && !nets.isEmpty()) {
        m_netIndex.reserve(nets.size());
        for (int i = int(nets.size()) - 1; i >= 0; --i)
            m_netIndex.insert(nets.at(i).name, i);
        m_indexedNets = nets.size();
    }
    return m_netIndex;
}

QColor SchematicScene::netColour(const QString& netName)
{
    if (!m_project)
        return netColor(netName);
    if (const auto it = m_netColours.constFind(netName); it != m_netColours.constEnd())
        return *it;
    m_netColours = colourNets(*m_project, m_netColours);
    // A name the sheet has no net of (a pin's stale net) keeps its own colour, and is not
    // looked for again at every paint.
    if (!m_netColours.contains(netName))
        m_netColours.insert(netName, netColor(netName));
    return m_netColours.value(netName);
}

QList<QPointF> SchematicScene::pinPointsOf(const Net& net)
{
    // Pins by reference, so that a net finds its pins without scanning all components.
    return netPinPoints(*m_project, net, componentsByRefdes());
}

const QHash<QString, QList<int>>& SchematicScene::componentsByRefdes()
{
    const QList<Component>& comps = m_project->components;
    if (m_indexedComponents != comps.size()) {
        m_componentsByRefdes.clear();
        m_componentsByRefdes.reserve(comps.size());
        for (int i = 0; i < comps.size(); ++i)
            m_componentsByRefdes[comps[i].refdes].append(i);
        m_indexedComponents = comps.size();
    }
    return m_componentsByRefdes;
}

void SchematicScene::dropSheetIndices()
{
    m_sheetGrid.clear();
    m_netPinRefs.clear();
    m_netIndex.clear();
    m_componentsByRefdes.clear();
    m_indexedComponents = -1;
    m_indexedNets = -1;
    m_wirePointCells.clear();
    m_wirePointsIndexed = false;
}

int SchematicScene::netIndexOf(const QString& name)
{
    if (!m_project)
        return -1;
    const QList<Net>& nets = m_project->nets;
    int n = netIndexByName().value(name, -1);
    if (n >= nets.size() || (n >= 0 && nets.at(n).name != name) || (!nets.isEmpty() && m_indexedNets != nets.size())) {
        // Renamed, added or removed since the index was made.
        dropSheetIndices();
        n = netIndexByName().value(name, -1);
    }
    return n;
}

void SchematicScene::refreshKeepingSelection()
{
    if (!m_project) {
        clearItems();
        return;
    }
    QSet<QPair<QString, int>> components;
    QSet<QPair<QString, int>> wires;
    const QList<QGraphicsItem*> selected = selectedItems();
    for (QGraphicsItem* it : selected) {
        if (it->type() == ComponentItem::Type) {
            auto* c = static_cast<ComponentItem*>(it);
            // The item's own reference and unit: its index may already be stale after an
            // edit that removed components before it.
            if (c->componentIndex() >= 0 && !c->refdes().isEmpty())
                components.insert({c->refdes(), c->unit()});
        } else if (it->type() == WireItem::Type) {
            auto* w = static_cast<WireItem*>(it);
            if (w->segmentIndex >= 0)
                wires.insert({w->netName, w->segmentIndex});
        }
    }
    rebuildFromProject(m_project);
    if (components.isEmpty() && wires.isEmpty())
        return;
    const bool wasBlocked = blockSignals(true);
    const QList<QGraphicsItem*> all = items();
    for (QGraphicsItem* it : all) {
        if (it->type() == ComponentItem::Type) {
            auto* c = static_cast<ComponentItem*>(it);
            const int idx = c->componentIndex();
            if (idx < 0 || idx >= m_project->components.size())
                continue;
            const Component& comp = m_project->components[idx];
            if (components.contains({comp.refdes, comp.unit < 1 ? 1 : comp.unit}))
                c->setSelected(true);
        } else if (it->type() == WireItem::Type) {
            auto* w = static_cast<WireItem*>(it);
            if (wires.contains({w->netName, w->segmentIndex}))
                w->setSelected(true);
        }
    }
    blockSignals(wasBlocked);
    onSceneSelectionChanged();
}

void SchematicScene::syncComponentItem(ComponentItem* item, const Component& c)
{
    // Setters that always apply are only called on a change, so untouched items stay as they
    // are (no geometry change, no re-layout of their labels).
    if (!samePoint(item->pos(), c.xy))
        item->setPos(c.xy);
    const int rotation = normalizedDegrees(c.rotation);
    if (item->rotation() != rotation)
        item->setRotation(c.rotation);
    if (item->isMirrored() != c.mirrored)
        item->setMirrored(c.mirrored);
    item->setUnitAndBodyStyle(c.unit, c.bodyStyle);
    item->setRefdes(c.refdes);
    item->setValue(c.value);
    item->setVoltage(c.voltage);
    item->setClass(c.cls);
    item->setRefdesAnchor(int(c.refdesAnchor));
    item->setValueAnchor(int(c.valueAnchor));
    item->setRefdesOffset(c.refdesOffset);
    item->setValueOffset(c.valueOffset);
    item->setShowRefdes(c.showRefdes);
    item->setShowValue(c.showValue);
    item->setFieldTexts(c.refdesText, c.valueText);
    item->setLabelDistance(c.labelDistanceMm);
    const QList<PinOffset>& current = item->pinOffsets();
    bool same = current.size() == c.pins.size();
    for (int k = 0; same && k < c.pins.size(); ++k) {
        same = current[k].number == c.pins[k].number && samePoint(current[k].offset, c.pins[k].wireXy - c.xy) &&
            current[k].net == c.pins[k].net && current[k].noConnect == c.pins[k].noConnect;
    }
    if (!same) {
        QList<PinOffset> offsets;
        offsets.reserve(c.pins.size());
        for (const ComponentPin& pin : c.pins)
            offsets.append({pin.number, pin.wireXy - c.xy, pin.net, pin.noConnect});
        item->setPinOffsets(offsets);
    }
}

void SchematicScene::syncItemGeometry()
{
    if (!m_project)
        return;
    // Whatever changed may have renamed or reordered: the indices are made again.
    dropSheetIndices();
    const QList<Component>& comps = m_project->components;
    for (ComponentItem* item : std::as_const(m_componentItems)) {
        const int idx = item->componentIndex();
        if (idx >= 0 && idx < comps.size())
            syncComponentItem(item, comps[idx]);
    }
    syncNetItems();
    update();
}

void SchematicScene::syncItemGeometry(const QList<int>& componentIndices)
{
    if (!m_project)
        return;
    const QList<Component>& comps = m_project->components;
    // Items are made in component order, so a component's items are found by position; a
    // component list that changed since the rebuild falls back to the full sync.
    if (m_componentItems.size() != comps.size()) {
        syncItemGeometry();
        return;
    }
    for (int idx : componentIndices) {
        if (idx < 0 || idx >= comps.size())
            continue;
        if (m_componentItems[idx]->componentIndex() != idx) {
            syncItemGeometry();
            return;
        }
    }
    // Without the polylines the move rewrote, the grid cannot follow.
    m_sheetGrid.clear();
    // Each setter repaints the item's old and new area: no repaint of the whole scene.
    for (int idx : componentIndices) {
        if (idx < 0 || idx >= comps.size())
            continue;
        syncComponentItem(m_componentItems[idx], comps[idx]);
    }
    syncNetItems();
}

void SchematicScene::syncNetItems()
{
    // Moves, turns and flips drag wire points: the wires follow at once, and the junction dots
    // and net labels that hang on them are placed again.
    int polylines = 0;
    for (const Net& net : std::as_const(m_project->nets)) {
        for (const QList<QPointF>& polyline : net.segments)
            polylines += polyline.size() >= 2 ? 1 : 0;
    }
    if (m_wireItems.size() != polylines) {
        // Not a geometry change: the wires themselves changed.
        refreshKeepingSelection();
        return;
    }

    // Net by name, the first of a name as indexOfNet finds it: a lookup per wire by scanning
    // was quadratic in the sheet's size.
    const QList<Net>& nets = m_project->nets;
    const auto netOf = [this](const QString& name) { return netIndexOf(name); };

    // Only the nets whose wires or label moved get their junctions and labels placed again.
    QSet<QString> dirty;
    for (WireItem* wire : std::as_const(m_wireItems)) {
        const int hint = wire->netIndex;
        const int n =
            hint >= 0 && hint < nets.size() && nets.at(hint).name == wire->netName ? hint : netOf(wire->netName);
        const QList<QList<QPointF>>* segments = n >= 0 ? &nets.at(n).segments : nullptr;
        if (!segments || wire->segmentIndex < 0 || wire->segmentIndex >= segments->size()) {
            refreshKeepingSelection();
            return;
        }
        const QList<QPointF>& polyline = segments->at(wire->segmentIndex);
        if (wire->polyline() != polyline) {
            wire->setPolyline(polyline);
            dirty.insert(wire->netName);
        }
    }
    if (!dirty.isEmpty()) {
        m_wirePointCells.clear();
        m_wirePointsIndexed = false;
    }

    QSet<QString> selectedLabels;
    for (NetLabelItem* label : std::as_const(m_labelItems)) {
        if (label->isSelected())
            selectedLabels.insert(label->netName);
        const int n = netOf(label->netName);
        if (n < 0) {
            dirty.insert(label->netName);
            continue;
        }
        const Net& net = nets.at(n);
        const bool positioned = net.labelPos.x() != 0.0 || net.labelPos.y() != 0.0;
        const bool hasAnchor = !net.segments.isEmpty() && !net.segments.first().isEmpty();
        const QPointF expected = positioned || !hasAnchor ? net.labelPos : net.segments.first().first();
        // A label dragged by the select tool already stands where the model now has it, but its
        // leader line still ends where the old place put it.
        const QPointF expectedOffset = positioned ? labelAnchorOffset(net, pinPointsOf(net)) : QPointF();
        if (!samePoint(label->pos(), expected) || !samePoint(label->anchorOffset, expectedOffset))
            dirty.insert(label->netName);
    }
    // Parts that moved may have put a pin on another net's wire, or taken one off.
    markPinCrossings(m_wireItems);
    if (dirty.isEmpty())
        return;

    const bool wasBlocked = blockSignals(true);
    // The labels and junction dots of the moved nets are placed again, reusing their items:
    // adding or removing items costs the scene a pass over all of them (a ground net can have
    // thousands of dots), so only a label or dot that appears or goes is made or deleted.
    QHash<QString, QList<JunctionItem*>> oldDots;
    for (JunctionItem* dot : std::as_const(m_junctionItems)) {
        if (dirty.contains(dot->netName))
            oldDots[dot->netName].append(dot);
    }
    QHash<QString, QList<NetLabelItem*>> oldLabels;
    for (NetLabelItem* label : std::as_const(m_labelItems)) {
        if (dirty.contains(label->netName))
            oldLabels[label->netName].append(label);
    }
    // The nets to place again, in sheet order; by index when no two nets share a name.
    QList<int> visit;
    if (netIndexByName().size() == nets.size()) {
        for (const QString& name : std::as_const(dirty)) {
            const int n = netOf(name);
            if (n >= 0)
                visit.append(n);
        }
        std::sort(visit.begin(), visit.end());
    } else {
        for (int i = 0; i < nets.size(); ++i) {
            if (dirty.contains(nets.at(i).name))
                visit.append(i);
        }
    }
    addNetLabels(&visit, &oldLabels);
    addJunctions(&visit, &oldDots);
    if (!selectedLabels.isEmpty()) {
        for (NetLabelItem* label : std::as_const(m_labelItems)) {
            if (dirty.contains(label->netName) && selectedLabels.contains(label->netName))
                label->setSelected(true);
        }
    }
    blockSignals(wasBlocked);
}

// ---- Tools and settings ----------------------------------------------------------------------

void SchematicScene::setTool(Tool* tool)
{
    if (tool == m_tool)
        return;
    if (m_tool)
        m_tool->deactivate(this);
    m_tool = tool;
    if (m_tool)
        m_tool->activate(this);
}

void SchematicScene::setGridMm(double mm)
{
    if (!(mm > 0))
        return;
    m_gridMm = mm;
    const double step = mm * 10.0;
    if (std::min(std::abs(step), std::abs(m_gridStep)) < std::abs(step - m_gridStep) * 1e12) {
        m_gridStep = step;
        update();
    }
}

void SchematicScene::setPageSize(PageSize size)
{
    if (size == m_pageSize)
        return;
    m_pageSize = size;
    if (m_project)
        m_project->pageSize = size == A3 ? kPageA3 : kPageA4;
    invalidate(sceneRect(), QGraphicsScene::BackgroundLayer);
    update();
    emit pageSizeChanged(size);
}

QRectF SchematicScene::pageRect(PageSize size)
{
    return pageFrame(size == A3 ? kPageA3 : kPageA4);
}

QRectF SchematicScene::pageFrameRect() const
{
    return m_project && m_pageSize == Other ? pageFrame(m_project->pageSize) : pageRect(m_pageSize);
}

void SchematicScene::setBackgroundVisible(bool visible)
{
    m_backgroundVisible = visible;
    if (m_backdropItem)
        m_backdropItem->setVisible(visible);
}

// ---- Queries ---------------------------------------------------------------------------------

QList<int> SchematicScene::selectedComponentIndices() const
{
    QList<int> out;
    const QList<QGraphicsItem*> selected = selectedItems();
    for (QGraphicsItem* it : selected) {
        if (it->type() != ComponentItem::Type)
            continue;
        const int idx = static_cast<ComponentItem*>(it)->componentIndex();
        if (idx >= 0)
            out.append(idx);
    }
    std::sort(out.begin(), out.end());
    return out;
}

QList<QPair<QString, int>> SchematicScene::selectedWireSegments() const
{
    QList<QPair<QString, int>> out;
    const QList<QGraphicsItem*> selected = selectedItems();
    for (QGraphicsItem* it : selected) {
        if (it->type() != WireItem::Type)
            continue;
        auto* w = static_cast<WireItem*>(it);
        if (w->segmentIndex >= 0)
            out.append({w->netName, w->segmentIndex});
    }
    std::sort(out.begin(), out.end());
    return out;
}

SchematicScene::PinHit SchematicScene::pinDotAt(const QRectF& area) const
{
    // Component bounds hold their pins' dots: the index finds the candidates.
    const QRectF box = area.normalized();
    const QList<QGraphicsItem*> under =
        items(box.adjusted(-1, -1, 1, 1), Qt::IntersectsItemBoundingRect, Qt::DescendingOrder);
    for (QGraphicsItem* it : under) {
        if (it->type() != ComponentItem::Type)
            continue;
        auto* item = static_cast<ComponentItem*>(it);
        const int pin = item->pinDotAt(box);
        if (pin >= 0)
            return {item, item->componentIndex(), pin};
    }
    return {};
}

void SchematicScene::dropSymbolForLibId(const QString& libId)
{
    if (libId.isEmpty() || !m_project)
        return;
    const QList<QGraphicsItem*> all = items();
    for (QGraphicsItem* it : all) {
        if (it->type() != ComponentItem::Type)
            continue;
        auto* item = static_cast<ComponentItem*>(it);
        const int idx = item->componentIndex();
        if (idx < 0 || idx >= m_project->components.size())
            continue;
        if (libIdForComponent(idx) == libId)
            item->setSymbol(nullptr);
    }
}

namespace {

// Cells of the wire point index, scene units: a pin's query covers one to four of them.
constexpr double kWireCell = 64.0;

quint64 wireCellKey(qint64 cx, qint64 cy)
{
    return (quint64(quint32(qint32(cx))) << 32) | quint64(quint32(qint32(cy)));
}

qint64 wireCellOf(double v)
{
    // Far-off or broken coordinates share the outermost cells instead of overflowing.
    const double cell = std::floor(v / kWireCell);
    return std::isnan(cell) ? 0 : qint64(std::clamp(cell, -2.0e9, 2.0e9));
}

} // namespace

bool SchematicScene::hasWirePointNear(const QPointF& point, double radius) const
{
    if (!m_project || !(radius >= 0) || !std::isfinite(point.x()) || !std::isfinite(point.y()))
        return false;
    if (!m_wirePointsIndexed) {
        m_wirePointCells.clear();
        for (const Net& net : m_project->nets) {
            for (const QList<QPointF>& poly : net.segments) {
                for (const QPointF& p : poly)
                    m_wirePointCells[wireCellKey(wireCellOf(p.x()), wireCellOf(p.y()))].append(p);
            }
        }
        m_wirePointsIndexed = true;
    }
    const double r2 = radius * radius;
    const qint64 x0 = wireCellOf(point.x() - radius), x1 = wireCellOf(point.x() + radius);
    const qint64 y0 = wireCellOf(point.y() - radius), y1 = wireCellOf(point.y() + radius);
    if (double(x1 - x0 + 1) * double(y1 - y0 + 1) > double(m_wirePointCells.size())) {
        // A radius wider than the drawing: every cell is as near as any.
        for (const QList<QPointF>& cell : m_wirePointCells) {
            for (const QPointF& p : cell) {
                const double dx = p.x() - point.x();
                const double dy = p.y() - point.y();
                if (dx * dx + dy * dy <= r2)
                    return true;
            }
        }
        return false;
    }
    for (qint64 cx = x0; cx <= x1; ++cx) {
        for (qint64 cy = y0; cy <= y1; ++cy) {
            const auto it = m_wirePointCells.constFind(wireCellKey(cx, cy));
            if (it == m_wirePointCells.cend())
                continue;
            for (const QPointF& p : *it) {
                const double dx = p.x() - point.x();
                const double dy = p.y() - point.y();
                if (dx * dx + dy * dy <= r2)
                    return true;
            }
        }
    }
    return false;
}

void SchematicScene::moveWirePoints(const QList<QPointF>& from, const QList<QPointF>& to)
{
    if (!m_wirePointsIndexed)
        return;
    for (const QPointF& p : from) {
        const auto it = m_wirePointCells.find(wireCellKey(wireCellOf(p.x()), wireCellOf(p.y())));
        if (it == m_wirePointCells.end())
            continue;
        const qsizetype at = it->indexOf(p);
        if (at >= 0)
            it->remove(at);
    }
    for (const QPointF& p : to)
        m_wirePointCells[wireCellKey(wireCellOf(p.x()), wireCellOf(p.y()))].append(p);
}

int SchematicScene::junctionCount() const
{
    return int(m_junctionItems.size());
}

void SchematicScene::onSceneSelectionChanged()
{
    int n = 0;
    const QList<QGraphicsItem*> selected = selectedItems();
    for (QGraphicsItem* it : selected) {
        if (it->type() == ComponentItem::Type || it->type() == WireItem::Type)
            ++n;
    }
    m_selectedCount = n;
    emit componentSelectionChanged(n);
}

// ---- Events ----------------------------------------------------------------------------------

// The active tool sees an event first; true when it took it.
template <typename Event> bool SchematicScene::toolTakes(void (Tool::*handler)(Event*), Event* event)
{
    if (!m_tool)
        return false;
    (m_tool->*handler)(event);
    return event->isAccepted();
}

void SchematicScene::helpEvent(QGraphicsSceneHelpEvent* event)
{
    const QPointF at = event->scenePos();
    const PinHit pin = pinDotAt(QRectF(at, at));
    if (!pin.item) {
        QGraphicsScene::helpEvent(event);
        return;
    }
    QToolTip::showText(event->screenPos(), pin.item->pinToolTip(pin.pin), event->widget());
    event->setAccepted(true);
}

void SchematicScene::keyPressEvent(QKeyEvent* event)
{
    if (!toolTakes(&Tool::keyPressEvent, event))
        QGraphicsScene::keyPressEvent(event);
}

void SchematicScene::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (toolTakes(&Tool::mousePressEvent, event))
        return;
    if (event->button() != Qt::RightButton) {
        QGraphicsScene::mousePressEvent(event);
        return;
    }
    const QList<QGraphicsItem*> hit = items(event->scenePos(), Qt::IntersectsItemShape, Qt::DescendingOrder);
    for (QGraphicsItem* it : hit) {
        if (!(it->flags() & QGraphicsItem::ItemIsSelectable))
            continue;
        if (!it->isSelected()) {
            clearSelection();
            it->setSelected(true);
        }
        break;
    }
    event->accept();
}

void SchematicScene::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (!toolTakes(&Tool::mouseMoveEvent, event))
        QGraphicsScene::mouseMoveEvent(event);
}

void SchematicScene::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (!toolTakes(&Tool::mouseReleaseEvent, event))
        QGraphicsScene::mouseReleaseEvent(event);
}

void SchematicScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    if (event && event->button() == Qt::LeftButton && m_project && m_tool && m_tool->opensOnDoubleClick() &&
        resolveDoubleClick(event->scenePos())) {
        event->accept();
        return;
    }
    QGraphicsScene::mouseDoubleClickEvent(event);
}

namespace {

double dist2(const QPointF& a, const QPointF& b)
{
    const QPointF d = a - b;
    return d.x() * d.x() + d.y() * d.y();
}

QString orEmptyMarker(const QString& s)
{
    return s.isEmpty() ? QStringLiteral("(empty)") : s;
}

} // namespace

// Emits the signal of the first rule that matches a double-click at p; false when none does.
bool SchematicScene::resolveDoubleClick(const QPointF& p)
{
    constexpr double kNear2 = 64.0; // 8 scene units
    const QList<QGraphicsItem*> under = items(p, Qt::IntersectsItemShape, Qt::DescendingOrder);
    const QList<Component>& comps = m_project->components;

    for (QGraphicsItem* it : under) {
        if (it->type() == NetLabelItem::Type) {
            emit doubleClickedOnNetLabel(static_cast<NetLabelItem*>(it)->netName);
            return true;
        }
    }

    // A pin of a selected component opens the pin's properties.
    int bestComp = -1, bestPin = -1;
    double best = kNear2;
    for (int ci : selectedComponentIndices()) {
        if (ci >= comps.size())
            continue;
        const QList<ComponentPin>& pins = comps[ci].pins;
        for (int pi = 0; pi < pins.size(); ++pi) {
            const double d = dist2(pins[pi].wireXy, p);
            if (d <= best) {
                best = d;
                bestComp = ci;
                bestPin = pi;
            }
        }
    }
    if (bestComp >= 0) {
        emit doubleClickedOnPinProperties(bestComp, bestPin);
        return true;
    }

    for (QGraphicsItem* it : under) {
        if (it->type() != ComponentItem::Type)
            continue;
        const int idx = static_cast<ComponentItem*>(it)->componentIndex();
        if (idx < 0 || idx >= comps.size())
            continue;
        const Component& c = comps[idx];
        const QString libId = c.symbolRef.isEmpty() && m_library ? ClassToSymbol::symbolForClass(c.cls) : c.symbolRef;
        qDebug("[dbl-click] open component idx=%d refdes=%s cls=%s libId=%s itemType=ComponentItem", idx,
               qPrintable(orEmptyMarker(c.refdes)), qPrintable(orEmptyMarker(c.cls)), qPrintable(orEmptyMarker(libId)));
        emit doubleClickedOnComponent(idx);
        return true;
    }

    bestComp = -1;
    best = kNear2;
    for (int ci = 0; ci < comps.size(); ++ci) {
        const QList<ComponentPin>& pins = comps[ci].pins;
        for (int pi = 0; pi < pins.size(); ++pi) {
            const double d = dist2(pins[pi].wireXy, p);
            if (d <= best) {
                best = d;
                bestComp = ci;
                bestPin = pi;
            }
        }
    }
    if (bestComp >= 0) {
        const ComponentPin& pin = comps[bestComp].pins[bestPin];
        emit doubleClickedOnPin(bestComp, bestPin, pin.wireXy, pin.net);
        return true;
    }

    for (const Net& net : m_project->nets) {
        for (int s = 0; s < net.segments.size(); ++s) {
            const QList<QPointF>& poly = net.segments[s];
            if (poly.size() < 2)
                continue;
            for (const QPointF& end : {poly.first(), poly.last()}) {
                if (dist2(end, p) <= kNear2) {
                    emit doubleClickedOnPin(-1, -1, end, net.name);
                    return true;
                }
            }
            for (int k = 0; k + 1 < poly.size(); ++k) {
                const QPointF a = poly[k];
                const QPointF ab = poly[k + 1] - a;
                const double len2 = ab.x() * ab.x() + ab.y() * ab.y();
                QPointF nearest = a;
                if (len2 > 0) {
                    const QPointF ap = p - a;
                    const double t = (ap.x() * ab.x() + ap.y() * ab.y()) / len2;
                    if (t < 0 || t > 1)
                        continue;
                    nearest = a + t * ab;
                }
                if (dist2(nearest, p) <= kNear2) {
                    emit doubleClickedOnWireMidway(net.name, s, p);
                    return true;
                }
            }
        }
    }
    return false;
}

// ---- Background ------------------------------------------------------------------------------

void SchematicScene::drawBackground(QPainter* painter, const QRectF& rect)
{
    painter->fillRect(rect, canvasColours().paper);
    const double s = m_gridStep > 0 ? m_gridStep : 12.7;
    // Dots closer than a few pixels would merge into a grey mesh: none then.
    const double pixelsPerStep = s * std::sqrt(std::abs(painter->worldTransform().determinant()));
    if (pixelsPerStep < kMinGridDotSpacingPx) {
        drawPageFrame(painter, rect);
        return;
    }
    const double x0 = std::floor(rect.left() / s) * s;
    QList<QPointF> points;
    points.reserve(2048);
    constexpr qsizetype kMaxDots = 200000;
    for (double y = std::floor(rect.top() / s) * s; y <= rect.bottom(); y += s) {
        // A view zoomed far out over a sheet with outlying items can expose one row of
        // millions of dots; the cap holds within a row too.
        for (double x = x0; x <= rect.right() && points.size() <= kMaxDots; x += s)
            points.append(QPointF(x, y));
        if (points.size() > kMaxDots)
            break;
    }
    QPen dots(canvasColours().gridDots, 0);
    dots.setCosmetic(true);
    painter->setPen(dots);
    painter->drawPoints(points.constData(), int(points.size()));
    drawPageFrame(painter, rect);
}

void SchematicScene::drawForeground(QPainter* painter, const QRectF& rect)
{
    // A dot under a pixel across would not show; its part is drawn as a patch at that scale.
    const double detail = QStyleOptionGraphicsItem::levelOfDetailFromTransform(painter->worldTransform());
    if (detail * ComponentItem::kPinDotRadius < 0.5)
        return;
    // No-connect markers on wire ends, where an end of their net still is (as the export writes
    // them); those on pins are drawn with the pins' dots.
    if (m_project) {
        const QRectF area = rect.adjusted(-kNoConnectHalf, -kNoConnectHalf, kNoConnectHalf, kNoConnectHalf);
        for (const Net& net : std::as_const(m_project->nets)) {
            for (const QPointF& marker : net.noConnects) {
                const bool onEnd =
                    std::any_of(net.segments.cbegin(), net.segments.cend(), [&](const QList<QPointF>& l) {
                        return !l.isEmpty() && (samePoint(l.first(), marker) || samePoint(l.last(), marker));
                    });
                if (onEnd && area.contains(marker))
                    drawNoConnectMark(painter, marker, canvasColours().noConnect);
            }
        }
    }
    if (m_componentItems.isEmpty())
        return;
    // Bottom part first, so that where two parts' pins meet the upper part's dot shows.
    const QList<QGraphicsItem*> inView = items(rect, Qt::IntersectsItemBoundingRect, Qt::AscendingOrder);
    for (const QGraphicsItem* item : inView) {
        if (item->type() == ComponentItem::Type && item->isVisible())
            static_cast<const ComponentItem*>(item)->paintPinDots(painter, rect);
    }
}

void SchematicScene::drawPageFrame(QPainter* painter, const QRectF& rect)
{
    const QRectF page = pageFrameRect();
    if (page.intersects(rect)) {
        QPen frame(canvasColours().pageFrame, 0);
        frame.setCosmetic(true);
        painter->setPen(frame);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(page);
    }
}

QList<JunctionItem*> SchematicScene::placeDots(const Net& net, const QList<QPointF>& wanted, DotsByPoint& existing)
{
    QList<QPointF> fresh;
    for (const QPointF& dot : wanted) {
        const auto it = existing.find({dot.x(), dot.y()});
        if (it != existing.end())
            existing.erase(it);
        else
            fresh.append(dot);
    }
    QList<JunctionItem*> added;
    for (const QPointF& dot : std::as_const(fresh)) {
        if (!existing.empty()) {
            existing.begin()->second->setPos(dot);
            existing.erase(existing.begin());
            continue;
        }
        auto* j = new JunctionItem(net, 4.5);
        j->setPos(dot);
        addItem(j);
        m_junctionItems.append(j);
        added.append(j);
    }
    return added;
}
