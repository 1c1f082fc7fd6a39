/*
 * Checks the symbol choice dialog by finding its widgets by object name, changing them as a user
 * would and pressing OK. What the user chose is then read from the dialog's public fields: mode,
 * chosenLibId, library and the borrowed ones. A dialog is built from a part name, an optional
 * fetched symbol, the symbol library, a class and a list of storage libraries, and these decide
 * what is preselected. Where an action opens a modal box, its answer has to be arranged before the
 * click, because the click does not return until the box closes.
 */
#include <QComboBox>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "bom/fetchsymbolchoicedialog.h"
#include "helpers_bom.h"
#include "model/classtosymbol.h"

namespace {

class SymbolChoiceDialogTest : public BomTest
{
protected:
    // The lookup gives null when no child has that name and type, and the callers dereference the
    // result at once. Renaming a widget in the dialog therefore crashes a test here instead of
    // failing an expectation.
    template <typename T> static T* child(const QWidget& dialog, const char* name)
    {
        return dialog.findChild<T*>(QString::fromLatin1(name));
    }
    static QStringList listTexts(const QListWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out.append(list->item(i)->text());
        return out;
    }
    // Pressing the real button runs the dialog's own checks, so the dialog may refuse and stay
    // open; calling accept() directly would skip them.
    static void clickOk(QDialog& dialog)
    {
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    }

