// The import road on files people have: KiCad's demos that come with a board, and LTspice and
// SPICE files, each landed in a sheet and exported to KiCad 8. The written file is read back
// with the tests' own reader of the format and judged against the board (the truth for the
// demos) or against the file that was imported.
#include "bom/bomimporterdialog.h"
#include "helpers_dialogs.h"
#include "helpers_kicad.h"
#include "helpers_window.h"
#include "session/acceptedstaging.h"

#include "mainwindow/importdestinationdialog.h"
#include "mainwindow/mainwindow.h"
#include "model/componentclasses.h"
#include "model/netlistload.h"
#include "model/project.h"
#include "panels/bommodel.h"
#include "session/importlanding.h"
#include "session/projectsession.h"
#include "symbols/configfolder.h"
#include "symbols/symbollibrary.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineF>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <functional>
#include <optional>

namespace {

QString tr(const char* text)
{
    return QString::fromUtf8(text);
}

// The staging dialog answered as a user who accepts what it shows: Fetch All when it is offered,
// then Import.
void importAsShown(QWidget* w)
{
    auto* dialog = qobject_cast<BomImporterDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    if (auto* fetchAll = dialog->findChild<QPushButton*>("fetchAllButton"); fetchAll && fetchAll->isEnabled())
        fetchAll->click();
    auto* import = dialog->findChild<QPushButton*>("importButton");
    ASSERT_TRUE(import && import->isEnabled());
    import->click();
}

void intoNewSheet(QWidget* w)
{
    auto* dialog = qobject_cast<ImportDestinationDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    dialog->newSheetButton()->setChecked(true);
    dialog->accept();
}

// Every placed symbol of a written file: reference, unit and lib id.
struct PlacedInFile
{
    QString reference;
    int unit = 1;
    QString libId;
};

QList<PlacedInFile> placedSymbols(const QString& path)
{
    QList<PlacedInFile> placed;
    const SNode file = parseKicadFile(path);
    const SNode* root = file.child(0);
    if (!root)
        return placed;
    for (const SNode* symbol : childrenNamed(*root, "symbol")) {
        PlacedInFile p;
        if (const SNode* libId = symbol->find("lib_id"); libId && libId->child(1))
            p.libId = libId->child(1)->text;
        if (const SNode* unit = symbol->find("unit"))
            p.unit = int(atomNumber(unit->child(1)));
        for (const SNode* property : childrenNamed(*symbol, "property")) {
            if (property->child(1) && property->child(1)->text == QLatin1String("Reference") && property->child(2))
                p.reference = property->child(2)->text;
        }
        placed.append(p);
    }
    return placed;
}

// "a on b" for each place where a wire end or pin of one net lies on a wire of another in the
// model's own drawing; empty when the nets keep apart.
QStringList touchingNets(const Project& project)
{
    const auto onSegment = [](const QPointF& p, const QPointF& a, const QPointF& b) {
        const double cross = (b.x() - a.x()) * (p.y() - a.y()) - (b.y() - a.y()) * (p.x() - a.x());
        if (std::abs(cross) > 1e-6 * std::max(1.0, QLineF(a, b).length()))
            return false;
        return p.x() >= std::min(a.x(), b.x()) - 1e-6 && p.x() <= std::max(a.x(), b.x()) + 1e-6 &&
            p.y() >= std::min(a.y(), b.y()) - 1e-6 && p.y() <= std::max(a.y(), b.y()) + 1e-6;
    };
    QList<std::pair<QPointF, QString>> points;
    for (const Net& net : project.nets) {
        for (const QList<QPointF>& line : net.segments) {
            for (const QPointF& p : line)
                points.append({p, net.name});
        }
    }
    for (const Component& c : project.components) {
        for (const ComponentPin& pin : c.pins)
            points.append({pin.wireXy, pin.net});
    }
    QStringList found;
    for (const Net& net : project.nets) {
        for (const QList<QPointF>& line : net.segments) {
            for (qsizetype i = 0; i + 1 < line.size(); ++i) {
                for (const auto& [p, owner] : std::as_const(points)) {
                    if (owner != net.name && onSegment(p, line.at(i), line.at(i + 1)))
                        found.append(owner + " on " + net.name);
                }
            }
        }
    }
    return found;
}

class ImportRoad : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        createWindow();
        ASSERT_TRUE(out.isValid());
    }

    QAction* fileAction(const QString& text) { return actionNamed(menuNamed(window.get(), tr("&File")), text); }
    ProjectSession& session() { return window->session(); }

    // Exports the active sheet; the path of the written schematic, empty when refused.
    QString exportSheet(const QString& name, QString* error)
    {
        const QString folder = QDir(out.path()).filePath(name);
        if (!session().exportKicad(folder, QStringLiteral("sheet"), error))
            return QString();
        return QDir(folder).filePath(QStringLiteral("sheet.kicad_sch"));
    }

    QTemporaryDir out;
};

