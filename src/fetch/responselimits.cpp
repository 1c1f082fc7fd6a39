/*
 * Holds the size caps for fetched data, the wording for exceeding them, and the check that applies
 * them to ZIP entries. The messages take their numbers from the same functions as the checks, so
 * changing a cap changes its text too.
 */
#include "fetch/responselimits.h"

#include "model/zipreader.h"

qint64 responseCap(ResponseKind kind)
{
    // There is no default case, so compilers that warn about unhandled enum values point out a new
    // kind here. A value outside the enum gets a cap of 0.
    switch (kind) {
    case ResponseKind::ApiJson:
        return qint64(8) << 20;
    case ResponseKind::HtmlPage:
        return qint64(8) << 20;
    case ResponseKind::ZipBundle:
        return qint64(64) << 20;
    case ResponseKind::RenderedPage:
        return qint64(16) << 20;
    case ResponseKind::Datasheet:
        return qint64(64) << 20;
    case ResponseKind::SymbolLibrary:
        return qint64(8) << 20;
    case ResponseKind::Footprint:
        return qint64(4) << 20;
    }
    return 0;
}

QString responseKindName(ResponseKind kind)
{
    switch (kind) {
    case ResponseKind::ApiJson:
        return QStringLiteral("API JSON answer");
    case ResponseKind::HtmlPage:
        return QStringLiteral("HTML page");
    case ResponseKind::ZipBundle:
        return QStringLiteral("ZIP bundle");
    case ResponseKind::RenderedPage:
        return QStringLiteral("rendered page");
    case ResponseKind::Datasheet:
        return QStringLiteral("datasheet");
    case ResponseKind::SymbolLibrary:
        return QStringLiteral("symbol library");
    case ResponseKind::Footprint:
        return QStringLiteral("footprint");
    }
    return QString();
}

QString byteLimitText(qint64 bytes)
{
    // Picks the largest unit that divides evenly, so the text is always exact: 8388608 gives "8
    // MiB", 1572864 gives "1536 KiB" and 1500 gives "1500 bytes".
    if (bytes >= (qint64(1) << 20) && bytes % (qint64(1) << 20) == 0)
        return QStringLiteral("%1 MiB").arg(bytes >> 20);
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QStringLiteral("%1 KiB").arg(bytes >> 10);
    return QStringLiteral("%1 bytes").arg(bytes);
}

QString overCapText(ResponseKind kind)
{
    return QStringLiteral("%1 larger than the %2 limit").arg(responseKindName(kind), byteLimitText(responseCap(kind)));
}

QByteArray readZipEntryWithin(ZipReader& reader, const QString& name, ResponseKind kind, qint64* budget, QString* error)
{
    // The size comes from the archive's index, so an entry that is too large is turned down before
    // anything is inflated.
    const qint64 declared = reader.index().value(name).uncompressedSize;
    if (declared > responseCap(kind)) {
        if (error)
            *error = QStringLiteral("%1 inflates to %2 bytes, over the %3 limit for a %4")
                         .arg(name)
                         .arg(declared)
                         .arg(byteLimitText(responseCap(kind)), responseKindName(kind));
        return QByteArray();
    }
    // The budget is shared by the entries of a bundle: with 10 MiB left, a 12 MiB datasheet is
    // refused although its own cap is 64 MiB. A refusal leaves the budget untouched, so a smaller
    // entry may still fit.
    if (budget && declared > *budget) {
        if (error)
            *error = QStringLiteral("%1 would take the bundle past its %2 inflate limit")
                         .arg(name, byteLimitText(kBundleInflateBudget));
        return QByteArray();
    }
    // Charged before reading, so an entry whose read fails has still used its share.
    if (budget)
        *budget -= declared;
    return reader.read(name, error);
}
