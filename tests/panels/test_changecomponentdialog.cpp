/*
 * Drives the dialog that picks another library symbol for a component, from its tree and filter to
 * the OK button and the chosen id. Each test builds a dialog over the fixture's library, or over
 * none, reads the tree through the static helpers and acts on it with keys, double clicks or the
 * tree's own signals. The current item decides whether OK is enabled, while the chosen id stays
 * empty until the dialog is accepted. Installed libraries come in through a callback that loads a
 * file into the same library when one of its symbols is needed.
 */
#include "helpers_dock.h"

#include "panels/changecomponentdialog.h"
#include "panels/symbolindex.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

using namespace paneltest;

namespace {

class ChangeComponentDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The ids cover the cases of the tree and the filter: "Custom:DeviceHub" has "Device" in
        // its name but not in its library, "bare" has no colon and ":leading" has nothing before
        // it. The symbol behind them is the same resistor throughout.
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
            // Filtered items stay in the tree and are only hidden, so both levels must be checked
            // to get what the user sees.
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
    // Preselecting is not choosing: the id is set only when the dialog is accepted.
    EXPECT_TRUE(dialog.selectedLibId().isEmpty());
}

TEST_F(ChangeComponentDialogTest, FilterMatchesLibraryOrLibIdInAnyCase)
{
    ChangeComponentDialog dialog(&library, QString(), nullptr);
    EXPECT_FALSE(okOf(dialog)->isEnabled());
    QTest::keyClicks(dialog.findChild<QLineEdit*>(), QStringLiteral("device"));
    // "device" matches the library name Device, which keeps both of its symbols, and the id
    // "Custom:DeviceHub". LM358 matches neither way and is hidden.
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
    // Emitted directly, since activation is the signal that accepts a symbol; on a library item it
    // must leave the dialog open and nothing chosen.
    emit tree->itemActivated(device, 0);
    EXPECT_EQ(dialog.result(), int(QDialog::Rejected));
    EXPECT_TRUE(dialog.selectedLibId().isEmpty());

    // Moving onto a library item disables OK and shows the placeholder.
    tree->setCurrentItem(device->child(1));
    EXPECT_TRUE(okOf(dialog)->isEnabled());
    // The symbols are sorted, so child 1 is R. The first Up goes to C, the second to the library
    // item above it.
    QTest::keyClick(tree, Qt::Key_Up);
    QTest::keyClick(tree, Qt::Key_Up);
    EXPECT_EQ(tree->currentItem(), device);
    EXPECT_FALSE(okOf(dialog)->isEnabled());

    // The keys left the library item current, so the symbol is selected again before the double
    // click.
    tree->setCurrentItem(device->child(1));
    dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    doubleClick(tree->viewport(), tree->visualItemRect(device->child(1)).center());
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_EQ(dialog.selectedLibId(), QStringLiteral("Device:R"));
}

// KiCad's installed libraries are offered as the palette offers them, also those the library has
// not read; a symbol of one is read when it is previewed and is in the library once chosen.
TEST_F(ChangeComponentDialogTest, OffersTheInstalledLibrariesThePaletteLists)
{
    const QString folder = QStringLiteral("/usr/share/kicad/symbols");
    // The test reads real files, so it runs only on machines that have them.
    if (!QFileInfo::exists(folder + QStringLiteral("/Connector.kicad_sym")))
        GTEST_SKIP() << "KiCad's symbols are not installed";
    const QString wanted = QStringLiteral("Connector:AudioJack2_SwitchT");
    QStringList read;
    InstalledSymbols installed;
    installed.libIds = installedSymbolLibIds({folder});
    ASSERT_TRUE(installed.libIds.contains(wanted));
    // Loads a file only if the library lacks the symbol, and notes each load in the list.
    // "Connector:AudioJack2_SwitchT" gives the nickname "Connector" and so the file
    // Connector.kicad_sym. The folder and the list are captured by reference and must outlive the
    // dialog, so they are declared before it.
    installed.resolve = [this, &folder, &read](const QString& libId) -> const SymbolDef* {
        if (!library.find(libId)) {
            const QString nickname = libId.section(QLatin1Char(':'), 0, 0);
            read.append(nickname);
            library.loadFileBehind(folder + QLatin1Char('/') + nickname + QStringLiteral(".kicad_sym"), nullptr);
        }
        return library.find(libId);
    };
    ChangeComponentDialog dialog(&library, QStringLiteral("Device:R"), nullptr, {}, installed);
    // The library's own "Device:R" stays what it is: the installed Device is not offered over it.
    EXPECT_EQ(treeOf(dialog)->currentItem()->data(0, ChangeComponentDialog::LibIdRole).toString(),
              QStringLiteral("Device:R"));
    // Listing the installed ids and opening the dialog must not load any of these files.
    EXPECT_TRUE(read.isEmpty());

    QTest::keyClicks(dialog.findChild<QLineEdit*>(), QStringLiteral("AudioJack2_SwitchT"));
    // The filter hid the current symbol: OK no longer takes it unseen.
    EXPECT_FALSE(okOf(dialog)->isEnabled());
    QTreeWidgetItem* found = nullptr;
    // Walks both levels of the tree. Hidden items are passed over, so the item found is one that
    // the filter left in view.
    for (QTreeWidgetItemIterator it(treeOf(dialog)); *it; ++it) {
        if (!(*it)->isHidden() && (*it)->data(0, ChangeComponentDialog::LibIdRole).toString() == wanted)
            found = *it;
    }
    ASSERT_NE(found, nullptr);
    // Making the item current is what asks for the preview, and with it the single load checked
    // next.
    treeOf(dialog)->setCurrentItem(found);
    EXPECT_EQ(read, QStringList{"Connector"}); // for the preview
    QTest::keyClick(treeOf(dialog), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_EQ(dialog.selectedLibId(), wanted);
    ASSERT_NE(library.find(wanted), nullptr);
    // Pins show that the symbol's drawing data was read, not just its name.
    EXPECT_FALSE(library.find(wanted)->pins.isEmpty());
}

TEST_F(ChangeComponentDialogTest, WithoutALibraryNothingCanBeChosen)
{
    ChangeComponentDialog dialog(nullptr, QStringLiteral("Device:R"), nullptr);
    EXPECT_EQ(treeOf(dialog)->topLevelItemCount(), 0);
    EXPECT_FALSE(okOf(dialog)->isEnabled());
    // The preview label still holds a picture when there is no symbol to draw.
    EXPECT_FALSE(dialog.findChild<QLabel*>()->pixmap().isNull());
}

} // namespace
