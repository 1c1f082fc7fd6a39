// Export, import, export of an LTspice drawing is a fixed point from the first file on: every
// LTspice drawing of the tests goes through the road "--load-test <file> --export-kicad <folder>"
// takes three times, the first pass reading the drawing and each later one the file the pass
// before wrote. Each written file is read with the tests' own reader of the format and judged
// against the nets the LTspice reader makes of the drawing.
#include "cli/headlesssession.h"
#include "cli/loaddocument.h"
#include "helpers_kicad.h"
#include "io/ltspiceascimporter.h"
#include "testsettings.h"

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
    for (const char* folder : {"/tests/io/data/spice", "/tests/io/data/spice/beside", "/tests/cli/data/golden/inputs",
                               "/tests/fuzz/corpus/ltspice"}) {
        QDirIterator it(QStringLiteral(KELVORA_SOURCE_DIR) + QLatin1String(folder), {QStringLiteral("*.asc")},
                        QDir::Files);
        while (it.hasNext())
            found.append(it.next());
    }
    found.sort();
    return found;
}

// Wires of the file that lie on one line and share more than a point: a wire drawn twice.
QStringList overlappingWires(const KicadFileView& view)
{
    QStringList found;
    const auto cross = [](const QPointF& a, const QPointF& b) { return a.x() * b.y() - a.y() * b.x(); };
    for (qsizetype i = 0; i < view.wires.size(); ++i) {
        const auto& [a, b] = view.wires.at(i);
        const QPointF d = b - a;
        const double length2 = QPointF::dotProduct(d, d);
        for (qsizetype j = i + 1; j < view.wires.size() && length2 > 0; ++j) {
            const auto& [c, e] = view.wires.at(j);
            if (std::abs(cross(d, c - a)) > 1e-6 || std::abs(cross(d, e - a)) > 1e-6)
                continue;
            // Where the other wire's ends lie along this one, 0 at a and 1 at b.
            const double t0 = QPointF::dotProduct(c - a, d) / length2;
            const double t1 = QPointF::dotProduct(e - a, d) / length2;
            if (std::min(1.0, std::max(t0, t1)) - std::max(0.0, std::min(t0, t1)) > 1e-9)
                found.append(QStringLiteral("(%1, %2)-(%3, %4) and (%5, %6)-(%7, %8)")
                                 .arg(a.x())
                                 .arg(a.y())
                                 .arg(b.x())
                                 .arg(b.y())
                                 .arg(c.x())
                                 .arg(c.y())
                                 .arg(e.x())
                                 .arg(e.y()));
        }
    }
    return found;
}

// Three passes of each drawing, each with a configuration folder of its own (see below).
void roundTrips(const QStringList& drawings, bool history)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString machineWithHistory = dir.filePath(QStringLiteral("history"));
    int machines = 0;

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
            isolateUserSettings(history && pass == 1 ? machineWithHistory
                                                     : dir.filePath(QStringLiteral("machine-%1").arg(++machines)));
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
            // None is the program's generic IC: a part gets no pins the drawing does not have.
            static const QRegularExpression numbered(QStringLiteral("_[0-9]+$"));
            for (QString libId : std::as_const(view.libIds)) {
                if (libId.startsWith(QLatin1String("kelvora_generic:")) && !drawnSymbols.contains(libId))
                    EXPECT_TRUE(drawnSymbols.contains(libId.remove(numbered))) << libId.toStdString();
            }
            // Every wire is written once.
            EXPECT_EQ(overlappingWires(view), QStringList());
        }
        ASSERT_EQ(written.size(), 3);
        for (int pass = 1; pass < 3; ++pass) {
            const QString difference =
                firstLineDifferences(textWithoutUuids(written.at(pass - 1)), textWithoutUuids(written.at(pass)));
            EXPECT_TRUE(difference.isEmpty()) << "pass " << pass + 1 << ":\n" << difference.toStdString();
        }
    }
}

} // namespace

// Every pass reads and writes on a machine of its own: an empty configuration folder, or for the
// first pass one that holds the symbols made for every drawing before (whose names the drawing's
// own then number on, "opamp_2"). The file written must read back as itself from what it holds.
TEST(LtspiceRoundTrip, EveryDrawingGivesOneFileFromTheFirstPassOnOnAnyMachine)
{
    const QStringList drawings = ltspiceDrawings();
    ASSERT_GE(drawings.size(), 10);
    for (const bool history : {false, true}) {
        SCOPED_TRACE(history ? "first passes on one machine" : "every pass on a new machine");
        roundTrips(drawings, history);
    }
}
