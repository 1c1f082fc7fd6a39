#pragma once

#include "sexprtokens.h"
#include "symboldef.h"
#include "symbolfacts.h"

class SymbolRecordPool;

#include <QColor>
#include <QString>

// Reader of KiCad symbol libraries (.kicad_sym). Malformed elements are dropped silently; only
// a file that does not parse, or lacks its library list, fails.

// How a directory load shares out its work: a library of at least `splitBytes` is read once and
// its symbols parsed in runs of about `runBytes` on several threads. Tests and fuzzing make both
// small to cut texts in many places; the outcome is the same at any sizes.
struct SymbolLoadSizes
{
    qint64 splitBytes = qint64(1) << 20;
    qsizetype runBytes = qsizetype(256) << 10;
    // Libraries of at least this many bytes are taken from their start snapshot when it matches
    // them, and get one when it does not (startsnapshot.h); negative: none are.
    qint64 snapshotBytes = -1;
};

// Reads every *.kicad_sym file of `folder` into `symbols`. True when at least one file was
// read; the messages of failed files, joined by line feeds, go to `error` either way.
bool loadSymbolDirectory(const QString& folder, SymbolMap& symbols, QString* error, const SymbolLoadSizes& sizes = {});
// The same, the records of a library taken from its start snapshot made only when asked for.
bool loadSymbolDirectory(const QString& folder, SymbolRecords& symbols, QString* error,
                         const SymbolLoadSizes& sizes = {});
// Reads one library into `symbols`, keyed "<file stem>:<name>", replacing equal lib ids.
bool parseSymbolLibraryFile(const QString& path, SymbolMap& symbols, QString* error);
// The same, sharing equal lists with those `pool` has met (see SymbolRecordPool).
bool parseSymbolLibraryFile(const QString& path, SymbolMap& symbols, QString* error, SymbolRecordPool& pool);

// Reads one "symbol" list of a parsed library.
void readSymbol(const SexprNode& node, SymbolDef& symbol, QString& extendsName);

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

// Read from a "stroke" and a "fill" list.
SymbolStroke readSymbolStroke(const SexprNode& node);
SymbolFill readSymbolFill(const SexprNode& node);
// Hidden by a bare hide atom (KiCad 6/7) or (hide yes) (KiCad 8/9), on the list itself or
// else in its "effects" list; (hide no) shows.
bool readSymbolHidden(const SexprNode& node);
