#pragma once

#include <QString>
#include <QStringList>

#include <functional>

struct SymbolDef;

// The symbols staging offers and defaults to besides the library's own: KiCad's installed
// libraries, which stay behind the program's libraries of the same nickname and are read only
// when one of their symbols is needed.
struct InstalledSymbols
{
    // Finds a lib id in the library, reading KiCad's installed library of its nickname into the
    // library first when only that one has it (LibraryWorkspace::resolveSymbol). Empty: only the
    // library's own symbols count.
    std::function<const SymbolDef*(const QString& libId)> resolve;
    // Every lib id of the installed libraries, offered in the Symbol choices.
    QStringList libIds;
};

// KiCad's generic connector for the pin count a connector's value or footprint gives
// ("Conn_01x04", "CONN_8X2", "PinHeader_2x08_P2.54mm", "DSUB-9", "JST_XH_B3B"):
// "Connector_Generic:Conn_01xNN", or "Conn_02xNN_Odd_Even" for two rows. Two pins when neither
// tells.
QString genericConnectorFor(const QString& value, const QString& footprint);
// True for a value that names a generic connector ("CONN_2", "Conn_01x04").
bool isConnectorValue(const QString& value);
// A symbol a footprint library says the part is, for connectors and parts a reference letter does
// not class: "MountingHole:..." gives "Mechanical:MountingHole", "TestPoint:..."
// "Connector:TestPoint", a solder jumper "Jumper:SolderJumper-2_P1.3mm_Open_..."
// "Jumper:SolderJumper_2_Open", a USB receptacle "Connector_USB:USB_A_..." "Connector:USB_A".
QString symbolForFootprint(const QString& footprint);

// What a BOM row says about its part, as the symbol choice reads it.
struct PartSaying
{
    QString cls;
    QString reference;
    QString value;
    QString mpn;
    QString footprint;
    QString description;
};

// The Device symbol of the kind of part a row names, where its class alone does not tell: a
// Schottky or Zener diode ("BAT43", "SCHOTTKY", "BZX84C5V1"), a polarised capacitor (a "CP_",
// "CP_Elec" or radial can footprint, an electrolytic or tantalum description, a "CP"/"CE"
// reference), a thermistor ("NTC", "PTC", a "TH" or "RT" reference), a transistor's polarity
// ("TRANS PNP", "MOSFET N-CH"). Empty when nothing names one.
QString deviceKindSymbolFor(const PartSaying& part);

// KiCad's connector of the kind a connector row names by its value, footprint or description: a
// USB receptacle or plug ("USB-C", "TYPE-C 16P", "Micro USB"), an audio jack (3.5 mm, switched or
// not, stereo or mono). Empty when none is named.
QString connectorKindSymbolFor(const PartSaying& part);

// The number of pins a row's package says its part has: a count its footprint, value or
// description gives ("SOT-23-6", "SOIC-8", "QFN-24-1EP", "44TQFP", "16P", "6POS", "1x05",
// "DSUB-9"); three for a SOT-23. A count in a passive's value ("10p") is a value, not pins. 0 when
// nothing says.
int packagePinCount(const PartSaying& part);

// The pins of a symbol: its distinct pin numbers over every unit (pins stacked under one number
// count once).
int symbolPinCount(const SymbolDef& symbol);

// The Device symbols of two transistors in one package, fewest pins first, for the polarity a row
// names (N-channel MOSFETs when it names none).
QStringList dualTransistorSymbolsFor(const PartSaying& part);
// True when a transistor row names two transistors in one package ("Dual N-Channel", "2N-CH", a
// common dual MOSFET such as "FS8205A").
bool namesDualTransistor(const PartSaying& part);

// KiCad's switch for the contact form a switch's value or footprint names ("DPDT",
// "SW_CuK_JS202011CQN_DPDT_Straight", "SPDT"): "Switch:SW_DPDT_x2", "Switch:SW_SPDT" ...; empty
// when neither names one.
QString switchSymbolFor(const QString& value, const QString& footprint);
