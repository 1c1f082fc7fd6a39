/*
 * Condenses a stored part into two trimmed texts and a set of flag bits.
 */
#include "symbols/partfacts.h"

RecordFacts partRecordFacts(const CustomPart& part)
{
    RecordFacts facts;
    // These views point into the part's own strings, so the part must outlive them.
    // PartRecordTraits::facts reads them by position: lib id first, then value.
    facts.texts = {QStringView(part.symbolLibId).trimmed(), QStringView(part.value).trimmed()};
    if (part.holdsOwnData())
        facts.flags |= PartFacts::OwnData;
    const std::pair<const QString*, PartFacts::Flag> members[] = {
        {&part.value, PartFacts::ValueBlank},
        {&part.description, PartFacts::DescriptionBlank},
        {&part.footprint, PartFacts::FootprintBlank},
        {&part.datasheet, PartFacts::DatasheetBlank},
        {&part.manufacturerId, PartFacts::ManufacturerIdBlank},
        {&part.website, PartFacts::WebsiteBlank},
    };
    for (const auto& [member, flag] : members) {
        if (QStringView(*member).trimmed().isEmpty())
            facts.flags |= flag;
    }
    return facts;
}
