// BOMs that people have, through the road of File > Import > BOM (CSV): staging accepted as it
// opens, landed into an empty sheet and into a sheet that already holds parts, exported to
// KiCad 8 and read back with the format's own rules.

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QStatusBar>
#include <QTest>

#include <array>
#include <cmath>

#include "bom/bomimporterdialog.h"
#include "helpers_dialogs.h"
#include "helpers_window.h"
#include "io/helpers_altium.h"
#include "io/helpers_kicad.h"
#include "mainwindow/bomstagingcontroller.h"
#include "mainwindow/importdestinationdialog.h"
#include "mainwindow/mainwindow.h"
#include "model/bomcsv.h"
#include "model/project.h"
#include "panels/bommodel.h"
#include "session/importlanding.h"
#include "symbols/configfolder.h"
#include "symbols/symbollibrary.h"

namespace {

const QString kInstalledSymbols = QStringLiteral("/usr/share/kicad/symbols");

// What one row of a BOM file says about each reference it lists.
struct RowData
{
    QString value;
    QString footprint;
    QString mpn;
};

// Where a file keeps its columns, as a person reads the file (-1: none).
struct BomFile
{
    const char* name;
    int reference;
    int value;
    int footprint;
    int mpn;
    // Without a value column: the values a part's own description gives it ("MPN=value;...").
    const char* describedValues = "";
};

// The test's own reading of a CSV line: commas outside double quotes separate fields.
QStringList csvFields(const QString& line)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar ch = line.at(i);
        if (quoted && ch == QLatin1Char('"') && i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"')) {
            field += ch;
            ++i;
        } else if (ch == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (ch == QLatin1Char(',') && !quoted) {
            fields << field;
            field.clear();
        } else {
            field += ch;
        }
    }
    fields << field;
    return fields;
}

// "C1, C2", "R1;R2", "H1-H4": every reference a cell lists.
QStringList referencesIn(const QString& cell)
{
    static const QRegularExpression range(QStringLiteral("^([A-Z]+)(\\d+)-([A-Z]+)(\\d+)$"));
    QStringList out;
    for (const QString& token : cell.split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = range.match(token);
        if (!m.hasMatch()) {
            out << token;
            continue;
        }
        for (int n = m.captured(2).toInt(); n <= m.captured(4).toInt(); ++n)
            out << m.captured(1) + QString::number(n);
    }
    return out;
}

QMap<QString, RowData> expectedParts(const BomFile& bom, const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const auto at = [](const QStringList& fields, int column) {
        return column >= 0 && column < fields.size() ? fields.at(column).trimmed() : QString();
    };
    QMap<QString, RowData> parts;
    for (const QString& line : lines.mid(1)) {
        const QStringList fields = csvFields(line);
        QString mpn = at(fields, bom.mpn);
        if (mpn == QLatin1String("N/A"))
            mpn.clear();
        for (const QString& reference : referencesIn(at(fields, bom.reference)))
            parts.insert(reference, {at(fields, bom.value), at(fields, bom.footprint), mpn});
    }
    return parts;
}

// Reference -> field name -> text of every placed symbol of a written schematic.
QMap<QString, QMap<QString, QString>> placedFields(const SNode& root)
{
    QMap<QString, QMap<QString, QString>> out;
    for (const SNode* symbol : childrenNamed(root, "symbol")) {
        QMap<QString, QString> fields;
        for (const SNode* property : childrenNamed(*symbol, "property")) {
            if (property->children.size() >= 3)
                fields.insert(property->children.at(1).text, property->children.at(2).text);
        }
        out.insert(fields.value(QStringLiteral("Reference")), fields);
    }
    return out;
}

bool onGrid(double mm)
{
    const double steps = mm / 1.27;
    return std::abs(steps - std::round(steps)) < 1e-6;
}

class BomRoadTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (!QFileInfo(kInstalledSymbols + QStringLiteral("/Device.kicad_sym")).isFile())
            GTEST_SKIP() << "KiCad's symbol libraries are not installed";
        // KiCad's own installed libraries, read-only, as a user has them.
        overrideSystemSymbolFolders({kInstalledSymbols});
        createWindow();
    }

    Project* project() const { return window->session().project(); }

    // Imports the file as File > Import > BOM (CSV) does, accepting the staging dialog as it
    // opens (with the symbols `symbols` names picked as a user picks them in the staging table,
    // reference -> lib id) and merging into the first sheet.
    void importAsTheMenuDoes(const QString& path, const QMap<QString, QString>& symbols = {})
    {
        DialogAnswerer answers;
        answers
            .then([&symbols](QWidget* w) {
                auto* dialog = qobject_cast<BomImporterDialog*>(w);
                ASSERT_NE(dialog, nullptr);
                for (int row = 0; row < dialog->currentRows().size(); ++row) {
                    const QString ref = dialog->currentRows().at(row).reference;
                    if (symbols.contains(ref))
                        dialog->setRowSymbol(row, symbols.value(ref));
                }
                auto* import = dialog->findChild<QPushButton*>("importButton");
                // No provider is configured: every row resolves as the dialog opens.
                QStringList unresolved;
                for (const StagedBomRow& row : dialog->currentRows()) {
                    if (!row.statusOk)
                        unresolved << row.reference + QStringLiteral(": ") + row.status;
                }
                EXPECT_TRUE(unresolved.isEmpty()) << unresolved.join(QLatin1Char('\n')).toStdString();
                EXPECT_TRUE(import->isEnabled());
                QTest::mouseClick(import, Qt::LeftButton);
            })
            .then([](QWidget* w) {
                auto* dialog = qobject_cast<ImportDestinationDialog*>(w);
                ASSERT_NE(dialog, nullptr);
                dialog->mergeButton()->setChecked(true);
                dialog->accept();
            });
        QString error;
        ASSERT_EQ(window->bomStaging().importBomFile(path, &error), ImportOutcome::Done) << error.toStdString();
        EXPECT_EQ(answers.pending(), 0) << answers.seen().join('\n').toStdString();
    }

    QString exportSheet()
    {
        const QString out = isolated->root() + QStringLiteral("/export");
        QDir(out).removeRecursively();
        QString error;
        EXPECT_TRUE(window->session().exportKicad(out, QStringLiteral("board"), &error)) << error.toStdString();
        return out + QStringLiteral("/board.kicad_sch");
    }
};

