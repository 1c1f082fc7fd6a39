// Edits in the properties panel leave as signals with the selection and the new value.
#include "helpers_dock.h"

#include "panels/changecomponentdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>

using namespace paneltest;

namespace {

// Works the panel's widgets with keys and clicks and checks the signals that come out. A typical
// test puts a QSignalSpy on a signal, selects components, edits a widget and reads the recorded
// arguments. Where a signal covers the whole selection, argument 0 is the index list that
// indicesOf() unpacks; others carry a single index. The emission asked for must exist, so the
// tests assert the count first. Dialogs block the click that opens them, so their answers are
// queued with answerNextModal() beforehand.
QList<int> indicesOf(const QSignalSpy& spy, int call = 0)
{
    return spy.at(call).at(0).value<QList<int>>();
}

class PropertyDockEditTest : public PropertyDockTest
{ };

TEST_F(PropertyDockEditTest, ReferenceCommitsOnlyAChangedText)
{
    // The spy is in place before select(), so a commit sent by merely filling the form would be
    // counted too.
    QSignalSpy spy(dock.get(), &PropertyDock::refdesCommit);
    select({1});
    auto* edit = child<QLineEdit>("refdesEdit");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(spy.count(), 0);
    typeAndReturn(edit, QStringLiteral("R9"));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(indicesOf(spy), QList<int>{1});
    EXPECT_EQ(spy.at(0).at(1).toString(), QStringLiteral("R9"));
    // The sent text is now what the field last showed.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(PropertyDockEditTest, ValueIsSentAsTypedAndVoltageTrimmed)
{
    QSignalSpy values(dock.get(), &PropertyDock::valueCommit);
    QSignalSpy voltages(dock.get(), &PropertyDock::voltageCommit);
    select({0, 1});
    // The text goes out whole: the panel does not split it at the bar into value and voltage.
    typeAndReturn(child<QLineEdit>("valueEdit"), QStringLiteral("10k|50V"));
    ASSERT_EQ(values.count(), 1);
    EXPECT_EQ(indicesOf(values), (QList<int>{0, 1}));
    EXPECT_EQ(values.at(0).at(1).toString(), QStringLiteral("10k|50V"));

    typeAndReturn(child<QLineEdit>("valueEdit"), QStringLiteral(" 22k "));
    ASSERT_EQ(values.count(), 2);
    EXPECT_EQ(values.at(1).at(1).toString(), QStringLiteral(" 22k "));

    typeAndReturn(child<QLineEdit>("voltageEdit"), QStringLiteral("  25V "));
    ASSERT_EQ(voltages.count(), 1);
    EXPECT_EQ(voltages.at(0).at(1).toString(), QStringLiteral("25V"));
}

TEST_F(PropertyDockEditTest, ClearingTheValueCommitsAnEmptyText)
{
    QSignalSpy spy(dock.get(), &PropertyDock::valueCommit);
    select({0});
    // An empty text differs from the 10k shown before, so it is a change like any other and must
    // not be dropped as "nothing typed".
    typeAndReturn(child<QLineEdit>("valueEdit"), QString());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.at(0).at(1).toString().isEmpty());
}

TEST_F(PropertyDockEditTest, ClassIsSentInItsStoredForm)
{
    QSignalSpy spy(dock.get(), &PropertyDock::classCommit);
    select({0, 1});
    auto* combo = child<QComboBox>("classCombo");
    ASSERT_EQ(combo->currentText(), QStringLiteral("resistor"));
    // Moves to the entry after resistor with the keyboard, as a user would.
    QTest::keyClick(combo, Qt::Key_Down);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(indicesOf(spy), (QList<int>{0, 1}));
    EXPECT_EQ(spy.at(0).at(1).toString(), QStringLiteral("capacitor"));
    // The display forms go out as stored classes.
    QTest::keyClick(combo, Qt::Key_Home);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(1).toString(), QStringLiteral("gnd"));
}

