#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

class Project;
struct Component;

// The vocabulary of component classes. A class is free text; a class outside the tables below
// gives no information (empty result, no prefix). All tables are built once and never change.

// One row of the display colour table.
struct ClassColor
{
    QString name;
    QColor colour;
};

// Class (lower case) -> reference prefix, 24 rows.
const QMap<QString, QString>& classRefdesPrefixTable();
// Reference prefix -> class, the inverse of classRefdesPrefixTable (see buildPrefixClassMap).
const QMap<QString, QString>& prefixClassTable();
// Stock KiCad library nicknames.
const QSet<QString>& stockKicadLibraries();
// Display colours by class; the first row with a name wins. "mosfet" has none.
const QList<ClassColor>& classColorTable();

// "power", "pwr", "gnd" or "vcc", after trimming and lower-casing.
bool isPowerClass(const QString& cls);
// "flag" after trimming and lower-casing: a power flag (KiCad's PWR_FLAG, "#FLG" references). It
// marks the net it sits on as driven; it names no net and is no part to buy. The class is not in
// the tables above; classFromRefdes and refdesPrefixForClass know its "#FLG" prefix.
bool isFlagClass(const QString& cls);
// True for the classes that name no part to buy and stay out of every BOM, the panel's and the
// files': the ports "gnd" and "pwr" (exactly as written) and power flags.
bool staysOutOfBom(const QString& cls);
// "resistor", "capacitor" or "inductor", after trimming and lower-casing.
bool isPassiveClass(const QString& cls);
// True when `name` is only a placeholder of a passive class ("Resistor", or the symbol name the
// class-to-symbol map gives for the class) rather than a real value or part name.
bool isGenericPassiveName(const QString& cls, const QString& name);
// True when the trimmed nickname is one of stockKicadLibraries (case-sensitive).
bool isStockKicadLibrary(const QString& nickname);

// The class list offered in class pickers; three entries are display forms.
QStringList builtinClassNames();
// Turns the display forms "GND", "Power" and "IC" into stored classes; anything else unchanged.
QString canonicalClassName(const QString& displayName);
// The inverse: the stored classes "gnd", "pwr" and "ic" as "GND", "Power" and "IC".
QString displayClassName(const QString& cls);

// Class suggested by a lib id ("nickname:name"); empty when nothing matches.
QString classFromLibId(const QString& libId);
// Class suggested by a reference's prefix ("R12" -> resistor, "#PWR03" -> pwr).
QString classFromRefdes(const QString& reference);

// Reference prefix of a class (trimmed, lower-cased lookup); empty when the class has none.
QString refdesPrefixForClass(const QString& cls);
// Next free reference with `prefix` among the components of the active sheet: the highest
// number in use plus one. Gaps are not reused. Empty for an empty prefix.
QString nextRefdesForPrefix(const Project& project, const QString& prefix);
// nextRefdesForPrefix with the prefix of the class; empty for a class without a prefix.
QString nextRefdes(const Project& project, const QString& cls);

// nextRefdes over a list of parts that grows, for giving many references in one pass: each
// prefix's highest number is counted once, at its first use, and kept up as parts join, where
// a count over every part for each reference given would grow with the square of the sheet.
class NextFreeReferences
{
public:
    // `components` must outlive this and gain parts only with added() told.
    explicit NextFreeReferences(const QList<Component>& components);

    // As nextRefdes on the components.
    QString next(const QString& cls);
    // A part with `reference` joined the components.
    void added(const QString& reference);

private:
    struct Prefix
    {
        QRegularExpression pattern;
        qint64 highest = 0;
    };
    const QList<Component>& m_components;
    QHash<QString, Prefix> m_prefixes;
};

// Builds prefixClassTable from classRefdesPrefixTable.
QMap<QString, QString> buildPrefixClassMap();
