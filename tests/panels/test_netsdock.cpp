/*
 * Exercises the nets list and the new-net dialog through their widgets, on small projects built by
 * hand. The dock tests pass a project by pointer, change its nets directly and then ask for a
 * refresh, comparing the rows before and after. The dialog tests share a fixture and go from
 * validation alone, through accept, to picking pins on a canvas whose scene is built from the same
 * project. Project and scene are declared ahead of the widgets that use them, so they are
 * destroyed later.
 */
#include "panels/netsdock.h"
#include "panels/newnetdialog.h"

#include "canvas/itempainting.h"
#include "canvas/schematicscene.h"
#include "canvas/schematicview.h"
#include "model/project.h"

#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Pins lie along x from the component's position, 100 units apart. At (100, 100) the second pin
// gets wireXy (200, 100), the spot the picking test clicks.
Component component(const QString& refdes, const QStringList& pins, const QPointF& at = QPointF())
{
    Component c;
    c.refdes = refdes;
    c.cls = QStringLiteral("resistor");
    c.xy = at;
    for (int i = 0; i < pins.size(); ++i) {
        ComponentPin p;
        p.number = pins[i];
        p.wireXy = at + QPointF(100.0 * i, 0);
        c.pins.append(p);
    }
    return c;
}

// Members are made up to reach the wanted count: net("GND", 3) holds R1, R2 and R3, each with pin
// 1. No such components need to exist for the list.
Net net(const QString& name, int pins)
{
    Net n;
    n.name = name;
    for (int i = 0; i < pins; ++i)
        n.pins.append({QStringLiteral("R%1").arg(i + 1), QStringLiteral("1")});
    return n;
}

// The filter hides rows and does not remove them, so item(row) goes on counting hidden ones; this
// returns just the texts left showing, in list order.
QStringList shown(const NetsDock& dock)
{
    QStringList texts;
    for (int row = 0; row < dock.netList()->count(); ++row) {
        if (!dock.netList()->item(row)->isHidden())
            texts.append(dock.netList()->item(row)->text());
    }
    return texts;
}

TEST(NetsDock, ListsFiltersAndKeepsChecks)
{
    // The dock works on this very object through the pointer, which is why later edits to
    // project.nets appear after a refresh.
    Project project;
    project.nets = {net("N1", 1), net("GND", 3), net("SCK", 0)};
    NetsDock dock;
    EXPECT_EQ(dock.objectName(), "NetsDock");
    // Shown before the document is set, because a dock that is out of sight leaves its list
    // unfilled, as the next test checks.
    dock.show();
    dock.setDocument(&project);
    EXPECT_EQ(shown(dock), (QStringList{"N1  (1 pin)", "GND  (3 pins)", "SCK  (0 pins)"}));
    QListWidgetItem* gnd = dock.netList()->item(1);
    // The row text carries the pin count too, so the bare net name has to be read from
    // Qt::UserRole.
    EXPECT_EQ(gnd->data(Qt::UserRole).toString(), "GND");
    EXPECT_EQ(gnd->icon().pixmap(12, 12).toImage().pixelColor(6, 6), netColor("GND"));

    // Nothing checked: an empty request.
    QSignalSpy route(&dock, &NetsDock::routeRequested);
    dock.autoRouteButton()->click();
    EXPECT_EQ(route.value(0).value(0).toStringList(), QStringList());

    // The filter trims, ignores case and looks at the whole row text, not just the name: "PINS"
    // finds "(3 pins)" and "(0 pins)" but not "(1 pin)" of N1.
    dock.filterEdit()->setText(" PINS ");
    EXPECT_EQ(shown(dock), (QStringList{"GND  (3 pins)", "SCK  (0 pins)"}));

    // Checks survive a refresh by name, hidden rows included; a renamed net loses its check.
    dock.netList()->item(0)->setCheckState(Qt::Checked);
    gnd->setCheckState(Qt::Checked);
    dock.netList()->item(2)->setCheckState(Qt::Checked);
    project.nets[2].name = "SCLK";
    dock.refreshNets();
    EXPECT_EQ(dock.checkedNetNames(), (QStringList{"N1", "GND"}));
    // The filter text still holds after the refresh: N1 stays hidden, and the renamed row passes
    // by its "(0 pins)".
    EXPECT_EQ(shown(dock), (QStringList{"GND  (3 pins)", "SCLK  (0 pins)"}));
    dock.autoRouteButton()->click();
    // Index 1 is the second request; index 0 holds the empty one from the first click, so that
    // click must have sent a signal too.
    EXPECT_EQ(route.value(1).value(0).toStringList(), (QStringList{"N1", "GND"}));

    QSignalSpy newNet(&dock, &NetsDock::newNetRequested);
    dock.newNetButton()->click();
    EXPECT_EQ(newNet.count(), 1);
    dock.setDocument(nullptr);
    EXPECT_EQ(dock.netList()->count(), 0);
}

