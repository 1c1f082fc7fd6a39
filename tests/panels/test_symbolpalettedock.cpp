#include "panels/palettefilterproxy.h"
#include "panels/palettemodel.h"
#include "panels/paletteorder.h"
#include "panels/symbolpalettedock.h"
#include "symbols/symbollibrary.h"

#include "helpers_library.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDropEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

SymbolDef symbol(const QString& name, int units = 1, const QString& description = QString(),
                 const QString& keywords = QString())
{
    SymbolDef s;
    s.name = name;
    s.unitCount = units;
    s.description = description;
    s.keywords = keywords;
    return s;
}

class SymbolPaletteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        library.insert("Device:R", symbol("R", 1, "Resistor", "R res resistor"));
        library.insert("Device:C", symbol("C", 1, "Unpolarized capacitor"));
        library.insert("Device:Opamp_Dual", symbol("Opamp_Dual", 4, "Dual op amp"));
        library.insert("LED", symbol("LED"));
        library.insert(":X", symbol(":X"));
        library.insert("Custom:R_10k", symbol("R_10k"));
        library.insert("Custom:R_4k7", symbol("R_4k7"));
        library.insert("Custom:R_X", symbol("R_X"));
        library.insert("kelvora:LM317", symbol("LM317"));
    }

    // The palette, built once the test has set what it needs.
    SymbolPaletteDock& palette()
    {
        if (!dock) {
            dock = std::make_unique<SymbolPaletteDock>();
            dock->setSymbolLibrary(&library);
            dock->resize(300, 600);
        }
        return *dock;
    }

    // The group of that caption with its rows made, as opening it in the tree makes them.
    QStandardItem* group(const QString& caption)
    {
        PaletteModel* model = palette().model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->item(row)->text() == caption) {
                QStandardItem* group = model->item(row);
                model->fill(group);
                for (int child = 0; child < group->rowCount(); ++child)
                    model->fetchMore(group->child(child)->index());
                return group;
            }
        }
        return nullptr;
    }

    QStringList groupNames()
    {
        QStringList names;
        for (int row = 0; row < palette().model()->rowCount(); ++row)
            names.append(palette().model()->item(row)->text());
        return names;
    }

    // The texts of the rows below `parent` in `column` (1: the value beside a symbol).
    static QStringList rowTexts(QStandardItem* parent, int column = 0)
    {
        QStringList texts;
        for (int row = 0; parent && row < parent->rowCount(); ++row)
            texts.append(parent->child(row)->index().siblingAtColumn(column).data().toString());
        return texts;
    }

    QModelIndex proxyIndex(QStandardItem* item) { return palette().proxy()->mapFromSource(item->index()); }
    void click(QStandardItem* item) { emit palette().tree()->clicked(proxyIndex(item)); }

    IsolatedSettings settings;
    SymbolLibrary library;
    std::unique_ptr<SymbolPaletteDock> dock;
};

TEST_F(SymbolPaletteTest, GroupsByLibraryInPlainOrder)
{
    EXPECT_EQ(groupNames(), (QStringList{"(misc)", "Custom", "Device", "kelvora"}));
    QStandardItem* misc = group("(misc)");
    EXPECT_EQ(rowTexts(misc), (QStringList{":X", "LED"}));
    EXPECT_FALSE(misc->flags() & Qt::ItemIsSelectable);
    EXPECT_TRUE(misc->data(SymbolPaletteDock::LibraryGroupRole).toBool());
    EXPECT_FALSE(misc->data(SymbolPaletteDock::PickableRole).toBool());

    QStandardItem* r = group("Device")->child(2);
    EXPECT_EQ(r->text(), "R");
    EXPECT_EQ(r->toolTip(), "Device:R\nResistor");
    EXPECT_EQ(r->data(SymbolPaletteDock::LibIdRole).toString(), "Device:R");
    EXPECT_EQ(r->data(SymbolPaletteDock::LibraryRole).toString(), "Device");
    EXPECT_EQ(r->data(SymbolPaletteDock::UnitRole).toInt(), 1);
    EXPECT_EQ(r->data(SymbolPaletteDock::SearchTextRole).toString(), "r resistor r res resistor r device ");
    EXPECT_EQ(group("Device")->child(0)->toolTip(), "Device:C\nUnpolarized capacitor");
}

