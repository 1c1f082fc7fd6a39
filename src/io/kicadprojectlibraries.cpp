/*
 * Prepares the library texts and the sym-lib-table that go beside an exported schematic, so that
 * KiCad finds the symbols whose nickname is not one of its own libraries. Embedded symbols are
 * grouped by nickname into libraries with a file name each; the table then keeps the entries it
 * already has and gains one for each library it lacks. The list of stock nicknames splits the
 * work: symbols under such a name stay out of the project libraries, and are instead checked
 * against KiCad's installed file, with a rescued lib id available for those it does not hold.
 * Nothing is written to disk here, the texts go back to the caller.
 */
#include "io/kicadprojectlibraries.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>

#include "io/kicadschimporter.h"
#include "model/inputfile.h"
#include "model/libid.h"
#include "model/partkeys.h"
#include "symbols/configfolder.h"
#include "symbols/snode.h"
#include "symbols/symbollibrary.h"
#include "symbols/symbolwriter.h"

namespace {

// The libraries of KiCad 8's global symbol table, as installed with it, separated by blanks.
const char* const kStockLibraries =
    "4xxx 4xxx_IEEE 74xGxx 74xx 74xx_IEEE Amplifier_Audio Amplifier_Buffer Amplifier_Current "
    "Amplifier_Difference Amplifier_Instrumentation Amplifier_Operational Amplifier_Video Analog "
    "Analog_ADC Analog_DAC Analog_Switch Audio Battery_Management Buffer CPLD_Altera CPLD_Microchip "
    "CPLD_Xilinx CPU CPU_NXP_6800 CPU_NXP_68000 CPU_NXP_IMX CPU_PowerPC Comparator Connector "
    "Connector_Generic Connector_Generic_MountingPin Connector_Generic_Shielded Converter_ACDC "
    "Converter_DCDC DSP_AnalogDevices DSP_Freescale DSP_Microchip_DSPIC33 DSP_Motorola DSP_Texas Device "
    "Diode Diode_Bridge Diode_Laser Display_Character Display_Graphic Driver_Display Driver_FET "
    "Driver_Haptic Driver_LED Driver_Motor Driver_Relay Driver_TEC FPGA_CologneChip_GateMate "
    "FPGA_Efinix_Trion FPGA_Lattice FPGA_Microsemi FPGA_Xilinx FPGA_Xilinx_Artix7 FPGA_Xilinx_Kintex7 "
    "FPGA_Xilinx_Spartan6 FPGA_Xilinx_Virtex5 FPGA_Xilinx_Virtex6 FPGA_Xilinx_Virtex7 Fiber_Optic Filter "
    "GPU Graphic Interface Interface_CAN_LIN Interface_CurrentLoop Interface_Ethernet "
    "Interface_Expansion Interface_HDMI Interface_HID Interface_LineDriver Interface_Optical "
    "Interface_Telecom Interface_UART Interface_USB Isolator Isolator_Analog Jumper LED "
    "Logic_LevelTranslator Logic_Programmable MCU_AnalogDevices MCU_Cypress MCU_Dialog MCU_Espressif "
    "MCU_Intel MCU_Microchip_8051 MCU_Microchip_ATmega MCU_Microchip_ATtiny MCU_Microchip_AVR "
    "MCU_Microchip_AVR_Dx MCU_Microchip_PIC10 MCU_Microchip_PIC12 MCU_Microchip_PIC16 "
    "MCU_Microchip_PIC18 MCU_Microchip_PIC24 MCU_Microchip_PIC32 MCU_Microchip_SAMA MCU_Microchip_SAMD "
    "MCU_Microchip_SAME MCU_Microchip_SAML MCU_Microchip_SAMV MCU_Module MCU_NXP_ColdFire MCU_NXP_HC11 "
    "MCU_NXP_HC12 MCU_NXP_HCS12 MCU_NXP_Kinetis MCU_NXP_LPC MCU_NXP_MAC7100 MCU_NXP_MCore MCU_NXP_NTAG "
    "MCU_NXP_S08 MCU_Nordic MCU_Parallax MCU_RaspberryPi MCU_Renesas_Synergy_S1 MCU_STC MCU_ST_STM32F0 "
    "MCU_ST_STM32F1 MCU_ST_STM32F2 MCU_ST_STM32F3 MCU_ST_STM32F4 MCU_ST_STM32F7 MCU_ST_STM32G0 "
    "MCU_ST_STM32H7 MCU_ST_STM32L0 MCU_ST_STM32L1 MCU_ST_STM32L4 MCU_ST_STM32L4+ MCU_ST_STM8 MCU_SiFive "
    "MCU_SiliconLabs MCU_Texas MCU_Texas_MSP430 MCU_Texas_SimpleLink Mechanical Memory_EEPROM "
    "Memory_EPROM Memory_Flash Memory_NVRAM Memory_RAM Memory_ROM Memory_UniqueID Motor Oscillator "
    "Potentiometer_Digital Power_Management Power_Protection Power_Supervisor RF RF_AM_FM RF_Amplifier "
    "RF_Bluetooth RF_Filter RF_GPS RF_GSM RF_Mixer RF_Module RF_NFC RF_RFID RF_Switch RF_WiFi RF_ZigBee "
    "Reference_Current Reference_Voltage Regulator_Controller Regulator_Current Regulator_Linear "
    "Regulator_SwitchedCapacitor Regulator_Switching Relay Relay_SolidState Security Sensor Sensor_Audio "
    "Sensor_Current Sensor_Distance Sensor_Energy Sensor_Gas Sensor_Humidity Sensor_Magnetic "
    "Sensor_Motion Sensor_Optical Sensor_Pressure Sensor_Proximity Sensor_Temperature Sensor_Touch "
    "Sensor_Voltage Simulation_SPICE Switch Timer Timer_PLL Timer_RTC Transformer Transistor_Array "
    "Transistor_BJT Transistor_FET Transistor_IGBT Transistor_Power_Module Triac_Thyristor Valve Video "
    "power pspice";

// A nickname as part of a file name: what a file system or KiCad's uri could stumble on is "_".
QString fileNamePart(const QString& nickname)
{
    QString part = nickname;
    for (QChar& c : part) {
        // Only ASCII letters, digits and four signs stay, so "My Lib/2" becomes "My_Lib_2".
        // Different nicknames can come out alike ("a b" and "a/b"); kicadProjectLibraries tells
        // their files apart by a number.
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
            c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char('.');
        if (!plain)
            c = QLatin1Char('_');
    }
    return part;
}

// The embedded lines as a library holds them: one tab less deep, the symbol named by its bare
// name (the first line names it by its lib id).
QStringList libraryLines(const KicadEmbeddedSymbol& symbol)
{
    QStringList lines;
    lines.reserve(symbol.lines.size());
    for (const QString& line : symbol.lines)
        lines.append(line.startsWith(QLatin1Char('\t')) ? line.mid(1) : line);
    if (!lines.isEmpty()) {
        // Compared after the loop above took one tab off, hence the single tab here.
        // "Kelvora:Unbound" is renamed to "Unbound" and whatever follows the name on that line is
        // kept; a first line that starts otherwise is left alone.
        const QString head = QStringLiteral("\t(symbol ") + SymbolWriter::quoted(symbol.writtenId);
        if (lines.first().startsWith(head)) {
            lines.first() = QStringLiteral("\t(symbol ") + SymbolWriter::quoted(LibId::parse(symbol.writtenId).name()) +
                lines.first().mid(head.size());
        }
    }
    return lines;
}

} // namespace

