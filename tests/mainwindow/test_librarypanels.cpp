// The window's side of the library panels: palette picks, user entries, drops on the canvas and
// the palette filter; the preferences; the nets dock; the Help menu.
#include "helpers_dialogs.h"
#include "helpers_lifecycle.h"

#include "canvas/placetool.h"
#include "canvas/schematicscene.h"
#include "canvas/schematicview.h"
#include "fetch/secretkeyring.h"
#include "fetch/secretsstore.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/helpdialogs.h"
#include "mainwindow/librarypanelscontroller.h"
#include "mainwindow/mainwindow.h"
#include "model/project.h"
#include "panels/netsdock.h"
#include "panels/newnetdialog.h"
#include "panels/preferencesdialog.h"
#include "panels/symbolpalettedock.h"
#include "symbols/custompartstore.h"
#include "symbols/libraryworkspace.h"
#include "symbols/symbollibrary.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeView>
#include <QUndoStack>

#include <functional>
#include <memory>
#include <tuple>

namespace {

// Answers the first visible top-level dialog of type T with `answer`, from a polling timer, so a
// modal run never waits for a user; a busy dialog shown before it is left alone.
template <typename T> class AnswerWhenShown
{
public:
    // Has to be constructed before the call that opens the dialog: that call blocks in its own
    // event loop, and the timer fires inside it. Destroying the object ends the timer and with it
    // the connection that uses this.
    explicit AnswerWhenShown(std::function<void(T*)> answer)
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this, answer] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<T*>(widget);
                if (dialog && dialog->isVisible()) {
                    // Stopped before the answer runs, so that events handled during the answer
                    // cannot start a second one.
                    timer.stop();
                    answered = true;
                    answer(dialog);
                    return;
                }
            }
        });
        timer.start();
    }
    // Checks inside the answer run only if the dialog came up, so a test has to look at this flag
    // as well; otherwise a dialog that never opened would pass unnoticed.
    bool answered = false;

private:
    QTimer timer;
};

class LibraryPanelsTest : public ProjectWindowTest
{
protected:
    void SetUp() override
    {
        // The log starts once the document is open, so the counts in the tests begin from there.
        ProjectWindowTest::SetUp();
        openDocument();
        status = std::make_unique<StatusLog>(window->statusBar());
    }
    void TearDown() override
    {
        // The log was built on the window's status bar, so it goes before the base class takes its
        // turn at tearing down.
        status.reset();
        ProjectWindowTest::TearDown();
    }

    LibraryPanelsController* panels() const { return window->libraryPanels(); }
    Project* project() const { return window->session().project(); }

    std::unique_ptr<StatusLog> status;
};

TEST_F(LibraryPanelsTest, EveryEntryIsReachableFromTheMenus)
{
    // Texts are given with their mnemonic marks and dots, as the menus hold them.
    const struct
    {
        const char* menu;
        const char* entry;
    } entries[] = {
        {"&Edit", "Pre&ferences..."}, {"&View", "Show &Nets"}, {"&Help", "&Getting Started..."}, {"&Help", "&About"}};
    for (const auto& e : entries) {
        QAction* action = actionNamed(menuNamed(window.get(), e.menu), e.entry);
        ASSERT_NE(action, nullptr) << e.entry;
        EXPECT_TRUE(action->isEnabled()) << e.entry;
    }
    EXPECT_TRUE(window->netsDock()->isHidden());
    actionNamed(menuNamed(window.get(), "&View"), "Show &Nets")->trigger();
    EXPECT_FALSE(window->netsDock()->isHidden());
    // The list has one row for each net of the document once the dock is shown.
    EXPECT_EQ(window->netsDock()->netList()->count(), project()->nets.size());
}

TEST_F(LibraryPanelsTest, PickingASymbolArmsThePlaceTool)
{
    // The dock's signal is emitted directly, which tests the window's answer to a pick without
    // depending on the layout of the list.
    emit window->paletteDock()->symbolPicked("Device:R", 0);
    EXPECT_EQ(window->scene()->tool(), window->placeTool());

    // An id the library does not hold is reported once in the status bar.
    emit window->paletteDock()->symbolPicked("Device:NoSuchSymbol", 0);
    EXPECT_EQ(status->count("Symbol 'Device:NoSuchSymbol' not in library."), 1);
}