TEST_F(BomRoadTest, RealBomsLandAsTheirRowsSay)
{
    const BomFile files[] = {
        {"kicad8_interf_u.csv", 0, 1, 3, -1},
        {"kicad8_pic_programmer.csv", 0, 1, 3, -1},
        {"distributor_cart.csv", 6, -1, -1, 2,
         "RC0603FR-0710KL=10k;RC0603FR-074K7L=4.7k;GRM188R71C104KA01D=100nF;GRM21BR61E106KA73L=10uF"},
        {"grouped_cells.csv", 1, 0, 2, 4},
        {"layout_sheet.csv", 0, 2, 6, 3},
        {"layout_grouped.csv", 0, 1, 2, 3},
        {"layout_pipeline.csv", 0, 2, 4, 5},
        // A synth module of 86 references (94 symbols with the units of its quad op amp and quad
        // NAND gate): more than an A4 frame holds.
        {"kicad8_synth_vcf.csv", 0, 1, 3, -1},
    };
    for (const BomFile& bom : files) {
        for (const bool holdsParts : {false, true}) {
            SCOPED_TRACE(std::string(bom.name) + (holdsParts ? " into a sheet with parts" : " into an empty sheet"));
            const QString path = QStringLiteral(KELVORA_TEST_DATA "/boms/") + QString::fromLatin1(bom.name);
            const QMap<QString, RowData> expected = expectedParts(bom, path);
            ASSERT_FALSE(expected.isEmpty());

            window->session().newProject();
            QStringList before;
            if (holdsParts) {
                // Two resistors where an import would be packed first.
                const SymbolLibrary& library = *window->session().library();
                for (const auto& [ref, xy] : {std::pair{"R900", QPointF(381, 381)}, {"R901", QPointF(508, 381)}}) {
                    Component r = placedComponent(library, QStringLiteral("Device:R"), QString::fromLatin1(ref), xy, 0,
                                                  false, QStringLiteral("resistor"));
                    r.value = QStringLiteral("1M");
                    project()->components.append(r);
                    before << r.refdes;
                }
            }
            importAsTheMenuDoes(path);
            // One reference per part: the units of a part (LM358's two amplifiers and supply) share it.
            QSet<QString> references;
            for (const Component& c : project()->components)
                references.insert(c.refdes);
            ASSERT_EQ(references.size(), expected.size() + before.size());

            const QString written = exportSheet();
            const SNode file = parseKicadFile(written);
            const SNode* sch = file.find("kicad_sch");
            ASSERT_NE(sch, nullptr);
            const SNode& root = *sch;
            const QMap<QString, QMap<QString, QString>> fields = placedFields(root);
            // Every reference carries exactly its own row's value, footprint and MPN.
            for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
                SCOPED_TRACE(it.key().toStdString());
                ASSERT_TRUE(fields.contains(it.key()));
                const QMap<QString, QString>& f = fields.value(it.key());
                if (bom.value >= 0) {
                    EXPECT_EQ(f.value(QStringLiteral("Value")), it->value);
                } else {
                    // No value column: the part's own description or number names it.
                    QString own = it->mpn;
                    for (const QString& pair : QString::fromLatin1(bom.describedValues).split(QLatin1Char(';'))) {
                        if (pair.section(QLatin1Char('='), 0, 0) == it->mpn)
                            own = pair.section(QLatin1Char('='), 1);
                    }
                    EXPECT_EQ(f.value(QStringLiteral("Value")), own);
                }
                EXPECT_EQ(f.value(QStringLiteral("Footprint")), it->footprint);
                EXPECT_EQ(f.value(QStringLiteral("MPN")), it->mpn);
            }

            const KicadFileView view = readKicadFileView(written);
            // The paper the file names holds every part: an A4 page grows to A3 when the parts
            // need it, and the window says so.
            const QRectF paper = view.paper == QLatin1String("A3") ? QRectF(0, 0, 420, 297) : QRectF(0, 0, 297, 210);
            EXPECT_TRUE(view.paper == QLatin1String("A4") || view.paper == QLatin1String("A3"))
                << view.paper.toStdString();
            const QString status = window->statusBar()->currentMessage();
            EXPECT_EQ(status.contains(QStringLiteral("A3")), view.paper == QLatin1String("A3")) << status.toStdString();
            EXPECT_FALSE(status.contains(QStringLiteral("outside"))) << status.toStdString();
            // Every pin on KiCad's connection grid, inside the page.
            QMap<QString, QRectF> extents;
            for (const KicadFilePin& pin : view.pins) {
                EXPECT_TRUE(onGrid(pin.at.x()) && onGrid(pin.at.y()))
                    << pin.reference.toStdString() << "/" << pin.number.toStdString() << " at " << pin.at.x() << ","
                    << pin.at.y();
                EXPECT_TRUE(paper.contains(pin.at)) << pin.reference.toStdString() << "/" << pin.number.toStdString()
                                                    << " at " << pin.at.x() << "," << pin.at.y();
                QRectF& e = extents[pin.reference];
                const QRectF point(pin.at, QSizeF(1e-6, 1e-6));
                e = e.isNull() ? point : e.united(point);
            }
            for (const SNode* symbol : childrenNamed(root, "symbol")) {
                const SNode* at = symbol->find("at");
                ASSERT_NE(at, nullptr);
                const double x = at->children.at(1).text.toDouble();
                const double y = at->children.at(2).text.toDouble();
                EXPECT_TRUE(onGrid(x) && onGrid(y)) << x << "," << y;
                EXPECT_TRUE(paper.contains(QPointF(x, y))) << x << "," << y;
            }
            // No two parts share room: their pins' extents stay apart by a grid step.
            const QStringList refs = extents.keys();
            for (int a = 0; a < refs.size(); ++a) {
                for (int b = a + 1; b < refs.size(); ++b) {
                    const QRectF ra = extents.value(refs.at(a)).adjusted(-0.635, -0.635, 0.635, 0.635);
                    EXPECT_FALSE(ra.intersects(extents.value(refs.at(b))))
                        << refs.at(a).toStdString() << " and " << refs.at(b).toStdString();
                }
            }
            // Nothing was wired, so KiCad finds every pin on a net of its own.
            for (const QStringList& group : kicadFilePartition(view))
                EXPECT_EQ(group.size(), 1) << group.join(QLatin1Char(' ')).toStdString();
            EXPECT_TRUE(fileJoinsAs(view, projectPartition(*project())));
        }
    }
}

