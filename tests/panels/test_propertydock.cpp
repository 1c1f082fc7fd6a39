// What the properties panel shows for no selection, one component and several.
#include "helpers_dock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

using namespace paneltest;

namespace {

// Selects components by index and checks what the properties panel then shows: texts, enabled and
// read-only states, colours and the current tab. A test that needs other data changes the shared
// project or store first and calls select() afterwards, because the selection is what makes the
// dock read its data again. Widgets are looked up by object name, so renaming one in the dock
// breaks the tests that use it. The expected texts depend on the fixture's components, whose
// indices 0 to 4 are used throughout.
class PropertyDockRefreshTest : public PropertyDockTest
{ };

TEST_F(PropertyDockRefreshTest, WithoutAProjectOnlyTheMpnFieldAndFetchStayUsable)
{
    // A dock of its own, not the fixture's, so that what is checked is the state straight after
    // construction, with no project and no selection ever given to it.
    PropertyDock empty;
    EXPECT_EQ(empty.findChild<QLabel*>(QStringLiteral("statusLabel"))->text(), QStringLiteral("No selection."));
    // mpnEdit is left out on purpose, as it has to stay usable. findChild() returns null for an
    // unknown name, so the ASSERT stops the test before the pointer is used.
    for (const char* name : {"refdesEdit", "valueEdit", "voltageEdit", "footprintEdit", "mfgIdEdit", "datasheetEdit"}) {
        auto* edit = empty.findChild<QLineEdit*>(QLatin1String(name));
        ASSERT_NE(edit, nullptr) << name;
        EXPECT_TRUE(edit->text().isEmpty()) << name;
        EXPECT_FALSE(edit->isEnabled()) << name;
    }
    for (const char* name : {"footprintBrowseButton", "webButton", "openComponentButton", "changeComponentButton"})
        EXPECT_FALSE(empty.findChild<QPushButton*>(QLatin1String(name))->isEnabled()) << name;
    EXPECT_FALSE(empty.findChild<QPlainTextEdit*>(QStringLiteral("descriptionEdit"))->isEnabled());
    auto* mpn = empty.findChild<QLineEdit*>(QStringLiteral("mpnEdit"));
    EXPECT_TRUE(mpn->isEnabled());
    EXPECT_FALSE(mpn->isReadOnly());
    EXPECT_TRUE(empty.findChild<QPushButton*>(QStringLiteral("fetchButton"))->isEnabled());
}

TEST_F(PropertyDockRefreshTest, OneComponentShowsItsFields)
{
    select({2});
    // The status adds the unit letter to the reference, while the field below holds the bare "U1"
    // that can be edited.
    EXPECT_EQ(child<QLabel>("statusLabel")->text(), QStringLiteral("SELECTED: U1B")); // unit 2 of a two-unit symbol
    EXPECT_EQ(child<QLineEdit>("refdesEdit")->text(), QStringLiteral("U1"));
    EXPECT_TRUE(child<QLineEdit>("refdesEdit")->isEnabled());
    EXPECT_EQ(child<QComboBox>("classCombo")->currentText(), QStringLiteral("IC"));
    // A "~" value shows the symbol's name instead.
    EXPECT_EQ(child<QLineEdit>("valueEdit")->text(), QStringLiteral("DUAL"));
    EXPECT_EQ(child<QLabel>("symbolLabel")->text(), QStringLiteral("Custom:DUAL"));
    // The symbol's name is no part number: without one the field stays empty and says so.
    auto* mpn = child<QLineEdit>("mpnEdit");
    EXPECT_EQ(mpn->text(), QString());
    EXPECT_EQ(mpn->placeholderText(), QStringLiteral("No MPN"));
    EXPECT_TRUE(mpn->isReadOnly());
    EXPECT_EQ(mpn->toolTip(),
              QStringLiteral("MPN is locked to the bound symbol. Use Change Component to swap the part."));
    EXPECT_TRUE(child<QPushButton>("openComponentButton")->isEnabled());
    EXPECT_EQ(dock->findChild<QTabWidget*>()->currentIndex(), 0);
}

TEST_F(PropertyDockRefreshTest, BlankValuesShowWhatThePartIs)
{
    // Component 0 gets each value and symbol in turn. "~", spaces and an empty text all count as
    // blank. A blank value falls back to the symbol's name, and to the class only when there is no
    // symbol: Device:R gives nothing although the class is resistor. A real value keeps its
    // spaces.
    struct Case
    {
        const char* value;
        const char* symbolRef;
        const char* shown;
    } cases[] = {
        {"~", "Device:R", ""},         // a stock symbol has nothing better to show
        {"  ", "Custom:DUAL", "DUAL"}, // the symbol's name
        {"", "", "resistor"},          // the class without a symbol
        {" 10k ", "Device:R", " 10k "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        project.components[0].value = QString::fromUtf8(c.value);
        project.components[0].symbolRef = QString::fromUtf8(c.symbolRef);
        // From the second case on, component 0 is already selected, so selecting the same index
        // again must still refill the field from the project.
        select({0});
        EXPECT_EQ(child<QLineEdit>("valueEdit")->text(), QString::fromUtf8(c.shown));
    }
}

TEST_F(PropertyDockRefreshTest, AnUnboundComponentShowsItsBomEntry)
{
    select({3});
    auto* mpn = child<QLineEdit>("mpnEdit");
    EXPECT_EQ(mpn->text(), QStringLiteral("CONN-123"));
    EXPECT_FALSE(mpn->isReadOnly());
    EXPECT_EQ(mpn->toolTip(), QStringLiteral("Type an MPN and press Fetch."));
    // A "~" datasheet counts as blank, so the website stands in, trimmed.
    EXPECT_EQ(child<QLineEdit>("datasheetEdit")->text(), QStringLiteral("https://example.com/x1"));
    // The button goes by the link the field shows, not by the stored "~", which could not be
    // opened.
    EXPECT_TRUE(child<QPushButton>("webButton")->isEnabled());
    EXPECT_EQ(child<QLabel>("symbolLabel")->text(), QStringLiteral("(unbound)"));
    EXPECT_EQ(child<QLineEdit>("valueEdit")->text(), QStringLiteral("connector"));
}

TEST_F(PropertyDockRefreshTest, APartOfTheStoreSuppliesThePartData)
{
    CustomPart stored;
    // This name ties the record to component 2, whose symbol is Custom:DUAL. Without a stored part
    // the same component shows an empty MPN field.
    stored.mpn = QStringLiteral("DUAL");
    stored.footprint = QStringLiteral("Package_SO:SOIC-8");
    stored.manufacturerId = QStringLiteral("C7950");
    stored.description = QStringLiteral("Dual op amp");
    store.put(stored);
    // Set before select() so that the refresh picks it up. The outer spaces must be gone when the
    // label shows it.
    project.components[2].fetchStatus = QStringLiteral(" Failed: timeout ");
    select({2});
    // Filed under its symbol's name, the stored part gives that name as its part number.
    EXPECT_EQ(child<QLineEdit>("mpnEdit")->text(), QStringLiteral("DUAL"));
    EXPECT_EQ(child<QLineEdit>("footprintEdit")->text(), QStringLiteral("Package_SO:SOIC-8"));
    EXPECT_EQ(child<QLineEdit>("mfgIdEdit")->text(), QStringLiteral("C7950"));
    EXPECT_EQ(child<QPlainTextEdit>("descriptionEdit")->toPlainText(), QStringLiteral("Dual op amp"));
    auto* status = child<QLabel>("fetchStatusLabel");
    // isHidden() asks about the label itself, whereas isVisible() would also depend on its parents
    // being on screen.
    EXPECT_FALSE(status->isHidden());
    EXPECT_EQ(status->text(), QStringLiteral("Failed: timeout"));
    EXPECT_EQ(status->styleSheet(), QStringLiteral("color: #c0392b;"));
}

// A part on a stock symbol carries the key of its BOM entry ("R-R1") as its own MPN; the field
// shows the part number the entry names, or nothing, and looks as locked as it is.
TEST_F(PropertyDockRefreshTest, APartOnAStockSymbolShowsItsEntrysMpnNeverItsKey)
{
    // Both resistors carry a key, but only R-R1 gets a BOM entry. Component 0 can therefore show a
    // part number, and component 1 must stay empty instead of showing "R-R2".
    project.components[0].ownMpn = QStringLiteral("R-R1");
    project.components[1].ownMpn = QStringLiteral("R-R2");
    BomMeta r1;
    r1.mpn = QStringLiteral("RC0805FR-0710KL");
    project.bomMeta.insert(QStringLiteral("R-R1"), r1);
    auto* mpn = child<QLineEdit>("mpnEdit");
    // The two colours are set apart by hand because a platform theme may use one colour for both
    // roles. A locked field would then look the same as an open one and the colour checks below
    // would prove nothing.
    QPalette theme = dock->palette();
    theme.setColor(QPalette::Window, QColor(239, 239, 239));
    theme.setColor(QPalette::Base, Qt::white);
    dock->setPalette(theme);
    const QColor panel = dock->palette().color(QPalette::Window);
    // The value field serves as the model of an ordinary input.
    const QColor input = child<QLineEdit>("valueEdit")->palette().color(QPalette::Base);
    ASSERT_NE(panel, input);

    // The order runs locked, locked, open, locked, so a read-only flag or a colour left over from
    // the previous selection is noticed in both directions.
    const struct
    {
        int index;
        const char* shown;
        bool locked;
    } cases[] = {{0, "RC0805FR-0710KL", true}, {1, "", true}, {3, "CONN-123", false}, {0, "RC0805FR-0710KL", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        select({c.index});
        EXPECT_EQ(mpn->text(), QString::fromUtf8(c.shown));
        EXPECT_EQ(mpn->isReadOnly(), c.locked);
        EXPECT_EQ(mpn->palette().color(QPalette::Base), c.locked ? panel : input);
    }
    // Nothing selected: the field takes an MPN to fetch into the library, and looks like it.
    select({});
    EXPECT_FALSE(mpn->isReadOnly());
    EXPECT_EQ(mpn->palette().color(QPalette::Base), input);
}

TEST_F(PropertyDockRefreshTest, PlacementControlsFollowTheComponent)
{
    select({4});
    // The rotation is reduced to one turn before an entry is chosen: 450 - 360 = 90.
    EXPECT_EQ(child<QComboBox>("rotationCombo")->currentText(), QStringLiteral("90")); // 450 degrees
    EXPECT_TRUE(child<QCheckBox>("mirroredCheck")->isChecked());
    EXPECT_EQ(child<QComboBox>("labelAnchorCombo")->currentIndex(), -1); // a free label has no side
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>("labelDistanceSpin")->value(), 2.5);

    // 45 degrees has no entry of its own. The combo must fall back to "0" and not keep the 90 of
    // the selection before.
    project.components[4].rotation = 45;
    select({4});
    EXPECT_EQ(child<QComboBox>("rotationCombo")->currentText(), QStringLiteral("0"));
}

TEST_F(PropertyDockRefreshTest, ClassOrientationAndPartButtonsShowOnThePropertiesTab)
{
    // Gives the dock a part data editor before updateMpnButton is checked. The stub just returns
    // false, as the button is not clicked here.
    dock->setPartDataEditor([](QWidget*, const QString&, bool, QStringList*) { return false; });
    // isVisible() is true only if all parents are visible too. The dock has to be shown, and after
    // that the current tab decides the result for the widgets on each page.
    dock->show();
    select({4});
    auto* tabs = dock->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->currentIndex(), 0);
    for (const char* name :
         {"classCombo", "rotationCombo", "mirroredCheck", "changeComponentButton", "updateMpnButton"}) {
        auto* w = child<QWidget>(name);
        EXPECT_TRUE(w->isVisible()) << name;
        EXPECT_TRUE(w->isEnabled()) << name;
    }
    // The label layout is one tab over, named for what it holds.
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("Labels"));
    EXPECT_FALSE(child<QWidget>("labelAnchorCombo")->isVisible());
    tabs->setCurrentIndex(2);
    for (const char* name : {"labelAnchorCombo", "labelDistanceSpin", "showRefdesCheck", "showValueCheck"})
        EXPECT_TRUE(child<QWidget>(name)->isVisible()) << name;
}

