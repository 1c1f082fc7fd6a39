#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPointF>
#include <QString>

#include "model/componentpin.h"
#include "model/textanchor.h"

struct Component;
struct PriceSnapshot;
struct Net;
class Project;

// Readers of the netlist JSON file. They never fail: a missing or ill-typed value takes the
// default the caller gives.

QString jsonText(const QJsonValue& v); // a JSON text, else ""
double jsonDouble(const QJsonValue& v, double fallback);
int jsonInt(const QJsonValue& v, int fallback); // integral numbers within int range only
bool jsonBool(const QJsonValue& v, bool fallback);
QString jsonPinNumberText(const QJsonValue& v); // texts, numbers and bools as text

// Snapshots of an array; an element that is not an object gives a snapshot of defaults.
QList<PriceSnapshot> readPriceSnapshots(const QJsonArray& array);

// (e0, e1) of an array of at least two elements, each a double defaulting to 0; else (0, 0).
QPointF pointFromJson(const QJsonValue& v);
// "top", "bottom", "left", "right" (trimmed, any case); anything else None.
PinEdge parsePinEdge(const QString& text);
// Turns diagonal steps into an L (longer leg first); near-straight steps stay as they are and
// repeated points are dropped.
QList<QPointF> orthogonalizePolyline(const QList<QPointF>& points);

void readPinJson(const QJsonObject& o, ComponentPin& pin);
// Reads a component; when the layout stores no rotation and no mirror, the rotation and mirror
// are inferred from the pins.
void readComponentJson(const QJsonObject& o, Component& component);
void readNetJson(const QJsonObject& o, Net& net);

// The grouped BOM beside the netlist (stem + ".bom.csv") when it exists, else "".
QString existingBomSidecarPath(const QString& path, const QString& folder);
// The backdrop named by the root's "image" (relative to `folder`) when it is a file inside
// `folder` or below it (links resolved), else stem + ".png", when it exists as a file; else "".
QString existingImageSidecarPath(const QString& path, const QJsonObject& root, const QString& folder);

// Clears `project` and fills it from the netlist file at `path`, with the backdrop and the BOM
// sidecar beside it, then names the nets. False with `error` set when the file cannot be opened
// or is not a JSON object; the project then stays cleared. A backdrop that cannot be read
// (cut short, undecodable, too large) is left out and `warning` says why; the load succeeds.
bool loadNetlistJson(const QString& path, Project& project, QString* error, QString* warning = nullptr);
// The same for a netlist held in memory (an archive's entry), named `name` in messages: the
// grouped BOM CSV `bomCsv` (may be empty) takes the BOM sidecar's place, no picture is read
// (the document's "image" is not followed) and the project gets no netlist path.
bool loadNetlistJsonBytes(const QByteArray& json, const QByteArray& bomCsv, const QString& name, Project& project,
                          QString* error);
