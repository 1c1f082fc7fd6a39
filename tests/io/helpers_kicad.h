#pragma once

#include <QList>
#include <QMap>
#include <QPointF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <ostream>

#include <gtest/gtest.h>

#include "model/project.h"
#include "symbols/snode.h"

class SymbolLibrary;

#ifndef KELVORA_TEST_PRINTS_QSTRING
#define KELVORA_TEST_PRINTS_QSTRING
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE
#endif

// Pin connectivity as a partition of "reference/pin" keys: groups sorted, keys within a group
// sorted. Pins on no net are groups of their own; keys met twice join their groups.
using Partition = QList<QStringList>;

Partition projectPartition(const Project& project);
// The partition restricted to the given keys (keys absent from it are dropped).
Partition restrictPartition(const Partition& partition, const QSet<QString>& keys);
QSet<QString> partitionKeys(const Partition& partition);
// Readable difference of two partitions for failure messages; empty when equal.
QString partitionDifference(const Partition& expected, const Partition& actual);

// Footprint reference + pad number -> net name of a .kicad_pcb file; unconnected pads get a
// unique name of their own. Empty with `error` set when the file does not read.
QMap<QString, QString> pcbPadNets(const QString& path, QString* error);
Partition partitionFromNets(const QMap<QString, QString>& keyToNet);

// The shipped Device library, loaded from the source tree.
bool loadShippedLibrary(SymbolLibrary& library);

// The installed KiCad demos folder, or empty when absent.
QString kicadDemosFolder();
// Every schematic file under the demos folder (sub-sheets too), sorted; empty when absent.
QStringList kicadDemoSheets();

// Parses a written file; fails the calling test when it does not parse.
SNode parseKicadFile(const QString& path);
// Every direct child of `node` headed `head`.
QList<const SNode*> childrenNamed(const SNode& node, const char* head);
double atomNumber(const SNode* node);

// ---- Fixtures ----
// A component on the library symbol `libId` with its pins bound and placed where the symbol
// puts them (wire points in scene units).
Component placedComponent(const SymbolLibrary& library, const QString& libId, const QString& refdes, QPointF xy,
                          int rotation, bool mirrored, const QString& cls = QString());
// The wire point of a component's pin; fails the test when there is none.
QPointF pinPoint(const Project& project, const QString& refdes, const QString& number);
// A new net joining the listed (reference, pin) pairs, drawn with `wires`.
Net& addNet(Project& project, const QString& name, const QList<QPair<QString, QString>>& pins,
            const QList<QList<QPointF>>& wires = {});

// Exports `sheet` with the KiCad writer into `outDir` as "<baseName>.kicad_sch" and returns
// that path; empty with `error` set when the export fails.
QString exportKicadSchematic(const Project& sheet, const SymbolLibrary& library, const QString& outDir, QString* error,
                             const QString& baseName = QStringLiteral("schematic"));