// The names of the symbols a KiCad symbol library file defines.
QSet<QString> symbolNamesOf(const QString& path)
{
    QSet<QString> names;
    const SNode file = parseKicadFile(path);
    if (const SNode* lib = file.find("kicad_symbol_lib")) {
        for (const SNode* symbol : childrenNamed(*lib, "symbol")) {
            if (symbol->children.size() >= 2)
                names.insert(symbol->children.at(1).text);
        }
    }
    return names;
}

TEST_F(BomRoadTest, PartsKicadHasNoGenericSymbolForLandOnRealSymbols)
{
    struct Case
    {
        const char* name;
        // Reference -> the lib id it must be written with.
        std::initializer_list<std::pair<const char*, const char*>> libIds;
        // A column the BOM carries as a part's field: reference, field name, text.
        std::initializer_list<std::array<const char*, 3>> fields = {};
    };
    const QString distributorBoms = QStringLiteral(KELVORA_SOURCE_DIR "/tests/bom/data/");
    const Case cases[] = {
        // An IC, an op amp or a relay that no KiCad symbol is named after lands on the program's
        // generic symbol, made in the user's symbols folder.
        {"generic_classes_sheet.csv",
         {{"U1", "kelvora_generic:IC"},
          // "LMV358IDR" is KiCad's "LMV358" in a package of its own.
          {"U2", "Amplifier_Operational:LMV358"},
          {"K1", "kelvora_generic:Relay_SPDT"},
          {"R1", "Device:R"}}},
        // KiCad 8's own export: the classes come from the reference letters.
        {"generic_classes_kicad8.csv",
         {{"U1", "kelvora_generic:IC"},
          {"K1", "kelvora_generic:Relay_SPDT"},
          {"K2", "kelvora_generic:Relay_SPDT"},
          {"R1", "Device:R"}}},
        // A DigiKey BOM, its references under "Customer Reference": parts KiCad has a symbol of
        // land on it, the rest on one with all their pins; DigiKey's own columns are fields.
        {"digikey_motor.bom.csv",
         {{"U1", "MCU_Microchip_ATmega:ATmega32U4-A"},
          {"U2", "Regulator_Linear:MIC5219-5.0YM5"},
          {"Q1", "Device:Crystal"},
          {"J1", "Connector:USB_B_Micro"},
          {"J2", "Connector_Generic:Conn_01x05"},
          {"J3", "Connector_Generic:Conn_01x05"},
          {"J4", "Connector_Generic:Conn_01x06"},
          {"J5", "Connector_Generic:Conn_01x02"},
          {"D1", "Device:D_Zener"},
          {"D2", "Device:D_Zener"},
          {"S1", "Switch:SW_Push"},
          {"C1", "Device:C"},
          {"C2", "Device:C"},
          {"C3", "Device:C"},
          {"C4", "Device:C"},
          {"R1", "Device:R"}},
         {{"U1", "Digi-Key Part Number", "ATMEGA32U4-AUR-ND"}, {"U2", "Alternate Source", "MIC5219-5.0YM5"}}},
        {"jlcpcb_esp32.bom.csv",
         {{"U1", "RF_Module:ESP32-WROOM-32"},
          {"U2", "Regulator_Linear:AMS1117-3.3"},
          {"U3", "kelvora_generic:IC_6pins"},
          {"U4", "kelvora_generic:IC_24pins"},
          {"J1", "Connector:USB_C_Receptacle_USB2.0"},
          {"J2", "Connector:USB_C_Receptacle_USB2.0"},
          {"C1", "Device:C_Polarized"},
          {"C2", "Device:C_Polarized"},
          {"C3", "Device:C_Polarized"},
          {"CE4", "Device:C_Polarized"},
          {"C5", "Device:C"},
          {"C6", "Device:C"},
          {"TH2", "Device:Thermistor_NTC"},
          {"Q1", "Device:Q_Dual_NMOS_S1G1D2S2G2D1"},
          {"R1", "Device:R"},
          {"R2", "Device:R"}},
         {{"TH2", "LCSC Part #", "C77131"}}},
    };
    QMap<QString, QSet<QString>> installedNames;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->session().newProject();
        QString path = QStringLiteral(KELVORA_TEST_DATA "/boms/") + QString::fromLatin1(c.name);
        if (!QFileInfo::exists(path))
            path = distributorBoms + QString::fromLatin1(c.name);
        // Twice: the second import finds the symbols the first one made and reuses them.
        importAsTheMenuDoes(path);
        importAsTheMenuDoes(path);

        const QString written = exportSheet();
        const KicadFileView view = readKicadFileView(written);
        const SNode file = parseKicadFile(written);
        const SNode* sch = file.find("kicad_sch");
        ASSERT_NE(sch, nullptr);
        QMap<QString, QString> libIdOf;
        for (const SNode* symbol : childrenNamed(*sch, "symbol")) {
            const SNode* libId = symbol->find("lib_id");
            ASSERT_TRUE(libId && libId->children.size() >= 2);
            for (const SNode* property : childrenNamed(*symbol, "property")) {
                if (property->children.size() >= 3 && property->children.at(1).text == QLatin1String("Reference"))
                    libIdOf.insert(property->children.at(2).text, libId->children.at(1).text);
            }
        }
        QSet<QString> expectedIds;
        for (const auto& [reference, libId] : c.libIds) {
            EXPECT_EQ(libIdOf.value(QString::fromLatin1(reference)), QString::fromLatin1(libId)) << reference;
            expectedIds.insert(QString::fromLatin1(libId));
        }
        const QMap<QString, QMap<QString, QString>> fields = placedFields(*sch);
        for (const auto& [reference, name, text] : c.fields) {
            EXPECT_EQ(fields.value(QString::fromLatin1(reference)).value(QString::fromLatin1(name)),
                      QString::fromLatin1(text))
                << reference << " " << name;
        }
        // The second import's parts (renamed) use the same symbols, not copies of them.
        for (const QString& libId : std::as_const(libIdOf))
            EXPECT_TRUE(expectedIds.contains(libId)) << libId.toStdString();
        QMap<QString, int> pinsOf;
        for (const KicadFilePin& pin : view.pins)
            ++pinsOf[pin.reference];

        const SymbolLibrary& library = *window->session().library();
        for (auto it = libIdOf.cbegin(); it != libIdOf.cend(); ++it) {
            SCOPED_TRACE(it.key().toStdString() + " " + it.value().toStdString());
            // A real symbol: drawn with pins and carried in the file.
            EXPECT_GE(pinsOf.value(it.key()), 2);
            EXPECT_TRUE(view.embeddedNames.contains(it.value()));
            const QString nickname = it.value().section(QLatin1Char(':'), 0, 0);
            const QString name = it.value().section(QLatin1Char(':'), 1);
            if (nickname == QLatin1String("kelvora_generic")) {
                // Made in the user's library, on disk, never among KiCad's files.
                const SymbolDef* made = library.find(it.value());
                ASSERT_NE(made, nullptr);
                EXPECT_FALSE(made->sourceFile.startsWith(kInstalledSymbols)) << made->sourceFile.toStdString();
                EXPECT_TRUE(symbolNamesOf(made->sourceFile).contains(name)) << made->sourceFile.toStdString();
                continue;
            }
            // Any other nickname is KiCad's, and its installed library has the name.
            if (!installedNames.contains(nickname))
                installedNames.insert(
                    nickname,
                    symbolNamesOf(kInstalledSymbols + QLatin1Char('/') + nickname + QStringLiteral(".kicad_sym")));
            EXPECT_TRUE(installedNames.value(nickname).contains(name));
        }
        // Nothing was wired: no pin joins another part's; only a part's own stacked pins (an
        // MCU's supply pins, a USB-C receptacle's pairs) are one node.
        for (const QStringList& group : kicadFilePartition(view)) {
            QSet<QString> parts;
            for (const QString& key : group)
                parts.insert(key.section(QLatin1Char('/'), 0, 0));
            EXPECT_EQ(parts.size(), 1) << group.join(QLatin1Char(' ')).toStdString();
        }
    }
}

