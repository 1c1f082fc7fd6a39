// The class and symbol staging gives each row of real BOMs, against what a KiCad user picks: a
// public KiCad demo's BOM in KiCad's own export format (its author's symbols are the answer) and
// BOMs in the formats distributors export.

#include <QFileInfo>

#include <memory>

#include "bom/bomimporterdialog.h"
#include "helpers_bom.h"
#include "model/bomcsv.h"
#include "model/classtosymbol.h"
#include "model/project.h"
#include "panels/symbolindex.h"
#include "session/stagedbom.h"
#include "session/stagingsymbols.h"
#include "symbols/libraryworkspace.h"

namespace {

const QString kInstalledSymbols = QStringLiteral("/usr/share/kicad/symbols");

struct Expected
{
    const char* reference; // the row's first reference
    const char* cls;
    const char* symbol; // empty: any symbol, or the fetched part's own
};

class BomClassesTest : public BomTest
{
protected:
    void SetUp() override
    {
        BomTest::SetUp();
        if (!QFileInfo::exists(kInstalledSymbols + QStringLiteral("/Device.kicad_sym")))
            GTEST_SKIP() << "KiCad's symbols are not installed";
        workspace = shippedWorkspace();
        workspace->setSystemSymbolFolders({kInstalledSymbols});
        ASSERT_TRUE(ClassToSymbol::loadFile(appDir() + QStringLiteral("/config/class_to_symbol.json"), nullptr));
    }

    // The staging of the window: the workspace's library with KiCad's installed ones behind it.
    StagedBom staging()
    {
        InstalledSymbols installed;
        LibraryWorkspace* ws = workspace.get();
        installed.resolve = [ws](const QString& libId) { return ws->resolveSymbol(libId); };
        installed.libIds = installedSymbolLibIds({kInstalledSymbols});
        return StagedBom(workspace->library(), installed);
    }

    // The staged rows of a BOM file, as the import staging makes them.
    QList<StagedBomRow> staged(const QString& name)
    {
        Project set;
        QString error;
        EXPECT_TRUE(importBomListCsv(QStringLiteral(KELVORA_TEST_DATA "/") + name, set, nullptr, &error))
            << error.toStdString();
        StagedBom rows = staging();
        rows.loadRows(&set);
        return rows.rows();
    }

    void check(const QString& name, const QList<Expected>& expected)
    {
        const QList<StagedBomRow> rows = staged(name);
        for (const Expected& e : expected) {
            const QString reference = QString::fromLatin1(e.reference);
            const StagedBomRow* row = nullptr;
            for (const StagedBomRow& r : rows) {
                const QStringList refs = r.designators.isEmpty() ? QStringList{r.reference} : r.designators;
                if (refs.first() == reference)
                    row = &r;
            }
            ASSERT_NE(row, nullptr) << name.toStdString() << " " << e.reference;
            EXPECT_EQ(row->cls, QString::fromLatin1(e.cls)) << name.toStdString() << " " << e.reference;
            if (*e.symbol)
                EXPECT_EQ(row->symbolLibId, QString::fromLatin1(e.symbol))
                    << name.toStdString() << " " << e.reference << " (" << row->value.toStdString() << ")";
        }
    }

