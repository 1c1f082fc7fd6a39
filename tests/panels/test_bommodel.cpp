// Grouping, cell texts and edit routing of the BOM model.
#include "helpers_panels.h"

#include "model/classtosymbol.h"
#include "model/partkeys.h"
#include "panels/bommodel.h"
#include "symbols/partbinding.h"

#include <QSignalSpy>

#include <memory>

using namespace paneltest;

namespace {

// R10, r3 and R2 on the stock Device:R share one stock group; C1 and C2 share class and value;
// U1 is bound to the stored part OPA; G1 has the class GND in capitals; the power parts, the
// part without a reference and the second R2 stay out of the list.
class BomModelTest : public PanelTest
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        CustomPart opa;
        opa.mpn = QStringLiteral("OPA");
        opa.footprint = QStringLiteral("Package_SO:SOIC-8");
        opa.datasheet = QStringLiteral("~");
        opa.website = QStringLiteral("https://example.com/opa");
        store.put(opa);
        const QString r = QStringLiteral("Device:R");
        project.components = {
            part("R10", "resistor", "10k", r),
            part("#PWR01", "gnd", "GND"),
            part("C1", "capacitor", "100n"),
            part("r3", "resistor", "10k", r),
            part("U1", "ic", "~", QStringLiteral("Custom:OPA")),
            part("#PWR02", "pwr", "+5V"),
            part("", "resistor", "1k"),
            part("G1", "GND", "GND"),
            part("R2", "resistor", "10k", r),
            part("C2", "capacitor", "100n"),
            part("R2", "resistor", "10k", r),
        };
        model.setDocument(&project);
    }

    static Component part(const char* ref, const char* cls, const char* value, const QString& symbol = {})
    {
        return paneltest::part(QString::fromUtf8(ref), QString::fromUtf8(cls), QString::fromUtf8(value), symbol);
    }

    QString cell(int row, int column, int role = Qt::DisplayRole, int child = -1) const
    {
        QModelIndex index = model.index(row, column);
        if (child >= 0)
            index = model.index(child, column, model.index(row, 0));
        return model.data(index, role).toString();
    }

    QStringList referenceColumn() const
    {
        QStringList refs;
        for (int row = 0; row < model.rowCount(); ++row)
            refs << cell(row, BomModel::ReferenceColumn);
        return refs;
    }

    BomModel model;
};

TEST_F(BomModelTest, GroupsListInNaturalOrderWithoutGroundAndPower)
{
    EXPECT_EQ(referenceColumn(), (QStringList{"C1;C2  x2", "G1", "R2;r3;R10  x3", "U1"}));
    EXPECT_EQ(model.columnCount(), 10);
    EXPECT_EQ(cell(0, BomModel::IdColumn), QStringLiteral("1"));
    EXPECT_EQ(model.headerData(BomModel::MfrIdColumn, Qt::Horizontal).toString(), QStringLiteral("Mfr ID"));
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
}

// A group of thousands lists its first designators and then an ellipsis; its rows list every one.
// A list that fits is shown whole.
TEST_F(BomModelTest, AGroupOfThousandsShowsTheStartOfItsList)
{
    Project big;
    for (int i = 1; i <= 2000; ++i)
        big.components.append(part(QStringLiteral("R%1").arg(i).toUtf8().constData(), "resistor", "10k"));
    for (int i = 1; i <= 50; ++i)
        big.components.append(part(QStringLiteral("C%1").arg(i).toUtf8().constData(), "capacitor", "1u"));
    model.setDocument(&big);
    ASSERT_EQ(model.rowCount(), 2);
    QStringList all;
    for (int i = 1; i <= 50; ++i)
        all << QStringLiteral("C%1").arg(i);
    EXPECT_EQ(cell(0, BomModel::ReferenceColumn), all.join(QLatin1Char(';')) + QStringLiteral("  x50"));

    const QString shown = cell(1, BomModel::ReferenceColumn);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("R1;R2;R3;"))) << shown.left(40).toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(";\u2026  x2000"))) << shown.right(40).toStdString();
    EXPECT_LT(shown.size(), 600);
    EXPECT_EQ(cell(1, BomModel::ReferenceColumn, Qt::ToolTipRole), shown);
    EXPECT_EQ(model.rowCount(model.index(1, 0)), 2000);
    EXPECT_EQ(cell(1, BomModel::ReferenceColumn, Qt::DisplayRole, 1999), QStringLiteral("R2000"));
}

