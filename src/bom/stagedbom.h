#pragma once

#include <QList>
#include <QString>

#include "bom/stagedbomrow.h"

class Project;
class SymbolLibrary;

// The staged rows of one import and the rules that need no widget: how rows are made from an
// import set, their order and grouping, a row's default display symbol and storage library, what
// a change of class does, and the import gate. The staging dialog owns one; GUI thread only.
class StagedBom
{
public:
    explicit StagedBom(const SymbolLibrary* library = nullptr)
        : library(library)
    { }

    const SymbolLibrary* library; // not owned; null means no symbols
    QList<StagedBomRow> rows;     // index n is table row n

    // A "Device:" symbol (letter case significant) that the library holds.
    bool hasDeviceSymbol(const QString& libId) const;
    // The hint when it is such a symbol, else the first Device symbol the class suggests (the
    // hint's class when the class is blank); empty when none is in the library.
    QString defaultDeviceSymbolForClass(const QString& cls, const QString& hint) const;
    // A row's default display symbol: a Device symbol only, never one of another library.
    QString defaultSymbolFor(const QString& cls, const QString& hint) const;

    // Rebuilds the rows from the import set: one power row per power class and value, one row
    // per other component; ordered (power rows first, then by class and reference) and grouped.
    // An import set without components gives one blank row; a null import set none at all.
    void loadRows(const Project* importSet);
    // Merges rows of the same class and non-blank value into the first of them.
    void regroupRows();
    // Gives a row a new (stored) class with the symbol, MPN and library rules that follow from it.
    void changeRowClass(int index, const QString& cls);
    // True when there are rows and every status begins with "OK" (letter case ignored).
    bool allRowsOk() const;

    // The storage library a row falls back to when it names none: the class's configured
    // default, else "Device" for an MPN-less row on a Device symbol, else "kelvora".
    static QString fallbackLibrary(const StagedBomRow& row);
};
