#include "io/kicadplacedfields.h"

#include <QLocale>
#include <QSet>

#include <cmath>

#include "io/kicadschimporter.h"
#include "model/angles.h"
#include "model/bomheaderreader.h"
#include "symbols/sexprtree.h"

namespace KicadSchImporter {

namespace {

// The largest field text kept, in millimetres (a text a metre high is a slip).
constexpr double kMaxFieldTextMm = 1000.0;

// An atom as a number; 0 when it is none or not finite.
double finiteNumber(const SexprRef& node)
{
    bool ok = false;
    const double v = node ? QLocale::c().toDouble(node->text(), &ok) : 0.0;
    return ok && std::isfinite(v) ? v : 0.0;
}

} // namespace

QString childText(const SexprRef& node, int index)
{
    if (!node)
        return QString();
    const SexprRef c = node->child(index);
    return c && !c->isList() ? c->text() : QString();
}

// A unit or body style: at least 1, 1 when the text is no number.
int positiveInt(const SexprRef& list)
{
    if (!list || !list->child(1))
        return 1;
    bool ok = false;
    const double v = list->child(1)->toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < 1.0)
        return 1;
    return v > 1e6 ? 1000000 : int(v);
}

// "hide" among the field's effects (KiCad 6 to 8), or "(hide yes)" on the field or its effects
// (later versions).
bool fieldHidden(const SexprRef& node, const QString& name)
{
    const auto says = [](const SexprRef& list) {
        if (!list)
            return false;
        for (const SexprRef c : list->children()) {
            if (!c.isList() && c.text() == QLatin1String("hide"))
                return true;
            if (c.isList() && c.headIs("hide"))
                return childText(c, 1) != QLatin1String("no");
        }
        return false;
    };
    for (const SexprRef prop : node.findAll("property")) {
        if (prop->size() >= 3 && prop->child(1).text() == name)
            return says(prop) || says(prop->find("effects"));
    }
    return false;
}

// A yes/no flag of a placed symbol ("(dnp yes)"); `fallback` when it is absent.
bool flagSet(const SexprRef& node, const char* head, bool fallback)
{
    const SexprRef flag = node.find(head);
    if (!flag)
        return fallback;
    return childText(flag, 1) == QLatin1String("yes");
}

// The fields a part keeps: its reference, value and voltage, and the part data of the BOM.
bool keptField(const QString& name)
{
    static const QSet<QString> kept = {
        QStringLiteral("Reference"), QStringLiteral("Value"),     QStringLiteral("Voltage"),
        QStringLiteral("Footprint"), QStringLiteral("Datasheet"), QStringLiteral("Description"),
        QStringLiteral("MPN"),       QStringLiteral("Mfr ID"),    QStringLiteral("Website")};
    return kept.contains(name);
}

// The field a placed symbol's MPN is read from: the best of the names the BOM road knows for
// a part-number column ("MPN", "Manf#", "Mfr. No." ...) among the fields that hold a value.
// Empty name when there is none.
MpnField mpnFieldOf(const SexprRef& node)
{
    QStringList names;
    QStringList values;
    for (const SexprRef prop : node.findAll("property")) {
        if (prop->size() < 3 || prop->child(2).text().trimmed().isEmpty())
            continue;
        names.append(prop->child(1).text());
        values.append(prop->child(2).text());
    }
    const int column = bomMpnColumnOf(names);
    return column < 0 ? MpnField{} : MpnField{names.at(column), values.at(column)};
}

// The fields of a placed symbol the model keeps no place of its own for, in file order, the
// one its MPN comes from aside; `shown` (may be null) receives the names of those the sheet
// shows.
QList<PartField> extraFieldsOf(const SexprRef& node, const QString& mpnField, QStringList* shown)
{
    const QMap<QString, QString> properties = collectProperties(node);
    QList<PartField> fields;
    QSet<QString> seen;
    for (const SexprRef prop : node.findAll("property")) {
        if (prop->size() < 3)
            continue;
        const QString name = prop->child(1).text();
        if (name.isEmpty() || keptField(name) || name == mpnField || seen.contains(name))
            continue;
        seen.insert(name);
        // A later property of one name wins, as collectProperties takes it.
        fields.append({name, properties.value(name)});
        if (shown && !fields.last().value.trimmed().isEmpty() && !fieldHidden(node, name))
            shown->append(name);
    }
    return fields;
}

// How the placed symbol's field `name` is drawn: its angle, font size and justification.
FieldText fieldTextOf(const SexprRef& node, const QString& name)
{
    FieldText text;
    for (const SexprRef prop : node.findAll("property")) {
        if (prop->size() < 3 || prop->child(1).text() != name)
            continue;
        if (const SexprRef at = prop->find("at"); at && at->child(3)) {
            const double angle = finiteNumber(at->child(3));
            text.angle = int(normalizedDegrees(qint64(std::llround(std::fmod(angle, 360.0)))));
        }
        const SexprRef effects = prop->find("effects");
        const SexprRef font = effects ? effects->find("font") : SexprRef();
        if (const SexprRef size = font ? font->find("size") : SexprRef(); size && size->child(2)) {
            // A size KiCad would not draw (none, or past the sheet) keeps the default.
            const double height = finiteNumber(size->child(1));
            const double width = finiteNumber(size->child(2));
            if (height > 0.0 && width > 0.0 && height <= kMaxFieldTextMm && width <= kMaxFieldTextMm) {
                text.heightMm = height;
                text.widthMm = width;
            }
        }
        if (const SexprRef justify = effects ? effects->find("justify") : SexprRef()) {
            QStringList words;
            for (qsizetype i = 1; i < justify->size(); ++i)
                words.append(childText(justify, int(i)));
            text.justify = words.join(QLatin1Char(' ')).simplified();
        }
        return text;
    }
    return text;
}

bool fieldFontBeyondSize(const SexprRef& node, const QString& name)
{
    for (const SexprRef prop : node.findAll("property")) {
        if (prop->size() < 3 || prop->child(1).text() != name)
            continue;
        const SexprRef effects = prop->find("effects");
        const SexprRef font = effects ? effects->find("font") : SexprRef();
        if (!font)
            return false;
        for (const SexprRef c : font->children()) {
            // KiCad 6 writes bold and italic as bare words, later versions as (bold yes).
            if (!c.isList() && (c.text() == QLatin1String("bold") || c.text() == QLatin1String("italic")))
                return true;
            if (c.isList() &&
                (c.headIs("face") ||
                 ((c.headIs("bold") || c.headIs("italic")) && childText(c, 1) != QLatin1String("no"))))
                return true;
        }
        return false;
    }
    return false;
}

// The title block of a sheet; empty when it has none.
TitleBlock readTitleBlock(const SexprRef& root)
{
    TitleBlock block;
    const SexprRef title = root.find("title_block");
    if (!title)
        return block;
    block.title = childText(title->find("title"), 1);
    block.date = childText(title->find("date"), 1);
    block.revision = childText(title->find("rev"), 1);
    block.company = childText(title->find("company"), 1);
    for (const SexprRef comment : title->findAll("comment")) {
        bool ok = false;
        const int number = childText(comment, 1).toInt(&ok);
        if (!ok || number < 1 || number > TitleBlock::kMaxComments)
            continue;
        while (block.comments.size() < number)
            block.comments.append(QString());
        block.comments[number - 1] = childText(comment, 2);
    }
    return block;
}

} // namespace KicadSchImporter