TEST_F(LibraryPanelsTest, UserEntriesPlaceAtTheLastCursorWithSuccessiveReferences)
{
    PaletteUserEntry entry;
    entry.label = "pull-up";
    entry.libId = "Device:R";
    entry.cls = "resistor";
    entry.value = "4k7";
    entry.footprint = "Resistor_SMD:R_0603_1608Metric";
    // A user entry is placed at once, without a click on the canvas, so the window has to know a
    // cursor position first.
    window->onCursorMoved(QPointF(301.3, 402.7));
    const qsizetype before = project()->components.size();

    emit window->paletteDock()->userEntryPicked(entry);
    emit window->paletteDock()->userEntryPicked(entry);
    ASSERT_EQ(project()->components.size(), before + 2);
    const Component& first = project()->components.at(before);
    const Component& second = project()->components.at(before + 1);
    // The document already holds R1, so two picks of the same entry become R2 and R3.
    EXPECT_EQ(first.refdes, "R2");
    EXPECT_EQ(second.refdes, "R3");
    EXPECT_EQ(first.value, "4k7");
    EXPECT_EQ(first.symbolRef, "Device:R");
    // Each pick is an undo step of its own.
    EXPECT_EQ(window->session().undoStack()->count(), 2);

    // The same entry with an unknown symbol: nothing is added and the message names the id.
    entry.libId = "Gone:Symbol";
    emit window->paletteDock()->userEntryPicked(entry);
    EXPECT_EQ(project()->components.size(), before + 2);
    EXPECT_EQ(status->count("User entry references unknown symbol Gone:Symbol"), 1);
}

TEST_F(LibraryPanelsTest, CopyToPaletteLabelsByReferenceOrClassAndReplaces)
{
    SymbolPaletteDock* palette = window->paletteDock();
    // Without a reference the label falls back on the component's class, here "resistor".
    project()->components[0].refdes.clear();
    panels()->copyComponentToPalette(0);
    ASSERT_FALSE(palette->userEntries().isEmpty());
    EXPECT_EQ(palette->userEntries().last().label, "resistor");
    EXPECT_EQ(palette->userEntries().last().libId, "Device:R");
    EXPECT_EQ(status->count("Copied to palette: resistor"), 1);

    // Component 1 still has its reference, so both copies carry the same label. The second
    // replaces the first: the number of entries stays the same and the value becomes "220n".
    panels()->copyComponentToPalette(1);
    const qsizetype count = palette->userEntries().size();
    project()->components[1].value = "220n";
    panels()->copyComponentToPalette(1);
    EXPECT_EQ(palette->userEntries().size(), count);
    EXPECT_EQ(palette->userEntries().last().value, "220n");

    panels()->copyComponentToPalette(99); // out of range: nothing
    EXPECT_EQ(palette->userEntries().size(), count);
}

TEST_F(LibraryPanelsTest, PaletteFilterFollowsStoreDocumentAndPendingRemovals)
{
    CustomPartStore& store = window->session().libraries().partStore();
    CustomPart bare;
    bare.mpn = "BARE-1";
    // An id without a colon names no library, so it must turn up among the single ids and not
    // among the libraries. Its value " 1k " comes out trimmed as "1k".
    bare.symbolLibId = "NoNickname";
    bare.value = " 1k ";
    store.put(bare);
    CustomPart fetched;
    // The part before the colon, "fetched", is what the filter lists as a library.
    fetched.mpn = "LM7805";
    fetched.symbolLibId = "fetched:LM7805";
    store.put(fetched);
    // Symbols placed in the document count as well, and the blanks around the reference are
    // dropped.
    project()->components[0].symbolRef = " Placed:Only ";

    // Set before the filter is asked for, since the filter is put together from the state at the
    // time of the call.
    panels()->pendingSymbolRemovals = {"Device:R"};
    const PaletteSymbolFilter filter = panels()->paletteSymbolFilter();
    EXPECT_TRUE(filter.libraries.contains("kelvora"));
    EXPECT_TRUE(filter.libraries.contains("fetched"));
    EXPECT_FALSE(filter.libraries.contains("NoNickname"));
    EXPECT_TRUE(filter.libIds.contains("NoNickname"));
    EXPECT_EQ(filter.values.value("NoNickname"), "1k");
    EXPECT_TRUE(filter.libIds.contains("Placed:Only"));
    EXPECT_TRUE(filter.libIds.contains("Device:C"));
    // Queued for removal: left out although the library still holds it.
    EXPECT_FALSE(filter.libIds.contains("Device:R"));
}