// Every flat KiCad demo with a board, through File > Import > KiCad Schematic, staging and a new
// sheet, exported to KiCad 8: the file joins the pins as the board's pads are joined, names the
// nets as the board does, keeps each multi-unit part one part with one placed unit each, writes
// power flags as KiCad's own, and the BOM lists each part once.
TEST_F(ImportRoad, KicadDemosLandAsTheirBoardsHaveThem)
{
    const QString demos = kicadDemosFolder();
    if (demos.isEmpty())
        GTEST_SKIP() << "KiCad demos not installed (/usr/share/kicad/demos)";
    QStringList schematics;
    QDirIterator it(demos, {"*.kicad_pcb"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo board(it.next());
        const QString sch = board.absoluteDir().filePath(board.completeBaseName() + ".kicad_sch");
        if (QFileInfo::exists(sch) && childrenNamed(*parseKicadFile(sch).child(0), "sheet").isEmpty())
            schematics.append(sch);
    }
    schematics.sort();
    ASSERT_GE(schematics.size(), 5);

    bool sawFlags = false;
    bool sawUnits = false;
    for (const QString& sch : std::as_const(schematics)) {
        const QString name = QFileInfo(sch).completeBaseName();
        SCOPED_TRACE(name.toStdString());
        session().newProject();
        {
            DialogAnswerer answers;
            // What a demo holds that the project keeps no place for is told in a box of its own.
            answers.acknowledgingInformation()
                .then(DialogAnswerer::chooseFile(sch))
                .then(importAsShown)
                .then(intoNewSheet);
            fileAction(tr("KiCad &Schematic (.kicad_sch)..."))->trigger();
            ASSERT_EQ(answers.pending(), 0) << answers.seen().join(" | ").toStdString();
        }
        const Project& sheet = *session().project();
        ASSERT_FALSE(sheet.components.isEmpty());
        QString error;
        const QString written = exportSheet(name, &error);
        ASSERT_FALSE(written.isEmpty()) << error.toStdString();
        const KicadFileView view = readKicadFileView(written);

        // Pins: the board is the truth, for every pin the schematic and the board share.
        const QString pcb = QFileInfo(sch).absoluteDir().filePath(name + ".kicad_pcb");
        const QMap<QString, QString> pads = pcbPadNets(pcb, &error);
        ASSERT_FALSE(pads.isEmpty()) << error.toStdString();
        const Partition model = projectPartition(sheet);
        const Partition file = kicadFilePartition(view);
        QSet<QString> modelPins = partitionKeys(model);
        EXPECT_TRUE(modelPins.subtract(partitionKeys(file)).isEmpty()) << "every pin is in the file";
        const Partition board = partitionFromNets(pads);
        const QSet<QString> shared = partitionKeys(model) & partitionKeys(board);
        ASSERT_FALSE(shared.isEmpty());
        const Partition expected = restrictPartition(board, shared);
        const Partition actual = restrictPartition(file, shared);
        EXPECT_EQ(actual, expected) << partitionDifference(expected, actual).toStdString();

        // Names: what the board calls a net after the schematic's labels and power ports.
        const QMap<QString, QString> names = kicadFileNetNames(view);
        for (auto pad = pads.constBegin(); pad != pads.constEnd(); ++pad) {
            if (pad.value().startsWith("Net-") || pad.value().startsWith("<lone>") || !shared.contains(pad.key()))
                continue;
            EXPECT_EQ(names.value(pad.key()), pad.value()) << pad.key().toStdString();
        }

        // Parts: each reference once in the BOM; units one instance each; flags KiCad's own.
        QHash<QString, QSet<int>> units;
        QSet<QString> parts;
        int flags = 0;
        for (const Component& c : sheet.components) {
            if (isFlagClass(c.cls)) {
                ++flags;
                continue;
            }
            if (!isPowerClass(c.cls) && !c.refdes.startsWith('#'))
                parts.insert(c.refdes);
            units[c.refdes].insert(c.unit);
        }
        BomModel bom;
        bom.setDocument(session().project());
        QStringList listed;
        for (const BomGroup& group : bom.groupList())
            listed.append(group.designators);
        const QSet<QString> listedOnce(listed.cbegin(), listed.cend());
        EXPECT_EQ(listed.size(), listedOnce.size()) << listed.join(' ').toStdString();
        EXPECT_EQ(listedOnce, parts);
        // Each line holds parts of one value, the one each has in the demo (ecc83-pp's P4 is
        // "CONN_2", not P1's "IN").
        QHash<QString, QString> valueInDemo;
        for (const KicadFileSymbol& symbol : readKicadFileView(sch).symbols)
            valueInDemo.insert(symbol.reference, symbol.fields.value(QStringLiteral("Value")));
        for (const BomGroup& group : bom.groupList()) {
            for (const QString& designator : group.designators)
                EXPECT_EQ(group.value, valueInDemo.value(designator)) << designator.toStdString();
        }

        const QList<PlacedInFile> placed = placedSymbols(written);
        int flagsInFile = 0;
        QHash<QString, QList<int>> unitsInFile;
        for (const PlacedInFile& p : placed) {
            unitsInFile[p.reference].append(p.unit);
            if (p.libId == QLatin1String("power:PWR_FLAG"))
                ++flagsInFile;
        }
        EXPECT_EQ(flagsInFile, flags);
        for (const QString& name : names)
            EXPECT_NE(name, QStringLiteral("PWR_FLAG")) << "a flag names no net";
        for (auto u = units.constBegin(); u != units.constEnd(); ++u) {
            if (u.value().size() < 2)
                continue;
            sawUnits = true;
            QList<int> inFile = unitsInFile.value(u.key());
            std::sort(inFile.begin(), inFile.end());
            QList<int> own(u.value().cbegin(), u.value().cend());
            std::sort(own.begin(), own.end());
            EXPECT_EQ(inFile, own) << u.key().toStdString();
        }
        sawFlags = sawFlags || flags > 0;
    }
    EXPECT_TRUE(sawFlags) << "a demo with power flags is in the table";
    EXPECT_TRUE(sawUnits) << "a demo with a multi-unit part is in the table";
}

// ---- LTspice and SPICE ----

// An op-amp LTspice does not ship in this program's table (its pins are where the wires end),
// a supply drawn with a named flag, and a ground flag.
const char* const kUnknownPartAsc = R"(Version 4
SHEET 1 880 680
WIRE -96 16 -192 16
WIRE -192 16 -192 64
WIRE 80 32 32 32
WIRE 160 32 80 32
WIRE -96 48 -160 48
WIRE -160 48 -160 144
WIRE -32 -48 -32 -96
WIRE -32 -96 48 -96
WIRE -192 144 -192 160
WIRE -192 160 -160 160
WIRE -160 144 -160 160
FLAG 48 -96 +5V
FLAG -160 160 0
FLAG 160 32 OUT
SYMBOL OpAmps\\UniversalOpamp2 -64 32 R0
SYMATTR InstName U1
SYMBOL res -208 48 R0
SYMATTR InstName R1
SYMATTR Value 10k
)";