// ---- The written file as KiCad sees it ----
struct KicadFilePin
{
    QString reference;
    QString number;
    QPointF at;         // mm
    QString globalName; // the name KiCad joins a power pin by across the sheet, or empty
    // For a power input of a power symbol, the library pin's name: the name KiCad before
    // version 7 joins it by (later versions go by the Value, globalName).
    QString powerPinName;
    int symbol = -1; // index of its placed symbol among the file's placed symbols
};
// One placed symbol as the file has it.
struct KicadFileSymbol
{
    QString libId;
    QString reference;
    QPointF at; // mm
    int angle = 0;
    QString mirror;
    QMap<QString, QString> fields; // property name -> value
    int unit = 1;
    QSet<QString> hiddenFields;     // names of the properties the file hides
    QMap<QString, QPointF> fieldAt; // property name -> where the file puts its text, mm
    bool dnp = false;
    bool inBom = true; // KiCad's default when the flag is absent
    bool onBoard = true;
    // How each property's text is drawn: "<angle> <height> <width> <justify words>".
    QMap<QString, QString> fieldTexts;
    QString uuid;
};
struct KicadFileView
{
    QString version;
    QString paper;                                        // the words of the paper list: "A4", "User 500 300"
    QStringList libIds;                                   // of the placed symbols
    QStringList embeddedNames;                            // of lib_symbols
    QMap<QString, QMap<QString, QString>> embeddedFields; // lib id -> property name -> value
    QString rootUuid;
    QStringList uuids; // every uuid of the file, in the order written
    QList<KicadFileSymbol> symbols;
    QList<KicadFilePin> pins; // every pin of every placed symbol, by KiCad's transform
    QList<QPair<QPointF, QPointF>> wires;
    QList<QPair<QString, QPointF>> labels;
    QList<bool> labelIsGlobal;      // for each label: a global one (local and hierarchical ones are not)
    QSet<QString> globalLabelNames; // texts of the global labels among them
    QList<QPointF> junctions;
    QList<QPointF> noConnects; // mm
    bool subSymbolNamesPrefixed = true;
};
// The size of a paper of a file (KicadFileView::paper) in millimetres, as KiCad's page settings
// have it; empty for one this reader does not know.
QSizeF kicadPaperSizeMm(const QString& paper);
// Reads a schematic the way KiCad places pins: rotate counter-clockwise by the angle, then
// mirror; library Y up, sheet Y down.
KicadFileView readKicadFileView(const QString& path);
// A power port or flag ("#PWR01", "#FLG02"): KiCad numbers these freely.
inline bool isPowerReference(const QString& reference)
{
    return reference.startsWith(QLatin1Char('#'));
}
// The pin partition KiCad makes of a file: items join where their points coincide, a junction
// or a label also joins any wire passing through it, local (and hierarchical) labels of one text
// are one net, and power pins and global labels join by name across the sheet, apart from the
// local labels of that text. A pin on the middle of a wire does not join it.
Partition kicadFilePartition(const KicadFileView& view);
// The partition restricted to the parts' pins: power ports and flags, which KiCad renumbers freely,
// are left out (they still join what they join).
Partition kicadPartsPartition(const KicadFileView& view);
// The same partition with each pin keyed "#<index of its placed symbol>/<number>": for sheets whose
// references repeat or are renamed (annotation), compared through the order of their symbols.
Partition kicadFilePartitionBySymbol(const KicadFileView& view);
// Wire ends of a file that touch nothing: each end should lie on a pin, on another wire's end, on
// another wire's middle at a junction, or on a label. A T without its junction counts too.
int danglingWireEnds(const KicadFileView& view);
// Success when KiCad's joining of the file gives `model`, restricted to the model's pins;
// otherwise a failure naming the difference.
::testing::AssertionResult fileJoinsAs(const KicadFileView& view, const Partition& model);
// The name KiCad 8 gives each pin's net ("reference/pin" -> name), for pins on a named net:
// global labels and power names as they are, local labels of the root sheet after a "/".
QMap<QString, QString> kicadFileNetNames(const KicadFileView& view);

// ---- Another machine ----
// While it lives, the per-user configuration folder (the user's symbol libraries and part store)
// is a new empty folder, as on a machine that never ran the program; the folder goes with it.
class FreshConfigFolder
{
public:
    FreshConfigFolder();
    ~FreshConfigFolder();
    FreshConfigFolder(const FreshConfigFolder&) = delete;
    FreshConfigFolder& operator=(const FreshConfigFolder&) = delete;

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
};

// ---- Written files compared as text ----
// The text of a written file with what differs on every write, its UUIDs, replaced by "<uuid>";
// empty when the file does not open.
QString textWithoutUuids(const QString& path);
// The first lines (up to eight) in which two texts differ, for a failure message; empty when
// they are equal.
QString firstLineDifferences(const QString& a, const QString& b);
