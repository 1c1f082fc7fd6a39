#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>

struct Component;
struct FieldText;
struct TitleBlock;

// Text pieces of a KiCad 8 schematic. Every text taken from the document goes through
// SymbolWriter::quoted, and values are joined by concatenation rather than QString::arg, so a
// quote, backslash, parenthesis or "%1" in a name can neither break the file nor change it.

// Millimetres with at most 4 decimals, trailing zeros dropped, never "-0".
QString formatMm(double mm);
// A random version-4 UUID, lower case, 8-4-4-4-12 without braces.
QString newUuid();

// True when the component stands for a power port: lib id "power:..." or a power class; a power
// flag never does.
bool isPowerComponent(const Component& component);
// The Value written for a power port, which KiCad takes as its net name: the component's value,
// else the lib id's symbol name, else the class in upper case.
QString powerPortValue(const Component& component);

// The Datasheet field of a part: its datasheet, else its website; KiCad's "~" (no datasheet)
// stays "~" when there is no website either.
QString datasheetField(const QString& datasheet, const QString& website);

// The words of a sheet's "paper" list as they follow its head: "\"A2\"", "\"A4\" portrait",
// "\"User\" 500 300", for a page size of the model (model/pageframe.h).
QString paperText(const QString& pageSize);
// The page size a "paper" list names (its words after the head), or empty when it names none
// the model knows.
QString pageSizeOfPaper(const QStringList& words);

// The sheet's "title_block" list (one tab deep, no final line break): each text it holds, the
// comments by their numbers.
QString titleBlockText(const TitleBlock& block);

// One placed-symbol property line (two tabs deep), its text drawn as `text` says. An invalid
// colour writes none.
QString propertyLine(const QString& name, const QString& value, double xMm, double yMm, bool hidden,
                     const QColor& colour, const FieldText& text);
QString propertyLine(const QString& name, const QString& value, double xMm, double yMm, bool hidden,
                     const QColor& colour);
// One wire from a to b (millimetres).
QString wireText(const QPointF& aMm, const QPointF& bMm, const QString& uuid);
// A local or global net label at a point in millimetres.
QString labelText(const QString& name, const QPointF& atMm, bool global, const QString& uuid);
// KiCad names the net of a local label on the root sheet "/" and its text, that of a global label
// by its text alone: a local label "GND" is a net of its own beside the power ports' "GND". The
// text of a label of net `netName` is such that KiCad reads the net back under that name.
QString kicadLabelText(const QString& netName, bool global);
// The name KiCad gives the net of a local label of `text`, as kicadLabelText writes it back.
QString kicadLocalLabelNetName(const QString& text);
QString junctionText(const QPointF& atMm, const QString& uuid);
QString noConnectText(const QPointF& atMm, const QString& uuid);