TEST_F(PropertyDockEditTest, PartFieldsCommitWithTheSelection)
{
    QSignalSpy footprints(dock.get(), &PropertyDock::footprintCommit);
    QSignalSpy mpns(dock.get(), &PropertyDock::mpnCommit);
    QSignalSpy mfgIds(dock.get(), &PropertyDock::mfgIdCommit);
    QSignalSpy datasheets(dock.get(), &PropertyDock::datasheetCommit);
    // Component 3 has no symbol. On a bound component the MPN field is read-only and could not be
    // edited here.
    select({3});
    typeAndReturn(child<QLineEdit>("footprintEdit"), QStringLiteral("Connector:Conn_01x04"));
    typeAndReturn(child<QLineEdit>("mpnEdit"), QStringLiteral("CONN-9"));
    typeAndReturn(child<QLineEdit>("mfgIdEdit"), QStringLiteral("C123"));
    typeAndReturn(child<QLineEdit>("datasheetEdit"), QStringLiteral("https://example.com/ds.pdf"));
    // Counted after all four edits, so this also shows that committing one field does not make
    // another send again.
    for (QSignalSpy* spy : {&footprints, &mpns, &mfgIds, &datasheets}) {
        ASSERT_EQ(spy->count(), 1);
        EXPECT_EQ(indicesOf(*spy), QList<int>{3});
    }
    EXPECT_EQ(footprints.at(0).at(1).toString(), QStringLiteral("Connector:Conn_01x04"));
    EXPECT_EQ(mpns.at(0).at(1).toString(), QStringLiteral("CONN-9"));
    EXPECT_EQ(mfgIds.at(0).at(1).toString(), QStringLiteral("C123"));
    EXPECT_EQ(datasheets.at(0).at(1).toString(), QStringLiteral("https://example.com/ds.pdf"));
}

TEST_F(PropertyDockEditTest, ABoundComponentsMpnCannotBeTyped)
{
    QSignalSpy spy(dock.get(), &PropertyDock::mpnCommit);
    select({2});
    // A read-only line edit ignores typed characters, so the text stays as it was and Return finds
    // no change to send.
    typeAndReturn(child<QLineEdit>("mpnEdit"), QStringLiteral("OTHER"));
    EXPECT_EQ(child<QLineEdit>("mpnEdit")->text(), QString()); // it has none, and none was taken
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(PropertyDockEditTest, DescriptionCommitsWhenTheFocusLeavesOnce)
{
    QSignalSpy spy(dock.get(), &PropertyDock::descriptionCommit);
    select({0});
    auto* box = child<QPlainTextEdit>("descriptionEdit");
    QTest::keyClicks(box, QStringLiteral("Thick film"));
    // Return only starts a new line in a QPlainTextEdit, so leaving the box is what commits. The
    // event is sent to the box directly, which works without the window having real focus. The
    // second one finds the text already sent and must add nothing.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(box, &out);
    QApplication::sendEvent(box, &out);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(1).toString(), QStringLiteral("Thick film"));
}

TEST_F(PropertyDockEditTest, LabelLayoutCommitsSideAndDistance)
{
    QSignalSpy spy(dock.get(), &PropertyDock::labelLayoutCommit);
    select({0});
    auto* anchor = child<QComboBox>("labelAnchorCombo");
    ASSERT_EQ(anchor->currentText(), QStringLiteral("Top"));
    // Side and distance travel in one signal. Changing the side sends the shown distance of 1.0
    // along, and the later distance edit sends the side just picked, Bottom, not the Top it began
    // with.
    QTest::keyClick(anchor, Qt::Key_Down); // Bottom
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(indicesOf(spy), QList<int>{0});
    EXPECT_EQ(spy.at(0).at(1).toInt(), int(TextAnchor::Bottom));
    EXPECT_DOUBLE_EQ(spy.at(0).at(2).toDouble(), 1.0);

    auto* distance = child<QDoubleSpinBox>("labelDistanceSpin");
    typeAndReturn(distance, QStringLiteral("2.54"));
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(1).toInt(), int(TextAnchor::Bottom));
    EXPECT_DOUBLE_EQ(spy.at(1).at(2).toDouble(), 2.54);
}

