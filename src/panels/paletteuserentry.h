#pragma once

#include <QMetaType>
#include <QString>

// One of the user's own palette entries: a library symbol with the fields a placement fills in.
// Entries are told apart by label.
struct PaletteUserEntry
{
    QString label;
    QString libId;
    QString cls;
    QString refdesPrefix;
    QString value;
    QString footprint;
    QString mpn;
    QString description;
    QString datasheet;

    bool operator==(const PaletteUserEntry&) const = default;
};

Q_DECLARE_METATYPE(PaletteUserEntry)

// A compact JSON object of all nine fields as strings (empty ones included), keys sorted.
QString paletteUserEntryToJson(const PaletteUserEntry& entry);
// Never fails: a text that is not a JSON object, and members that are missing or not strings,
// give empty fields.
PaletteUserEntry paletteUserEntryFromJson(const QString& text);