bool isKicadStockLibrary(const QString& nickname)
{
    // Built on the first call and kept for later ones. The match is exact, case included: "device"
    // is not the stock library "Device".
    static const QSet<QString> stock = [] {
        // The list is one long literal joined from pieces, so every piece but the last must end in
        // a blank; without it the names on both sides of the break would merge into one that
        // matches neither.
        const QStringList names = QString::fromLatin1(kStockLibraries).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        return QSet<QString>(names.begin(), names.end());
    }();
    return stock.contains(nickname);
}

QSet<QString> strayStockLibIds(const QSet<QString>& libIds, const SymbolLibrary* library)
{
    QSet<QString> strays;
    // Without a library nothing is judged, and every id keeps its name.
    if (!library)
        return strays;
    // Filled as nicknames come up, so each library is looked for once per call, however many
    // symbols name it; a failed search is remembered too, as an empty text. The text stays
    // unparsed because the check below only searches in it.
    QHash<QString, QByteArray> installedTexts; // nickname -> its installed library file
    for (const QString& libId : libIds) {
        const LibId id = LibId::parse(libId);
        if (!id.hasNickname() || id.name().isEmpty() || !isKicadStockLibrary(id.nickname()))
            continue;
        // A symbol read from KiCad's installation is KiCad's; any other, a stand-in the export
        // makes ("Device:Q_NMOS_GSD_1") included, is judged by KiCad's file.
        const SymbolDef* symbol = library->find(libId);
        if (symbol && isSystemSymbolFile(symbol->sourceFile))
            continue;
        auto text = installedTexts.constFind(id.nickname());
        if (text == installedTexts.constEnd()) {
            QByteArray bytes;
            // The first folder with a readable file decides; when reading fails the next folder is
            // tried.
            for (const QString& folder : systemSymbolFolders()) {
                const QString path = QDir(folder).filePath(id.nickname() + QStringLiteral(".kicad_sym"));
                if (QFileInfo(path).isFile() && readInputFile(path, &bytes, nullptr))
                    break;
            }
            text = installedTexts.insert(id.nickname(), bytes);
        }
        // With no installed text to compare with, there is no ground to call the symbol a stray,
        // so on a machine without KiCad's libraries no id is reported here.
        if (text->isEmpty())
            continue;
        // The closing quote keeps "R" from matching its units' "R_0_1" or another "R_Small".
        const bool held = text->contains("(symbol " + SymbolWriter::quoted(id.name()).toUtf8());
        if (!held)
            strays.insert(libId);
    }
    return strays;
}