TEST_F(SymbolPaletteTest, ValuesOrderAGroupAndFillTheValueColumn)
{
    palette().setSymbolValues({{"Custom:R_10k", "10k"}, {"Custom:R_4k7", "4.7k"}, {"Device:C", " C "}});
    palette().refresh();
    EXPECT_EQ(rowTexts(group("Custom")), (QStringList{"R_4k7", "R_10k", "R_X"}));
    EXPECT_EQ(rowTexts(group("Custom"), 1), (QStringList{"4.7k", "10k", ""}));
    // A value equal to the symbol's own name is not repeated.
    EXPECT_EQ(group("Device")->child(0)->index().siblingAtColumn(1).data().toString(), "");
}

TEST_F(SymbolPaletteTest, PicksEmitTheUnit)
{
    QSignalSpy picked(&palette(), &SymbolPaletteDock::symbolPicked);
    QStandardItem* opamp = group("Device")->child(1);
    ASSERT_EQ(opamp->text(), "Opamp_Dual");
    EXPECT_EQ(rowTexts(opamp), (QStringList{"Unit A", "Unit B", "Unit C", "Unit D"}));
    EXPECT_EQ(opamp->child(2)->toolTip(), "Device:Opamp_Dual  -  Unit C");

    click(opamp);
    click(opamp->child(2));
    click(group("Device")->child(2));
    click(group("Device")); // a group picks nothing
    ASSERT_EQ(picked.count(), 3);
    EXPECT_EQ(picked[0], (QVariantList{"Device:Opamp_Dual", 0}));
    EXPECT_EQ(picked[1], (QVariantList{"Device:Opamp_Dual", 3}));
    EXPECT_EQ(picked[2], (QVariantList{"Device:R", 1}));

    EXPECT_EQ(paletteUnitLabel(26), "Unit Z");
    EXPECT_EQ(paletteUnitLabel(27), "Unit 27");
}

TEST_F(SymbolPaletteTest, FilterMatchesSearchTextAndExpands)
{
    palette().filterEdit()->setText("  RES ");
    EXPECT_EQ(palette().proxy()->filterText(), "res");
    QTreeView* tree = palette().tree();
    const QModelIndex device = proxyIndex(group("Device"));
    ASSERT_TRUE(device.isValid());
    EXPECT_TRUE(tree->isExpanded(device));
    EXPECT_EQ(palette().proxy()->rowCount(device), 1); // only R mentions res
    EXPECT_FALSE(proxyIndex(group("(misc)")).isValid());

    // A group's caption matches even when none of its rows does.
    click(group("Device")->child(2));
    palette().filterEdit()->setText("recent");
    EXPECT_TRUE(proxyIndex(group("Recent")).isValid());
    EXPECT_EQ(palette().proxy()->rowCount(proxyIndex(group("Recent"))), 0);
    EXPECT_FALSE(proxyIndex(group("Device")).isValid());

    palette().filterEdit()->clear();
    EXPECT_EQ(palette().proxy()->rowCount(), 5);
}

TEST_F(SymbolPaletteTest, RestrictedLibrariesShowOnlyAllowedSymbols)
{
    palette().setLibraryFilter({"Custom", "kelvora"}, {"Custom:R_10k", "Device:C"});
    EXPECT_EQ(groupNames(), (QStringList{"(misc)", "Custom", "Device"}));
    EXPECT_EQ(rowTexts(group("Custom")), QStringList{"R_10k"});
    EXPECT_EQ(rowTexts(group("Device")).size(), 3);
    palette().setLibraryFilter({}, {});
    EXPECT_EQ(groupNames().size(), 4);
}