// Subcircuit instances (one name on two pin counts), a controlled source and a four-terminal
// MOSFET: parts no class symbol fits by its pins.
const char* const kSubcircuitCir = R"(* subcircuit, controlled source, bulk terminal
V1 VDD 0 5
XU1 IN OUT VDD 0 myamp
XU2 IN SENSE myamp
E1 SENSE 0 OUT 0 2
M1 OUT IN 0 0 NMOS4
R1 IN SENSE 10k
R2 VDD OUT 1k
.subckt myamp a b c d
R1 a b 1Meg
.ends myamp
.end
)";

struct Fixture
{
    const char* label;
    QString path;
};

class ImportRoadFiles : public ImportRoad
{
protected:
    QList<Fixture> fixtures()
    {
        const QString source = QStringLiteral(KELVORA_SOURCE_DIR);
        const auto written = [&](const char* name, const char* text) {
            const QString path = QDir(out.path()).filePath(QString::fromUtf8(name));
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(text);
            return path;
        };
        return {
            {"amplifier", source + "/tests/cli/data/golden/inputs/amp.asc"},
            {"amplifier netlist", source + "/tests/cli/data/golden/inputs/amp.NET"},
            {"divider with an unknown part", source + "/tests/fuzz/corpus/ltspice/divider.asc"},
            {"netlist with couplings", source + "/tests/fuzz/corpus/spice/misc.cir"},
            {"netlist with a subcircuit", source + "/tests/fuzz/corpus/spice/amp.net"},
            {"unknown op-amp and a supply flag", written("opamp.asc", kUnknownPartAsc)},
            {"subcircuit and bulk terminal", written("sub.cir", kSubcircuitCir)},
        };
    }

