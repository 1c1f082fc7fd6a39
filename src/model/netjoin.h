#pragma once

#include <QHash>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

#include "model/pointunionfind.h"

class Project;
struct Component;
struct Net;

// Nets that become one: by name when a drawing is merged into a sheet, and where pin ends meet
// on the canvas, as KiCad joins them.

// True when two pin or wire ends are one point: within 1 scene unit (0.1 mm), as the KiCad
// writer's snap to its grid makes them.
bool endsMeet(const QPointF& a, const QPointF& b);

// Points to be asked which of them meet a point (endsMeet). Kept by the grid cell they fall in,
// cells twice the reach of endsMeet wide, the points meeting one are found in the nine cells
// around it; kept in one list, every point is asked, which costs less when only a few questions
// come (a part or two moved on a large sheet does not pay for filing the sheet's points).
template <typename T> class PointBuckets
{
public:
    explicit PointBuckets(bool inCells = true)
        : m_inCells(inCells)
    { }

    void add(const QPointF& p, const T& value)
    {
        if (m_inCells)
            m_cells[cellOf(p)].append({p, value});
        else
            m_all.append({p, value});
    }

    // Calls `visit(point, value)` for each point added that endsMeet `p`: in the order added
    // when kept in one list, else in no order to rely on.
    template <typename Visit> void forEachMeeting(const QPointF& p, Visit visit) const
    {
        const auto visitMeeting = [&](const QList<Entry>& entries) {
            for (const Entry& entry : entries) {
                if (endsMeet(p, entry.point))
                    visit(entry.point, entry.value);
            }
        };
        if (!m_inCells) {
            visitMeeting(m_all);
            return;
        }
        const PointKey centre = cellOf(p);
        for (qint64 dx = -1; dx <= 1; ++dx) {
            for (qint64 dy = -1; dy <= 1; ++dy) {
                const auto cell = m_cells.constFind(PointKey{centre.x + dx, centre.y + dy});
                if (cell != m_cells.constEnd())
                    visitMeeting(*cell);
            }
        }
    }

    bool anyMeets(const QPointF& p) const
    {
        bool any = false;
        forEachMeeting(p, [&any](const QPointF&, const T&) { any = true; });
        return any;
    }

private:
    struct Entry
    {
        QPointF point;
        T value;
    };
    static PointKey cellOf(const QPointF& p) { return pointKey(p, 0.5); }

    bool m_inCells;
    QHash<PointKey, QList<Entry>> m_cells;
    QList<Entry> m_all;
};

// How many moved parts' or pins' questions a walk over the sheet answers more cheaply than
// filing the sheet's points in cells first.
inline constexpr qsizetype kFewMovedParts = 24;
inline constexpr qsizetype kFewMovedPins = 64;

// The power ports and flags (by index) that are not among `components` and stand with a pin on
// a pin of one of them, or at the end of a short straight wire (up to 5.08 mm) from such a pin
// where nothing else meets: they move along with the part they stand on.
QList<int> portsStandingOn(const Project& project, const QList<int>& components);

// portsStandingOn asked many times of one sheet (a move asks it for each part moved): the
// sheet's wire ends, stubs and pins are gathered once, in cells when many questions will come.
// The sheet must not change meanwhile.
class StandingPorts
{
public:
    // `moving`: every component that on() will be asked about; `inCells` for many questions.
    StandingPorts(const Project& project, const QList<int>& moving, bool inCells);
    QList<int> on(const QList<int>& components) const;

private:
    const Project& m_project;
    bool m_inCells;
    PointBuckets<int> m_wireEnds;               // both ends of every wire of two points or more
    QList<std::pair<QPointF, QPointF>> m_stubs; // short straight wires, by their ends
    PointBuckets<int> m_stubsByEnd;             // stub index
    PointBuckets<int> m_pins;                   // every pin, by component
    PointBuckets<int> m_portPins;               // the pins of power ports and flags, by component
};

// Appends `from`'s wires, pin references and labels to `into`. A label `from` showed stays
// where it stood, as a further label of `into` (or as its own label when `into` shows none),
// so that each piece of the drawing keeps the label that named it.
void absorbNet(Net& into, const Net& from);

// Appends `incoming` to `nets`; a net whose name `nets` already holds is absorbed into that net
// instead of standing beside it as a second net of one name.
void appendJoiningByName(QList<Net>& nets, const QList<Net>& incoming);

// True when a power port on `project`'s working set names `net`: one of its pins is on the
// net and the port's net name (its value, else its reference) is the net's name.
bool netNamedByPowerPort(const Project& project, const QString& net);
// Every net netNamedByPowerPort finds named, in one walk over the parts.
QSet<QString> netsNamedByPowerPorts(const Project& project);

// The pins of a part that stand at one point, as symbols stack them (a USB-C receptacle's GND
// and VBUS pairs, an exposed pad under a ground pin, an MCU's supply pins): each group of two or
// more of its pin indexes whose ends meet, in pin order. Such pins are one connection by design.
QList<QList<int>> stackedPinGroups(const Component& component);

// Puts each group of stacked pins of the components at `components` (indexes into the working
// set) on one net: pins on no net join the group's net, nets of one group become one (the one a
// power port or the user named keeps its name) and a group on no net at all gets a new
// anonymous net. Names are otherwise left as they are. Returns the number of joins.
int joinStackedPins(Project& project, const QList<int>& components);

// `project` with every part's stacked pins on one net, for a writer: empty when they already
// are. `joined` (may be null) gets a line for each group whose pins were apart, naming the part,
// its pins and the nets that became one.
std::optional<Project> withStackedPinsJoined(const Project& project, QStringList* joined = nullptr);

// Where a pin of one of the components at `components` (indexes into the working set) ends on
// the end of a pin of another component or of another pin of its own (stacked pins), or on a
// loose end of a wire of another net, their
// nets become one, as KiCad joins pin ends that meet. The net kept is the one a power port
// names, else one the user named, else one named by a label, else the net of the pin or wire
// that was there; the names are then given again (Project::assignNetNames). A pin on no net
// joins the net it meets; two such pins start a net of their own. Returns the number of joins.
// `beforeChange` (may be empty) is called once before the first change, so that a caller can
// keep what it would undo only when there is something to undo. With `AsPlaced` each component
// of the list meets only the sheet's other components and those before it in the list, as if
// each had been placed, and joined, after the one before it.
enum class JoinOrder { Together, AsPlaced };
int joinTouchingPins(Project& project, const QList<int>& components, std::function<void()> beforeChange = {},
                     JoinOrder order = JoinOrder::Together);