// Behind another dock's tab the list is not filled; it fills, as the document is then, when its
// tab is chosen, and keeps its check marks through a fill that waited.
TEST(NetsDock, FillsWhenItComesOnScreen)
{
    Project project;
    project.nets = {net("N1", 1), net("GND", 3)};
    QMainWindow window;
    auto* other = new QDockWidget(QStringLiteral("Properties"), &window);
    other->setWidget(new QLabel(QStringLiteral("properties")));
    auto* dock = new NetsDock(&window);
    window.addDockWidget(Qt::RightDockWidgetArea, other);
    window.addDockWidget(Qt::RightDockWidgetArea, dock);
    window.tabifyDockWidget(other, dock);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Raising the other tab covers the nets dock. The events are processed before setDocument so
    // that the dock is already out of sight when the project arrives.
    other->raise();
    QCoreApplication::processEvents();
    dock->setDocument(&project);
    EXPECT_EQ(dock->netList()->count(), 0);
    dock->raise();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(*dock), (QStringList{"N1  (1 pin)", "GND  (3 pins)"}));

    dock->netList()->item(1)->setCheckState(Qt::Checked);
    other->raise();
    QCoreApplication::processEvents();
    project.nets.append(net("SCK", 2));
    dock->refreshWhenShown();
    // Still the two rows of the earlier fill: SCK is in the project, but a covered list may lag
    // behind it until the dock is raised.
    EXPECT_EQ(dock->netList()->count(), 2);
    dock->raise();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(*dock), (QStringList{"N1  (1 pin)", "GND  (3 pins)", "SCK  (2 pins)"}));
    EXPECT_EQ(dock->checkedNetNames(), QStringList{"GND"});

    // On screen, a refresh is at once.
    project.nets.removeFirst();
    // No processEvents follows, so a refresh queued for later would still list N1 here.
    dock->refreshWhenShown();
    EXPECT_EQ(shown(*dock), (QStringList{"GND  (3 pins)", "SCK  (2 pins)"}));
}

// The components cover the awkward references: a pin number with a hyphen in it (A-3), a component
// without reference, and one spelled in lower case (r10). GoogleTest builds a new fixture for each
// test, so a test may change the project freely.
class NewNetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        project.components = {component("R1", {"1", "2"}), component("U1", {"A-3", "1"}), component("", {"1"}),
                              component("r10", {"1"})};
    }

    // Fills the pin fields row by row (adding rows as needed) and validates.
    bool validate(NewNetDialog& dialog, const QString& name, const QStringList& pins, NewNetDialog::PinRefs* out,
                  QString* error)
    {
        dialog.nameEdit()->setText(name);
        // Two texts go to a row. With four, one row holds too few (2 < 4), a second is added, and
        // indexes 2 and 3 land in it.
        while (dialog.rows().size() * 2 < pins.size())
            dialog.onAddRowClicked();
        for (int i = 0; i < pins.size(); ++i) {
            const NewNetDialog::Row& row = dialog.rows()[i / 2];
            (i % 2 ? row.second : row.first)->setText(pins[i]);
        }
        // Copied to the caller on failure as well, so the failing cases of the table also check
        // that nothing was collected, even where one of the two pins is good.
        NewNetDialog::PinRefs pinRefs;
        const bool ok = dialog.validatePinPairs(pinRefs, error);
        *out = pinRefs;
        return ok;
    }

    Project project;
};

TEST_F(NewNetTest, ValidationTable)
{
    using Refs = NewNetDialog::PinRefs;
    struct Case
    {
        QString name;
        QStringList pins;
        QString error; // empty: valid
        Refs refs;
    };
    // Hyphen, dot and colon all separate reference and pin, and U1-A-3 reads as U1 with pin A-3.
    // Blank fields are skipped and do not count towards the two pins. The order of the checks
    // shows in the messages: a blank name is reported before a bad pin, and a malformed reference
    // before too few pins.
    const Case cases[] = {
        // Pins keep the document's spelling of the reference, whatever was typed.
        {"SCK", {"r1-1", "R1.2"}, "", {{"R1", "1"}, {"R1", "2"}}},
        {"SCK", {" R1:1 ", "", "", "U1-A-3"}, "", {{"R1", "1"}, {"U1", "A-3"}}},
        {"SCK", {"R10-1", "R1-1"}, "", {{"r10", "1"}, {"R1", "1"}}},
        {"SCK", {"R1-1", "R1-1"}, "", {{"R1", "1"}, {"R1", "1"}}}, // no duplicate check
        {"SCK", {"R1-"}, "Invalid pin reference 'R1-' (expected like R1-1).", {}},
        {"SCK", {"-1"}, "Invalid pin reference '-1' (expected like R1-1).", {}},
        {"SCK", {"R1"}, "Invalid pin reference 'R1' (expected like R1-1).", {}},
        {"SCK", {"R9-1", "R1-1"}, "No such pin: R9-1", {}},
        {"SCK", {"R1-3", "R1-1"}, "No such pin: R1-3", {}},
        {"SCK", {"", "R1-1"}, "At least two pins are required.", {}},
        {"  ", {"bad"}, "Net name is required.", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pins.join(',').toStdString());
        // A new dialog for each case, because validate writes only the fields it has texts for and
        // earlier texts would otherwise remain.
        NewNetDialog dialog(&project, nullptr);
        Refs refs = {{"stale", "x"}};
        QString error;
        EXPECT_EQ(validate(dialog, c.name, c.pins, &refs, &error), c.error.isEmpty());
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(refs, c.refs);
        // The dialog's own list follows the validation too, and is empty after a failed one.
        EXPECT_EQ(dialog.pinRefs(), c.refs);
    }

    // No name was entered either, yet the message is about the project: that check comes first.
    NewNetDialog noProject(nullptr, nullptr);
    QString error;
    NewNetDialog::PinRefs refs;
    EXPECT_FALSE(noProject.validatePinPairs(refs, &error));
    EXPECT_EQ(error, "No project loaded.");
}

