// Export, import, export of an LTspice drawing is a fixed point from the first file on: every
// LTspice drawing of the tests goes through the road "--load-test <file> --export-kicad <folder>"
// takes three times, the first pass reading the drawing and each later one the file the pass
// before wrote. Each written file is read with the tests' own reader of the format and judged
// against the nets the LTspice reader makes of the drawing.
#include "cli/headlesssession.h"
#include "cli/loaddocument.h"
#include "helpers_kicad.h"
#include "io/ltspiceascimporter.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QStringList ltspiceDrawings()
{
    QStringList found;
    for (const char* folder : {"/tests/io/data/spice", "/tests/cli/data/golden/inputs", "/tests/fuzz/corpus/ltspice"}) {
        QDirIterator it(QStringLiteral(KELVORA_SOURCE_DIR) + QLatin1String(folder), {QStringLiteral("*.asc")},
                        QDir::Files);
        while (it.hasNext())
            found.append(it.next());
    }
    found.sort();
    return found;
}

} // namespace

TEST(LtspiceRoundTrip, EveryDrawingGivesOneFileFromTheFirstPassOn)
{
    const QStringList drawings = ltspiceDrawings();
    ASSERT_GE(drawings.size(), 10);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    for (const QString& drawing : drawings) {
        const QString base = QFileInfo(drawing).completeBaseName();
        SCOPED_TRACE(base.toStdString());
        // The nets as the LTspice reader makes them, by "reference/pin"; parts without a name
        // have no key of their own.
        Project read;
        QString error;
        QStringList symbolNames;
        ASSERT_TRUE(importLtspiceAsc(drawing, &read, &error, nullptr, &symbolNames)) << error.toStdString();
        // The symbols made for the drawing's parts are named after LTspice's symbols.
        QSet<QString> drawnSymbols;
        for (const QString& name : std::as_const(symbolNames))
            drawnSymbols.insert(QStringLiteral("kelvora_generic:") +
                                ltspiceSymbolBaseName(name).replace(QLatin1Char(' '), '_'));
        QMap<QString, QString> readNets;
        for (const Component& c : std::as_const(read.components)) {
            for (const ComponentPin& pin : c.pins) {
                if (!c.refdes.isEmpty())
                    readNets.insert(c.refdes + QLatin1Char('/') + pin.number, pin.net);
            }
        }
        const Partition drawn = partitionFromNets(readNets);

        QStringList written;
        QString path = drawing;
        for (int pass = 1; pass <= 3; ++pass) {
            SCOPED_TRACE("pass " + std::to_string(pass));
            const QString folder = dir.filePath(base + QStringLiteral("-%1").arg(pass));
            HeadlessSession headless;
            ASSERT_TRUE(loadHeadlessDocument(headless.session(), path, &error)) << error.toStdString();
            ASSERT_TRUE(headless.session().exportKicad(folder, base, &error)) << error.toStdString();
            path = QDir(folder).filePath(base + QStringLiteral(".kicad_sch"));
            written.append(path);

            // Every pin the drawing has is in the file, on the net LTspice puts it on, under the
            // name of its flag.
            const KicadFileView view = readKicadFileView(path);
            const Partition file = restrictPartition(kicadFilePartition(view), partitionKeys(drawn));
            EXPECT_EQ(file, drawn) << partitionDifference(drawn, file).toStdString();
            const QMap<QString, QString> names = kicadFileNetNames(view);
            QStringList renamed;
            for (auto it = readNets.constBegin(); it != readNets.constEnd(); ++it) {
                if (it.value().startsWith(QLatin1String("N$")))
                    continue;
                if (names.value(it.key()) != QLatin1Char('/') + it.value())
                    renamed.append(it.key() + QStringLiteral(": ") + names.value(it.key()) + QStringLiteral(" (") +
                                   it.value() + QLatin1Char(')'));
            }
            EXPECT_TRUE(renamed.isEmpty()) << renamed.join(QStringLiteral("; ")).toStdString();
            // A symbol of that name drawn otherwise by an earlier drawing is numbered after it.
            static const QRegularExpression numbered(QStringLiteral("_[0-9]+$"));
            for (QString libId : std::as_const(view.libIds)) {
                if (libId.startsWith(QLatin1String("kelvora_generic:")) &&
                    libId != QLatin1String("kelvora_generic:IC") && !drawnSymbols.contains(libId))
                    EXPECT_TRUE(drawnSymbols.contains(libId.remove(numbered))) << libId.toStdString();
            }
        }
        ASSERT_EQ(written.size(), 3);
        for (int pass = 1; pass < 3; ++pass) {
            const QString difference =
                firstLineDifferences(textWithoutUuids(written.at(pass - 1)), textWithoutUuids(written.at(pass)));
            EXPECT_TRUE(difference.isEmpty()) << "pass " << pass + 1 << ":\n" << difference.toStdString();
        }
    }
}
