/*
 * Builds the lists a Symbol cell offers and selects the row's current symbol in a combo box. Class
 * names turn into name prefixes, these filter the Device symbols of a catalogue, and the remaining
 * symbols are grouped by library nickname. The lists come in two forms: one self-contained model
 * per combo, or pieces that SymbolChoiceLists builds on first use, caches and joins through a
 * proxy. Both put the fetch choice in row 0 and the lib id in Qt::UserRole, and selectSymbolChoice
 * depends on both.
 */
#include "bom/symbolchoices.h"

#include <QComboBox>
#include <QConcatenateTablesProxyModel>
#include <QFont>
#include <QLineEdit>
#include <QMap>
#include <QStandardItemModel>

#include <algorithm>

#include "bom/plaintooltip.h"
#include "model/libid.h"
#include "symbols/symbollibrary.h"

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be visible in this file alone.
const QString fetchPartSymbolChoice = QStringLiteral("(fetch part symbol)");

namespace {

const QString kDevicePrefix = QStringLiteral("Device:");
const QString kDeviceGroup = QStringLiteral("Device");

// Matching ignores case and surrounding blanks. An empty result means that the class has no rule,
// which symbolOptionsForClass reads as "every Device symbol suits", not as "none does".
QStringList namePrefixesForClass(const QString& cls)
{
    const QString c = cls.trimmed().toLower();
    if (c == QLatin1String("diode-uni") || c == QLatin1String("diode-bi") || c == QLatin1String("zener") ||
        c == QLatin1String("diode") || c == QLatin1String("led"))
        return {QStringLiteral("D"), QStringLiteral("LED")};
    if (c == QLatin1String("resistor") || c == QLatin1String("res") || c == QLatin1String("r"))
        return {QStringLiteral("R")};
    if (c == QLatin1String("capacitor") || c == QLatin1String("cap") || c == QLatin1String("c"))
        return {QStringLiteral("C")};
    if (c == QLatin1String("inductor") || c == QLatin1String("ind") || c == QLatin1String("l"))
        return {QStringLiteral("L"), QStringLiteral("FerriteBead")};
    if (c == QLatin1String("nmos") || c == QLatin1String("pmos") || c == QLatin1String("mosfet") ||
        c == QLatin1String("npn") || c == QLatin1String("pnp") || c == QLatin1String("bjt") ||
        c == QLatin1String("transistor"))
        return {QStringLiteral("Q_")};
    return {};
}

// A one-letter prefix needs "_" after it, so that "R" takes "R_Small" but not "RESONATOR".
bool nameSuits(const QString& name, const QStringList& prefixes)
{
    for (const QString& p : prefixes) {
        if (name == p)
            return true;
        if (!name.startsWith(p))
            continue;
        // Longer prefixes take any continuation: "LED" takes "LED_RGB", and "Q_" takes "Q_NMOS".
        // For a one-letter prefix, index 1 is the character right after it.
        if (p.size() > 1 || (name.size() > 1 && name.at(1) == QLatin1Char('_')))
            return true;
    }
    return false;
}

// Lib ids without a nickname share the "(misc)" group. "(" sorts before "D", so SymbolChoiceLists
// places that group ahead of Device.
QString groupNameOf(const QString& libId)
{
    const LibId id = LibId::parse(libId);
    return id.hasNickname() ? id.nickname() : QStringLiteral("(misc)");
}

QStandardItem* choiceItem(const SymbolLibrary* library, const SymbolValueMap& values, const QString& libId)
{
    auto* item = new QStandardItem(symbolChoiceText(libId, values));
    item->setData(libId, Qt::UserRole);
    QString tip = libId;
    // Installed symbols that the library lacks are not found here, so their tooltip is the lib id
    // alone.
    const SymbolDef* symbol = library ? library->find(libId) : nullptr;
    if (symbol && !symbol->description.trimmed().isEmpty())
        tip += QLatin1Char('\n') + symbol->description.trimmed();
    item->setToolTip(plainToolTip(tip));
    return item;
}

} // namespace

