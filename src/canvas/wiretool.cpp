#include "wiretool.h"

#include "canvas/canvascolours.h"
#include "canvas/itempainting.h"
#include "canvas/schematicscene.h"
#include "canvas/toolgrid.h"
#include "canvas/wiredrawcmd.h"
#include "canvas/wireeditcmds.h"

#include "model/project.h"

#include <QGraphicsLineItem>
#include <QGraphicsPathItem>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QPainterPath>
#include <QPen>
#include <QSet>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPinSnap2 = 400.0;   // squared 20 units: a click this close lands on a pin
constexpr double kNetHit2 = 100.0;    // squared 10 units: a click this close is on a wire
constexpr double kOtherNetSnap = 8.0; // run ends snap onto other nets only this close
constexpr double kGuideReach = 50.0;  // points this close in x or y may get a guide line
constexpr double kGuideAlign = 0.5;   // a point this close in x (or y) lines up with the cursor

double dist2(const QPointF& a, const QPointF& b)
{
    const double dx = a.x() - b.x();
    const double dy = a.y() - b.y();
    return dx * dx + dy * dy;
}

bool samePoint(const QPointF& a, const QPointF& b)
{
    return a.x() == b.x() && a.y() == b.y();
}

} // namespace

WireTool::WireTool() = default;

WireTool::~WireTool()
{
    // Items still in a scene belong to this tool; remove them before deleting.
    if (preview && preview->scene())
        preview->scene()->removeItem(preview);
    delete preview;
    for (QGraphicsLineItem* line : std::as_const(guides)) {
        if (line->scene())
            line->scene()->removeItem(line);
        delete line;
    }
}

QString WireTool::name() const
{
    return QStringLiteral("Wire");
}

void WireTool::activate(SchematicScene* s)
{
    Tool::activate(s);
    if (s && !s->views().isEmpty()) {
        QGraphicsView* v = s->views().first();
        v->setDragMode(QGraphicsView::NoDrag);
        v->setCursor(Qt::CrossCursor);
    }
    drawing = false;
    points.clear();
    netName.clear();
    absorbedName.clear();
    forcedVertical = false;
    branch.reset();
}

void WireTool::deactivate(SchematicScene* s)
{
    cancel();
    for (QGraphicsLineItem* line : std::as_const(guides)) {
        if (line->scene())
            line->scene()->removeItem(line);
        delete line;
    }
    guides.clear();
    if (s && !s->views().isEmpty())
        s->views().first()->unsetCursor();
    Tool::deactivate(s);
}

// ---- Geometry --------------------------------------------------------------------------------

WireTool::Connection WireTool::connectionAt(const QPointF& point) const
{
    Connection best;
    const Project* project = scene ? scene->project() : nullptr;
    if (!project)
        return best;
    double bestD2 = kPinSnap2;
    for (int c = 0; c < project->components.size(); ++c) {
        const QList<ComponentPin>& pins = project->components[c].pins;
        for (int k = 0; k < pins.size(); ++k) {
            const double d2 = dist2(pins[k].wireXy, point);
            // On equal distance the later pin wins.
            if (d2 <= bestD2) {
                bestD2 = d2;
                best.found = true;
                best.component = c;
                best.pin = k;
                best.net = pins[k].net;
                best.point = pins[k].wireXy;
            }
        }
    }
    return best;
}

WireTool::Pick WireTool::pick(const QPointF& point) const
{
    Pick out;
    const Connection c = connectionAt(point);
    if (c.found) {
        out.point = c.point;
        out.onPin = true;
        out.pinNet = c.net;
    } else {
        out.point = snapToStep(point, scene ? scene->gridStep() : 0.0);
    }
    return out;
}

QList<QPointF> WireTool::elbowRoute(const QPointF& from, const QPointF& to) const
{
    if (samePoint(from, to))
        return {from};
    const bool verticalFirst = forcedVertical || std::abs(to.y() - from.y()) > std::abs(to.x() - from.x());
    const QPointF corner = verticalFirst ? QPointF(from.x(), to.y()) : QPointF(to.x(), from.y());
    QList<QPointF> out{from};
    if (!samePoint(corner, from) && !samePoint(corner, to))
        out.append(corner);
    out.append(to);
    return out;
}

void WireTool::appendLeg(QList<QPointF>& run, const QPointF& to) const
{
    if (run.isEmpty())
        return;
    const QList<QPointF> leg = elbowRoute(run.last(), to);
    for (int i = 1; i < leg.size(); ++i) {
        if (!samePoint(leg[i], run.last()))
            run.append(leg[i]);
    }
}

