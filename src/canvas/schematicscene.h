#pragma once

#include <QColor>
#include <QGraphicsScene>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <utility>

#include "canvas/sheetgrid.h"

struct Component;
struct Net;
class ComponentItem;
class JunctionItem;
class NetLabelItem;
class Project;
class QGraphicsPixmapItem;
class QGraphicsSceneHelpEvent;
class QUndoStack;
class SymbolLibrary;
class Tool;
class WireItem;

// The scene of the active sheet. Holds a plain pointer to the open Project (never owned), makes
// one item per component (which also draws its pins' dots), wire polyline, shown net label,
// junction and text annotation, and hands mouse and key input to the active tool first. Scene
// units are 0.1 mm, y down.
class SchematicScene : public QGraphicsScene
{
    Q_OBJECT
public:
    // Grid dots are left out when neighbours would be closer than this on screen.
    static constexpr double kMinGridDotSpacingPx = 4.0;

    // The pages the View menu offers; Other is a page a file brought (A2, a portrait A4 ...).
    enum PageSize { A4 = 0, A3 = 1, Other = 2 };
    Q_ENUM(PageSize)

    explicit SchematicScene(QObject* parent = nullptr);
    ~SchematicScene() override;

    // Removes and deletes every item; the active tool is deactivated around it.
    void clearItems();
    // Recreates every item from `project` (may be null). Only reads it: fitting symbols to the
    // document is the session's step of load, import and library change.
    void rebuildFromProject(Project* project);
    // Rebuilds from the current project and selects the same components and wires again.
    void refreshKeepingSelection();
    // Copies positions, orientation, texts, label layout and pins into the existing component
    // items, and the wire polylines into the wire items (placing junctions and net labels
    // again when a wire moved); texts keep their geometry until the next rebuild.
    void syncItemGeometry();
    // The same for the listed components only (what a move touched), then the
    // wires, junctions and labels of the nets that moved.
    void syncItemGeometry(const QList<int>& componentIndices);
    // The same when the move also says which polylines it rewrote, as (net index, polyline
    // index): only those wires are compared, and only their nets' labels and the dots near what
    // moved are placed again. Falls back to the sync above when they no longer match the items.
    void syncItemGeometry(const QList<int>& componentIndices, const QList<QPair<int, int>>& polylines);

    // Makes `tool` the active tool (deactivating the old one); not owned.
    void setTool(Tool* tool);
    Tool* tool() const { return m_tool; }

    // Grid step in millimetres; values <= 0 are ignored.
    void setGridMm(double mm);
    double gridMm() const { return m_gridMm; }
    double gridStep() const { return m_gridStep; } // scene units, gridMm * 10
    void setPageSize(PageSize size);
    PageSize pageSize() const { return m_pageSize; }
    // Page frame in scene units: landscape A4 or A3.
    static QRectF pageRect(PageSize size);
    // The frame of the project's page, whatever it is (A4 without a project).
    QRectF pageFrameRect() const;
    void setBackgroundVisible(bool visible);
    bool backgroundVisible() const { return m_backgroundVisible; }
    QGraphicsPixmapItem* backdropItem() const { return m_backdropItem; }

    void setLibrary(SymbolLibrary* library) { m_library = library; }
    SymbolLibrary* library() const { return m_library; }
    void setUndoStack(QUndoStack* stack) { m_undoStack = stack; }
    QUndoStack* undoStack() const { return m_undoStack; }
    Project* project() const { return m_project; }

    // Results of the last rebuild with a project.
    int placedCount() const { return m_placedCount; }
    int boundCount() const { return m_boundCount; }
    const QStringList& unboundClasses() const { return m_unboundClasses; }
    int selectedCount() const { return m_selectedCount; }

