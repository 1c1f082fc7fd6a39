/*
 * Drives the footprint chooser dialog against small library folders written to an isolated
 * settings area. Each test points the library setting at a folder, builds the dialog with a
 * current footprint id and a list of allowed libraries, then works its tree, filter and buttons
 * directly. Ids have the form library:footprint, and the dialog hands the chosen one back through
 * selectedFootprint. The folder setting must be in place before a dialog is built, because the
 * tree is already filled when the constructor returns. The last two tests cover the
 * chooseFootprint wrapper and the drawing of an installed footprint.
 */
#include "panels/footprintchooserdialog.h"
#include "panels/footprintlibraries.h"
#include "panels/footprintpreviewwidget.h"

#include "helpers_library.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// One valid text serves several footprints, so the name inside it often differs from the file
// name; the tests expect the tree to show the file name. The full stop after the address checks
// that it stays out of the link.
const QByteArray twoPads = R"((footprint "R_0603"
  (descr "Resistor 0603, see https://example.com/r.pdf.")
  (tags "resistor smd")
  (fp_rect (start -1.5 -0.8) (end 1.5 0.8) (layer "F.CrtYd") (stroke (width 0.05)))
  (pad "1" smd roundrect (at -0.8 0) (size 0.8 0.95) (layers "F.Cu"))
  (pad "2" smd roundrect (at 0.8 0) (size 0.8 0.95) (layers "F.Cu"))
))";

class FootprintChooserTest : public ::testing::Test
{
protected:
    // Writes four libraries with six footprints: two each in resistor_smd and Capacitor_SMD, one
    // each in Connector and LED_SMD. The lower-case resistor_smd lets the tests tell exact from
    // case-blind matching.
    void SetUp() override
    {
        for (const char* name : {"R_0402", "R_0603"})
            library("resistor_smd", name, twoPads);
        library("Capacitor_SMD", "C_0603", twoPads);
        // Stops inside a pad list: a search for the descr text still succeeds, but a full parse
        // fails.
        library("Capacitor_SMD", "C_Broken", "(footprint \"C_Broken\" (descr \"broken\") (pad");
        library("Connector", "Conn_01x02", twoPads);
        library("LED_SMD", "LED_0603", twoPads);
        setFootprintLibraryDirs({settings.path("libs")});
    }

    // A failed ASSERT_TRUE returns from this helper only; SetUp goes on with the next file and the
    // test is marked as failed.
    void library(const QString& lib, const QString& name, const QByteArray& text)
    {
        ASSERT_TRUE(writeTextFile(settings.path("libs/%1.pretty/%2.kicad_mod").arg(lib, name), text));
    }

    // Looks through all levels of the tree for an exact text in column 0 and gives the first
    // match, or null if there is none.
    static QTreeWidgetItem* find(QTreeWidget* tree, const QString& text)
    {
        const QList<QTreeWidgetItem*> items = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive, 0);
        return items.value(0);
    }

    // Names of the library rows in display order. With visibleOnly, rows hidden by the filter are
    // left out.
    static QStringList topLevel(QTreeWidget* tree, bool visibleOnly = false)
    {
        QStringList names;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            if (!visibleOnly || !tree->topLevelItem(i)->isHidden())
                names.append(tree->topLevelItem(i)->text(0));
        }
        return names;
    }

    IsolatedSettings settings;
};

TEST_F(FootprintChooserTest, ListsEveryLibraryWithoutReadingIt)
{
    FootprintChooserDialog dialog(QString(), {});
    QTreeWidget* tree = dialog.tree();
    EXPECT_EQ(topLevel(tree), (QStringList{"Capacitor_SMD", "Connector", "LED_SMD", "resistor_smd"}));
    // The title counts footprints, not libraries: 2 + 1 + 1 + 2 = 6.
    EXPECT_EQ(dialog.windowTitle(), "Footprint Selector (6 item(s) loaded)");
    QTreeWidgetItem* caps = tree->topLevelItem(0);
    EXPECT_EQ(caps->text(1), "2 footprint(s)");
    EXPECT_EQ(caps->toolTip(0), settings.path("libs/Capacitor_SMD.pretty"));
    // A library row cannot be selected, as only a footprint is a valid choice.
    EXPECT_FALSE(caps->flags() & Qt::ItemIsSelectable);
    EXPECT_EQ(caps->child(0)->data(0, FootprintChooserDialog::FootprintIdRole).toString(), "Capacitor_SMD:C_0603");
    // Descriptions wait for the library to open; none is open, nothing is current.
    EXPECT_TRUE(caps->child(0)->text(1).isEmpty());
    EXPECT_FALSE(caps->isExpanded());
    EXPECT_FALSE(tree->currentItem());
    EXPECT_FALSE(dialog.okButton()->isEnabled());
    EXPECT_FALSE(dialog.preview()->hasFootprint());

    // Expanding is what loads the descriptions of the library's children.
    caps->setExpanded(true);
    EXPECT_EQ(caps->child(0)->text(1), "Resistor 0603, see https://example.com/r.pdf.");
    EXPECT_EQ(caps->child(1)->text(1), "broken"); // the raw scan needs no parse
}