TEST_F(PropertyDockEditTest, ADistanceForComponentsOnDifferentSidesPutsThemOnTop)
{
    QSignalSpy spy(dock.get(), &PropertyDock::labelLayoutCommit);
    select({0, 4}); // Top and Free
    EXPECT_EQ(child<QComboBox>("labelAnchorCombo")->currentIndex(), -1);
    // The combo shows no side, so the signal has none to pass on and Top is sent for both
    // components. One step up adds 0.1 to the 1.0 of component 0, not to the 2.5 of component 4.
    // The tolerance allows for rounding.
    QTest::keyClick(child<QDoubleSpinBox>("labelDistanceSpin"), Qt::Key_Up);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(indicesOf(spy), (QList<int>{0, 4}));
    EXPECT_EQ(spy.at(0).at(1).toInt(), int(TextAnchor::Top));
    EXPECT_NEAR(spy.at(0).at(2).toDouble(), 1.1, 1e-9);
}

TEST_F(PropertyDockEditTest, RotationMirrorAndLabelVisibility)
{
    QSignalSpy rotations(dock.get(), &PropertyDock::rotationCommit);
    QSignalSpy mirrors(dock.get(), &PropertyDock::mirrorCommit);
    QSignalSpy visibility(dock.get(), &PropertyDock::labelVisCommit);
    select({0, 4}); // mirrored differs
    // End picks the last entry, 270.
    QTest::keyClick(child<QComboBox>("rotationCombo"), Qt::Key_End);
    ASSERT_EQ(rotations.count(), 1);
    EXPECT_EQ(rotations.at(0).at(1).toInt(), 270);

    // A box showing mixed states commits on its first click.
    auto* mirrored = child<QCheckBox>("mirroredCheck");
    ASSERT_EQ(mirrored->checkState(), Qt::PartiallyChecked);
    // Qt moves a partly checked box to checked, so the first press sends true for both components.
    // The third state must be switched off after that, or later presses would pass through
    // "mixed", which cannot be sent as a bool.
    QTest::keyClick(mirrored, Qt::Key_Space);
    ASSERT_EQ(mirrors.count(), 1);
    EXPECT_EQ(indicesOf(mirrors), (QList<int>{0, 4}));
    EXPECT_TRUE(mirrors.at(0).at(1).toBool());
    EXPECT_FALSE(mirrored->isTristate());

    QTest::keyClick(child<QCheckBox>("showValueCheck"), Qt::Key_Space);
    ASSERT_EQ(visibility.count(), 1);
    // Argument 1 tells which label is meant and argument 2 whether it is to be shown.
    EXPECT_FALSE(visibility.at(0).at(1).toBool()); // the value label
    EXPECT_FALSE(visibility.at(0).at(2).toBool());
}