TEST_F(LibraryPanelsTest, APaletteDropOnTheCanvasPlacesTheSymbolAtTheGrid)
{
    QWidget* viewport = window->view()->viewport();
    // The events below only borrow the data, so the test keeps ownership until both have been
    // sent.
    std::unique_ptr<QMimeData> data(SymbolPaletteDock::mimeDataForLibId("Device:C"));
    const QPointF scenePos(400.0, 300.0);
    // Drag events carry viewport coordinates, so the scene point is mapped through the view's
    // present zoom and scroll.
    const QPoint at = window->view()->mapFromScene(scenePos);

    // Sent straight to the viewport, without a platform drag. The enter event has to be accepted,
    // because in a real drag a widget that refuses it is never offered the drop.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    const qsizetype before = project()->components.size();
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    ASSERT_EQ(project()->components.size(), before + 1);
    EXPECT_EQ(project()->components.last().symbolRef, "Device:C");

    // Other drags are not the canvas's.
    QMimeData text;
    // The text is a valid symbol id, but it arrives as plain text and not in the form the palette
    // makes, so it must place nothing.
    text.setText("Device:C");
    QDragEnterEvent other(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    other.setAccepted(false);
    QApplication::sendEvent(viewport, &other);
    EXPECT_EQ(project()->components.size(), before + 1);
}

// Placing from a filtered palette by double-clicking one spot of the list and clicking the canvas,
// twice, places the same symbol both times: the first placement moves no row of the list.
TEST_F(LibraryPanelsTest, PlacingTwiceFromOneSpotOfThePaletteTakesTheSameSymbol)
{
    SymbolLibrary* library = window->session().library();
    ASSERT_TRUE(library);
    // Sorted by name, the three Earth symbols take rows 0 to 2 and GND row 3. GND thus has
    // neighbours on both sides, and a shift of the list by one row would pick a different symbol.
    for (const char* name : {"Earth", "Earth_Clean", "Earth_Protective", "GND", "GNDA", "GNDD"}) {
        SymbolDef symbol;
        symbol.name = QString::fromLatin1(name);
        symbol.power = true;
        SymbolPin pin;
        pin.number = QStringLiteral("1");
        pin.name = QString::fromLatin1(name);
        symbol.pins = {pin};
        library->insert(QStringLiteral("power:") + name, symbol);
    }
    SymbolPaletteDock* palette = window->paletteDock();
    // The symbols went into the library behind the palette's back, so it has to be told to read
    // them.
    palette->refresh();
    // The clicks below go to the native window and need real geometry, which exists only once the
    // window is exposed.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Filters by the library's name, which leaves its group to be found by the loop below.
    QTest::keyClicks(palette->filterEdit(), "power");
    QTreeView* tree = palette->tree();
    QModelIndex gnd;
    for (int row = 0; row < tree->model()->rowCount(); ++row) {
        const QModelIndex group = tree->model()->index(row, 0);
        if (group.data().toString() == "power")
            gnd = tree->model()->index(3, 0, group);
    }
    // Also stops the test if the group was not found or is sorted otherwise: an invalid index has
    // no text.
    ASSERT_EQ(gnd.data().toString().toStdString(), "GND");
    tree->scrollTo(gnd);
    // Both points are taken once, before the first round, and used unchanged in the second.
    // Looking the row up again would hide the very shift this test is meant to catch.
    const QPoint inList = tree->viewport()->mapTo(window.get(), tree->visualRect(gnd).center());
    const QPoint onCanvas =
        window->view()->viewport()->mapTo(window.get(), window->view()->viewport()->rect().center());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const qsizetype before = project()->components.size();
        // Sent to the window and not to the tree, so the click lands on whatever lies at that
        // spot, as a user's would. The double-click arms the tool and the single click then places
        // the symbol.
        QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, inList);
        ASSERT_EQ(window->scene()->tool(), window->placeTool());
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, onCanvas);
        ASSERT_EQ(project()->components.size(), before + 1);
        // If the first placement had added or moved a row above GND, the second round would place
        // a neighbour here.
        EXPECT_EQ(project()->components.last().symbolRef.toStdString(), "power:GND");
    }
}