QString rescuedStockLibId(const QString& libId)
{
    const LibId id = LibId::parse(libId);
    // The old nickname moves into the symbol name, so that equal names from two libraries stay
    // apart: "Device:Q_NMOS_GSD_1" gets the name "Q_NMOS_GSD_1-Device".
    return LibId(rescuedSymbolLibrary, id.name() + QLatin1Char('-') + id.nickname()).format();
}

QList<KicadProjectLibrary> kicadProjectLibraries(const QList<KicadEmbeddedSymbol>& symbols, const QString& baseName)
{
    // The map sorts by nickname, so the order of the libraries and the numbers given to clashing
    // file names do not depend on the order of `symbols`.
    QMap<QString, QStringList> byNickname;
    for (const KicadEmbeddedSymbol& symbol : symbols) {
        const LibId id = LibId::parse(symbol.writtenId);
        if (!id.hasNickname() || id.name().isEmpty() || isKicadStockLibrary(id.nickname()))
            continue;
        // Symbols are appended as they come, without a check for repeats, so each written id
        // should occur once in `symbols`.
        byNickname[id.nickname()] += libraryLines(symbol);
    }
    QList<KicadProjectLibrary> libraries;
    QSet<QString> fileNames;
    for (auto it = byNickname.constBegin(); it != byNickname.constEnd(); ++it) {
        const QString stem = baseName + QLatin1Char('-') + fileNamePart(it.key());
        QString fileName = stem + QStringLiteral(".kicad_sym");
        // Names are compared in lower case because some file systems do not tell case apart. With
        // the base name "amp", the nicknames "Parts" and "parts" give "amp-Parts.kicad_sym" and
        // "amp-parts_2.kicad_sym"; the nicknames themselves stay unchanged.
        for (int n = 2; fileNames.contains(fileName.toLower()); ++n)
            fileName = stem + QLatin1Char('_') + QString::number(n) + QStringLiteral(".kicad_sym");
        fileNames.insert(fileName.toLower());
        // The nickname is not part of the library text; KiCad learns it from the table entry that
        // points to the file.
        QString text = QStringLiteral("(kicad_symbol_lib (version 20231120) (generator \"kelvora\")\n");
        text += it.value().join(QLatin1Char('\n'));
        text += QStringLiteral("\n)\n");
        libraries.append({it.key(), fileName, text});
    }
    return libraries;
}

