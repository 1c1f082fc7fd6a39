#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPointF>
#include <QString>

#include "model/bommeta.h"
#include "model/componentpin.h"
#include "model/documenttext.h"
#include "model/textanchor.h"

class DocumentBudget;
struct Component;
struct TextAnnotation;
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
// What follows once a component's members are read: an older file's voltage behind the value
// moves to the voltage, and without a stored rotation (and no mirror) the rotation and mirror
// are inferred from the pins.
void settleReadComponent(Component& component, bool rotationStored);
void readNetJson(const QJsonObject& o, Net& net);

// One entry of a netlist file's "bom_meta": its key as written, and the fields it names (a
// named field replaces what the BOM sidecar gave, even with a blank).
struct BomMetaEntry
{
    static constexpr int kSnapshotsBit = 9; // after the bits of bomMetaTextFields()

    QString key;
    BomMeta meta;
    quint32 fields = 0;

    bool operator==(const BomMetaEntry&) const = default;
};

// The text members of a "bom_meta" entry, in the bit order of BomMetaEntry::fields.
struct BomMetaTextField
{
    QLatin1String key;
    QString BomMeta::*field;
};
const QList<BomMetaTextField>& bomMetaTextFields();

// What a netlist file holds beside the sheet's own content.
struct NetlistFileExtras
{
    QString image;                  // the root's "image" when it is a text, else ""
    QList<BomMetaEntry> bomEntries; // "bom_meta" objects by their keys' code points, each key once

    bool operator==(const NetlistFileExtras&) const = default;
};

// Reads the document through a QJsonDocument tree into an empty project: components, nets,
// texts, project state and the extras. False with `error` set ("JSON parse error in '<name>':
// ...") when the bytes are no JSON object, and ("Too large to open '<name>': ...") when what the
// tree holds, charged to `budget` before anything is made of it, goes past it.
bool readNetlistTree(const QByteArray& bytes, const QString& name, Project& project, NetlistFileExtras& extras,
                     DocumentBudget& budget, QString* error);

// The first number of a document that its reader would refuse, naming its element: a position
// or size not finite or past kMaxFileSceneUnits, a negative size, a unit or body style past its
// bound ("component \"R1\" layout xy x: 1e+308 is out of range (at most 1e+07)"); empty when
// every one can be read. The readers refuse such a document, and every save checks first.
QString documentNumberProblem(const QList<Component>& components, const QList<Net>& nets,
                              const QList<TextAnnotation>& texts);
QString documentNumberProblem(const Project& doc);
// Whether every number of one part, net or text is one the reader takes, with no message built:
// a walk over a document for other reasons checks them on the way.
bool numbersWithinBound(const Component& c);
bool numbersWithinBound(const Net& n);
bool numbersWithinBound(const TextAnnotation& t);

// The grouped BOM beside the netlist (stem + ".bom.csv") when it exists, else "".
QString existingBomSidecarPath(const QString& path, const QString& folder);
// The backdrop named by the document's "image" (relative to `folder`) when it is a file inside
// `folder` or below it (links resolved), else stem + ".png", when it exists as a file; else "".
QString existingImageSidecarPath(const QString& path, const QString& image, const QString& folder);

// Clears `project` and fills it from the netlist file at `path`, with the backdrop and the BOM
// sidecar beside it, then names the nets. False with `error` set when the file cannot be opened,
// is not a JSON object or holds more than a document may (DocumentBudget); the project then
// stays cleared. A backdrop or a BOM sidecar that cannot be read (cut short, undecodable, too
// large) is left out and `warning` says why, one line each, as it names control characters
// removed from names, references and values; the load succeeds.
bool loadNetlistJson(const QString& path, Project& project, QString* error, QString* warning = nullptr);
// The same for a netlist held in memory (an archive's entry), named `name` in messages: the
// grouped BOM CSV `bomCsv` (may be empty; `bomName` in messages) takes the BOM sidecar's place,
// no picture is read (the document's "image" is not followed) and the project gets no netlist
// path. What the netlist holds is charged to `budget`, which the caller may share between
// documents.
bool loadNetlistJsonBytes(const QByteArray& json, const QByteArray& bomCsv, const QString& name, Project& project,
                          DocumentBudget& budget, QString* error, QString* warning = nullptr,
                          const QString& bomName = QString());