TEST_F(LibraryPanelsTest, TheEditorPlacesOnlyASavedSymbol)
{
    DialogAnswerer answers;
    // The answer is queued first, because the message box blocks inside the call that follows.
    answers.then(DialogAnswerer::clickButton(QMessageBox::Ok));
    panels()->placeSymbolFromEditor("scratch:Unsaved");
    EXPECT_EQ(answers.seen(), QStringList{"Place symbol: Save the symbol first, then place it."});

    // A saved symbol is found despite the blanks around its id, and the tool is armed without a
    // message.
    panels()->placeSymbolFromEditor(" Device:R ");
    EXPECT_EQ(window->scene()->tool(), window->placeTool());
}

TEST_F(LibraryPanelsTest, PreferencesCancelChangesNothingAndOkAppliesAtOnce)
{
    QSettings().setValue("libraries/footprint_dirs", QStringList{path("no-footprints")});
    // The dialog shows "cpu" for this stored value. That makes the two ways out distinguishable:
    // Cancel must leave "cuda" in the settings, OK must write "cpu".
    QSettings().setValue("pipeline/device", "cuda");
    const double gridBefore = window->scene()->gridMm();
    {
        AnswerWhenShown<PreferencesDialog> answer([](PreferencesDialog* dialog) {
            EXPECT_EQ(dialog->inferenceDevice(), "cpu");
            // A change made before Cancel, so that the unchanged grid afterwards shows the edit
            // was dropped and not merely absent.
            dialog->setGridMm(2.54);
            dialog->reject();
        });
        panels()->openPreferences();
        EXPECT_TRUE(answer.answered);
    }
    EXPECT_EQ(window->scene()->gridMm(), gridBefore);
    EXPECT_EQ(QSettings().value("pipeline/device").toString(), "cuda");

    {
        AnswerWhenShown<PreferencesDialog> answer([](PreferencesDialog* dialog) {
            dialog->setGridMm(2.54);
            // An empty library means no default for the class; afterwards the settings must hold
            // no key for it, not an empty value.
            dialog->setClassDefaultLibrary("resistor", "");
            dialog->accept();
        });
        panels()->openPreferences();
        EXPECT_TRUE(answer.answered);
    }
    // The new grid has to reach three places at once: the scene, the settings and the check mark
    // in the View menu.
    EXPECT_DOUBLE_EQ(window->scene()->gridMm(), 2.54);
    EXPECT_DOUBLE_EQ(QSettings().value("ui/grid_mm").toDouble(), 2.54);
    QMenu* view = menuNamed(window.get(), "&View");
    EXPECT_TRUE(actionNamed(view, "2.54 mm (100 mil)")->isChecked());
    EXPECT_FALSE(actionNamed(view, "1.27 mm (50 mil)")->isChecked());
    // The device was not touched in the dialog; OK stores what the dialog showed.
    EXPECT_EQ(QSettings().value("pipeline/device").toString(), "cpu");
    EXPECT_FALSE(QSettings().contains("import/class_default_library/resistor"));
}

