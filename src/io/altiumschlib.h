#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>

class Project;
class SymbolLibrary;
struct Component;
struct SymbolDef;

// What the Altium schematic and library files share: records of pipe-separated fields, the
// library reference of a lib id, and the library components with their pins. Altium units are
// 10 mil (0.254 mm), Y up; library symbol coordinates come from millimetres rounded to them.

// Records hold their bytes one per character (U+0000 to U+00FF): plain values in Latin-1, and
// the UTF-8 bytes of a "%UTF8%" field, which is how Altium keeps text beyond its code page.

// "|" followed by the fields joined with "|". Fields that carry outside text come from
// altiumTextFields, so no value holds a "|" that would start a field of its own.
QString joinAltiumFields(const QStringList& fields);
// Each record as a 32-bit little-endian length (its bytes plus the terminating zero), its bytes
// and a zero byte.
QByteArray serializeAltiumRecords(const QStringList& records);
// The same bytes cut between records into pieces of about `pieceBytes` (a record longer than
// that is a piece of its own), so that a document of hundreds of thousands of records is never
// one block of memory.
QByteArrayList serializeAltiumRecordPieces(const QStringList& records, qsizetype pieceBytes = 1 << 20);

// A text as KiCad shows it: its escapes of characters a KiCad name cannot hold ("{slash}" for
// "/", "{colon}", "{dblquote}" ...) given back as the characters.
QString kicadUnescaped(const QString& text);
// What Altium shows of a text: as KiCad shows it (kicadUnescaped), with what Altium cannot hold
// in a field replaced so that it still shows: "|" (the field separator) by the broken bar
// U+00A6, each line break by the pilcrow U+00B6, any other control character by U+FFFD.
QString altiumVisibleText(const QString& text);
// The fields that carry `value` under `key`: "key=" and the value in Latin-1, with "?" for
// what Latin-1 lacks; before it, when the value is not plain ASCII, "%UTF8%key=" and its UTF-8
// bytes, which readers take in preference. Both after altiumVisibleText.
QStringList altiumTextFields(const QString& key, const QString& value);

// "UNBOUND" for an empty lib id; "!", "/", ":", "\\", "|" and control characters become "_";
// at most 31 characters, the longest name a compound-file entry holds.
QString altiumLibReference(const QString& libId);

// One library component. A symbol of several units (KiCad's) is one component of as many parts
// (Altium's): every pin and shape belongs to the part of its unit, the common ones to every part.
struct AltiumLibComponent
{
    QString libReference;
    QString description;
    QStringList pinNumbers;            // part 1's, for generated pins
    const SymbolDef* symbol = nullptr; // the library symbol of the lib id, or null
    int parts = 1;
    QMap<int, QStringList> otherPartPins; // parts 2 and up: their generated pins' numbers

    // The numbers of a part's generated pins; none for a part no component brought.
    QStringList partPinNumbers(int part) const { return part <= 1 ? pinNumbers : otherPartPins.value(part); }
};

// One pin in Altium's convention: `location` is where the pin leaves the body and the wire
// connects one `length` further out, in the direction `quarter` (0 right, 1 up, 2 left, 3 down).
struct AltiumPin
{
    QString number;
    QString name;
    QPoint location;
    int quarter = 0;
    int length = 30;

    QPoint connection() const;
};

// One unit step in a pin direction (0 right, 1 up, 2 left, 3 down; Y up).
QPoint altiumStep(int quarter);

// The library component a (non-power) component is drawn from: its symbol's pins when the
// library holds its lib id, else generated pins for its own pin numbers (those of its unit's
// part); as many parts as the symbol has units, or as the component's unit.
AltiumLibComponent altiumLibComponentOf(const Component& component, const SymbolLibrary* library);
// One library component per distinct reference among the non-power components, in order; the
// first component of a reference gives its class, the first of each unit its part's pins; the
// parts are as many as the symbol has units and at least the highest unit placed. References
// that a compound file would take for one name (differing only in letter case) count as one.
QList<AltiumLibComponent> collectAltiumLibComponents(const Project& project, const SymbolLibrary* library);
// The pins of one part of a library component: its symbol's pins of that unit (the common ones
// included), or generated pins split between the left and right sides of a 40 by 40 body.
QList<AltiumPin> altiumLibPins(const AltiumLibComponent& component, int part = 1);
// The fields of a pin record of `part`; `ownerIndex` >= 0 makes it the child of that record.
QStringList altiumPinFields(const AltiumPin& pin, int ownerIndex, int part = 1);

// The records of one part's body: its symbol's lines, polylines, arcs (through start, middle and
// end), rectangles and circles of that unit (texts get none), or a 40 by 40 square without a
// symbol. Each point goes through `place` when given; `ownerIndex` >= 0 makes each record a
// child of that record, in the normal display mode.
QStringList altiumBodyRecords(const AltiumLibComponent& component, int ownerIndex,
                              const std::function<QPoint(const QPoint&)>& place = {}, int part = 1);

QByteArray altiumLibComponentData(const AltiumLibComponent& component);
// The whole ".SchLib" compound file.
QByteArray writeAltiumSchLib(const QList<AltiumLibComponent>& components);