    std::unique_ptr<LibraryWorkspace> workspace;
};

// KiCad's pic_programmer demo (an LED, Schottky and plain diodes, a regulator, transistors, a
// solder jumper, mounting holes), as KiCad's BOM export writes it: each row against the symbol
// its author drew, or KiCad's own symbol of that part.
TEST_F(BomClassesTest, AKicadDemoBomGetsTheSymbolsItsAuthorPicked)
{
    check(QStringLiteral("pic_programmer.kicad_bom.csv"),
          {
              {"C1", "capacitor", "Device:C_Polarized"}, // "CP_Axial" footprint; the author's CP
              {"C2", "capacitor", "Device:C_Polarized"},
              {"C4", "capacitor", "Device:C"},
              {"D1", "diode-uni", "Diode:1N4004"},
              {"D2", "diode-uni", "Diode:BAT43"},
              {"D10", "diode-uni", "Device:D_Schottky"}, // its value says what it is
              {"D8", "led", "Device:LED"},               // "RED-LED", the issue's fault
              {"D9", "led", "Device:LED"},
              {"D12", "led", "Device:LED"},
              {"JP1", "connector", "Jumper:SolderJumper_2_Open"},
              {"P1", "connector", "Connector_Generic:Conn_01x02"},
              {"P101", "connector", "Mechanical:MountingHole"},
              {"J1", "connector", ""},
              {"L1", "inductor", "Device:L"},
              {"R1", "resistor", "Device:R"},
              {"RV1", "potentiometer", "Device:R_Potentiometer"},
              {"Q1", "transistor", "Transistor_BJT:BC237"},
              {"Q2", "transistor", "Transistor_BJT:BC307"},
              {"U3", "ic", ""},
          });
}

// KiCad's StickHub demo (a USB hub: TVS arrays, dual LEDs, USB and JST connectors, a one-pad
// ground point, a pin-header jumper): each row against the kind of symbol its author drew.
TEST_F(BomClassesTest, AUsbHubDemoBomGetsTheKindsItsAuthorDrew)
{
    check(QStringLiteral("stickhub.kicad_bom.csv"),
          {
              {"C1", "capacitor", "Device:C"},
              {"C38", "capacitor", "Device:C_Polarized"}, // "CP_Elec" footprint
              {"D1", "diode-bi", "Device:D_TVS"},
              {"D15", "led", ""}, // a dual LED: any LED symbol
              {"H1", "ic", "Mechanical:MountingHole"},
              {"J1", "connector", "Connector:USB_A"},
              {"J2", "connector", "Connector_Generic:Conn_01x04"},
              {"J9", "connector", "Connector_Generic:Conn_01x01"},  // one solder pad
              {"JP1", "connector", "Connector_Generic:Conn_01x02"}, // a two-pin header
              {"R1", "resistor", "Device:R"},
              {"Y1", "crystal", "Device:Crystal"},
              {"U1", "ic", ""},
          });
    for (const StagedBomRow& row : staged(QStringLiteral("stickhub.kicad_bom.csv"))) {
        if (row.cls == QLatin1String("led"))
            EXPECT_TRUE(row.symbolLibId.startsWith(QLatin1String("Device:LED"))) << row.symbolLibId.toStdString();
    }
}

// A BOM in the form JLCPCB takes (Comment, Designator, Footprint, LCSC Part #): packages, not
// footprints, and part numbers as values.
TEST_F(BomClassesTest, AnAssemblyHouseBomGetsItsKindsOfParts)
{
    check(QStringLiteral("jlcpcb.bom.csv"),
          {
              {"R1", "resistor", "Device:R"},
              {"C1", "capacitor", "Device:C"},
              {"D1", "led", "Device:LED"},
              {"D3", "diode-uni", "Device:D_Schottky"},
              {"D4", "diode-uni", "Device:D_Zener"},
              {"D5", "diode-uni", "Diode:1N4148W"},
              {"U1", "ic", "Regulator_Linear:AMS1117-3.3"},
              {"Q1", "transistor", "Transistor_FET:2N7002"},
              {"Q2", "transistor", "Transistor_BJT:MMBT3904"},
              {"Y1", "crystal", "Device:Crystal"},
              {"SW1", "switch", "Switch:SW_MEC_5G"}, // "SW-SMD_4P": four pins, two pairs
              {"J1", "connector", "Connector_Generic:Conn_02x03_Odd_Even"},
          });
}

// A distributor's cart (DigiKey): no value column, MPNs and descriptions that name the kind.
TEST_F(BomClassesTest, ADistributorCartGetsTheKindsItsDescriptionsName)
{
    check(QStringLiteral("digikey.bom.csv"),
          {
              {"R1", "resistor", "Device:R"},
              {"C1", "capacitor", "Device:C"},
              {"C2", "capacitor", "Device:C_Polarized"}, // "CAP ALUM 220UF"
              {"D1", "led", "Device:LED"},               // "LED RED CLEAR 0603 SMD"
              {"D2", "diode-uni", "Device:D_Schottky"},
              {"D3", "diode-uni", "Device:D_Zener"},
              {"D4", "diode-bi", "Device:D_TVS"},
              {"Q1", "transistor", "Transistor_FET:2N7002"},
              {"Q2", "transistor", "Transistor_BJT:2N3906"}, // "2N3906BU": KiCad's PNP of that number
              {"U1", "ic", ""},
          });
}

// A DigiKey BOM of a motor controller, its references in "Customer Reference": the parts KiCad
// installs a symbol of get that symbol (the MPN with its packing suffix), a crystal labelled Q1
// is a crystal, a switch a switch, headers get as many pins as they have, and a connector whose
// number is "4023" is no CMOS gate.
TEST_F(BomClassesTest, ADistributorBomGetsTheSymbolsItsPartsAre)
{
    check(QStringLiteral("digikey_motor.bom.csv"),
          {
              {"U1", "ic", "MCU_Microchip_ATmega:ATmega32U4-A"},   // "ATMEGA32U4-AUR"
              {"U2", "ic", "Regulator_Linear:MIC5219-5.0YM5"},     // "MIC5219-5.0YM5-TR"
              {"Q1", "crystal", "Device:Crystal"},                 // "CRYSTAL 16.0000MHZ"
              {"J1", "connector", "Connector:USB_B_Micro"},        // "MICRO B"
              {"J2", "connector", "Connector_Generic:Conn_01x05"}, // "5POS"
              {"J4", "connector", "Connector_Generic:Conn_01x06"}, // "6POS"
              {"J5", "connector", "Connector_Generic:Conn_01x02"}, // MPN "4023", not 4xxx:4023
              {"D1", "diode-uni", "Device:D_Zener"},
              {"S1", "switch", "Switch:SW_Push"},
              {"C1", "capacitor", "Device:C"},
              {"R1", "resistor", "Device:R"},
          });
}

// A JLCPCB assembly BOM of an ESP32 power board: modules and regulators KiCad has, a USB-C
// receptacle, electrolytics by their can footprints, a 10k NTC thermistor, a dual MOSFET, and
// parts KiCad has no symbol of, given the generic symbol with their package's pin count.
TEST_F(BomClassesTest, AnAssemblyBomGetsSymbolsWithAllTheirPins)
{
    check(QStringLiteral("jlcpcb_esp32.bom.csv"),
          {
              {"U1", "ic", "RF_Module:ESP32-WROOM-32"},
              {"U2", "ic", "Regulator_Linear:AMS1117-3.3"},
              {"U3", "ic", "kelvora_generic:IC_6pins"},  // SY8205 in a SOT-23-6
              {"U4", "ic", "kelvora_generic:IC_24pins"}, // IP2326 in a QFN-24
              {"J1", "connector", "Connector:USB_C_Receptacle_USB2.0"},
              {"J2", "connector", "Connector:USB_C_Receptacle_USB2.0"},
              {"C1", "capacitor", "Device:C_Polarized"}, // a 10 mm can
              {"C2", "capacitor", "Device:C_Polarized"}, // radial, through the board
              {"CE4", "capacitor", "Device:C_Polarized"},
              {"C5", "capacitor", "Device:C"},
              {"TH2", "resistor", "Device:Thermistor_NTC"},
              {"Q1", "transistor", "Device:Q_Dual_NMOS_S1G1D2S2G2D1"}, // FS8205A, SOT-23-6
              {"R1", "resistor", "Device:R"},
          });
}

// A KiCad grouped BOM export: op amps and MCUs KiCad has, switched 3.5 mm jacks.
TEST_F(BomClassesTest, AGroupedKicadBomGetsJacksAndPartsByTheirNumbers)
{
    check(QStringLiteral("grouped_audio.kicad_bom.csv"),
          {
              {"U1", "ic", "Amplifier_Operational:TL074"},
              {"U2", "ic", "MCU_Microchip_ATtiny:ATtiny13A-SS"},
              {"U3", "ic", "Regulator_Linear:AMS1117-3.3"},
              {"Q1", "transistor", "Transistor_BJT:BC847"},
              {"J1", "connector", "Connector:AudioJack3_SwitchTR"},
              {"J3", "connector", "Connector_Generic:Conn_01x06"},
              {"D1", "diode-uni", "Device:D_Schottky"},
          });
}

// Whatever a row's kind, the symbol it gets has at least the pins its package gives.
TEST_F(BomClassesTest, NoRowGetsASymbolWithFewerPinsThanItsPackage)
{
    for (const char* name : {"digikey_motor.bom.csv", "jlcpcb_esp32.bom.csv", "grouped_audio.kicad_bom.csv",
                             "jlcpcb.bom.csv", "stickhub.kicad_bom.csv", "pic_programmer.kicad_bom.csv"}) {
        const StagedBom symbols = staging();
        for (const StagedBomRow& row : staged(QString::fromLatin1(name))) {
            PartSaying part{row.cls, row.reference,          row.value,
                            row.mpn, row.partData.footprint, row.partData.description};
            const int pins = packagePinCount(part);
            const QString cls = row.cls.trimmed().toLower();
            const bool twoTerminal = cls == QLatin1String("diode-uni") || cls == QLatin1String("led");
            if (pins <= 0 || row.symbolLibId.isEmpty() || (twoTerminal && pins == 3))
                continue;
            EXPECT_GE(symbols.pinCountOf(row.symbolLibId), pins)
                << name << " " << row.reference.toStdString() << " " << row.symbolLibId.toStdString();
        }
    }
}

} // namespace
