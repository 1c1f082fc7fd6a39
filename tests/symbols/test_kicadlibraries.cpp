// Sweeps the KiCad symbol libraries installed by Debian's kicad-symbols package: every file must
// read without error, and no pin or shape of any symbol may be lost on the way.
#include "symbols/snode.h"
#include "symbols/symbolreader.h"
#include "symbols/symbolwriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Where the package installs its libraries. The tests below skip themselves when the files are not
// there.
const QString kicadSymbols = QStringLiteral("/usr/share/kicad/symbols");

// What one list of the plain tree holds directly, to be compared with the sizes of the reader's
// lists.
struct Counts
{
    int pins = 0;
    int shapes = 0;
};

// Looks at direct children only. A nested "symbol" list is not entered, so the content of a unit
// needs a call of its own and is never counted twice.
Counts countElements(const SNode& list)
{
    // Text counts as a shape because the reader keeps it among the primitives. A kind not listed
    // here is left out of the count, so the totals would disagree if the reader kept it.
    static const QStringList shapes = {"rectangle", "circle", "arc", "polyline", "text"};
    Counts c;
    for (const SNode& child : list.children) {
        if (child.kind != SNode::List)
            continue;
        const QString head = child.head();
        if (head == QLatin1StringView("pin"))
            ++c.pins;
        else if (shapes.contains(head))
            ++c.shapes;
    }
    return c;
}

// Unit and body style from a sub-symbol name "<name>_<unit>_<style>"; false when malformed.
bool unitOf(const QString& name, int& unit, int& style)
{
    // The symbol's own name may hold underscores, so unit and style are taken from the end:
    // "A_B_2_1" gives unit 2 and style 1. With fewer than three parts both flags stay false, and
    // the outputs must not be used.
    const QStringList parts = name.split(QLatin1Char('_'));
    bool okUnit = false, okStyle = false;
    if (parts.size() >= 3) {
        unit = parts[parts.size() - 2].toInt(&okUnit);
        style = parts.last().toInt(&okStyle);
    }
    return okUnit && okStyle;
}

// The writer keeps six significant digits; library coordinates have at most four decimals.
bool near(double a, double b)
{
    // The tolerance is relative above 1 and absolute below: 0.00005 for a = 50, 0.000001 for a =
    // 0.5. It follows the first argument, which the callers take from the original.
    return std::abs(a - b) <= 1e-6 * std::max(1.0, std::abs(a));
}

// Order counts: the same points listed the other way round are a difference.
bool samePoints(const QList<QPointF>& a, const QList<QPointF>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!near(a[i].x(), b[i].x()) || !near(a[i].y(), b[i].y()))
            return false;
    }
    return true;
}

// First difference between a symbol and its rewritten copy, or empty.
QString firstDifference(const SymbolDef& a, const SymbolDef& b)
{
    if (a.name != b.name)
        return QStringLiteral("name");
    if (a.description != b.description || a.keywords != b.keywords)
        return QStringLiteral("description or keywords");
    if (a.unitCount != b.unitCount || a.hasAlternateBodyStyle != b.hasAlternateBodyStyle)
        return QStringLiteral("unit count or body styles");
    if (a.power != b.power || a.pinNamesHidden != b.pinNamesHidden || a.pinNumbersHidden != b.pinNumbersHidden ||
        !near(a.pinNameOffset, b.pinNameOffset))
        return QStringLiteral("power or pin-name settings");
    // Pins are paired by their place in the list, so a changed order is reported as well. Names,
    // types and angles must match exactly; only positions, lengths and similar measures get the
    // tolerance of near.
    auto samePins = [](const QList<SymbolPin>& x, const QList<SymbolPin>& y) {
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i) {
            const SymbolPin& p = x[i];
            const SymbolPin& q = y[i];
            if (p.name != q.name || p.number != q.number || !near(p.x, q.x) || !near(p.y, q.y) || p.angle != q.angle ||
                !near(p.length, q.length) || p.electricalType != q.electricalType || p.shape != q.shape ||
                p.visible != q.visible)
                return false;
        }
        return true;
    };
    auto sameShapes = [](const QList<SymbolPrimitive>& x, const QList<SymbolPrimitive>& y) {
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i) {
            const SymbolPrimitive& p = x[i];
            const SymbolPrimitive& q = y[i];
            if (p.kind != q.kind || !samePoints(p.points, q.points) || !near(p.radius, q.radius) || p.text != q.text ||
                !near(p.textAngle, q.textAngle) || p.fillType != q.fillType)
                return false;
            // Stroke width is left out for text and where the original's is zero or less, so the
            // copy may hold another value there without being reported.
            if (p.kind != SymbolPrimitive::Text && p.strokeWidth > 0 && !near(p.strokeWidth, q.strokeWidth))
                return false;
        }
        return true;
    };
    if (!samePins(a.pins, b.pins))
        return QStringLiteral("flat pins");
    if (!sameShapes(a.primitives, b.primitives))
        return QStringLiteral("flat shapes");
    // The equal size checked here is what makes indexing both lists together valid in the loop
    // below.
    if (a.units.size() != b.units.size())
        return QStringLiteral("unit list");
    for (qsizetype i = 0; i < a.units.size(); ++i) {
        const SymbolUnit& u = a.units[i];
        const SymbolUnit& v = b.units[i];
        if (u.unit != v.unit || u.bodyStyle != v.bodyStyle || !samePins(u.pins, v.pins) ||
            !sameShapes(u.primitives, v.primitives))
            return QStringLiteral("unit %1_%2").arg(u.unit).arg(u.bodyStyle);
    }
    // Walks the fields of the original only: a field that exists just in the copy, or a changed
    // field order, is not reported.
    for (const QString& name : a.propertyOrder) {
        const SymbolProperty& p = a.properties[name];
        // A lookup with find tells a lost field from one that is there but holds default values.
        const auto it = b.properties.constFind(name);
        if (it == b.properties.constEnd())
            return QStringLiteral("field %1 lost").arg(name);
        const SymbolProperty& q = it.value();
        if (p.value != q.value || p.hidden != q.hidden || !near(p.x, q.x) || !near(p.y, q.y) ||
            !near(p.rotation, q.rotation) || p.justify != q.justify)
            return QStringLiteral("field %1").arg(name);
    }
    return QString();
}

} // namespace