// The result has to be in code-unit order, because modelFor looks ids up in it with a binary
// search. A null library gives an empty catalogue even when installed ids are passed.
QStringList symbolCatalogue(const SymbolLibrary* library, const QStringList& installedLibIds)
{
    QStringList out;
    if (!library)
        return out;
    const SymbolMap& symbols = library->symbols();
    out.reserve(symbols.size() + installedLibIds.size());
    for (auto it = symbols.cbegin(); it != symbols.cend(); ++it)
        out.append(it.key());
    for (const QString& libId : installedLibIds) {
        if (!symbols.contains(libId))
            out.append(libId);
    }
    // Installed ids were appended behind the library's, so the order has to be restored. The check
    // above drops only ids the library has; std::unique removes ids repeated within the installed
    // list, and it needs the sort first because it compares neighbours.
    if (!installedLibIds.isEmpty()) {
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }
    return out;
}

QStringList symbolOptionsForClass(const QStringList& catalogue, const QString& cls)
{
    const QStringList prefixes = namePrefixesForClass(cls);
    QStringList out;
    for (const QString& libId : catalogue) {
        if (!libId.startsWith(kDevicePrefix))
            continue;
        // The prefix is cut off before matching, so "Device:R_Small" is tested as "R_Small".
        if (prefixes.isEmpty() || nameSuits(libId.mid(kDevicePrefix.size()), prefixes))
            out.append(libId);
    }
    return out;
}

QStringList symbolOptionsForClass(const SymbolLibrary* library, const QString& cls)
{
    return library ? symbolOptionsForClass(symbolCatalogue(library), cls) : QStringList();
}

// The empty class has no prefixes, so the filter lets every Device symbol through.
QStringList allDeviceSymbols(const SymbolLibrary* library)
{
    return symbolOptionsForClass(library, QString());
}

// A symbol named R with the stored value " 10k " reads "R  (10k)"; with a blank value, or the
// value "R", it reads just "R".
QString symbolChoiceText(const QString& libId, const SymbolValueMap& values)
{
    const QString name = libIdLastName(libId);
    const QString value = values.value(libId).trimmed();
    if (!value.isEmpty() && value != name)
        return name + QStringLiteral("  (%1)").arg(value);
    return name;
}

QString extraSymbolChoice(const SymbolLibrary* library, const QString& currentLibId)
{
    // Every lib id of the library is listed somewhere, so only a missing one needs a choice.
    if (currentLibId.isEmpty() || (library && library->find(currentLibId)))
        return {};
    // An id without a colon gets no choice of its own; selectSymbolChoice then shows it as edit
    // text only.
    if (currentLibId.startsWith(kDevicePrefix) || currentLibId.contains(QLatin1Char(':')))
        return currentLibId;
    return {};
}

QStandardItemModel* buildSymbolChoiceModel(const SymbolLibrary* library, const SymbolValueMap& values,
                                           const QStringList& options, const QString& extraLibId, QObject* parent)
{
    auto* model = new QStandardItemModel(parent);
    auto* fetch = new QStandardItem(fetchPartSymbolChoice);
    fetch->setData(QString(), Qt::UserRole);
    model->appendRow(fetch);
    for (const QString& libId : options)
        model->appendRow(choiceItem(library, values, libId));

    if (library) {
        // Symbols already listed as options are left out of the groups, so no lib id appears
        // twice. Device symbols that don't suit the class still turn up under their own Device
        // header.
        const QSet<QString> offered(options.cbegin(), options.cend());
        QMap<QString, QStringList> groups; // by nickname, in code-unit order
        const SymbolMap& symbols = library->symbols();
        for (auto it = symbols.cbegin(); it != symbols.cend(); ++it) {
            if (!offered.contains(it.key()))
                groups[groupNameOf(it.key())].append(it.key());
        }
        QFont bold;
        bold.setWeight(QFont::Bold);
        for (auto group = groups.begin(); group != groups.end(); ++group) {
            auto* header = new QStandardItem(QStringLiteral("--- %1 ---").arg(group.key()));
            header->setFlags(Qt::NoItemFlags);
            header->setFont(bold);
            model->appendRow(header);
            QStringList& ids = group.value();
            // The sort is stable, so symbols that compare equal by value keep the library's order.
            std::stable_sort(ids.begin(), ids.end(),
                             [&values](const QString& a, const QString& b) { return symbolValueLess(values, a, b); });
            for (const QString& libId : std::as_const(ids))
                model->appendRow(choiceItem(library, values, libId));
        }
    }
    if (!extraLibId.isEmpty())
        model->appendRow(choiceItem(library, values, extraLibId));
    return model;
}