TEST_F(PropertyDockRefreshTest, SeveralComponentsShowWhatTheyShare)
{
    // Components 0 and 1 agree and 4 differs in value, class and mirroring. Differences appear as
    // an empty text, index -1 or a partly checked box, so that one component's data is not taken
    // for that of the whole group.
    select({0, 1, 4});
    EXPECT_EQ(child<QLabel>("statusLabel")->text(), QStringLiteral("SELECTED: 3 components"));
    EXPECT_TRUE(child<QLineEdit>("refdesEdit")->text().isEmpty());
    EXPECT_FALSE(child<QLineEdit>("refdesEdit")->isEnabled());
    EXPECT_TRUE(child<QLineEdit>("valueEdit")->text().isEmpty()); // 10k, 10k, 4k7
    EXPECT_EQ(child<QComboBox>("classCombo")->currentIndex(), -1);
    EXPECT_EQ(child<QCheckBox>("mirroredCheck")->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(child<QLabel>("symbolLabel")->text(), QStringLiteral("(multi-select)"));
    EXPECT_FALSE(child<QPushButton>("openComponentButton")->isEnabled());

    // Going from a mixed group to a matching pair must also undo the mixed state: the empty value
    // becomes 10k and the partly checked box becomes plain unchecked.
    select({0, 1});
    EXPECT_EQ(child<QLineEdit>("valueEdit")->text(), QStringLiteral("10k"));
    EXPECT_EQ(child<QComboBox>("classCombo")->currentText(), QStringLiteral("resistor"));
    EXPECT_EQ(child<QCheckBox>("mirroredCheck")->checkState(), Qt::Unchecked);
}

TEST_F(PropertyDockRefreshTest, AnEmptyReferenceShowsAQuestionMark)
{
    project.components[3].refdes.clear();
    select({3});
    EXPECT_EQ(child<QLabel>("statusLabel")->text(), QStringLiteral("SELECTED: ?"));
}

TEST_F(PropertyDockRefreshTest, ReselectingKeepsThePinsTabAndAnotherComponentLeavesIt)
{
    // The tab depends on the last component shown, and an empty selection in between does not
    // count. The run 0, none, 0 stays on tab 1, while 0 to 1 returns to tab 0. Comparing with just
    // the previous selection would lose the tab in the first run.
    auto* tabs = dock->findChild<QTabWidget*>();
    select({0});
    tabs->setCurrentIndex(1);
    select({0});
    EXPECT_EQ(tabs->currentIndex(), 1);
    select({});
    select({0});
    EXPECT_EQ(tabs->currentIndex(), 1);
    select({1});
    EXPECT_EQ(tabs->currentIndex(), 0);
}

TEST_F(PropertyDockRefreshTest, ClearingTheSelectionEmptiesTheForm)
{
    // Component 3 has a link and an enabled web button, so clearing the selection has something to
    // undo.
    select({3});
    select({});
    EXPECT_EQ(child<QLabel>("statusLabel")->text(), QStringLiteral("No selection."));
    EXPECT_TRUE(child<QLineEdit>("datasheetEdit")->text().isEmpty());
    EXPECT_FALSE(child<QPushButton>("webButton")->isEnabled());
    EXPECT_FALSE(child<QLineEdit>("valueEdit")->isEnabled());
    EXPECT_TRUE(child<QLineEdit>("mpnEdit")->isEnabled());
}

} // namespace
