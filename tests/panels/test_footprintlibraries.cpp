#include "panels/footprintlibraries.h"

#include "helpers_library.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class FootprintLibrariesTest : public ::testing::Test
{
protected:
    // A footprint file (content does not matter to the scan).
    void footprint(const QString& relative) { ASSERT_TRUE(writeTextFile(path(relative), "(footprint \"X\")")); }
    QString path(const QString& relative) const { return settings.path(QStringLiteral("disk/") + relative); }

    static QStringList names(const QList<FootprintLibInfo>& libraries)
    {
        QStringList n;
        for (const FootprintLibInfo& l : libraries)
            n.append(l.name);
        return n;
    }

    IsolatedSettings settings;
};

TEST_F(FootprintLibrariesTest, ScanFindsLibrariesOneLevelDown)
{
    footprint("a/Root_Item.kicad_mod"); // the root is a library itself
    footprint("a/resistor_smd.pretty/R_0603.kicad_mod");
    footprint("a/resistor_smd.pretty/C_0402.KICAD_MOD"); // suffix in any case
    footprint("a/resistor_smd.pretty/.hidden.kicad_mod");
    ASSERT_TRUE(writeTextFile(path("a/resistor_smd.pretty/notes.txt"), "x"));
    footprint("a/caps.PRETTY/C_1.kicad_mod");      // ending in capitals
    footprint("a/plain_folder/P.kicad_mod");       // any subfolder with footprints counts
    footprint("a/deep/nested.pretty/N.kicad_mod"); // two levels down: not found
    footprint("a/.hidden.pretty/H.kicad_mod");
    QDir().mkpath(path("a/empty.pretty"));
    ASSERT_EQ(mkfifo(QFile::encodeName(path("a/plain_folder/fifo.kicad_mod")).constData(), 0600), 0);

    const QList<FootprintLibInfo> libraries = scanFootprintLibraries({path("a")});
    // Lower-case names sort alike in every locale.
    EXPECT_EQ(names(libraries), (QStringList{"a", "caps", "plain_folder", "resistor_smd"}));
    const FootprintLibInfo& resistors = libraries[3];
    EXPECT_EQ(resistors.path, path("a/resistor_smd.pretty"));
    EXPECT_EQ(
        resistors.footprints,
        (QStringList{path("a/resistor_smd.pretty/C_0402.KICAD_MOD"), path("a/resistor_smd.pretty/R_0603.kicad_mod")}));
    EXPECT_EQ(libraries[2].footprints, QStringList{path("a/plain_folder/P.kicad_mod")});

    // A library folder given as a root is that library.
    EXPECT_EQ(names(scanFootprintLibraries({path("a/resistor_smd.pretty")})), QStringList{"resistor_smd"});
}

TEST_F(FootprintLibrariesTest, RepeatedRootsAndNames)
{
    footprint("one/Lib.pretty/A.kicad_mod");
    footprint("two/Lib.pretty/B.kicad_mod");
    footprint("three/Lib.pretty/C.kicad_mod");
    const QList<FootprintLibInfo> libraries = scanFootprintLibraries(
        {path("one"), path("one") + "/", "  " + path("one") + "  ", path("two"), "", path("missing"), path("three")});
    EXPECT_EQ(names(libraries), (QStringList{"Lib", "Lib-2", "Lib-3"}));
    EXPECT_EQ(libraries[0].path, path("one/Lib.pretty"));
    EXPECT_EQ(libraries[1].path, path("two/Lib.pretty"));

    EXPECT_TRUE(scanFootprintLibraries({}).isEmpty());
    EXPECT_TRUE(scanFootprintLibraries({path("missing"), path("one/Lib.pretty/A.kicad_mod")}).isEmpty());
}

TEST_F(FootprintLibrariesTest, FolderSetting)
{
    // Without the key, the install folders that exist.
    EXPECT_EQ(footprintLibraryDirs(), defaultFootprintLibraryDirs());

    setFootprintLibraryDirs({"  /x/lib  ", "/x/lib", "", "/y", "/Y"});
    EXPECT_EQ(QSettings().value("libraries/footprint_dirs").toStringList(), (QStringList{"/x/lib", "/y", "/Y"}));
    EXPECT_EQ(footprintLibraryDirs(), (QStringList{"/x/lib", "/y", "/Y"}));

    // Stored by hand: only exactly empty entries go; blanks stay.
    QSettings().setValue("libraries/footprint_dirs", QStringList{"", " ", "/z"});
    EXPECT_EQ(footprintLibraryDirs(), (QStringList{" ", "/z"}));

    // An empty list switches the defaults off for good.
    setFootprintLibraryDirs({});
    EXPECT_TRUE(footprintLibraryDirs().isEmpty());
}

} // namespace