QString WireTool::netAtPoint(const QPointF& point) const
{
    const Project* project = scene ? scene->project() : nullptr;
    if (!project)
        return QString();
    for (const Net& net : project->nets) {
        for (const QList<QPointF>& seg : net.segments) {
            for (const QPointF& p : seg) {
                if (dist2(p, point) <= kNetHit2)
                    return net.name;
            }
        }
    }
    for (const Net& net : project->nets) {
        for (const QList<QPointF>& seg : net.segments) {
            for (int i = 0; i + 1 < seg.size(); ++i) {
                const QPointF a = seg[i];
                const QPointF ab = seg[i + 1] - a;
                const double len2 = ab.x() * ab.x() + ab.y() * ab.y();
                QPointF foot = a;
                if (len2 > 0) {
                    const QPointF ap = point - a;
                    const double t = (ap.x() * ab.x() + ap.y() * ab.y()) / len2;
                    // Only feet between the stretch's two points count.
                    if (t < 0 || t > 1)
                        continue;
                    foot = a + t * ab;
                }
                if (dist2(foot, point) <= kNetHit2)
                    return net.name;
            }
        }
    }
    return QString();
}

QPointF WireTool::snapEndpoint(const QPointF& point, const QString& runNet) const
{
    const Project* project = scene ? scene->project() : nullptr;
    if (!project)
        return point;
    const double step = scene->gridStep();
    const double ownReach = std::max(2.0 * step, 16.0);
    const double ownReach2 = ownReach * ownReach;
    const double otherReach2 = kOtherNetSnap * kOtherNetSnap;

    bool haveChoice = false;
    bool choiceIsOwn = false;
    double choiceD2 = 0.0;
    QPointF choice;
    auto consider = [&](const QPointF& candidate, const QString& candidateNet) {
        const bool own = !runNet.isEmpty() && candidateNet == runNet;
        const double d2 = dist2(candidate, point);
        if (own) {
            if (d2 > ownReach2)
                return;
            // The first candidate of the run's net beats any other net; later ones must be closer.
            if (!choiceIsOwn || d2 < choiceD2) {
                haveChoice = true;
                choiceIsOwn = true;
                choiceD2 = d2;
                choice = candidate;
            }
            return;
        }
        if (choiceIsOwn || !(d2 < otherReach2))
            return;
        if (!haveChoice || d2 < choiceD2) {
            haveChoice = true;
            choiceD2 = d2;
            choice = candidate;
        }
    };
    for (const Component& c : project->components) {
        for (const ComponentPin& pin : c.pins)
            consider(pin.wireXy, pin.net);
    }
    for (const Net& net : project->nets) {
        for (const QList<QPointF>& seg : net.segments) {
            for (const QPointF& p : seg)
                consider(p, net.name);
        }
    }
    return haveChoice ? choice : point;
}

// ---- Run -------------------------------------------------------------------------------------

void WireTool::beginRun(const Pick& at, bool showFeedback)
{
    drawing = true;
    points = {at.point};
    absorbedName.clear();
    forcedVertical = false;
    cursor = at.point;
    netName = (at.onPin && !at.pinNet.isEmpty()) ? at.pinNet : netAtPoint(at.point);
    if (showFeedback) {
        updatePreview(points);
        updateGuides(at.point);
    }
}

void WireTool::startFrom(const QPointF& point, const QString& net)
{
    if (!scene)
        return;
    drawing = true;
    points = {point};
    netName = net;
    absorbedName.clear();
    forcedVertical = false;
    cursor = point;
    updatePreview(points);
    updateGuides(point);
}

void WireTool::startBranch(const QPointF& point, const QString& net, int segment, const QList<QPointF>& wire,
                           const QList<QPointF>& branched)
{
    startFrom(point, net);
    if (drawing)
        branch = Branch{net, segment, wire, branched};
}

void WireTool::takeNet(const QString& net)
{
    if (net.isEmpty())
        return;
    if (netName.isEmpty())
        netName = net;
    else if (net != netName)
        absorbedName = net;
}

bool WireTool::endsRunAt(const Pick& at)
{
    if (at.onPin) {
        takeNet(at.pinNet);
        return true;
    }
    const QString net = netAtPoint(at.point);
    if (net.isEmpty())
        return false;
    takeNet(net);
    return true;
}

QString WireTool::chooseNetName(bool* newNet, int* anonBefore) const
{
    Project* project = scene ? scene->project() : nullptr;
    *newNet = false;
    *anonBefore = -1;
    if (!project)
        return QString();
    if (netName.isEmpty()) {
        *newNet = true;
        *anonBefore = project->nextAnonNetId;
        return project->newAnonNetName();
    }
    *newNet = project->indexOfNet(netName) < 0;
    return netName;
}