TEST_F(FootprintChooserTest, PreselectsTheCurrentFootprintExactly)
{
    // Blanks around the id are trimmed before the lookup. A hit opens the library, which also
    // loads the description checked below.
    FootprintChooserDialog dialog(QStringLiteral("  resistor_smd:R_0603 "), {});
    QTreeWidgetItem* current = dialog.tree()->currentItem();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->text(0), "R_0603");
    EXPECT_TRUE(current->parent()->isExpanded());
    EXPECT_FALSE(current->text(1).isEmpty());
    EXPECT_TRUE(dialog.preview()->hasFootprint());
    EXPECT_EQ(dialog.preview()->footprint().pads.size(), 2);
    EXPECT_TRUE(dialog.okButton()->isEnabled());
    const QString details = dialog.details()->toHtml();
    EXPECT_TRUE(details.contains("resistor smd"));
    EXPECT_TRUE(details.contains("href=\"https://example.com/r.pdf\""));

    // The preselection compares the library name by exact letter case, unlike the allowed list, so
    // this id selects nothing.
    FootprintChooserDialog otherCase(QStringLiteral("Resistor_SMD:R_0603"), {});
    EXPECT_FALSE(otherCase.tree()->currentItem());
}

TEST_F(FootprintChooserTest, AllowedLibraries)
{
    struct Case
    {
        QStringList allowed;
        QStringList listed;
        bool expanded;
    };
    const QStringList all = {"Capacitor_SMD", "Connector", "LED_SMD", "resistor_smd"};
    // Libraries open by themselves only when the list really narrows the choice. One name out of
    // four leaves one open row; a list naming all four, or none that exists, leaves all of them
    // closed. Unknown names such as "Nope" are skipped when others match.
    const Case cases[] = {
        {{"Resistor_SMD"}, {"resistor_smd"}, true}, // letter case ignored
        {{"LED_SMD", "connector", "Nope"}, {"Connector", "LED_SMD"}, true},
        {{"Nope"}, all, false}, // none found: all stay
        {{"Capacitor_SMD", "Connector", "LED_SMD", "resistor_smd"}, all, false},
        {{}, all, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.allowed.join(',').toStdString());
        FootprintChooserDialog dialog(QString(), c.allowed);
        EXPECT_EQ(topLevel(dialog.tree()), c.listed);
        for (int i = 0; i < dialog.tree()->topLevelItemCount(); ++i) {
            QTreeWidgetItem* library = dialog.tree()->topLevelItem(i);
            EXPECT_EQ(library->isExpanded(), c.expanded);
            // Rows that start open must be filled at once, and closed ones must still wait.
            EXPECT_EQ(library->data(0, FootprintChooserDialog::FilledRole).toBool(), c.expanded);
        }
    }
}

TEST_F(FootprintChooserTest, Filter)
{
    FootprintChooserDialog dialog(QString(), {});
    QTreeWidget* tree = dialog.tree();
    // Conn_01x02 has "0603" in its description too, since it shares the text above. Its library is
    // hidden all the same: a description not yet loaded does not take part in the match.
    dialog.filterEdit()->setText("0603");
    EXPECT_EQ(topLevel(tree, true), (QStringList{"Capacitor_SMD", "LED_SMD", "resistor_smd"}));
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
    EXPECT_TRUE(find(tree, "C_Broken")->isHidden());
    EXPECT_FALSE(find(tree, "C_0603")->isHidden());

    // A library name matches all of its footprints, in any letter case.
    dialog.filterEdit()->setText("CONNECTOR");
    EXPECT_EQ(topLevel(tree, true), QStringList{"Connector"});

    // A filter of blanks counts as no filter, so hidden footprints come back as well.
    dialog.filterEdit()->setText("   ");
    EXPECT_EQ(topLevel(tree, true).size(), 4);
    EXPECT_FALSE(find(tree, "C_Broken")->isHidden());
}

