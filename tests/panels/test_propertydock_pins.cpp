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

class PropertyDockPinsTest : public PropertyDockTest
{
protected:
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

TEST_F(PropertyDockPinsTest, SymbolPinsListWithTheirUnitsAndNets)
{
    project.components[2].pins =
        part(QStringLiteral("U1"), QStringLiteral("ic"), QString(), {}, 7, {"OUT", "", "", "", "", "", "VOUT2"}).pins;
    select({2});
    ASSERT_EQ(table()->rowCount(), 6);
    EXPECT_EQ(row(0), (QStringList{"1", "OUT", "output", "180", "yes", "A", "OUT"}));
    EXPECT_EQ(row(1), (QStringList{"2", "-", "input", "0", "yes", "A", ""}));
    EXPECT_EQ(row(3), (QStringList{"7", "OUT", "output", "180", "yes", "B", "VOUT2"}));
    EXPECT_EQ(row(5), (QStringList{"5", "+", "input", "270", "no", "B", ""})); // angle -90
    EXPECT_FALSE(table()->item(0, 1)->flags() & Qt::ItemIsEditable);
}

TEST_F(PropertyDockPinsTest, StoredPinsComeFirstAndComponentPinsLast)
{
    CustomPart stored;
    stored.mpn = QStringLiteral("OPA-X");
    stored.pins = {{QStringLiteral("IN"), QStringLiteral("2")}, {QStringLiteral("OUT"), QStringLiteral("9")}};
    store.put(stored);
    project.components[2].ownMpn = QStringLiteral("OPA-X");
    project.components[2].pins[1].net = QStringLiteral("N_IN");
    select({2});
    ASSERT_EQ(table()->rowCount(), 2);
    EXPECT_EQ(row(0), (QStringList{"2", "IN", "", "", "", "A", "N_IN"}));
    EXPECT_EQ(row(1), (QStringList{"9", "OUT", "", "", "", "A", ""}));

    project.components[3].pins[0].name = QStringLiteral("SHIELD");
    project.components[3].pins[0].net = QStringLiteral("GND");
    select({3});
    ASSERT_EQ(table()->rowCount(), 2);
    EXPECT_EQ(row(0), (QStringList{"1", "SHIELD", "", "", "", "A", "GND"}));
}

TEST_F(PropertyDockPinsTest, AtMost256PinsAreListed)
{
    project.components[3] = part(QStringLiteral("J1"), QStringLiteral("connector"), QString(), {}, 300);
    rebuildScene();
    select({3});
    EXPECT_EQ(table()->rowCount(), 256);
    select({0, 3});
    EXPECT_EQ(table()->rowCount(), 0);
}

TEST_F(PropertyDockPinsTest, JumpingToAPinShowsItsRow)
{
    QSignalSpy activated(dock.get(), &PropertyDock::pinRowActivated);
    auto* tabs = dock->findChild<QTabWidget*>();
    select({2});
    dock->showPinProperties(2, 4);
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(table()->currentRow(), 4);
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.at(0).at(0).toInt(), 2);
    EXPECT_EQ(activated.at(0).at(1).toInt(), 4);

    // A pin of another component: the panel follows the canvas and keeps the Pins tab.
    selectComponents({0});
    dock->showPinProperties(0, 1);
    EXPECT_EQ(child<QLabel>("statusLabel")->text(), QStringLiteral("SELECTED: R1"));
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(table()->currentRow(), 1);
    dock->showPinProperties(0, 99);
    EXPECT_EQ(table()->currentRow(), 1);
}

// What the Pins and Labels pages show, in a panel whose pages were built before a refresh (the
// fixture's) or built later, the first time one of them is shown or a pin is jumped to.
struct PageState
{
    int pinRows = -1, anchorIndex = -2;
    double distance = -1;
    Qt::CheckState refdes = Qt::PartiallyChecked, value = Qt::PartiallyChecked;
    bool enabled = false;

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
    bool operator==(const PageState&) const = default;
};