    // The ids fall into four groups: Device, Passives, Alpha and one for NoColon, which has no
    // nickname. Device:C and Device:c differ by case alone, so a list that ignored case would lose
    // one of them. The member is not const because the borrow test inserts a donor symbol while
    // the dialog is using the library.
    SymbolLibrary library =
        libraryOf({"Device:R", "Device:C", "Device:c", "Passives:abc123", "Passives:RC0603", "NoColon", "Alpha:X"});
};

TEST_F(SymbolChoiceDialogTest, WithoutAFetchedSymbolTheConfiguredStandardSymbolIsOffered)
{
    // The class map has to be set before the dialog is built, since the preselected symbol is
    // checked straight after construction.
    ClassToSymbol::setSymbolForClass(QStringLiteral("resistor"), QStringLiteral("Device:R"));
    // The blanks are deliberate: the class is expected back without its spaces, and the storage
    // entry holding one space is expected to be dropped, which leaves two of the three.
    FetchSymbolChoiceDialog dialog(QStringLiteral("RC0805<i>"), nullptr, &library, QStringLiteral(" resistor "),
                                   nullptr, {"Passives", " ", "kelvora"});
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Choose symbol for RC0805<i>"));
    // The label holds rich text, so a part name with angle brackets has to arrive escaped or it
    // would be read as markup.
    EXPECT_TRUE(child<QLabel>(dialog, "introLabel")->text().contains(QStringLiteral("<b>RC0805&lt;i&gt;</b>")));
    EXPECT_EQ(child<QLabel>(dialog, "classLabel")->text(), QStringLiteral("resistor"));
    EXPECT_FALSE(child<QRadioButton>(dialog, "fetchedRadio")->isChecked());
    EXPECT_FALSE(child<QRadioButton>(dialog, "fetchedRadio")->isEnabled());
    EXPECT_TRUE(child<QRadioButton>(dialog, "standardRadio")->isChecked());
    EXPECT_EQ(child<QLabel>(dialog, "pinsCaption")->text(), QStringLiteral("Fetched: 0 pins"));
    EXPECT_EQ(child<QListWidget>(dialog, "pinsList")->count(), 0);
    // The dialog is not shown in this test, so isVisible() would be false for any child.
    // isVisibleTo() tells whether the button would appear if its dialog did.
    EXPECT_FALSE(child<QPushButton>(dialog, "borrowButton")->isVisibleTo(&dialog));

    auto* libraries = child<QComboBox>(dialog, "symbolLibraryCombo");
    ASSERT_EQ(libraries->count(), 4);
    EXPECT_EQ(libraries->itemText(0), QStringLiteral("Device"));
    EXPECT_EQ(libraries->currentText(), QStringLiteral("Device"));
    auto* list = child<QListWidget>(dialog, "symbolList");
    EXPECT_EQ(list->count(), 3); // c and C both listed
    // R is current because of the class map: the borrow test switches to Device without such a
    // preference and lands on C.
    EXPECT_EQ(list->currentItem()->text(), QStringLiteral("R"));
    EXPECT_EQ(list->currentItem()->toolTip(), QStringLiteral("Device:R"));

    auto* storage = child<QComboBox>(dialog, "libraryCombo");
    EXPECT_EQ(storage->count(), 2);
    EXPECT_EQ(storage->currentText(), QStringLiteral("kelvora"));
    clickOk(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.mode, 1);
    EXPECT_EQ(dialog.chosenLibId, QStringLiteral("Device:R"));
    EXPECT_EQ(dialog.library, QStringLiteral("kelvora"));
    EXPECT_FALSE(dialog.borrowed);
}

TEST_F(SymbolChoiceDialogTest, StorageLibraryPreselectionAndPlaceholders)
{
    // The library holds Passives:abc123, so the match with " ABC123 " must ignore both case and
    // outer blanks. Passives is also among the storage libraries offered here; the next dialog
    // offers just Other, and the choice falls back to kelvora although the list does not name it.
    FetchSymbolChoiceDialog withPassives(QStringLiteral(" ABC123 "), nullptr, &library, QString(), nullptr,
                                         {"Passives"});
    EXPECT_EQ(child<QComboBox>(withPassives, "libraryCombo")->currentText(), QStringLiteral("Passives"));
    FetchSymbolChoiceDialog without(QStringLiteral("ABC123"), nullptr, &library, QString(), nullptr, {"Other"});
    EXPECT_EQ(child<QComboBox>(without, "libraryCombo")->currentText(), QStringLiteral("kelvora"));

    FetchSymbolChoiceDialog unnamed(QString(), nullptr, &library, QString(), nullptr);
    EXPECT_EQ(unnamed.windowTitle(), QStringLiteral("Choose symbol for part"));
    EXPECT_TRUE(child<QComboBox>(unnamed, "libraryCombo")->toolTip().endsWith(QStringLiteral("\"<library>:MPN\".")));
    EXPECT_EQ(child<QLabel>(unnamed, "classLabel")->text(), QStringLiteral("(unknown)"));

    // A lib id without a nickname is listed under "(misc)" by its whole id.
    auto* libraries = child<QComboBox>(unnamed, "symbolLibraryCombo");
    libraries->setCurrentText(QStringLiteral("(misc)"));
    EXPECT_EQ(listTexts(child<QListWidget>(unnamed, "symbolList")), QStringList{"NoColon"});
}

TEST_F(SymbolChoiceDialogTest, FetchedSymbolModeAndItsPins)
{
    // The box symbol has two pins. One loses its number and the other its name, so that both
    // placeholders show: "?" for a missing number and "~" for a missing name.
    SymbolDef fetched = boxSymbol(QStringLiteral("Site:OPA"));
    fetched.pins[0].number.clear();
    fetched.pins[0].name = QStringLiteral("VCC");
    fetched.pins[1].number = QStringLiteral("3");
    fetched.pins[1].name.clear();
    FetchSymbolChoiceDialog dialog(QStringLiteral("OPA1"), &fetched, &library, QStringLiteral("ic"), nullptr);
    EXPECT_TRUE(child<QRadioButton>(dialog, "fetchedRadio")->isChecked());
    EXPECT_FALSE(child<QListWidget>(dialog, "symbolList")->isEnabled());
    EXPECT_EQ(child<QLabel>(dialog, "pinsCaption")->text(), QStringLiteral("Fetched: 2 pins"));
    EXPECT_EQ(listTexts(child<QListWidget>(dialog, "pinsList")), (QStringList{"?:VCC", "3:~"}));

    // Going to the standard symbol and back shows that the list follows the radio buttons, and
    // that mode 0 leaves no library id behind from the detour.
    child<QRadioButton>(dialog, "standardRadio")->setChecked(true);
    EXPECT_TRUE(child<QListWidget>(dialog, "symbolList")->isEnabled());
    child<QRadioButton>(dialog, "fetchedRadio")->setChecked(true);
    clickOk(dialog);
    EXPECT_EQ(dialog.mode, 0);
    EXPECT_TRUE(dialog.chosenLibId.isEmpty());
}

TEST_F(SymbolChoiceDialogTest, BorrowingAnotherPartsSymbol)
{
    SymbolDef fetched = boxSymbol(QStringLiteral("Site:OPA"));
    FetchSymbolChoiceDialog dialog(QStringLiteral("OPA1"), &fetched, &library, QStringLiteral("ic"), nullptr);
    QStringList asked;
    // The handler answers with a library id, or with an empty string when it has nothing to lend.
    // It captures locals by reference, so the dialog must not call it after the test body ends.
    dialog.setBorrowHandler([&](const QString& mpn) {
        asked.append(mpn);
        if (mpn != QLatin1String("OPA2"))
            return QString();
        // The handler may load the donor's library before it answers.
        SymbolDef donor = boxSymbol(QStringLiteral("Donor:OPA2"));
        // The extra pin gives the donor three pins against two for the fetched symbol, so the pin
        // caption later tells whose pins are shown.
        donor.pins.append(SymbolPin());
        library.insert(QStringLiteral("Donor:OPA2"), donor);
        return QStringLiteral("Donor:OPA2");
    });
    dialog.show();
    auto* borrow = child<QPushButton>(dialog, "borrowButton");
    ASSERT_TRUE(borrow->isVisible());

    const auto typeMpn = [](const QString& mpn) {
        // The input box blocks mouseClick() until it closes, so the answer is queued first.
        answerNextModal(
            [mpn](QWidget* modal) {
                auto* input = qobject_cast<QInputDialog*>(modal);
                input->setTextValue(mpn);
                input->accept();
            },
            "QInputDialog");
    };
    // Two modal boxes follow one click: the input box, then the message that nothing was found.
    // Both answers are queued before the click, and the blanks around NOPE must be gone in the
    // message and in what the handler is asked.
    typeMpn(QStringLiteral(" NOPE "));
    QString info;
    acceptNextMessageBox(&info);
    QTest::mouseClick(borrow, Qt::LeftButton);
    EXPECT_EQ(info, QStringLiteral("Could not find or load a symbol for NOPE. Fetch that part first, then borrow it."));
    EXPECT_FALSE(dialog.borrowed);
    EXPECT_TRUE(child<QRadioButton>(dialog, "fetchedRadio")->isChecked());

    typeMpn(QStringLiteral("OPA2"));
    QTest::mouseClick(borrow, Qt::LeftButton);
    EXPECT_EQ(asked, (QStringList{"NOPE", "OPA2"}));
    EXPECT_TRUE(child<QRadioButton>(dialog, "standardRadio")->isChecked());
    auto* libraries = child<QComboBox>(dialog, "symbolLibraryCombo");
    // Donor was not in the library when the dialog filled this box, so the dialog has to look at
    // the library again after the handler returns.
    EXPECT_EQ(libraries->itemText(libraries->count() - 1), QStringLiteral("Donor"));
    EXPECT_EQ(libraries->currentText(), QStringLiteral("Donor"));
    EXPECT_EQ(child<QListWidget>(dialog, "symbolList")->currentItem()->text(), QStringLiteral("OPA2"));
    EXPECT_EQ(child<QLabel>(dialog, "pinsCaption")->text(), QStringLiteral("Fetched: 3 pins"));
    EXPECT_TRUE(dialog.borrowed);
    EXPECT_EQ(dialog.borrowedMpn, QStringLiteral("OPA2"));

    // Picking something else afterwards is no borrow any more.
    libraries->setCurrentText(QStringLiteral("Device"));
    // Changing the library moves the current symbol to Device:C, which no longer matches the
    // borrowed id. The flag and the part name are then cleared, while borrowedLibId keeps the last
    // donor.
    clickOk(dialog);
    EXPECT_EQ(dialog.mode, 1);
    EXPECT_EQ(dialog.chosenLibId, QStringLiteral("Device:C"));
    EXPECT_FALSE(dialog.borrowed);
    EXPECT_TRUE(dialog.borrowedMpn.isEmpty());
    EXPECT_EQ(dialog.borrowedLibId, QStringLiteral("Donor:OPA2"));
}

// A storage library is a file of the user's: a name with a path, or the name of a library KiCad
// installs (whose symbols a file of that name would stand in for), is refused.
TEST_F(SymbolChoiceDialogTest, AStorageLibraryNameWithAPathOrOfKicadsOwnIsRefused)
{
    // Device is in the test's library and Connector is not, so the refusal cannot depend on which
    // symbols happen to be loaded.
    for (const QString& name : {QStringLiteral("../x"), QStringLiteral("Device"), QStringLiteral("Connector")}) {
        SCOPED_TRACE(name.toStdString());
        FetchSymbolChoiceDialog dialog(QStringLiteral("X1"), nullptr, &library, QString(), nullptr);
        // The dialog is shown so that isVisible() below can tell whether the refused OK closed it.
        dialog.show();
        child<QComboBox>(dialog, "libraryCombo")->setEditText(name);
        QString refusal;
        acceptNextMessageBox(&refusal);
        clickOk(dialog);
        EXPECT_TRUE(refusal.startsWith(QStringLiteral("Storage library name \"%1\" is not allowed").arg(name)))
            << refusal.toStdString();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_NE(dialog.result(), QDialog::Accepted);
    }
}

} // namespace
