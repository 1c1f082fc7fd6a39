/*
 * Checks that a symbol survives being written and read again. The first symbol of the input
 * library is written out, the output file is parsed afresh, and the two definitions are compared
 * step by step: name, primitive kinds, pin count, pin numbers, pin angles. The first difference
 * ends the run with status 3, while a failure to read, write or reread ends it with 2.
 */
#include "cli/rewritesymbolmode.h"
#include "cli/modeoutput.h"

#include "model/libid.h"
#include "model/partkeys.h"
#include "symbols/symbolreader.h"
#include "symbols/symbolwriter.h"

#include <QByteArray>
#include <QMap>
#include <QSet>

#include <cstdio>

namespace {

void out(const QString& text)
{
    writeModeLine(stdout, text);
}
void err(const QString& text)
{
    writeModeLine(stderr, text);
}

// Duplicate numbers collapse: pins 1, 1, 2 give the set {1, 2}. The caller therefore compares the
// pin counts as well.
QSet<QString> pinNumberSet(const SymbolDef& symbol)
{
    QSet<QString> numbers;
    for (const SymbolPin& pin : symbol.pins)
        numbers.insert(pin.number);
    return numbers;
}

// A later pin with the same number overrides an earlier one.
QMap<QString, int> pinRotations(const SymbolDef& symbol)
{
    QMap<QString, int> rotations;
    for (const SymbolPin& pin : symbol.pins)
        rotations.insert(pin.number, pin.angle);
    return rotations;
}

// An id without a nickname falls back to the custom library's.
QString libraryNickname(const QString& libId)
{
    const LibId id = LibId::parse(libId);
    return id.hasNickname() ? id.nickname() : customLibraryNickname;
}

} // namespace

QMap<int, int> primitiveKindHistogram(const SymbolDef& symbol)
{
    QMap<int, int> histogram;
    // A missing key starts at 0, so the map holds just the kinds that occur, and two maps are
    // equal exactly when every kind has the same count.
    for (const SymbolPrimitive& primitive : symbol.primitives)
        ++histogram[primitive.kind];
    return histogram;
}

int runRewriteSymbol(const QString& inPath, const QString& outPath)
{
    SymbolMap source;
    QString error;
    if (!parseSymbolLibraryFile(inPath, source, &error)) {
        err(QStringLiteral("rewrite: load failed: ") + error);
        return 2;
    }
    if (source.isEmpty()) {
        err(QStringLiteral("rewrite: no symbols in ") + inPath);
        return 2;
    }
    // Refers into source, which must stay unchanged while src is in use.
    const SymbolDef& src = source.first();

    if (!SymbolWriter::writeSymbolFile(src, libraryNickname(src.libId), outPath, &error)) {
        err(QStringLiteral("rewrite: write failed: ") + error);
        return 2;
    }

    // A separate map, so that the comparison sees what the written file holds and not what was
    // loaded before.
    SymbolMap reloaded;
    if (!parseSymbolLibraryFile(outPath, reloaded, &error)) {
        err(QStringLiteral("rewrite: reload failed: ") + error);
        return 2;
    }
    if (reloaded.isEmpty()) {
        err(QStringLiteral("rewrite: reload produced no symbols"));
        return 2;
    }
    const SymbolDef& dst = reloaded.first();

    // Printed once the file could be read back. The comparison follows, so these lines also appear
    // ahead of a status of 3.
    out(QStringLiteral("rewrite OK: ") + inPath + QStringLiteral(" -> ") + outPath);
    out(QStringLiteral("  name:       src=") + src.name + QStringLiteral(" dst=") + dst.name);
    out(QStringLiteral("  primitives: src=") + QString::number(src.primitives.size()) + QStringLiteral(" dst=") +
        QString::number(dst.primitives.size()));
    out(QStringLiteral("  pins:       src=") + QString::number(src.pins.size()) + QStringLiteral(" dst=") +
        QString::number(dst.pins.size()));

    if (src.name != dst.name)
        return 3;
    const QMap<int, int> srcKinds = primitiveKindHistogram(src);
    const QMap<int, int> dstKinds = primitiveKindHistogram(dst);
    if (srcKinds != dstKinds) {
        err(QStringLiteral("rewrite FAILED: primitive kind drift"));
        for (auto it = srcKinds.constBegin(); it != srcKinds.constEnd(); ++it)
            err(QStringLiteral("  src kind %1 count %2").arg(it.key()).arg(it.value()));
        for (auto it = dstKinds.constBegin(); it != dstKinds.constEnd(); ++it)
            err(QStringLiteral("  dst kind %1 count %2").arg(it.key()).arg(it.value()));
        return 3;
    }
    if (src.pins.size() != dst.pins.size()) {
        err(QStringLiteral("rewrite FAILED: pin count drift"));
        return 3;
    }
    const QSet<QString> srcNumbers = pinNumberSet(src);
    if (srcNumbers != pinNumberSet(dst)) {
        err(QStringLiteral("rewrite FAILED: pin number set drift"));
        return 3;
    }
    if (pinRotations(src) != pinRotations(dst)) {
        err(QStringLiteral("rewrite FAILED: pin rotation drift"));
        return 3;
    }

    // Kind 1 is what the report calls rectangles. The histograms are equal by now, so both numbers
    // agree and the "==" is fixed text.
    const int srcRects = srcKinds.value(1, 0);
    const int dstRects = dstKinds.value(1, 0);
    out(QStringLiteral("  rectangles: %1 == %2 OK").arg(srcRects).arg(dstRects));
    out(QStringLiteral("  pin numbers: %1 match").arg(srcNumbers.size()));
    out(QStringLiteral("  pin rotations: identical"));
    return 0;
}
