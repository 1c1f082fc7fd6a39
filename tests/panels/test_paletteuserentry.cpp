/*
 * Checks the palette's user entries first as JSON text alone, then through the dock that keeps
 * them. The dock holds them in QSettings as a string list with one JSON text per entry, reads the
 * list when it is built and writes it back when an entry is added. The dock tests therefore set up
 * IsolatedSettings before they build a dock or store a list.
 */
#include "panels/paletteuserentry.h"
#include "panels/symbolpalettedock.h"

#include "helpers_library.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace {

PaletteUserEntry entry(const QString& label, const QString& value = QString(),
                       const QString& libId = QStringLiteral("Device:R"))
{
    PaletteUserEntry e;
    e.label = label;
    e.libId = libId;
    e.value = value;
    return e;
}

TEST(PaletteUserEntryJson, Table)
{
    // The nine strings follow the member order of PaletteUserEntry, so reordering its members
    // would shift them. The quotes in the description check that escaping survives the round trip.
    PaletteUserEntry full{"10k pull-up", "Device:R",      "resistor",
                          "R",           "10k",           "R_0603",
                          "RC0603",      "Pull-up \"x\"", "https://d.example/ds.pdf"};
    EXPECT_EQ(paletteUserEntryFromJson(paletteUserEntryToJson(full)), full);

    // All nine members, sorted, compact.
    PaletteUserEntry small;
    small.label = QStringLiteral("L");
    small.libId = QStringLiteral("Device:R");
    EXPECT_EQ(paletteUserEntryToJson(small),
              R"({"cls":"","datasheet":"","description":"","footprint":"","label":"L",)"
              R"("libId":"Device:R","mpn":"","refdesPrefix":"","value":""})");

    struct Case
    {
        const char* text;
        PaletteUserEntry expected;
    };
    // Text that is not a JSON object gives a blank entry instead of an error. In an object, a
    // member that is missing or not a string (42, null) reads as empty, and an unknown one is
    // ignored.
    const Case cases[] = {
        {"not json", {}},
        {"[1,2]", {}},
        {"", {}},
        {R"({"label":"A","value":42,"mpn":null,"extra":"x"})", entry("A", "", "")},
        {R"({"libId":"Device:C","label":"B"})", entry("B", "", "Device:C")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(paletteUserEntryFromJson(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(PaletteUserEntries, AddReplacesByLabelAndRoundTripsThroughSettings)
{
    IsolatedSettings settings;
    {
        // This dock is gone before the next is built, so the second can know the entries from the
        // settings alone.
        SymbolPaletteDock palette;
        palette.addUserEntry(entry("pull-up", "10k"));
        palette.addUserEntry(entry("decoupling", "100n"));
        palette.addUserEntry(entry("Pull-up", "4k7")); // another letter case: a new entry
        palette.addUserEntry(entry("pull-up", "22k")); // same label: replaced in place
        ASSERT_EQ(palette.userEntries().size(), 3);
        EXPECT_EQ(palette.userEntries()[0].value, "22k");
    }
    SymbolPaletteDock reopened;
    ASSERT_EQ(reopened.userEntries().size(), 3);
    EXPECT_EQ(reopened.userEntries()[0], entry("pull-up", "22k"));
    EXPECT_EQ(reopened.userEntries()[1], entry("decoupling", "100n"));
    EXPECT_EQ(reopened.userEntries()[2], entry("Pull-up", "4k7"));
}

TEST(PaletteUserEntries, StoredListsLoadAsTheyAre)
{
    IsolatedSettings settings;
    // Written by hand under the dock's own key and format; changing either in the dock would lose
    // the lists users have stored.
    QSettings().setValue("palette/user_entries",
                         QStringList{paletteUserEntryToJson(entry("twice", "1")), "garbage",
                                     paletteUserEntryToJson(entry("twice", "2"))});
    SymbolPaletteDock palette;
    ASSERT_EQ(palette.userEntries().size(), 3);
    // The unreadable text keeps its place as a blank entry, so the entries after it do not shift.
    EXPECT_EQ(palette.userEntries()[1], PaletteUserEntry());

    // Only the first of two equal labels is replaced; the garbage is written back as an object.
    palette.addUserEntry(entry("twice", "3"));
    const QStringList stored = QSettings().value("palette/user_entries").toStringList();
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(paletteUserEntryFromJson(stored[0]).value, "3");
    EXPECT_EQ(stored[1], paletteUserEntryToJson(PaletteUserEntry()));
    EXPECT_EQ(paletteUserEntryFromJson(stored[2]).value, "2");
}

} // namespace