// Reads each library twice, once with the symbol reader and once as a plain tree, and compares the
// counts symbol by symbol and unit by unit.
TEST(KiCadSymbolSet, EveryLibraryReadsWithNothingLost)
{
    if (!QDir(kicadSymbols).exists())
        GTEST_SKIP() << "KiCad symbol libraries are not installed (" << kicadSymbols.toStdString()
                     << " is missing; install the Debian package kicad-symbols)";
    const QFileInfoList files =
        QDir(kicadSymbols).entryInfoList({QStringLiteral("*.kicad_sym")}, QDir::Files, QDir::Name);
    // Without this an empty folder would pass, as the loop would have nothing to check.
    ASSERT_FALSE(files.isEmpty()) << "no .kicad_sym files in " << kicadSymbols.toStdString();

    int symbols = 0;
    int pins = 0;
    for (const QFileInfo& file : files) {
        const QString path = file.absoluteFilePath();
        SCOPED_TRACE(path.toStdString());
        SymbolMap map;
        QString error;
        ASSERT_TRUE(parseSymbolLibraryFile(path, map, &error)) << error.toStdString();
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();

        // The same file as a plain tree, counted independently of the reader.
        SNode root;
        ASSERT_TRUE(SNode::parseFile(path, root, &error)) << error.toStdString();
        // The root is a wrapper around the lists at the top of the file, so the library itself is
        // one level down.
        const SNode* lib = root.find("kicad_symbol_lib");
        ASSERT_NE(lib, nullptr);
        QSet<QString> names;
        for (const SNode* sym : lib->findAll("symbol")) {
            // Child 0 is the word "symbol", child 1 the name.
            const QString name = sym->child(1)->text;
            // Added before symbols that extend another are skipped, so the set covers them too and
            // its size can be compared with the map's. A set is used because a repeated name takes
            // one entry in the map as well.
            names.insert(name);
            // The reader's keys join the file's base name and the symbol's name: R in
            // Device.kicad_sym is "Device:R".
            const QString libId = file.completeBaseName() + QLatin1Char(':') + name;
            // Must come before the lookup with [], which would insert an empty symbol for an
            // unknown key and falsify the size check at the end.
            ASSERT_TRUE(map.contains(libId)) << libId.toStdString();
            const SymbolDef& def = map[libId];
            if (sym->find("extends"))
                continue; // inherited content is checked by the unit tests

            const Counts direct = countElements(*sym);
            // The flat lists should hold what stands directly in the symbol plus the units
            // numbered 0 or 1 in style 0 or 1. With one shape in X_0_1, two pins in X_1_1 and two
            // in X_2_1, that makes one shape and two pins; the pins of X_2_1 appear only in the
            // unit list.
            int flatPins = direct.pins;
            int flatShapes = direct.shapes;
            int unitIndex = 0;
            for (const SNode* sub : sym->findAll("symbol")) {
                int unit = 0, style = 0;
                // A malformed name does not advance unitIndex, so the reader is expected to have
                // made no unit for it.
                if (!unitOf(sub->child(1)->text, unit, style))
                    continue;
                // Fatal, because the next line indexes the list. Units are matched by order, so
                // the reader has to keep them as the file lists them.
                ASSERT_LT(unitIndex, def.units.size()) << libId.toStdString();
                const SymbolUnit& u = def.units[unitIndex++];
                const Counts inUnit = countElements(*sub);
                EXPECT_EQ(u.pins.size(), inUnit.pins) << libId.toStdString() << " unit " << unit;
                EXPECT_EQ(u.primitives.size(), inUnit.shapes) << libId.toStdString() << " unit " << unit;
                if ((unit == 0 || unit == 1) && (style == 0 || style == 1)) {
                    flatPins += inUnit.pins;
                    flatShapes += inUnit.shapes;
                }
            }
            // Catches units the reader has beyond those in the file.
            EXPECT_EQ(unitIndex, def.units.size()) << libId.toStdString();
            EXPECT_EQ(def.pins.size(), flatPins) << libId.toStdString();
            EXPECT_EQ(def.primitives.size(), flatShapes) << libId.toStdString();
            for (const SymbolUnit& u : def.units)
                pins += int(u.pins.size());
        }
        EXPECT_EQ(map.size(), names.size());
        symbols += int(map.size());
    }
    // These totals only go into the test report. The pin total leaves out symbols that extend
    // another, while the symbol total includes them.
    RecordProperty("symbols", symbols);
    RecordProperty("pins", pins);
    EXPECT_GT(symbols, 0);
}