    // Component indices of the selected component items, ascending.
    QList<int> selectedComponentIndices() const;
    // (net name, polyline index) of the selected wires, by name then index.
    QList<QPair<QString, int>> selectedWireSegments() const;
    // A pin's dot found in the scene: its component's item, the component index and the pin's
    // index in the component's pins; a null item for none.
    struct PinHit
    {
        ComponentItem* item = nullptr;
        int component = -1;
        int pin = -1;
    };
    // The pin whose dot meets `area` (a point is an area of no size), topmost component first.
    PinHit pinDotAt(const QRectF& area) const;
    // Unbinds the symbol from every component item using `libId`, before that symbol goes away.
    void dropSymbolForLibId(const QString& libId);
    // True when a wire point of the project lies within `radius` of `point`. Painting asks this
    // for every pin: the points are kept in grid cells, made again after a rebuild or a sync
    // that moved a wire.
    bool hasWirePointNear(const QPointF& point, double radius) const;
    // Index of the first net named `name`, or -1, through the kept index by name (made again
    // when it no longer matches the sheet): painting asks it per pin.
    int netIndexOf(const QString& name);
    // The colour a net of the sheet is drawn in (before the theme's adjustment): its own, or
    // another hue where a net beside it already has a colour like it (colourNets). A net keeps
    // its colour until the next rebuild; a net named since gets one that stands apart from its
    // neighbours'.
    QColor netColour(const QString& netName);
    int junctionCount() const;
    // Where the sheet's parts and wires lie, as the items show them: made when first asked,
    // kept in step by the syncs after moves and dropped by every other refresh. A move takes
    // it to look for wires near the moved parts only.
    const SheetGrid* sheetGrid();

signals:
    void componentSelectionChanged(int selectedCount);
    void pageSizeChanged(SchematicScene::PageSize size);
    // Near a pin's wire point, or near a wire end (then both indices are -1).
    void doubleClickedOnPin(int componentIndex, int pinIndex, QPointF wireXy, QString netName);
    void doubleClickedOnWireMidway(QString netName, int segmentIndex, QPointF clickScenePos);
    void doubleClickedOnComponent(int componentIndex);
    // The pin index is the component's own (a unit of a part of several has its unit's pins).
    void doubleClickedOnPinProperties(int componentIndex, int pinIndex);
    void doubleClickedOnNetLabel(QString netName);

public slots:
    void onSceneSelectionChanged();

protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    // The pins' dots, over the wires that end on them: one pass over the parts in view rather
    // than one scene item per pin, which made a large sheet's rebuild take half as long again.
    void drawForeground(QPainter* painter, const QRectF& rect) override;
    // A pin's dot shows its pin and net; anything else its own tooltip.
    void helpEvent(QGraphicsSceneHelpEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;

private:
    using DotsByPoint = std::multimap<std::pair<double, double>, JunctionItem*>;
    // Puts `net`'s dots at `wanted`: a dot of `existing` already at a point stays, the others are
    // moved to the points left, and only what is still missing is added (adding or removing an
    // item costs the scene a pass over all its items, moving one does not). What is left in
    // `existing` is not needed any more; returns the dots added.
    QList<JunctionItem*> placeDots(const Net& net, const QList<QPointF>& wanted, DotsByPoint& existing);
    template <typename Event> bool toolTakes(void (Tool::*handler)(Event*), Event* event);
    // Lib id used for a component: its symbolRef, else the class default.
    QString libIdForComponent(int componentIndex) const;
    bool resolveDoubleClick(const QPointF& p);
    // Null: every net; else only the nets at those indices. Labels in `reusable` (by net name) are
    // placed again for the same net before any is made; the ones left are deleted.
    void addNetLabels(const QList<int>* netIndices = nullptr, QHash<QString, QList<NetLabelItem*>>* reusable = nullptr);
    // Dots in `reusable` (by net) that are still junctions are kept, the others moved to the
    // net's new junctions or deleted.
    void addJunctions(const QList<int>* netIndices = nullptr, QHash<QString, QList<JunctionItem*>>* reusable = nullptr);
    void syncComponentItem(ComponentItem* item, const Component& component);
    void syncNetItems();
    // The wires `polylines` of the last rebuild again, their nets' labels and the dots near where
    // the polylines lay and lie and where the net's moved pins were and are (`movedPins`, by
    // reference and pin number); false, with nothing changed, when a listed polyline has no
    // matching item.
    bool syncTouchedWires(const QList<QPair<int, int>>& polylines,
                          const QHash<QPair<QString, QString>, QList<QRectF>>& movedPins);
    // Marks on each of `wires` the pins of other nets (or of none) its polylines run over.
    void markPinCrossings(const QList<WireItem*>& wires);
    // Junction dots of net `n` within `areas` placed again, the others left as they are.
    void placeJunctionsNear(int n, const QList<QRectF>& areas);
    // Keeps the wire point cells (hasWirePointNear) in step with a polyline that moved.
    void moveWirePoints(const QList<QPointF>& from, const QList<QPointF>& to);
    // The cached indices above, made again when missing or no longer matching the sheet.
    const QHash<QString, int>& netIndexByName();
    const QHash<QString, QList<int>>& componentsByRefdes();
    // The connection points of the net's pins.
    QList<QPointF> pinPointsOf(const Net& net);
    void dropSheetIndices();
    // Runs the work the scene deferred to the event loop before all its items go: with thousands
    // of items still waiting to be polished, deleting them costs time quadratic in their number.
    // That work repaints the views, so the parts first stop drawing: the symbols they point to
    // may be gone (a library reload replaces them).
    void finishDeferredWorkBeforeClearing();
    void drawPageFrame(QPainter* painter, const QRectF& rect);

    double m_gridStep = 12.7;
    double m_gridMm = 1.27;
    PageSize m_pageSize = A4;
    QGraphicsPixmapItem* m_backdropItem = nullptr;
    bool m_backgroundVisible = true;
    SymbolLibrary* m_library = nullptr;
    int m_placedCount = 0;
    int m_boundCount = 0;
    QStringList m_unboundClasses;
    Project* m_project = nullptr;
    Tool* m_tool = nullptr;
    QUndoStack* m_undoStack = nullptr;
    int m_selectedCount = 0;
    // The component items of the last rebuild, in component order, so that a geometry sync need
    // not sort every item of the scene. Valid until the next clearing.
    QList<ComponentItem*> m_componentItems;
    // The wire, net label and junction items, so that a sync need not walk every item of the
    // scene. Valid until the next clearing.
    QList<WireItem*> m_wireItems;
    QList<NetLabelItem*> m_labelItems;
    QList<JunctionItem*> m_junctionItems;
    // Net index by name (the first net of a name) and component indices by reference. Kept
    // between the syncs of consecutive moves, which rename and reorder nothing; dropped by a
    // rebuild and by a full sync, and checked on every use.
    QHash<QString, int> m_netIndex;
    // Colours of the nets drawn so far (netColour); emptied by a rebuild.
    QHash<QString, QColor> m_netColours;
    QHash<QString, QList<int>> m_componentsByRefdes;
    qsizetype m_indexedComponents = -1;
    qsizetype m_indexedNets = -1;
    // Wire items by (net index << 32 | polyline index), label and junction items by net name:
    // made when a sync after a move first needs them, dropped with the items they list.
    QHash<quint64, WireItem*> m_wireItemAt;
    QHash<QString, QList<NetLabelItem*>> m_labelsByNet;
    QHash<QString, QList<JunctionItem*>> m_dotsByNet;
    bool m_labelsIndexed = false;
    bool m_dotsIndexed = false;
    SheetGrid m_sheetGrid;
    // The (reference, pin number) pairs each net lists, by net name, as the dots ask for them.
    QHash<QString, QHash<QPair<QString, QString>, int>> m_netPinRefs;
    // Wire points by grid cell (see hasWirePointNear); empty and not indexed until asked.
    mutable QHash<quint64, QList<QPointF>> m_wirePointCells;
    mutable bool m_wirePointsIndexed = false;
};
