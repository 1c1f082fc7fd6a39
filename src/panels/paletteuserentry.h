#pragma once

#include <QMetaType>
#include <QString>

// One of the user's own palette entries: a library symbol with the fields a placement fills in.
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