// Every document opened asks for the filter again, with its parts' lib ids; refilling a tree
// of the installed libraries each time took half a second.
TEST_F(SymbolPaletteTest, FilterThatChangesNothingKeepsTheTree)
{
    palette().setLibraryFilter({"Custom"}, {"Custom:R_10k"});
    QSignalSpy refills(palette().model(), &QAbstractItemModel::modelReset);
    palette().setLibraryFilter({"Custom"}, {"Custom:R_10k", "Device:R", "Device:C", "LED"});
    EXPECT_EQ(refills.count(), 0);
    EXPECT_EQ(rowTexts(group("Custom")), QStringList{"R_10k"});

    // New values and a changed filter still show.
    palette().setSymbolValues({{"Custom:R_10k", "10k"}});
    palette().setLibraryFilter({"Custom"}, {"Custom:R_10k"});
    EXPECT_EQ(refills.count(), 1);
    EXPECT_EQ(rowTexts(group("Custom"), 1), QStringList{"10k"});
    palette().setLibraryFilter({"Custom"}, {"Custom:R_10k", "Custom:R_X"});
    EXPECT_EQ(rowTexts(group("Custom")), (QStringList{"R_10k", "R_X"}));
    palette().setLibraryFilter({"Custom", "Device"}, {"Custom:R_10k", "Custom:R_X"});
    EXPECT_EQ(group("Device"), nullptr);
}

// A library's rows are made when its group is first opened: a start with a large library makes
// its groups only. A filter still finds every symbol, in groups never opened too.
TEST_F(SymbolPaletteTest, ALibrarysRowsAreMadeWhenItsGroupIsFirstOpened)
{
    for (int i = 0; i < 20000; ++i)
        library.insert(QStringLiteral("Big:PART%1").arg(i), symbol(QStringLiteral("PART%1").arg(i)));
    palette().show();
    PaletteModel* model = palette().model();
    const auto groupItem = [&](const QString& caption) { return model->findItems(caption).value(0); };
    QStandardItem* big = groupItem("Big");
    QStandardItem* device = groupItem("Device");
    ASSERT_TRUE(big && device);
    EXPECT_EQ(big->rowCount(), 0);
    EXPECT_EQ(device->rowCount(), 0);
    // The tree offers to open them all the same.
    EXPECT_TRUE(palette().proxy()->hasChildren(proxyIndex(big)));

    palette().tree()->expand(proxyIndex(device));
    EXPECT_EQ(rowTexts(device), (QStringList{"C", "Opamp_Dual", "R"}));
    EXPECT_EQ(big->rowCount(), 0);

    palette().filterEdit()->setText("part1999");
    ASSERT_EQ(big->rowCount(), 20000);
    const QModelIndex shown = proxyIndex(big);
    ASSERT_TRUE(shown.isValid());
    QStringList found;
    for (int row = 0; row < palette().proxy()->rowCount(shown); ++row)
        found.append(palette().proxy()->index(row, 0, shown).data().toString());
    EXPECT_EQ(found,
              (QStringList{"PART1999", "PART19990", "PART19991", "PART19992", "PART19993", "PART19994", "PART19995",
                           "PART19996", "PART19997", "PART19998", "PART19999"}));

    // The filter opens the tree whole: a symbol's unit rows are made as the tree shows them.
    palette().filterEdit()->setText("dual");
    QCoreApplication::processEvents();
    const QModelIndex opamp = palette().proxy()->index(0, 0, proxyIndex(groupItem("Device")));
    ASSERT_EQ(opamp.data().toString(), "Opamp_Dual");
    EXPECT_TRUE(palette().tree()->isExpanded(opamp));
    EXPECT_EQ(palette().proxy()->rowCount(opamp), 4);

    // A refill while a filter is in force has every row; without one, none until opened.
    palette().refresh();
    EXPECT_EQ(groupItem("Big")->rowCount(), 20000);
    palette().filterEdit()->clear();
    palette().refresh();
    EXPECT_EQ(groupItem("Big")->rowCount(), 0);
}