void selectSymbolChoice(QComboBox* combo, const QString& currentLibId)
{
    // Row 0 is the fetch choice in both kinds of list. The id is matched against the item data,
    // not the visible text, since symbols of different libraries can share a name.
    const int index = currentLibId.isEmpty()
        ? 0
        : combo->findData(currentLibId, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) {
        combo->setCurrentIndex(index);
    } else {
        // The index is cleared first because changing it rewrites the edit text, which would wipe
        // out the id set on the next line.
        combo->setCurrentIndex(-1);
        combo->setEditText(currentLibId);
    }
    // A name wider than the cell shows its beginning; all of it is selected, so that what is
    // typed searches afresh instead of running into the name.
    if (QLineEdit* field = combo->lineEdit())
        field->setSelection(int(field->text().size()), -int(field->text().size()));
}

void fillSymbolCombo(QComboBox* combo, const SymbolLibrary* library, const SymbolValueMap& values, const QString& cls,
                     const QString& currentLibId, bool fullList)
{
    const QStringList options = fullList ? allDeviceSymbols(library) : symbolOptionsForClass(library, cls);
    // The combo is the model's parent, and QComboBox deletes a model it owns when another is set,
    // so refilling the same combo doesn't pile up models.
    combo->setModel(buildSymbolChoiceModel(library, values, options, extraSymbolChoice(library, currentLibId), combo));
    selectSymbolChoice(combo, currentLibId);
}

namespace {

QStandardItem* headerItem(const QString& group)
{
    QFont bold;
    bold.setWeight(QFont::Bold);
    auto* header = new QStandardItem(QStringLiteral("--- %1 ---").arg(group));
    header->setFlags(Qt::NoItemFlags);
    header->setFont(bold);
    return header;
}

} // namespace

// The values and the catalogue are copied, but the library is kept as a pointer and must outlive
// this object. `parent` also owns the models, so this object has to be destroyed while `parent` is
// still alive.
SymbolChoiceLists::SymbolChoiceLists(const SymbolLibrary* library, const SymbolValueMap& values,
                                     const QStringList& catalogue, QObject* parent)
    : library(library)
    , values(values)
    , catalogue(catalogue)
    , parent(parent)
{ }

SymbolChoiceLists::~SymbolChoiceLists()
{
    // Combo boxes showing these lists may be deleted later in the same event loop pass.
    for (QObject* model : std::as_const(owned))
        model->deleteLater();
}

QStandardItemModel* SymbolChoiceLists::headFor(const QString& cls, bool fullList)
{
    // A trimmed class name can't begin with a line break, so the full list's key never collides
    // with that of a class.
    const QString key = fullList ? QStringLiteral("\n*") : cls.trimmed().toLower();
    // A new key starts as a null pointer, which marks the list as not built yet. The reference
    // stays valid while the model is filled because nothing below inserts into `heads`.
    QStandardItemModel*& model = heads[key];
    if (model)
        return model;
    model = new QStandardItemModel(0, 1, parent);
    owned.append(model);
    auto* fetch = new QStandardItem(fetchPartSymbolChoice);
    fetch->setData(QString(), Qt::UserRole);
    model->appendRow(fetch);
    for (const QString& libId : symbolOptionsForClass(catalogue, fullList ? QString() : cls))
        model->appendRow(choiceItem(library, values, libId));
    return model;
}

