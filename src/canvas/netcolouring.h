#pragma once

#include <QColor>
#include <QHash>
#include <QString>

struct Project;

// The colours the nets of a sheet are drawn in. A net takes its own colour (netColor) unless a
// net near it (wires or pins within 5 mm) already has one of nearly the same hue; it then takes
// the hue farthest from its neighbours', so that two nets side by side never look joined. The
// nets of `kept` keep their colours (the ones on screen); the others are coloured in name order.
// Nets with fixed colours (unnamed, ground, the common rails) always keep them.
QHash<QString, QColor> colourNets(const Project& sheet, const QHash<QString, QColor>& kept = {});
