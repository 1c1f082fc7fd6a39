#include "symbols/sheetbomcsv.h"

#include <cmath>

#include "model/bomcsv.h"
#include "model/documenttext.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "symbols/custompartstore.h"

namespace {

// Scene units to the nearest tenth, in at most six significant digits ("1234.6", "-7", "80").
QString sheetCoordinate(double value)
{
    const double r = std::round(value * 10.0) / 10.0 + 0.0; // + 0.0 turns -0 into 0
    return QString::number(r, 'g', 6);
}

} // namespace

bool exportSheetBomCsv(const Project& project, const QString& path, QString* error)
{
    if (path.trimmed().isEmpty()) {
        if (error)
            *error = QStringLiteral("Sheet BOM path is empty");
        return false;
    }

    // Like every file, it holds no text longer than a document may.
    if (QString problem = documentTextProblem(project); !problem.isEmpty()) {
        if (error)
            *error = QStringLiteral("Cannot write sheet BOM '%1': %2").arg(path, problem);
        return false;
    }

    QList<QStringList> rows;
    rows.reserve(project.components.size());
    for (const Component& c : project.components) {
        if (c.refdes.trimmed().isEmpty())
            continue;
        const BomMeta meta = project.bomMeta.value(componentBomKey(c));
        QString mpn = c.ownMpn.trimmed();
        if (mpn.isEmpty())
            mpn = componentSymbolName(c).trimmed();
        // A part number the store knows stands; otherwise a part with its own number, on a stock
        // symbol or with no number but its symbol's name shows the BOM entry's number.
        const bool stored = project.partStore && project.partStore->contains(mpn);
        if (!stored && (c.hasOwnMpn() || usesStockLibrarySymbol(c) || c.ownMpn.trimmed().isEmpty()))
            mpn = realMpn(c, QString(), project.bomMeta);
        rows.append({csvField(c.refdes), csvField(c.cls), csvField(c.valueNull ? QString() : c.value), csvField(mpn),
                     csvField(c.symbolRef), csvField(meta.storageLibrary), csvField(meta.footprint),
                     csvField(meta.description), csvField(meta.datasheet), csvField(meta.manufacturerId),
                     csvField(meta.website), sheetCoordinate(c.xy.x()), sheetCoordinate(c.xy.y()),
                     QString::number(c.rotation), c.mirrored ? QStringLiteral("1") : QStringLiteral("0")});
    }
    return writeCsvAtomically(path, sheetBomHeader, rows, QStringLiteral("Cannot open sheet BOM '%1' for write: %2"),
                              QStringLiteral("Sheet BOM commit failed: %1"), error);
}