TEST_F(PropertyDockEditTest, FetchNamesTheComponentOrFetchesIntoTheLibrary)
{
    // One log takes all three signals because their order matters, and separate spies would give
    // only the counts.
    QStringList log;
    QObject::connect(dock.get(), &PropertyDock::mpnCommit, [&log](QList<int>, QString mpn) { log << "commit " + mpn; });
    QObject::connect(dock.get(), &PropertyDock::fetchMpnRequested,
                     [&log](int index, QString mpn) { log << QStringLiteral("fetch %1 %2").arg(index).arg(mpn); });
    QObject::connect(dock.get(), &PropertyDock::fetchMpnToLibraryRequested,
                     [&log](QString mpn) { log << "library " + mpn; });
    auto* fetch = child<QPushButton>("fetchButton");

    select({3});
    // Ctrl+A selects the old CONN-123 so that the typing replaces it. Return is not pressed: Fetch
    // itself must see that the pending text is committed, once and trimmed, before it asks for the
    // fetch.
    QTest::keyClick(child<QLineEdit>("mpnEdit"), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(child<QLineEdit>("mpnEdit"), QStringLiteral(" LM358 "));
    QTest::mouseClick(fetch, Qt::LeftButton);
    EXPECT_EQ(log, (QStringList{"commit LM358", "fetch 3 LM358"}));

    log.clear();
    // Without a component there is nothing to commit to, so the library request must be the only
    // signal.
    select({});
    QTest::keyClicks(child<QLineEdit>("mpnEdit"), QStringLiteral("NE555"));
    QTest::mouseClick(fetch, Qt::LeftButton);
    EXPECT_EQ(log, QStringList{"library NE555"});
}

TEST_F(PropertyDockEditTest, FetchWithoutAnMpnAsksForOne)
{
    QSignalSpy spy(dock.get(), &PropertyDock::fetchMpnToLibraryRequested);
    QString shownText;
    // Queued before the click, since the message box blocks until it is answered. If no box came
    // up, shownText would stay empty and the comparison below would fail.
    answerNextModal([&shownText](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        shownText = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    QTest::mouseClick(child<QPushButton>("fetchButton"), Qt::LeftButton);
    EXPECT_EQ(shownText, QStringLiteral("Enter an MPN to fetch."));
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(PropertyDockEditTest, FetchForAPartWithoutAnMpnSaysSoAndAsksNothing)
{
    // R1 carries only the key of its BOM entry, which names no part.
    project.components[0].ownMpn = QStringLiteral("R-R1");
    QSignalSpy fetches(dock.get(), &PropertyDock::fetchMpnRequested);
    QSignalSpy commits(dock.get(), &PropertyDock::mpnCommit);
    select({0});
    QString shownText;
    answerNextModal([&shownText](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        shownText = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    // The MPN field is empty and locked for this component. Asking the user to type an MPN there
    // would lead nowhere, so the message names the component and points to the menu instead.
    QTest::mouseClick(child<QPushButton>("fetchButton"), Qt::LeftButton);
    EXPECT_EQ(shownText,
              QStringLiteral("R1 has no MPN to fetch. Give it one with Tools > Fetch Part Data for Selected "
                             "Component..."));
    EXPECT_EQ(fetches.count(), 0);
    EXPECT_EQ(commits.count(), 0);
}

TEST_F(PropertyDockEditTest, OpenComponentAsksForTheSymbolEditor)
{
    QSignalSpy spy(dock.get(), &PropertyDock::changeSymbolRequested);
    select({2});
    QTest::mouseClick(child<QPushButton>("openComponentButton"), Qt::LeftButton);
    ASSERT_EQ(spy.count(), 1);
    // The component is passed as a plain index, not as a list like in the commits for a whole
    // selection.
    EXPECT_EQ(spy.at(0).at(0).toInt(), 2);
}

TEST_F(PropertyDockEditTest, ChangeComponentSendsAnotherChosenSymbol)
{
    QSignalSpy spy(dock.get(), &PropertyDock::changeComponentRequested);
    select({2});
    // Only queues the answer, so it has to be called before the button is clicked. The id is
    // captured by value because the inner lambda runs after choose() has returned. For
    // "Custom:DUAL" the section after the colon, "DUAL", is searched in the tree, and exactly one
    // match is required so that the wrong item cannot be taken.
    const auto choose = [](const QString& libId) {
        answerNextModal([libId](QWidget* modal) {
            auto* dialog = qobject_cast<ChangeComponentDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            auto* tree = dialog->findChild<QTreeWidget*>();
            const QList<QTreeWidgetItem*> found = tree->findItems(libId.section(':', 1), Qt::MatchRecursive);
            ASSERT_EQ(found.size(), 1);
            tree->setCurrentItem(found.first());
            QTest::keyClick(tree, Qt::Key_Return);
        });
    };
    choose(QStringLiteral("Custom:DUAL")); // its own symbol: nothing to change
    child<QPushButton>("changeComponentButton")->click();
    EXPECT_EQ(spy.count(), 0);

    choose(QStringLiteral("Device:R"));
    child<QPushButton>("changeComponentButton")->click();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 2);
    EXPECT_EQ(spy.at(0).at(1).toString(), QStringLiteral("Device:R"));
}

TEST_F(PropertyDockEditTest, TheFootprintChooserIsOfferedTheClassLibraries)
{
    EXPECT_FALSE(child<QPushButton>("footprintBrowseButton")->isEnabled()); // no chooser yet
    // The allowed libraries are stored per class, with the class name as the last part of the key.
    // The setting must be there before the button is clicked.
    QSettings().setValue(QStringLiteral("libraries/footprint_class_libs/resistor"), QStringList{"Resistor_SMD"});
    QStringList offered;
    QString current;
    // Stands in for the chooser dialog: it notes what it was offered, hands a footprint back
    // through the pointer and returns true to accept it.
    dock->setFootprintChooser([&](QWidget*, const QString& footprint, const QStringList& allowed, QString* chosen) {
        current = footprint;
        offered = allowed;
        *chosen = QStringLiteral("Resistor_SMD:R_0603");
        return true;
    });
    QSignalSpy spy(dock.get(), &PropertyDock::footprintCommit);
    select({0, 1});
    auto* browse = child<QPushButton>("footprintBrowseButton");
    ASSERT_TRUE(browse->isEnabled());
    QTest::mouseClick(browse, Qt::LeftButton);
    EXPECT_EQ(offered, QStringList{"Resistor_SMD"});
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(indicesOf(spy), (QList<int>{0, 1}));
    EXPECT_EQ(spy.at(0).at(1).toString(), QStringLiteral("Resistor_SMD:R_0603"));
    // The field shows the choice at once, without a new select().
    EXPECT_EQ(child<QLineEdit>("footprintEdit")->text(), QStringLiteral("Resistor_SMD:R_0603"));

    // Mixed classes are offered every library.
    select({0, 4});
    // Component 4 is of another class than component 0, and an empty list means no restriction.
    // The list still held Resistor_SMD from the first click, so finding it empty also proves that
    // the chooser ran again.
    QTest::mouseClick(browse, Qt::LeftButton);
    EXPECT_TRUE(offered.isEmpty());
}

TEST_F(PropertyDockEditTest, UpdateMpnPrefillsThePartDataAndSendsTheEditedFields)
{
    QStringList prefilled;
    // Starts as true so that the false checked below can only come from the editor having been
    // called.
    bool placeholder = true;
    dock->setPartDataEditor([&](QWidget*, const QString& reference, bool isPlaceholder, QStringList* fields) {
        EXPECT_EQ(reference, QStringLiteral("X1"));
        prefilled = *fields;
        placeholder = isPlaceholder;
        (*fields)[0] = QStringLiteral(" CONN-456 ");
        (*fields)[5] = QStringLiteral("Molex");
        return true;
    });
    QSignalSpy spy(dock.get(), &PropertyDock::updateMpnEditRequested);
    select({3});
    child<QPushButton>("updateMpnButton")->click();
    // The editor gets the stored texts as they are: the "~" and the website keep their spaces,
    // though the datasheet field shows the link trimmed. Trimming happens on the way out, where "
    // CONN-456 " becomes "CONN-456".
    EXPECT_EQ(prefilled, (QStringList{"CONN-123", "", "", " ~ ", "", "", " https://example.com/x1 "}));
    EXPECT_FALSE(placeholder);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 3);
    EXPECT_EQ(spy.at(0).at(1).toString(), QStringLiteral("CONN-456"));
    // Argument 0 is the component, so an edited field sits one place further on in the signal:
    // field 0 is argument 1 and field 5 is argument 6.
    EXPECT_EQ(spy.at(0).at(6).toString(), QStringLiteral("Molex"));
}

// The Pins tab's pin-label settings of the selected component's library symbol: each change is
// sent once with the component; the controls are off unless one component with a symbol that
// has a library file is selected.
TEST_F(PropertyDockEditTest, PinLabelSettingsCommitForOneComponentWithASymbolFile)
{
    // The pin controls need a symbol with a library file, so Device:R is given one before the
    // selection is made.
    library.findForEdit(QStringLiteral("Device:R"))->sourceFile = dir.filePath(QStringLiteral("Device.kicad_sym"));
    // A copy, so the expected values stay fixed whatever happens to the library's symbol later.
    const SymbolDef r = *library.find(QStringLiteral("Device:R"));
    QSignalSpy numbers(dock.get(), &PropertyDock::symbolHidePinNumbersCommit);
    QSignalSpy names(dock.get(), &PropertyDock::symbolHidePinNamesCommit);
    QSignalSpy offsets(dock.get(), &PropertyDock::symbolPinNameOffsetCommit);
    select({1});
    // Called before the lookups so that the controls of the tab pages are there to be found. They
    // must show the component selected earlier.
    dock->buildPages();
    auto* numbersBox = child<QCheckBox>("hidePinNumbersCheck");
    auto* namesBox = child<QCheckBox>("hidePinNamesCheck");
    auto* offset = child<QDoubleSpinBox>("pinNameOffsetSpin");
    ASSERT_TRUE(numbersBox->isEnabled() && namesBox->isEnabled() && offset->isEnabled());
    EXPECT_EQ(numbersBox->isChecked(), r.pinNumbersHidden);

    QTest::keyClick(numbersBox, Qt::Key_Space);
    QTest::keyClick(namesBox, Qt::Key_Space);
    ASSERT_EQ(numbers.count(), 1);
    EXPECT_EQ(numbers.at(0).at(0).toInt(), 1);
    // Compared with the opposite of the symbol's own setting, so the test does not depend on
    // whether the numbers start out hidden.
    EXPECT_EQ(numbers.at(0).at(1).toBool(), !r.pinNumbersHidden);
    ASSERT_EQ(names.count(), 1);
    EXPECT_EQ(names.at(0).at(1).toBool(), !r.pinNamesHidden);

    typeAndReturn(offset, QString::number(r.pinNameOffset)); // what it shows: nothing
    EXPECT_EQ(offsets.count(), 0);
    // The first entry is sent and then counts as the shown value, so the same number typed again
    // must send nothing.
    typeAndReturn(offset, QStringLiteral("1.27"));
    typeAndReturn(offset, QStringLiteral("1.27"));
    ASSERT_EQ(offsets.count(), 1);
    EXPECT_EQ(offsets.at(0).at(0).toInt(), 1);
    EXPECT_DOUBLE_EQ(offsets.at(0).at(1).toDouble(), 1.27);

    // Two components, one without a symbol, one whose symbol has no file: nothing to edit.
    for (const QList<int>& selection : {QList<int>{0, 1}, QList<int>{3}, QList<int>{2}}) {
        select(selection);
        EXPECT_FALSE(numbersBox->isEnabled() || namesBox->isEnabled() || offset->isEnabled());
    }
    // One signal of each kind from the edits above, 1 + 1 + 1 = 3, so changing the selection has
    // sent none.
    EXPECT_EQ(numbers.count() + names.count() + offsets.count(), 3);
}

TEST_F(PropertyDockEditTest, EditsMadeWhileRefreshingAreNotCommitted)
{
    QSignalSpy values(dock.get(), &PropertyDock::valueCommit);
    QSignalSpy rotations(dock.get(), &PropertyDock::rotationCommit);
    QSignalSpy mirrors(dock.get(), &PropertyDock::mirrorCommit);
    // Components 0 and 4 differ in value, rotation and mirroring, so these steps rewrite the
    // widgets with single, mixed and empty states. A widget changed by the refresh must not pass
    // for a user's edit, or just clicking through the parts would send their data back as commits.
    select({0});
    select({4});
    select({0, 4});
    select({});
    EXPECT_EQ(values.count() + rotations.count() + mirrors.count(), 0);
}

} // namespace