// The units each placed symbol of a written schematic stands for, by reference, and its lib id.
struct PlacedUnits
{
    QString libId;
    QList<int> units;
};

QMap<QString, PlacedUnits> placedUnits(const SNode& root)
{
    QMap<QString, PlacedUnits> out;
    for (const SNode* symbol : childrenNamed(root, "symbol")) {
        QString reference;
        for (const SNode* property : childrenNamed(*symbol, "property")) {
            if (property->children.size() >= 3 && property->children.at(1).text == QLatin1String("Reference"))
                reference = property->children.at(2).text;
        }
        const SNode* libId = symbol->find("lib_id");
        const SNode* unit = symbol->find("unit");
        PlacedUnits& placed = out[reference];
        placed.libId = libId && libId->children.size() >= 2 ? libId->children.at(1).text : QString();
        placed.units.append(unit ? int(atomNumber(unit->child(1))) : 1);
    }
    for (PlacedUnits& placed : out)
        std::sort(placed.units.begin(), placed.units.end());
    return out;
}

// A real KiCad 8 BOM export of a small analog board: each part whose symbol has several units
// (TL072: two amplifiers and the supply; 74LVC2G17: two buffers) lands with all of them, under
// one reference and on one BOM line, side by side on the grid and clear of every other part, so
// that every pin of the part is on the sheet. The KiCad file holds one symbol per unit, each with
// its unit number and every pin at its connection point, and reads back as it was written.
TEST_F(BomRoadTest, EveryUnitOfAPartLands)
{
    struct Part
    {
        const char* reference;
        const char* libId;
        QList<int> units;
        int pins; // numbered 1 to this
    };
    const Part parts[] = {
        {"U1", "Amplifier_Operational:TL072", {1, 2, 3}, 8},
        {"U3", "74xGxx:74LVC2G17", {1, 2}, 6},
    };
    window->session().newProject();
    importAsTheMenuDoes(QStringLiteral(KELVORA_TEST_DATA "/boms/kicad8_analog.csv"));
    const Project& sheet = *project();

    for (const Part& part : parts) {
        SCOPED_TRACE(part.reference);
        QList<int> units;
        QSet<QString> pins;
        for (const Component& c : sheet.components) {
            if (c.refdes != QLatin1String(part.reference))
                continue;
            EXPECT_EQ(c.symbolRef, QString::fromLatin1(part.libId));
            units.append(c.unit);
            for (const ComponentPin& pin : c.pins)
                pins.insert(pin.number);
        }
        std::sort(units.begin(), units.end());
        EXPECT_EQ(units, part.units);
        QSet<QString> all;
        for (int n = 1; n <= part.pins; ++n)
            all.insert(QString::number(n));
        EXPECT_EQ(pins, all);
    }

    // One BOM line per part, counted once, in the panel and in the project's BOM file.
    BomModel bom;
    bom.setDocument(project());
    for (const Part& part : parts) {
        int lines = 0;
        for (const BomGroup& group : bom.groupList()) {
            const qsizetype listed = group.designators.count(QString::fromLatin1(part.reference));
            EXPECT_LE(listed, 1);
            if (listed == 1) {
                ++lines;
                EXPECT_EQ(group.quantity, group.designators.size());
            }
        }
        EXPECT_EQ(lines, 1) << part.reference;
    }
    const QStringList bomLines = QString::fromUtf8(groupedBomCsvBytes(sheet)).split(QLatin1Char('\n'));
    for (const Part& part : parts) {
        const auto line = std::find_if(bomLines.cbegin(), bomLines.cend(), [&](const QString& l) {
            return csvFields(l).value(0) == QLatin1String(part.reference);
        });
        ASSERT_NE(line, bomLines.cend()) << part.reference;
        EXPECT_EQ(csvFields(*line).value(6), QStringLiteral("1")) << line->toStdString();
    }

    // Each symbol's pins apart from every other symbol's; a part's units follow one another in
    // reading order, on the grid.
    QList<QRectF> extents;
    QStringList names;
    for (const Component& c : sheet.components) {
        QRectF e;
        for (const ComponentPin& pin : c.pins) {
            EXPECT_TRUE(onGrid(pin.wireXy.x() / 10.0) && onGrid(pin.wireXy.y() / 10.0))
                << c.refdes.toStdString() << "." << pin.number.toStdString();
            const QRectF point(pin.wireXy, QSizeF(1e-6, 1e-6));
            e = e.isNull() ? point : e.united(point);
        }
        for (int k = 0; k < extents.size(); ++k)
            EXPECT_FALSE(extents.at(k).adjusted(-6.35, -6.35, 6.35, 6.35).intersects(e))
                << names.at(k).toStdString() << " and " << c.refdes.toStdString() << "/" << c.unit;
        extents.append(e);
        names.append(c.refdes + QLatin1Char('/') + QString::number(c.unit));
    }
    for (const Part& part : parts) {
        const Component* before = nullptr;
        for (const Component& c : sheet.components) {
            if (c.refdes != QLatin1String(part.reference))
                continue;
            if (before)
                EXPECT_TRUE(c.xy.y() > before->xy.y() || (c.xy.y() == before->xy.y() && c.xy.x() > before->xy.x()))
                    << part.reference << " unit " << c.unit;
            before = &c;
        }
    }

    // The file: one symbol per unit with its unit number, every pin of the part on the grid at
    // the point the model has it, joined as the model joins it (nothing, here).
    const QString written = exportSheet();
    const SNode file = parseKicadFile(written);
    const SNode* sch = file.find("kicad_sch");
    ASSERT_NE(sch, nullptr);
    const QMap<QString, PlacedUnits> placed = placedUnits(*sch);
    const KicadFileView view = readKicadFileView(written);
    for (const Part& part : parts) {
        SCOPED_TRACE(part.reference);
        EXPECT_EQ(placed.value(QString::fromLatin1(part.reference)).libId, QString::fromLatin1(part.libId));
        EXPECT_EQ(placed.value(QString::fromLatin1(part.reference)).units, part.units);
        QSet<QString> numbers;
        for (const KicadFilePin& pin : view.pins) {
            if (pin.reference != QLatin1String(part.reference))
                continue;
            numbers.insert(pin.number);
            EXPECT_TRUE(onGrid(pin.at.x()) && onGrid(pin.at.y())) << pin.number.toStdString();
            bool inModel = false;
            for (const Component& c : sheet.components) {
                for (const ComponentPin& p : c.pins)
                    inModel = inModel ||
                        (c.refdes == pin.reference && p.number == pin.number &&
                         QLineF(p.wireXy / 10.0, pin.at).length() < 1e-6);
            }
            EXPECT_TRUE(inModel) << pin.number.toStdString() << " at " << pin.at.x() << "," << pin.at.y();
        }
        EXPECT_EQ(numbers.size(), part.pins);
    }
    EXPECT_TRUE(fileJoinsAs(view, projectPartition(sheet)));

    // Read back, the file gives the same units with the same pins; written again, the same file.
    Project read;
    QString error;
    {
        ImportLanding reader(window->session());
        ASSERT_TRUE(reader.readSchematic(written, &read, nullptr, &error)) << error.toStdString();
    }
    for (const Part& part : parts) {
        QList<int> units;
        for (const Component& c : read.components) {
            if (c.refdes == QLatin1String(part.reference)) {
                units.append(c.unit);
                EXPECT_FALSE(c.pins.isEmpty()) << part.reference << " unit " << c.unit;
            }
        }
        std::sort(units.begin(), units.end());
        EXPECT_EQ(units, part.units) << part.reference;
    }
    const QString again = isolated->root() + QStringLiteral("/again");
    const QString rewritten = exportKicadSchematic(read, *window->session().library(), again, &error);
    ASSERT_FALSE(rewritten.isEmpty()) << error.toStdString();
    const KicadFileView second = readKicadFileView(rewritten);
    const auto pinSet = [](const KicadFileView& v) {
        QStringList out;
        for (const KicadFilePin& pin : v.pins)
            out << QStringLiteral("%1.%2@%3,%4").arg(pin.reference, pin.number).arg(pin.at.x()).arg(pin.at.y());
        out.sort();
        return out;
    };
    EXPECT_EQ(pinSet(second), pinSet(view));
    EXPECT_EQ(placedUnits(*parseKicadFile(rewritten).find("kicad_sch")).value("U1").units, QList<int>({1, 2, 3}));
}

