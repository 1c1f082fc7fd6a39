#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointF>
#include <QRectF>
#include <QString>

#include "model/componentpin.h"
#include "model/textanchor.h"

struct BomMeta;
struct PriceSnapshot;
struct Component;
struct Net;
class Project;

// Writers of the netlist JSON file. Scene coordinates are stored to one decimal (a tenth of a
// scene unit is 0.01 mm); the pins' own millimetre positions and every other double are stored
// unrounded so that grid positions such as 1.27 read back exactly.

// A scene coordinate rounded to one decimal, halves away from zero; integral results become
// JSON integers (so -0.04 is written as 0, not -0).
QJsonValue roundedCoordinateJson(double value);
// A double as it is: integral values become JSON integers.
QJsonValue exactNumberJson(double value);

QJsonArray pointToJson(const QPointF& point); // [x, y], rounded
QJsonArray rectToJson(const QRectF& rect);    // [left, top, right, bottom], rounded
QJsonValue pinEdgeJson(PinEdge edge);         // "top" ... or null for None
QJsonObject writePinJson(const ComponentPin& pin);
QJsonObject writeComponentJson(const Component& component);
QJsonObject writeNetJson(const Net& net);
// Price snapshots with every key, in list order.
QJsonArray priceSnapshotsJson(const QList<PriceSnapshot>& snapshots);
// Only the fields that are set; an empty object when nothing is.
QJsonObject writeBomMetaJson(const BomMeta& meta);

// The whole file's top-level object for the project's working set.
QJsonObject netlistDocumentJson(const Project& project);
// A document in the file's layout: four-space indentation, keys in ascending order (UTF-16),
// a line break inside empty brackets and after the final brace.
QByteArray serializeNetlistJson(const QJsonObject& root);
// The file's bytes for the project, written directly (netlistwriter.cpp); the same bytes as
// serializeNetlistJson(netlistDocumentJson(project)), much faster for large sheets.
QByteArray netlistJsonBytes(const Project& project);