    // The file through the road without the dialogs: staging accepted as it resolves, then
    // the destination.
    bool land(const QString& path, const ImportDestination& where, QString* error)
    {
        ImportLanding landing(session());
        landing.staging = [this](Project* set, const QString&, QString* why) {
            return acceptStagedRows(set, session().libraries(), why) ? ImportOutcome::Done : ImportOutcome::Failed;
        };
        landing.chooseDestination = [&](const QStringList&, const QString&, ImportDestination* choice) {
            *choice = where;
            return true;
        };
        Project set;
        return landing.readSchematic(path, &set, nullptr, error) &&
            landing.runImport(&set, QFileInfo(path).completeBaseName(), QString(), error) == ImportOutcome::Done;
    }

    // A sheet with parts of its own, none of them named like the files' parts.
    void openSheetWithParts()
    {
        auto project = std::make_unique<Project>();
        for (const char* reference : {"R100", "C100"}) {
            Component c;
            c.refdes = QString::fromUtf8(reference);
            c.cls = c.refdes.startsWith('R') ? QStringLiteral("resistor") : QStringLiteral("capacitor");
            c.xy = QPointF(c.refdes.startsWith('R') ? 254 : 762, 254);
            for (const char* number : {"1", "2"}) {
                ComponentPin pin;
                pin.number = QString::fromUtf8(number);
                pin.wireXy = c.xy + QPointF(0, pin.number == "1" ? -38.1 : 38.1);
                c.pins.append(pin);
            }
            project->components.append(c);
        }
        session().adopt(std::move(project));
    }
};

