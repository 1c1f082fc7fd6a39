#include "helpers_dock.h"

#include "panels/changecomponentdialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

using namespace paneltest;

namespace {

class ChangeComponentDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* libId : {"Device:R", "Device:C", "Custom:LM358", "Custom:DeviceHub", "bare", ":leading"}) {
            SymbolDef s = resistorSymbol();
            s.libId = QString::fromUtf8(libId);
            library.insert(s.libId, s);
        }
    }

    static QTreeWidget* treeOf(const ChangeComponentDialog& d) { return d.findChild<QTreeWidget*>(); }
    static QPushButton* okOf(const ChangeComponentDialog& d)
    {
        return d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    }
    // "library: symbol symbol" for each shown library, in tree order.
    static QStringList shown(const ChangeComponentDialog& d)
    {
        QStringList out;
        QTreeWidget* tree = treeOf(d);
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* lib = tree->topLevelItem(i);
            if (lib->isHidden())
                continue;
            QStringList names;
            for (int j = 0; j < lib->childCount(); ++j) {
                if (!lib->child(j)->isHidden())
                    names << lib->child(j)->text(0);
            }
            out << lib->text(0) + ": " + names.join(' ');
        }
        return out;
    }

    SymbolLibrary library;
};

TEST_F(ChangeComponentDialogTest, ListsLibrariesAndPreselectsTheCurrentSymbol)
{
    ChangeComponentDialog dialog(&library, QStringLiteral("Device:C"), nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Change Component"));
    // Lib ids without a usable ":" go under "(other)" whole.
    EXPECT_EQ(shown(dialog), (QStringList{"(other): :leading bare", "Custom: DeviceHub LM358", "Device: C R"}));
    EXPECT_EQ(treeOf(dialog)->currentItem()->data(0, ChangeComponentDialog::LibIdRole).toString(),
              QStringLiteral("Device:C"));
    EXPECT_TRUE(okOf(dialog)->isEnabled());
    EXPECT_TRUE(dialog.selectedLibId().isEmpty());
}

TEST_F(ChangeComponentDialogTest, FilterMatchesLibraryOrLibIdInAnyCase)
{
    ChangeComponentDialog dialog(&library, QString(), nullptr);
    EXPECT_FALSE(okOf(dialog)->isEnabled());
    QTest::keyClicks(dialog.findChild<QLineEdit*>(), QStringLiteral("device"));
    EXPECT_EQ(shown(dialog), (QStringList{"Custom: DeviceHub", "Device: C R"}));
    QTest::keyClick(dialog.findChild<QLineEdit*>(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(dialog.findChild<QLineEdit*>(), Qt::Key_Delete);
    EXPECT_EQ(shown(dialog).size(), 3);
}

TEST_F(ChangeComponentDialogTest, OnlySymbolItemsAccept)
{
    ChangeComponentDialog dialog(&library, QString(), nullptr);
    QTreeWidget* tree = treeOf(dialog);
    QTreeWidgetItem* device = tree->findItems(QStringLiteral("Device"), Qt::MatchExactly).value(0);
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(device->flags() & Qt::ItemIsSelectable);
    emit tree->itemActivated(device, 0);
    EXPECT_EQ(dialog.result(), int(QDialog::Rejected));
    EXPECT_TRUE(dialog.selectedLibId().isEmpty());

    // Moving onto a library item disables OK and shows the placeholder.
    tree->setCurrentItem(device->child(1));
    EXPECT_TRUE(okOf(dialog)->isEnabled());
    QTest::keyClick(tree, Qt::Key_Up);
    QTest::keyClick(tree, Qt::Key_Up);
    EXPECT_EQ(tree->currentItem(), device);
    EXPECT_FALSE(okOf(dialog)->isEnabled());

    tree->setCurrentItem(device->child(1));
    dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    doubleClick(tree->viewport(), tree->visualItemRect(device->child(1)).center());
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_EQ(dialog.selectedLibId(), QStringLiteral("Device:R"));
}

TEST_F(ChangeComponentDialogTest, WithoutALibraryNothingCanBeChosen)
{
    ChangeComponentDialog dialog(nullptr, QStringLiteral("Device:R"), nullptr);
    EXPECT_EQ(treeOf(dialog)->topLevelItemCount(), 0);
    EXPECT_FALSE(okOf(dialog)->isEnabled());
    EXPECT_FALSE(dialog.findChild<QLabel*>()->pixmap().isNull());
}

} // namespace