bool kicadSymLibTable(const QString& existing, const QList<KicadProjectLibrary>& libraries, QString* text,
                      QString* error, QStringList* elsewhere)
{
    QStringList entries;
    QHash<QString, QString> named; // nickname -> its file as the table gives it
    // Used for a new table; an existing one keeps the version it states.
    QString version = QStringLiteral("(version 7)");
    if (!existing.trimmed().isEmpty()) {
        SNode root;
        QString parseError;
        const SNode* table = nullptr;
        // The parsed root holds the top-level elements as its children, and a table file must have
        // exactly one.
        if (SNode::parse(existing, root, &parseError) && root.children.size() == 1)
            table = root.child(0);
        if (!table || !table->headIs("sym_lib_table")) {
            if (error)
                *error = parseError.isEmpty() ? QStringLiteral("it is not a symbol library table") : parseError;
            // `text` is untouched on this path, so the caller must not write it out after a false
            // result.
            return false;
        }
        if (const SNode* v = table->find("version"))
            version = KicadSchImporter::sexprText(*v);
        // The head word "sym_lib_table" is among the children too and is skipped as no list; the
        // version is written separately below. Any other list is kept, even one that is not a
        // "lib".
        for (const SNode& entry : table->children) {
            if (!entry.isList() || entry.headIs("version"))
                continue;
            entries.append(QStringLiteral("  ") + KicadSchImporter::sexprText(entry));
            if (entry.headIs("lib"))
                if (const SNode* name = entry.find("name"); name && name->child(1)) {
                    const SNode* uri = entry.find("uri");
                    // An entry without a uri is recorded with an empty file, which then counts as
                    // a different one. Of two entries with one nickname, the later is compared.
                    named.insert(name->child(1)->text, uri && uri->child(1) ? uri->child(1)->text : QString());
                }
        }
    }
    for (const KicadProjectLibrary& library : libraries) {
        // KiCad replaces ${KIPRJMOD} by the project's folder, so the entry still holds after the
        // folder is moved.
        const QString own = QStringLiteral("${KIPRJMOD}/") + library.fileName;
        if (const auto it = named.constFind(library.nickname); it != named.constEnd()) {
            QString theirs = it.value();
            // Both spellings of the variable mean the same folder, so they are made alike for the
            // comparison only; the message shows the uri as the table has it.
            theirs.replace(QLatin1String("$(KIPRJMOD)"), QLatin1String("${KIPRJMOD}"));
            // An existing entry wins: it is neither changed nor doubled. A differing file is only
            // reported through `elsewhere`, and the call still succeeds.
            if (theirs != own && elsewhere) {
                elsewhere->append(QStringLiteral("The folder's sym-lib-table already lists the library %1 with "
                                                 "another file (%2): KiCad takes its symbols from there, not from "
                                                 "%3 written beside the schematic.")
                                      .arg(library.nickname, it.value(), library.fileName));
            }
            continue;
        }
        // New nicknames are not added to `named`, so `libraries` must hold each only once, as
        // kicadProjectLibraries returns them.
        entries.append(QStringLiteral("  (lib (name ") + SymbolWriter::quoted(library.nickname) +
                       QStringLiteral(")(type \"KiCad\")(uri ") + SymbolWriter::quoted(own) +
                       QStringLiteral(")(options \"\")(descr ") +
                       SymbolWriter::quoted(QStringLiteral("Symbols of this schematic")) + QStringLiteral("))"));
    }
    // The old entries come first in their own order, then the added ones. With a null `text` the
    // call still checks the table and fills `elsewhere`.
    if (text) {
        *text = QStringLiteral("(sym_lib_table\n  ") + version + QLatin1Char('\n');
        for (const QString& entry : std::as_const(entries))
            *text += entry + QLatin1Char('\n');
        *text += QStringLiteral(")\n");
    }
    return true;
}
