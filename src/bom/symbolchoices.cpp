#include "bom/symbolchoices.h"

#include <QComboBox>
#include <QFont>
#include <QLineEdit>
#include <QMap>
#include <QStandardItemModel>

#include <algorithm>

#include "bom/plaintooltip.h"
#include "model/libid.h"
#include "symbols/symbollibrary.h"

const QString fetchPartSymbolChoice = QStringLiteral("(fetch part symbol)");

namespace {

const QString kDevicePrefix = QStringLiteral("Device:");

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
        if (p.size() > 1 || (name.size() > 1 && name.at(1) == QLatin1Char('_')))
            return true;
    }
    return false;
}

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
    const SymbolDef* symbol = library ? library->find(libId) : nullptr;
    if (symbol && !symbol->description.trimmed().isEmpty())
        tip += QLatin1Char('\n') + symbol->description.trimmed();
    item->setToolTip(plainToolTip(tip));
    return item;
}

} // namespace

QStringList symbolOptionsForClass(const SymbolLibrary* library, const QString& cls)
{
    if (!library)
        return {};
    const QStringList prefixes = namePrefixesForClass(cls);
    QStringList out;
    const SymbolMap& symbols = library->symbols();
    for (auto it = symbols.cbegin(); it != symbols.cend(); ++it) {
        if (!it.key().startsWith(kDevicePrefix))
            continue;
        if (prefixes.isEmpty() || nameSuits(it.key().mid(kDevicePrefix.size()), prefixes))
            out.append(it.key());
    }
    return out;
}

QStringList allDeviceSymbols(const SymbolLibrary* library)
{
    return symbolOptionsForClass(library, QString());
}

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
    const int index = currentLibId.isEmpty()
        ? 0
        : combo->findData(currentLibId, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) {
        combo->setCurrentIndex(index);
    } else {
        combo->setCurrentIndex(-1);
        combo->setEditText(currentLibId);
    }
    // A name wider than the cell shows its beginning.
    if (combo->lineEdit())
        combo->lineEdit()->setCursorPosition(0);
}

void fillSymbolCombo(QComboBox* combo, const SymbolLibrary* library, const SymbolValueMap& values, const QString& cls,
                     const QString& currentLibId, bool fullList)
{
    const QStringList options = fullList ? allDeviceSymbols(library) : symbolOptionsForClass(library, cls);
    combo->setModel(buildSymbolChoiceModel(library, values, options, extraSymbolChoice(library, currentLibId), combo));
    selectSymbolChoice(combo, currentLibId);
}

QString mpnSuggestedBySymbol(const QString& libId)
{
    if (libId.isEmpty() || libId.startsWith(kDevicePrefix) || libId.startsWith(QLatin1String("power:")))
        return {};
    const LibId id = LibId::parse(libId);
    return id.hasNickname() ? id.name().trimmed() : QString();
}