namespace {

// A keyring that keeps its entries and answers only while `answers` is set.
class StandInKeyring : public secretkeyring::Backend
{
public:
    Outcome read(const QString& name, QString* value) override
    {
        // Failed and NotFound are different answers: Failed says nothing about whether the entry
        // exists, so a caller must not take it for a missing key.
        if (!answers)
            return Outcome::Failed;
        if (!entries.contains(name))
            return Outcome::NotFound;
        *value = entries.value(name);
        return Outcome::Done;
    }
    Outcome write(const QString& name, const QString& value) override
    {
        if (!answers)
            return Outcome::Failed;
        entries.insert(name, value);
        return Outcome::Done;
    }
    Outcome remove(const QString& name) override
    {
        if (!answers)
            return Outcome::Failed;
        // Removing a name that is not there reports NotFound and changes nothing.
        return entries.remove(name) ? Outcome::Done : Outcome::NotFound;
    }
    QHash<QString, QString> entries;
    // Cleared to play a keyring that is out of reach; the entries stay in place and can be read
    // again once it is set.
    bool answers = true;
};

} // namespace

// Keys kept in the keyring are reachable only through their marks in the settings: with a keyring
// that does not answer, the preferences show those keys empty and say why, and OK keeps every
// mark.
TEST_F(LibraryPanelsTest, PreferencesWithAKeyringThatDoesNotAnswerKeepEveryKey)
{
    // Shared, so that the test can switch the answers on and off while the backend is in use.
    const auto keyring = std::make_shared<StandInKeyring>();
    // A shared_ptr calls its deleter even for a null pointer, so the backend is reset however the
    // test ends, also after a failed ASSERT.
    const std::shared_ptr<void> restore(nullptr, [](void*) { secretkeyring::setBackend(nullptr); });
    secretkeyring::setBackend(keyring);
    setSecretValue("mouser_api_key", "mk-1");
    setSecretValue("cse_password", "pw-1");
    setSecretValue("cse_username", "me");
    // The settings hold only this mark; the value itself went to the keyring. Losing the mark
    // would leave the stored key without anything that leads to it.
    ASSERT_EQ(QSettings().value("secrets/mouser_api_key").toString(), "keyring:");
    // The next start: the keyring is asked afresh and does not answer.
    keyring->answers = false;
    secretkeyring::setBackend(keyring);

    QSettings().setValue("libraries/footprint_dirs", QStringList{path("no-footprints")});
    {
        AnswerWhenShown<PreferencesDialog> answer([](PreferencesDialog* dialog) {
            EXPECT_FALSE(dialog->findChild<QLabel*>("keyringNotice")->isHidden());
            EXPECT_EQ(dialog->keyValue("mouser_api_key"), QString());
            EXPECT_EQ(dialog->keyValue("cse_password"), QString());
            // The key fields are empty here because they could not be read, not because the user
            // cleared them. OK must not take that for a wish to delete the keys.
            dialog->accept();
        });
        QAction* preferences = actionNamed(menuNamed(window.get(), "&Edit"), "Pre&ferences...");
        ASSERT_TRUE(preferences);
        // Goes through the menu action this time, so the path from the menu to the dialog is
        // covered as well.
        preferences->trigger();
        EXPECT_TRUE(answer.answered);
    }
    for (const char* name : {"mouser_api_key", "cse_password", "cse_username"})
        EXPECT_EQ(QSettings().value(QStringLiteral("secrets/") + name).toString(), "keyring:") << name;

    // With the marks kept, the same keys can be read again as soon as the keyring answers, and the
    // notice is hidden.
    keyring->answers = true;
    secretkeyring::setBackend(keyring);
    EXPECT_EQ(secretValue("mouser_api_key"), "mk-1");
    EXPECT_EQ(secretValue("cse_password"), "pw-1");
    {
        AnswerWhenShown<PreferencesDialog> answer([](PreferencesDialog* dialog) {
            EXPECT_TRUE(dialog->findChild<QLabel*>("keyringNotice")->isHidden());
            EXPECT_EQ(dialog->keyValue("mouser_api_key"), "mk-1");
            dialog->reject();
        });
        panels()->openPreferences();
        EXPECT_TRUE(answer.answered);
    }
}

