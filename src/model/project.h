#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>

#include "model/bommeta.h"
#include "model/component.h"
#include "model/componentpin.h"
#include "model/net.h"
#include "model/sheetentry.h"
#include "model/textanchor.h"
#include "model/textannotation.h"
#include "model/titleblock.h"

class CustomPartStore;

// The open schematic document: the active sheet's working set (image, imagePath, components,
// nets, bomMeta, textAnnotations), the stored copies of every sheet and a few project-wide values.
// A plain value type; editors hold a pointer to it and address components by index, nets by name.
class Project
{
public:
    // ---- Working set of the active sheet ----
    QImage image;
    QString imagePath; // absolute path of the backdrop file
    // ---- Project-wide ----
    QString netlistPath; // absolute path of the netlist file last loaded or saved
    QString bomCsvPath;  // absolute path of the BOM CSV read or written beside it
    // ---- Working set of the active sheet ----
    QList<Component> components;
    QList<Net> nets;
    QMap<QString, BomMeta> bomMeta; // by part key, ascending UTF-16 order
    QList<TextAnnotation> textAnnotations;
    // The uuid of the KiCad sheet it was read from, which its exports keep; empty for a sheet
    // made here, which takes a new one on every export.
    QString uuid;
    // ---- Project-wide ----
    bool dirty = false;
    QList<SheetEntry> sheets;
    int currentSheet = 0;
    int nextAnonNetId = 1;                   // next number for an "N$" net name
    QString pageSize = QStringLiteral("A4"); // a page size (model/pageframe.h)
    TitleBlock titleBlock;
    // Borrowed from the library workspace, never owned; the sheet BOM and the edit commands look
    // stored parts up through it.
    CustomPartStore* partStore = nullptr;

    bool operator==(const Project&) const = default;

    // Empties the working set and the sheets and resets the project-wide values; keeps partStore.
    void clear();

    // Index of the first net named exactly `name`, or -1.
    int indexOfNet(const QString& name) const;
    // indexOfNet of every net's name at once, for a caller that looks up many.
    QHash<QString, int> netIndexByName() const;

    // Pins of all components of the working set.
    int pinCount() const;

    // ---- Sheets ----
    // Makes the first sheet entry from the working set when there are no sheets yet.
    void ensureFirstSheet(const QString& name);
    // Copies the working set back into the entry at currentSheet; its name stays.
    void storeActiveSheet();
    // Copies the entry at `index` into the working set and makes it current; ignores a bad index.
    void loadSheet(int index);

    // ---- Grid (gridsnap.cpp) ----
    // Moves every coordinate of the working set onto its grid: pin x/y onto the millimetre grid,
    // everything else onto the scene grid, halves upwards (a drawing half a step off moves as
    // one). Returns the number of changes; does not touch dirty. A point within what a document
    // holds stays within it (kMaxFileSceneUnits), on the grid value next inside where the nearest
    // lies past it.
    int snapAll(double gridPx, double gridMm);

    // ---- Netlist file, BOM file, net naming and part keys: defined in their own model files ----
    // Netlist file (netlistjson.cpp): writes the working set and the project-wide values to
    // `path`, and the grouped BOM CSV to `bomPath` unless that is empty. On failure `error`
    // (may be null) says why; a failed write leaves the previous file unchanged. Does not touch dirty.
    bool saveNetlistJson(const QString& path, const QString& bomPath, QString* error) const;
    // BOM files (bomcsv.cpp): the grouped BOM, one row per class and value. The per-component
    // sheet BOM asks the part store, so it lives with it (symbols/sheetbomcsv.h).
    bool exportBomCsv(const QString& path, QString* error) const;
    // Net naming (netnaming.cpp): names every net that the user did not name (power symbol, text
    // annotation, first pin, else "N$<n>"), renames the pins to match and sets dirty when any
    // name changed. Returns the number of nets renamed.
    int assignNetNames();
    // Net naming (netnaming.cpp): the next "N$<n>" that no net has, for the edit commands;
    // counts nextAnonNetId up past every number tried.
    QString newAnonNetName();
    // The same, asking `taken` whether a net has a name: a caller keeping its own index of the
    // names spares a walk over every net for each name tried.
    QString newAnonNetName(const std::function<bool(const QString&)>& taken);
    // Part keys (partkeys.cpp): the device name shown for a component: its own device name when
    // set, else library nickname ":" part number (own MPN, symbol name or the BOM entry's MPN).
    QString deviceNameFor(const Component& component) const;
};