TEST(KiCadSymbolSet, WellKnownSymbolsReadAsExpected)
{
    const QString device = kicadSymbols + QStringLiteral("/Device.kicad_sym");
    if (!QFileInfo::exists(device))
        GTEST_SKIP() << "KiCad symbol libraries are not installed (" << device.toStdString() << " is missing)";
    SymbolMap map;
    QString error;
    ASSERT_TRUE(parseSymbolLibraryFile(device, map, &error)) << error.toStdString();
    ASSERT_TRUE(map.contains("Device:R"));
    const SymbolDef& r = map["Device:R"];
    EXPECT_EQ(r.pins.size(), 2);
    EXPECT_EQ(r.properties["Reference"].value, "R");
    EXPECT_TRUE(r.properties["Footprint"].hidden);
    EXPECT_FALSE(r.properties["Value"].hidden);
    EXPECT_FALSE(r.boundingRect().isEmpty());
    EXPECT_FALSE(r.description.isEmpty());

    // An inherited symbol of the same file gets its parent's drawing.
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // Either pins or units are enough, so a purely graphic symbol passes. The failure is not
        // fatal, which lets one run name each symbol concerned.
        if (it->pins.isEmpty() && it->units.isEmpty())
            ADD_FAILURE() << it.key().toStdString() << " has neither pins nor units";
    }
}

// Every library written back whole and read again keeps every symbol, unit, pin, shape and
// field; the text balances (the reader accepts it) and carries no inheritance of its own.
TEST(KiCadSymbolSet, EveryLibraryRewritesWithoutLoss)
{
    if (!QDir(kicadSymbols).exists())
        GTEST_SKIP() << "KiCad symbol libraries are not installed (" << kicadSymbols.toStdString()
                     << " is missing; install the Debian package kicad-symbols)";
    const QFileInfoList files =
        QDir(kicadSymbols).entryInfoList({QStringLiteral("*.kicad_sym")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    for (const QFileInfo& file : files) {
        SCOPED_TRACE(file.fileName().toStdString());
        SymbolMap original;
        QString error;
        ASSERT_TRUE(parseSymbolLibraryFile(file.absoluteFilePath(), original, &error)) << error.toStdString();
        // The copy keeps the file's name because the keys are built from it; under another name no
        // key would match the original's.
        const QString copyPath = out.filePath(file.fileName());
        ASSERT_TRUE(SymbolWriter::writeLibrary(original, file.completeBaseName(), copyPath, &error))
            << error.toStdString();
        SymbolMap copy;
        ASSERT_TRUE(parseSymbolLibraryFile(copyPath, copy, &error)) << error.toStdString();
        // Fatal, so that the lookups in the copy below cannot hit a missing key and compare
        // against an empty symbol.
        ASSERT_EQ(copy.keys(), original.keys());
        for (auto it = original.cbegin(); it != original.cend(); ++it) {
            const QString difference = firstDifference(it.value(), copy[it.key()]);
            EXPECT_TRUE(difference.isEmpty()) << it.key().toStdString() << ": " << difference.toStdString();
        }
        // The reader resolves inheritance itself, so only the plain tree can show whether an
        // "extends" was written.
        SNode root;
        ASSERT_TRUE(SNode::parseFile(copyPath, root, &error)) << error.toStdString();
        // Guards the access to the first child below and shows that the text holds a single
        // top-level list.
        ASSERT_EQ(root.children.size(), 1);
        for (const SNode* sym : root.children[0].findAll("symbol"))
            EXPECT_EQ(sym->find("extends"), nullptr);
        // Removed at once, so the temporary folder holds one library at a time rather than a copy
        // of the whole set.
        QFile::remove(copyPath);
    }
}
