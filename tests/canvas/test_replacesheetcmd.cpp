#include <QUndoStack>

#include <gtest/gtest.h>

#include "canvas/replacesheetcmd.h"
#include "helpers_commands.h"

// Replacing the open sheet's content with an import's as one undo step.

using namespace cmdtest;

namespace {

QStringList references(const Project& p)
{
    QStringList refs;
    for (const Component& c : p.components)
        refs.append(c.refdes);
    return refs;
}

} // namespace

// Undo brings the old parts, nets and entries back and redo the import's, any number of times;
// the sheet never shares its lists with the step, so the first edit after either does not copy
// every part of the sheet first.
TEST(ReplaceSheetCmd, UndoAndRedoTradeTheContentAndTheSheetOwnsItsLists)
{
    Project sheet = wiredSheet();
    BomMeta old;
    old.mpn = QStringLiteral("OLD");
    sheet.bomMeta.insert(QStringLiteral("resistor|"), old);
    const QStringList before = references(sheet);
    const qsizetype netsBefore = sheet.nets.size();

    QList<Component> parts = {part("R10", "resistor", {900, 100}, {pin("1", "", {900, 60}), pin("2", "", {900, 140})})};
    QList<Net> nets = {net("", {{{900, 60}, {1000, 60}}}, {{"R10", "1"}})};
    BomMeta fresh;
    fresh.mpn = QStringLiteral("NEW");
    QMap<QString, BomMeta> meta{{QStringLiteral("resistor|"), fresh}};

    QUndoStack stack;
    auto* replace =
        new ReplaceSheetCmd(&sheet, std::move(parts), std::move(nets), std::move(meta), QImage(), QString(), QString());
    replace->setSheetUuid(QStringLiteral("0b1c2d3e-0000-4000-8000-000000000001"));
    stack.push(replace);
    const auto ownsItsLists = [&sheet] {
        return sheet.components.isDetached() && sheet.nets.isDetached() && sheet.bomMeta.isDetached();
    };
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(references(sheet), QStringList{QStringLiteral("R10")}) << round;
        ASSERT_EQ(sheet.nets.size(), 1) << round;
        EXPECT_FALSE(sheet.nets.first().name.isEmpty()) << "the import's nets are named";
        EXPECT_EQ(sheet.bomMeta.value(QStringLiteral("resistor|")).mpn, QStringLiteral("NEW")) << round;
        EXPECT_EQ(sheet.uuid, QStringLiteral("0b1c2d3e-0000-4000-8000-000000000001")) << round;
        EXPECT_TRUE(ownsItsLists()) << round;

        stack.undo();
        EXPECT_EQ(references(sheet), before) << round;
        EXPECT_EQ(sheet.nets.size(), netsBefore) << round;
        EXPECT_EQ(sheet.bomMeta.value(QStringLiteral("resistor|")).mpn, QStringLiteral("OLD")) << round;
        EXPECT_TRUE(sheet.uuid.isEmpty()) << round;
        EXPECT_TRUE(ownsItsLists()) << round;
        stack.redo();
    }
}
