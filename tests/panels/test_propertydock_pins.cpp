// The Pins tab, the net panel of a wire segment and the jump to a pin.
#include "helpers_dock.h"

#include "model/textanchor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGraphicsItem>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>

#include <memory>

using namespace paneltest;

namespace {

// Gives the pin tests a reader for table rows and a second panel, so that one whose pages are
// already built can be compared with one that builds them late.
class PropertyDockPinsTest : public PropertyDockTest
{
protected:
    // Dereferences each cell unchecked: r must be below rowCount() and even a blank column must
    // hold an item. That is why tests assert the row count before reading rows.
    QStringList row(int r) const
    {
        QStringList texts;
        auto* table = dock->findChild<QTableWidget*>(QStringLiteral("pinTable"));
        for (int column = 0; column < table->columnCount(); ++column)
            texts << table->item(r, column)->text();
        return texts;
    }
    QTableWidget* table() const { return child<QTableWidget>("pinTable"); }

    // A second panel on the fixture's scene, library and project, shown before anything is
    // selected: its hidden pages are not built yet.
    std::unique_ptr<PropertyDock> unbuiltPanel()
    {
        auto panel = std::make_unique<PropertyDock>();
        panel->setScene(scene.get());
        panel->setSymbolLibrary(&library);
        panel->setDocument(&project);
        panel->show();
        return panel;
    }
};

// A part of several units lists the pins of the unit placed, with their nets: unit B of a dual
// op amp has pins 7, 6 and 5, not unit A's.
TEST_F(PropertyDockPinsTest, ThePlacedUnitsOwnPinsAreListedWithTheirNets)
{
    // The edit goes to the library's own symbol, at units[1], which is unit 2 or B. Its third pin,
    // number 5, gets an angle and visibility that differ from the rest, so both columns are really
    // tested.
    SymbolDef* dual = library.findForEdit(QStringLiteral("Custom:DUAL"));
    dual->units[1].pins[2].angle = -90;
    dual->units[1].pins[2].visible = false;
    const struct
    {
        int unit;
        QStringList numbers;
        // Columns are number, name, type, angle, visible, unit and net. Angles are shown from 0
        // up: -90 + 360 gives 270.
        QList<QStringList> rows;
    } cases[] = {
        {2,
         {"5", "6", "7"},
         {{"7", "OUT", "output", "180", "yes", "B", "N7"},
          {"6", "-", "input", "0", "yes", "B", "N6"},
          {"5", "+", "input", "270", "no", "B", "N5"}}}, // angle -90
        {1,
         {"1", "2", "3"},
         {{"1", "OUT", "output", "180", "yes", "A", "N1"},
          {"2", "-", "input", "0", "yes", "A", "N2"},
          {"3", "+", "input", "0", "yes", "A", "N3"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        Component& u1 = project.components[2];
        u1.unit = c.unit;
        // The component's pins are put in ascending order, 5, 6, 7, while the rows are expected as
        // 7, 6, 5. Row order thus comes from the symbol, and each net is matched by pin number,
        // not by position.
        u1.pins.clear();
        for (const QString& number : c.numbers) {
            ComponentPin pin;
            pin.number = number;
            pin.net = "N" + number;
            u1.pins.append(pin);
        }
        select({2});
        ASSERT_EQ(table()->rowCount(), c.rows.size());
        for (int r = 0; r < c.rows.size(); ++r)
            EXPECT_EQ(row(r), c.rows.at(r));
        EXPECT_FALSE(table()->item(0, 1)->flags() & Qt::ItemIsEditable);
    }
}

TEST_F(PropertyDockPinsTest, StoredPinsComeFirstAndComponentPinsLast)
{
    // The stored pins run 2, 1, 9 and the component has 9 and 2. The rows keep the stored order, 2
    // then 9, and 1 drops out because no component pin carries it. Type, angle and visibility stay
    // blank, as the stored part gives only names and numbers.
    CustomPart stored;
    stored.mpn = QStringLiteral("OPA-X");
    stored.pins = {{QStringLiteral("IN"), QStringLiteral("2")},
                   {QStringLiteral("OTHER"), QStringLiteral("1")},
                   {QStringLiteral("OUT"), QStringLiteral("9")}};
    store.put(stored);
    // Unit B of a part of two: it has pins 2 and 9, the stored part's pin 1 is another unit's.
    project.components[2].ownMpn = QStringLiteral("OPA-X");
    project.components[2].pins[0].number = QStringLiteral("9");
    project.components[2].pins[1].net = QStringLiteral("N_IN");
    select({2});
    ASSERT_EQ(table()->rowCount(), 2);
    EXPECT_EQ(row(0), (QStringList{"2", "IN", "", "", "", "B", "N_IN"}));
    EXPECT_EQ(row(1), (QStringList{"9", "OUT", "", "", "", "B", ""}));

    // Here the name and net come from the component's own pin, and the columns that only a symbol
    // could fill stay blank.
    project.components[3].pins[0].name = QStringLiteral("SHIELD");
    project.components[3].pins[0].net = QStringLiteral("GND");
    select({3});
    ASSERT_EQ(table()->rowCount(), 2);
    EXPECT_EQ(row(0), (QStringList{"1", "SHIELD", "", "", "", "A", "GND"}));
}

TEST_F(PropertyDockPinsTest, AtMost256PinsAreListed)
{
    // 300 pins exceed the limit, so the list is cut to 256 rows. The scene is rebuilt after the
    // part is replaced and before it is selected.
    project.components[3] = part(QStringLiteral("J1"), QStringLiteral("connector"), QString(), {}, 300);
    rebuildScene();
    select({3});
    EXPECT_EQ(table()->rowCount(), 256);
    // Several components selected empty the table instead of leaving the last part's rows in it.
    select({0, 3});
    EXPECT_EQ(table()->rowCount(), 0);
}

// A pin is jumped to by the component's own pin index (what a double-click on the canvas gives),
// whichever row its unit lists it in; choosing a row hands that index on.
TEST_F(PropertyDockPinsTest, JumpingToAPinShowsItsRow)
{
    // The spy is set up before the selection, so the single emission expected below also proves
    // that selecting and switching tabs announce no pin.
    QSignalSpy activated(dock.get(), &PropertyDock::pinRowActivated);
    auto* tabs = dock->findChild<QTabWidget*>();
    project.components[2].pins = part(QStringLiteral("U1"), QStringLiteral("ic"), QString(), {}, 3).pins;
    for (int i = 0; i < 3; ++i)
        project.components[2].pins[i].number = QString::number(5 + i); // unit B: 5, 6, 7
    select({2});
    // Pin index 2 has number 7, which unit B lists first, hence row 0. The signal must still carry
    // (2, 2), component and pin index, and not the row.
    dock->showPinProperties(2, 2); // pin 7
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(table()->currentRow(), 0);
    EXPECT_EQ(table()->item(table()->currentRow(), 0)->text(), "7");
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.at(0).at(0).toInt(), 2);
    EXPECT_EQ(activated.at(0).at(1).toInt(), 2);

    // A pin of another component: the panel follows the canvas and keeps the Pins tab.
    selectComponents({0});
    dock->showPinProperties(0, 1);
    EXPECT_EQ(child<QLabel>("statusLabel")->text(), QStringLiteral("SELECTED: R1"));
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(table()->currentRow(), 1);
    // Index 99 lies beyond the component's pins: the call leaves row 1, chosen by the call before,
    // current.
    dock->showPinProperties(0, 99);
    EXPECT_EQ(table()->currentRow(), 1);
}

// What the Pins and Labels pages show, in a panel whose pages were built before a refresh (the
// fixture's) or built later, the first time one of them is shown or a pin is jumped to.
struct PageState
{
    // A combo box with no choice reports -1, a valid state here, so the unset anchor starts at -2.
    // A row count is never negative, so -1 marks it as unread.
    int pinRows = -1, anchorIndex = -2;
    double distance = -1;
    Qt::CheckState refdes = Qt::PartiallyChecked, value = Qt::PartiallyChecked;
    bool enabled = false;

    // Reads widgets of both pages without null checks, so the pages must have been built; callers
    // assert that pinTable exists first.
    static PageState of(const PropertyDock& panel)
    {
        PageState state;
        state.pinRows = panel.findChild<QTableWidget*>(QStringLiteral("pinTable"))->rowCount();
        state.anchorIndex = panel.findChild<QComboBox*>(QStringLiteral("labelAnchorCombo"))->currentIndex();
        state.distance = panel.findChild<QDoubleSpinBox*>(QStringLiteral("labelDistanceSpin"))->value();
        state.refdes = panel.findChild<QCheckBox*>(QStringLiteral("showRefdesCheck"))->checkState();
        state.value = panel.findChild<QCheckBox*>(QStringLiteral("showValueCheck"))->checkState();
        state.enabled = panel.findChild<QWidget*>(QStringLiteral("labelAnchorCombo"))->isEnabled();
        return state;
    }
    // The defaulted comparison takes in every field, so a field added later is compared by itself,
    // but of() and PrintTo must be extended by hand.
    bool operator==(const PageState&) const = default;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// PageState. Without it a failed comparison would print raw bytes.
void PrintTo(const PageState& s, std::ostream* os)
{
    *os << "rows " << s.pinRows << ", anchor " << s.anchorIndex << ", distance " << s.distance << ", refdes "
        << s.refdes << ", value " << s.value << ", enabled " << s.enabled;
}

TEST_F(PropertyDockPinsTest, PagesBuiltWhenFirstShownShowWhatARefreshWould)
{
    // Changes one component's label settings, so that the case selecting it alone has a hidden
    // value and a chosen side to show.
    project.components[1].showValue = false;
    project.components[1].labelSide = TextAnchor::Bottom;
    const struct
    {
        QList<int> selection;
        int shownTab;
    } cases[] = {{{}, 2}, {{2}, 1}, {{1}, 2}, {{4}, 1}, {{0, 1}, 2}, {{0, 4}, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.selection));
        // Each case needs a new panel: showing a tab builds the pages, and the check for a missing
        // pinTable would fail on a panel used before.
        const std::unique_ptr<PropertyDock> panel = unbuiltPanel();
        PropertyDock& later = *panel;
        select(c.selection);
        later.refresh();
        EXPECT_EQ(later.findChild<QTableWidget*>(QStringLiteral("pinTable")), nullptr);

        later.findChild<QTabWidget*>()->setCurrentIndex(c.shownTab);
        // The pin table must exist even when the Labels tab, index 2, was the one opened: the
        // first showing of either builds both pages, and the comparison reads both.
        ASSERT_NE(later.findChild<QTableWidget*>(QStringLiteral("pinTable")), nullptr);
        EXPECT_EQ(PageState::of(later), PageState::of(*dock));
        EXPECT_TRUE(later.findChild<QWidget*>(c.shownTab == 1 ? "pinTable" : "labelAnchorCombo")->isVisible());
    }
}

// Leaving the form with the focus in it hands the focus to the Pins table, which then shows
// its first pin; a page built on that switch does the same.
TEST_F(PropertyDockPinsTest, TheFocusFollowsIntoThePinsTable)
{
    const std::unique_ptr<PropertyDock> panel = unbuiltPanel();
    PropertyDock& later = *panel;
    // Unit B, whose first listed pin is 7: the part's second pin.
    project.components[2].pins[1].number = QStringLiteral("7");
    selectComponents({2});
    // The loop's panel hides the unique_ptr of the same name; the second panel is reached through
    // later.
    for (PropertyDock* panel : {dock.get(), &later}) {
        SCOPED_TRACE(panel == &later ? "built on the switch" : "built before");
        QSignalSpy activated(panel, &PropertyDock::pinRowActivated);
        panel->refresh();
        // setFocus() gives a widget the application's focus only in the active window; without
        // this line focusWidget() would not follow the tab switch.
        QApplication::setActiveWindow(panel);
        panel->findChild<QLineEdit*>(QStringLiteral("refdesEdit"))->setFocus();
        panel->findChild<QTabWidget*>()->setCurrentIndex(1);
        EXPECT_EQ(QApplication::focusWidget(), panel->findChild<QTableWidget*>(QStringLiteral("pinTable")));
        ASSERT_EQ(activated.count(), 1);
        // The signal names the component's pin index, 1, although the pin stands in row 0.
        EXPECT_EQ(activated.at(0).at(1).toInt(), 1);
    }
}

TEST_F(PropertyDockPinsTest, JumpingToAPinBuildsThePages)
{
    const std::unique_ptr<PropertyDock> panel = unbuiltPanel();
    PropertyDock& later = *panel;
    selectComponents({2});
    project.components[2].pins[1].number = QStringLiteral("5");
    // The second panel has had no refresh since the selection, so this call alone must build the
    // pages, fill them and switch the tab. Pin index 1 is number 5, last of 7, 6, 5, hence row 2.
    later.showPinProperties(2, 1);
    auto* pins = later.findChild<QTableWidget*>(QStringLiteral("pinTable"));
    ASSERT_NE(pins, nullptr);
    EXPECT_EQ(later.findChild<QTabWidget*>()->currentIndex(), 1);
    EXPECT_EQ(pins->rowCount(), 3);
    EXPECT_EQ(pins->currentRow(), 2);
}

class NetPanelTest : public PropertyDockTest
{
protected:
    void SetUp() override
    {
        // The base set-up must come first, because the net is put into its project and its scene
        // is then rebuilt to hold the wires.
        PropertyDockTest::SetUp();
        Net n;
        n.name = QStringLiteral("N1");
        n.segments = {{{100, 50}, {100, 150}, {300, 150}}, {{400, 50}, {400, 90}}};
        n.showLabel = true;
        project.nets = {n};
        rebuildScene();
    }
};

TEST_F(NetPanelTest, OneWireSegmentShowsItsNet)
{
    selectWire(QStringLiteral("N1"), 0);
    dock->refresh();
    EXPECT_EQ(child<QLabel>("statusLabel")->text(), QStringLiteral("WIRE: N1 (seg 0)"));
    EXPECT_FALSE(dock->findChild<QTabWidget*>()->isVisible());
    // isHidden() tells whether the panel itself was hidden, whereas isVisible() would also need
    // every parent to be shown.
    EXPECT_FALSE(child<QWidget>("netPanel")->isHidden());
    EXPECT_EQ(child<QLineEdit>("netNameEdit")->text(), QStringLiteral("N1"));
    EXPECT_TRUE(child<QCheckBox>("exportNetLabelCheck")->isChecked());
    // Only the first and last points are shown, not the corner at (100, 150). The length follows
    // the wire: 100 down plus 200 across is 300, not the straight 223.6.
    EXPECT_EQ(child<QLabel>("endpointsLabel")->text(), QStringLiteral("(100.0, 50.0)  ->  (300.0, 150.0)"));
    EXPECT_EQ(child<QLabel>("lengthLabel")->text(), QStringLiteral("300.0"));

    scene->clearSelection();
    dock->refresh();
    EXPECT_EQ(child<QLabel>("statusLabel")->text(), QStringLiteral("No selection."));
    EXPECT_TRUE(child<QWidget>("netPanel")->isHidden());
}

TEST_F(NetPanelTest, TwoSegmentsOrAVanishedNetShowNoSelection)
{
    selectWire(QStringLiteral("N1"), 0);
    // Adds the net's other segment to the one already selected; the net panel serves exactly one.
    for (QGraphicsItem* item : scene->items())
        if (item->type() == QGraphicsItem::UserType + 3)
            item->setSelected(true);
    dock->refresh();
    EXPECT_EQ(child<QLabel>("statusLabel")->text(), QStringLiteral("No selection."));

    selectWire(QStringLiteral("N1"), 1);
    // The scene is not rebuilt, so the selected wire still refers to N1 while the project no
    // longer has a net of that name.
    project.nets[0].name = QStringLiteral("N2");
    dock->refresh();
    EXPECT_EQ(child<QLabel>("statusLabel")->text(), QStringLiteral("No selection."));
}

TEST_F(NetPanelTest, RenamingAndLabelCommitOnce)
{
    QSignalSpy renames(dock.get(), &PropertyDock::netNameCommit);
    QSignalSpy labels(dock.get(), &PropertyDock::netShowLabelCommit);
    selectWire(QStringLiteral("N1"), 1);
    dock->refresh();
    auto* name = child<QLineEdit>("netNameEdit");
    // A name of blanks is empty once trimmed: nothing is sent and the field returns to the current
    // name.
    typeAndReturn(name, QStringLiteral("   "));
    EXPECT_EQ(name->text(), QStringLiteral("N1"));
    EXPECT_EQ(renames.count(), 0);

    typeAndReturn(name, QStringLiteral(" SDA "));
    ASSERT_EQ(renames.count(), 1);
    EXPECT_EQ(renames.at(0).at(0).toString(), QStringLiteral("N1"));
    EXPECT_EQ(renames.at(0).at(1).toString(), QStringLiteral("SDA"));
    // A second Return on the same text must not send the rename again.
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(renames.count(), 1);

    QTest::keyClick(child<QCheckBox>("exportNetLabelCheck"), Qt::Key_Space);
    ASSERT_EQ(labels.count(), 1);
    // Nothing in this test renames the net in the project, so the panel itself must remember the
    // committed name and send the label change under SDA, not N1.
    EXPECT_EQ(labels.at(0).at(0).toString(), QStringLiteral("SDA"));
    EXPECT_FALSE(labels.at(0).at(1).toBool());
}

} // namespace
