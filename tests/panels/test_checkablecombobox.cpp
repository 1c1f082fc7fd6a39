/*
 * Exercises a combo box whose rows carry ticks: what the field and its tooltips say, which ticks
 * outlive a new item list, and what mouse clicks do. The rows come first through setItems, then
 * ticks are set by name or by clicks in the popup, and checkedItems reads them back in row order.
 * A signal spy separates changes made by code, which stay silent, from those made by the user.
 */
#include "panels/checkablecombobox.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(CheckableComboBox, FieldSummarisesTheTicks)
{
    CheckableComboBox box;
    EXPECT_EQ(box.lineEdit()->text(), "(all libraries)");
    EXPECT_EQ(box.toolTip(), "(all libraries)");
    EXPECT_EQ(box.lineEdit()->toolTip(), "(all libraries)");

    box.setItems({"A", "  B  ", "", "   ", "C", "A"});
    EXPECT_EQ(box.count(), 4); // trimmed, blanks dropped, repeats kept
    EXPECT_EQ(box.itemText(1), "B");

    box.setCheckedItems({"B", "missing"});
    EXPECT_EQ(box.lineEdit()->text(), "B");
    EXPECT_EQ(box.toolTip(), "B");
    EXPECT_EQ(box.lineEdit()->toolTip(), "B");

    // Ticks go by name, so "A" marks both of its rows and three names give four ticked rows. The
    // field then shows a count, while the tooltips still spell out the names.
    box.setCheckedItems({"A", "B", "C"});
    EXPECT_EQ(box.checkedItems(), (QStringList{"A", "B", "C", "A"}));
    EXPECT_EQ(box.lineEdit()->text(), "4 libraries");
    EXPECT_EQ(box.toolTip(), "A, B, C, A");
    EXPECT_EQ(box.lineEdit()->toolTip(), "A, B, C, A");
    EXPECT_TRUE(box.lineEdit()->isReadOnly());
}

TEST(CheckableComboBox, NewItemsKeepTheTicksOfNamesThatStay)
{
    CheckableComboBox box;
    QSignalSpy changed(&box, &CheckableComboBox::checkedItemsChanged);
    box.setItems({"Resistor_SMD", "Capacitor_SMD", "LED_SMD"});
    box.setCheckedItems({"Resistor_SMD", "LED_SMD"});
    // Names match by exact letter case, so "resistor_smd" comes in unticked although
    // "Resistor_SMD" was ticked.
    box.setItems({"LED_SMD", "resistor_smd", "Diode_SMD"});
    EXPECT_EQ(box.checkedItems(), QStringList{"LED_SMD"});
    EXPECT_EQ(changed.count(), 0);
}

TEST(CheckableComboBox, ClicksInThePopupToggleAndKeepItOpen)
{
    CheckableComboBox box;
    box.setItems({"A", "B", "C"});
    box.resize(200, 30);
    box.show();
    QSignalSpy changed(&box, &CheckableComboBox::checkedItemsChanged);

    // A click on the field opens the popup.
    QTest::mouseClick(box.lineEdit(), Qt::LeftButton);
    QAbstractItemView* view = box.view();
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->isVisible(); }));

    // Taken once the popup is visible, when the rows have their final places; the rectangle is in
    // viewport coordinates, as the click needs.
    const QRect second = view->visualRect(box.model()->index(1, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(box.checkedItems(), QStringList{"B"});
    EXPECT_EQ(changed.count(), 1);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_TRUE(box.checkedItems().isEmpty());
    EXPECT_EQ(changed.count(), 2);

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(box.model()->index(0, 0)).center());
    box.hidePopup();
    EXPECT_EQ(box.lineEdit()->text(), "A");
}

} // namespace
