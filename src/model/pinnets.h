#pragma once

#include <QList>

class Project;

// The net each pin of each component is on, as an index into the project's nets (the first net of
// its name), -1 for none, in the order of the components and their pins. A pin's own net name
// decides. A net's pin list, which names pins by reference and number, speaks only for a pin
// without a net of its own that no other pin shares that reference and number with: references
// repeat (parts not yet annotated, copied blocks, the units of one part), and a component is one
// thing whatever its reference says.
QList<QList<int>> pinNetIndices(const Project& project);