// Each file through each destination (merged into a sheet that holds parts, replacing a sheet,
// a new sheet) and exported: the nets the file names keep their names in the sheet and in the
// written file, every pin is in the file on its net, and no two nets' drawings touch.
// A hierarchical demo through the window lands its root sheet and says, before staging, that its
// sub-sheets were left out; a root of sheet symbols only is refused naming them.
TEST_F(ImportRoad, HierarchicalDemosSayWhatWasLeftOut)
{
    const QString demos = kicadDemosFolder();
    if (demos.isEmpty())
        GTEST_SKIP() << "KiCad demos not installed (/usr/share/kicad/demos)";
    const QString title = tr("Import KiCad Schematic: ");
    session().newProject();
    {
        DialogAnswerer answers;
        answers.then(DialogAnswerer::chooseFile(QDir(demos).filePath("video/video.kicad_sch")))
            .then(DialogAnswerer::clickButton(QMessageBox::Ok))
            .then(importAsShown)
            .then(intoNewSheet);
        fileAction(tr("KiCad &Schematic (.kicad_sch)..."))->trigger();
        ASSERT_EQ(answers.pending(), 0) << answers.seen().join(" | ").toStdString();
        // Named, with what else the file held that the project keeps no place for.
        const QString said = answers.seen().value(1);
        EXPECT_TRUE(said.startsWith(title +
                                    tr("Imported root sheet only; skipped 7 hierarchical sub-sheet(s) "
                                       "(whole-hierarchy import not yet supported): ")))
            << answers.seen().join(" | ").toStdString();
        EXPECT_TRUE(said.contains(tr("(rams.kicad_sch)"))) << said.toStdString();
        EXPECT_TRUE(said.contains(tr("\nNot carried: "))) << said.toStdString();
        EXPECT_FALSE(session().project()->components.isEmpty());
    }
    {
        const QString flat = QDir(demos).filePath("flat_hierarchy/flat_hierarchy.kicad_sch");
        DialogAnswerer answers;
        answers.then(DialogAnswerer::chooseFile(flat)).then(DialogAnswerer::clickButton(QMessageBox::Ok));
        fileAction(tr("KiCad &Schematic (.kicad_sch)..."))->trigger();
        ASSERT_EQ(answers.pending(), 0) << answers.seen().join(" | ").toStdString();
        EXPECT_TRUE(answers.seen().value(1).startsWith(title + tr("Could not import the schematic:\n") + flat +
                                                       tr(": no components or nets found on the root sheet")))
            << answers.seen().join(" | ").toStdString();
        EXPECT_TRUE(answers.seen().value(1).endsWith(
            tr("pic_programmer (pic_programmer.kicad_sch), sockets (pic_sockets.kicad_sch)")))
            << answers.seen().join(" | ").toStdString();
    }
}

