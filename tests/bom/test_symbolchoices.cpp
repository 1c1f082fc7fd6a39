/*
 * Checks how schematic symbols are ordered by value and how they are offered for a BOM row. The
 * ordering predicate is tested alone, then the combo box that fillSymbolCombo fills, the shared
 * models from SymbolChoiceLists, and the options per class. The combo fill is the reference for
 * the shared models, so a change to the texts or order of one must be matched in the other.
 * Expected lists are spelled out in display order, so order is checked along with content.
 */
#include <QAbstractItemModel>
#include <QComboBox>
#include <QObject>
#include <QStandardItemModel>

#include <algorithm>

#include "bom/symbolchoices.h"
#include "bom/symbolvalueorder.h"
#include "helpers_bom.h"

namespace {

// Headers are ordinary items of the combo's model, so they are read along with the symbols and a
// comparison covers the grouping too.
QStringList shownTexts(const QComboBox& combo)
{
    QStringList out;
    for (int i = 0; i < combo.count(); ++i)
        out.append(combo.itemText(i));
    return out;
}

TEST(SymbolValueOrder, ValuesFirstThenNaturalNames)
{
    // As text 10k would come before 4.7k; as numbers 4700 comes before 10000, which the first case
    // expects. 1k and 1000 are one number in two spellings, so that pair falls through to the
    // names.
    const SymbolValueMap values{{"Device:R_B", "4.7k"},   {"Device:R_A", "10k"}, {"Lib:One", "1k"},
                                {"Lib:Thousand", "1000"}, {"Lib:Rkm", "2k2"},    {"Lib:Bad", "n/a"}};
    const struct
    {
        const char* a;
        const char* b;
        // Results of less(a, b) and less(b, a). Both false means the two are equivalent; both true
        // would break the strict weak ordering that std::sort relies on.
        bool aFirst;
        bool bFirst;
    } cases[] = {
        {"Device:R_B", "Device:R_A", true, false},
        {"Device:R_A", "Device:X", true, false}, // a value before none
        {"Lib:Bad", "Device:X", true, false},    // unreadable value: names decide ("Bad" < "X")
        {"Lib:Bad", "Lib:One", false, true},
        {"Lib:One", "Lib:Thousand", true, false}, // equal values: names decide
        {"Lib:Rkm", "Lib:One", false, true},      // 2k2 reads as 2200
        {"Lib:Rkm", "Device:R_B", true, false},
        {"Device:R", "Custom:R", false, false}, // the nickname plays no part
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(symbolValueLess(values, QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.aFirst);
        EXPECT_EQ(symbolValueLess(values, QString::fromUtf8(c.b), QString::fromUtf8(c.a)), c.bFirst);
    }
}

TEST(SymbolChoices, ResistorRowListsItsOptionsThenEveryLibraryGroup)
{
    SymbolLibrary library = libraryOf({"Device:R", "Device:R_Small", "Device:RESONATOR", "Device:C", "Kelvora:RC0603",
                                       "Kelvora:RC0402", "Kelvora:Plain", "NoColon", ":Front"});
    // The padded text comes back trimmed as the second line of the tooltip checked below, while
    // R_Small shows its lib id alone.
    library.insert(QStringLiteral("Device:R"), boxSymbol(QStringLiteral("Device:R"), QStringLiteral(" Resistor ")));
    // By name Plain would come before the RC parts; its value is no number, so it goes last. It
    // also repeats the name, and the expected row shows no value in brackets.
    const SymbolValueMap values{{"Kelvora:RC0603", "10k"}, {"Kelvora:RC0402", "4k7"}, {"Kelvora:Plain", "Plain"}};
    QComboBox combo;
    // The class is passed with spaces and a capital and must still select the resistor options.
    fillSymbolCombo(&combo, &library, values, QStringLiteral(" Resistor "), QStringLiteral("Device:R_Small"), false);

    EXPECT_EQ(
        shownTexts(combo),
        (QStringList{"(fetch part symbol)", "R", "R_Small", "--- (misc) ---", "Front", "NoColon", "--- Device ---", "C",
                     "RESONATOR", "--- Kelvora ---", "RC0402  (4k7)", "RC0603  (10k)", "Plain"}));
    // Index 0 is the fetch entry and 1 is R, so R_Small is at 2.
    EXPECT_EQ(combo.currentIndex(), 2);
    // The fetch entry carries a string, though an empty one, while a header carries no data at
    // all; that tells the two apart.
    EXPECT_EQ(combo.itemData(0, Qt::UserRole), QVariant(QString()));
    EXPECT_EQ(combo.itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("Device:R\nResistor"));
    EXPECT_EQ(combo.itemData(2, Qt::ToolTipRole).toString(), QStringLiteral("Device:R_Small"));

    // Headers carry no data and cannot be picked.
    auto* model = qobject_cast<QStandardItemModel*>(combo.model());
    ASSERT_NE(model, nullptr);
    // Row 6 is "--- Device ---": the fetch entry, two options, the misc header and its two symbols
    // take rows 0 to 5.
    const QStandardItem* header = model->item(6);
    EXPECT_FALSE(header->data(Qt::UserRole).isValid());
    EXPECT_EQ(header->flags() & (Qt::ItemIsSelectable | Qt::ItemIsEnabled), Qt::NoItemFlags);
    EXPECT_TRUE(header->font().bold());
}

// The staging table's shared lists give every row the list fillSymbolCombo gives it: library
// groups by nickname in code-unit order, the row's other Device symbols in their place among them.
TEST(SymbolChoices, TheTablesSharedListsMatchTheComboFill)
{
    // The nicknames start with a digit, capitals and a small letter. In code-unit order 4xxx comes
    // first and power last, after Switch, which a case-insensitive sort would not give.
    const SymbolLibrary library =
        libraryOf({"Device:R", "Device:R_Small", "Device:C", "Device:LED", "Amplifier_Operational:TL074", "4xxx:4011",
                   "Switch:SW_DPDT_x2", "power:GND", "Kelvora:RC0603", "NoColon"});
    const SymbolValueMap values{{"Kelvora:RC0603", "10k"}};
    const QStringList catalogue = symbolCatalogue(&library);
    // Declared before lists, so it is destroyed after it.
    QObject owner;
    SymbolChoiceLists lists(&library, values, catalogue, &owner);
    const struct
    {
        const char* cls;
        bool fullList;
        const char* current;
    } cases[] = {
        {"resistor", false, "Device:R"}, {"led", false, ""}, {"ic", false, ""}, {"switch", true, ""},
        {"capacitor", false, "Gone:C1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls);
        QComboBox combo;
        fillSymbolCombo(&combo, &library, values, QString::fromLatin1(c.cls), QString::fromLatin1(c.current),
                        c.fullList);
        QAbstractItemModel* shared =
            lists.modelFor(QString::fromLatin1(c.cls), c.fullList, QString::fromLatin1(c.current));
        QStringList sharedTexts;
        QStringList headers;
        for (int i = 0; i < shared->rowCount(); ++i) {
            sharedTexts.append(shared->index(i, 0).data().toString());
            if (sharedTexts.last().startsWith(QStringLiteral("--- ")))
                headers.append(sharedTexts.last());
        }
        EXPECT_EQ(sharedTexts, shownTexts(combo));
        // QString's operator< compares code units, so this sort gives the order the headers must
        // already have.
        QStringList sorted = headers;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(headers, sorted);
    }
}

TEST(SymbolChoices, OptionsPerClass)
{
    // A stem matches a whole name or one continued by an underscore: C takes C_Polarized but not
    // Crystal, and Q_NPN is a bjt while QX is not. Other:R is in no list because only the Device
    // nickname counts.
    const SymbolLibrary library = libraryOf({"Device:C", "Device:C_Polarized", "Device:Crystal", "Device:D",
                                             "Device:D_Zener", "Device:FerriteBead", "Device:L", "Device:LED_G",
                                             "Device:Q_NPN", "Device:QX", "Device:R", "Other:R"});
    const struct
    {
        const char* cls;
        QStringList options;
    } cases[] = {
        {"capacitor", {"Device:C", "Device:C_Polarized"}},
        {"led", {"Device:D", "Device:D_Zener", "Device:LED_G"}},
        {"inductor", {"Device:FerriteBead", "Device:L"}},
        {"bjt", {"Device:Q_NPN"}},
        {"ic",
         {"Device:C", "Device:C_Polarized", "Device:Crystal", "Device:D", "Device:D_Zener", "Device:FerriteBead",
          "Device:L", "Device:LED_G", "Device:QX", "Device:Q_NPN", "Device:R"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls);
        EXPECT_EQ(symbolOptionsForClass(&library, QString::fromUtf8(c.cls)), c.options);
    }
    // Index 4 is the ic case, which lists every Device symbol; keep the index in step when adding
    // cases.
    EXPECT_EQ(allDeviceSymbols(&library), cases[4].options);
    EXPECT_TRUE(symbolOptionsForClass(nullptr, QStringLiteral("resistor")).isEmpty());

    // A class without prefixes offers every Device symbol, so no Device group follows.
    QComboBox combo;
    fillSymbolCombo(&combo, &library, {}, QStringLiteral("ic"), QString(), false);
    EXPECT_EQ(combo.findText(QStringLiteral("--- Device ---")), -1);
    EXPECT_EQ(combo.currentIndex(), 0);
    // A user-added row offers them all whatever its class.
    fillSymbolCombo(&combo, &library, {}, QStringLiteral("resistor"), QString(), true);
    EXPECT_EQ(combo.findText(QStringLiteral("--- Device ---")), -1);
}

TEST(SymbolChoices, CurrentLibIdTheLibraryLacks)
{
    const SymbolLibrary library = libraryOf({"Device:R"});
    QComboBox combo;
    // Only an editable combo can show a current text that matches none of its items, which the
    // second fill needs.
    combo.setEditable(true);
    fillSymbolCombo(&combo, &library, {}, QStringLiteral("resistor"), QStringLiteral("Fetched:PART9"), false);
    EXPECT_EQ(combo.itemText(combo.count() - 1), QStringLiteral("PART9"));
    EXPECT_EQ(combo.currentIndex(), combo.count() - 1);

    // Without a colon the text is no lib id, so it gets no row and only fills the edit field. The
    // two items left are the fetch entry and R; the PART9 row of the first fill is gone.
    fillSymbolCombo(&combo, &library, {}, QStringLiteral("resistor"), QStringLiteral("justtext"), false);
    EXPECT_EQ(combo.count(), 2); // nothing appended
    EXPECT_EQ(combo.currentText(), QStringLiteral("justtext"));
}

} // namespace
