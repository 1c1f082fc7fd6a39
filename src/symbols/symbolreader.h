#pragma once

#include "snode.h"
#include "symboldef.h"

class SymbolRecordPool;

#include <QColor>
#include <QString>

// Reader of KiCad symbol libraries (.kicad_sym). Malformed elements are dropped silently; only
// a file that does not parse, or lacks its library list, fails.

// Reads every *.kicad_sym file of `folder` into `symbols`. True when at least one file was
// read; the messages of failed files, joined by line feeds, go to `error` either way.
bool loadSymbolDirectory(const QString& folder, SymbolMap& symbols, QString* error);
// Reads one library into `symbols`, keyed "<file stem>:<name>", replacing equal lib ids.
bool parseSymbolLibraryFile(const QString& path, SymbolMap& symbols, QString* error);
// The same, sharing equal lists with those `pool` has met (see SymbolRecordPool).
bool parseSymbolLibraryFile(const QString& path, SymbolMap& symbols, QString* error, SymbolRecordPool& pool);

// Element readers; each works on one list of the parsed tree.
void readSymbol(const SNode& node, SymbolDef& symbol, QString& extendsName);
void readSubSymbol(const SNode& node, SymbolDef& symbol);
void readSymbolProperty(const SNode& node, SymbolDef& symbol);
bool readSymbolPin(const SNode& node, SymbolPin& pin);
bool readSymbolRectangle(const SNode& node, SymbolPrimitive& primitive);
bool readSymbolCircle(const SNode& node, SymbolPrimitive& primitive);
bool readSymbolArc(const SNode& node, SymbolPrimitive& primitive);
bool readSymbolPolyline(const SNode& node, SymbolPrimitive& primitive);
bool readSymbolText(const SNode& node, SymbolPrimitive& primitive);

struct SymbolStroke
{
    double width = 0.0;
    QColor colour = QColor(0, 0, 0);
    bool colourSet = false;
};

struct SymbolFill
{
    int type = SymbolPrimitive::FillNone;
    QColor colour = QColor(Qt::transparent);
};

SymbolStroke readSymbolStroke(const SNode* node);
SymbolFill readSymbolFill(const SNode* node);
// Hidden by a bare hide atom (KiCad 6/7) or (hide yes) (KiCad 8/9), on the list itself or
// else in its "effects" list; (hide no) shows.
bool readSymbolHidden(const SNode& node);