TEST_F(ImportRoadFiles, NamedNetsAndEveryPinSurviveEveryDestination)
{
    const struct
    {
        const char* label;
        ImportDestination where;
    } destinations[] = {
        {"merge", {ImportDestination::Merge, 0, {}}},
        {"replace", {ImportDestination::Replace, 0, {}}},
        {"new sheet", {ImportDestination::NewSheet, -1, {}}},
    };
    for (const Fixture& fixture : fixtures()) {
        // The file as its reader sees it, which the landed sheet must agree with.
        Project read;
        QString error;
        {
            ImportLanding reader(session());
            ASSERT_TRUE(reader.readSchematic(fixture.path, &read, nullptr, &error)) << error.toStdString();
        }
        const Partition readPins = projectPartition(read);
        for (const auto& destination : destinations) {
            SCOPED_TRACE(std::string(fixture.label) + ", " + destination.label);
            openSheetWithParts();
            ASSERT_TRUE(land(fixture.path, destination.where, &error)) << error.toStdString();
            const Project& sheet = *session().project();

            const Partition landed = projectPartition(sheet);
            EXPECT_EQ(restrictPartition(landed, partitionKeys(readPins)), readPins)
                << partitionDifference(readPins, restrictPartition(landed, partitionKeys(readPins))).toStdString();
            for (const Net& net : read.nets) {
                if (!net.userNamed)
                    continue;
                const int n = sheet.indexOfNet(net.name);
                ASSERT_GE(n, 0) << net.name.toStdString() << " keeps its name";
                EXPECT_TRUE(sheet.nets.at(n).userNamed);
            }
            EXPECT_TRUE(touchingNets(sheet).isEmpty()) << touchingNets(sheet).join(", ").toStdString();

            const QString written = exportSheet(QStringLiteral("%1-%2").arg(fixture.label, destination.label), &error);
            ASSERT_FALSE(written.isEmpty()) << error.toStdString();
            const KicadFileView view = readKicadFileView(written);
            EXPECT_TRUE(fileJoinsAs(view, landed));
            QSet<QString> missing = partitionKeys(landed);
            EXPECT_TRUE(missing.subtract(partitionKeys(kicadFilePartition(view))).isEmpty())
                << QStringList(missing.cbegin(), missing.cend()).join(' ').toStdString();
            const QMap<QString, QString> names = kicadFileNetNames(view);
            for (const Component& c : sheet.components) {
                for (const ComponentPin& pin : c.pins) {
                    const int n = sheet.indexOfNet(pin.net);
                    if (n < 0 || !sheet.nets.at(n).userNamed)
                        continue;
                    const QString key = c.refdes + '/' + pin.number;
                    const QString expected = sheet.nets.at(n).labelGlobal ? pin.net : '/' + pin.net;
                    EXPECT_EQ(names.value(key), expected) << key.toStdString();
                }
            }
        }
    }
}

// A KiCad sheet landed in a new project keeps its uuids; merged into the same sheet a second time,
// or added as another sheet of the project, its copy takes new ones, so that a board finds each
// part by one uuid.
TEST_F(ImportRoadFiles, ASecondCopyOfAKicadSheetTakesNewUuids)
{
    const QString file = QStringLiteral(KELVORA_SOURCE_DIR "/tests/io/data/kicad/power_names.kicad_sch");
    const KicadFileView source = readKicadFileView(file);
    QSet<QString> own;
    for (const KicadFileSymbol& s : source.symbols)
        own.insert(s.uuid);
    const auto partUuids = [](const KicadFileView& view) {
        QStringList uuids;
        for (const KicadFileSymbol& s : view.symbols) {
            if (!isPowerReference(s.reference))
                uuids.append(s.uuid);
        }
        return uuids;
    };
    session().newProject();
    QString error;
    ASSERT_TRUE(land(file, {ImportDestination::Merge, 0, {}}, &error)) << error.toStdString();
    ASSERT_TRUE(land(file, {ImportDestination::Merge, 0, {}}, &error)) << error.toStdString();
    const QString twice = exportSheet(QStringLiteral("twice"), &error);
    ASSERT_FALSE(twice.isEmpty()) << error.toStdString();
    const KicadFileView merged = readKicadFileView(twice);
    EXPECT_EQ(merged.rootUuid, source.rootUuid);
    const QStringList uuids = partUuids(merged);
    const QStringList kept = partUuids(source);
    QSet<QString> keptHere(uuids.cbegin(), uuids.cend());
    EXPECT_EQ(keptHere.size(), uuids.size());
    EXPECT_EQ(uuids.size(), 2 * kept.size());
    EXPECT_EQ(keptHere.intersect(own), QSet<QString>(kept.cbegin(), kept.cend()));

    ASSERT_TRUE(land(file, {ImportDestination::NewSheet, -1, {}}, &error)) << error.toStdString();
    const QString another = exportSheet(QStringLiteral("another"), &error);
    ASSERT_FALSE(another.isEmpty()) << error.toStdString();
    const KicadFileView copy = readKicadFileView(another);
    EXPECT_NE(copy.rootUuid, source.rootUuid);
    for (const QString& uuid : partUuids(copy))
        EXPECT_FALSE(own.contains(uuid)) << uuid.toStdString();
}