// Parts without a value share nothing that makes them alike: grouped, the next edit of the group
// would give one part's footprint to the others (a connector took an SOIC footprint that way).
// Nor do parts of one stored part whose values differ (connectors "IN" and "OUT" of one symbol).
TEST_F(BomModelTest, PartsWithoutAValueAreGroupsOfTheirOwn)
{
    const QString conn = QStringLiteral("Connector_Generic:Conn_01x02");
    const QString stored = QStringLiteral("Custom:OPA");
    const struct
    {
        const char* label;
        QList<Component> parts;
        QStringList groups;
    } cases[] = {
        {"stock symbol, empty values",
         {part("J1", "connector", "", conn), part("J2", "connector", "", conn)},
         {"J1", "J2"}},
        {"blank values", {part("J1", "connector", " ", conn), part("J2", "connector", " ", conn)}, {"J1", "J2"}},
        {"no symbol, empty values", {part("X1", "ic", ""), part("X2", "ic", "")}, {"X1", "X2"}},
        {"one part's units stay one group",
         {part("U1", "ic", "", conn), part("U1", "ic", "", conn), part("U2", "ic", "", conn)},
         {"U1", "U2"}},
        {"a shared value still groups",
         {part("J1", "connector", "Conn", conn), part("J2", "connector", "Conn", conn)},
         {"J1;J2  x2"}},
        {"one stored part, values of their own",
         {part("P1", "ic", "IN", stored), part("P4", "ic", "CONN_2", stored), part("P2", "ic", "IN", stored)},
         {"P1;P2  x2", "P4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        project.components = c.parts;
        model.setDocument(&project);
        EXPECT_EQ(referenceColumn(), c.groups);
    }
}

TEST_F(BomModelTest, SeveralDesignatorsOpenIntoRowsAndOneDoesNot)
{
    const QModelIndex resistors = model.index(2, 0);
    ASSERT_EQ(model.rowCount(resistors), 3);
    EXPECT_EQ(cell(2, BomModel::ReferenceColumn, Qt::DisplayRole, 1), QStringLiteral("r3"));
    EXPECT_FALSE(model.data(model.index(1, BomModel::IdColumn, resistors)).isValid());
    EXPECT_EQ(model.parent(model.index(1, 5, resistors)), model.index(2, 0));
    // The duplicate R2 is counted once.
    EXPECT_EQ(model.groupList().at(2).quantity, 3);
    EXPECT_EQ(model.rowCount(model.index(1, 0)), 0);
    EXPECT_FALSE(model.index(3, 0, resistors).isValid());
    EXPECT_FALSE(model.index(0, 10).isValid());
    EXPECT_FALSE(model.index(0, 0, model.index(0, 0, resistors)).isValid());
    EXPECT_EQ(model.groupRowOf(QStringLiteral("R10")), 2);
    EXPECT_EQ(model.groupRowOf(QStringLiteral("r10")), -1);
    EXPECT_EQ(model.groupRowOf(QString()), -1);
}

TEST_F(BomModelTest, ValueAndMpnCells)
{
    // The stock group's symbol names no part: without part numbers in their entries its MPN is
    // empty.
    EXPECT_EQ(cell(2, BomModel::ValueColumn), QStringLiteral("10k"));
    EXPECT_EQ(cell(2, BomModel::MpnColumn), QString());
    // The stored part's name stands in for a "~" value.
    EXPECT_EQ(cell(3, BomModel::ValueColumn), QStringLiteral("OPA"));
    EXPECT_EQ(cell(3, BomModel::ValueColumn, Qt::EditRole), QStringLiteral("~"));
    EXPECT_EQ(cell(3, BomModel::MpnColumn), QStringLiteral("OPA"));
    EXPECT_EQ(cell(3, BomModel::ReferenceColumn, Qt::ToolTipRole), QStringLiteral("U1"));

    project.components = {part("R7", "resistor", "", QStringLiteral("Device:R")), part("D1", "diode-uni", "~")};
    model.rebuild();
    EXPECT_EQ(cell(0, BomModel::ReferenceColumn), QStringLiteral("D1"));
    EXPECT_EQ(cell(0, BomModel::ValueColumn), QStringLiteral("diode-uni"));
    EXPECT_EQ(cell(1, BomModel::MpnColumn), QString());   // never its key, "R-R7"
    EXPECT_EQ(cell(1, BomModel::ValueColumn), QString()); // a stock group has no class to fall back to
}

// Parts on library symbols carry the key of their BOM entry as their own MPN ("R-R10"); the MPN
// column shows what the entries name instead: per designator, and on the group row the part
// number all members share.
TEST_F(BomModelTest, MpnCellsShowTheEntriesPartNumbersNeverTheKeys)
{
    const QString r = QStringLiteral("Device:R");
    const QString opamp = QStringLiteral("Amplifier_Operational:TL072");
    const auto keyed = [](Component c) {
        c.ownMpn = stockPartKey(componentSymbolName(c), c.refdes);
        return c;
    };
    const auto entry = [this](const QString& key, const char* mpn) {
        BomMeta meta;
        meta.mpn = QString::fromUtf8(mpn);
        project.bomMeta.insert(key, meta);
    };
    project.components = {keyed(part("R1", "resistor", "10k", r)), keyed(part("R2", "resistor", "10k", r)),
                          keyed(part("R3", "resistor", "1k", r)), keyed(part("R4", "resistor", "1k", r)),
                          keyed(part("U1", "ic", "TL072", opamp))};
    project.bomMeta.clear();
    entry(QStringLiteral("R-R1"), "RC0805FR-0710KL");
    entry(QStringLiteral("R-R2"), "RC0805FR-0710KL");
    entry(QStringLiteral("R-R3"), "RC0805FR-071KL");
    entry(QStringLiteral("R-R4"), "CRCW08051K00");
    model.rebuild();
    ASSERT_EQ(referenceColumn(), (QStringList{"R1;R2  x2", "R3;R4  x2", "U1"}));

    EXPECT_EQ(cell(0, BomModel::MpnColumn), QStringLiteral("RC0805FR-0710KL"));
    EXPECT_EQ(cell(1, BomModel::MpnColumn), QString()); // the members name different parts
    EXPECT_EQ(cell(1, BomModel::MpnColumn, Qt::DisplayRole, 0), QStringLiteral("RC0805FR-071KL"));
    EXPECT_EQ(cell(1, BomModel::MpnColumn, Qt::DisplayRole, 1), QStringLiteral("CRCW08051K00"));
    EXPECT_EQ(cell(2, BomModel::MpnColumn), QString()); // "TL072-U1" is U1's key, not a part

    // A part bound to no symbol (its class's symbol not loaded) gets its key from the binder,
    // made of the class's symbol: "IC-U5" is no part either.
    const QString icSymbol = ClassToSymbol::symbolForClass(QStringLiteral("ic"));
    ClassToSymbol::setSymbolForClass(QStringLiteral("ic"), QStringLiteral("kelvora_generic:IC"));
    const std::shared_ptr<void> restore(
        nullptr, [icSymbol](void*) { ClassToSymbol::setSymbolForClass(QStringLiteral("ic"), icSymbol); });
    project.components.append(part("U5", "ic", "NE555"));
    bindComponentsToCustomParts(project.components, store, project.bomMeta);
    ASSERT_EQ(project.components.last().ownMpn, QStringLiteral("IC-U5"));
    model.rebuild();
    ASSERT_EQ(referenceColumn().last(), QStringLiteral("U5"));
    EXPECT_EQ(cell(model.rowCount() - 1, BomModel::MpnColumn), QString());
}

TEST_F(BomModelTest, PartFieldsComeFromTheStoreOrTheBomEntries)
{
    // The stored datasheet is "~", so the website stands in; the edit text stays empty.
    EXPECT_EQ(cell(3, BomModel::FootprintColumn), QStringLiteral("Package_SO:SOIC-8"));
    EXPECT_EQ(cell(3, BomModel::DatasheetColumn), QStringLiteral("https://example.com/opa"));
    EXPECT_EQ(cell(3, BomModel::DatasheetColumn, Qt::EditRole), QString());

    BomMeta caps;
    caps.footprint = QStringLiteral("Capacitor_SMD:C_0603");
    caps.mpn = QStringLiteral("CL10");
    project.bomMeta.insert(QStringLiteral("capacitor|100n"), caps);
    BomMeta r3;
    r3.description = QStringLiteral("precision");
    project.bomMeta.insert(stockPartKey(QStringLiteral("R"), QStringLiteral("r3")), r3);
    EXPECT_EQ(cell(0, BomModel::FootprintColumn), QStringLiteral("Capacitor_SMD:C_0603"));
    EXPECT_EQ(cell(0, BomModel::MpnColumn), QStringLiteral("CL10"));
    // A stock member's own entry shows on its designator row.
    EXPECT_EQ(cell(2, BomModel::DescriptionColumn, Qt::DisplayRole, 1), QStringLiteral("precision"));
    EXPECT_EQ(cell(2, BomModel::DescriptionColumn, Qt::DisplayRole, 0), QString());
}

TEST_F(BomModelTest, APartWithItsOwnMpnOnAStockSymbolUsesItsOwnEntry)
{
    // Not in the store: the part's data lives in the BOM entry under its MPN, where the
    // properties panel reads and writes it.
    Component u2 = part("U2", "opamp", "~", QStringLiteral("Device:Opamp"));
    u2.ownMpn = QStringLiteral(" LM358DR ");
    project.components = {u2};
    BomMeta lm;
    lm.footprint = QStringLiteral("Package_SO:SOIC-8");
    project.bomMeta.insert(componentBomKey(u2), lm);
    model.rebuild();
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(cell(0, BomModel::MpnColumn), QStringLiteral("LM358DR"));
    EXPECT_EQ(cell(0, BomModel::FootprintColumn), QStringLiteral("Package_SO:SOIC-8"));
    QSignalSpy metas(&model, &BomModel::bomMetaEditRequested);
    EXPECT_TRUE(model.setData(model.index(0, BomModel::FootprintColumn), QStringLiteral("Package_SO:SOIC-8_W")));
    ASSERT_EQ(metas.count(), 1);
    EXPECT_EQ(metas.at(0).at(0).toString(), QStringLiteral("LM358DR"));
}

TEST_F(BomModelTest, OnlyDesignatorRowsTakeAReference)
{
    const QModelIndex group = model.index(2, 0);
    const auto editable = [this](const QModelIndex& index) { return bool(model.flags(index) & Qt::ItemIsEditable); };
    EXPECT_FALSE(editable(model.index(2, BomModel::ReferenceColumn)));
    EXPECT_TRUE(editable(model.index(0, BomModel::ReferenceColumn, group)));
    for (int column : {BomModel::IdColumn, BomModel::VoltageColumn, BomModel::MpnColumn, BomModel::WebsiteColumn}) {
        EXPECT_FALSE(editable(model.index(2, column))) << column;
        EXPECT_FALSE(editable(model.index(0, column, group))) << column;
    }
    for (int column : {BomModel::ValueColumn, BomModel::FootprintColumn, BomModel::MfrIdColumn,
                       BomModel::DatasheetColumn, BomModel::DescriptionColumn})
        EXPECT_TRUE(editable(model.index(2, column))) << column;
    EXPECT_EQ(model.flags(QModelIndex()), Qt::NoItemFlags);
}

TEST_F(BomModelTest, EditsLeaveAsRequestsAndLeaveTheModelAlone)
{
    QSignalSpy components(&model, &BomModel::bomComponentEditRequested);
    QSignalSpy metas(&model, &BomModel::bomMetaEditRequested);
    QSignalSpy parts(&model, &BomModel::bomPartFieldEditRequested);
    const QModelIndex resistors = model.index(2, 0);

    EXPECT_TRUE(model.setData(model.index(2, BomModel::ValueColumn), QStringLiteral("22k")));
    EXPECT_TRUE(model.setData(model.index(1, BomModel::ReferenceColumn, resistors), QStringLiteral("R4")));
    ASSERT_EQ(components.count(), 2);
    EXPECT_EQ(components.at(0).at(0).toStringList(), (QStringList{"R2", "r3", "R10"}));
    EXPECT_EQ(components.at(0).at(1).toInt(), 2);
    EXPECT_EQ(components.at(1).at(0).toStringList(), QStringList{"r3"});
    EXPECT_EQ(components.at(1).at(1).toInt(), BomModel::ReferenceEditColumn);
    EXPECT_EQ(components.at(1).at(2).toString(), QStringLiteral("R4"));

    // Part data of a stock group goes to every member's entry, even from one designator row.
    EXPECT_TRUE(model.setData(model.index(0, BomModel::FootprintColumn, resistors), QStringLiteral("R_0603")));
    QStringList keys;
    for (const QList<QVariant>& call : metas)
        keys << call.at(0).toString();
    EXPECT_EQ(keys, (QStringList{"R-R10", "R-r3", "R-R2"}));
    EXPECT_EQ(metas.at(0).at(1).toInt(), int(BomModel::FootprintColumn));

    // A stored part is edited by its MPN; a class-and-value group through its class-value entry.
    EXPECT_TRUE(model.setData(model.index(3, BomModel::MfrIdColumn), QStringLiteral("C7950")));
    ASSERT_EQ(parts.count(), 1);
    EXPECT_EQ(parts.at(0).at(0).toString(), QStringLiteral("OPA"));
    EXPECT_EQ(parts.at(0).at(1).toInt(), int(BomModel::MfrIdColumn));
    EXPECT_TRUE(model.setData(model.index(0, BomModel::DatasheetColumn), QStringLiteral("https://x")));
    EXPECT_EQ(metas.last().at(0).toString(), QStringLiteral("capacitor|100n"));

    // Read-only cells and other roles take nothing.
    EXPECT_FALSE(model.setData(model.index(2, BomModel::MpnColumn), QStringLiteral("X")));
    EXPECT_FALSE(model.setData(model.index(2, BomModel::WebsiteColumn), QStringLiteral("X")));
    EXPECT_FALSE(model.setData(model.index(2, BomModel::ReferenceColumn), QStringLiteral("X")));
    EXPECT_FALSE(model.setData(model.index(2, BomModel::ValueColumn), QStringLiteral("X"), Qt::DisplayRole));
    EXPECT_EQ(components.count() + metas.count() + parts.count(), 2 + 4 + 1);
    EXPECT_EQ(cell(2, BomModel::ValueColumn), QStringLiteral("10k"));
}

TEST_F(BomModelTest, FilterModeKeepsGroupsWithoutFootprintOrMpn)
{
    BomMeta caps;
    caps.footprint = QStringLiteral("Capacitor_SMD:C_0603");
    project.bomMeta.insert(QStringLiteral("capacitor|100n"), caps);
    model.setFilterMode(1);
    // U1 has a stored footprint; the resistors' stock symbol name is no part number.
    EXPECT_EQ(referenceColumn(), (QStringList{"G1", "R2;r3;R10  x3"}));
    model.setFilterMode(0);
    EXPECT_EQ(model.rowCount(), 4);
}

TEST_F(BomModelTest, WithoutADocumentThereAreNoRows)
{
    model.setDocument(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.index(0, 0).isValid());
    EXPECT_FALSE(model.setData(model.index(0, 2), QStringLiteral("x")));
}

} // namespace
