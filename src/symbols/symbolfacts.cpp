#include "symbols/symbolfacts.h"

#include "symbols/symbolfields.h"

namespace {

bool holdsText(const SymbolDef& symbol, QLatin1StringView field)
{
    const auto it = symbol.properties.constFind(field);
    return it != symbol.properties.constEnd() && !QStringView(it->value).trimmed().isEmpty();
}

} // namespace

RecordFacts symbolRecordFacts(const SymbolDef& symbol, RecordFactsTexts& texts)
{
    texts.texts[1] = symbolPartNumber(symbol);
    RecordFacts facts;
    facts.texts = {QStringView(symbol.sourceFile), QStringView(texts.texts[1])};
    if (!copiedFrom(symbol).isEmpty())
        facts.flags |= SymbolFacts::Copy;
    if (isMadeFromPins(symbol))
        facts.flags |= SymbolFacts::MadeFromPins;
    const std::pair<QLatin1StringView, SymbolFacts::Flag> fields[] = {
        {QLatin1StringView("Footprint"), SymbolFacts::Footprint},
        {QLatin1StringView("Datasheet"), SymbolFacts::Datasheet},
        {QLatin1StringView("Mfr ID"), SymbolFacts::MfrId},
        {QLatin1StringView("Website"), SymbolFacts::Website},
    };
    for (const auto& [field, flag] : fields) {
        if (holdsText(symbol, field))
            facts.flags |= flag;
    }
    return facts;
}