void PrintTo(const PageState& s, std::ostream* os)
{
    *os << "rows " << s.pinRows << ", anchor " << s.anchorIndex << ", distance " << s.distance << ", refdes "
        << s.refdes << ", value " << s.value << ", enabled " << s.enabled;
}

TEST_F(PropertyDockPinsTest, PagesBuiltWhenFirstShownShowWhatARefreshWould)
{
    project.components[1].showValue = false;
    project.components[1].labelSide = TextAnchor::Bottom;
    const struct
    {
        QList<int> selection;
        int shownTab;
    } cases[] = {{{}, 2}, {{2}, 1}, {{1}, 2}, {{4}, 1}, {{0, 1}, 2}, {{0, 4}, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.selection));
        const std::unique_ptr<PropertyDock> panel = unbuiltPanel();
        PropertyDock& later = *panel;
        select(c.selection);
        later.refresh();
        EXPECT_EQ(later.findChild<QTableWidget*>(QStringLiteral("pinTable")), nullptr);

        later.findChild<QTabWidget*>()->setCurrentIndex(c.shownTab);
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
    selectComponents({2});
    for (PropertyDock* panel : {dock.get(), &later}) {
        SCOPED_TRACE(panel == &later ? "built on the switch" : "built before");
        QSignalSpy activated(panel, &PropertyDock::pinRowActivated);
        panel->refresh();
        QApplication::setActiveWindow(panel);
        panel->findChild<QLineEdit*>(QStringLiteral("refdesEdit"))->setFocus();
        panel->findChild<QTabWidget*>()->setCurrentIndex(1);
        EXPECT_EQ(QApplication::focusWidget(), panel->findChild<QTableWidget*>(QStringLiteral("pinTable")));
        ASSERT_EQ(activated.count(), 1);
        EXPECT_EQ(activated.at(0).at(1).toInt(), 0);
    }
}

TEST_F(PropertyDockPinsTest, JumpingToAPinBuildsThePages)
{
    const std::unique_ptr<PropertyDock> panel = unbuiltPanel();
    PropertyDock& later = *panel;
    selectComponents({2});
    later.showPinProperties(2, 4);
    auto* pins = later.findChild<QTableWidget*>(QStringLiteral("pinTable"));
    ASSERT_NE(pins, nullptr);
    EXPECT_EQ(later.findChild<QTabWidget*>()->currentIndex(), 1);
    EXPECT_EQ(pins->rowCount(), 6);
    EXPECT_EQ(pins->currentRow(), 4);
}

class NetPanelTest : public PropertyDockTest
{
protected:
    void SetUp() override
    {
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
    EXPECT_FALSE(child<QWidget>("netPanel")->isHidden());
    EXPECT_EQ(child<QLineEdit>("netNameEdit")->text(), QStringLiteral("N1"));
    EXPECT_TRUE(child<QCheckBox>("exportNetLabelCheck")->isChecked());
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
    for (QGraphicsItem* item : scene->items())
        if (item->type() == QGraphicsItem::UserType + 3)
            item->setSelected(true);
    dock->refresh();
    EXPECT_EQ(child<QLabel>("statusLabel")->text(), QStringLiteral("No selection."));

    selectWire(QStringLiteral("N1"), 1);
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
    typeAndReturn(name, QStringLiteral("   "));
    EXPECT_EQ(name->text(), QStringLiteral("N1"));
    EXPECT_EQ(renames.count(), 0);

    typeAndReturn(name, QStringLiteral(" SDA "));
    ASSERT_EQ(renames.count(), 1);
    EXPECT_EQ(renames.at(0).at(0).toString(), QStringLiteral("N1"));
    EXPECT_EQ(renames.at(0).at(1).toString(), QStringLiteral("SDA"));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(renames.count(), 1);

    QTest::keyClick(child<QCheckBox>("exportNetLabelCheck"), Qt::Key_Space);
    ASSERT_EQ(labels.count(), 1);
    EXPECT_EQ(labels.at(0).at(0).toString(), QStringLiteral("SDA"));
    EXPECT_FALSE(labels.at(0).at(1).toBool());
}

} // namespace
