// Every footprint of the installed KiCad libraries, read as the chooser reads them.
#include "panels/footprintlibraries.h"
#include "panels/kicadfootprint.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

const QString installed = QStringLiteral("/usr/share/kicad/footprints");

// The static list is filled by the first call and shared by both tests, so the large tree is
// scanned once per run. If the folder is missing the list is empty and the tests skip.
QList<FootprintLibInfo> installedLibraries()
{
    static const QList<FootprintLibInfo> libraries = scanFootprintLibraries({installed});
    return libraries;
}

TEST(InstalledFootprints, EveryFileReads)
{
    const QList<FootprintLibInfo> libraries = installedLibraries();
    if (libraries.isEmpty())
        GTEST_SKIP() << "KiCad footprints are not installed";
    int files = 0;
    // Failures are collected instead of ending the test, so one run gives their number and the
    // first of them.
    QStringList failures;
    for (const FootprintLibInfo& library : libraries) {
        for (const QString& path : library.footprints) {
            ++files;
            KicadFootprint footprint;
            QString error;
            if (!readKicadMod(path, footprint, &error))
                failures.append(path + QStringLiteral(": ") + error);
            else if (footprint.name.isEmpty())
                failures.append(path + QStringLiteral(": no name"));
        }
    }
    // Guards against passing on nothing: with few files found, an empty failure list would prove
    // little.
    EXPECT_GT(files, 10000);
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " failures, first: " << failures.value(0).toStdString();
}

// The pads read against a plain count of "(pad" expressions in the text, on every tenth
// library (about fourteen, some 1,300 files).
TEST(InstalledFootprints, PadCountsMatchTheText)
{
    const QList<FootprintLibInfo> libraries = installedLibraries();
    if (libraries.isEmpty())
        GTEST_SKIP() << "KiCad footprints are not installed";
    // The blank after "pad" keeps longer words that begin the same way out of the count.
    static const QRegularExpression padOpen(QStringLiteral("\\(pad\\s"));
    qsizetype totalPads = 0;
    int checkedLibraries = 0;
    for (qsizetype i = 0; i < libraries.size(); i += 10) {
        ++checkedLibraries;
        for (const QString& path : libraries[i].footprints) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            const QString text = QString::fromUtf8(file.readAll());
            qsizetype expected = 0;
            // The step moves to the next match and the body counts it; the match itself is not
            // needed.
            for (auto it = padOpen.globalMatch(text); it.hasNext(); it.next())
                ++expected;
            KicadFootprint footprint;
            ASSERT_TRUE(readKicadMod(path, footprint, nullptr)) << path.toStdString();
            EXPECT_EQ(footprint.pads.size(), expected) << path.toStdString();
            totalPads += expected;
        }
    }
    // The loop visits indexes 0, 10, 20 and so on, so ten checked libraries need at least 91
    // installed.
    EXPECT_GE(checkedLibraries, 10);
    EXPECT_GT(totalPads, 1000);
}

} // namespace
