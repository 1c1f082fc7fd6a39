/*
 * Takes a thirty-part BOM through the whole import: CSV to components, components to staged rows,
 * rows resolved, and the result written back to the same project. The parts fold into 25 rows on
 * the way in and unfold into 30 components on the way out. The fetch hook only counts and refuses,
 * which shows that the shipped configuration is enough to resolve each row.
 */
#include <QFile>
#include <QSet>

#include <memory>

#include "bom/bomimporterdialog.h"
#include "bom/stagedrowresolver.h"
#include "helpers_bom.h"
#include "model/bomcsv.h"
#include "model/project.h"
#include "symbols/generatedsymbol.h"
#include "symbols/libraryworkspace.h"
#include "thirtypartbom.h"

namespace {

class BomFixtureTest : public BomTest
{ };

TEST_F(BomFixtureTest, ThirtyRowsStageAndResolveAgainstTheShippedDeviceLibrary)
{
    writeFile(QStringLiteral("fixture.csv"), thirtyPartBomCsv());
    Project set;
    int added = 0;
    QString error;
    ASSERT_TRUE(importBomListCsv(dir.filePath(QStringLiteral("fixture.csv")), set, &added, &error))
        << error.toStdString();
    ASSERT_EQ(added, 30);

    // Declared before the dialog, so it is destroyed after it and the library pointer the dialog
    // receives stays valid.
    const std::unique_ptr<LibraryWorkspace> workspace = shippedWorkspace();
    BomImporterDialog dialog(&set, workspace->library(), LibraryWorkspace::onDiskLibraryNames(appDir()));
    auto* resolver = new StagedRowResolver(&dialog, workspace.get());
    int fetches = 0;
    resolver->hooks.fetchStagedRow = [&fetches](const QString&, const QString&, const QString&,
                                                StagedRowResolver::Fetch*) {
        ++fetches;
        return false;
    };

    const QList<StagedBomRow> staged = dialog.rows();
    ASSERT_EQ(staged.size(), 25);
    QSet<QString> powerSymbols;
    // Power rows are staged ahead of the other parts.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(staged.at(i).isPowerRow);
        powerSymbols.insert(staged.at(i).symbolLibId);
    }
    EXPECT_EQ(powerSymbols, (QSet<QString>{"Device:GND", "Device:Vpwr"}));
    for (const StagedBomRow& row : staged) {
        EXPECT_FALSE(row.symbolLibId.isEmpty()) << row.reference.toStdString();
        if (row.value == QLatin1String("10k")) {
            EXPECT_EQ(row.designators, (QStringList{"R1", "R2"}));
        }
    }

    // Stands in for a press of Import. The outcome is read straight after, so the resolver has to
    // finish within the emit.
    emit dialog.importRequested();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(fetches, 0);
    for (const StagedBomRow& row : dialog.currentRows())
        EXPECT_TRUE(row.statusOk) << row.reference.toStdString() << ": " << row.status.toStdString();

    dialog.applyToImportSet(&set);
    ASSERT_EQ(set.components.size(), 30); // both R1 and both R5 stay
    QStringList values;
    QSet<QString> grounds;
    for (const Component& c : std::as_const(set.components)) {
        EXPECT_FALSE(c.symbolRef.isEmpty()) << c.refdes.toStdString();
        // A library symbol, or one of the program's generic symbols, made when the part lands.
        EXPECT_TRUE(workspace->library()->find(c.symbolRef) ||
                    genericSymbolDrawing(*workspace->library(), c.symbolRef) || genericIcPinCount(c.symbolRef) > 0)
            << c.symbolRef.toStdString();
        values.append(c.value);
        if (c.cls == QLatin1String("gnd"))
            grounds.insert(c.symbolRef);
    }
    // The grounds were staged on Device:GND; applying the rows moves them to the power_local
    // library.
    EXPECT_EQ(grounds, QSet<QString>{"power_local:GND"});
    // The bytes ce a9 are the UTF-8 ohm sign. The value with a comma and the plain one must stay
    // two separate values.
    EXPECT_TRUE(values.contains(QString::fromUtf8("100\xce\xa9, 1/4W")));
    EXPECT_TRUE(values.contains(QString::fromUtf8("100\xce\xa9")));
    // The literal is split because a hex escape takes in as many hex digits as follow, and the F
    // would be read as part of \xb5.
    EXPECT_TRUE(values.contains(QString::fromUtf8("10\xc2\xb5"
                                                  "F, X5R")));
    EXPECT_TRUE(values.contains(QStringLiteral("LM358, dual")));
    EXPECT_EQ(set.components.at(7).refdes, QStringLiteral("C1"));
    EXPECT_EQ(set.components.at(7).value, QStringLiteral("100n"));
    EXPECT_EQ(set.components.at(7).voltage, QStringLiteral("50V"));
    // The metadata is keyed by class and value, not by reference, so the one entry "resistor|10k"
    // serves R1 and R2 alike.
    EXPECT_EQ(set.bomMeta.value(QStringLiteral("capacitor|100n")).storageLibrary, QStringLiteral("Device"));
    EXPECT_EQ(set.bomMeta.value(QStringLiteral("gnd|GND")).storageLibrary, QStringLiteral("power_local"));
    EXPECT_EQ(set.bomMeta.value(QStringLiteral("resistor|10k")).footprint, QStringLiteral("R_0603"));
}

} // namespace
