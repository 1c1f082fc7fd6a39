#pragma once

#include <QHash>
#include <QList>
#include <QString>

class Project;

// The net each pin of each component is on, as an index into the project's nets (the first net of
// its name), -1 for none, in the order of the components and their pins. A pin's own net name
// decides. A net's pin list, which names pins by reference and number, speaks only for a pin
// without a net of its own that no other pin shares that reference and number with: references
// repeat (parts not yet annotated, copied blocks, the units of one part), and a component is one
// thing whatever its reference says.
QList<QList<int>> pinNetIndices(const Project& project);

// How often a net's pin list names (reference, number): once for each part that has such a pin
// on the net (or a pin without a net of its own, for which the list speaks). The units of one
// part (one reference and lib id, each unit once) are one part, so a pin they share (a gate
// package's supply pins) is named once; parts that repeat a reference (not annotated yet) each
// count. `byReference` is pinHoldersByReference of the project.
int pinListingsWanted(const Project& project, const QHash<QString, QList<int>>& byReference, const QString& net,
                      const QString& reference, const QString& number);
// The components of each reference, in order.
QHash<QString, QList<int>> pinHoldersByReference(const Project& project);

// Takes out of every net's pin list the entries that name one pin more than once (a pin the
// units of a part share, listed for each unit), keeping the first. Returns the number taken out.
int dropRepeatedPinListings(Project& project);
