#pragma once

#include <QString>
#include <QStringList>

#include "bom/symbolvalueorder.h"

#include <QHash>

class QAbstractItemModel;
class QComboBox;
class QObject;
class QStandardItemModel;
class SymbolLibrary;

// The display symbols offered in a staged row's Symbol cell: "(fetch part symbol)" first, then
// the row's options (the Device symbols that suit its class, or all of them), then every other
// symbol of the library under one bold, unselectable "--- <nickname> ---" header per library,
// each group in value order. A choice carries its lib id as item data (Qt::UserRole); the
// fetch choice carries the empty text and a header none.

extern const QString fetchPartSymbolChoice; // "(fetch part symbol)"

// Every lib id the choices may list: the library's own and the installed ones it lacks
// (InstalledSymbols::libIds), in code-unit order.
QStringList symbolCatalogue(const SymbolLibrary* library, const QStringList& installedLibIds = {});
// Device lib ids that suit the class, in catalogue order; all of them for a class without rules.
QStringList symbolOptionsForClass(const QStringList& catalogue, const QString& cls);
QStringList symbolOptionsForClass(const SymbolLibrary* library, const QString& cls);
// Every "Device:" lib id of the library, in library order.
QStringList allDeviceSymbols(const SymbolLibrary* library);
// The symbol name, with "  (<value>)" when the stored value is not blank and not the name.
QString symbolChoiceText(const QString& libId, const SymbolValueMap& values);
// The extra choice a row needs for a current lib id the library lacks; empty when none.
QString extraSymbolChoice(const SymbolLibrary* library, const QString& currentLibId);

// The choice lists of one staging table, shared by its combo boxes and never changed once
// built, in the order fillSymbolCombo gives: per class a head (the fetch choice and the class's
// options), the other libraries' groups shared by all rows (tens of thousands of symbols with
// KiCad's libraries installed) with the class's other Device symbols in their place among
// them, and a row's own missing lib id last.
class SymbolChoiceLists
{
public:
    SymbolChoiceLists(const SymbolLibrary* library, const SymbolValueMap& values, const QStringList& catalogue,
                      QObject* parent);
    ~SymbolChoiceLists();
    SymbolChoiceLists(const SymbolChoiceLists&) = delete;
    SymbolChoiceLists& operator=(const SymbolChoiceLists&) = delete;

    // The choices of a row of class `cls` (every Device symbol as options with `fullList`).
    QAbstractItemModel* modelFor(const QString& cls, bool fullList, const QString& currentLibId);

private:
    // The fetch choice and the class's options.
    QStandardItemModel* headFor(const QString& cls, bool fullList);
    // The Device symbols that are not the class's options, under their header.
    QStandardItemModel* deviceGroupFor(const QString& cls, bool fullList);
    // Every other library's group whose nickname comes before (or after) "Device".
    QStandardItemModel* others(bool beforeDevice);

    const SymbolLibrary* library;
    SymbolValueMap values;
    QStringList catalogue;
    QObject* parent;
    QHash<QString, QStandardItemModel*> heads;
    QHash<QString, QStandardItemModel*> deviceGroups;
    QStandardItemModel* groupsBefore = nullptr;
    QStandardItemModel* groupsAfter = nullptr;
    QHash<QString, QAbstractItemModel*> lists;
    QList<QObject*> owned;
};

// The whole list of choices for the given options, with `extraLibId` (when not empty) last.
// Combo boxes may share one such model: it never changes after it is built.
QStandardItemModel* buildSymbolChoiceModel(const SymbolLibrary* library, const SymbolValueMap& values,
                                           const QStringList& options, const QString& extraLibId, QObject* parent);
// Makes the choice whose data is exactly `currentLibId` current; the fetch choice for an empty
// id; otherwise only the edit text shows the id.
void selectSymbolChoice(QComboBox* combo, const QString& currentLibId);
// Fills the combo with a model of its own for a row of class `cls` and selects the current id.
void fillSymbolCombo(QComboBox* combo, const SymbolLibrary* library, const SymbolValueMap& values, const QString& cls,
                     const QString& currentLibId, bool fullList);