TEST_F(SymbolPaletteTest, RecentListKeepsTenMostRecentFirst)
{
    // A stored list longer than ten is cut when read.
    QStringList stored;
    for (int i = 0; i < 12; ++i)
        stored.append(QStringLiteral("Lib:S%1").arg(i));
    QSettings().setValue("palette/recent", stored);
    for (int i = 0; i < 12; ++i)
        library.insert(QStringLiteral("Lib:S%1").arg(i), symbol(QStringLiteral("S%1").arg(i)));
    EXPECT_EQ(palette().recentLibIds(), stored.mid(0, 10));

    click(group("Device")->child(2));
    click(group("Device")->child(2));
    QStringList expected = QStringList{"Device:R"} + stored.mid(0, 9);
    EXPECT_EQ(palette().recentLibIds(), expected);
    EXPECT_EQ(QSettings().value("palette/recent").toStringList(), expected);

    // Shown above the libraries as of the last refill or filter change; picking a recent row picks
    // unit 0 and moves it to the front of the list.
    QStandardItem* recent = group("Recent");
    ASSERT_TRUE(recent);
    EXPECT_EQ(recent->row(), 0);
    EXPECT_EQ(recent->child(0)->text(), "Lib:S0");
    palette().filterEdit()->setText("s");
    palette().filterEdit()->clear();
    recent = group("Recent");
    EXPECT_EQ(recent->child(0)->text(), "Device:R");
    QSignalSpy picked(&palette(), &SymbolPaletteDock::symbolPicked);
    click(recent->child(3));
    EXPECT_EQ(picked.value(0), (QVariantList{"Lib:S2", 0}));
    EXPECT_EQ(palette().recentLibIds().first(), "Lib:S2");
    EXPECT_EQ(recent->child(3)->text(), "Lib:S2");

    // Lib ids the library no longer holds are kept but not shown.
    library.remove("Lib:S0");
    palette().refresh();
    EXPECT_EQ(group("Recent")->rowCount(), 9);
    EXPECT_EQ(palette().recentLibIds().size(), 10);
}

// Double-clicks at one place of the filtered list pick the same symbol every time: the first pick
// (a "Recent" group to come, with the symbol in it) moves no row under the pointer.
TEST_F(SymbolPaletteTest, APickNeverMovesTheListUnderThePointer)
{
    for (const char* name : {"Earth", "Earth_Clean", "Earth_Protective", "GND", "GNDA", "GNDD", "PWR_FLAG"})
        library.insert(QStringLiteral("power:") + name, symbol(name, 1, "Power symbol"));
    palette().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&palette()));
    QSignalSpy picked(&palette(), &SymbolPaletteDock::symbolPicked);
    for (const QString& filter : {QStringLiteral("power"), QString()}) {
        SCOPED_TRACE(filter.toStdString());
        palette().filterEdit()->setText(filter);
        QStandardItem* gnd = group("power")->child(3);
        ASSERT_EQ(gnd->text(), "GND");
        palette().tree()->expand(proxyIndex(group("power")));
        palette().tree()->scrollTo(proxyIndex(gnd));
        const QPoint at = palette().tree()->visualRect(proxyIndex(gnd)).center();
        QWidget* viewport = palette().tree()->viewport();
        for (int round = 0; round < 3; ++round) {
            picked.clear();
            // Through the window system, as a user's double-click comes: press, release, press
            // (the double-click), release.
            QTest::mouseDClick(palette().windowHandle(), Qt::LeftButton, {}, viewport->mapTo(&palette(), at));
            ASSERT_FALSE(picked.isEmpty());
            for (const QList<QVariant>& pick : std::as_const(picked))
                EXPECT_EQ(pick.value(0).toString().toStdString(), "power:GND") << "round " << round;
            EXPECT_EQ(palette().tree()->indexAt(at).data().toString().toStdString(), "GND");
        }
    }
    // The next list laid out shows the pick among the recent ones.
    palette().filterEdit()->setText("gnd");
    ASSERT_TRUE(group("Recent"));
    EXPECT_EQ(rowTexts(group("Recent")), QStringList{"power:GND"});
}

