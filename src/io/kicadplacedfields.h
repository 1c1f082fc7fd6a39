#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "model/component.h"
#include "model/titleblock.h"

class SexprRef;

// What the fields and flags of a KiCad schematic's placed symbols say, and the sheet's title
// block, for the schematic reader.
namespace KicadSchImporter {

// The text of child `index` of `node` when it is an atom or a string; empty otherwise.
QString childText(const SexprRef& node, int index);
// A unit or body style: at least 1, 1 when the text is no number.
int positiveInt(const SexprRef& list);

// True when the placed symbol's field `name` is hidden.
bool fieldHidden(const SexprRef& node, const QString& name);
// A yes/no flag of a placed symbol ("(dnp yes)"); `fallback` when it is absent.
bool flagSet(const SexprRef& node, const char* head, bool fallback);
// The fields a part keeps in fields of its own: reference, value, voltage and the BOM data.
bool keptField(const QString& name);

// The field a placed symbol's MPN is read from; an empty name when there is none.
struct MpnField
{
    QString name;
    QString value;
};
MpnField mpnFieldOf(const SexprRef& node);
// The fields of a placed symbol the model keeps no place of its own for, in file order, the one
// its MPN comes from aside; `shown` (may be null) receives the names of those the sheet shows.
QList<PartField> extraFieldsOf(const SexprRef& node, const QString& mpnField, QStringList* shown);
// How the placed symbol's field `name` is drawn: its angle, font size and justification.
FieldText fieldTextOf(const SexprRef& node, const QString& name);
// True when the font of the placed symbol's field `name` is more than a size and colour (a face of
// its own, bold, italic), which FieldText does not keep.
bool fieldFontBeyondSize(const SexprRef& node, const QString& name);

// The title block of a sheet; empty when it has none.
TitleBlock readTitleBlock(const SexprRef& root);

} // namespace KicadSchImporter
