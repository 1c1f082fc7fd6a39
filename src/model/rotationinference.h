#pragma once

#include <QList>
#include <QRectF>
#include <QString>

#include "model/componentpin.h"

struct Component;

// One pin of a transistor template: offset from the body centre, y down.
struct PinTemplateEntry
{
    QString name;
    double x = 0.0;
    double y = 0.0;
};

// Outcome of matching a pin template against the pins' edges.
struct RotationVote
{
    int rotation = 0; // degrees: 0, 90, 180 or 270
    bool mirrored = false;
    int score = -1; // pins whose edge matched
};

// Edge of the first pin whose number matches `number` (both trimmed, case-insensitive);
// None when there is no such pin.
PinEdge pinEdgeByNumber(const QList<ComponentPin>& pins, const QString& number);

// Fills `pinTemplate` for a transistor-like class (trimmed, case-insensitive); false when the
// class has no template.
bool transistorPinTemplate(const QString& cls, QList<PinTemplateEntry>& pinTemplate);

// Best rotation and mirror of the template for the pins' edges; the earliest candidate wins a tie.
RotationVote voteRotationFromPinEdges(const QList<PinTemplateEntry>& pinTemplate, const QList<ComponentPin>& pins);

// Rotation of a two-pin part from its pins' edges, else from the aspect of its detection box;
// diodes and LEDs are turned so that the anode lies where the symbol expects it.
int diodeRotationFromPins(const QString& cls, const QList<ComponentPin>& pins, const QRectF& box);

// Sets the component's rotation and mirror from its class, pins and detection box. The caller
// decides whether stored values take precedence.
void inferRotationFromPins(Component& component);