void WireTool::commit()
{
    if (!scene || points.size() < 2 || !scene->project() || !scene->undoStack()) {
        cancel();
        return;
    }
    QList<QPointF> run = points;
    // A branch starts exactly on the point it puts into its wire.
    if (!branch)
        run.first() = snapEndpoint(run.first(), netName);
    run.last() = snapEndpoint(run.last(), netName);
    bool newNet = false;
    int anonBefore = -1;
    const QString net = chooseNetName(&newNet, &anonBefore);
    const QString absorbed = absorbedName;
    const std::optional<Branch> split = branch;
    SchematicScene* s = scene;
    cancel();
    Project* project = s->project();
    QUndoStack* stack = s->undoStack();
    if (split) {
        stack->beginMacro(QStringLiteral("Branch wire on net %1").arg(split->net));
        // Unless an undo while drawing took the wire away.
        const int n = project->indexOfNet(split->net);
        if (n >= 0 && split->segment >= 0 && split->segment < project->nets.at(n).segments.size() &&
            project->nets.at(n).segments.at(split->segment) == split->wire)
            stack->push(new WireEditCmd(project, split->net, split->segment, split->wire, split->branched));
    }
    auto* cmd = new WireDrawCmd(project, net, run, newNet, absorbed);
    if (anonBefore >= 0)
        cmd->setAnonCounterBefore(anonBefore);
    // The push may rebuild the scene, which deactivates and reactivates this tool.
    stack->push(cmd);
    if (split)
        stack->endMacro();
    if (afterCommit)
        afterCommit();
}

void WireTool::cancel()
{
    branch.reset();
    drawing = false;
    points.clear();
    netName.clear();
    absorbedName.clear();
    forcedVertical = false;
    if (preview) {
        if (preview->scene())
            preview->scene()->removeItem(preview);
        delete preview;
        preview = nullptr;
    }
    for (QGraphicsLineItem* line : std::as_const(guides))
        line->hide();
}

bool WireTool::drawRun(SchematicScene* s, const QList<QPointF>& given, QString* outNet, QString* error)
{
    scene = s;
    if (!s || !s->project() || !s->undoStack()) {
        if (error)
            *error = QStringLiteral("scene/project/undo stack missing");
        return false;
    }
    if (given.size() < 2) {
        if (error)
            *error = QStringLiteral("need >= 2 points");
        return false;
    }
    cancel();
    beginRun(pick(given.first()), false);
    for (int i = 1; i < given.size(); ++i) {
        const Pick at = pick(given[i]);
        appendLeg(points, at.point);
        if (endsRunAt(at) || i == given.size() - 1)
            break;
    }
    if (points.size() < 2) {
        cancel();
        if (error)
            *error = QStringLiteral("run had <2 unique points");
        return false;
    }
    bool newNet = false;
    int anonBefore = -1;
    const QString net = chooseNetName(&newNet, &anonBefore);
    if (outNet)
        *outNet = net;
    QList<QPointF> run = points;
    run.first() = snapEndpoint(run.first(), net);
    run.last() = snapEndpoint(run.last(), net);
    const QString absorbed = absorbedName;
    cancel();
    auto* cmd = new WireDrawCmd(s->project(), net, run, newNet, absorbed);
    if (anonBefore >= 0)
        cmd->setAnonCounterBefore(anonBefore);
    s->undoStack()->push(cmd);
    return true;
}

// ---- Events ----------------------------------------------------------------------------------

void WireTool::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (!scene || !event)
        return;
    if (event->button() == Qt::RightButton) {
        cancel();
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    const Pick at = pick(event->scenePos());
    event->accept();
    if (!drawing) {
        beginRun(at, true);
        return;
    }
    appendLeg(points, at.point);
    const bool ends = endsRunAt(at);
    updatePreview(points);
    // Qt flags the second press of a double-click, not its release, so a double-click ends
    // the run here too.
    if (ends || (event->flags() & Qt::MouseEventCreatedDoubleClick))
        commit();
}

void WireTool::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (!scene || !event || !drawing)
        return;
    cursor = pick(event->scenePos()).point;
    QList<QPointF> shown = points;
    if (!shown.isEmpty() && !samePoint(cursor, shown.last()))
        appendLeg(shown, cursor);
    updatePreview(shown);
    updateGuides(cursor);
    event->accept();
}

void WireTool::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (!event)
        return;
    if (event->button() == Qt::LeftButton && drawing && (event->flags() & Qt::MouseEventCreatedDoubleClick))
        commit();
    event->accept();
}

bool WireTool::claimsKey(int key, Qt::KeyboardModifiers modifiers) const
{
    return modifiers == Qt::NoModifier &&
        (key == Qt::Key_Escape || key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter);
}