// Parts no class symbol fits get a symbol made from their own pins among the generic symbols,
// named after their kinds: the drawing's LTspice symbol, the netlist's subcircuit, model or element.
TEST_F(ImportRoadFiles, UnfitPartsGetSymbolsOfTheirOwnPins)
{
    openSheetWithParts();
    QString error;
    for (const Fixture& fixture : fixtures()) {
        const QString label = QString::fromUtf8(fixture.label);
        if (label.contains("unknown op-amp") || label.contains("bulk terminal")) {
            ASSERT_TRUE(land(fixture.path, {ImportDestination::NewSheet, -1, {}}, &error)) << error.toStdString();
        }
    }
    const SymbolLibrary* library = session().library();
    ASSERT_NE(library, nullptr);
    int generated = 0;
    for (const SheetEntry& entry : session().project()->sheets) {
        for (const Component& c : entry.components) {
            if (c.refdes != "U1" && c.refdes != "XU1" && c.refdes != "XU2" && c.refdes != "E1" && c.refdes != "M1" &&
                c.refdes != "V1")
                continue;
            SCOPED_TRACE(c.refdes.toStdString());
            // Never after a value ("5", "2"): a symbol of that name would be taken for a part.
            static const QHash<QString, QString> kinds{{"U1", "kelvora_generic:UniversalOpamp2"},
                                                       {"V1", "kelvora_generic:voltage"},
                                                       {"XU1", "kelvora_generic:myamp"},
                                                       {"XU2", "kelvora_generic:myamp_2"},
                                                       {"E1", "kelvora_generic:e"},
                                                       {"M1", "kelvora_generic:NMOS4"}};
            EXPECT_EQ(c.symbolRef, kinds.value(c.refdes));
            const SymbolDef* symbol = library->find(c.symbolRef);
            ASSERT_NE(symbol, nullptr);
            ASSERT_EQ(symbol->pins.size(), c.pins.size());
            ++generated;
        }
    }
    EXPECT_GE(generated, 6);
    // The op-amp's wires end on its pins: three of them (two inputs and the output) and a supply.
    for (const SheetEntry& entry : session().project()->sheets) {
        for (const Component& c : entry.components) {
            if (c.refdes == "U1" && c.value.isEmpty()) {
                EXPECT_EQ(c.pins.size(), 4);
            }
        }
    }
    const QString genericLibrary = QDir(userSymbolsFolder()).filePath("kelvora_generic.kicad_sym");
    EXPECT_TRUE(QFileInfo::exists(genericLibrary)) << genericLibrary.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QDir(userSymbolsFolder()).filePath("kelvora.kicad_sym")));
}

// File > Import > Netlist JSON... brings a netlist document into a sheet through staging and
// the destination dialog.
TEST_F(ImportRoad, NetlistJsonThroughTheImportMenu)
{
    session().newProject();
    QAction* action = fileAction(tr("Netlist &JSON..."));
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->isEnabled());
    const QString netlist = QStringLiteral(KELVORA_SOURCE_DIR "/tests/cli/data/golden/inputs/divider.netlist.json");
    Project expected;
    QString error;
    ASSERT_TRUE(loadNetlistJson(netlist, expected, &error)) << error.toStdString();
    DialogAnswerer answers;
    answers.then(DialogAnswerer::chooseFile(netlist)).then(importAsShown).then(intoNewSheet);
    action->trigger();
    ASSERT_EQ(answers.pending(), 0) << answers.seen().join(" | ").toStdString();
    const Project& project = *session().project();
    EXPECT_EQ(project.sheets.size(), 2);
    EXPECT_EQ(project.sheets.last().name, QStringLiteral("divider.netlist"));
    EXPECT_EQ(project.components.size(), expected.components.size());
}

} // namespace
