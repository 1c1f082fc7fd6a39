/*
 * Checks how per-class library choices are kept in QSettings: a list of footprint libraries and
 * one default library for each part class. The tests go both ways, writing through the functions
 * and reading raw keys, or planting raw keys and reading through the functions. That pins down the
 * stored key names as well as the cleaning of values. The fixture has to redirect the settings
 * before a test body touches QSettings.
 */
#include "symbols/classlibrarysettings.h"
#include "testsettings.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Every test reads and writes settings in its own temporary folder.
class ClassLibrarySettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        isolateUserSettings(dir.filePath(QStringLiteral("settings")));
    }

    QTemporaryDir dir;
};

TEST_F(ClassLibrarySettingsTest, KeysEndInTheTrimmedClass)
{
    EXPECT_EQ(footprintClassLibsKey(QStringLiteral(" resistor ")),
              QStringLiteral("libraries/footprint_class_libs/resistor"));
    EXPECT_EQ(classDefaultLibraryKey(QStringLiteral("ic\t")), QStringLiteral("import/class_default_library/ic"));
}

TEST_F(ClassLibrarySettingsTest, FootprintLibrariesAreStoredCleanAndAnEmptyListRemovesTheKey)
{
    // The list is trimmed, then blanks and duplicates are dropped: four entries become two, in
    // their first order.
    setFootprintClassLibraries(
        QStringLiteral("resistor"),
        {QStringLiteral(" Resistor_SMD "), QStringLiteral("Resistor_SMD"), QString(), QStringLiteral("Resistor_THT")});
    EXPECT_EQ(QSettings().value(QStringLiteral("libraries/footprint_class_libs/resistor")).toStringList(),
              (QStringList{"Resistor_SMD", "Resistor_THT"}));
    EXPECT_EQ(footprintClassLibraries(QStringLiteral(" resistor")), (QStringList{"Resistor_SMD", "Resistor_THT"}));

    // A list of blanks cleans down to nothing, which removes the key instead of storing an empty
    // list.
    setFootprintClassLibraries(QStringLiteral("resistor"), {QStringLiteral("  ")});
    EXPECT_FALSE(QSettings().contains(QStringLiteral("libraries/footprint_class_libs/resistor")));
    EXPECT_TRUE(footprintClassLibraries(QStringLiteral("resistor")).isEmpty());
}

TEST_F(ClassLibrarySettingsTest, AHandWrittenListReadsBackCleanedButKeepsCaseVariants)
{
    QSettings().setValue(QStringLiteral("libraries/footprint_class_libs/capacitor"),
                         QStringList{" Capacitor_SMD", "", "Capacitor_SMD", "capacitor_smd", "  "});
    // Duplicates are judged after trimming and with case: the two "Capacitor_SMD" entries merge,
    // "capacitor_smd" stays.
    EXPECT_EQ(footprintClassLibraries(QStringLiteral("capacitor")), (QStringList{"Capacitor_SMD", "capacitor_smd"}));
}

TEST_F(ClassLibrarySettingsTest, ABlankClassReadsEmptyAndWritesNothing)
{
    // These are the keys a blank class would lead to, so a lookup that did not refuse blank
    // classes would return "X" and "Device".
    QSettings().setValue(QStringLiteral("libraries/footprint_class_libs/"), QStringList{"X"});
    QSettings().setValue(QStringLiteral("import/class_default_library/"), QStringLiteral("Device"));
    EXPECT_TRUE(footprintClassLibraries(QStringLiteral("  ")).isEmpty());
    EXPECT_TRUE(classDefaultLibrary(QString()).isEmpty());

    // Cleared first, so that a key found afterwards could only come from the setter.
    QSettings().clear();
    setFootprintClassLibraries(QStringLiteral(" "), {QStringLiteral("Resistor_SMD")});
    EXPECT_TRUE(QSettings().allKeys().isEmpty());
}

TEST_F(ClassLibrarySettingsTest, DefaultLibraryIsTrimmedAndEmptyWhenAbsent)
{
    EXPECT_TRUE(classDefaultLibrary(QStringLiteral("resistor")).isEmpty());
    QSettings().setValue(QStringLiteral("import/class_default_library/resistor"), QStringLiteral(" Device "));
    EXPECT_EQ(classDefaultLibrary(QStringLiteral("resistor ")), QStringLiteral("Device"));
}

} // namespace