TEST_F(LibraryPanelsTest, NewNetJoinsTheTypedPinsAsOneUndoStep)
{
    // Each pin starts on a net of its own, as placed parts' pins do.
    for (const auto& [reference, number, name] : {std::tuple{"R1", 1, "N$1"}, std::tuple{"C1", 0, "N$2"}}) {
        // The tuples give a pin's index, not its printed number: index 1 of R1 is pin "2" and
        // index 0 of C1 is pin "1", the pins joined below.
        Net net;
        net.name = name;
        net.userNamed = true;
        for (Component& c : project()->components) {
            if (c.refdes == reference) {
                c.pins[number].net = name;
                // Membership is held twice, in the pin's net name and in the net's pin list, so
                // both are set to agree.
                net.pins = {{c.refdes, c.pins[number].number}};
            }
        }
        project()->nets.append(net);
    }
    // The nets panel is open, as it is when its New Net button is pressed: it follows the edit.
    window->show();
    actionNamed(menuNamed(window.get(), "&View"), "Show &Nets")->trigger();
    ASSERT_TRUE(window->netsDock()->isVisible());
    AnswerWhenShown<NewNetDialog> answer([](NewNetDialog* dialog) {
        dialog->nameEdit()->setText("SIG");
        ASSERT_FALSE(dialog->rows().isEmpty());
        // Typed in lower case on purpose: "r1-2" has to be resolved to pin 2 of R1.
        dialog->rows().at(0).first->setText("r1-2");
        dialog->rows().at(0).second->setText("C1-1");
        dialog->accept();
    });
    // Returns only after the dialog has been closed, so the project can be checked straight
    // afterwards.
    emit window->netsDock()->newNetRequested();
    ASSERT_TRUE(answer.answered);
    const int index = project()->indexOfNet("SIG");
    ASSERT_GE(index, 0);
    using Pin = QPair<QString, QString>;
    EXPECT_TRUE(project()->nets.at(index).pins.contains(Pin("R1", "2")));
    EXPECT_TRUE(project()->nets.at(index).pins.contains(Pin("C1", "1")));
    // Creating the net, moving two pins and dropping the emptied nets make up a single step, so
    // one undo below has to bring everything back.
    EXPECT_EQ(window->session().undoStack()->count(), 1);
    // The nets the two pins left behind, now without pins, are gone from the nets panel.
    EXPECT_EQ(project()->indexOfNet("N$1"), -1);
    EXPECT_EQ(project()->indexOfNet("N$2"), -1);
    EXPECT_EQ(window->netsDock()->netList()->count(), project()->nets.size());
    window->session().undoStack()->undo();
    EXPECT_GE(project()->indexOfNet("N$1"), 0);
    EXPECT_GE(project()->indexOfNet("N$2"), 0);
    // The panel follows an undo just as it follows the edit.
    EXPECT_EQ(window->netsDock()->netList()->count(), project()->nets.size());
}

TEST_F(LibraryPanelsTest, AutoRouteReportsWhatItDid)
{
    Net net;
    net.name = "SIG";
    net.userNamed = true;
    net.pins = {{"R1", "2"}, {"C1", "1"}};
    project()->nets.append(net);
    // The index picks pin 2 of R1 and pin 1 of C1, the same two pins that the net lists above.
    for (Component& c : project()->components)
        c.pins[c.refdes == "R1" ? 1 : 0].net = "SIG";

    // With no net named nothing is routed, and no empty step may be left on the undo stack.
    emit window->netsDock()->routeRequested({});
    EXPECT_EQ(window->session().undoStack()->count(), 0);
    emit window->netsDock()->routeRequested({"SIG"});
    EXPECT_EQ(window->session().undoStack()->count(), 1);
    // The net had no wires before, so any segment on it comes from the routing.
    EXPECT_FALSE(project()->nets.at(project()->indexOfNet("SIG")).segments.isEmpty());
    EXPECT_TRUE(status->any("Routed ")) << status->messages.join('\n').toStdString();
}

namespace {

// Reduces a menu or button text to what the help page prints: "&Getting Started..." becomes
// "Getting Started". The dots go only when they end the text.
QString bare(QString text)
{
    text.remove(QLatin1Char('&'));
    if (text.endsWith(QLatin1String("...")))
        text.chop(3);
    return text.trimmed();
}

// The entry of `actions` (submenus included) whose bare text is `name`.
QAction* entryNamed(const QList<QAction*>& actions, const QString& name)
{
    // Compares the entries of the one level it is given, submenu titles among them, and does not
    // descend; a caller with a path has to walk it level by level.
    for (QAction* a : actions) {
        if (bare(a->text()) == name)
            return a;
    }
    return nullptr;
}

} // namespace