TEST_F(SymbolPaletteTest, UserEntryRowsPickTheirEntry)
{
    PaletteUserEntry e{"Pull-up", "Device:R", "resistor", "R", "10k", "R_0603", "RC0603", "Pull-up to 3V3", ""};
    palette().addUserEntry(e);
    QStandardItem* users = palette().model()->item(0);
    ASSERT_EQ(users->rowCount(), 1);
    QStandardItem* row = users->child(0);
    EXPECT_EQ(row->text(), "Pull-up");
    EXPECT_EQ(row->toolTip(), "Pull-up to 3V3\nclass=resistor  value=10k\nfootprint=R_0603\nMPN=RC0603");
    EXPECT_EQ(row->data(SymbolPaletteDock::SearchTextRole).toString(),
              "pull-up device:r resistor 10k r_0603 rc0603 pull-up to 3v3");

    QSignalSpy entries(&palette(), &SymbolPaletteDock::userEntryPicked);
    QSignalSpy symbols(&palette(), &SymbolPaletteDock::symbolPicked);
    click(row);
    ASSERT_EQ(entries.count(), 1);
    EXPECT_EQ(entries[0][0].value<PaletteUserEntry>(), e);
    EXPECT_EQ(symbols.count(), 0);
    EXPECT_EQ(palette().recentLibIds().value(0), "Device:R");
    // The user group stays on top, the recent group below it once the list is laid out anew.
    palette().filterEdit()->setText("pull");
    EXPECT_EQ(groupNames().mid(0, 2), (QStringList{palette().model()->item(0)->text(), "Recent"}));
}

TEST_F(SymbolPaletteTest, DragCarriesTheLibIdInEveryFormat)
{
    std::unique_ptr<QMimeData> data(SymbolPaletteDock::mimeDataForLibId("Device:R"));
    EXPECT_EQ(data->data("application/x-kvr-symbol-move"), "Device:R");
    EXPECT_EQ(data->data(SymbolPaletteDock::copyMimeType()), "Device:R");
    EXPECT_EQ(data->text(), "Device:R");
}

TEST_F(SymbolPaletteTest, DraggingASymbolRowCarriesItsLibId)
{
    palette().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&palette()));
    QTreeView* tree = palette().tree();
    tree->expandAll();
    QWidget* viewport = tree->viewport();
    auto dragFrom = [&](QStandardItem* item) {
        const QPoint start = tree->visualRect(proxyIndex(item)).center();
        QStringList carried;
        // Read while the drag runs, then cancel it as a user would with Escape.
        QTimer::singleShot(0, [this, &carried] {
            if (auto* drag = palette().findChild<QDrag*>()) {
                for (const QString& format : drag->mimeData()->formats())
                    carried.append(format + "=" + QString::fromUtf8(drag->mimeData()->data(format)));
            }
            QTest::keyClick(palette().tree(), Qt::Key_Escape);
        });
        QMouseEvent press(QEvent::MouseButtonPress, start, viewport->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(viewport, &press);
        const QPoint end = start + QPoint(QApplication::startDragDistance() + 2, 0);
        QMouseEvent move(QEvent::MouseMove, end, viewport->mapToGlobal(end), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, end, viewport->mapToGlobal(end), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(viewport, &release);
        QCoreApplication::processEvents();
        carried.sort();
        return carried;
    };
    EXPECT_EQ(dragFrom(group("Device")->child(2)),
              (QStringList{"application/x-kvr-symbol-copy=Device:R", "application/x-kvr-symbol-move=Device:R",
                           "text/plain=Device:R"}));
    // Unit rows and groups do not drag.
    EXPECT_TRUE(dragFrom(group("Device")->child(1)->child(0)).isEmpty());
    EXPECT_TRUE(dragFrom(group("Device")).isEmpty());
}

TEST_F(SymbolPaletteTest, DroppingOnAnotherLibraryAsksForTheNewName)
{
    palette().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&palette()));
    QTreeView* tree = palette().tree();
    QSignalSpy moved(&palette(), &SymbolPaletteDock::symbolMoveRequested);
    std::unique_ptr<QMimeData> data(SymbolPaletteDock::mimeDataForLibId("Device:R"));
    auto drop = [&](QStandardItem* target) {
        const QPoint at = tree->visualRect(proxyIndex(target)).center();
        QDropEvent event(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        // Straight to the viewport's filter: the application delivers drops only during a drag.
        QObject& filter = palette();
        EXPECT_TRUE(filter.eventFilter(tree->viewport(), &event));
        return event.isAccepted();
    };

    // Onto a symbol row, or onto its own library: refused without asking.
    tree->expandAll();
    EXPECT_FALSE(drop(group("Custom")->child(0)));
    EXPECT_FALSE(drop(group("Device")));
    EXPECT_EQ(moved.count(), 0);

    QString asked;
    answerNextModal([&asked](QWidget* w) {
        auto* input = qobject_cast<QInputDialog*>(w);
        ASSERT_TRUE(input);
        asked = input->windowTitle() + "|" + input->labelText() + "|" + input->textValue();
        input->setTextValue("  R_new ");
        input->accept();
    });
    EXPECT_TRUE(drop(group("Custom")));
    EXPECT_EQ(asked, "Move symbol to Custom|Name in 'Custom':|R");
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved[0], (QVariantList{"Device:R", "Custom", "R_new"}));

    // A cancelled name moves nothing; "(misc)" is a library name like any other.
    answerNextModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_FALSE(drop(group("(misc)")));
    EXPECT_EQ(moved.count(), 1);
}