TEST_F(FootprintChooserTest, NoLibrariesShowsWhereToAddThem)
{
    // Replaces the folder set by SetUp; it does not exist, so the scan comes back empty.
    setFootprintLibraryDirs({settings.path("nothing-here")});
    FootprintChooserDialog dialog(QString(), {});
    QTreeWidget* tree = dialog.tree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "No footprint libraries found");
    EXPECT_EQ(tree->topLevelItem(0)->text(1), "Add library directories in Edit -> Preferences -> Footprints.");
    EXPECT_FALSE(dialog.okButton()->isEnabled());

    // Any filter hides the placeholder, and clearing it does not bring it back.
    dialog.filterEdit()->setText("x");
    dialog.filterEdit()->clear();
    EXPECT_TRUE(tree->topLevelItem(0)->isHidden());
}

TEST_F(FootprintChooserTest, BrokenFileShowsWhyAndCanStillBeChosen)
{
    FootprintChooserDialog dialog(QString(), {});
    QTreeWidgetItem* broken = find(dialog.tree(), "C_Broken");
    // Making the row current triggers the full read, which fails here. The reason goes to the
    // details pane, and OK stays enabled because the id is known without the file's content.
    dialog.tree()->setCurrentItem(broken);
    EXPECT_FALSE(dialog.preview()->hasFootprint());
    EXPECT_EQ(dialog.preview()->message(), "Parse failed");
    const QString details = dialog.details()->toPlainText();
    EXPECT_TRUE(details.contains("Capacitor_SMD:C_Broken"));
    EXPECT_TRUE(details.contains("unexpected EOF inside list")) << details.toStdString();
    EXPECT_TRUE(dialog.okButton()->isEnabled());

    // The dialog was never run with exec; the click still sets its result, which can be read
    // straight away.
    dialog.okButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.selectedFootprint(), "Capacitor_SMD:C_Broken");
}

TEST_F(FootprintChooserTest, ActivatingAFootprintAcceptsAndALibraryDoesNothing)
{
    FootprintChooserDialog dialog(QString(), {});
    QTreeWidget* tree = dialog.tree();
    // Emitting the tree's signal stands in for the key press or click, so the dialog need not be
    // shown.
    emit tree->itemActivated(tree->topLevelItem(0), 0);
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.selectedFootprint().isEmpty());

    QTreeWidgetItem* led = find(tree, "LED_0603");
    tree->setCurrentItem(led);
    emit tree->itemDoubleClicked(led, 0);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.selectedFootprint(), "LED_SMD:LED_0603");
}

// The chooser as the properties panel runs it.
TEST_F(FootprintChooserTest, ChooseFootprintRunsTheDialog)
{
    // Set up before the call, because chooseFootprint comes back only after its dialog has been
    // answered.
    answerNextModal(
        [](QWidget* w) {
            auto* dialog = qobject_cast<FootprintChooserDialog*>(w);
            ASSERT_TRUE(dialog);
            dialog->okButton()->click();
        },
        "FootprintChooserDialog");
    QString chosen;
    // "led_smd" allows LED_SMD despite the letter case, so the current footprint is preselected
    // and OK can be clicked at once.
    ASSERT_TRUE(chooseFootprint(nullptr, "LED_SMD:LED_0603", {"led_smd"}, &chosen));
    EXPECT_EQ(chosen, "LED_SMD:LED_0603");

    answerNextModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); }, "FootprintChooserDialog");
    // Emptied first, so that a cancelled dialog writing to the string would be noticed.
    chosen.clear();
    EXPECT_FALSE(chooseFootprint(nullptr, "LED_SMD:LED_0603", {}, &chosen));
    EXPECT_TRUE(chosen.isEmpty());
}

// A real installed footprint, drawn: its pads show in the pad colour.
TEST_F(FootprintChooserTest, PreviewOfAnInstalledFootprintShowsItsPads)
{
    const QString installed = QStringLiteral("/usr/share/kicad/footprints");
    if (!QFileInfo(installed + "/Package_SO.pretty/SOIC-8_3.9x4.9mm_P1.27mm.kicad_mod").isFile())
        GTEST_SKIP() << "KiCad footprints are not installed";
    setFootprintLibraryDirs({installed});
    FootprintChooserDialog dialog(QStringLiteral("Package_SO:SOIC-8_3.9x4.9mm_P1.27mm"), {});
    ASSERT_TRUE(dialog.preview()->hasFootprint());
    EXPECT_EQ(dialog.preview()->footprint().pads.size(), 8);
    // grab paints the widget into a pixmap without showing it, so the size has to be set by hand.
    dialog.preview()->resize(400, 400);
    const QImage image = dialog.preview()->grab().toImage();
    int padPixels = 0;
    for (int y = 0; y < image.height(); ++y) {
        // Only exact matches count, so blended edge pixels are left out; the limit below is a
        // floor, not the expected area.
        for (int x = 0; x < image.width(); ++x)
            padPixels += image.pixelColor(x, y) == QColor(200, 52, 52);
    }
    EXPECT_GT(padPixels, 2000);
}

} // namespace