void WireTool::keyPressEvent(QKeyEvent* event)
{
    if (!event)
        return;
    // Key events arrive accepted: every key the tool does not use must be ignored explicitly.
    switch (event->key()) {
    case Qt::Key_Escape:
        // Also when nothing is being drawn: Escape always leaves the tool through its creator.
        cancel();
        if (onEscape)
            onEscape();
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (drawing && points.size() > 1) {
            commit();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Space:
        if (drawing && !event->isAutoRepeat()) {
            forcedVertical = !forcedVertical;
            QList<QPointF> shown = points;
            if (!shown.isEmpty() && !samePoint(cursor, shown.last()))
                appendLeg(shown, cursor);
            updatePreview(shown);
            updateGuides(cursor);
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    event->ignore();
}

// ---- Feedback --------------------------------------------------------------------------------

void WireTool::updatePreview(const QList<QPointF>& path)
{
    if (!scene)
        return;
    if (!preview) {
        preview = new QGraphicsPathItem;
        preview->setZValue(2.5);
        QColor colour = sheetNetColor(netName.isEmpty() ? QStringLiteral("__preview__") : netName);
        colour.setAlpha(160);
        QPen pen(colour, 2.0, Qt::DashLine, Qt::RoundCap, Qt::RoundJoin);
        pen.setCosmetic(false);
        preview->setPen(pen);
        scene->addItem(preview);
    }
    QPainterPath p;
    if (!path.isEmpty()) {
        p.moveTo(path.first());
        for (int i = 1; i < path.size(); ++i)
            p.lineTo(path[i]);
    }
    preview->setPath(p);
}

void WireTool::makeGuideLine(const QLineF& line, int* used)
{
    QGraphicsLineItem* item = nullptr;
    if (*used < guides.size()) {
        item = guides[*used];
    } else {
        item = new QGraphicsLineItem;
        QColor colour(128, 128, 128);
        colour.setAlpha(180);
        QPen pen(colour, 0, Qt::DotLine);
        pen.setCosmetic(true);
        item->setPen(pen);
        item->setZValue(3.5);
        item->setFlag(QGraphicsItem::ItemIsSelectable, false);
        item->setFlag(QGraphicsItem::ItemIsFocusable, false);
        item->setAcceptedMouseButtons(Qt::NoButton);
        scene->addItem(item);
        guides.append(item);
    }
    item->setLine(line);
    item->show();
    ++*used;
}

void WireTool::updateGuides(const QPointF& at)
{
    if (!scene)
        return;
    if (!drawing || points.isEmpty()) {
        for (QGraphicsLineItem* line : std::as_const(guides))
            line->hide();
        return;
    }
    const Project* project = scene->project();
    if (!project)
        return;
    const QRectF r = scene->sceneRect();
    int used = 0;
    const QPointF origin = points.first();
    makeGuideLine(QLineF(r.left(), origin.y(), r.right(), origin.y()), &used);
    makeGuideLine(QLineF(origin.x(), r.top(), origin.x(), r.bottom()), &used);

    QList<QPointF> candidates;
    auto take = [&](const QPointF& p) {
        if (std::abs(p.x() - at.x()) <= kGuideReach || std::abs(p.y() - at.y()) <= kGuideReach)
            candidates.append(p);
    };
    for (const Component& c : project->components) {
        for (const ComponentPin& pin : c.pins)
            take(pin.wireXy);
    }
    for (const Net& net : project->nets) {
        for (const QList<QPointF>& seg : net.segments) {
            if (seg.isEmpty())
                continue;
            take(seg.first());
            take(seg.last());
        }
    }
    // Keys of coordinates already guided, at a tenth of a unit.
    QSet<qint64> xs{qint64(std::llround(origin.x() * 10.0))};
    QSet<qint64> ys{qint64(std::llround(origin.y() * 10.0))};
    for (const QPointF& p : std::as_const(candidates)) {
        if (std::abs(p.x() - at.x()) <= kGuideAlign) {
            const qint64 key = std::llround(p.x() * 10.0);
            if (!xs.contains(key)) {
                xs.insert(key);
                makeGuideLine(QLineF(p.x(), r.top(), p.x(), r.bottom()), &used);
            }
        }
        if (std::abs(p.y() - at.y()) <= kGuideAlign) {
            const qint64 key = std::llround(p.y() * 10.0);
            if (!ys.contains(key)) {
                ys.insert(key);
                makeGuideLine(QLineF(r.left(), p.y(), r.right(), p.y()), &used);
            }
        }
    }
    for (int i = used; i < guides.size(); ++i)
        guides[i]->hide();
}