TEST_F(NewNetTest, OkShowsTheErrorAndStaysOpen)
{
    NewNetDialog dialog(&project, nullptr);
    dialog.show();
    dialog.nameEdit()->setText(" CLK ");
    dialog.rows()[0].first->setText("R1-1");
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.errorLabel()->isHidden());
    EXPECT_EQ(dialog.errorLabel()->text(), "At least two pins are required.");

    // Completing the missing field is enough for the same dialog to be accepted. The padded name
    // comes back trimmed, and u1 in the document's spelling, U1.
    dialog.rows()[0].second->setText("u1-1");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.netName(), "CLK");
    EXPECT_EQ(dialog.pinRefs(), (NewNetDialog::PinRefs{{"R1", "1"}, {"U1", "1"}}));
}

TEST_F(NewNetTest, PickingPinsOnTheCanvas)
{
    // Replaced before rebuildFromProject, which builds the scene from the components as they are
    // at that moment.
    project.components = {component("R1", {"1", "2"}, QPointF(100, 100))};
    SchematicScene scene;
    scene.rebuildFromProject(&project);
    SchematicView view;
    view.setScene(&scene);
    view.resize(600, 400);
    view.show();
    // Centred midway between the pins at x 100 and 200, so both lie well inside the view. pin2 is
    // mapped afterwards, as viewport positions depend on the scrolling.
    view.centerOn(QPointF(150, 100));
    NewNetDialog dialog(&project, &scene);
    dialog.show();
    QWidget* viewport = view.viewport();
    const QPoint pin2 = view.mapFromScene(QPointF(200, 100));

    // A left click a few pixels beside pin 2 picks it, then the dialog comes back.
    dialog.rows()[0].second->setText("unchanged");
    // The dialog hides to uncover the canvas and sets a cursor for the whole application. Each way
    // out of a pick has to take that cursor back, or the cross would stay.
    dialog.rows()[0].firstPick->click();
    EXPECT_TRUE(dialog.isPicking());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
    // The offset (6, 5) is about 8 pixels from the pin and still hits; (60, 60) below, about 85
    // pixels, is the miss.
    QTest::mousePress(viewport, Qt::LeftButton, {}, pin2 + QPoint(6, 5));
    EXPECT_FALSE(dialog.isPicking());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(QApplication::overrideCursor());
    EXPECT_EQ(dialog.rows()[0].first->text(), "R1-2");
    EXPECT_EQ(dialog.rows()[0].second->text(), "unchanged");

    // Escape and the right button end a pick without touching the field; so does a miss.
    dialog.rows()[0].secondPick->click();
    // Sent to the view, since the dialog is hidden while a pick is under way.
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isPicking());
    dialog.rows()[0].secondPick->click();
    QTest::mousePress(viewport, Qt::RightButton, {}, pin2);
    EXPECT_FALSE(dialog.isPicking());
    dialog.rows()[0].secondPick->click();
    QTest::mousePress(viewport, Qt::LeftButton, {}, pin2 + QPoint(60, 60));
    EXPECT_FALSE(dialog.isPicking());
    EXPECT_EQ(dialog.rows()[0].second->text(), "unchanged");
    EXPECT_FALSE(QApplication::overrideCursor());

    // A pin of a component without reference is not taken.
    project.components[0].refdes.clear();
    dialog.rows()[0].secondPick->click();
    QTest::mousePress(viewport, Qt::LeftButton, {}, pin2);
    EXPECT_EQ(dialog.rows()[0].second->text(), "unchanged");
}

} // namespace
