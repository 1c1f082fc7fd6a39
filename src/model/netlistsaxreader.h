#pragma once

#include <QByteArray>
#include <QtGlobal>

class DocumentBudget;
class QIODevice;
struct NetlistFileExtras;
class Project;

enum class StreamedRead {
    Read,     // the document is read into the project and the extras
    Unsure,   // not read: the tree reader decides (a syntax error, or a form it reads its own way)
    TooLarge, // past the budget: the project and the extras are left empty, the budget says why
};

// Reads a netlist document in one pass over its bytes, without building a document tree: the
// same components, nets, texts, project state and extras as readNetlistTree, in a fraction of
// the time and memory. What it cannot be sure to read the same way (any syntax error, a key
// given twice, a pin number written as a number, a number the tree reader refuses, deep
// nesting) gives Unsure, with the project and the extras left part-filled. What it makes is
// charged to `budget`; a document past it gives TooLarge once it has been counted to its end
// (or to a syntax error).
StreamedRead readNetlistStreaming(const QByteArray& bytes, Project& project, NetlistFileExtras& extras,
                                  DocumentBudget& budget);
// The same as the device's bytes arrive, never holding them whole; Unsure too when the device
// fails or holds more than `cap` bytes.
StreamedRead readNetlistStreaming(QIODevice* device, qint64 cap, Project& project, NetlistFileExtras& extras,
                                  DocumentBudget& budget);