TEST_F(SymbolPaletteTest, ContextMenuAndCopy)
{
    palette().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&palette()));
    QTreeView* tree = palette().tree();
    tree->expandAll();
    QStandardItem* r = group("Device")->child(2);
    QSignalSpy edit(&palette(), &SymbolPaletteDock::symbolEditRequested);
    QSignalSpy remove(&palette(), &SymbolPaletteDock::symbolDeleteRequested);
    auto choose = [&](QStandardItem* item, const QString& entry, QStringList* entries = nullptr) {
        answerNextModal([entry, entries](QWidget* w) {
            auto* menu = qobject_cast<QMenu*>(w);
            ASSERT_TRUE(menu);
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                if (entries)
                    entries->append(action->text() + "|" + action->shortcut().toString());
                if (action->text() == entry)
                    chosen = action;
            }
            ASSERT_TRUE(chosen);
            // Return on the active entry goes the way of a user's choice, so exec() reports it.
            menu->setActiveAction(chosen);
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(menu, &press);
        });
        emit tree->customContextMenuRequested(tree->visualRect(proxyIndex(item)).center());
    };

    QStringList entries;
    choose(r, "Open in Symbol Editor", &entries);
    EXPECT_EQ(entries,
              (QStringList{"Open in Symbol Editor|", "Copy name|" + QKeySequence(QKeySequence::Copy).toString(),
                           "Delete symbol from library...|"}));
    EXPECT_EQ(edit.value(0), QVariantList{"Device:R"});
    EXPECT_EQ(tree->currentIndex(), proxyIndex(r));

    choose(r, "Delete symbol from library...");
    EXPECT_EQ(remove.value(0), QVariantList{"Device:R"});

    QApplication::clipboard()->setText("before");
    choose(group("Custom")->child(0), "Copy name");
    EXPECT_EQ(QApplication::clipboard()->text(), "R_4k7");

    // Ctrl+C copies the current symbol's name; on a group the key goes on to the tree, which
    // copies the caption itself.
    tree->setCurrentIndex(proxyIndex(r));
    QTest::keyClick(tree, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "R");
    QApplication::clipboard()->setText("before");
    tree->setCurrentIndex(proxyIndex(group("Device")));
    QTest::keyClick(tree, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "Device");
}

