// Sweeps the KiCad symbol libraries installed by Debian's kicad-symbols package: every file must
// read without error, and no pin or shape of any symbol may be lost on the way.
#include "symbols/snode.h"
#include "symbols/symbolreader.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

namespace {

const QString kicadSymbols = QStringLiteral("/usr/share/kicad/symbols");

struct Counts
{
    int pins = 0;
    int shapes = 0;
};

Counts countElements(const SNode& list)
{
    static const QStringList shapes = { "rectangle", "circle", "arc", "polyline", "text" };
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
    const QStringList parts = name.split(QLatin1Char('_'));
    bool okUnit = false, okStyle = false;
    if (parts.size() >= 3) {
        unit = parts[parts.size() - 2].toInt(&okUnit);
        style = parts.last().toInt(&okStyle);
    }
    return okUnit && okStyle;
}

} // namespace

TEST(KiCadSymbolSet, EveryLibraryReadsWithNothingLost)
{
    if (!QDir(kicadSymbols).exists())
        GTEST_SKIP() << "KiCad symbol libraries are not installed (" << kicadSymbols.toStdString()
                     << " is missing; install the Debian package kicad-symbols)";
    const QFileInfoList files = QDir(kicadSymbols).entryInfoList({ QStringLiteral("*.kicad_sym") }, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty()) << "no .kicad_sym files in " << kicadSymbols.toStdString();

    int symbols = 0;
    int pins = 0;
    for (const QFileInfo& file : files) {
        const QString path = file.absoluteFilePath();
        SCOPED_TRACE(path.toStdString());
        SymbolMap map;
        QString error;
        ASSERT_TRUE(parseSymbolLibraryFile(path, map, error)) << error.toStdString();
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();

        // The same file as a plain tree, counted independently of the reader.
        SNode root;
        ASSERT_TRUE(SNode::parseFile(path, root, error)) << error.toStdString();
        const SNode* lib = root.find("kicad_symbol_lib");
        ASSERT_NE(lib, nullptr);
        QSet<QString> names;
        for (const SNode* sym : lib->findAll("symbol")) {
            const QString name = sym->child(1)->text;
            names.insert(name);
            const QString libId = file.completeBaseName() + QLatin1Char(':') + name;
            ASSERT_TRUE(map.contains(libId)) << libId.toStdString();
            const SymbolDef& def = map[libId];
            if (sym->find("extends"))
                continue; // inherited content is checked by the unit tests

            const Counts direct = countElements(*sym);
            int flatPins = direct.pins;
            int flatShapes = direct.shapes;
            int unitIndex = 0;
            for (const SNode* sub : sym->findAll("symbol")) {
                int unit = 0, style = 0;
                if (!unitOf(sub->child(1)->text, unit, style))
                    continue;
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
            EXPECT_EQ(unitIndex, def.units.size()) << libId.toStdString();
            EXPECT_EQ(def.pins.size(), flatPins) << libId.toStdString();
            EXPECT_EQ(def.primitives.size(), flatShapes) << libId.toStdString();
            for (const SymbolUnit& u : def.units)
                pins += int(u.pins.size());
        }
        EXPECT_EQ(map.size(), names.size());
        symbols += int(map.size());
    }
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
    ASSERT_TRUE(parseSymbolLibraryFile(device, map, error)) << error.toStdString();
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
        if (it->pins.isEmpty() && it->units.isEmpty())
            ADD_FAILURE() << it.key().toStdString() << " has neither pins nor units";
    }
}
