/*
 * Turns a palette entry into JSON text and back. Both directions walk one table that pairs each
 * key with a member pointer, so a field is written and read under the same name.
 */
#include "paletteuserentry.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The JSON keys, one per field.
struct FieldKey
{
    const char* key;
    QString PaletteUserEntry::*field;
};

// A field without a row here is not written and comes back empty.
constexpr FieldKey fieldKeys[] = {
    {"label", &PaletteUserEntry::label},
    {"libId", &PaletteUserEntry::libId},
    {"cls", &PaletteUserEntry::cls},
    {"refdesPrefix", &PaletteUserEntry::refdesPrefix},
    {"value", &PaletteUserEntry::value},
    {"footprint", &PaletteUserEntry::footprint},
    {"mpn", &PaletteUserEntry::mpn},
    {"description", &PaletteUserEntry::description},
    {"datasheet", &PaletteUserEntry::datasheet},
};

} // namespace

QString paletteUserEntryToJson(const PaletteUserEntry& entry)
{
    // QJsonObject keeps its keys sorted, so the members come out in key order.
    QJsonObject object;
    for (const FieldKey& f : fieldKeys)
        object.insert(QLatin1StringView(f.key), entry.*f.field);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

PaletteUserEntry paletteUserEntryFromJson(const QString& text)
{
    // For a text that is not a JSON object this is an empty object, so every lookup below gives an
    // empty string.
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    PaletteUserEntry entry;
    for (const FieldKey& f : fieldKeys)
        entry.*f.field = object.value(QLatin1StringView(f.key)).toString();
    return entry;
}