QStandardItemModel* SymbolChoiceLists::deviceGroupFor(const QString& cls, bool fullList)
{
    const QString key = fullList ? QStringLiteral("\n*") : cls.trimmed().toLower();
    QStandardItemModel*& model = deviceGroups[key];
    if (model)
        return model;
    // The single column matters even when no rows follow: the joining proxy shows only as many
    // columns as its narrowest source, so a source with none would blank the whole list.
    model = new QStandardItemModel(0, 1, parent);
    owned.append(model);
    const QStringList options = symbolOptionsForClass(catalogue, fullList ? QString() : cls);
    const QSet<QString> offered(options.cbegin(), options.cend());
    QStringList rest;
    for (const QString& libId : symbolOptionsForClass(catalogue, QString())) {
        if (!offered.contains(libId))
            rest.append(libId);
    }
    // With the full list, or a class without rules, all Device symbols are already in the head;
    // the model then stays empty and shows no header.
    if (!rest.isEmpty()) {
        model->appendRow(headerItem(kDeviceGroup));
        std::stable_sort(rest.begin(), rest.end(),
                         [this](const QString& a, const QString& b) { return symbolValueLess(values, a, b); });
        for (const QString& libId : std::as_const(rest))
            model->appendRow(choiceItem(library, values, libId));
    }
    return model;
}

// The result doesn't depend on the class, so the two halves are built once and shared by every
// joined list.
QStandardItemModel* SymbolChoiceLists::others(bool beforeDevice)
{
    QStandardItemModel*& model = beforeDevice ? groupsBefore : groupsAfter;
    if (model)
        return model;
    model = new QStandardItemModel(0, 1, parent);
    owned.append(model);
    // The groups follow one another by nickname in code-unit order; Device takes its place
    // among them from the row's own list.
    QMap<QString, QStringList> groups;
    for (const QString& libId : std::as_const(catalogue)) {
        if (libId.startsWith(kDevicePrefix))
            continue;
        const QString group = groupNameOf(libId);
        // The comparison goes by code units: "Audio" falls before Device and "MCU" after it, but a
        // lower-case "audio" also falls after, since lower-case letters sort behind capitals.
        if ((group < kDeviceGroup) == beforeDevice)
            groups[group].append(libId);
    }
    for (auto group = groups.begin(); group != groups.end(); ++group) {
        model->appendRow(headerItem(group.key()));
        QStringList& ids = group.value();
        std::stable_sort(ids.begin(), ids.end(),
                         [this](const QString& a, const QString& b) { return symbolValueLess(values, a, b); });
        for (const QString& libId : std::as_const(ids))
            model->appendRow(choiceItem(library, values, libId));
    }
    return model;
}

// Joins the cached pieces into one list per combination of class and extra id. A resistor row and
// a capacitor row differ in their head and Device group but use the same two models for the other
// libraries, so a new combination costs little once those exist.
QAbstractItemModel* SymbolChoiceLists::modelFor(const QString& cls, bool fullList, const QString& currentLibId)
{
    // Every catalogue entry is listed somewhere, so only a lib id outside it needs a choice.
    QString extra = extraSymbolChoice(library, currentLibId);
    // extraSymbolChoice knows only the library, so it also reports installed symbols that the
    // catalogue already lists; those would otherwise appear twice.
    if (!extra.isEmpty() && std::binary_search(catalogue.cbegin(), catalogue.cend(), extra))
        extra.clear();
    // Class " Resistor " without an extra id gives the key "resistor" plus a line break. Rows with
    // different missing ids get separate lists, so one row's missing symbol isn't offered to
    // another.
    const QString key = (fullList ? QStringLiteral("\n*") : cls.trimmed().toLower()) + QLatin1Char('\n') + extra;
    QAbstractItemModel*& list = lists[key];
    if (list)
        return list;
    auto* joined = new QConcatenateTablesProxyModel(parent);
    owned.append(joined);
    // The order of these calls is the order of the rows: the head must come first to keep the
    // fetch choice in row 0, and the Device group sits between the two halves to keep the
    // nicknames sorted.
    joined->addSourceModel(headFor(cls, fullList));
    joined->addSourceModel(others(true));
    joined->addSourceModel(deviceGroupFor(cls, fullList));
    joined->addSourceModel(others(false));
    if (!extra.isEmpty()) {
        auto* last = new QStandardItemModel(0, 1, parent);
        owned.append(last);
        last->appendRow(choiceItem(library, values, extra));
        joined->addSourceModel(last);
    }
    list = joined;
    return list;
}
