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

// The Device symbol of the kind of part a row names, where its class alone does not tell: a
// Schottky or Zener diode ("BAT43", "SCHOTTKY", "BZX84C5V1"), a polarised capacitor (a "CP_"
// footprint, an electrolytic or tantalum description), a transistor's polarity ("TRANS PNP",
// "MOSFET N-CH"). Empty when nothing names one.
QString deviceKindSymbolFor(const QString& cls, const QString& value, const QString& mpn, const QString& footprint,
                            const QString& description);

// KiCad's switch for the contact form a switch's value or footprint names ("DPDT",
// "SW_CuK_JS202011CQN_DPDT_Straight", "SPDT"): "Switch:SW_DPDT_x2", "Switch:SW_SPDT" ...; empty
// when neither names one.
QString switchSymbolFor(const QString& value, const QString& footprint);
