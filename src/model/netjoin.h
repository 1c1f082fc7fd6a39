#pragma once

#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class Project;
struct Component;
struct Net;

// Nets that become one: by name when a drawing is merged into a sheet, and where pin ends meet
// on the canvas, as KiCad joins them.

// True when two pin or wire ends are one point: within 1 scene unit (0.1 mm), as the KiCad
// writer's snap to its grid makes them.
bool endsMeet(const QPointF& a, const QPointF& b);

// The power ports and flags (by index) that are not among `components` and stand with a pin on
// a pin of one of them, or at the end of a short straight wire (up to 5.08 mm) from such a pin
// where nothing else meets: they move along with the part they stand on.
QList<int> portsStandingOn(const Project& project, const QList<int>& components);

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
int joinTouchingPins(Project& project, const QList<int>& components);
