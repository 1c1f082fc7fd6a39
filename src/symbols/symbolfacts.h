#pragma once

#include <QStringView>

#include "symbols/lazyrecordmap.h"
#include "symbols/recordindex.h"
#include "symbols/symboldef.h"
#include "symbols/symbolrecordpool.h"

// What the upkeep of a start asks of a library symbol: kept beside its record in a start snapshot,
// so that a start asking only this makes no record (lazyrecordmap.h).
struct SymbolFacts
{
    enum Flag : quint32 {
        Copy = 1u << 0,         // a copy of another library's symbol (copiedFrom)
        MadeFromPins = 1u << 1, // made from a part's pins (isMadeFromPins)
        // The field of that name holds text once trimmed.
        Footprint = 1u << 2,
        Datasheet = 1u << 3,
        MfrId = 1u << 4,
        Website = 1u << 5,
    };

    QStringView sourceFile;
    QStringView partNumber; // symbolPartNumber
    quint32 flags = 0;

    bool has(Flag flag) const { return (flags & flag) != 0; }
};

RecordFacts symbolRecordFacts(const SymbolDef& symbol, RecordFactsTexts& texts);

struct SymbolRecordTraits
{
    using Record = SymbolDef;
    using Facts = SymbolFacts;
    // Records made from a snapshot share equal lists again, as the reader's do.
    using Pool = SymbolRecordPool;

    static SymbolFacts facts(const RecordFacts& facts) { return {facts.texts[0], facts.texts[1], facts.flags}; }
    static RecordFacts factsOf(const SymbolDef& symbol, RecordFactsTexts& texts)
    {
        return symbolRecordFacts(symbol, texts);
    }
};

// Library symbols by lib id, those of a start snapshot made when first asked for.
using SymbolRecords = LazyRecordMap<SymbolRecordTraits>;
