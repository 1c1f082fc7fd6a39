#pragma once

#include <QStringView>

#include "symbols/custompart.h"
#include "symbols/lazyrecordmap.h"
#include "symbols/recordindex.h"

// What the upkeep of a start asks of a stored part: kept beside its record in a start snapshot, so
// that a start asking only this makes no record (lazyrecordmap.h).
struct PartFacts
{
    enum Flag : quint32 {
        OwnData = 1u << 0, // CustomPart::holdsOwnData
        // The member is blank once trimmed.
        ValueBlank = 1u << 1,
        DescriptionBlank = 1u << 2,
        FootprintBlank = 1u << 3,
        DatasheetBlank = 1u << 4,
        ManufacturerIdBlank = 1u << 5,
        WebsiteBlank = 1u << 6,
    };

    QStringView symbolLibId; // trimmed
    QStringView value;       // trimmed
    quint32 flags = 0;

    bool has(Flag flag) const { return (flags & flag) != 0; }
};

RecordFacts partRecordFacts(const CustomPart& part);

struct PartRecordTraits
{
    using Record = CustomPart;
    using Facts = PartFacts;
    // Stored parts share their texts as they are read; nothing more to share.
    struct Pool
    {
        void share(CustomPart&) { }
    };

    static PartFacts facts(const RecordFacts& facts) { return {facts.texts[0], facts.texts[1], facts.flags}; }
    static RecordFacts factsOf(const CustomPart& part, RecordFactsTexts&) { return partRecordFacts(part); }
};

// Stored parts by MPN, those of a start snapshot made when first asked for.
using PartRecords = LazyRecordMap<PartRecordTraits>;
