#pragma once

#include "canvas/tool.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <functional>
#include <optional>

class QGraphicsLineItem;
class QGraphicsPathItem;
class QLineF;

// Draws orthogonal wire runs: a left click starts a run, each further click adds an L-shaped
// leg, and a click on a pin or a wire, Return/Enter or a double-click ends it as one wire-draw
// command. Points snap to pins within 20 units, else to the grid; the ends of a committed run
// snap to nearby pins and wire points, preferring the run's own net. Escape cancels, the right
// button discards, Space flips the bend between automatic and vertical first. Its creator
// decides what follows a committed run and an Escape.
class WireTool : public Tool
{
public:
    WireTool();
    ~WireTool() override;

    QString name() const override;
    void activate(SchematicScene* scene) override;
    void deactivate(SchematicScene* scene) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Escape, Space, Return and Enter without modifiers.
    bool claimsKey(int key, Qt::KeyboardModifiers modifiers) const override;

    // Each may be empty.
    void setAfterCommitCallback(std::function<void()> callback) { afterCommit = std::move(callback); }
    void setEscapeCallback(std::function<void()> callback) { onEscape = std::move(callback); }
    const std::function<void()>& afterCommitCallback() const { return afterCommit; }
    const std::function<void()>& escapeCallback() const { return onEscape; }

    // Starts a run at exactly `point` on `netName` (the caller activates the tool first).
    void startFrom(const QPointF& point, const QString& netName);
    // Starts a run at `point` in the middle of the polyline `segment` of `netName`, which
    // becomes `branched` (the point inserted) only together with the run, as one undo step; a
    // run that is cancelled leaves the wire as it was.
    void startBranch(const QPointF& point, const QString& netName, int segment, const QList<QPointF>& wire,
                     const QList<QPointF>& branched);
    // Whether the run being drawn branches off a wire.
    bool isBranching() const { return branch.has_value(); }
    // Draws and commits a whole run through `points` without the mouse, as clicks would; the
    // caller refreshes the scene. Either output may be null.
    bool drawRun(SchematicScene* scene, const QList<QPointF>& points, QString* netName, QString* error);

    // The run's corner points from `from` to `to` (one bend at most).
    QList<QPointF> elbowRoute(const QPointF& from, const QPointF& to) const;
    // The first net with a wire point, else a wire stretch, within 10 units; empty when none.
    QString netAtPoint(const QPointF& point) const;
    // `point` moved onto the nearest pin or wire point, preferring those of `netName`.
    QPointF snapEndpoint(const QPointF& point, const QString& netName) const;

    // ---- State, read by the window and tests ----
    bool isDrawing() const { return drawing; }
    const QList<QPointF>& runPoints() const { return points; }
    const QString& runNetName() const { return netName; }
    const QString& absorbedNetName() const { return absorbedName; }
    bool isForcedVertical() const { return forcedVertical; }
    QGraphicsPathItem* previewItem() const { return preview; }
    const QList<QGraphicsLineItem*>& guideLines() const { return guides; }

private:
    // The pin whose wire point is nearest to a point within 20 units.
    struct Connection
    {
        bool found = false;
        int component = -1;
        int pin = -1;
        QString net;
        QPointF point;
    };
    // The point a click at some position lands on.
    struct Pick
    {
        QPointF point;
        bool onPin = false;
        QString pinNet;
    };
    Connection connectionAt(const QPointF& point) const;
    Pick pick(const QPointF& point) const;
    void beginRun(const Pick& at, bool showFeedback);
    void appendLeg(QList<QPointF>& run, const QPointF& to) const;
    // Takes a net the run reaches: the run's net when it has none, else the absorbed net.
    void takeNet(const QString& net);
    // Ends the run at `at` when it lies on a pin or a wire; true when it ended.
    bool endsRunAt(const Pick& at);
    void commit();
    void cancel();
    // The net name for the command and whether that net is new (a fresh anonymous one when the
    // run has none). Null project: empty name.
    // `anonBefore` gets the anonymous-net counter before a fresh name was handed out, else -1.
    QString chooseNetName(bool* newNet, int* anonBefore) const;
    void updatePreview(const QList<QPointF>& path);
    void updateGuides(const QPointF& cursor);
    void makeGuideLine(const QLineF& line, int* used);

    // The wire a run starts in the middle of, as it is and with the run's first point in it.
    struct Branch
    {
        QString net;
        int segment = -1;
        QList<QPointF> wire;
        QList<QPointF> branched;
    };

    QGraphicsPathItem* preview = nullptr; // owned; in the scene while a run is drawn
    QList<QGraphicsLineItem*> guides;     // owned; hidden when unused
    bool drawing = false;
    QList<QPointF> points;
    QPointF cursor;
    QString netName;
    QString absorbedName;
    bool forcedVertical = false;
    std::optional<Branch> branch;
    std::function<void()> afterCommit;
    std::function<void()> onEscape;
};