TEST_F(BomRoadTest, PartsWithStackedPinsExportRightAfterLanding)
{
    // Pins of one part that KiCad's symbols stack at one point: the USB-C receptacle's GND and
    // VBUS pairs, the ATmega32U4's supply pins, the exposed pads of the CP2102N and an LDO.
    const QString csv = isolated->root() + QStringLiteral("/stacked.csv");
    {
        QFile file(csv);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Reference,Value,Footprint,MPN\n"
                   "J3,USB_C_Receptacle,Connector_USB:USB_C_Receptacle_GCT_USB4085,USB4085-GF-A\n"
                   "IC2,ATmega32U4-A,Package_QFP:TQFP-44_10x10mm_P0.8mm,ATMEGA32U4-AU\n"
                   "U4,CP2102N,Package_DFN_QFN:QFN-24-1EP_4x4mm_P0.5mm_EP2.6x2.6mm,CP2102N-A02-GQFN24\n"
                   "U5,TLV75801,Package_SON:WSON-6-1EP_2x2mm_P0.65mm_EP1x1.6mm,TLV75801PDRVR\n"
                   "R1,10k,Resistor_SMD:R_0603_1608Metric,RC0603FR-0710KL\n");
    }
    const QMap<QString, QString> symbols{
        {QStringLiteral("J3"), QStringLiteral("Connector:USB_C_Receptacle_USB2.0")},
        {QStringLiteral("IC2"), QStringLiteral("MCU_Microchip_ATmega:ATmega32U4-A")},
        {QStringLiteral("U4"), QStringLiteral("Interface_USB:CP2102N-Axx-xQFN24")},
        {QStringLiteral("U5"), QStringLiteral("Regulator_Linear:TLV75801PDRV")},
    };
    // What each part stacks, by KiCad's symbols (read with the test's own script of the files).
    const QList<QStringList> stacked{
        {"J3/A1", "J3/A12", "J3/B1", "J3/B12"},
        {"J3/A4", "J3/A9", "J3/B4", "J3/B9"},
        {"IC2/14", "IC2/34"},
        {"IC2/15", "IC2/23", "IC2/35", "IC2/43"},
        {"IC2/24", "IC2/44"},
        {"U4/2", "U4/25"},
        {"U5/3", "U5/7"},
    };
    window->session().newProject();
    importAsTheMenuDoes(csv, symbols);
    const Project& sheet = *project();
    for (auto it = symbols.cbegin(); it != symbols.cend(); ++it) {
        const auto c = std::find_if(sheet.components.cbegin(), sheet.components.cend(),
                                    [&](const Component& comp) { return comp.refdes == it.key(); });
        ASSERT_NE(c, sheet.components.cend()) << it.key().toStdString();
        EXPECT_EQ(c->symbolRef, it.value());
    }

    // In the model each stack is one net, listed as such.
    const Partition model = projectPartition(sheet);
    for (const QStringList& stack : stacked) {
        const auto group =
            std::find_if(model.cbegin(), model.cend(), [&](const QStringList& g) { return g.contains(stack.first()); });
        ASSERT_NE(group, model.cend());
        QStringList sorted = stack;
        sorted.sort();
        EXPECT_EQ(*group, sorted);
    }

    // Exported unwired at once; the file joins those pins and nothing else.
    const QString written = exportSheet();
    ASSERT_TRUE(QFileInfo(written).isFile());
    const KicadFileView view = readKicadFileView(written);
    QSet<QString> inStacks;
    for (const QStringList& stack : stacked)
        inStacks.unite(QSet<QString>(stack.cbegin(), stack.cend()));
    for (const QStringList& group : kicadFilePartition(view)) {
        if (group.size() > 1) {
            EXPECT_TRUE(stacked.contains(group)) << group.join(QLatin1Char(' ')).toStdString();
        } else {
            EXPECT_FALSE(inStacks.contains(group.first())) << group.first().toStdString();
        }
    }
    EXPECT_TRUE(fileJoinsAs(view, model));

    // The Altium files too.
    QString error;
    const QString altium = isolated->root() + QStringLiteral("/altium");
    ASSERT_TRUE(window->session().exportAltium(altium, QStringLiteral("board"), &error)) << error.toStdString();
    const QList<AltiumRecord> records = readSchDocRecords(altium + QStringLiteral("/board.SchDoc"), &error);
    ASSERT_FALSE(records.isEmpty()) << error.toStdString();
    EXPECT_TRUE(altiumSheetJoinsAs(records, sheet));
}

} // namespace
