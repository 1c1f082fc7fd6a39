#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include "symbols/symboldef.h"

class Project;
class SymbolLibrary;

// Symbols the KiCad export generates for components that have pins but no library symbol to
// place: a lib id that no loaded library holds, a library symbol that lacks one of the
// component's pin numbers, or no lib id at all. Each stand-in has the
// component's own pins exactly at its model positions (never snapped), so that every pin of
// the model is a pin in the file where the model's wires end, and a file never places a lib id
// that its lib_symbols lack. A power component's stand-in is a KiCad power symbol whose Value
// is its net's name, which KiCad joins ports by; a power flag always stands in as KiCad's own
// "power:PWR_FLAG". A stand-in has every unit that the components placed on it use, each with the
// pins of the component placed as that unit (one unit as before when only unit 1 is placed), so
// that a part placed as unit 2 finds its pins.
struct KicadStandIns
{
    // Per component: the lib id it is placed under when it takes a stand-in, else empty.
    QList<QString> libIdOf;
    // Per component: the Value a power stand-in must carry (its net's name), else empty.
    QList<QString> powerValueOf;
    // Stand-in lib id -> symbol. A missing lib id keeps its own name; components without one
    // are "Kelvora:Unbound_<n>"; a library symbol lacking pins, and components of one lib id
    // whose pins differ, get "_<n>" added.
    QMap<QString, SymbolDef> symbols;
};

// `library` may be null: then every component with pins takes a stand-in.
KicadStandIns makeKicadStandIns(const Project& project, const SymbolLibrary* library);