// KiCad's own libraries are listed from a cheap index and read when a symbol is needed.
TEST_F(SymbolPaletteTest, SystemLibrariesAreReadWhenPicked)
{
    const QByteArray sys = R"((kicad_symbol_lib (version 20211014)
  (symbol "Amp" (property "Reference" "U") (property "Value" "Amp") (property "ki_keywords" "amplifier")
    (property "ki_description" "Quad amplifier")
    (symbol "Amp_1_1" (pin input line (at 0 0 0) (length 2.54) (name "A") (number "1")))
    (symbol "Amp_4_1" (pin input line (at 0 0 0) (length 2.54) (name "D") (number "4"))))
  (symbol "Buf" (extends "Amp") (property "Value" "Buf"))
))";
    ASSERT_TRUE(writeTextFile(settings.path("sys/Sys.kicad_sym"), sys));
    // KiCad's library of a nickname the library already holds adds its other symbols behind the
    // library's own instead of being hidden by them.
    ASSERT_TRUE(writeTextFile(settings.path("sys/Device.kicad_sym"), "(kicad_symbol_lib (symbol \"Other\"))"));
    ASSERT_TRUE(writeTextFile(settings.path("sys/Broken.kicad_sym"), "(kicad_symbol_lib (symbol \"B\""));
    palette().setSystemSymbolFolder(settings.path("sys"));

    EXPECT_EQ(groupNames(), (QStringList{"(misc)", "Custom", "Device", "Sys", "kelvora"}));
    EXPECT_EQ(rowTexts(group("Device")).size(), 4);
    EXPECT_TRUE(rowTexts(group("Device")).contains("Other"));
    QStandardItem* amp = group("Sys")->child(0);
    EXPECT_EQ(amp->toolTip(), "Sys:Amp\nQuad amplifier");
    EXPECT_EQ(rowTexts(amp).size(), 4);
    EXPECT_EQ(rowTexts(group("Sys")->child(1)).size(), 4); // units inherited
    palette().filterEdit()->setText("amplifier");
    EXPECT_EQ(palette().proxy()->rowCount(proxyIndex(group("Sys"))), 2);
    EXPECT_FALSE(library.find("Sys:Amp"));

    QSignalSpy picked(&palette(), &SymbolPaletteDock::symbolPicked);
    click(amp->child(3));
    EXPECT_EQ(picked.value(0), (QVariantList{"Sys:Amp", 4}));
    ASSERT_TRUE(library.find("Sys:Amp"));
    EXPECT_EQ(library.find("Sys:Amp")->unitCount, 4);
    EXPECT_TRUE(library.find("Sys:Buf"));

    // After the read the group comes from the library, unchanged.
    const QStringList before = rowTexts(group("Sys"));
    palette().refresh();
    EXPECT_EQ(rowTexts(group("Sys")), before);
}

// The window indexes the installed libraries on a worker thread: the palette is usable at once
// with what it has (the filter too), the system groups arrive with systemIndexReady, a later
// folder wins over one still being indexed, and a palette closed mid-index waits for it.
TEST_F(SymbolPaletteTest, SystemLibrariesIndexedInTheBackground)
{
    for (const char* name : {"One", "Two"}) {
        const QString text = QStringLiteral("(kicad_symbol_lib (symbol \"%1Amp\" (property \"ki_keywords\" \"amp\")))")
                                 .arg(QLatin1String(name));
        ASSERT_TRUE(
            writeTextFile(settings.path(QStringLiteral("sys%1/%1.kicad_sym").arg(QLatin1String(name))), text.toUtf8()));
    }
    const QStringList before = groupNames();
    QSignalSpy ready(&palette(), &SymbolPaletteDock::systemIndexReady);
    palette().indexSystemSymbolFolderInBackground(settings.path("sysOne"));
    palette().indexSystemSymbolFolderInBackground(settings.path("sysTwo"));
    EXPECT_TRUE(palette().systemIndexPending());
    // Usable while it runs: the filter works on what is there.
    palette().filterEdit()->setText("R");
    palette().filterEdit()->clear();
    EXPECT_EQ(groupNames(), before);

    ASSERT_TRUE(ready.wait(10000));
    QTest::qWait(50); // the first folder's thread, superseded, ends without a second signal
    EXPECT_EQ(ready.count(), 1);
    EXPECT_FALSE(palette().systemIndexPending());
    EXPECT_TRUE(group("Two"));
    EXPECT_FALSE(group("One"));
    ASSERT_TRUE(group("Two"));
    EXPECT_EQ(rowTexts(group("Two")), QStringList{"TwoAmp"});

    // A synchronous folder set meanwhile wins over the background one.
    palette().indexSystemSymbolFolderInBackground(settings.path("sysOne"));
    palette().setSystemSymbolFolder(settings.path("sysTwo"));
    EXPECT_FALSE(palette().systemIndexPending());
    QTest::qWait(200);
    EXPECT_FALSE(group("One"));

    // Closed while indexing: the destructor waits for the thread.
    palette().indexSystemSymbolFolderInBackground(settings.path("sysOne"));
    dock.reset();
}

} // namespace