// Getting Started names menu entries ("File > Save") and controls ("Update MPN"): each must be
// there, so that a user who follows it finds what it points to.
TEST_F(LibraryPanelsTest, GettingStartedNamesOnlyControlsThatExist)
{
    // The match is the shortest one, so two names in italics on the same line stay separate.
    const QRegularExpression italic(QStringLiteral("<i>(.*?)</i>"));
    QStringList buttons;
    for (const QPushButton* button : window->findChildren<QPushButton*>())
        buttons << bare(button->text());
    int paths = 0;
    for (auto it = italic.globalMatch(gettingStartedHtml(window->actions())); it.hasNext();) {
        const QString named = it.next().captured(1);
        if (named.contains(QLatin1String("Starter Pack"))) // the page's own footer
            continue;
        SCOPED_TRACE(named.toStdString());
        // The page is read as HTML, so the ">" between the steps of a path appears in its escaped
        // form.
        const QStringList parts = named.split(QStringLiteral(" &gt; "));
        if (parts.size() == 1) {
            // A name standing alone may be a title in the menu bar or the text of a push button
            // anywhere in the window.
            const bool menu = entryNamed(window->menuBar()->actions(), bare(named)) != nullptr;
            EXPECT_TRUE(menu || buttons.contains(bare(named)));
            continue;
        }
        ++paths;
        // For "File > Save" the first turn finds File in the menu bar and makes its entries the
        // next level, where the second turn finds Save.
        QList<QAction*> level = window->menuBar()->actions();
        QAction* entry = nullptr;
        for (const QString& part : parts) {
            entry = entryNamed(level, bare(part));
            ASSERT_NE(entry, nullptr) << part.toStdString();
            // An entry without a submenu leaves an empty level, so a path that goes on beyond it
            // fails on its next part.
            level = entry->menu() ? entry->menu()->actions() : QList<QAction*>();
        }
        EXPECT_TRUE(entry->isEnabled() || entry->menu());
    }
    // Without this floor the loop would pass on a page in which no path was recognised at all.
    EXPECT_GE(paths, 5);

    // The keys it names are the shortcuts of the actions it says they run.
    EXPECT_EQ(window->actions().action(ActionId::RotateCw)->shortcut(), QKeySequence(Qt::Key_R));
    EXPECT_EQ(window->actions().action(ActionId::MirrorH)->shortcut(), QKeySequence(Qt::Key_M));
    EXPECT_EQ(window->actions().action(ActionId::WireTool)->shortcut(), QKeySequence(Qt::Key_W));
}

TEST_F(LibraryPanelsTest, HelpDialogsShowTheirDocumentsAndClose)
{
    const struct
    {
        const char* entry;
        const char* title;
        const char* heading;
    } dialogs[] = {{"&About", "About Kelvora", "Beta Starter Pack (v1.0.0)"},
                   {"&Getting Started...", "Getting Started", "Kelvora - Beta Starter Pack"}};
    for (const auto& d : dialogs) {
        QString title;
        QString text;
        // Declared anew for each row, so a dialog without a text browser cannot pass on what the
        // previous one left behind.
        bool external = false;
        // Accepts the first visible dialog of whatever kind, which is why its title is checked as
        // well. The values are copied out here because the dialog is closed before the checks run.
        AnswerWhenShown<QDialog> answer([&](QDialog* dialog) {
            title = dialog->windowTitle();
            if (auto* browser = dialog->findChild<QTextBrowser*>()) {
                text = browser->toPlainText();
                external = browser->openExternalLinks();
            }
            dialog->reject(); // Escape and the window's close button do the same
        });
        actionNamed(menuNamed(window.get(), "&Help"), d.entry)->trigger();
        ASSERT_TRUE(answer.answered) << d.entry;
        EXPECT_EQ(title, d.title);
        EXPECT_TRUE(text.contains(d.heading)) << text.left(200).toStdString();
        EXPECT_TRUE(external);
    }
}

} // namespace
